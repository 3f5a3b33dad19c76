/*
 * Wraps QScrollBar with range 0 to 32767. Scroll fires during dragging, while Change fires for
 * value changes when the thumb is not held and once on release. The setters raise invalid-value
 * errors for bad input.
 */
#include "platform/ui/ScrollBar.h"

#include "platform/rt/Error.h"

namespace ui {

namespace {} // namespace

ScrollBar::ScrollBar(QWidget* parent, const QString& name, int index, Qt::Orientation o)
    : QScrollBar(o, parent), Control(this, ControlKind::Other, name, index) {
    setRange(0, 32767);
    connect(this, &QScrollBar::sliderMoved, this, [this] { emit Scroll(); });
    connect(this, &QScrollBar::valueChanged, this, [this] {
        // Changes made while dragging are held back and reported by the release handler below.
        if (!isSliderDown()) emit Change();
    });
    connect(this, &QScrollBar::sliderReleased, this, [this] { emit Change(); });
}

void ScrollBar::SetValue(int v) {
    if (v < minimum() || v > maximum()) RaiseInvalidValue();
    setValue(v);
}
void ScrollBar::SetSmallChange(int v) {
    if (v < 1) RaiseInvalidValue();
    setSingleStep(v);
}
void ScrollBar::SetLargeChange(int v) {
    if (v < 1) RaiseInvalidValue();
    setPageStep(v);
}

} // namespace ui
