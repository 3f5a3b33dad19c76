#include "platform/ui/CaptionFit.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QCoreApplication>
#include <QEvent>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLayout>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionGroupBox>
#include <QToolButton>
#include <algorithm>

#include "platform/ui/Grid.h"
#include "platform/ui/Twips.h"

namespace ui {

namespace {

const char kDesign[] = "uiDesignGeometry";
const char kShown[] = "uiShownGeometry";
const char kExtra[] = "uiCaptionExtra";
const char kWatchName[] = "uiCaptionWatch";
const char kHeaderFit[] = "uiCaptionHeaderFit";

bool isUiControl(const QObject* o) { return o->property("uiControl").toBool(); }

// The text as drawn: "&" marks the access key, "&&" is one "&".
QString shownText(const QString& caption) {
    QString t;
    t.reserve(caption.size());
    for (qsizetype i = 0; i < caption.size(); ++i) {
        if (caption[i] == u'&' && i + 1 < caption.size()) ++i;
        t += caption[i];
    }
    return t;
}

int textWidth(const QWidget* w, const QString& caption) {
    const QFontMetrics fm = w->fontMetrics();
    int width = 0;
    for (const QString& line : shownText(caption).split(u'\n')) width = qMax(width, fm.horizontalAdvance(line));
    return width;
}

int pushButtonNeed(const QPushButton* b) {
    QStyleOptionButton opt;
    opt.initFrom(b);
    opt.text = b->text();
    opt.icon = b->icon();
    opt.iconSize = b->iconSize();
    opt.features = QStyleOptionButton::None;
    if (b->isFlat()) opt.features |= QStyleOptionButton::Flat;
    if (b->autoDefault()) opt.features |= QStyleOptionButton::AutoDefaultButton;
    if (b->isDefault()) opt.features |= QStyleOptionButton::DefaultButton;
    // The style's padding, measured on wide contents: the least button width
    // of some styles (80 px) is no need of the caption.
    const int wide = 1000;
    const QSize contents(wide, b->fontMetrics().height());
    const int pad = b->style()->sizeFromContents(QStyle::CT_PushButton, &opt, contents, b).width() - wide;
    const int icon = b->icon().isNull() ? 0 : b->iconSize().width() + 4;
    return textWidth(b, b->text()) + icon + pad;
}

int groupBoxNeed(const QGroupBox* g) {
    QStyleOptionGroupBox opt;
    opt.initFrom(g);
    opt.text = g->title();
    opt.lineWidth = 1;
    opt.midLineWidth = 0;
    opt.textAlignment = g->alignment();
    opt.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
    if (g->isCheckable()) opt.subControls |= QStyle::SC_GroupBoxCheckBox;
    opt.features = g->isFlat() ? QStyleOptionFrame::Flat : QStyleOptionFrame::None;
    opt.rect = QRect(0, 0, 1000, qMax(g->height(), 40));
    const QStyle* s = g->style();
    const QRect label = s->subControlRect(QStyle::CC_GroupBox, &opt, QStyle::SC_GroupBoxLabel, g);
    int left = label.left();
    if (g->isCheckable()) left = qMin(left, s->subControlRect(QStyle::CC_GroupBox, &opt, QStyle::SC_GroupBoxCheckBox, g).left());
    // The frame's margin before the title, and as much after it.
    return label.right() + 1 + left;
}

// What a control needs to show its caption whole; 0 for one that shows no
// caption or shows it at any width (a word-wrapping label).
int captionNeed(const QWidget* w) {
    if (auto* l = qobject_cast<const QLabel*>(w)) {
        if (l->wordWrap() || l->text().isEmpty() || !l->pixmap().isNull()) return 0;
        return l->sizeHint().width();
    }
    if (qobject_cast<const QToolButton*>(w)) return 0;
    if (auto* b = qobject_cast<const QPushButton*>(w)) return b->text().isEmpty() ? 0 : pushButtonNeed(b);
    if (auto* b = qobject_cast<const QAbstractButton*>(w)) return b->text().isEmpty() ? 0 : b->sizeHint().width();
    if (auto* g = qobject_cast<const QGroupBox*>(w)) return g->title().isEmpty() ? 0 : groupBoxNeed(g);
    return 0;
}

QString captionOf(const QWidget* w) {
    if (auto* l = qobject_cast<const QLabel*>(w)) return l->text();
    if (auto* b = qobject_cast<const QAbstractButton*>(w)) return b->text();
    if (auto* g = qobject_cast<const QGroupBox*>(w)) return g->title();
    return {};
}

QString describe(const QWidget* w) {
    return w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName();
}

// The width of the control the window shows: what its containers cut off is
// not shown (a scrolled view may cut, that is its purpose).
int shownWidth(const QWidget* w, const QWidget* window) {
    QRect r(w->mapTo(window, QPoint(0, 0)), w->size());
    for (const QWidget* p = w->parentWidget(); p && p != window; p = p->parentWidget()) {
        if (auto* area = qobject_cast<const QAbstractScrollArea*>(p->parentWidget()); area && area->viewport() == p)
            return r.width();
        r &= QRect(p->mapTo(window, QPoint(0, 0)), p->size());
    }
    r &= window->rect();
    return qMax(0, r.width());
}

// Column sections the caption rule covers: shown, not sized by the header
// itself (stretched or sized to contents), not shut to nothing by design.
bool fittedSection(const QHeaderView* h, int i) {
    if (h->isSectionHidden(i) || h->sectionSize(i) <= 1) return false;
    const QHeaderView::ResizeMode m = h->sectionResizeMode(i);
    if (m == QHeaderView::Stretch || m == QHeaderView::ResizeToContents) return false;
    if (h->stretchLastSection() && h->visualIndex(i) == h->count() - 1) return false;
    return !h->model()->headerData(i, h->orientation(), Qt::DisplayRole).toString().isEmpty();
}

const QWidget* controlOf(const QWidget* w) {
    for (; w; w = w->parentWidget())
        if (isUiControl(w)) return w;
    return nullptr;
}

// ---- fitting ----------------------------------------------------------------

// Containers whose children the window's code places by hand; children of
// any other widget are placed by that widget (a layout, a splitter, a main
// window's docks).
bool isPlain(const QWidget* w, const QWidget* window) {
    return w == window || qobject_cast<const QGroupBox*>(w) || w->metaObject() == &QWidget::staticMetaObject ||
           w->metaObject() == &QFrame::staticMetaObject;
}

bool inLayout(const QLayout* l, const QWidget* w) {
    for (int i = 0; i < l->count(); ++i) {
        QLayoutItem* it = l->itemAt(i);
        if (it->widget() == w) return true;
        if (it->layout() && inLayout(it->layout(), w)) return true;
    }
    return false;
}

// Caption changes inside a container reach the window as a layout request.
class Watch : public QObject {
public:
    explicit Watch(QWidget* window) : QObject(window), window_(window) { setObjectName(QLatin1String(kWatchName)); }
    void Request() {
        if (window_ && window_->isVisible()) QCoreApplication::postEvent(window_, new QEvent(QEvent::LayoutRequest));
    }

protected:
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::LayoutRequest && o != window_) Request();
        return false;
    }

private:
    QPointer<QWidget> window_;
};

