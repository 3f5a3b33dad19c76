suite_bench(window_requery DEPS launcher_lib)
add_dependencies(bench_window_requery testwindow)
target_compile_definitions(bench_window_requery PRIVATE TEST_WINDOW_EXE="$<TARGET_FILE:testwindow>")
