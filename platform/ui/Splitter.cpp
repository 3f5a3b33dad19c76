/*
 * Makes a splitter whose panes are added one at a time with a name. names_ runs parallel to the
 * splitter's widget indexes. Extents are in twips, and setting one moves only the border with the
 * next pane, bounded by both panes' minimum sizes.
 */
#include "platform/ui/Splitter.h"

#include <algorithm>

#include "platform/rt/Error.h"
#include "platform/rt/Text.h"
#include "platform/ui/Twips.h"

namespace ui {

SSSplitter::SSSplitter(QWidget* parent, const QString& name, Qt::Orientation orientation)
    : QSplitter(orientation, parent), Control(this, ControlKind::Other, name) {
    setObjectName(name);
    setChildrenCollapsible(false);
}

void SSSplitter::AddPane(const QString& paneName, QWidget* widget, int stretch) {
    addWidget(widget);
    names_ << paneName;
    // The stretch factor applies to the pane just added, so resizing shares room by these factors.
    setStretchFactor(count() - 1, stretch);
}

int SSSplitter::PaneIndex(const QString& paneName) const {
    for (int i = 0; i < names_.size(); ++i)
        if (rt::TextEqual(names_[i], paneName)) return i;
    return -1;
}

double SSSplitter::PaneExtent(int index) const {
    if (index < 0 || index >= count()) rt::Raise(rt::errSubscript, QStringLiteral("Subscript out of range"));
    const QList<int> s = sizes();
    // value() yields 0 if the splitter reports fewer sizes than it has panes.
    return PixelsToTwips(s.value(index));
}

void SSSplitter::SetPaneExtent(int index, double twips) {
    if (index < 0 || index >= count()) rt::Raise(rt::errSubscript, QStringLiteral("Subscript out of range"));
    QList<int> s = sizes();
    // The last pane has no following neighbour, so setting it is silently ignored.
    if (index + 1 >= s.size()) return; // the last pane takes what is left
    const int shared = s[index] + s[index + 1];
    // Below a pane's minimum the splitter would take the room from the others.
    auto least = [this](int i) {
        const QSize m = widget(i)->minimumSizeHint().expandedTo(widget(i)->minimumSize());
        return std::max(0, orientation() == Qt::Horizontal ? m.width() : m.height());
    };
    // Shared 300, minimum 50 for this pane and 80 for the next: the range is 50 to 220, so a
    // request of 400 pixels gives 220 and 80. The upper bound is never below the lower, as
    // std::clamp requires.
    const int want = std::clamp(TwipsToPixels(twips), std::min(least(index), shared),
                                std::max(std::min(least(index), shared), shared - least(index + 1)));
    s[index + 1] = shared - want;
    s[index] = want;
    setSizes(s);
}

} // namespace ui
