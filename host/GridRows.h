#pragma once
// The host grid's rows in a compact form. A row is one run of bytes: a tag
// per cell, then the cells' values (numbers in as few bytes as they need,
// texts as their UTF-8 bytes), in blocks of 64 KB that never move. A value
// becomes a Variant, and a text a QString, only when a cell is asked for.
// A copy of every cell as a Variant (a heap list per row, a QString per
// text) kept 3 KB per job where the database file holds half a KB.
#include <QByteArrayView>
#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/rt/Variant.h"

namespace host {

class GridRows {
public:
    explicit GridRows(int columns = 0) : cols_(columns) {}
    GridRows(const GridRows&) = delete;
    GridRows& operator=(const GridRows&) = delete;

    // Empties the store for rows of columns cells.
    void reset(int columns);
    int size() const { return static_cast<int>(rows_.size()); }
    int columns() const { return cols_; }

    // A new last row, cell by cell in column order: begin, one add per
    // column, end.
    void begin();
    void addText(QByteArrayView utf8);
    void add(const rt::Variant& v);
    void end();

    void append(const std::vector<rt::Variant>& row);
    // The row's cells replaced by row (written anew; the old bytes stay
    // unused until the store is reset).
    void setRow(int r, const std::vector<rt::Variant>& row);
    void set(int r, int c, const rt::Variant& v);

    rt::Variant value(int r, int c) const;
    std::vector<rt::Variant> row(int r) const;
    // The cell as the grid shows it: empty for Null and Empty.
    QString text(int r, int c) const;

private:
    // Where cell c of the row starts (at its tag's payload) and its tag.
    const uint8_t* cell(int r, int c, uint8_t* tag) const;
    uint8_t* room(size_t n);
    void put(const void* p, size_t n);

    int cols_ = 0;
    std::vector<const uint8_t*> rows_;
    std::vector<std::unique_ptr<uint8_t[]>> blocks_;
    uint8_t* at_ = nullptr; // free room of the newest block
    size_t free_ = 0;
    // The row being added: its cells' bytes, then copied into a block whole.
    std::vector<uint8_t> building_;
    int added_ = 0;
    std::vector<rt::Variant> side_; // values no tag holds (arrays, objects, ...)
};

} // namespace host
