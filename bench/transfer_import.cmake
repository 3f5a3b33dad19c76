suite_bench(transfer_import DEPS transfer_core host_grid host_jobdb PkgConfig::SQLITE3)
target_compile_definitions(bench_transfer_import PRIVATE NCSUITE_SOURCE="${CMAKE_SOURCE_DIR}")
