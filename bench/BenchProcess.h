#pragma once
// Programs timed as a whole, in processor time (user and system of the
// process), with their peak memory. A program's peak counts the memory of
// the process it was started from until its exec, so the programs start
// from a helper forked while the benchmark is still small: make one Starter
// first thing in main, before the benchmark holds its data.
#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace bench {

struct ProcessRun {
    double cpuMs = 0;
    double peakKb = 0;
};

class Starter {
public:
    Starter() {
        int down[2], up[2];
        if (::pipe(down) != 0 || ::pipe(up) != 0) std::exit(3);
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(down[1]);
            ::close(up[0]);
            serve(down[0], up[1]);
            ::_exit(0);
        }
        ::close(down[0]);
        ::close(up[1]);
        to_ = down[1];
        from_ = up[0];
    }
    ~Starter() {
        ::close(to_);
        ::close(from_);
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }
    Starter(const Starter&) = delete;
    Starter& operator=(const Starter&) = delete;

    // args[0] the program (a path), in this process's environment without
    // the variables named in drop; standard output into outFile (empty:
    // /dev/null). An exit code above maxExit (diff gives 1 for files that
    // differ) ends the benchmark.
    ProcessRun Run(const QStringList& args, const QStringList& drop = {}, const QString& outFile = {}, int maxExit = 0) {
        QByteArray req = QFile::encodeName(outFile.isEmpty() ? QStringLiteral("/dev/null") : outFile);
        req += '\0' + QByteArray::number(maxExit) + '\0' + QByteArray::number(args.size());
        for (const QString& a : args) req += '\0' + QFile::encodeName(a);
        for (char** env = environ; *env; ++env) {
            bool keep = true;
            for (const QString& d : drop) {
                const QByteArray name = d.toUtf8() + '=';
                keep = keep && std::strncmp(*env, name.constData(), size_t(name.size())) != 0;
            }
            if (keep) req += '\0' + QByteArray(*env);
        }
        const uint32_t n = uint32_t(req.size());
        if (::write(to_, &n, 4) != 4 || ::write(to_, req.constData(), n) != ssize_t(n)) std::exit(3);
        ProcessRun r;
        int ok = 0;
        if (::read(from_, &r, sizeof r) != ssize_t(sizeof r) || ::read(from_, &ok, sizeof ok) != ssize_t(sizeof ok) || !ok) {
            std::fprintf(stderr, "%s failed\n", qPrintable(args.value(0)));
            std::exit(3);
        }
        return r;
    }

private:
    static void serve(int in, int out) {
        for (;;) {
            uint32_t n = 0;
            if (::read(in, &n, 4) != 4) return;
            QByteArray req(qsizetype(n), '\0');
            for (uint32_t got = 0; got < n;) {
                const ssize_t k = ::read(in, req.data() + got, n - got);
                if (k <= 0) return;
                got += uint32_t(k);
            }
            QList<QByteArray> parts = req.split('\0');
            const QByteArray outFile = parts.takeFirst();
            const int maxExit = parts.takeFirst().toInt();
            const int argc = parts.takeFirst().toInt();
            std::vector<char*> argv, envp;
            for (int i = 0; i < parts.size(); ++i) (i < argc ? argv : envp).push_back(parts[i].data());
            argv.push_back(nullptr);
            envp.push_back(nullptr);
            posix_spawn_file_actions_t fa;
            posix_spawn_file_actions_init(&fa);
            posix_spawn_file_actions_addopen(&fa, 1, outFile.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            pid_t pid = 0;
            int ok = posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), envp.data()) == 0;
            posix_spawn_file_actions_destroy(&fa);
            int status = 0;
            struct rusage ru {};
            ok = ok && ::wait4(pid, &status, 0, &ru) == pid && WIFEXITED(status) && WEXITSTATUS(status) <= maxExit;
            ProcessRun r;
            r.cpuMs =
                double(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) * 1e3 + double(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e3;
            r.peakKb = static_cast<double>(ru.ru_maxrss);
            if (::write(out, &r, sizeof r) != ssize_t(sizeof r) || ::write(out, &ok, sizeof ok) != ssize_t(sizeof ok)) return;
        }
    }
    pid_t pid_ = -1;
    int to_ = -1, from_ = -1;
};

} // namespace bench
