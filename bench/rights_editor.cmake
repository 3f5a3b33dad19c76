suite_bench(rights_editor DEPS rights_lib)
target_compile_definitions(bench_rights_editor PRIVATE NCSUITE_SOURCE="${CMAKE_SOURCE_DIR}")
