// The comparison engine on texts: rows, colours, marks, counters, compare
// forms, result file bytes, and the hashed resynchronisation against the
// plain quadratic search on random pairs.
#include <gtest/gtest.h>

#include <QRandomGenerator>
#include <QStringList>
#include <functional>

#include "compare/CompareEngine.h"

using namespace dostwin;

namespace {

// Joins the lines with CR LF and ends with one more CR LF. An empty list gives an empty string,
// not a lone "\r\n".
QString lines(const QStringList& l) { return l.isEmpty() ? QString() : l.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"); }

// "text:colour" per row.
QStringList rowsOf(const Pane& p) {
    QStringList out;
    // Each row becomes "text:colour", so a row "B" of colour 3 reads "B:3" and an empty inserted
    // row reads ":2".
    for (size_t i = 0; i < p.rows.size(); ++i) out << p.RowText(i).toString() + u':' + QString::number(p.rows[i].colour);
    return out;
}

// a and b are the two inputs, left and right the expected rows of each pane, marks the expected
// 1-based rows of pane 0, and diffs the expected difference count.
struct Case {
    const char* name;
    QStringList a, b;
    QStringList left, right;
    std::vector<int32_t> marks;
    int32_t diffs;
};

} // namespace

TEST(DostwinEngine, RowsColoursMarksAndCounts) {
    const Case cases[] = {
        {"identical", {"A", "B", "C"}, {"A", "B", "C"}, {"A:0", "B:0", "C:0"}, {"A:0", "B:0", "C:0"}, {}, 0},
        {"changed", {"A", "B", "C"}, {"A", "X", "C"}, {"A:0", "B:3", "C:0"}, {"A:0", "X:3", "C:0"}, {2}, 1},
        // A line added in the second file: case B with k = 1; the green rows are marked.
        {"added",
         {"A", "B", "C", "D"},
         {"A", "X", "B", "C", "D"},
         {"A:0", ":2", "B:0", "C:0", "D:0"},
         {"A:0", "X:2", "B:0", "C:0", "D:0"},
         {2},
         1},
        {"removed",
         {"A", "X", "B", "C", "D"},
         {"A", "B", "C", "D"},
         {"A:0", "X:2", "B:0", "C:0", "D:0"},
         {"A:0", ":2", "B:0", "C:0", "D:0"},
         {2},
         1},
        // A resynchronisation that meets the end of a file stops there.
        {"end in resync", {"A", "B", "C"}, {"A", "X", "B", "C"}, {"A:0", "B:3", "C:3"}, {"A:0", "X:3", "B:3", "C:3"}, {2, 3}, 2},
        {"first longer", {"A", "B", "C"}, {"A"}, {"A:0", "B:1", "C:1"}, {"A:0"}, {2, 3}, 2},
        {"second longer", {"A"}, {"A", "B", "C"}, {"A:0"}, {"A:0", "B:3", "C:3"}, {}, 0},
        // Blank lines stand black in both panes and never differ.
        {"blank lines", {"A", "", "B"}, {"A", "B", "   "}, {"A:0", ":0", "B:0", ":0"}, {"A:0", ":0", "B:0", ":0"}, {}, 0},
        // Only blank lines left in the first file: no red empty row.
        {"trailing blanks", {"A", "B", "", ""}, {"A", "B"}, {"A:0", "B:0", ":0", ":0"}, {"A:0", "B:0", ":0", ":0"}, {}, 0},
        {"braces and backslashes", {"{x}", "C:\\A"}, {"{x}", "C:/A"}, {"{x}:0", "C:/A:0"}, {"{x}:0", "C:/A:0"}, {}, 0},
    };
    // Every case runs with default CompareOptions, so each line is trimmed of spaces and compared
    // without regard to case.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CompareResult r = CompareTexts(lines(c.a), lines(c.b), CompareOptions());
        EXPECT_EQ(rowsOf(r.pane[0]), c.left);
        EXPECT_EQ(rowsOf(r.pane[1]), c.right);
        EXPECT_EQ(r.marks, c.marks);
        EXPECT_EQ(r.diffFound, c.diffs);
    }
}

