suite_bench(dao_links DEPS platform_dao platform_odbc suite_testsupport PkgConfig::SQLITE3)
