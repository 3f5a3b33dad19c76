#pragma once
// The splitter control: named panes side by side or stacked, each pane's
// extent along the splitter in twips, as windows save and restore it.
#include <QSplitter>
#include <QStringList>

#include "platform/ui/Control.h"

namespace ui {

class SSSplitter : public QSplitter, public Control {
    Q_OBJECT
public:
    // Vertical: panes stacked top to bottom; horizontal: left to right.
    SSSplitter(QWidget* parent, const QString& name, Qt::Orientation orientation = Qt::Horizontal);
    // A new last pane holding widget; stretch shares the room a resize adds.
    void AddPane(const QString& paneName, QWidget* widget, int stretch = 0);
    int PaneCount() const { return count(); }
    QString PaneName(int index) const { return names_.value(index); }
    // Index of a pane by name (without regard to case), -1 when there is none.
    int PaneIndex(const QString& paneName) const;
    // Extent along the splitter (width of side-by-side panes, height of
    // stacked ones) in twips; error 9 for a pane that does not exist.
    double PaneExtent(int index) const;
    // The neighbour after the pane takes or gives the difference; the
    // extent is kept within the room the two share.
    void SetPaneExtent(int index, double twips);

private:
    QStringList names_;
};

} // namespace ui
