/*
 * Keeps the grid's selected columns, in selection order, as a sort list and turns it into sort
 * text and back. SetSSDBGrid must come first: it hooks the grid's selection changes to update
 * list_, nulls grid_ when the grid is destroyed, and installs ASC and DESC style sets with arrow
 * pictures. OrderBy and SetOrderBy both clear every header style, then mark each listed column
 * with the style set named by the current direction.
 */
#include "lib/clsSSDBGridOrderBy.h"

#include "lib/clsPicClip.h"
#include "platform/rt/Error.h"
#include "platform/rt/Text.h"
#include "platform/ui/Grid.h"

clsSSDBGridOrderBy::clsSSDBGridOrderBy(clsPicClip* pictures) : pics_(pictures) {}

clsSSDBGridOrderBy::~clsSSDBGridOrderBy() {
    QObject::disconnect(conn_);
    QObject::disconnect(gone_);
}

void clsSSDBGridOrderBy::SetSSDBGrid(ui::SSDBGrid* grid) {
    // Drops the links to any previous grid so its signals no longer reach this object.
    QObject::disconnect(conn_);
    QObject::disconnect(gone_);
    grid_ = grid;
    if (!grid_) return;
    conn_ = QObject::connect(grid_, &ui::SSDBGrid::SelChange, grid_, [this](int kind, int*) { selChange(kind); });
    // Leaves grid_ null after the grid dies, so selChange returns early and OrderBy raises instead
    // of using a dangling pointer.
    gone_ = QObject::connect(grid_, &QObject::destroyed, grid_, [this] { grid_ = nullptr; });
    ui::GridStyleSets& styles = grid_->StyleSets();
    styles.RemoveAll();
    // Style set names equal direction()'s text, which SetHeadStyleSet later passes.
    ui::StyleSet& a = styles.Add(QStringLiteral("ASC"));
    a.AlignmentPicture = 1;
    a.Picture = pics_ ? pics_->GraphicCellToIcon(23, 0) : QIcon();
    ui::StyleSet& d = styles.Add(QStringLiteral("DESC"));
    d.AlignmentPicture = 1;
    d.Picture = pics_ ? pics_->GraphicCellToIcon(24, 0) : QIcon();
}

void clsSSDBGridOrderBy::addName(const QString& name) {
    // A name already listed keeps its first place in the order.
    for (const QString& n : list_)
        if (rt::TextEqual(n, name)) return;
    list_.append(name);
}

void clsSSDBGridOrderBy::selChange(int selType) {
    if (selType != ui::ssSelChangeColumns || !grid_) return;
    ui::GridColumns& cols = grid_->Columns();
    // Selected columns are appended once; deselected ones are removed, so list_ follows selection
    // order.
    for (int i = 0; i < cols.Count(); ++i) {
        try {
            ui::Column& c = cols.Item(i);
            if (c.Selected()) {
                addName(c.Name());
            } else {
                for (int k = 0; k < list_.size(); ++k)
                    if (rt::TextEqual(list_[k], c.Name())) {
                        list_.removeAt(k);
                        break;
                    }
            }
        } catch (...) {}
    }
}

void clsSSDBGridOrderBy::clearHeaders() {
    ui::GridColumns& cols = grid_->Columns();
    for (int i = 0; i < cols.Count(); ++i) cols.Item(i).SetHeadStyleSet(QString());
}

QString clsSSDBGridOrderBy::OrderBy() {
    if (!grid_) rt::Raise(rt::errObjectNotSet);
    clearHeaders();
    ui::GridColumns& cols = grid_->Columns();
    const QString dir = direction();
    QStringList names = list_;
    // With nothing selected, the current column sorts alone: current column "Key" with asc_ false
    // gives "[Key] DESC".
    if (names.isEmpty() && grid_->Col() >= 0) names << cols.Item(grid_->Col()).Name();
    if (names.isEmpty()) return {};
    QStringList items;
    for (const QString& n : names) {
        cols.Item(n).SetHeadStyleSet(dir);
        items << (grid_->DataMode() == ui::ssDataModeAddItem ? n : QLatin1Char('[') + n + QStringLiteral("] ") + dir);
    }
    return items.join(grid_->DataMode() == ui::ssDataModeAddItem ? QStringLiteral(",") : QStringLiteral(", "));
}

void clsSSDBGridOrderBy::SetOrderBy(const QString& text) {
    if (!grid_) rt::Raise(rt::errObjectNotSet);
    clearHeaders();
    list_.clear();
    if (text.isEmpty()) return;
    const bool addItem = grid_->DataMode() == ui::ssDataModeAddItem;
    const QString dir = direction();
    for (const QString& part : text.split(QLatin1Char(','))) {
        QString name = part;
        if (!addItem) {
            // " [Title] ASC" becomes "Title] ASC", then "Title"; the text's own direction is
            // ignored and asc_ sets the header style.
            name = rt::LTrim(name).mid(1);
            int close = name.indexOf(QLatin1Char(']'));
            if (close >= 0) name = name.left(close);
        }
        ui::Column& c = grid_->Columns().Item(name); // error 9 for a name that is no column
        addName(name);
        c.SetHeadStyleSet(dir);
    }
}
