#pragma once
// A splitter of two panes ("Pane A", "Pane B") whose first pane's size is
// kept in twips, as the windows store it.
#include <QSplitter>

#include "platform/ui/Control.h"

namespace ui {

class SSSplitter : public QSplitter, public Control {
    Q_OBJECT
public:
    SSSplitter(QWidget* parent, const QString& name, Qt::Orientation orientation = Qt::Horizontal);
    // 0 "Pane A", 1 "Pane B": the containers the panes' controls go into.
    QWidget* Pane(int index) const;
    // Width (or height for a vertical splitter) of the first pane.
    double FirstPaneSize() const;
    void SetFirstPaneSize(double twips);

    double Top() const override;
    double Left() const override;
    double Width() const override;
    double Height() const override;
    void SetTop(double twips) override;
    void SetLeft(double twips) override;
    void SetWidth(double twips) override;
    void SetHeight(double twips) override;

private:
    QWidget* panes_[2];
};

} // namespace ui
