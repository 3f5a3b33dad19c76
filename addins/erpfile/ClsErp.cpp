/*
 * Keeps ERP orders in memory. A ClsErp record is a key plus an ordered list of field/value pairs,
 * found by 1-based position or by field name. A ClsErps collection owns shared records kept sorted
 * by key in a vector, and a hash maps rt::TextKey of each key to its record for name lookups.
 * Every change to the collection updates the vector and the hash together, because the hash holds
 * plain pointers that stay valid only while the vector owns their records. A lookup that misses
 * raises the invalid call error. AddGraphic and AddIni merge the graphic file and the INI file of
 * one base name into one record.
 */
#include "addins/erpfile/ClsErp.h"

#include "platform/rt/Error.h"
#include "platform/rt/Text.h"

namespace Dornik {

namespace {
[[noreturn]] void missing() { rt::Raise(rt::errInvalidCall, QStringLiteral("Invalid procedure call or argument")); }
// Number-typed variants count as positions and anything else as a name, so the text "2" looks up a
// field named 2.
bool byPosition(const rt::Variant& index) { return index.IsNumberType(); }
} // namespace

int ClsErp::find(const rt::Variant& index) const {
    if (byPosition(index)) {
        // Positions run from 1: position 1 gives index 0, while 0 or anything past Count gives -1.
        const int i = static_cast<int>(index.ToLong()) - 1;
        return i >= 0 && i < values_.size() ? i : -1;
    }
    const QString name = rt::CStr(index);
    for (int i = 0; i < values_.size(); ++i)
        if (rt::TextEqual(values_[i].first, name)) return i;
    return -1;
}

void ClsErp::Add(const QString& value, const QString& field) {
    const int i = find(field);
    if (i >= 0) values_.removeAt(i);
    values_.append({field, value});
}

void ClsErp::Remove(const rt::Variant& index) {
    const int i = find(index);
    if (i < 0) missing();
    values_.removeAt(i);
}

QString ClsErp::Item(const rt::Variant& index) const {
    const int i = find(index);
    if (i < 0) missing();
    return values_[i].second;
}

bool ClsErp::IsItem(const rt::Variant& index) const { return find(index) >= 0; }

QList<QString> ClsErp::Values() const {
    QList<QString> out;
    for (const auto& v : values_) out << v.second;
    return out;
}

int ClsErps::find(const rt::Variant& index) const {
    if (byPosition(index)) {
        const int i = static_cast<int>(index.ToLong()) - 1;
        return i >= 0 && i < static_cast<int>(list_.size()) ? i : -1;
    }
    // The hash finds the record, and the scan over the vector turns it into a position.
    ClsErp* r = byKey_.value(rt::TextKey(rt::CStr(index)), nullptr);
    if (!r) return -1;
    for (size_t i = 0; i < list_.size(); ++i)
        if (list_[i].get() == r) return static_cast<int>(i);
    return -1;
}

void ClsErps::Remove(const rt::Variant& index) {
    const int i = find(index);
    if (i < 0) missing();
    // The key is read and removed from the hash before the erase, because the erase may drop the
    // last owner of the record.
    byKey_.remove(rt::TextKey(list_[static_cast<size_t>(i)]->Key()));
    list_.erase(list_.begin() + i);
}

ClsErp& ClsErps::Item(const rt::Variant& index) const {
    if (!byPosition(index)) {
        if (ClsErp* r = byKey_.value(rt::TextKey(rt::CStr(index)), nullptr)) return *r;
        missing();
    }
    const int i = find(index);
    if (i < 0) missing();
    return *list_[static_cast<size_t>(i)];
}

bool ClsErps::IsItem(const rt::Variant& index) const {
    if (!byPosition(index)) return byKey_.contains(rt::TextKey(rt::CStr(index)));
    return find(index) >= 0;
}

// A known key only gains the other flag, set to "1", and keeps the earlier one. A new key gets
// both flags: the one asked for as "1" and the other as "0". AddGraphic("K1") followed by
// AddIni("K1") leaves one record with Graphic=1 and Ini=1.
void ClsErps::add(const QString& key, bool graphic) {
    if (ClsErp* r = byKey_.value(rt::TextKey(key), nullptr)) {
        r->Add(QStringLiteral("1"), graphic ? QStringLiteral("Graphic") : QStringLiteral("Ini"));
        return;
    }
    auto r = std::make_shared<ClsErp>();
    r->SetKey(key);
    r->Add(graphic ? QStringLiteral("1") : QStringLiteral("0"), QStringLiteral("Graphic"));
    r->Add(graphic ? QStringLiteral("0") : QStringLiteral("1"), QStringLiteral("Ini"));
    AddSorted(r);
}

void ClsErps::AddGraphic(const QString& key) { add(key, true); }
void ClsErps::AddIni(const QString& key) { add(key, false); }

int ClsErps::AddSorted(ClsErpPtr record) {
    const QString k = rt::TextKey(record->Key());
    if (byKey_.contains(k))
        rt::Raise(rt::errKeyExists, QStringLiteral("This key is already associated with an element of this collection"));
    // Halving search for the first record whose key is greater.
    size_t lo = 0, hi = list_.size();
    // Upper-bound search, so records that compare equal stay before the new one. With Alpha and
    // Beta present, adding Apex: mid 1, Beta is greater, so hi becomes 1; mid 0, Alpha is not
    // greater, so lo becomes 1. Apex goes to index 1 and 2 is returned.
    while (lo < hi) {
        const size_t mid = (lo + hi) / 2;
        if (rt::TextCompare(list_[mid]->Key(), record->Key()) <= 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    // The hash takes the raw pointer before the move hands ownership to the vector.
    byKey_.insert(k, record.get());
    list_.insert(list_.begin() + static_cast<long>(lo), std::move(record));
    return static_cast<int>(lo) + 1;
}

} // namespace Dornik
