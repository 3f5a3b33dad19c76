// Report columns, filter texts and their bound form, page helpers.
#include <gtest/gtest.h>

#include "addins/report/clsReportField.h"
#include "addins/report/mdlReport.h"
#include "platform/rt/Error.h"
#include "platform/rt/Text.h"

using Wistral::clsReportField;
using Wistral::GridColumn;

// A definition reads "Name=width;delimiter", and everything after the first ';' is the delimiter,
// so "a;b" stays whole. Values longer than the width are cut (8 keeps "01234567"), and shorter
// ones, including empty, are padded with blanks. A half width rounds to even: 12.5 gives 12 and
// 13.5 gives 14. A width that is not a number gives 0 and no padding. Name35 comes from a fixed
// mapping, and DncTime has no mapping.
TEST(ReportField, DefinitionsGiveNameOldNameWidthAndDelimiter) {
    struct Case {
        const char *def, *name, *name35;
        int size;
        const char *delim, *value, *padded;
    } cases[] = {
        {"Machine=12;|", "Machine", "machine", 12, "|", "M1", "M1          |"},
        {"Machine", "Machine", "machine", 0, "", "M1", "M1"},
        {"DataComment=8", "DataComment", "comment", 8, "", "0123456789", "01234567"},
        {"Text03=20;a;b", "Text03", "extra24", 20, "a;b", "x", "x                   a;b"},
        {"NestComment=3;", "NestComment", "extra30", 3, "", "ab", "ab "},
        {"DncTime=12.5;", "DncTime", "", 12, "", "", "            "},
        {"Name=13.5;", "Name", "name", 14, "", "", "              "},
        {"DrawingDate=x;", "DrawingDate", "dnctime", 0, "", "v", "v"},
    };
    for (const Case& c : cases) {
        clsReportField f;
        f.SetParameter(QString::fromUtf8(c.def));
        SCOPED_TRACE(c.def);
        EXPECT_EQ(f.Name, QString::fromUtf8(c.name));
        EXPECT_EQ(f.Name35, QString::fromUtf8(c.name35));
        EXPECT_EQ(f.Size, c.size);
        EXPECT_EQ(f.Delimiter, QString::fromUtf8(c.delim));
        EXPECT_EQ(f.StrValue(QString::fromUtf8(c.value)), QString::fromUtf8(c.padded));
    }
}

TEST(ReportField, LineBreaksBecomeOneBlankBeforePadding) {
    clsReportField f;
    f.SetParameter(QStringLiteral("Name=9;|"));
    // Only CRLF collapses to one blank; a lone LF is kept. StrName pads the column name in the
    // same way as a value.
    EXPECT_EQ(f.StrValue(QStringLiteral("ab\r\ncd")), QStringLiteral("ab cd    |"));
    EXPECT_EQ(f.StrValue(QStringLiteral("a\nb")), QStringLiteral("a\nb      |"));
    EXPECT_EQ(f.StrName(), QStringLiteral("Name     |"));
}

namespace {
// Builds one grid column; visible and position keep their defaults.
GridColumn col(const char* name, const char* caption, rt::Variant v, int type) {
    GridColumn c;
    c.name = QString::fromUtf8(name);
    c.caption = QString::fromUtf8(caption);
    c.value = std::move(v);
    c.type = type;
    return c;
}
} // namespace

