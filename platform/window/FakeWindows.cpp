/*
 * Simulates a window system in memory: windows live in a map keyed by handle, while a separate
 * list keeps every handle in enumeration order, topmost first within each parent. Handles come
 * from a counter, and children take their parent's process id. Activate moves a window to the
 * front of that list and makes its top-level ancestor the active window. SendText and SendKey only
 * succeed while some window is active. Each effect is appended to the log and to a list for its
 * kind, so tests can check both what happened and in which order.
 */
#include "platform/window/FakeWindows.h"

namespace win {

Handle FakeWindows::AddWindow(const QString& title, qint64 pid, const QString& className) {
    Window w;
    // Handles start at 0x100 and only grow, so none equals 0 (no parent, nothing active) or
    // kDesktop (1), and a closed handle is never reused.
    w.handle = next_++;
    w.title = title;
    w.className = className;
    w.pid = pid;
    windows_.insert(w.handle, w);
    // Appending puts each new window below those already added in enumeration order.
    order_.append(w.handle);
    return w.handle;
}

Handle FakeWindows::AddChild(Handle parent, const QString& title, const QString& className) {
    // A child shares its parent's process id; an unknown parent gives pid 0, and the contains
    // check keeps operator[] from inserting an empty entry.
    const Handle h = AddWindow(title, windows_.contains(parent) ? windows_[parent].pid : 0, className);
    windows_[h].parent = parent;
    return h;
}

FakeWindows::Window& FakeWindows::At(Handle h) { return windows_[h]; }

void FakeWindows::SetProgramFile(qint64 pid, const QString& hostPath) { programs_.insert(pid, hostPath); }

void FakeWindows::Close(Handle h) {
    windows_.remove(h);
    order_.removeAll(h);
    // With no active window, SendText and SendKey fail until another window is activated.
    if (active_ == h) active_ = 0;
}

QList<Handle> FakeWindows::TopLevelWindows() { return ChildWindows(0); }

QList<Handle> FakeWindows::ChildWindows(Handle parent) {
    QList<Handle> out;
    // Filtering order_ keeps the topmost-first order; parent 0 selects top-level windows.
    for (Handle h : order_)
        if (windows_[h].parent == parent) out << h;
    return out;
}

QString FakeWindows::Title(Handle h) { return windows_.value(h).title; }
QString FakeWindows::ClassName(Handle h) { return windows_.value(h).className; }

bool FakeWindows::IsMainWindow(Handle h) {
    const auto it = windows_.constFind(h);
    // An unknown handle, a hidden window or one without a border all count as not a main window.
    return it != windows_.constEnd() && it->visible && it->border;
}

bool FakeWindows::IsMinimized(Handle h) { return windows_.value(h).minimized; }
qint64 FakeWindows::ProcessId(Handle h) { return windows_.value(h).pid; }

QString FakeWindows::ProcessProgramFile(qint64 pid) {
    const auto it = programs_.constFind(pid);
    // Process ids with no program set here go to the base backend.
    return it != programs_.constEnd() ? *it : Backend::ProcessProgramFile(pid);
}

bool FakeWindows::Restore(Handle h) {
    if (!windows_.contains(h) || refuseActivation) return false;
    windows_[h].minimized = false;
    log << QStringLiteral("restore %1").arg(h);
    return true;
}

bool FakeWindows::Activate(Handle h) {
    if (!windows_.contains(h) || refuseActivation) return false;
    // Raised within its parent: to the top of the enumeration.
    order_.removeAll(h);
    order_.prepend(h);
    Handle top = h;
    while (windows_[top].parent) top = windows_[top].parent;
    active_ = top;
    log << QStringLiteral("activate %1").arg(h);
    return true;
}

bool FakeWindows::DropFiles(Handle h, const QStringList& hostPaths, QPoint point) {
    if (!windows_.contains(h)) return false;
    // Each drop keeps both the host paths and their URI-list form.
    drops.append({h, hostPaths, UriList(hostPaths), point});
    log << QStringLiteral("drop %1").arg(h);
    return true;
}

bool FakeWindows::SendText(const QString& text) {
    if (!active_) return false;
    typed += text;
    log << QStringLiteral("text ") + text;
    return true;
}

bool FakeWindows::SendKey(const KeyStroke& key) {
    if (!active_) return false;
    keys.append(key);
    log << QStringLiteral("key %1/%2").arg(key.keyCode).arg(key.shift);
    return true;
}

bool FakeWindows::PostText(Handle h, const QString& text) {
    if (!windows_.contains(h)) return false;
    posted[h] += text;
    log << QStringLiteral("post %1 ").arg(h) + text;
    return true;
}

FakeWindowsScope::FakeWindowsScope() : fake_(std::make_shared<FakeWindows>()) { previous_ = SetBackend(fake_); }
FakeWindowsScope::~FakeWindowsScope() { SetBackend(previous_); }

} // namespace win
