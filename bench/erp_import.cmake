suite_bench(erp_import DEPS erpfile_core host_grid host_jobdb PkgConfig::SQLITE3)
