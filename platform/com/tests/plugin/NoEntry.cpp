// A library without the plugin entry points.
extern "C" __attribute__((visibility("default"))) int NotAnEntryPoint() { return 1; }
