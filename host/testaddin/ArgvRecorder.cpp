// Writes the arguments it was started with, one a line (UTF-8), to the file
// named by ARGV_RECORDER_OUT, else to standard output; exits with
// ARGV_RECORDER_EXIT (default 0). The sample installation's call lines start
// it where a machine's own program would run.
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    const char* out = std::getenv("ARGV_RECORDER_OUT");
    if (out) {
        if (FILE* f = std::fopen(out, "wb")) {
            for (int i = 1; i < argc; ++i) std::fprintf(f, "%s\n", argv[i]);
            std::fclose(f);
        }
    } else {
        std::printf("argvrecorder was started with %d argument%s\n", argc - 1, argc == 2 ? "" : "s");
        for (int i = 1; i < argc; ++i) std::printf("  [%d] %s\n", i, argv[i]);
    }
    const char* code = std::getenv("ARGV_RECORDER_EXIT");
    return code ? std::atoi(code) : 0;
}
