#pragma once
// Row of a bound grid's bookmark: a row hash over the rows' own bookmarks,
// compared by their text as the grid always compared them. A hash of texts
// gave every row a node, and whole-number bookmarks a text, which made
// binding a large record source slower than reading it.
#include <QHashFunctions>
#include <QString>
#include <QStringView>
#include <cstdint>
#include <vector>

#include "platform/rt/RowHash.h"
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

    void clear() { table_.clear(); }
    void reserve(size_t n) { table_.reserve(n); }
    // Indexes row `row` of rows; a row of equal text indexed before is
    // replaced by it.
    void insert(int row, const Rows& rows) {
        const Key key(rows[static_cast<size_t>(row)]);
        table_.insert(key.hash(), row, [&](int r) { return Key(rows[static_cast<size_t>(r)]) == key; });
    }
    // -1 when no row has the bookmark.
    int find(const Key& key, const Rows& rows) const {
        return table_.find(key.hash(), [&](int r) { return Key(rows[static_cast<size_t>(r)]) == key; });
    }
    int find(const rt::Variant& bm, const Rows& rows) const { return find(Key(bm), rows); }
    void rebuild(const Rows& rows) {
        clear();
        reserve(rows.size());
        for (size_t r = 0; r < rows.size(); ++r) insert(static_cast<int>(r), rows);
    }

private:
    rt::RowHash table_;
};

} // namespace ui
