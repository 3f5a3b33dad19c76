#pragma once
// Row of a bound grid's bookmark: open addressing over the rows' own
// bookmarks, compared by their text as the grid always compared them. A row
// costs one slot of two words and no copy of its bookmark; a hash of texts
// gave every row a node, and whole-number bookmarks a text, which made
// binding a large record source slower than reading it.
#include <QHashFunctions>
#include <QString>
#include <QStringView>
#include <cstdint>
#include <vector>

#include "platform/rt/Variant.h"

namespace ui {

class BookmarkIndex {
public:
    using Rows = std::vector<rt::Variant>;

    // A bookmark as the grid compares it: by its text, where a whole number
    // and the text of that number in canonical form are one key, hashed and
    // compared as the number. Neither needs an allocation.
    struct Key {
        explicit Key(const rt::Variant& bm) {
            switch (bm.Type()) {
            case rt::VarType::String: fromText(bm.RawString()); return;
            case rt::VarType::Integer:
            case rt::VarType::Long:
            case rt::VarType::LongLong:
            case rt::VarType::Byte:
                number = bm.RawInt();
                if (number > -kLimit && number < kLimit) {
                    isNumber = true;
                    return;
                }
                other = bm.ToString();
                text = other;
                return;
            default:
                other = bm.ToString();
                fromText(other);
                return;
            }
        }
        explicit Key(QStringView t) { fromText(t); }
        Key(const Key&) = delete; // the text may lie in `other`
        Key& operator=(const Key&) = delete;
        bool operator==(const Key& o) const { return isNumber == o.isNumber && (isNumber ? number == o.number : text == o.text); }
        uint32_t hash() const {
            if (isNumber) {
                uint64_t h = static_cast<uint64_t>(number) * 0x9E3779B97F4A7C15ull;
                return static_cast<uint32_t>(h >> 32);
            }
            const size_t h = qHash(text, 0);
            return static_cast<uint32_t>(h ^ (h >> 32));
        }

        bool isNumber = false;
        int64_t number = 0;
        QStringView text;
        QString other;

    private:
        static constexpr int64_t kLimit = 1000000000000000000LL; // 18 digits
        // "0", or an optional minus and up to 18 digits without a leading zero.
        void fromText(QStringView t) {
            text = t;
            qsizetype i = 0;
            const bool minus = !t.isEmpty() && t[0] == u'-';
            if (minus) i = 1;
            const qsizetype digits = t.size() - i;
            if (digits < 1 || digits > 18) return;
            if (t[i] == u'0' && (digits > 1 || minus)) return;
            int64_t v = 0;
            for (; i < t.size(); ++i) {
                const char16_t c = t[i].unicode();
                if (c < u'0' || c > u'9') return;
                v = v * 10 + (c - u'0');
            }
            number = minus ? -v : v;
            isNumber = true;
        }
    };

    void clear() {
        slots_.clear();
        used_ = 0;
    }
    void reserve(size_t n) {
        if (n * 2 > slots_.size()) grow(n * 2);
    }
    // Indexes row `row` of rows; a row of equal text indexed before is
    // replaced by it.
    void insert(int row, const Rows& rows) {
        if ((used_ + 1) * 2 > slots_.size()) grow(slots_.empty() ? 16 : slots_.size() * 2);
        const Key key(rows[static_cast<size_t>(row)]);
        const uint32_t h = key.hash();
        const size_t mask = slots_.size() - 1;
        for (size_t i = h & mask;; i = (i + 1) & mask) {
            Slot& s = slots_[i];
            if (s.row < 0) {
                s = Slot{h, row};
                ++used_;
                return;
            }
            if (s.hash == h && Key(rows[static_cast<size_t>(s.row)]) == key) {
                s.row = row;
                return;
            }
        }
    }
    // -1 when no row has the bookmark.
    int find(const Key& key, const Rows& rows) const {
        if (slots_.empty()) return -1;
        const uint32_t h = key.hash();
        const size_t mask = slots_.size() - 1;
        for (size_t i = h & mask;; i = (i + 1) & mask) {
            const Slot& s = slots_[i];
            if (s.row < 0) return -1;
            if (s.hash == h && Key(rows[static_cast<size_t>(s.row)]) == key) return s.row;
        }
    }
    int find(const rt::Variant& bm, const Rows& rows) const { return find(Key(bm), rows); }
    void rebuild(const Rows& rows) {
        clear();
        reserve(rows.size());
        for (size_t r = 0; r < rows.size(); ++r) insert(static_cast<int>(r), rows);
    }

private:
    struct Slot {
        uint32_t hash = 0;
        int32_t row = -1;
    };
    void grow(size_t want) {
        size_t n = 16;
        while (n < want) n *= 2;
        std::vector<Slot> old;
        old.swap(slots_);
        slots_.assign(n, Slot{});
        const size_t mask = n - 1;
        for (const Slot& s : old) {
            if (s.row < 0) continue;
            size_t i = s.hash & mask;
            while (slots_[i].row >= 0) i = (i + 1) & mask;
            slots_[i] = s;
        }
    }
    std::vector<Slot> slots_; // a power of two, at most half used
    size_t used_ = 0;
};

} // namespace ui
