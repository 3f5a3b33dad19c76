suite_bench(dnc_export DEPS yorvane_lib host_jobdb)
