suite_bench(support_odbc DEPS addin_support platform_odbc suite_testsupport PkgConfig::SQLITE3)
target_compile_definitions(bench_support_odbc PRIVATE NCSUITE_SOURCE="${CMAKE_SOURCE_DIR}")
