/*
 * Keeps records in order, reachable by 1-based position or, when a key property is named, by key
 * text compared without regard to case. An open-addressed slot table maps each key's hash to a
 * position and stores that hash. Removing a record renumbers the slots behind it, and sorting
 * rebuilds the table. Load and Save hand the table to the XML reader and writer along with the
 * state last read or written, but Save passes that state back only for the same file and section.
 */
#include "lib/clsRecordCollection.h"

#include <algorithm>
#include <vector>

#include "lib/TrappedError.h"
#include "lib/mdlXml.h"
#include "platform/fs/HostPath.h"
#include "platform/rt/Error.h"
#include "platform/rt/Text.h"

clsRecordCollection::clsRecordCollection(QString section, QString keyProperty)
    : section_(std::move(section)), keyProperty_(std::move(keyProperty)) {}

clsRecordCollection::~clsRecordCollection() = default;

// Gives a 1-based position, or 0 when the index names no record; a string counts as a key, and
// anything else as a number.
int clsRecordCollection::positionOf(const rt::Variant& index) const {
    if (index.IsString()) {
        if (keyProperty_.isEmpty() || index.RawString().isEmpty()) return 0;
        if (slots_.empty()) return 0;
        const QString& key = index.RawString();
        // An unknown key stops the search at an empty slot, whose pos of 0 means no record.
        return static_cast<int>(slots_[findSlot(key, foldedHash(key))].pos);
    }
    if (index.IsEmpty() || index.IsNull() || index.IsObject() || index.IsArray()) return 0;
    double d = 0;
    try {
        d = index.ToDouble();
    } catch (const rt::Error&) { return 0; }
    // Numbers round to a position: with 3 records, 2.4 gives 2, while 3.5 gets past this test but
    // rounds to 4 and is refused.
    if (d < 1 || d > Count() + 0.5) return 0;
    const int pos = rt::RoundToLong(d);
    return pos >= 1 && pos <= Count() ? pos : 0;
}

// The view points into the record's own text when the key field holds a string, and otherwise into
// spare.
QStringView clsRecordCollection::keyOf(const clsRecord& item, QString& spare) const {
    if (keyProperty_.isEmpty()) return {};
    // Records of one class keep their key in one place: look it up once.
    if (&item.RecordSchema() != keySchema_) {
        // The schema and key index are cached across calls, and a record of another class replaces
        // the cache.
        keySchema_ = &item.RecordSchema();
        keyIndex_ = keySchema_->IndexOf(keyProperty_);
    }
    if (keyIndex_ < 0) {
        spare = item.Property(keyProperty_).ToString();
        return spare;
    }
    const rt::Variant& v = item.FieldValue(keyIndex_);
    if (v.IsString()) return v.RawString();
    spare = v.ToString();
    return spare;
}

bool clsRecordCollection::Add(std::shared_ptr<clsRecord> item) {
    if (!item) return false;
    try {
        QString spare;
        const QStringView key = keyOf(*item, spare);
        if (!key.isEmpty()) {
            // The table stays at most half full: adding a ninth key to 16 slots grows it to 32.
            if ((keyed_ + 1) * 2 > slots_.size()) growIndex(keyed_ + 1);
            const uint32_t hash = foldedHash(key);
            Slot& slot = slots_[findSlot(key, hash)];
            // A key already held, in any letter case, refuses the record and leaves the collection
            // unchanged.
            if (slot.pos) return false; // taken
            slot = {static_cast<uint32_t>(items_.size() + 1), hash};
            ++keyed_;
        }
        items_.push_back(std::move(item));
        return true;
    } catch (const rt::Error&) { return false; }
}

