#include "lib/clsRecordCollection.h"

#include <algorithm>
#include <vector>

#include "lib/TrappedError.h"
#include "lib/mdlXml.h"
#include "platform/rt/Error.h"
#include "platform/rt/Text.h"

clsRecordCollection::clsRecordCollection(QString section, QString keyProperty)
    : section_(std::move(section)), keyProperty_(std::move(keyProperty)) {}

clsRecordCollection::~clsRecordCollection() = default;

int clsRecordCollection::positionOf(const rt::Variant& index) const {
    if (index.IsString()) {
        if (keyProperty_.isEmpty() || index.RawString().isEmpty()) return 0;
        if (slots_.empty()) return 0;
        const QString& key = index.RawString();
        return static_cast<int>(slots_[findSlot(key, lib::KeyHash(key))].pos);
    }
    if (index.IsEmpty() || index.IsNull() || index.IsObject() || index.IsArray()) return 0;
    double d = 0;
    try {
        d = index.ToDouble();
    } catch (const rt::Error&) { return 0; }
    if (d < 1 || d > Count() + 0.5) return 0;
    const int pos = rt::RoundToLong(d);
    return pos >= 1 && pos <= Count() ? pos : 0;
}

QString clsRecordCollection::keyOf(const clsRecord& item) {
    if (keyProperty_.isEmpty()) return QString();
    // Records of one class keep their key in one place: look it up once.
    if (&item.RecordSchema() != keySchema_) {
        keySchema_ = &item.RecordSchema();
        keyIndex_ = keySchema_->IndexOf(keyProperty_);
    }
    if (keyIndex_ < 0) return item.Property(keyProperty_).ToString();
    const rt::Variant& v = item.FieldValue(keyIndex_);
    return v.IsString() ? v.RawString() : v.ToString();
}

bool clsRecordCollection::Add(std::shared_ptr<clsRecord> item) {
    if (!item) return false;
    try {
        QString key = keyOf(*item);
        if (!key.isEmpty()) {
            if ((keyed_ + 1) * 2 > slots_.size()) growIndex(keyed_ + 1);
            const size_t hash = lib::KeyHash(key);
            Slot& slot = slots_[findSlot(key, hash)];
            if (slot.pos) return false; // taken
            slot = {static_cast<uint32_t>(items_.size() + 1), static_cast<uint32_t>(hash)};
            ++keyed_;
        }
        items_.push_back({std::move(item), std::move(key)});
        return true;
    } catch (const rt::Error&) { return false; }
}

void clsRecordCollection::AddAll(std::vector<std::shared_ptr<clsRecord>>& records) {
    const size_t n = records.size();
    items_.reserve(items_.size() + n);
    if (keyProperty_.isEmpty()) {
        for (auto& r : records)
            if (r) items_.push_back({std::move(r), QString()});
        return;
    }
    if ((keyed_ + n) * 2 > slots_.size()) growIndex(keyed_ + n);
    struct Ahead {
        QString key;
        size_t hash = 0;
        bool ok = false;
    };
    constexpr size_t kAhead = 16;
    Ahead ahead[kAhead];
    const size_t mask = slots_.size() - 1;
    auto prepare = [&](size_t j) {
        Ahead& a = ahead[j % kAhead];
        a.ok = false;
        if (!records[j]) return;
        try {
            a.key = keyOf(*records[j]);
        } catch (const rt::Error&) { return; }
        a.ok = true;
        if (a.key.isEmpty()) return;
        a.hash = lib::KeyHash(a.key);
        __builtin_prefetch(&slots_[(a.hash ^ (a.hash >> 32)) & mask], 1);
    };
    for (size_t j = 0; j < std::min(n, kAhead); ++j) prepare(j);
    for (size_t i = 0; i < n; ++i) {
        Ahead a = std::move(ahead[i % kAhead]);
        if (i + kAhead < n) prepare(i + kAhead);
        if (!a.ok) continue;
        if (!a.key.isEmpty()) {
            Slot& slot = slots_[findSlot(a.key, a.hash)];
            if (slot.pos) continue; // taken
            slot = {static_cast<uint32_t>(items_.size() + 1), static_cast<uint32_t>(a.hash)};
            ++keyed_;
        }
        items_.push_back({std::move(records[i]), std::move(a.key)});
    }
}

size_t clsRecordCollection::findSlot(QStringView key, size_t hash) const {
    const size_t mask = slots_.size() - 1;
    const uint32_t h = static_cast<uint32_t>(hash);
    for (size_t i = (hash ^ (hash >> 32)) & mask;; i = (i + 1) & mask) {
        const Slot& s = slots_[i];
        if (!s.pos) return i;
        if (s.hash == h && lib::KeyEqual(items_[s.pos - 1].key, key)) return i;
    }
}

