/*
 * Provides the test fixtures: a temporary folder with file helpers, scoped overrides of
 * environment variables and of the prompter that restore the previous value on destruction,
 * caption checks and screenshots for forms, and child processes. A child is this test binary run
 * again with --testkit-child and a role name. RunChildIfAsked looks that name up in a registry
 * filled by the static ChildRole objects of TESTKIT_CHILD. Parent and child exchange lines over
 * standard output and input, through Child::WaitFor and Send on one side and Tell and Hear on the
 * other. CounterRace uses this to release several readers and a writer together.
 */
#include "platform/testkit/TestKit.h"

#include <QCoreApplication>
#include <QDir>
#include <QThread>
#include <QFile>
#include <QElapsedTimer>
#include <memory>
#include <vector>
#include <QFileInfo>
#include <QPixmap>
#include <QWidget>
#include <QMap>
#include <QMetaObject>
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <iostream>
#include <string>
#include <sys/stat.h>

#include "platform/rt/Error.h"
#include "platform/rt/Text.h"

namespace testkit {

// Only rt::Error is caught; other exceptions reach the caller.
int ErrorOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const rt::Error& e) { return e.Number(); }
    return 0;
}

// Runs Qt events when an application exists, so queued signals can change the condition, then
// sleeps 5 ms. Past the deadline, done is evaluated once more and that value is returned.
bool WaitUntil(const std::function<bool()>& done, int timeoutMs) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > timeoutMs) return done();
        if (QCoreApplication::instance()) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(5);
    }
    return true;
}

TempDir::TempDir() : dir_(std::make_unique<QTemporaryDir>()) {}
QString TempDir::Path() const { return dir_->path(); }
QString TempDir::File(const QString& rel) const { return dir_->path() + QLatin1Char('/') + rel; }

QString TempDir::Write(const QString& rel, const QByteArray& bytes) const {
    QString p = File(rel);
    // Missing parent folders are created, so "a/b/c.txt" works. An open failure returns an empty
    // path.
    QDir().mkpath(QFileInfo(p).absolutePath());
    QFile f(p);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return {};
    f.write(bytes);
    return p;
}

QString TempDir::WriteAnsi(const QString& rel, const QString& text) const {
    QString t = text;
    // CR LF is first folded to LF so that existing pairs do not become CR CR LF.
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
    return Write(rel, rt::ToAnsi(t));
}

QString TempDir::Mkdir(const QString& rel) const {
    QString p = File(rel);
    QDir().mkpath(p);
    return p;
}

QByteArray ReadAll(const QString& hostPath) {
    QFile f(hostPath);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll();
}

QString ReadAnsi(const QString& hostPath) { return rt::FromAnsi(ReadAll(hostPath)); }

PlatformSettings::PlatformSettings(const TempDir& dir, const QString& iniText) {
    const char* prev = std::getenv("NCSUITE_PLATFORM");
    // Whether the variable existed is kept apart from its value, so the destructor can unset it
    // instead of setting it empty.
    hadPrevious_ = prev != nullptr;
    if (prev) previous_ = prev;
    QString t = iniText;
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
    file_ = dir.Write(QStringLiteral("platform.ini"), t.toUtf8()); // our own Linux file: UTF-8
    qputenv("NCSUITE_PLATFORM", file_.toLocal8Bit());
}

PlatformSettings::~PlatformSettings() {
    if (hadPrevious_)
        qputenv("NCSUITE_PLATFORM", previous_);
    else
        qunsetenv("NCSUITE_PLATFORM");
}

// Text is appended as given, so it starts a new line only when the file already ends with one. A
// failed open writes nothing.
void PlatformSettings::Append(const QString& iniText) const {
    QFile f(file_);
    if (f.open(QIODevice::Append)) {
        QString t = iniText;
        t.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
        f.write(t.toUtf8());
    }
}

SearchPath::SearchPath(const TempDir& dir) : previous_(qgetenv("PATH")) {
    folder_ = dir.Mkdir(QStringLiteral("search-path"));
    qputenv("PATH", QFile::encodeName(folder_));
}

SearchPath::~SearchPath() { qputenv("PATH", previous_); }

QString SearchPath::Program(const QString& name, const QByteArray& body) const {
    const QString file = folder_ + QLatin1Char('/') + name;
    QFile f(file);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return {};
    // The script resets its own PATH because the test's PATH holds only this folder. Without it
    // the body could not run ordinary commands by name.
    f.write("#!/bin/sh\nPATH=/usr/bin:/bin\n" + body + "\n");
    f.close();
    f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return file;
}

// The prompter in place before is kept and reinstalled by the destructor, so scopes can nest.
ScriptedPrompterScope::ScriptedPrompterScope() : p_(std::make_shared<TestPrompter>()), previous_(rt::GetPrompter()) {
    rt::SetPrompter(p_);
}

