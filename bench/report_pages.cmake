suite_bench(report_pages DEPS report_core host_grid host_jobdb PkgConfig::SQLITE3)
