suite_bench(ui_grid DEPS platform_ui Qt6::Widgets Qt6::Gui)
