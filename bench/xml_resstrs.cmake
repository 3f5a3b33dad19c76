suite_bench(xml_resstrs DEPS suite_lib pugixml_static Qt6::Core)
