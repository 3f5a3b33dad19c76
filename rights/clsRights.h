#pragma once
// The in-memory rights between a load and a save: every action with its
// right type, and per list item the values of the groups. Keys ignore case;
// entries keep the order they were added in; positions count from 1.
#include <QHash>
#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/rt/Variant.h"

namespace rights {

struct clsAction {
    QString Name;
    int16_t Value = 0; // right type: bits 1, 2, 4, 8
};

struct clsGroup {
    QString Name;
    int16_t Value = 0;
};

// An index is a position (a number) or a key (a text).
template <class Entry>
class KeyedEntries {
public:
    int32_t Count() const { return static_cast<int32_t>(entries_.size()); }
    bool IsItem(const rt::Variant& index) const { return find(index) >= 0; }
    // Error 5 for a missing entry.
    Entry& Item(const rt::Variant& index);
    void Remove(const rt::Variant& index);
    auto begin() const { return entries_.begin(); }
    auto end() const { return entries_.end(); }

protected:
    int find(const rt::Variant& index) const;
    Entry& append(const QString& name);
    std::vector<Entry> entries_;
    QHash<QString, int> byKey_;
};

class clsActions : public KeyedEntries<clsAction> {
public:
    // A name that is there already keeps its first entry.
    void Add(const QString& Name, int16_t Value);
};

// Carried in a list item's tag.
class clsGroups : public rt::Object, public KeyedEntries<clsGroup> {
public:
    // 0 for a missing entry.
    int16_t Value(const rt::Variant& index) const;
    // Adds the entry (named after the index) when missing.
    void SetValue(const rt::Variant& index, int16_t vNewValue);
};

} // namespace rights