TEST(DostwinEngine, OffsetsCountTwoPerLineBreakAndLinesTaken) {
    const CompareResult r = CompareTexts(lines({"AB", "", "C"}), lines({"AB", "C"}), CompareOptions());
    // Offsets start at 1, and each row adds its length plus 2 for its line break. "AB" starts at
    // 1, the blank row at 1 + 2 + 2 = 5, and "C" at 5 + 0 + 2 = 7. The second pane gets the same
    // values because the blank row also appears there.
    EXPECT_EQ(r.pane[0].offsets, (std::vector<int64_t>{1, 5, 7}));
    EXPECT_EQ(r.pane[1].offsets, (std::vector<int64_t>{1, 5, 7}));
    // Three lines of the first file, one of them blank, give 2 here.
    EXPECT_EQ(r.linesTaken1, 2);
}

TEST(DostwinEngine, CompareFormsFollowTheOptions) {
    struct F {
        const char* a;
        const char* b;
        int ws, up, nc;
        const char* header;
        bool agree;
    };
    // The columns are the two lines, the whitespace, upcase and ncfile options, the block header,
    // and whether the lines should compare equal. With upcase 0, "G01" equals "g01"; with upcase 1
    // they differ. With whitespace 1, surrounding spaces count.
    const F forms[] = {
        {"G01", "g01", 0, 0, 0, "N####", true},
        {"G01", "g01", 0, 1, 0, "N####", false},
        {"G01 ", "  G01", 0, 1, 0, "N####", true},
        {"G01 ", "  G01", 1, 1, 0, "N####", false},
        {"\tG01", "G01", 0, 1, 0, "N####", false}, // a tab is no blank
        {"N10 G01 X5", "N20 G01 X5", 0, 0, 1, "N", true},
        {"N10 G01 X5", "N20 G01 X5", 0, 0, 0, "N", false},
        {"12345", "95", 0, 0, 1, "N", true},         // digits keep their last one
        {"N10 G01", "n10 G01", 0, 0, 1, "N", false}, // the header's case counts
        {"N10 G01", "N20 G01", 0, 0, 1, "", false},  // no header: the letter stays
        {"\xC3\x84x", "\xC3\xA4x", 0, 0, 0, "", true},
        {"\xF0\x90\x90\x80y", "\xF0\x90\x90\xA8y", 0, 0, 0, "", true}, // a letter beyond 16 bits
        {"\xF0\x90\x90\x80y", "\xF0\x90\x90\xA8y", 0, 1, 0, "", false},
    };
    for (const F& f : forms) {
        SCOPED_TRACE(std::string(f.a) + " / " + f.b);
        CompareOptions o;
        o.whitespace = f.ws;
        o.upcase = f.up;
        o.ncfile = f.nc;
        o.blockHeader = QString::fromLatin1(f.header);
        // Each text is a single line without a line break, and it still yields row 0.
        const CompareResult r = CompareTexts(QString::fromUtf8(f.a), QString::fromUtf8(f.b), o);
        EXPECT_EQ(r.diffFound == 0, f.agree);
        // The rows show the lines as read.
        EXPECT_EQ(r.pane[0].RowText(0).toString(), QString::fromUtf8(f.a));
    }
    // The header and the digits after it are removed, keeping the blank that follows them. A lone
    // header leaves an empty string.
    EXPECT_EQ(StripBlockNumber(u"N0010 G01", u"N").toString(), QStringLiteral(" G01"));
    EXPECT_EQ(StripBlockNumber(u"N", u"N").toString(), QString());
}

TEST(DostwinEngine, LinesEndAtCrLfCrOrLf) {
    // The last line "D" has no break after it but still forms its own row.
    const CompareResult r = CompareTexts(QStringLiteral("A\rB\nC\r\nD"), QStringLiteral("A\nB\nC\nD\n"), CompareOptions());
    EXPECT_EQ(rowsOf(r.pane[0]), (QStringList{"A:0", "B:0", "C:0", "D:0"}));
    EXPECT_EQ(r.diffFound, 0);
}

