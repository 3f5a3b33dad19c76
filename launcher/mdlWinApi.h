#pragma once
// Window services of the launcher on the window layer: activate, drop a
// file, the title of a process's window.
#include <QString>

#include "platform/window/Window.h"

namespace mdlWinApi {

// A minimised window is restored (not brought to the front); any other is
// made the foreground window and raised. False when the window is gone or
// the last call failed.
bool ActivateWindow(win::Handle hWnd);
// Drops the file on the window by the desktop's drag-and-drop protocol; the
// clipboard is never touched. True when the drop was delivered.
bool DropFileOnWindow(const QString& fileName, win::Handle hWnd);
// The title of the visible main window of the process that comes last in
// the enumeration; "" when it has none.
QString GetProcessWindowTitle(qint64 processId);

} // namespace mdlWinApi
