suite_bench(norvik_export DEPS export_core host_grid host_jobdb)