TEST(DostwinEngine, DecodesUtf8OnlyWhenItIsUtf8) {
    // Valid UTF-8 is decoded as UTF-8, bytes that are not valid UTF-8 are taken as Windows-1252, a
    // leading byte order mark is dropped, and an embedded NUL is kept (three bytes give three
    // characters).
    EXPECT_EQ(DecodeText("\xC3\xA4"), QString::fromUtf8("\xC3\xA4"));
    EXPECT_EQ(DecodeText("\xE4\x80"), QString::fromUtf8("\xC3\xA4\xE2\x82\xAC")); // Windows-1252
    EXPECT_EQ(DecodeText("\xEF\xBB\xBFok"), QStringLiteral("ok"));
    EXPECT_EQ(DecodeText(QByteArray("a\0b", 3)).size(), 3);
}

TEST(DostwinEngine, ResultFileBytes) {
    const CompareResult r = CompareTexts(lines({"A", "B", "{C}"}), lines({"A", "X", "{C}"}), CompareOptions());
    // Splitting on '\n' gives 7 parts: six lines that end in '\r' and the empty text after the
    // final "\r\n".
    const QList<QByteArray> l1 = RtfResultFile(r.pane[0], FontOptions()).split('\n');
    ASSERT_EQ(l1.size(), 7);
    EXPECT_EQ(l1[0], "{\\rtf1\\ansi\\deff0\\deftab720{\\fonttbl{\\f0\\fswiss\\fprq2 MS Sans Serif;}}\r");
    EXPECT_EQ(l1[1],
              "{\\colortbl\\red0\\green0\\blue0;\\red255\\green0\\blue0;\\red0\\green255\\blue0;"
              "\\red0\\green0\\blue255;\\red200\\green155\\blue155;}\r");
    EXPECT_EQ(l1[2], "\\deflang1031\\pard\\plain\\f0\\fs16\\cf0 A\r");
    // Row colour n selects colour table entry n through \cfn, so the changed row B of colour 3
    // carries \cf3. The size text appears after \fs exactly as given.
    EXPECT_EQ(l1[3], "\\par \\plain\\f0\\fs16\\cf3 B\r");
    // RTF braces inside a row are escaped with a backslash.
    EXPECT_EQ(l1[4], "\\par \\plain\\f0\\fs16\\cf0 \\{C\\}\r");
    EXPECT_EQ(l1[5], "}\r");
    FontOptions f;
    f.size = QStringLiteral("20");
    // Both -1 and 1 turn the style on; the expected output carries \b and \i.
    f.bold = -1;
    f.italic = 1;
    Pane p;
    p.text = QString::fromUtf8("\xC3\xA4\xE2\x82\xAC\xE4\xB8\xAD"); // ä € and a character Windows-1252 lacks
    // A Row holds its start and its length in characters within text, followed by its colour.
    p.rows.push_back(Row{0, 3, Black});
    const QByteArray bytes = RtfResultFile(p, f);
    EXPECT_TRUE(bytes.contains("\\deflang1031\\pard\\plain\\f0\\fs20\\b\\i\\cf0 \xE4\x80\\u20013?\r\n")) << bytes.constData();
}

TEST(DostwinEngine, FontEntries) {
    EXPECT_EQ(RtfFontEntry(QStringLiteral("Times New Roman")), QStringLiteral("froman\\fprq2 Times New Roman;"));
    EXPECT_EQ(RtfFontEntry(QStringLiteral("Roman")), QStringLiteral("froman\\fprq2\\fcharset255 Roman;"));
    EXPECT_EQ(RtfFontEntry(QStringLiteral("Symbol")), QStringLiteral("froman\\fprq2\\fcharset2 Symbol;"));
    EXPECT_EQ(RtfFontEntry(QStringLiteral("arial")), QStringLiteral("fswiss\\fprq2 Arial;"));
    // An unknown name falls back to modern Courier New. Known names are matched without regard to
    // case and written in their listed spelling.
    EXPECT_EQ(RtfFontEntry(QStringLiteral("Nope")), QStringLiteral("fmodern\\fprq1 Courier New;"));
}

