/*
 * Keeps grid rows as packed byte runs: each row is cols_ tag bytes followed by the cells' payloads
 * in column order, copied whole into 64 KB blocks handed out by room. A row is built in building_
 * by begin, one add or addText per column, then end; append drives that sequence from a vector,
 * and setRow and set build a new last row and move its pointer into place. Reads walk the tags to
 * reach a cell's payload and decode it only when asked. A value with no compact form is kept whole
 * in side_, and its payload is its index there.
 */
#include "host/GridRows.h"

#include <cstring>

#include "platform/rt/Variant.h"

namespace host {

namespace {

// Rows are carved from blocks of this size; a row larger than this gets a block of exactly its own
// size.
constexpr size_t kBlock = 64 * 1024;

// What a cell holds; the payload follows the row's tags in column order.
enum Tag : uint8_t {
    tNull,
    tEmpty,
    tFalse,
    tTrue,
    tNullText, // a String Variant of a null QString
    tLong1,    // Long in 1, 2 or 4 bytes
    tLong2,
    tLong4,
    tLongLong, // 8 bytes
    tInteger,  // 2 bytes
    tByte,     // 1 byte
    tDouble,   // 8 bytes
    tDate,     // 8 bytes, the serial day
    tText,     // its UTF-8 byte count (7 bits a byte, low first), the bytes
    tSide,     // 4 bytes: the index of a Variant kept aside
};

// Payload width of the fixed-size tags; zero for tags with no payload and for tText, whose width
// comes from its length prefix.
size_t fixedSize(uint8_t tag) {
    switch (tag) {
    case tLong1:
    case tByte: return 1;
    case tLong2:
    case tInteger: return 2;
    case tLong4:
    case tSide: return 4;
    case tLongLong:
    case tDouble:
    case tDate: return 8;
    default: return 0;
    }
}

// A text's length and where its bytes start.
const uint8_t* textAt(const uint8_t* p, size_t* len) {
    size_t n = 0;
    int shift = 0;
    // Seven bits per byte, low first, high bit meaning more follow: 200 is stored as 0xC8 0x01,
    // read as 0x48 | (1 << 7) = 200.
    while (*p & 0x80) {
        n |= size_t(*p++ & 0x7F) << shift;
        shift += 7;
    }
    n |= size_t(*p++) << shift;
    *len = n;
    return p;
}

template <typename T>
T load(const uint8_t* p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

} // namespace

void GridRows::reset(int columns) {
    cols_ = columns;
    rows_.clear();
    blocks_.clear();
    side_.clear();
    at_ = nullptr;
    free_ = 0;
    building_.clear();
    added_ = 0;
}

uint8_t* GridRows::room(size_t n) {
    // If the newest block lacks n bytes, a new block starts and the old block's remainder is left
    // unused; earlier row pointers stay valid because blocks are never moved or freed before
    // reset.
    if (n > free_) {
        const size_t size = n > kBlock ? n : kBlock;
        blocks_.push_back(std::make_unique_for_overwrite<uint8_t[]>(size));
        at_ = blocks_.back().get();
        free_ = size;
    }
    uint8_t* p = at_;
    at_ += n;
    free_ -= n;
    return p;
}

void GridRows::begin() {
    // Every tag starts as tNull, and payload bytes are appended after these cols_ tag bytes.
    building_.assign(size_t(cols_), tNull);
    added_ = 0;
}

void GridRows::put(const void* p, size_t n) {
    const auto* b = static_cast<const uint8_t*>(p);
    building_.insert(building_.end(), b, b + n);
}

void GridRows::addText(QByteArrayView utf8) {
    building_[size_t(added_++)] = tText;
    size_t n = size_t(utf8.size());
    // Writes the length prefix that textAt reads back, e.g. 200 becomes 0xC8 then 0x01.
    while (n >= 0x80) {
        building_.push_back(uint8_t(n | 0x80));
        n >>= 7;
    }
    building_.push_back(uint8_t(n));
    put(utf8.data(), size_t(utf8.size()));
}

void GridRows::add(const rt::Variant& v) {
    using rt::VarType;
    uint8_t& tag = building_[size_t(added_++)];
    switch (v.Type()) {
    case VarType::Null: tag = tNull; return;
    case VarType::Empty: tag = tEmpty; return;
    case VarType::Boolean:
        // Only the raw values -1 and 0 get a tag; any other Boolean falls through to the side
        // list, so value returns it unchanged.
        if (v.RawInt() == -1 || v.RawInt() == 0) {
            tag = v.RawInt() ? tTrue : tFalse;
            return;
        }
        break;
    case VarType::Long: {
        const int64_t i = v.RawInt();
        // The narrowest width that holds the value; a Long beyond 32 bits goes to the side list.
        if (i >= INT8_MIN && i <= INT8_MAX) {
            tag = tLong1;
            const int8_t b = int8_t(i);
            put(&b, 1);
        } else if (i >= INT16_MIN && i <= INT16_MAX) {
            tag = tLong2;
            const int16_t b = int16_t(i);
            put(&b, 2);
        } else if (i >= INT32_MIN && i <= INT32_MAX) {
            tag = tLong4;
            const int32_t b = int32_t(i);
            put(&b, 4);
        } else {
            break;
        }
        return;
    }
    case VarType::LongLong: {
        tag = tLongLong;
        const int64_t i = v.RawInt();
        put(&i, 8);
        return;
    }
    case VarType::Integer:
        if (v.RawInt() >= INT16_MIN && v.RawInt() <= INT16_MAX) {
            tag = tInteger;
            const int16_t b = int16_t(v.RawInt());
            put(&b, 2);
            return;
        }
        break;
    case VarType::Byte:
        if (v.RawInt() >= 0 && v.RawInt() <= 255) {
            tag = tByte;
            const uint8_t b = uint8_t(v.RawInt());
            put(&b, 1);
            return;
        }
        break;
    case VarType::Double:
    case VarType::Date: {
        tag = v.Type() == VarType::Date ? tDate : tDouble;
        const double d = v.RawDouble();
        put(&d, 8);
        return;
    }
    case VarType::String: {
        const QString& s = v.RawString();
        if (s.isNull()) {
            tag = tNullText;
            return;
        }
        // A text that is no valid UTF-16 would not come back from UTF-8 as it was.
        if (QStringView(s).isValidUtf16()) {
            // addText claims the next tag slot itself, so the slot this call already took is given
            // back first.
            --added_;
            addText(s.toUtf8());
            return;
        }
        break;
    }
    default: break;
    }
    // Reached from every case that broke out: the Variant is stored whole and the payload is its
    // 4-byte index.
    tag = tSide;
    const uint32_t i = uint32_t(side_.size());
    side_.push_back(v);
    put(&i, 4);
}

void GridRows::end() {
    while (added_ < cols_) building_[size_t(added_++)] = tNull;
    // The finished row is copied into block storage as one run; building_ is reused by the next
    // begin.
    uint8_t* p = room(building_.size());
    std::memcpy(p, building_.data(), building_.size());
    rows_.push_back(p);
}

void GridRows::append(const std::vector<rt::Variant>& row) {
    begin();
    for (int c = 0; c < cols_; ++c) add(c < int(row.size()) ? row[size_t(c)] : rt::Variant::Null());
    end();
}

void GridRows::setRow(int r, const std::vector<rt::Variant>& row) {
    // The new row is built at the end, its pointer moved into slot r and the extra entry dropped;
    // row r's old bytes stay unused in their block.
    append(row);
    rows_[size_t(r)] = rows_.back();
    rows_.pop_back();
}

void GridRows::set(int r, int c, const rt::Variant& v) {
    // One cell changes by decoding the whole row and writing all of it anew.
    std::vector<rt::Variant> values = row(r);
    values[size_t(c)] = v;
    setRow(r, values);
}

const uint8_t* GridRows::cell(int r, int c, uint8_t* tag) const {
    const uint8_t* tags = rows_[size_t(r)];
    const uint8_t* p = tags + cols_;
    // Skips the payloads of the cells before c, texts by prefix plus bytes and others by
    // fixedSize, so the cost grows with c.
    for (int i = 0; i < c; ++i) {
        if (tags[i] == tText) {
            size_t n = 0;
            p = textAt(p, &n) + n;
        } else {
            p += fixedSize(tags[i]);
        }
    }
    *tag = tags[c];
    return p;
}

rt::Variant GridRows::value(int r, int c) const {
    uint8_t tag = tNull;
    const uint8_t* p = cell(r, c, &tag);
    switch (tag) {
    case tEmpty: return rt::Variant();
    case tFalse: return rt::Variant(false);
    case tTrue: return rt::Variant(true);
    case tNullText: return rt::Variant(QString());
    // All three Long widths come back as an int Variant.
    case tLong1: return rt::Variant(int(load<int8_t>(p)));
    case tLong2: return rt::Variant(int(load<int16_t>(p)));
    case tLong4: return rt::Variant(int(load<int32_t>(p)));
    case tLongLong: return rt::Variant(static_cast<long long>(load<int64_t>(p)));
    case tInteger: return rt::Variant::Integer(load<int16_t>(p));
    case tByte: return rt::Variant::Byte(*p);
    case tDouble: return rt::Variant(load<double>(p));
    case tDate: return rt::Variant::Date(load<double>(p));
    case tText: {
        size_t n = 0;
        const uint8_t* t = textAt(p, &n);
        return rt::Variant(QString::fromUtf8(reinterpret_cast<const char*>(t), qsizetype(n)));
    }
    case tSide: return side_[load<uint32_t>(p)];
    default: return rt::Variant::Null();
    }
}

std::vector<rt::Variant> GridRows::row(int r) const {
    std::vector<rt::Variant> out;
    out.reserve(size_t(cols_));
    for (int c = 0; c < cols_; ++c) out.push_back(value(r, c));
    return out;
}

QString GridRows::text(int r, int c) const {
    uint8_t tag = tNull;
    const uint8_t* p = cell(r, c, &tag);
    // A text cell decodes straight from its UTF-8 bytes; other tags go through value and CStr.
    if (tag == tText) {
        size_t n = 0;
        const uint8_t* t = textAt(p, &n);
        return QString::fromUtf8(reinterpret_cast<const char*>(t), qsizetype(n));
    }
    if (tag == tNull || tag == tEmpty) return {};
    return rt::CStr(value(r, c));
}

} // namespace host
