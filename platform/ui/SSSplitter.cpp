/*
 * Makes a splitter of exactly two panes, each an empty container with a zero-margin vertical
 * layout. Stretch factors 0 and 1 send the room from a resize to the second pane. The first pane's
 * size and the control's geometry are read and set in twips, converted to and from pixels.
 */
#include "platform/ui/SSSplitter.h"

#include <QVBoxLayout>

#include "platform/rt/Error.h"
#include "platform/ui/Twips.h"

namespace ui {

SSSplitter::SSSplitter(QWidget* parent, const QString& name, Qt::Orientation orientation)
    : QSplitter(orientation, parent), Control(this, ControlKind::Other, name) {
    setObjectName(name);
    setChildrenCollapsible(false);
    const char* names[] = {"Pane A", "Pane B"};
    for (int i = 0; i < 2; ++i) {
        panes_[i] = new QWidget(this);
        panes_[i]->setObjectName(QString::fromLatin1(names[i]));
        auto* l = new QVBoxLayout(panes_[i]);
        l->setContentsMargins(0, 0, 0, 0);
        addWidget(panes_[i]);
        setStretchFactor(i, i);
    }
}

QWidget* SSSplitter::Pane(int index) const {
    // Only indexes 0 and 1 exist, and any other index raises the subscript error.
    if (index < 0 || index > 1) rt::Raise(rt::errSubscript);
    return panes_[index];
}

double SSSplitter::FirstPaneSize() const {
    const QList<int> s = sizes();
    // A splitter that has not been laid out yet can report no sizes, and that reads as 0.
    return s.isEmpty() ? 0 : PixelsToTwips(s.first());
}

void SSSplitter::SetFirstPaneSize(double twips) {
    const int total = orientation() == Qt::Horizontal ? width() : height();
    const int first = TwipsToPixels(twips);
    // The second pane gets the rest after the handle, at least 1 pixel. Width 400, first 150 and
    // handle 5 give 245.
    setSizes({first, std::max(1, total - first - handleWidth())});
}

double SSSplitter::Top() const { return PixelsToTwips(y()); }
double SSSplitter::Left() const { return PixelsToTwips(x()); }
double SSSplitter::Width() const { return PixelsToTwips(width()); }
double SSSplitter::Height() const { return PixelsToTwips(height()); }
void SSSplitter::SetTop(double t) { move(x(), TwipsToPixels(t)); }
void SSSplitter::SetLeft(double t) { move(TwipsToPixels(t), y()); }
void SSSplitter::SetWidth(double t) { resize(TwipsToPixels(t), height()); }
void SSSplitter::SetHeight(double t) { resize(width(), TwipsToPixels(t)); }

} // namespace ui
