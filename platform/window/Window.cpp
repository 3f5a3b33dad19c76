#include "platform/window/Window.h"

#include <QFileInfo>
#include <QUrl>

#include "platform/fs/HostPath.h"
#include "platform/process/Process.h"
#include "platform/window/X11Windows.h"

namespace win {

namespace {

// Without a display there are no windows to find and nothing to act on.
class NoDisplay : public Backend {
public:
    bool SeesWindows() override { return false; }
    QList<Handle> TopLevelWindows() override { return {}; }
    QList<Handle> ChildWindows(Handle) override { return {}; }
    bool Exists(Handle) override { return false; }
    QString Title(Handle) override { return {}; }
    QString ClassName(Handle) override { return {}; }
    bool IsMainWindow(Handle) override { return false; }
    bool IsMinimized(Handle) override { return false; }
    qint64 ProcessId(Handle) override { return 0; }
    bool Restore(Handle) override { return false; }
    bool Activate(Handle) override { return false; }
    // A handle of its own, so callers that replace 0 by the desktop window
    // still get a window handle.
    Handle DesktopWindow() override { return 1; }
    bool DropFiles(Handle, const QStringList&, QPoint) override { return false; }
    bool SendText(const QString&) override { return false; }
    bool SendKey(const KeyStroke&) override { return false; }
    bool PostText(Handle, const QString&) override { return false; }
    Handle ActiveWindow() override { return 0; }
};

std::shared_ptr<Backend>& installed() {
    static std::shared_ptr<Backend> b;
    return b;
}

// The display of the session (DISPLAY) is opened once, on first use.
Backend& session() {
    static std::shared_ptr<Backend> b = [] {
        std::shared_ptr<Backend> x = MakeX11Backend();
        return x ? x : MakeNoDisplayBackend();
    }();
    return *b;
}

} // namespace

QString Backend::ProcessProgramFile(qint64 pid) {
    if (pid <= 0) return {};
    const QFileInfo link(QStringLiteral("/proc/%1/exe").arg(pid));
    const QString target = link.symLinkTarget();
    if (target.isEmpty()) return {};
    const QString canonical = QFileInfo(target).canonicalFilePath();
    return canonical.isEmpty() ? target : canonical;
}

std::shared_ptr<Backend> MakeNoDisplayBackend() { return std::make_shared<NoDisplay>(); }

Backend& Current() {
    if (installed()) return *installed();
    return session();
}

std::shared_ptr<Backend> SetBackend(std::shared_ptr<Backend> b) {
    std::shared_ptr<Backend> previous = installed();
    installed() = std::move(b);
    return previous;
}

bool SeesWindows() { return Current().SeesWindows(); }
QList<Handle> Windows() { return Current().TopLevelWindows(); }
QList<Handle> ChildWindows(Handle parent) { return Current().ChildWindows(parent); }

Handle FindChildByClass(Handle parent, const QString& className) {
    Backend& b = Current();
    for (Handle h : b.ChildWindows(parent))
        if (b.ClassName(h) == className) return h;
    return 0;
}

bool WindowExists(Handle h) { return h && Current().Exists(h); }
QString WindowTitle(Handle h) { return Current().Title(h); }
QString WindowClass(Handle h) { return Current().ClassName(h); }
bool IsMainWindow(Handle h) { return Current().IsMainWindow(h); }
bool IsMinimized(Handle h) { return Current().IsMinimized(h); }
qint64 WindowProcessId(Handle h) { return Current().ProcessId(h); }
QString ProcessProgramFile(qint64 pid) { return Current().ProcessProgramFile(pid); }
bool RestoreWindow(Handle h) { return WindowExists(h) && Current().Restore(h); }
bool ActivateWindow(Handle h) { return WindowExists(h) && Current().Activate(h); }

QList<Handle> ProcessWindows(qint64 pid) {
    QList<Handle> out;
    if (pid <= 0) return out;
    Backend& b = Current();
    for (Handle h : b.TopLevelWindows())
        if (b.ProcessId(h) == pid) out << h;
    return out;
}

Handle FindWindowByTitle(const QString& title) {
    Backend& b = Current();
    for (Handle h : b.TopLevelWindows())
        if (b.Title(h) == title) return h;
    return 0;
}

Handle DesktopWindow() { return Current().DesktopWindow(); }
Handle ActiveWindow() { return Current().ActiveWindow(); }

bool DropFiles(Handle h, const QStringList& files, QPoint point) {
    if (!WindowExists(h) || files.isEmpty()) return false;
    QStringList host;
    for (const QString& f : files) {
        const QString p = fs::HostPath(f);
        if (p.isEmpty()) return false;
        host << QFileInfo(p).absoluteFilePath();
    }
    return Current().DropFiles(h, host, point);
}

bool SendText(const QString& text) { return Current().SendText(text); }
bool SendKey(const KeyStroke& key) { return Current().SendKey(key); }
bool PostText(Handle h, const QString& text) { return WindowExists(h) && Current().PostText(h, text); }

QByteArray UriList(const QStringList& hostPaths) {
    QByteArray out;
    for (const QString& p : hostPaths) out += QUrl::fromLocalFile(p).toEncoded() + "\r\n";
    return out;
}

QString CanonicalProgramFile(const QString& program) {
    if (program.isEmpty()) return {};
    const QString resolved = proc::ResolveProgram(program);
    if (!resolved.isEmpty()) {
        const QString canonical = QFileInfo(resolved).canonicalFilePath();
        return canonical.isEmpty() ? resolved : canonical;
    }
    const QString host = fs::HostPath(program);
    return host.isEmpty() ? program : host;
}

} // namespace win
