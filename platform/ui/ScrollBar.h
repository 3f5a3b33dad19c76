#pragma once
// The runtime's scroll bar: Min, Max, Value, SmallChange, LargeChange, with
// Scroll while the thumb is dragged and Change when the value has changed.
#include <QScrollBar>

#include "platform/ui/Control.h"

namespace ui {

class ScrollBar : public QScrollBar, public Control {
    Q_OBJECT
public:
    ScrollBar(QWidget* parent, const QString& name, int index = -1, Qt::Orientation o = Qt::Vertical);
    int Min() const { return minimum(); }
    int Max() const { return maximum(); }
    int Value() const { return value(); }
    int SmallChange() const { return singleStep(); }
    int LargeChange() const { return pageStep(); }
    void SetMin(int v) { setMinimum(v); }
    void SetMax(int v) { setMaximum(v); }
    // Outside Min..Max raises error 380.
    void SetValue(int v);
    void SetSmallChange(int v);
    void SetLargeChange(int v);
signals:
    void Scroll();
    void Change();
};

class VScrollBar : public ScrollBar {
    Q_OBJECT
public:
    VScrollBar(QWidget* parent, const QString& name, int index = -1) : ScrollBar(parent, name, index, Qt::Vertical) {}
};

} // namespace ui