TEST(DostwinEngine, EmptyAndBinaryInput) {
    const CompareResult e = CompareTexts({}, {}, CompareOptions());
    EXPECT_TRUE(e.pane[0].rows.empty());
    EXPECT_TRUE(e.pane[1].rows.empty());
    QByteArray bin;
    // A generator seeded with 7 is made anew for each byte, so every byte is one fixed value xor
    // its index, cut to 8 bits by char.
    for (int i = 0; i < 4096; ++i) bin.append(char(QRandomGenerator(7).bounded(256) ^ i));
    // The second input lacks the first 10 bytes. Only a non-empty first pane is checked.
    const CompareResult b = CompareTexts(DecodeText(bin), DecodeText(bin.mid(10)), CompareOptions());
    EXPECT_FALSE(b.pane[0].rows.empty());
}

// The files as read: compared as their bytes, the panes shown and written
// from them, against the comparison of their decoded texts, for files of
// every form (ASCII, Windows-1252, UTF-8 with and without its mark, a mark
// before bytes that are no UTF-8, a truncated last character), of two forms
// at once, and every compare option.
TEST(DostwinEngine, FilesComparedAsBytesGiveWhatTheirDecodedTextsGive) {
    // Some words hold bytes of 0x80 and above. The ASCII and UTF-8 forms turn those bytes into
    // 'x', and the single-byte forms keep them.
    static const char* const kWords[] = {"G01",
                                         "g01",
                                         "X1",
                                         " X1 ",
                                         "",
                                         "N10 G01",
                                         "n10 g01",
                                         "C:\\A",
                                         "C:/a",
                                         "{b}",
                                         "\xC4rger",
                                         "\xE4rger",
                                         "\x80\x9D",
                                         "\x81",
                                         "N0010 X5",
                                         "N20 X5",
                                         "\xD1"
                                         "5",
                                         "12345",
                                         "\t",
                                         "M30 ",
                                         "\xDF"};
    // Multi-byte UTF-8 lines, used only by the Utf8, Marked and Truncated forms.
    static const char* const kUtf8[] = {"\xC3\x84rger",
                                        "\xC3\xA4rger",
                                        "\xE2\x82\xACuro",
                                        "\xF0\x90\x90\x80y",
                                        "\xF0\x90\x90\xA8y",
                                        "\xC4\xB0x",
                                        "ix",
                                        "\xE2\x84\xAA",
                                        "k",
                                        "\xE4\xB8\xAD",
                                        "\xEF\xBB\xBFG01",
                                        "G01",
                                        "\xC3\x91"
                                        "5",
                                        "{\xC3\xA9}"};
    // MarkedAnsi puts the UTF-8 mark before single-byte text. Truncated appends two bytes of an
    // unfinished three-byte sequence after the last line.
    enum Form { Ascii, Ansi, Utf8, Marked, MarkedAnsi, Truncated };
    auto make = [](QRandomGenerator& rng, Form form, const QList<QByteArray>& base) {
        QList<QByteArray> lines = base;
        for (QByteArray& l : lines)
            if (rng.bounded(4) == 0) l = kWords[rng.bounded(int(std::size(kWords)))];
        const bool utf8 = form == Utf8 || form == Marked || form == Truncated;
        for (QByteArray& l : lines) {
            if (form == Ascii || utf8)
                for (char& c : l)
                    if (static_cast<unsigned char>(c) >= 0x80) c = 'x';
            // In the UTF-8 forms, about a third of the lines become a multi-byte line.
            if (utf8 && rng.bounded(3) == 0) l = kUtf8[rng.bounded(int(std::size(kUtf8)))];
        }
        QByteArray out = form == Marked || form == MarkedAnsi ? "\xEF\xBB\xBF" : "";
        static const char* const kEnds[] = {"\r\n", "\n", "\r"};
        for (const QByteArray& l : lines) out += l + kEnds[rng.bounded(3)];
        // Half the files lose their last byte. A final "\r\n" then becomes "\r", while a lone "\n"
        // or "\r" leaves the last line without any break.
        if (rng.bounded(2)) out.chop(1);
        if (form == Truncated) out += "\xE2\x82";
        return out;
    };
    QRandomGenerator rng(20261217);
    const Form forms[] = {Ascii, Ansi, Utf8, Marked, MarkedAnsi, Truncated};
    for (int round = 0; round < 300; ++round) {
        // f1 steps every round and f2 every six rounds, so all 36 pairs of forms recur across the
        // 300 rounds.
        const Form f1 = forms[round % 6], f2 = forms[(round / 6) % 6];
        CompareOptions o;
        o.whitespace = int(rng.bounded(2));
        o.upcase = int(rng.bounded(2));
        o.ncfile = int(rng.bounded(2));
        static const char* const kHeaders[] = {"N", "", "N####", "\xC3\x91", "X1 G"};
        o.blockHeader = QString::fromUtf8(kHeaders[rng.bounded(5)]);
        QList<QByteArray> base;
        const int n = int(rng.bounded(30));
        for (int i = 0; i < n; ++i) base << kWords[rng.bounded(int(std::size(kWords)))];
        const QByteArray a = make(rng, f1, base), b = make(rng, f2, base);
        SCOPED_TRACE(testing::Message() << round << " " << a.toHex().constData() << " / " << b.toHex().constData());
        const CompareResult bytes = CompareFiles(a, b, o);
        // CompareFiles on the raw bytes must give rows, offsets, RTF, marks and counters equal to
        // CompareTexts on the decoded texts.
        const CompareResult texts = CompareTexts(DecodeText(a), DecodeText(b), o);
        for (int p = 0; p < 2; ++p) {
            ASSERT_EQ(rowsOf(bytes.pane[p]), rowsOf(texts.pane[p])) << p;
            ASSERT_EQ(bytes.pane[p].offsets, texts.pane[p].offsets) << p;
            FontOptions font;
            font.bold = int(rng.bounded(2));
            ASSERT_EQ(RtfResultFile(bytes.pane[p], font), RtfResultFile(texts.pane[p], font)) << p;
        }
        EXPECT_EQ(bytes.marks, texts.marks);
        EXPECT_EQ(bytes.diffFound, texts.diffFound);
        EXPECT_EQ(bytes.linesTaken1, texts.linesTaken1);
    }
}

