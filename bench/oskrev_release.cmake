suite_bench(oskrev_release DEPS host_jobdb PkgConfig::SQLITE3 Qt6::Core)
add_dependencies(bench_oskrev_release Oskrev)
