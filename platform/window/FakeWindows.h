#pragma once
// An in-process window backend for tests: they lay out windows with titles,
// owners, styles and children, run the code under test and read back what
// it did (activations, restores, drops, characters and keys, in order).
#include <QHash>
#include <QMap>

#include "platform/window/Window.h"

namespace win {

class FakeWindows : public Backend {
public:
    struct Window {
        Handle handle = 0;
        Handle parent = 0; // 0 = top-level
        QString title;
        QString className;
        bool visible = true;
        bool border = true;
        bool minimized = false;
        qint64 pid = 0;
    };
    struct Drop {
        Handle handle = 0;
        QStringList hostPaths;
        QByteArray uriList;
        QPoint point;
    };

    // Top-level windows are added below those already there, so tests lay
    // them out in enumeration order (topmost first); children likewise.
    Handle AddWindow(const QString& title, qint64 pid = 0, const QString& className = QStringLiteral("Window"));
    Handle AddChild(Handle parent, const QString& title, const QString& className);
    Window& At(Handle h);
    // The program file the backend reports for a process id (a host path);
    // ids without one are read from /proc.
    void SetProgramFile(qint64 pid, const QString& hostPath);
    // The window goes away (its handle stays invalid).
    void Close(Handle h);

    // What the code did, in order: "activate <h>", "restore <h>", "drop <h>",
    // "text <chars>", "key <code>/<shift>", "post <h> <chars>".
    QStringList log;
    QList<Drop> drops;
    QString typed;
    QList<KeyStroke> keys;
    QHash<Handle, QString> posted; // characters posted, by window
    // Makes activation or restore fail, as for a window of another desktop.
    bool refuseActivation = false;

    QList<Handle> TopLevelWindows() override;
    QList<Handle> ChildWindows(Handle parent) override;
    bool Exists(Handle h) override { return windows_.contains(h); }
    QString Title(Handle h) override;
    QString ClassName(Handle h) override;
    bool IsMainWindow(Handle h) override;
    bool IsMinimized(Handle h) override;
    qint64 ProcessId(Handle h) override;
    QString ProcessProgramFile(qint64 pid) override;
    bool Restore(Handle h) override;
    bool Activate(Handle h) override;
    Handle DesktopWindow() override { return kDesktop; }
    bool DropFiles(Handle h, const QStringList& hostPaths, QPoint point) override;
    bool SendText(const QString& text) override;
    bool SendKey(const KeyStroke& key) override;
    bool PostText(Handle h, const QString& text) override;
    Handle ActiveWindow() override { return active_; }

    static constexpr Handle kDesktop = 1;

private:
    QMap<Handle, Window> windows_;
    QList<Handle> order_; // every window, topmost first within its parent
    QHash<qint64, QString> programs_;
    Handle next_ = 0x100;
    Handle active_ = 0;
};

// Installs a fake backend for the life of the object.
class FakeWindowsScope {
public:
    FakeWindowsScope();
    ~FakeWindowsScope();
    FakeWindows& operator*() { return *fake_; }
    FakeWindows* operator->() { return fake_.get(); }

private:
    std::shared_ptr<FakeWindows> fake_;
    std::shared_ptr<Backend> previous_;
};

} // namespace win
