suite_bench(launcher_start DEPS launcher_lib)
