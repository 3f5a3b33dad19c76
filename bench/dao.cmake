suite_bench(dao DEPS suite_lib host_jobdb platform_dao suite_testsupport)
