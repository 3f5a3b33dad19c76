suite_bench(registry DEPS platform_registry)