// ---- the plain quadratic search of the resynchronisation, as reference ----

namespace {

// Runs the same comparison with a plain quadratic search and stores the colours as ints. Its
// output is checked against CompareTexts in the tests below.
struct Ref {
    struct L {
        QString cmp, show;
    };
    QStringList f[2];
    int pos[2] = {0, 0};
    QStringList out[2];
    std::vector<int> col[2];
    std::vector<int32_t> marks;
    int diffs = 0;

    bool atEnd(int i) const { return pos[i] >= f[i].size(); }
    void write(int p, const QString& t, int c) {
        out[p] << t;
        col[p].push_back(c);
        // Pane 0 records its 1-based row number for each non-black row. The count rises for
        // colours 1 and 3 in pane 0 and for colour 2 in pane 1, so each difference counts once.
        if (p == 0 && c != 0) marks.push_back(int32_t(out[0].size()));
        if ((p == 0 && (c == 1 || c == 3)) || (p == 1 && c == 2)) ++diffs;
    }
    // The shown text has each backslash turned into a slash. The compared form is also trimmed of
    // spaces and lowercased. A line that is empty in that form writes an empty black row to both
    // panes at once and is skipped, so blank lines never take part in matching.
    bool read(int i, L& l) {
        while (!atEnd(i)) {
            QString show = f[i][pos[i]++];
            show.replace(u'\\', u'/');
            QString c = show;
            while (c.startsWith(u' ')) c.remove(0, 1);
            while (c.endsWith(u' ')) c.chop(1);
            c = c.toLower();
            if (c.isEmpty()) {
                write(0, {}, 0);
                write(1, {}, 0);
                continue;
            }
            l = {c, show};
            return true;
        }
        return false;
    }
    static Ref Of(const QStringList& a, const QStringList& b) {
        Ref r;
        r.f[0] = a;
        r.f[1] = b;
        r.run();
        return r;
    }
    void run() {
        while (!atEnd(0) || !atEnd(1)) {
            L a, b;
            bool pa = read(0, a), pb = read(1, b);
            if (pa && pb && a.cmp != b.cmp) {
                resync(a, b);
                continue;
            }
            // Equal lines on both sides get 0, a line only in the first file gets 1, and a line
            // only in the second file gets 3. For "first longer", B and C get 1, giving marks {2,
            // 3} and 2 differences. For "second longer", B and C get 3 in pane 1, which is not
            // counted.
            int c = pa && pb ? 0 : !pa ? 3 : 1;
            if (pa) write(0, a.show, c);
            if (pb) write(1, b.show, c);
        }
    }
    // Starts buffers with the two mismatched lines and reads one more line from each side per
    // step. In "end in resync", {B,C} and {X,B} meet the end of the first file with C ≠ B, so all
    // four rows are written as 3, and the loop in run then adds C as 3 in pane 1.
    void resync(L a, L b) {
        std::vector<L> B[2] = {{a}, {b}};
        for (;;) {
            L x;
            if (!atEnd(0) && read(0, x)) B[0].push_back(x);
            if (!atEnd(1) && read(1, x)) B[1].push_back(x);
            const L c1 = B[0].back(), c2 = B[1].back();
            const bool ended = atEnd(0) || atEnd(1);
            if (ended || c1.cmp == c2.cmp) {
                for (int s = 0; s < 2; ++s)
                    for (size_t j = 0; j < B[s].size(); ++j)
                        write(s, B[s][j].show, j + 1 < B[s].size() || (ended && c1.cmp != c2.cmp) ? 3 : 0);
                return;
            }
            const int m = int(B[0].size());
            // For the same k, the first file's newest line is tried before the second file's, so
            // at equal depth the first file's match wins.
            for (int k = 1; k <= m; ++k) {
                if (B[1][k - 1].cmp == c1.cmp) return hit(B, 0, k);
                if (B[0][k - 1].cmp == c2.cmp) return hit(B, 1, k);
            }
        }
    }
    // s is the side whose newest line equals B[o][k-1], and d = m - k of its lines have no
    // partner. For "added", {B,C} and {X,B} hit with s = 1 and k = 1: X goes in as 2 against an
    // empty row, B pairs with B as 0, and C, read next, pairs with C.
    void hit(std::vector<L>* B, int s, int k) {
        const int o = 1 - s, m = int(B[s].size()), d = m - k;
        for (int j = 1; j <= d; ++j) {
            write(o, {}, 2);
            write(s, B[s][j - 1].show, 2);
        }
        for (int j = 1; j <= k; ++j) write(o, B[o][j - 1].show, j == k ? 0 : 3);
        for (int j = d + 1; j <= m; ++j) write(s, B[s][j - 1].show, j == m ? 0 : 3);
        // A leftover line of o stands against an empty row of s. It gets colour 2 when o is pane 1
        // and colour 1 when o is pane 0, so it counts once in the differences.
        const int lone = s == 0 ? 2 : 1;
        // p holds the line read from s until it is paired, and state 2 records that s has ended.
        int state = 0; // 0 none, 1 have, 2 absent
        L p;
        const int mo = int(B[o].size());
        for (int j = k + 1; j <= mo; ++j) {
            if (state != 1) state = read(s, p) ? 1 : 2;
            if (state == 1 && B[o][j - 1].cmp == p.cmp) {
                write(o, B[o][j - 1].show, 0);
                write(s, p.show, 0);
                state = 0;
                continue;
            }
            write(o, B[o][j - 1].show, lone);
            write(s, {}, lone);
            // After the last leftover line of o, the next line of o and any pending line of s are
            // written as one pair: 0 if equal, 3 if not, or alone if only one exists.
            if (j == mo) {
                L q;
                bool hq = read(o, q), hp = state == 1;
                const L* l0 = s == 0 ? (hp ? &p : nullptr) : (hq ? &q : nullptr);
                const L* l1 = s == 0 ? (hq ? &q : nullptr) : (hp ? &p : nullptr);
                int c = l0 && l1 ? (l0->cmp == l1->cmp ? 0 : 3) : l0 ? 1 : 3;
                if (l0) write(0, l0->show, c);
                if (l1) write(1, l1->show, c);
            }
        }
    }
};

} // namespace