// Placeholder names match regardless of letter case. An empty string and Null both become "Is
// Null" with no parameter. A quote is doubled only in the SQL text, while a double quote is
// doubled in both texts. For type 5, "1,5" becomes 1.5 and a double parameter, and for type 3,
// "12" becomes a long parameter. A placeholder inside a quoted literal turns the whole literal
// into one parameter, "xM1*".
TEST(FilterTexts, PlaceholdersExpandByTypeAndQuoting) {
    struct Case {
        rt::Variant value;
        int type;
        const char *line, *sql, *display, *bound;
        rt::Variant param;
    } cases[] = {
        {rt::Variant(QStringLiteral("M1")), 8, "$(Machine)='@(Machine)'", "Machine='M1'", "Maschine='M1'", "Machine=?",
         rt::Variant(QStringLiteral("M1"))},
        {rt::Variant(QString()), 8, "$(Machine)='@(Machine)'", "Machine Is Null", "Maschine Is Null", "Machine Is Null",
         rt::Variant()},
        {rt::Variant::Null(), 8, "$(MACHINE)='@(machine)'", "Machine Is Null", "Maschine Is Null", "Machine Is Null",
         rt::Variant()},
        {rt::Variant(QStringLiteral("O'Hara")), 8, "$(Machine)='@(Machine)'", "Machine='O''Hara'", "Maschine='O'Hara'",
         "Machine=?", rt::Variant(QStringLiteral("O'Hara"))},
        {rt::Variant(QStringLiteral("M\"1")), 8, "$(Machine)='@(Machine)'", "Machine='M\"\"1'", "Maschine='M\"\"1'", "Machine=?",
         rt::Variant(QStringLiteral("M\"1"))},
        {rt::Variant(QStringLiteral("1,5")), 5, "$(Machine)>@(Machine)", "Machine>1.5", "Maschine>1.5", "Machine>?",
         rt::Variant(1.5)},
        {rt::Variant(QStringLiteral("12")), 3, "$(Machine)=@(Machine) or 1=1", "Machine=12 or 1=1", "Maschine=12 or 1=1",
         "Machine=? or 1=1", rt::Variant(12)},
        {rt::Variant(QStringLiteral("M1")), 8, "Name Like 'x@(Machine)*'", "Name Like 'xM1*'", "Name Like 'xM1*'", "Name Like ?",
         rt::Variant(QStringLiteral("xM1*"))},
        {rt::Variant(QStringLiteral("M1")), 8, "Released=1", "Released=1", "Released=1", "Released=1", rt::Variant()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        auto e = Wistral::ExpandFilter(QString::fromUtf8(c.line), {col("Machine", "Maschine", c.value, c.type)});
        EXPECT_EQ(e.sqlText, QString::fromUtf8(c.sql));
        EXPECT_EQ(e.display, QString::fromUtf8(c.display));
        EXPECT_EQ(e.boundSql, QString::fromUtf8(c.bound));
        // A default Variant in a case means that no parameter is expected.
        if (c.param.IsEmpty()) {
            EXPECT_TRUE(e.params.isEmpty());
        } else {
            ASSERT_EQ(e.params.size(), 1);
            EXPECT_EQ(e.params[0].ToString(), c.param.ToString());
        }
    }
}

TEST(FilterTexts, DateIsWrittenMonthFirstWhateverTheSystemForm) {
    const double serial = rt::DateSerial(2026, 3, 4) + rt::TimeSerial(5, 6, 7);
    auto e = Wistral::ExpandFilter(QStringLiteral("$(CreateDate)>@(CreateDate)"),
                                   {col("CreateDate", "Erstellt", rt::Variant::Date(serial), 7)});
    // The date of 4 March is written month first inside #...#, giving #03-04-2026 05:06:07#, while
    // the bound parameter keeps the Date type and the same serial.
    EXPECT_EQ(e.sqlText, QStringLiteral("CreateDate>#03-04-2026 05:06:07#"));
    EXPECT_EQ(e.boundSql, QStringLiteral("CreateDate>?"));
    ASSERT_EQ(e.params.size(), 1);
    EXPECT_TRUE(e.params[0].IsDate());
    EXPECT_DOUBLE_EQ(e.params[0].ToDouble(), serial);
}

TEST(Pages, MarkupCharactersBecomeEntitiesAndItemsKeepOrderOnEqualPositions) {
    EXPECT_EQ(Wistral::HtmlText(QStringLiteral("a&b<c>d\"e")), QStringLiteral("a&amp;b&lt;c&gt;d&quot;e"));
    Wistral::SortedItems s;
    const int positions[] = {3, 1, 3, 2, 3, 0, 1};
    for (int i = 0; i < 7; ++i)
        Wistral::AddSorted(s, {rt::Variant(positions[i]), rt::Variant(QStringLiteral("c%1").arg(i))}, 0,
                           QStringLiteral("c%1").arg(i));
    QStringList order;
    for (const auto& it : s.items) order << it[1].ToString();
    // Positions 3,1,3,2,3,0,1 sort to c5 (0), c1 and c6 (1), c3 (2), then c0, c2 and c4 (3), with
    // ties left in the order they were added.
    EXPECT_EQ(order.join(u','), QStringLiteral("c5,c1,c6,c3,c0,c2,c4"));
    // "C1" is rejected although only "c1" was added, so keys are compared without regard to letter
    // case.
    EXPECT_THROW(Wistral::AddSorted(s, {rt::Variant(9), rt::Variant()}, 0, QStringLiteral("C1")), rt::Error);
}
