suite_bench(compare DEPS compare_lib)