TEST(DostwinEngine, HashedSearchGivesThePlainSearchsResult) {
    QRandomGenerator rng(20261215);
    for (int round = 0; round < 400; ++round) {
        SCOPED_TRACE(round);
        // Few distinct lines, so that repeats, blanks and case meet the search often.
        static const char* const kWords[] = {"G01", "g01", "X1", "X2", " X2 ", "", "M30", "N10", "C:\\A", "{b}"};
        // Three to ten distinct words, some equal after trimming or lowercasing, make repeats
        // common.
        const int alphabet = 3 + int(rng.bounded(8));
        QStringList a, b;
        const int na = int(rng.bounded(40)), nb = int(rng.bounded(40));
        for (int i = 0; i < na; ++i) a << QString::fromLatin1(kWords[rng.bounded(alphabet)]);
        for (int i = 0; i < nb; ++i)
            b << (rng.bounded(3) == 0 && i < na ? a[i] : QString::fromLatin1(kWords[rng.bounded(alphabet)]));
        const Ref ref = Ref::Of(a, b);
        const CompareResult r = CompareTexts(lines(a), lines(b), CompareOptions());
        for (int p = 0; p < 2; ++p) {
            Pane want;
            want.text = ref.out[p].join(QString());
            int32_t at = 0;
            for (int i = 0; i < ref.out[p].size(); ++i) {
                // Row starts add up the lengths, so "G01" and "X1" give Row{0,3} and Row{3,2}.
                want.rows.push_back(Row{at, int32_t(ref.out[p][i].size()), RowColour(ref.col[p][size_t(i)])});
                at += int32_t(ref.out[p][i].size());
            }
            // Both panes are compared through their RTF bytes, which carry the text and colour of
            // every row.
            ASSERT_EQ(RtfResultFile(r.pane[p], FontOptions()), RtfResultFile(want, FontOptions()))
                << p << " " << a.join(u'|').toStdString() << " / " << b.join(u'|').toStdString() << "\n"
                << rowsOf(r.pane[p]).join(u' ').toStdString() << "\n"
                << rowsOf(want).join(u' ').toStdString();
        }
        EXPECT_EQ(r.marks, ref.marks);
        EXPECT_EQ(r.diffFound, ref.diffs);
    }
}

