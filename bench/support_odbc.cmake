suite_bench(support_odbc DEPS addin_support platform_odbc suite_testsupport PkgConfig::SQLITE3)