void clsRecordCollection::AddAll(std::vector<std::shared_ptr<clsRecord>>& records) {
    const size_t n = records.size();
    // Readers call this once per block of records: grow as push_back would.
    if (items_.capacity() < items_.size() + n) items_.reserve(std::max(items_.size() + n, items_.capacity() * 2));
    if (keyProperty_.isEmpty()) {
        for (auto& r : records)
            if (r) items_.push_back(std::move(r));
        return;
    }
    // The table grows once, before the loop, so mask stays valid and no slot moves while records
    // are added.
    if ((keyed_ + n) * 2 > slots_.size()) growIndex(keyed_ + n);
    struct Ahead {
        QString spare;
        QStringView key;
        uint32_t hash = 0;
        bool ok = false;
    };
    // Keys and hashes are worked out 16 records ahead, and each home slot is prefetched before the
    // insert loop reaches it.
    constexpr size_t kAhead = 16;
    Ahead ahead[kAhead];
    const size_t mask = slots_.size() - 1;
    auto prepare = [&](size_t j) {
        Ahead& a = ahead[j % kAhead];
        a.ok = false;
        if (!records[j]) return;
        try {
            // The key may point into this entry's spare, which stays in place until the entry is
            // refilled after its use.
            a.key = keyOf(*records[j], a.spare);
        } catch (const rt::Error&) { return; }
        a.ok = true;
        if (a.key.isEmpty()) return;
        a.hash = foldedHash(a.key);
        __builtin_prefetch(&slots_[a.hash & mask], 1);
    };
    for (size_t j = 0; j < std::min(n, kAhead); ++j) prepare(j);
    for (size_t i = 0; i < n; ++i) {
        Ahead& a = ahead[i % kAhead];
        const bool ok = a.ok;
        if (ok && !a.key.isEmpty()) {
            Slot& slot = slots_[findSlot(a.key, a.hash)];
            if (slot.pos) {
                // Within one call, a record loses to an earlier one with the same key, and a
                // record that is not added stays in the caller's vector.
                a.ok = false; // taken
            } else {
                slot = {static_cast<uint32_t>(items_.size() + 1), a.hash};
                ++keyed_;
            }
        }
        if (a.ok) items_.push_back(std::move(records[i]));
        if (i + kAhead < n) prepare(i + kAhead);
    }
}

// Folds the library hash to 32 bits by XOR-ing its bits from 32 up onto the low bits.
uint32_t clsRecordCollection::foldedHash(QStringView key) {
    const size_t h = lib::KeyHash(key);
    return static_cast<uint32_t>(h ^ (h >> 32));
}

bool clsRecordCollection::keyIs(int32_t pos, QStringView key) const {
    try {
        QString spare;
        return lib::KeyEqual(keyOf(*items_[static_cast<size_t>(pos - 1)], spare), key);
    } catch (const rt::Error&) { return false; }
}

// Linear probing over a power-of-two table that is at most half full, so an empty slot ends the
// search.
size_t clsRecordCollection::findSlot(QStringView key, uint32_t hash) const {
    const size_t mask = slots_.size() - 1;
    for (size_t i = hash & mask;; i = (i + 1) & mask) {
        const Slot& s = slots_[i];
        if (!s.pos) return i;
        if (s.hash == hash && keyIs(static_cast<int32_t>(s.pos), key)) return i;
    }
}

// Rebuilds the table at the given size, drops the slot of position removed and moves later
// positions down one; returns whether that record had a slot.
bool clsRecordCollection::placeSlots(std::vector<Slot> old, size_t size, uint32_t removed) {
    slots_.assign(size, Slot{0, 0});
    const size_t mask = size - 1;
    bool dropped = false;
    for (const Slot& s : old) {
        if (!s.pos) continue;
        if (s.pos == removed) {
            dropped = true;
            continue;
        }
        size_t i = s.hash & mask;
        while (slots_[i].pos) i = (i + 1) & mask;
        // Removing position 2 turns 3 into 2 and 5 into 4; with removed 0, positions stay as they
        // are.
        slots_[i] = {removed && s.pos > removed ? s.pos - 1 : s.pos, s.hash};
    }
    return dropped;
}

void clsRecordCollection::growIndex(size_t keys) {
    // The smallest power of two, from 16 up, that is at least twice keys: 9 keys give 32.
    size_t n = 16;
    while (n < keys * 2) n *= 2;
    if (n <= slots_.size()) return;
    // The slots keep each key's hash: growing never reads the keys again.
    placeSlots(std::move(slots_), n, 0);
}

// Rebuilds every slot from the current record order at the current size.
void clsRecordCollection::reindex() {
    const size_t n = slots_.size();
    if (!n) return;
    slots_.assign(n, Slot{0, 0});
    keyed_ = 0;
    for (size_t i = 0; i < items_.size(); ++i) {
        QString spare;
        QStringView key;
        try {
            key = keyOf(*items_[i], spare);
        } catch (const rt::Error&) { continue; }
        if (key.isEmpty()) continue;
        const uint32_t hash = foldedHash(key);
        Slot& slot = slots_[findSlot(key, hash)];
        if (slot.pos) continue; // a key changed since Add into one held before: by position only
        slot = {static_cast<uint32_t>(i + 1), hash};
        ++keyed_;
    }
}

