/*
 * Keeps text pairs in insertion order in items_, while index_ maps TextKey of each key to that
 * pair's position in items_, so lookups go through the hash and listing goes through the list. The
 * pair keeps the key as first given. Every mutator has to change both containers together, or
 * stored positions point at the wrong pair.
 */
#include "platform/rt/TextDictionary.h"

#include "platform/rt/Text.h"

namespace rt {

bool TextDictionary::Exists(const QString& key) const { return index_.contains(TextKey(key)); }

bool TextDictionary::Add(const QString& key, const QString& value) {
    const QString k = TextKey(key);
    if (index_.contains(k)) return false;
    // The new pair's position is the list size before the append.
    index_.insert(k, static_cast<int>(items_.size()));
    items_.append({key, value});
    return true;
}

void TextDictionary::Set(const QString& key, const QString& value) {
    const auto it = index_.constFind(TextKey(key));
    if (it == index_.constEnd())
        Add(key, value);
    else
        items_[*it].second = value;
}

QString TextDictionary::Value(const QString& key) const {
    const auto it = index_.constFind(TextKey(key));
    return it == index_.constEnd() ? QString() : items_[*it].second;
}

QString TextDictionary::Item(const QString& key) {
    const auto it = index_.constFind(TextKey(key));
    if (it != index_.constEnd()) return items_[*it].second;
    // Add cannot fail here, because the lookup just found the key missing.
    Add(key, QString());
    return {};
}

bool TextDictionary::Remove(const QString& key) {
    const auto it = index_.find(TextKey(key));
    if (it == index_.end()) return false;
    const int pos = *it;
    index_.erase(it);
    items_.removeAt(pos);
    // later keys move up by one
    for (auto i = index_.begin(); i != index_.end(); ++i)
        if (*i > pos) --*i;
    return true;
}

void TextDictionary::Clear() {
    items_.clear();
    index_.clear();
}

} // namespace rt
