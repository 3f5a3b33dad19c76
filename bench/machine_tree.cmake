suite_bench(machine_tree DEPS machines_lib host_jobdb PkgConfig::SQLITE3)
add_dependencies(bench_machine_tree Ulvenor)
