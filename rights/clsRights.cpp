/*
 * Implements the keyed lists behind actions and groups: a vector holds the entries in the order
 * they were added, and a hash maps each name's TextKey to its vector slot. find turns a text index
 * into a hash lookup and a number into a 1-based position. Item, Remove, Value and SetValue all
 * build on find. Both instantiations are compiled here.
 */
#include "rights/clsRights.h"

#include "platform/rt/Error.h"
#include "platform/rt/Text.h"

namespace rights {

template <class Entry>
int KeyedEntries<Entry>::find(const rt::Variant& index) const {
    if (index.IsString()) return byKey_.value(rt::TextKey(index.RawString()), -1);
    if (index.IsEmpty() || index.IsNull() || index.IsObject() || index.IsArray()) return -1;
    const double p = index.ToDouble();
    // A number p from 1 to Count maps to slot p - 1 after truncation, so 2.7 gives slot 1.
    if (p < 1 || p > static_cast<double>(entries_.size())) return -1;
    return static_cast<int>(p) - 1;
}

template <class Entry>
Entry& KeyedEntries<Entry>::Item(const rt::Variant& index) {
    const int i = find(index);
    if (i < 0) rt::Raise(rt::errInvalidCall);
    return entries_[static_cast<size_t>(i)];
}

template <class Entry>
void KeyedEntries<Entry>::Remove(const rt::Variant& index) {
    const int i = find(index);
    if (i < 0) return;
    entries_.erase(entries_.begin() + i);
    // Erasing shifts every later slot down by one, so the hash is rebuilt from the vector.
    byKey_.clear();
    for (size_t k = 0; k < entries_.size(); ++k) byKey_.insert(rt::TextKey(entries_[k].Name), static_cast<int>(k));
}

template <class Entry>
Entry& KeyedEntries<Entry>::append(const QString& name) {
    byKey_.insert(rt::TextKey(name), static_cast<int>(entries_.size()));
    entries_.push_back(Entry{name, 0});
    return entries_.back();
}

template class KeyedEntries<clsAction>;
template class KeyedEntries<clsGroup>;

void clsActions::Add(const QString& Name, int16_t Value) {
    if (byKey_.contains(rt::TextKey(Name))) return;
    append(Name).Value = Value;
}

int16_t clsGroups::Value(const rt::Variant& index) const {
    const int i = find(index);
    return i < 0 ? int16_t(0) : entries_[static_cast<size_t>(i)].Value;
}

void clsGroups::SetValue(const rt::Variant& index, int16_t vNewValue) {
    int i = find(index);
    if (i < 0) {
        // A missing entry is appended under the index's text, so an out-of-range number index
        // creates an entry named after that number.
        append(index.ToString());
        i = Count() - 1;
    }
    entries_[static_cast<size_t>(i)].Value = vNewValue;
}

} // namespace rights
