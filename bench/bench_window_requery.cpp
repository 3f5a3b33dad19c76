// clsApplications.Requery over 100 windows of the test window program on a
// display of its own (Xvfb, openbox), against a plain Xlib loop that reads
// the client list and each window's name and process id, alternately in one
// run: at most twice the plain loop. Half the windows pass the title test;
// only those have their process's program file looked up. The time per
// window must not grow with the number of windows (100 against 50 on a
// second display, in the same turns).
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <memory>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include "bench/BenchSettings.h"
#include "bench/BenchTiming.h"
#include "launcher/clsApplications.h"
#include "platform/window/TestDisplay.h"
#include "platform/testkit/BuildPaths.h"

namespace {

constexpr double kMaxRatio = 2.0;
constexpr double kMaxGrowth = 1.5;
constexpr int kPerProcess = 25;

// What a plain client reads: the list, then name and pid of each window.
size_t plainLoop(Display* dpy, Atom list, Atom name, Atom utf8, Atom pid) {
    size_t seen = 0;
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(dpy, DefaultRootWindow(dpy), list, 0, 0x10000, False, XA_WINDOW, &type, &format, &count, &after,
                           &data) != Success ||
        !data)
        return 0;
    const Window* windows = reinterpret_cast<const Window*>(data);
    for (unsigned long i = 0; i < count; ++i) {
        unsigned char* v = nullptr;
        unsigned long n = 0;
        if (XGetWindowProperty(dpy, windows[i], name, 0, 0x10000, False, utf8, &type, &format, &n, &after, &v) == Success && v) {
            seen += v[0] != 0;
            XFree(v);
        }
        v = nullptr;
        if (XGetWindowProperty(dpy, windows[i], pid, 0, 1, False, XA_CARDINAL, &type, &format, &n, &after, &v) == Success && v)
            XFree(v);
    }
    XFree(data);
    return seen;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    bench::UseOwnPlatformSettings(dir.path());
    if (win::TestDisplay::XvfbMissing()) {
        std::printf("skipped: Xvfb is not installed (scripts/setup installs it)\n");
        return 0;
    }
    // Both sizes at once, each on a display of its own, so that they are
    // timed in turns: 100 windows on the first, 50 on the second.
    auto display = std::make_unique<win::TestDisplay>();
    if (!display->Ok()) {
        std::printf("no test display: %s\n", qPrintable(display->Error()));
        return 1;
    }
    auto halfDisplay = std::make_unique<win::TestDisplay>();
    if (!halfDisplay->Ok()) {
        std::printf("no second test display: %s\n", qPrintable(halfDisplay->Error()));
        return 1;
    }
    // the program looked for and another one, both the test window program
    const QString prog = dir.path() + "/prog", other = dir.path() + "/other";
    QFile::copy(testkit::Built(TEST_WINDOW_EXE), prog);
    QFile::copy(testkit::Built(TEST_WINDOW_EXE), other);
    // The displays' backends, not owned: each display ends its own.
    const std::shared_ptr<win::Backend> full(std::shared_ptr<void>(), &display->Backend()),
        half(std::shared_ptr<void>(), &halfDisplay->Backend());
    std::vector<std::unique_ptr<win::TestWindowProgram>> programs;
    int expected = 0;
    // four processes on the first display, one of each program on the second
    for (int p = 0; p < 6; ++p) {
        const bool wanted = p % 2 == 0;
        win::TestDisplay& on = p < 4 ? *display : *halfDisplay;
        win::SetBackend(p < 4 ? full : half);
        QStringList titles;
        for (int i = 0; i < kPerProcess; ++i)
            titles << (wanted ? QStringLiteral("Prog - part%1_%2.ipt").arg(p).arg(i)
                              : QStringLiteral("Editor %1_%2").arg(p).arg(i));
        programs.push_back(std::make_unique<win::TestWindowProgram>());
        if (!programs.back()->Start(on, wanted ? prog : other, titles) ||
            programs.back()->WaitWindows(kPerProcess, 60000).size() != kPerProcess) {
            std::printf("the test windows did not come up\n");
            return 1;
        }
        expected += wanted && p < 4 ? kPerProcess : 0;
    }
    win::SetBackend(half);
    if (win::Windows().size() != 2 * kPerProcess) {
        std::printf("the second display lists %lld windows\n", static_cast<long long>(win::Windows().size()));
        return 1;
    }

    Display* dpy = XOpenDisplay(display->Name().toLocal8Bit().constData());
    if (!dpy) return 1;
    const Atom list = XInternAtom(dpy, "_NET_CLIENT_LIST", False), name = XInternAtom(dpy, "_NET_WM_NAME", False),
               utf8 = XInternAtom(dpy, "UTF8_STRING", False), pid = XInternAtom(dpy, "_NET_WM_PID", False);

    // a list per size, so that each requery replaces one of its own size
    clsApplications apps, apps50;
    auto requeryOn = [&](clsApplications& into, const std::shared_ptr<win::Backend>& backend, int want) {
        return [&into, &prog, backend, want] {
            win::SetBackend(backend);
            return bench::Ms([&] {
                into.Requery(QStringLiteral("Prog"), prog);
                if (into.Count() != want) std::abort();
            });
        };
    };
    const auto requery = requeryOn(apps, full, expected), requery50 = requeryOn(apps50, half, kPerProcess);
    auto plain = [&] {
        return bench::Ms([&] {
            if (plainLoop(dpy, list, name, utf8, pid) == 0) std::abort();
        });
    };
    for (int i = 0; i < 5; ++i) requery(), plain(), requery50(); // warm up all
    const std::vector<double> m = bench::TakeTurns({requery, plain, requery50}, 31);
    const bench::Paired t100{m[0], m[1]};
    const double t50 = m[2];

    bool ok = bench::Report("Requery, 100 windows vs plain Xlib loop", t100, kMaxRatio);
    ok = bench::Report("Requery per window: 100 vs 50 windows", {t100.ours / 100.0, t50 / 50.0}, kMaxGrowth, "ms") && ok;
    XCloseDisplay(dpy);
    programs.clear();
    halfDisplay.reset();
    display.reset();
    return ok ? 0 : 1;
}