ScriptedPrompterScope::~ScriptedPrompterScope() {
    rt::SetPrompter(previous_);
    // A dialog nobody queued an answer for is a failure of the test.
    for (const QString& u : p_->unexpected) ADD_FAILURE() << "unexpected dialog: " << u.toStdString();
}

namespace {
bool isForm(const QObject* o) {
    // A top-level window whose class inherits ui::Form by meta-object name; CheckCaptions ignores
    // anything else.
    return o && o->isWidgetType() && static_cast<const QWidget*>(o)->isWindow() && o->inherits("ui::Form");
}
} // namespace

void CheckCaptions(QWidget* window) {
    if (!isForm(window) || window->isMinimized()) return;
    // What the window would show at the next paint: posted layout requests run first.
    QCoreApplication::sendPostedEvents(window, QEvent::LayoutRequest);
    for (QWidget* w : window->findChildren<QWidget*>()) QCoreApplication::sendPostedEvents(w, QEvent::LayoutRequest);
    QStringList misfits;
    // CaptionMisfits is called by name. A form without that invokable method makes the call fail,
    // and the check is skipped.
    if (!QMetaObject::invokeMethod(window, "CaptionMisfits", Qt::DirectConnection, Q_RETURN_ARG(QStringList, misfits))) return;
    for (const QString& m : misfits)
        ADD_FAILURE() << "caption cut off in " << window->objectName().toStdString() << ": " << m.toStdString();
}

QString SaveScreenshot(QWidget* w, const QString& name) {
    // Captions are checked before the folder is looked at, so a visible form is checked even when
    // no screenshot is saved.
    if (w && w->window()->isVisible()) CheckCaptions(w->window());
    QByteArray dir = qgetenv("NCSUITE_SCREENSHOTS");
    if (dir.isEmpty() || !w) return {};
    QDir().mkpath(QString::fromLocal8Bit(dir));
    QString p = QString::fromLocal8Bit(dir) + QLatin1Char('/') + name + QStringLiteral(".png");
    w->grab().save(p, "PNG");
    return p;
}

namespace {

// A function-local static, so ChildRole objects in other files can register during static
// initialization whatever their order.
QMap<QString, ChildFunction>& roles() {
    static QMap<QString, ChildFunction> r;
    return r;
}

const char kChildFlag[] = "--testkit-child";

} // namespace

ChildRole::ChildRole(const char* name, ChildFunction f) { roles().insert(QString::fromLatin1(name), f); }

Child::Child(const QString& role, const QStringList& args) { Start(role, args); }

Child::Child(const QString& role, const QStringList& args, const QProcessEnvironment& env) {
    p_.setProcessEnvironment(env);
    Start(role, args);
}

void Child::Start(const QString& role, const QStringList& args) {
    // /proc/self/exe is this test binary, so the child runs the same program with the flag and
    // role that RunChildIfAsked expects.
    p_.setProgram(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath());
    p_.setArguments(QStringList{QString::fromLatin1(kChildFlag), role} + args);
    p_.start();
    if (!p_.waitForStarted(60000)) ADD_FAILURE() << "child " << role.toStdString() << " did not start";
}

Child::~Child() {
    if (p_.state() != QProcess::NotRunning) {
        p_.kill();
        p_.waitForFinished(60000);
    }
}

// Lines that do not match are dropped. Bytes after the matching line stay in pending_ for the next
// call.
bool Child::WaitFor(const QString& line, int timeoutMs) {
    QElapsedTimer t;
    t.start();
    const QByteArray want = line.toUtf8();
    for (;;) {
        qsizetype nl;
        while ((nl = pending_.indexOf('\n')) >= 0) {
            const QByteArray got = pending_.left(nl);
            pending_.remove(0, nl + 1);
            if (got == want) return true;
        }
        const qint64 left = timeoutMs - t.elapsed();
        if (left <= 0) return false;
        // waitForReadyRead also fails once the child has exited. Output still buffered is read and
        // checked once more before giving up.
        if (p_.bytesAvailable() == 0 && !p_.waitForReadyRead(int(left))) {
            pending_ += p_.readAllStandardOutput();
            if (!pending_.contains('\n')) return false;
        }
        pending_ += p_.readAllStandardOutput();
    }
}

void Child::Send(const QString& line) {
    p_.write(line.toUtf8() + '\n');
    p_.waitForBytesWritten(60000);
}

void Child::CloseInput() { p_.closeWriteChannel(); }

int Child::Wait(int timeoutMs) {
    if (p_.state() != QProcess::NotRunning && !p_.waitForFinished(timeoutMs)) return -1;
    if (p_.exitStatus() != QProcess::NormalExit) return -1;
    return p_.exitCode();
}

