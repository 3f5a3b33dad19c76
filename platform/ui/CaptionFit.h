#pragma once
// Captions that fit their controls in the fonts of this machine. The windows
// keep the widths their designer measured in other fonts; where a caption
// needs more, its control grows and the window's x-axis stretches there.
#include <QRect>
#include <QString>
#include <QStringList>

class QWidget;

namespace ui {

// The captioned controls of a window (labels, buttons, check and option
// boxes, frame titles, grid and tree column headers) that show less width
// than their caption needs, one line each:
// Label1(0) "Text": needs 80 px, shows 62
QStringList CaptionMisfits(const QWidget* window);

// Widens what is too narrow for its caption. A control placed by the
// window's code keeps its design geometry and is shown through one stretch
// of the x-axis of the window (or of a container a Qt layout sizes): the
// missing width is added at the control's right edge and every x right of
// that edge moves by as much, controls and their containers alike, so the
// order, the columns, the gaps and the margins stay. A control in a Qt
// layout gets a minimum width; a column header widens its column. Returns
// how much wider than designWidth (the client width the window's code laid
// it out for) its placed controls now reach; growing the window by that is
// the caller's (ui::Form). A window with a layout is widened to the
// layout's need, a fixed one too. Each run starts from the design: nothing
// moves twice, and a control whose caption fits again is back at its design.
int FitCaptions(QWidget* window, int designWidth);

// The geometry the window's code gave a placed widget, in pixels of its
// parent: what was shown before captions widened it. A widget moved by plain
// Qt calls since has that as its design.
QRect DesignGeometry(const QWidget* w);
// Places a widget at a design geometry; the window's next fit shows it
// through the stretch.
void SetDesignGeometry(QWidget* w, const QRect& r);

} // namespace ui
