#pragma once
// The runtime's Collection: 1-based, items with optional text keys that are
// compared without regard to case; Add before/after a position or key.
#include <QHash>
#include <QList>
#include <QString>

#include "platform/rt/Variant.h"

namespace rt {

class Collection : public Object {
public:
    // before/after: 0 = not given; a position (1-based). Key "" = no key.
    void Add(const Variant& item, const QString& key = {}, int before = 0, int after = 0);
    void AddBefore(const Variant& item, const QString& key, const QString& beforeKey);
    void AddAfter(const Variant& item, const QString& key, const QString& afterKey);
    int Count() const { return static_cast<int>(items_.size()); }
    // Error 9 for a position out of range, error 5 for a missing key.
    const Variant& Item(int index) const;
    const Variant& Item(const QString& key) const;
    Variant& ItemRef(int index);
    bool Exists(const QString& key) const;
    int IndexOf(const QString& key) const; // 0 when missing
    QString KeyAt(int index) const;        // "" when the item has no key
    void Remove(int index);
    void Remove(const QString& key);
    void Clear();

    auto begin() const { return values_.begin(); }
    auto end() const { return values_.end(); }

private:
    void insertAt(int pos0, const Variant& item, const QString& key);
    void reindex(int from0);
    QList<Variant> values_;
    QList<QString> items_;      // key per position ("" for none)
    QHash<QString, int> index_; // folded key -> 0-based position
};

} // namespace rt
