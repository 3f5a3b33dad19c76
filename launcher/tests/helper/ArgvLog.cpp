// Writes its arguments, one "[arg]" per line, and "style <hint>" to the file
// named by TAVREL_TEST_LOG (appending), then stays alive for the seconds of
// TAVREL_TEST_STAY (default 0).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

int main(int argc, char** argv) {
    const char* log = std::getenv("TAVREL_TEST_LOG");
    if (log) {
        if (FILE* f = std::fopen(log, "a")) {
            for (int i = 1; i < argc; ++i) std::fprintf(f, "[%s]\n", argv[i]);
            const char* style = std::getenv("NCSUITE_WINDOW_STYLE");
            std::fprintf(f, "style %s\n", style ? style : "");
            std::fclose(f);
        }
    }
    if (const char* stay = std::getenv("TAVREL_TEST_STAY")) std::this_thread::sleep_for(std::chrono::seconds(std::atoi(stay)));
    return 0;
}
