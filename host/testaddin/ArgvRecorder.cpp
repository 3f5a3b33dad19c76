// Writes the arguments it was started with, one a line (UTF-8), to the file
// named by ARGV_RECORDER_OUT; exits with ARGV_RECORDER_EXIT (default 0).
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    const char* out = std::getenv("ARGV_RECORDER_OUT");
    if (out) {
        if (FILE* f = std::fopen(out, "wb")) {
            for (int i = 1; i < argc; ++i) std::fprintf(f, "%s\n", argv[i]);
            std::fclose(f);
        }
    }
    const char* code = std::getenv("ARGV_RECORDER_EXIT");
    return code ? std::atoi(code) : 0;
}
