suite_bench(machine_tree DEPS machines_lib host_jobdb PkgConfig::SQLITE3)
target_compile_definitions(bench_machine_tree PRIVATE NCSUITE_BIN="${NCSUITE_BIN_DIR}")
add_dependencies(bench_machine_tree Ulvenor)