Watch* watchOf(QWidget* window) {
    if (auto* w = window->findChild<Watch*>(QLatin1String(kWatchName), Qt::FindDirectChildrenOnly)) return w;
    return new Watch(window);
}

struct Placed {
    QWidget* w;
    QRect design;    // in the parent, as the code placed it
    int left, right; // design, in the axis' root
    int parentLeft;  // the parent's design left in the root
};

// The stretch of one x-axis: at each break the width added there. Positions
// right of the root's design width (code that placed in the root's shown
// pixels) end at the shown width.
class Stretch {
public:
    explicit Stretch(int designWidth) : wd_(designWidth) {}
    void Add(int at, int width) {
        auto it =
            std::lower_bound(breaks_.begin(), breaks_.end(), at, [](const QPair<int, int>& b, int x) { return b.first < x; });
        if (it != breaks_.end() && it->first == at)
            it->second += width;
        else
            breaks_.insert(it, {at, width});
    }
    int Extra() const { return addedUpTo(wd_); }
    int Map(int x) const { return x <= wd_ ? x + addedUpTo(x) : qMax(wd_ + Extra(), x); }

private:
    int addedUpTo(int x) const {
        int sum = 0;
        for (const auto& [at, width] : breaks_) {
            if (at > x) break;
            sum += width;
        }
        return sum;
    }
    int wd_;
    QVector<QPair<int, int>> breaks_;
};

class Fitter {
public:
    explicit Fitter(QWidget* window) : window_(window), watch_(watchOf(window)) {}

    int FitRoot(QWidget* root, int designWidth) {
        QVector<Placed> items;
        visit(root, 0, items);
        Stretch s(designWidth);
        struct Need {
            int left, right, need;
        };
        QVector<Need> needs;
        for (const Placed& p : items) {
            if (!p.w->isVisibleTo(window_)) continue;
            const int need = needOf(p.w);
            if (need > p.design.width()) needs.append({p.left, p.right, need});
        }
        std::sort(needs.begin(), needs.end(), [](const Need& a, const Need& b) { return a.right < b.right; });
        for (const Need& n : needs) {
            const int shown = s.Map(n.right) - s.Map(n.left);
            if (shown < n.need) s.Add(n.right, n.need - shown);
        }
        for (const Placed& p : items) show(p, s);
        return s.Extra();
    }

private:
    int needOf(QWidget* w) const {
        int need = isUiControl(w) ? captionNeed(w) : 0;
        if (w->layout() && isPlain(w, window_)) need = qMax(need, w->minimumSizeHint().width());
        return need;
    }