QString Child::Errors() { return QString::fromUtf8(p_.readAllStandardError()); }

void Tell(const QString& line) {
    // Flushed at once because standard output to a pipe is fully buffered. Otherwise the parent
    // would not see the line until the child exits.
    std::fputs(line.toUtf8().append('\n').constData(), stdout);
    std::fflush(stdout);
}

QString Hear() {
    std::string s;
    if (!std::getline(std::cin, s)) return {};
    return QString::fromStdString(s);
}

// The first read comes before "ready", so even the first value read after "go" is compared against
// an earlier one. A result of 2 means no "go" came. Reading stops only when a read equals last
// exactly.
int ReadCounterUntil(int last, const std::function<int()>& read) {
    int seen = read();
    Tell(QStringLiteral("ready"));
    if (Hear() != QLatin1String("go")) return 2;
    while (seen != last) {
        const int now = read();
        if (now < seen) {
            Tell(QStringLiteral("back %1 %2").arg(seen).arg(now));
            return 1;
        }
        seen = now;
    }
    Tell(QStringLiteral("last"));
    return 0;
}

// Every child is started and has said ready before any gets "go", and readers get it before the
// writer, so the readers are released first.
QString CounterRace(const QString& writerRole, const QString& readerRole, int last, int readers) {
    const QStringList args{QString::number(last)};
    Child writer(writerRole, args);
    std::vector<std::unique_ptr<Child>> readerChildren;
    for (int r = 0; r < readers; ++r) readerChildren.push_back(std::make_unique<Child>(readerRole, args));
    if (!writer.WaitFor(QStringLiteral("ready"))) return QStringLiteral("the writer did not start: ") + writer.Errors();
    for (auto& r : readerChildren)
        if (!r->WaitFor(QStringLiteral("ready"))) return QStringLiteral("a reader did not start: ") + r->Errors();
    for (auto& r : readerChildren) r->Send(QStringLiteral("go"));
    writer.Send(QStringLiteral("go"));
    if (writer.Wait() != 0) return QStringLiteral("the writer failed: ") + writer.Errors();
    QElapsedTimer sinceLastWrite;
    sinceLastWrite.start();
    for (auto& r : readerChildren) {
        // The second runs from the writer's exit and is shared: each later reader gets what
        // remains, at least 1 ms. All readers together wait about one second, not one second each.
        const qint64 left = std::max<qint64>(1, 1000 - sinceLastWrite.elapsed());
        if (!r->WaitFor(QStringLiteral("last"), int(left)))
            return QStringLiteral("a reader still had an older value a second after the last write");
        if (r->Wait() != 0) return QStringLiteral("a reader went back: ") + r->Errors();
    }
    return {};
}

// Returns 0 with *ran false on an ordinary run and 99 for an unknown role. Otherwise it returns
// the role's own result, given the arguments from argv[3] on.
int RunChildIfAsked(int argc, char** argv, bool* ran) {
    *ran = false;
    if (argc < 3 || std::string(argv[1]) != kChildFlag) return 0;
    *ran = true;
    const QString role = QString::fromLocal8Bit(argv[2]);
    auto it = roles().find(role);
    if (it == roles().end()) {
        std::fprintf(stderr, "no child role %s\n", argv[2]);
        return 99;
    }
    QStringList args;
    for (int i = 3; i < argc; ++i) args << QString::fromLocal8Bit(argv[i]);
    return (*it)(args);
}

std::unique_ptr<QTemporaryDir> IsolateHome() {
    if (qEnvironmentVariableIsSet("NCSUITE_TEST_HOME")) return nullptr; // a child: the parent's home
    auto d = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/ncsuite-test-home-XXXXXX"));
    // An invalid folder is returned without changing the environment, so the test keeps the real
    // HOME.
    if (!d->isValid()) return d;
    const QString h = d->path();
    auto set = [&](const char* name, const QString& rel) {
        const QString p = rel.isEmpty() ? h : h + QLatin1Char('/') + rel;
        QDir().mkpath(p);
        qputenv(name, QFile::encodeName(p));
    };
    set("HOME", {});
    set("XDG_DATA_HOME", QStringLiteral(".local/share"));
    set("XDG_CONFIG_HOME", QStringLiteral(".config"));
    set("XDG_CACHE_HOME", QStringLiteral(".cache"));
    set("XDG_STATE_HOME", QStringLiteral(".local/state"));
    set("XDG_RUNTIME_DIR", QStringLiteral("runtime"));
    ::chmod(QFile::encodeName(h + QStringLiteral("/runtime")).constData(), 0700);
    // Set last. A child that inherits this environment then skips isolation and uses the same
    // folders.
    qputenv("NCSUITE_TEST_HOME", QFile::encodeName(h));
    return d;
}

} // namespace testkit
