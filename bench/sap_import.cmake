suite_bench(sap_import DEPS sap_lib host_jobdb pugixml_static PkgConfig::SQLITE3)
