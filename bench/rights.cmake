suite_bench(rights DEPS rights_lib)
target_compile_definitions(bench_rights PRIVATE NCSUITE_SOURCE="${CMAKE_SOURCE_DIR}")