void clsRecordCollection::Remove(const rt::Variant& index) {
    const int pos = positionOf(index);
    if (!pos) return;
    items_.erase(items_.begin() + (pos - 1));
    // The records behind move up one place; their slots say so.
    const size_t size = slots_.size();
    // keyed_ falls only when the removed record held a slot.
    if (size && placeSlots(std::move(slots_), size, static_cast<uint32_t>(pos))) --keyed_;
}

std::shared_ptr<clsRecord> clsRecordCollection::ItemRecord(const rt::Variant& index) const {
    const int pos = positionOf(index);
    return pos ? items_[static_cast<size_t>(pos - 1)] : nullptr;
}

bool clsRecordCollection::IsItem(const rt::Variant& index) const { return positionOf(index) != 0; }

// Searches Fieldname's text without regard to case from FindPos in FindRow onward, then wraps to
// rows 1 through the start row; a hit sets FindRow and FindPos.
bool clsRecordCollection::Find(const QString& Fieldname, const rt::Variant& sMatch, int32_t& FindRow, int32_t& FindPos) const {
    const QString match = sMatch.ToString();
    auto textAt = [&](int row) -> QString {
        // A FindRow below 1 raises the subscript error here.
        if (row < 1 || row > Count()) rt::Raise(rt::errSubscript);
        return items_[static_cast<size_t>(row - 1)]->Property(Fieldname).ToString();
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
    // The wrap searches the start row again from its first character, which finds matches before
    // FindPos.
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

// True when a does not sort after b in the chosen order, including when all named fields are
// equal.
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
    std::vector<std::shared_ptr<clsRecord>> list(items_);
    // Each record goes in front of the first record of the new list that it
    // does not sort after, so the new list stays sorted and equal records
    // land in reverse order: a stable sort of the reversed list.
    std::reverse(list.begin(), list.end());
    std::stable_sort(list.begin(), list.end(), [&](const std::shared_ptr<clsRecord>& x, const std::shared_ptr<clsRecord>& y) {
        return !ItemCompare(*y, *x, names, bOrderASC);
    });
    items_ = std::move(list);
    // Positions changed, so the slots are rebuilt.
    reindex();
    return true;
}

QString clsRecordCollection::GetValue(const rt::Variant& index, const QString& name) const {
    const auto rec = ItemRecord(index);
    return rec ? rec->Property(name).ToString() : QString();
}

void clsRecordCollection::PutValue(const rt::Variant& index, const QString& name, const QString& value) {
    // With 3 records, Index 4 appends a record and sets it, while Index 5 appends one and then
    // raises the subscript error.
    if (!IsItem(index)) Add(NewRecord());
    const auto rec = ItemRecord(index);
    if (!rec) rt::Raise(rt::errSubscript);
    rec->SetProperty(name, rt::Variant(value));
}

namespace {
// The same table of the same file however the caller names the file.
QString stateKey(const QString& fullFile, const QString& section) {
    const QString host = fs::HostPath(fullFile);
    return (host.isEmpty() ? fullFile : host) + QLatin1Char('\n') + section;
}
} // namespace

void clsRecordCollection::Load(const QString& FullFile) {
    try {
        Clear();
        // The key is remembered before reading, so a later Save to the same file and section
        // passes the state that was read.
        stateFile_ = stateKey(FullFile, section_);
        state_.clear();
        mdlXml::XmlReadTable(FullFile, section_, *this, &state_);
    } catch (const std::exception& e) { lib::ShowTrappedError(e, QStringLiteral("Load")); }
}

bool clsRecordCollection::Save(const QString& FullFile) {
    try {
        const QString key = stateKey(FullFile, section_);
        const bool loaded = !stateFile_.isEmpty() && stateFile_ == key;
        QByteArray written;
        if (!mdlXml::XmlWriteTable(FullFile, section_, *this, loaded ? &state_ : nullptr, &written)) return false;
        // Only a successful write replaces the remembered file and state.
        stateFile_ = key;
        state_ = written;
        return true;
    } catch (const std::exception& e) { lib::ShowTrappedError(e, QStringLiteral("Save")); }
    return false;
}
