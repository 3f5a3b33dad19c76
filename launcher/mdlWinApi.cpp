/*
 * Launcher window services that call the win:: layer directly and keep no state of their own.
 */
#include "launcher/mdlWinApi.h"

namespace mdlWinApi {

bool ActivateWindow(win::Handle hWnd) {
    if (!win::WindowExists(hWnd)) return false;
    if (win::IsMinimized(hWnd)) return win::RestoreWindow(hWnd);
    return win::ActivateWindow(hWnd);
}

bool DropFileOnWindow(const QString& fileName, win::Handle hWnd) { return win::DropFiles(hWnd, {fileName}); }

QString GetProcessWindowTitle(qint64 processId) {
    QString title;
    // There is no early exit, so each matching main window overwrites the title and the last one
    // enumerated wins.
    for (win::Handle h : win::Windows())
        if (win::IsMainWindow(h) && win::WindowProcessId(h) == processId) title = win::WindowTitle(h);
    return title;
}

} // namespace mdlWinApi