    void visit(QWidget* container, int offset, QVector<Placed>& items) {
        if (auto* area = qobject_cast<QScrollArea*>(container)) {
            if (area->widget()) fitManaged(area->widget());
            return;
        }
        const bool plain = isPlain(container, window_);
        if (container != window_ && (plain || container->layout())) container->installEventFilter(watch_);
        for (QObject* o : container->children()) {
            if (!o->isWidgetType()) continue;
            auto* child = static_cast<QWidget*>(o);
            if (child->isWindow()) continue;
            if (!plain || (container->layout() && inLayout(container->layout(), child))) {
                fitManaged(child);
                continue;
            }
            const QRect d = DesignGeometry(child);
            items.append({child, d, offset + d.x(), offset + d.x() + d.width(), offset});
            if (descend(child)) visit(child, offset + d.x(), items);
        }
    }

    // Not into the views of lists, grids and text boxes; a scroll area's
    // widget is a container like any other.
    static bool descend(const QWidget* w) {
        return !qobject_cast<const QAbstractScrollArea*>(w) || qobject_cast<const QScrollArea*>(w);
    }

    // A widget its container sizes: a captioned one asks for its width, a
    // container of placed controls for what they reach.
    void fitManaged(QWidget* w) {
        if (isUiControl(w) && w->isVisibleTo(window_)) {
            const int need = captionNeed(w);
            const int least = w->minimumWidth() > 0 ? w->minimumWidth() : w->minimumSizeHint().width();
            if (need > 0 && (least < need || w->maximumWidth() < need)) {
                if (w->maximumWidth() < need) w->setMaximumWidth(need);
                if (least < need) w->setMinimumWidth(need);
            }
        }
        if (!descend(w)) return;
        if (!isPlain(w, window_)) {
            QVector<Placed> none;
            visit(w, 0, none);
            return;
        }
        const int before = w->property(kExtra).toInt();
        const int extra = FitRoot(w, w->width() - before);
        if (extra != before) w->setProperty(kExtra, extra);
        if (extra > 0) {
            int reach = 0;
            for (QObject* o : w->children()) {
                auto* child = o->isWidgetType() ? static_cast<QWidget*>(o) : nullptr;
                if (child && !child->isWindow() && !(w->layout() && inLayout(w->layout(), child)))
                    reach = qMax(reach, child->geometry().right() + 1);
            }
            if (w->maximumWidth() < reach) w->setMaximumWidth(reach);
            if (w->minimumWidth() < reach) w->setMinimumWidth(reach);
        }
    }

    static void show(const Placed& p, const Stretch& s) {
        const int left = s.Map(p.left), right = s.Map(p.right);
        const QRect current = p.w->geometry();
        const QRect shown(left - s.Map(p.parentLeft), current.y(), qMax(0, right - left), current.height());
        const QRect design(p.design.x(), current.y(), p.design.width(), current.height());
        if (shown == design) {
            if (p.w->property(kDesign).isValid()) {
                p.w->setProperty(kDesign, QVariant());
                p.w->setProperty(kShown, QVariant());
            }
        } else {
            p.w->setProperty(kDesign, design);
            p.w->setProperty(kShown, shown);
        }
        if (p.w->maximumWidth() < shown.width()) p.w->setMaximumWidth(shown.width());
        if (current != shown) p.w->setGeometry(shown);
    }

    QWidget* window_;
    Watch* watch_;
};

// Columns made or captioned anew are fitted again; a column the user made
// narrower after its fit stays so.
void watchHeader(QHeaderView* h, Watch* watch) {
    QAbstractItemModel* m = h->model();
    if (h->property("uiCaptionModel").value<QObject*>() == m) return;
    h->setProperty("uiCaptionModel", QVariant::fromValue<QObject*>(m));
    h->setProperty(kHeaderFit, QVariant());
    const QPointer<QHeaderView> header(h);
    auto anew = [watch, header] {
        if (header) header->setProperty(kHeaderFit, QVariant());
        watch->Request();
    };
    QObject::connect(h, &QHeaderView::sectionCountChanged, watch, anew);
    if (!m) return;
    QObject::connect(m, &QAbstractItemModel::headerDataChanged, watch, anew);
    QObject::connect(m, &QAbstractItemModel::modelReset, watch, anew);
}

