suite_bench(ini_paths DEPS suite_lib)
