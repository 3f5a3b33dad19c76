#pragma once
// What every fuzz target shares: a Qt core application, a prompter that
// answers every box silently, and a scratch file the input is written to.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QString>
#include <cstdint>
#include <cstdlib>

#include "platform/rt/Prompter.h"

namespace fuzzkit {

class SilentPrompter : public rt::Prompter {
public:
    int MsgBox(const QString&, int style, const QString&) override {
        switch (style & 7) {
        case rt::vbAbortRetryIgnore: return rt::vbAbort;
        case rt::vbYesNoCancel:
        case rt::vbYesNo: return rt::vbYes;
        case rt::vbRetryCancel: return rt::vbRetry;
        default: return rt::vbOK;
        }
    }
    QString InputBox(const QString&, const QString&, const QString& d) override { return d; }
    QString OpenFile(const rt::FileDialogRequest&) override { return {}; }
    QString SaveFile(const rt::FileDialogRequest&) override { return {}; }
    QString BrowseFolder(const QString&, const QString&) override { return {}; }
};

// The scratch folder of this process (removed by nobody: the fuzz run's
// folder is thrown away with the build).
inline QString Scratch() {
    static QString dir = [] {
        static int argc = 1;
        static char arg0[] = "fuzz";
        static char* argv[] = {arg0, nullptr};
        static QCoreApplication app(argc, argv);
        rt::SetPrompter(std::make_shared<SilentPrompter>());
        QString d = QDir::tempPath() + QStringLiteral("/ncsuite-fuzz-%1").arg(QCoreApplication::applicationPid());
        QDir().mkpath(d);
        return d;
    }();
    return dir;
}

inline QString WriteInput(const QString& name, const uint8_t* data, size_t size) {
    const QString file = Scratch() + u'/' + name;
    QFile f(file);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) f.write(reinterpret_cast<const char*>(data), qint64(size));
    return file;
}

// A property the target checks; a violation is a finding like a crash.
inline void Check(bool ok) {
    if (!ok) std::abort();
}

} // namespace fuzzkit
