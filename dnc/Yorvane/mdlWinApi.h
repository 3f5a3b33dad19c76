#pragma once
// The job manager's main window among the desktop's windows, and the owner
// of Yorvane's window.
#include <QList>
#include <QString>

#include "platform/window/Window.h"

class QWidget;

namespace yorvane {

// Every window below start (0: the desktop) whose caption and class match
// the patterns (Like rules, letter case counts), a window's descendants
// before it; controlId, when not negative, must equal the window's id (the
// window layer reports none, so such a search finds nothing). found gets
// slot 0 unused and the matches from slot 1; the count.
int FindWindowsByPattern(QList<win::Handle>& found, win::Handle start, const QString& captionPattern, const QString& classPattern,
                         int controlId = -1);
// The last match of "MARBRIN 3.*" / "ThunderRT6MDIForm"; 0 for none.
win::Handle FindManagerWindow();
// Makes owner the owner of the window (nothing when either is 0): kept on the
// widget and, on X11, set as its transient-for hint once it is shown.
void SetWindowOwner(QWidget* window, win::Handle owner);
win::Handle WindowOwner(const QWidget* window);

} // namespace yorvane
