suite_bench(new_value DEPS suite_lib host_jobdb platform_dao PkgConfig::SQLITE3)
