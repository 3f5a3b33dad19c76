suite_bench(transfer_import DEPS transfer_core host_grid host_jobdb PkgConfig::SQLITE3)