TEST(DostwinEngine, LongRunsWithoutCommonLinesGiveThePlainSearchsResult) {
    // Hundreds of distinct lines in one resynchronisation grow its index of
    // first occurrences; the short ones after it start from a cleared index.
    QRandomGenerator rng(20261216);
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE(round);
        QStringList a, b;
        const int na = 100 + int(rng.bounded(300)), nb = 100 + int(rng.bounded(300));
        const int words = 20 + int(rng.bounded(600));
        // The second number runs modulo 7 here and modulo 5 below. A lowercase "n… x…" line
        // matches only when both numbers agree, so most lines find no partner.
        for (int i = 0; i < na; ++i) a << QStringLiteral("N%1 X%2").arg(rng.bounded(words)).arg(i % 7);
        for (int i = 0; i < nb; ++i)
            b << (rng.bounded(4) == 0 && i < na ? a[i] : QStringLiteral("n%1 x%2").arg(rng.bounded(words)).arg(i % 5));
        const Ref ref = Ref::Of(a, b);
        const CompareResult r = CompareTexts(lines(a), lines(b), CompareOptions());
        for (int p = 0; p < 2; ++p) {
            // The count is checked first, so the row loop cannot index past the end of the pane.
            ASSERT_EQ(int(r.pane[p].rows.size()), int(ref.out[p].size())) << p;
            for (int i = 0; i < ref.out[p].size(); ++i) {
                ASSERT_EQ(r.pane[p].RowText(size_t(i)).toString(), ref.out[p][i]) << p << " row " << i;
                ASSERT_EQ(int(r.pane[p].rows[size_t(i)].colour), ref.col[p][size_t(i)]) << p << " row " << i;
            }
        }
        EXPECT_EQ(r.marks, ref.marks);
        EXPECT_EQ(r.diffFound, ref.diffs);
    }
}
