#pragma once
// ERP orders: one record per base name of an order's files (graphic and
// INI file), with text values by field name; the records sorted by name
// without regard to case.
#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <memory>
#include <vector>

#include "platform/rt/Variant.h"

namespace Dornik {

class ClsErp {
public:
    const QString& Key() const { return key_; }
    void SetKey(const QString& k) { key_ = k; }
    int Count() const { return static_cast<int>(values_.size()); }
    // Replaces a value of the same name (any letter case); it goes to the end.
    void Add(const QString& value, const QString& field);
    // By position (from 1) or field name; error 5 when missing.
    void Remove(const rt::Variant& index);
    QString Item(const rt::Variant& index) const;
    bool IsItem(const rt::Variant& index) const;
    // Values in insertion order.
    QList<QString> Values() const;

private:
    int find(const rt::Variant& index) const; // -1 when missing
    QString key_;
    QList<QPair<QString, QString>> values_; // field name, value
};

using ClsErpPtr = std::shared_ptr<ClsErp>;

class ClsErps {
public:
    int Count() const { return static_cast<int>(list_.size()); }
    void Remove(const rt::Variant& index);
    ClsErp& Item(const rt::Variant& index) const; // error 5 when missing
    bool IsItem(const rt::Variant& index) const;
    void AddGraphic(const QString& key);
    void AddIni(const QString& key);
    // Inserts at the sorted place; the new position (from 1). Error 457
    // for a key that is already there.
    int AddSorted(ClsErpPtr record);
    // Records in key order.
    const std::vector<ClsErpPtr>& Records() const { return list_; }

private:
    int find(const rt::Variant& index) const;
    void add(const QString& key, bool graphic);
    std::vector<ClsErpPtr> list_;
    QHash<QString, ClsErp*> byKey_;
};

} // namespace Dornik
