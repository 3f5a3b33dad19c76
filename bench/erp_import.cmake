suite_bench(erp_import DEPS erpfile_core host_grid host_jobdb PkgConfig::SQLITE3)
target_compile_definitions(bench_erp_import PRIVATE NCSUITE_SOURCE="${CMAKE_SOURCE_DIR}")
