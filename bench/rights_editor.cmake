suite_bench(rights_editor DEPS rights_lib)
