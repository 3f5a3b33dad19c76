#pragma once
// Top-level windows of other programs: enumerate, read titles and owners,
// find children by class, restore and activate, drop files, send characters
// and keys. Every user goes through the functions below; what answers them is
// the backend in force: the X11 backend when a display opens (X11Windows.h),
// else the no-display backend (nothing found, every action fails); tests
// install an in-process fake that they lay out and read back.
#include <QList>
#include <QPoint>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>

namespace win {

// A 32-bit window handle; 0 is no window.
using Handle = uint32_t;

// A key for SendKey: the Windows virtual key code (65..90 letters, 48..57
// digits, 13 Enter, 27 Escape, 112.. F1..) and the shift state as the
// runtime's shift codes (1 Shift, 2 Ctrl, 4 Alt) combine them.
struct KeyStroke {
    int keyCode = 0;
    int shift = 0;
    bool operator==(const KeyStroke& o) const { return keyCode == o.keyCode && shift == o.shift; }
};

class Backend {
public:
    virtual ~Backend() = default;
    // False where no window can ever be shown (no display).
    virtual bool SeesWindows() { return true; }
    // Top-level windows, topmost first.
    virtual QList<Handle> TopLevelWindows() = 0;
    // Direct children of a window in their order (z order, topmost first).
    virtual QList<Handle> ChildWindows(Handle parent) = 0;
    virtual bool Exists(Handle h) = 0;
    virtual QString Title(Handle h) = 0;
    virtual QString ClassName(Handle h) = 0;
    // A main window in the sense of the window scans: visible and with a border.
    virtual bool IsMainWindow(Handle h) = 0;
    virtual bool IsMinimized(Handle h) = 0;
    // 0 when unknown.
    virtual qint64 ProcessId(Handle h) = 0;
    // The program file of a process as a canonical host path; empty when it
    // cannot be read. The default reads /proc/<pid>/exe.
    virtual QString ProcessProgramFile(qint64 pid);
    // Shows a minimised window normally again (it is not activated).
    virtual bool Restore(Handle h) = 0;
    // Makes the window the active (foreground) window and raises it.
    virtual bool Activate(Handle h) = 0;
    virtual Handle DesktopWindow() = 0;
    // Drops files on the window by the desktop's drag-and-drop protocol
    // (host paths as a text/uri-list); the clipboard is never touched.
    virtual bool DropFiles(Handle h, const QStringList& hostPaths, QPoint point) = 0;
    // Characters and keys go to the active window.
    virtual bool SendText(const QString& text) = 0;
    virtual bool SendKey(const KeyStroke& key) = 0;
    // Characters posted to one window as key events, whether it has the
    // focus or not.
    virtual bool PostText(Handle h, const QString& text) = 0;
    virtual Handle ActiveWindow() = 0;
};

// The backend in force: the installed one, else the backend for the session
// (without a display the no-display backend).
Backend& Current();
// Installs a backend (nullptr returns to the session's); the previous one.
std::shared_ptr<Backend> SetBackend(std::shared_ptr<Backend> b);
std::shared_ptr<Backend> MakeNoDisplayBackend();

// ---- what every user calls -----------------------------------------------
// False without a display: no program's window will ever be found.
bool SeesWindows();
QList<Handle> Windows();
QList<Handle> ChildWindows(Handle parent);
// The first child (in child order) whose class equals className exactly; 0 for none.
Handle FindChildByClass(Handle parent, const QString& className);
bool WindowExists(Handle h);
QString WindowTitle(Handle h);
QString WindowClass(Handle h);
bool IsMainWindow(Handle h);
bool IsMinimized(Handle h);
qint64 WindowProcessId(Handle h);
QString ProcessProgramFile(qint64 pid);
bool RestoreWindow(Handle h);
bool ActivateWindow(Handle h);
// The top-level windows of one process, in the order of Windows().
QList<Handle> ProcessWindows(qint64 pid);
// The first top-level window whose title equals title exactly; 0 for none.
Handle FindWindowByTitle(const QString& title);
Handle DesktopWindow();
Handle ActiveWindow();
// Files in the suite's form (drive letters through the drive table) or host paths.
bool DropFiles(Handle h, const QStringList& files, QPoint point = QPoint(10, 10));
bool SendText(const QString& text);
bool SendKey(const KeyStroke& key);
// Each character of text as a key press and release posted to the window
// (a line feed is the character 10); false when the window is gone or a
// character cannot be sent.
bool PostText(Handle h, const QString& text);

// The text/uri-list of the drop protocol for host paths (file URIs, CR LF after each).
QByteArray UriList(const QStringList& hostPaths);
// A program file as the window scans compare it: the host file that
// proc::ResolveProgram finds, canonical; for a name that does not resolve its
// host path as written (never empty for a non-empty name, so it cannot match
// a window whose program file is unknown).
QString CanonicalProgramFile(const QString& program);

} // namespace win
