#pragma once
#include <functional>
// The line comparison of two text or NC files: every line brought into its
// compare form, differing runs resynchronised, both files laid out on aligned
// rows with a colour each. Headless: the window fills its panes from the rows,
// and the two rich-text result files are written from them byte for byte.
#include <QByteArray>
#include <QString>
#include <QStringView>
#include <cstdint>
#include <vector>

namespace dostwin {

// Colour numbers of the result files' colour table.
enum RowColour : uint8_t { Black = 0, Red = 1, Green = 2, Blue = 3 };

struct CompareOptions {
    int32_t whitespace = 0; // 0: leading and trailing blanks are ignored
    int32_t upcase = 0;     // 0: lines are compared in lower case
    int32_t ncfile = 0;     // exactly 1: block numbers are ignored
    QString blockHeader = QStringLiteral("N####");
};

struct FontOptions {
    QString name = QStringLiteral(" MS Sans Serif");
    QString size = QStringLiteral("16"); // half points, written as it stands
    int32_t bold = 0;
    int32_t italic = 0;
};

// How a pane holds its file: a decoded text (UTF-16), or the file's own
// bytes, Windows-1252 (one byte a character) or valid UTF-8.
enum class TextForm : uint8_t { Utf16, Ansi, Utf8 };

// One row of a pane: a range of the pane's text, or of its bytes (len 0 for
// an empty row).
struct Row {
    int32_t start = 0;
    int32_t len : 30 = 0;
    RowColour colour : 2 = Black;
};

struct Pane {
    TextForm form = TextForm::Utf16;
    QString text;     // Utf16: the file as shown (backslashes as slashes)
    QByteArray bytes; // Ansi, Utf8: the file's bytes (backslashes as slashes)
    std::vector<Row> rows;
    // Start offset of every row as the rich-text pane counts it (from 1, a
    // line break counting two).
    std::vector<int64_t> offsets;
    int64_t nextOffset = 1;
    // The row's text; a pane of bytes is decoded whole when first asked (the
    // window shows every row), the result files are written from the bytes.
    QStringView RowText(size_t i) const;

    // The decoded text of a pane of bytes and where each row starts in it.
    mutable QString shown_;
    mutable std::vector<int32_t> shownAt_;
    mutable bool decoded_ = false;
};

struct CompareResult {
    Pane pane[2];
    std::vector<int32_t> marks; // 1-based left-pane rows that are differences
    int32_t linesTaken1 = 0;
    int32_t diffFound = 0;
};

// A file's text: UTF-8 when it carries the mark or is valid UTF-8 with
// multi-byte sequences, else Windows-1252.
QString DecodeText(const QByteArray& bytes);

// Compares two decoded texts (lines end at CR LF, CR or LF).
CompareResult CompareTexts(const QString& text1, const QString& text2, const CompareOptions& o);
// Compares two files as read: the same rows, colours and result files as
// CompareTexts of their DecodeText, but the lines are compared as the
// files' bytes and texts are made only for rows that are shown.
CompareResult CompareFiles(QByteArray file1, QByteArray file2, const CompareOptions& o);

// The line without its block number (header, then leading digits).
QStringView StripBlockNumber(QStringView line, QStringView header);

// The font table entry for a font name.
QString RtfFontEntry(const QString& fontName);

// A pane's rich-text result file: Windows-1252, CR LF, braces escaped, other
// characters as \uN?.
QByteArray RtfResultFile(const Pane& pane, const FontOptions& f);
// The same bytes handed to sink in pieces of a few hundred KB, so that a large result
// goes to its file without a buffer of its whole size; false when sink refused.
bool WriteRtfResult(const Pane& pane, const FontOptions& f, const std::function<bool(const QByteArray&)>& sink);

} // namespace dostwin