// A column too narrow for its caption grows; a grid keeps the width as the
// column's own, without the user's resize event.
void fitHeaders(QWidget* window, Watch* watch) {
    for (QHeaderView* h : window->findChildren<QHeaderView*>()) {
        if (h->orientation() != Qt::Horizontal || !h->model() || !h->isVisibleTo(window)) continue;
        watchHeader(h, watch);
        if (h->property(kHeaderFit).isValid()) continue;
        SSDBGrid* grid = nullptr;
        for (QWidget* p = h->parentWidget(); p && !grid; p = p->parentWidget()) grid = dynamic_cast<SSDBGrid*>(p);
        QVariantList sizes;
        for (int i = 0; i < h->count(); ++i) {
            const int need = h->sectionSizeHint(i);
            if (fittedSection(h, i) && h->sectionSize(i) < need) {
                if (grid && i < grid->Columns().Count())
                    grid->Columns().Item(i).SetWidth(PixelsToTwips(need));
                else
                    h->resizeSection(i, need);
            }
            sizes << h->sectionSize(i);
        }
        h->setProperty(kHeaderFit, sizes);
    }
}

// Narrower than its caption and as the fit left it (a width changed since
// the fit is someone's choice).
bool narrowSection(const QHeaderView* h, int i) {
    if (!fittedSection(h, i) || h->sectionSize(i) >= h->sectionSizeHint(i)) return false;
    const QVariantList fitted = h->property(kHeaderFit).toList();
    return i >= fitted.size() || fitted[i].toInt() == h->sectionSize(i);
}

} // namespace

QStringList CaptionMisfits(const QWidget* window) {
    QStringList out;
    if (!window) return out;
    for (const QWidget* w : window->findChildren<const QWidget*>()) {
        if (!w->isVisibleTo(window)) continue;
        if (auto* h = qobject_cast<const QHeaderView*>(w)) {
            const QWidget* c = controlOf(h);
            if (h->orientation() != Qt::Horizontal || !h->model() || !c) continue;
            for (int i = 0; i < h->count(); ++i) {
                if (!narrowSection(h, i)) continue;
                out << QStringLiteral("%1 column %2 \"%3\": needs %4 px, shows %5")
                           .arg(describe(c))
                           .arg(i)
                           .arg(h->model()->headerData(i, Qt::Horizontal).toString())
                           .arg(h->sectionSizeHint(i))
                           .arg(h->sectionSize(i));
            }
            continue;
        }
        if (!isUiControl(w)) continue;
        const int need = captionNeed(w);
        if (need <= 0) continue;
        const int shown = shownWidth(w, window);
        if (shown < need)
            out << QStringLiteral("%1 \"%2\": needs %3 px, shows %4").arg(describe(w), captionOf(w)).arg(need).arg(shown);
    }
    return out;
}

int FitCaptions(QWidget* window, int designWidth) {
    if (!window) return 0;
    Fitter f(window);
    const int extra = f.FitRoot(window, designWidth);
    // A window whose least width was set by its code is not widened by its
    // layout, a fixed one not at all.
    if (QLayout* l = window->layout()) {
        const int least = l->totalMinimumSize().width();
        if (least > window->width()) {
            if (window->minimumWidth() == window->maximumWidth())
                window->setFixedWidth(least);
            else {
                if (window->maximumWidth() < least) window->setMaximumWidth(least);
                window->resize(least, window->height());
            }
        }
    }
    fitHeaders(window, watchOf(window));
    return extra;
}

QRect DesignGeometry(const QWidget* w) {
    const QRect g = w->geometry();
    const QVariant d = w->property(kDesign), s = w->property(kShown);
    if (!d.isValid() || !s.isValid()) return g;
    const QRect design = d.toRect(), shown = s.toRect();
    // Each of x and width that plain Qt calls changed since is design again.
    return QRect(g.x() == shown.x() ? design.x() : g.x(), g.y(), g.width() == shown.width() ? design.width() : g.width(),
                 g.height());
}

void SetDesignGeometry(QWidget* w, const QRect& r) {
    const QRect g = w->geometry(), design = DesignGeometry(w);
    const bool across = r.x() != design.x() || r.width() != design.width();
    if (w->property(kDesign).isValid()) {
        // Up and down it keeps its stretch; across the next fit gives it one.
        const QRect shown = across ? r : QRect(g.x(), r.y(), g.width(), r.height());
        w->setProperty(kDesign, r);
        w->setProperty(kShown, shown);
        w->setGeometry(shown);
    } else
        w->setGeometry(r);
    if (QWidget* window = w->window(); across && window != w && window->isVisible())
        QCoreApplication::postEvent(window, new QEvent(QEvent::LayoutRequest));
}

} // namespace ui
