#include "platform/ui/Splitter.h"

#include <QResizeEvent>
#include <QSplitter>
#include <QVBoxLayout>
#include <numeric>

#include "platform/rt/Error.h"
#include "platform/ui/Twips.h"

namespace ui {

void SplitterPane::SetControl(QWidget* w) {
    control_ = w;
    if (!w) return;
    w->setParent(holder_);
    holder_->layout()->addWidget(w);
    w->show();
}

double SplitterPane::Width() const {
    const int pending = owner_->pendingWidth_[row_][col_];
    return PixelsToTwips(pending >= 0 ? pending : holder_->width());
}

double SplitterPane::Height() const {
    const int pending = owner_->pendingHeight_[row_];
    return PixelsToTwips(pending >= 0 ? pending : holder_->height());
}

void SplitterPane::SetWidth(double twips) {
    owner_->pendingWidth_[row_][col_] = std::max(0, TwipsToPixels(twips));
    owner_->applyPending();
}

void SplitterPane::SetHeight(double twips) {
    owner_->pendingHeight_[row_] = std::max(0, TwipsToPixels(twips));
    owner_->applyPending();
}

SSSplitter::SSSplitter(QWidget* parent, const QString& name, const QList<QStringList>& rows, int index)
    : QWidget(parent), Control(this, ControlKind::Other, name, index) {
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    outer_ = new QSplitter(Qt::Vertical, this);
    outer_->setChildrenCollapsible(false);
    lay->addWidget(outer_);
    for (int r = 0; r < rows.size(); ++r) {
        auto* row = new QSplitter(Qt::Horizontal, outer_);
        row->setChildrenCollapsible(false);
        outer_->addWidget(row);
        outer_->setStretchFactor(r, 1);
        rows_ << row;
        pendingHeight_ << -1;
        pendingWidth_ << QList<int>(rows[r].size(), -1);
        for (int c = 0; c < rows[r].size(); ++c) {
            auto* p = new SplitterPane;
            p->owner_ = this;
            p->name_ = rows[r][c];
            p->row_ = r;
            p->col_ = c;
            p->holder_ = new QWidget(row);
            p->holder_->setObjectName(p->name_);
            auto* pl = new QVBoxLayout(p->holder_);
            pl->setContentsMargins(0, 0, 0, 0);
            row->addWidget(p->holder_);
            panes_ << p;
        }
        // Rows of as many panes move their dividers together.
        connect(row, &QSplitter::splitterMoved, this, [this, row] {
            if (syncing_) return;
            syncing_ = true;
            for (QSplitter* other : rows_)
                if (other != row && other->count() == row->count()) other->setSizes(row->sizes());
            syncing_ = false;
        });
    }
}

SSSplitter::~SSSplitter() { qDeleteAll(panes_); }

SplitterPane& SSSplitter::Panes(const QString& name) {
    for (SplitterPane* p : panes_)
        if (p->name_.compare(name, Qt::CaseInsensitive) == 0) return *p;
    rt::Raise(9, QStringLiteral("Subscript out of range"));
}

void SSSplitter::SetRowFixed(int row, bool fixed) {
    if (row < 0 || row >= rows_.size()) return;
    outer_->setStretchFactor(row, fixed ? 0 : 1);
    QSizePolicy sp = rows_[row]->sizePolicy();
    sp.setVerticalPolicy(fixed ? QSizePolicy::Fixed : QSizePolicy::Preferred);
    rows_[row]->setSizePolicy(sp);
}

void SSSplitter::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    applyPending();
}

void SSSplitter::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    applyPending();
}

namespace {

// Sizes that fill total: the given ones kept, the difference taken by the
// last free entry (else the last one that is not fixed).
QList<int> fitSizes(QList<int> s, int total, const QList<bool>& given, const QList<bool>& fixed) {
    int sum = std::accumulate(s.begin(), s.end(), 0);
    int absorb = -1;
    for (int i = 0; i < s.size(); ++i)
        if (!fixed.value(i) && !given.value(i)) absorb = i;
    if (absorb < 0)
        for (int i = 0; i < s.size(); ++i)
            if (!fixed.value(i)) absorb = i;
    if (absorb < 0) absorb = static_cast<int>(s.size()) - 1;
    s[absorb] = std::max(0, s[absorb] + total - sum);
    return s;
}

} // namespace

void SSSplitter::applyPending() {
    // Sizes wait until the window is laid out and shown.
    if (!isVisible() || outer_->height() <= 0 || outer_->width() <= 0) return;
    const int handle = outer_->handleWidth();
    QList<int> heights = outer_->sizes();
    QList<bool> given, fixed;
    bool any = false;
    for (int r = 0; r < rows_.size(); ++r) {
        fixed << (rows_[r]->sizePolicy().verticalPolicy() == QSizePolicy::Fixed);
        given << (pendingHeight_[r] >= 0);
        if (pendingHeight_[r] >= 0)
            heights[r] = pendingHeight_[r], any = true;
        else if (fixed[r] && heights[r] <= 0)
            heights[r] = rows_[r]->sizeHint().height();
        pendingHeight_[r] = -1;
    }
    if (any) outer_->setSizes(fitSizes(heights, outer_->height() - handle * (rows_.size() - 1), given, fixed));
    for (int r = 0; r < rows_.size(); ++r) {
        QSplitter* row = rows_[r];
        QList<int> widths = row->sizes();
        QList<bool> colGiven;
        bool anyCol = false;
        for (int c = 0; c < pendingWidth_[r].size(); ++c) {
            colGiven << (pendingWidth_[r][c] >= 0);
            if (pendingWidth_[r][c] >= 0) widths[c] = pendingWidth_[r][c], anyCol = true;
            pendingWidth_[r][c] = -1;
        }
        if (!anyCol || widths.size() < 2) continue;
        widths = fitSizes(widths, outer_->width() - row->handleWidth() * (widths.size() - 1), colGiven, {});
        for (QSplitter* other : rows_)
            if (other->count() == row->count()) other->setSizes(widths);
    }
}

} // namespace ui
