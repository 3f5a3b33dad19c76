suite_bench(host_grid DEPS host_grid host_jobdb platform_com platform_dao suite_testsupport)
add_dependencies(bench_host_grid jobhost host_testaddin)
target_compile_definitions(bench_host_grid PRIVATE JOBHOST_EXE="$<TARGET_FILE:jobhost>")
