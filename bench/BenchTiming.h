#pragma once
// Timing for the benchmarks that compare our code with the plain work
// underneath. The machines they run on are shared: a busy stretch can slow
// one side for seconds. Running both sides alternately lets such a stretch
// hit both, so the ratio of the medians tracks the code, not the neighbours.
#include <QElapsedTimer>
#include <ctime>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace bench {

inline double Ms(const std::function<void()>& f) {
    QElapsedTimer t;
    t.start();
    f();
    return static_cast<double>(t.nsecsElapsed()) / 1e6;
}

// Processor time of this thread: for work that waits for nothing, it is the
// work itself, less swayed than the wall clock by a crowded machine.
inline double CpuMs(const std::function<void()>& f) {
    timespec a{}, b{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &a);
    f();
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &b);
    return static_cast<double>(b.tv_sec - a.tv_sec) * 1e3 + static_cast<double>(b.tv_nsec - a.tv_nsec) / 1e6;
}

inline double Median(std::vector<double> t) {
    std::sort(t.begin(), t.end());
    return t[t.size() / 2];
}

inline double MedianMs(const std::function<void()>& f, int runs) {
    std::vector<double> t;
    for (int i = 0; i < runs; ++i) t.push_back(Ms(f));
    return Median(std::move(t));
}

struct Paired {
    double ours;
    double base;
};

// The median of each side, the sides run in turns `runs` times; each round
// starts with the next side, so neither a slow stretch nor what one side
// leaves behind for the next (caches, the allocator's free lists, pages to
// map) falls on one side only. Each side times itself (Ms or CpuMs around
// what is measured, its setup outside) and gives milliseconds. Compare two
// sizes of one job this way too, never one size after the other.
inline std::vector<double> TakeTurns(const std::vector<std::function<double()>>& sides, int runs) {
    const size_t n = sides.size();
    std::vector<std::vector<double>> t(n);
    for (int r = 0; r < runs; ++r)
        for (size_t k = 0; k < n; ++k) {
            const size_t side = (static_cast<size_t>(r) + k) % n;
            t[side].push_back(sides[side]());
        }
    std::vector<double> medians;
    for (auto& one : t) medians.push_back(Median(std::move(one)));
    return medians;
}

// Medians of ours and base on the wall clock, each run `runs` times, in turns.
inline Paired PairedMedianMs(const std::function<void()>& ours, const std::function<void()>& base, int runs) {
    const std::vector<double> m = TakeTurns({[&] { return Ms(ours); }, [&] { return Ms(base); }}, runs);
    return {m[0], m[1]};
}

// Prints one line; true when ours / base is within limit.
inline bool Report(const char* what, Paired t, double limit, const char* unit = "ms") {
    const double ratio = t.ours / t.base;
    std::printf("%-44s %9.3f %s  baseline %9.3f %s  ratio %5.2f  (limit %.1f) %s\n", what, t.ours, unit, t.base, unit, ratio,
                limit, ratio <= limit ? "ok" : "MISSED");
    return ratio <= limit;
}

} // namespace bench
