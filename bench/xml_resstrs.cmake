suite_bench(xml_resstrs DEPS suite_lib PkgConfig::PUGIXML Qt6::Core)
