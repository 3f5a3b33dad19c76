suite_bench(fs_listing DEPS suite_lib)