void clsRecordCollection::growIndex(size_t keys) {
    size_t n = 16;
    while (n < keys * 2) n *= 2;
    if (n <= slots_.size()) return;
    slots_.assign(n, Slot{0, 0});
    keyed_ = 0;
    for (size_t i = 0; i < items_.size(); ++i) {
        const QString& key = items_[i].key;
        if (key.isEmpty()) continue;
        const size_t hash = lib::KeyHash(key);
        slots_[findSlot(key, hash)] = {static_cast<uint32_t>(i + 1), static_cast<uint32_t>(hash)};
        ++keyed_;
    }
}

void clsRecordCollection::reindex() {
    const size_t n = slots_.size();
    slots_.clear();
    if (n) growIndex(n / 2);
}

void clsRecordCollection::Remove(const rt::Variant& index) {
    const int pos = positionOf(index);
    if (!pos) return;
    const size_t i = static_cast<size_t>(pos - 1);
    items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(i));
    reindex();
}

std::shared_ptr<clsRecord> clsRecordCollection::ItemRecord(const rt::Variant& index) const {
    const int pos = positionOf(index);
    return pos ? items_[static_cast<size_t>(pos - 1)].record : nullptr;
}

bool clsRecordCollection::IsItem(const rt::Variant& index) const { return positionOf(index) != 0; }

bool clsRecordCollection::Find(const QString& Fieldname, const rt::Variant& sMatch, int32_t& FindRow, int32_t& FindPos) const {
    const QString match = sMatch.ToString();
    auto textAt = [&](int row) -> QString {
        if (row < 1 || row > Count()) rt::Raise(rt::errSubscript);
        return items_[static_cast<size_t>(row - 1)].record->Property(Fieldname).ToString();
    };
    int start = FindPos == 0 ? 1 : FindPos;
    for (int row = FindRow; row <= Count(); ++row) {
        if (const int p = rt::InStr(start, textAt(row), match, rt::Compare::Text)) {
            FindRow = row;
            FindPos = p;
            return true;
        }
        start = 1;
    }
    const int last = FindRow;
    for (int row = 1; row <= last; ++row) {
        if (const int p = rt::InStr(1, textAt(row), match, rt::Compare::Text)) {
            FindRow = row;
            FindPos = p;
            return true;
        }
    }
    return false;
}

bool clsRecordCollection::ItemCompare(const clsRecord& a, const clsRecord& b, const QStringList& names, bool asc) const {
    for (const QString& name : names) {
        const rt::Variant va = a.Property(name);
        const rt::Variant vb = b.Property(name);
        // The kind of comparison follows a's value; Boolean True is -1.
        if (va.IsNumberType() || va.IsDate()) {
            const double x = va.ToDouble(), y = vb.ToDouble();
            if (x == y) continue;
            return asc ? x < y : x > y;
        }
        const int c = rt::TextCompare(va.ToString(), vb.ToString());
        if (c == 0) continue;
        return asc ? c < 0 : c > 0;
    }
    return true;
}

bool clsRecordCollection::Sort(const QString& sCompParams, bool bOrderASC) {
    const int n = Count();
    if (n < 2) return false;
    const QStringList names = rt::Split(sCompParams, QStringLiteral(","));
    std::vector<Entry> list(items_);
    // Each record goes in front of the first record of the new list that it
    // does not sort after, so the new list stays sorted and equal records
    // land in reverse order: a stable sort of the reversed list.
    std::reverse(list.begin(), list.end());
    std::stable_sort(list.begin(), list.end(),
                     [&](const Entry& x, const Entry& y) { return !ItemCompare(*y.record, *x.record, names, bOrderASC); });
    items_ = std::move(list);
    reindex();
    return true;
}

QString clsRecordCollection::GetValue(const rt::Variant& index, const QString& name) const {
    const auto rec = ItemRecord(index);
    return rec ? rec->Property(name).ToString() : QString();
}

void clsRecordCollection::PutValue(const rt::Variant& index, const QString& name, const QString& value) {
    if (!IsItem(index)) Add(NewRecord());
    const auto rec = ItemRecord(index);
    if (!rec) rt::Raise(rt::errSubscript);
    rec->SetProperty(name, rt::Variant(value));
}

void clsRecordCollection::Load(const QString& FullFile) {
    try {
        Clear();
        mdlXml::XmlReadTable(FullFile, section_, *this);
    } catch (const std::exception& e) { lib::ShowTrappedError(e, QStringLiteral("Load")); }
}

void clsRecordCollection::Save(const QString& FullFile) {
    try {
        mdlXml::XmlWriteTable(FullFile, section_, *this);
    } catch (const std::exception& e) { lib::ShowTrappedError(e, QStringLiteral("Save")); }
}
