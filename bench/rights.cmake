suite_bench(rights DEPS rights_lib)
