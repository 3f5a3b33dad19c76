/*
 * An ordered, 1-based collection of items, each with an optional key that is compared without
 * regard to case. Two parallel lists hold the items: values_ has the values and items_ has each
 * key as given, with "" for none. index_ maps each folded key to its 0-based position. Every
 * insertion goes through insertAt and every removal through Remove(int), and both keep index_ in
 * step with the lists.
 */
#include "platform/rt/Collection.h"

#include "platform/rt/Error.h"
#include "platform/rt/Text.h"

namespace rt {

// The key is folded and checked for a duplicate before either list changes, so a repeated key
// raises error 457 and leaves the collection as it was.
void Collection::insertAt(int pos0, const Variant& item, const QString& key) {
    QString folded;
    if (!key.isEmpty()) {
        folded = TextKey(key);
        if (index_.contains(folded)) Raise(errKeyExists);
    }
    values_.insert(pos0, item);
    items_.insert(pos0, key);
    // Appending, for example at pos0 3 into three items, shifts nothing, so only the new key is
    // added. Any other insertion shifts every later item, and reindex from pos0 also records the
    // new key, which now sits at pos0.
    if (pos0 + 1 == items_.size()) {
        // appended: no other position moves, and the key is folded already
        if (!folded.isEmpty()) index_.insert(folded, pos0);
    } else {
        reindex(pos0);
    }
}

// This overwrites the entries for keyed items at from0 and after and leaves earlier ones alone. It
// never erases an entry, so Remove must drop the removed key first.
void Collection::reindex(int from0) {
    for (int i = from0; i < items_.size(); ++i)
        if (!items_[i].isEmpty()) index_[TextKey(items_[i])] = i;
}

// Passing both before and after raises error 5. Passing before=2 inserts at 0-based 1, so the new
// item becomes item 2. Passing after=2 inserts at 0-based 2, so it becomes item 3. On an empty
// collection any nonzero position raises error 9, and passing neither appends.
void Collection::Add(const Variant& item, const QString& key, int before, int after) {
    if (before && after) Raise(errInvalidCall);
    int pos0 = Count();
    if (before) {
        if (before < 1 || before > Count()) Raise(errSubscript);
        pos0 = before - 1;
    } else if (after) {
        if (after < 1 || after > Count()) Raise(errSubscript);
        pos0 = after;
    }
    insertAt(pos0, item, key);
}

// IndexOf is 1-based, so i - 1 places the item just before the named key. An unknown or empty key
// raises error 5.
void Collection::AddBefore(const Variant& item, const QString& key, const QString& beforeKey) {
    int i = IndexOf(beforeKey);
    if (!i) Raise(errInvalidCall);
    insertAt(i - 1, item, key);
}

void Collection::AddAfter(const Variant& item, const QString& key, const QString& afterKey) {
    int i = IndexOf(afterKey);
    if (!i) Raise(errInvalidCall);
    insertAt(i, item, key);
}

const Variant& Collection::Item(int index) const {
    if (index < 1 || index > Count()) Raise(errSubscript);
    return values_[index - 1];
}

Variant& Collection::ItemRef(int index) {
    if (index < 1 || index > Count()) Raise(errSubscript);
    return values_[index - 1];
}

const Variant& Collection::Item(const QString& key) const {
    int i = IndexOf(key);
    if (!i) Raise(errInvalidCall);
    return values_[i - 1];
}

bool Collection::Exists(const QString& key) const { return IndexOf(key) != 0; }

// Empty keys are never indexed, so an empty key returns 0 without a lookup. The stored 0-based
// position is returned plus one.
int Collection::IndexOf(const QString& key) const {
    if (key.isEmpty()) return 0;
    auto it = index_.constFind(TextKey(key));
    return it == index_.constEnd() ? 0 : it.value() + 1;
}

QString Collection::KeyAt(int index) const {
    if (index < 1 || index > Count()) Raise(errSubscript);
    return items_[index - 1];
}

// The removed key leaves the index before the lists shift. Reindexing from the freed position then
// moves each later key down by one.
void Collection::Remove(int index) {
    if (index < 1 || index > Count()) Raise(errSubscript);
    if (!items_[index - 1].isEmpty()) index_.remove(TextKey(items_[index - 1]));
    values_.removeAt(index - 1);
    items_.removeAt(index - 1);
    reindex(index - 1);
}

void Collection::Remove(const QString& key) {
    int i = IndexOf(key);
    if (!i) Raise(errInvalidCall);
    Remove(i);
}

void Collection::Clear() {
    values_.clear();
    items_.clear();
    index_.clear();
}

} // namespace rt
