#pragma once
// The window backend of an X11 display (libX11, XTest), for an EWMH window
// manager: windows from _NET_CLIENT_LIST_STACKING (topmost first), titles
// from _NET_WM_NAME else WM_NAME, the process from _NET_WM_PID; a main window
// is managed, of type normal or dialog and not withdrawn; activation goes
// through _NET_ACTIVE_WINDOW, files are dropped by XDND as a text/uri-list,
// characters and keys go through XTest (to the focus) or as key events sent
// to one window. An X error fails the call that caused it (a window that went
// away fails every call on it); a lost connection turns the backend into one
// that finds nothing. Nothing here ever ends the program.
#include <QString>
#include <memory>

#include "platform/window/Window.h"

namespace win {

class X11Windows : public Backend {
public:
    // nullptr when the display cannot be opened; an empty name is the
    // session's display (DISPLAY).
    static std::shared_ptr<X11Windows> Open(const QString& displayName = {});
    ~X11Windows() override;

    QList<Handle> TopLevelWindows() override;
    // Toolkits draw their controls inside one X window: there are no child
    // windows in the suite's sense (no MDI clients).
    QList<Handle> ChildWindows(Handle) override { return {}; }
    bool Exists(Handle h) override;
    QString Title(Handle h) override;
    QString ClassName(Handle h) override; // the class of WM_CLASS
    bool IsMainWindow(Handle h) override;
    bool IsMinimized(Handle h) override;
    qint64 ProcessId(Handle h) override;
    // Waits (two seconds at most) until the window manager has mapped it again.
    bool Restore(Handle h) override;
    // Waits (two seconds at most) until the window manager reports it active.
    bool Activate(Handle h) override;
    Handle DesktopWindow() override;
    // True when the target took the drop and reported it finished.
    bool DropFiles(Handle h, const QStringList& hostPaths, QPoint point) override;
    bool SendText(const QString& text) override;
    bool SendKey(const KeyStroke& key) override;
    bool PostText(Handle h, const QString& text) override;
    Handle ActiveWindow() override;

    // An EWMH window manager runs (_NET_SUPPORTING_WM_CHECK names a live window).
    bool HasWindowManager();
    // False once the connection to the display was lost.
    bool Connected() const;

    struct Impl;

private:
    explicit X11Windows(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> d;
};

// The X11 backend of the session's display, nullptr without one.
std::shared_ptr<Backend> MakeX11Backend();

} // namespace win
