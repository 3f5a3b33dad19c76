suite_bench(support_booking DEPS addin_support platform_odbc suite_testsupport PkgConfig::SQLITE3)
target_compile_definitions(bench_support_booking PRIVATE NCSUITE_SOURCE="${CMAKE_SOURCE_DIR}")
