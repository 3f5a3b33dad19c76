#pragma once
// Header-click sort: the grid's selected columns, in the order they were
// selected, become the sort text; sorted headers show an arrow picture.
#include <QMetaObject>
#include <QString>
#include <QStringList>

class clsPicClip;
namespace ui {
class SSDBGrid;
}

class clsSSDBGridOrderBy {
public:
    // The picture strip gives the arrows: cell 23 ascending, 24 descending.
    explicit clsSSDBGridOrderBy(clsPicClip* pictures = nullptr);
    ~clsSSDBGridOrderBy();
    clsSSDBGridOrderBy(const clsSSDBGridOrderBy&) = delete;
    clsSSDBGridOrderBy& operator=(const clsSSDBGridOrderBy&) = delete;

    void SetSSDBGrid(ui::SSDBGrid* vData);
    bool Asc() const { return asc_; }
    void SetAsc(bool vNewValue) { asc_ = vNewValue; }
    // Get: marks the sorted headers and gives "Title,Key" (add-item mode) or
    // "[Title] ASC, [Key] ASC" (other modes).
    QString OrderBy();
    void SetOrderBy(const QString& vNewValue);
    const QStringList& SortColumns() const { return list_; }

private:
    QString direction() const { return asc_ ? QStringLiteral("ASC") : QStringLiteral("DESC"); }
    void clearHeaders();
    void selChange(int selType);
    void addName(const QString& name);
    ui::SSDBGrid* grid_ = nullptr;
    clsPicClip* pics_;
    bool asc_ = false;
    QStringList list_;
    QMetaObject::Connection conn_, gone_;
};
