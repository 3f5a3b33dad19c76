/*
 * Checks the runtime layer's conversions, text and date rules, collections, error texts, prompter
 * routing, Variant copy and move, and TextBlock texts against fixed expected values.
 * testkit::ErrorOf runs a lambda and yields the runtime error number it raised, or 0 when none was
 * raised. The prompter slot is process-wide, so each prompter test installs a ScriptedPrompter and
 * then clears it or puts the previous one back.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <limits>
#include <memory>
#include <variant>
#include <vector>

#include "platform/testkit/TestKit.h"

#include "platform/rt/Collection.h"
#include "platform/rt/Error.h"
#include "platform/rt/App.h"
#include "platform/rt/Prompter.h"
#include "platform/rt/Text.h"
#include "platform/rt/TextBlock.h"
#include "platform/rt/Variant.h"

using namespace rt;

// Blanks inside the number are skipped (" 1 2 3" gives 123). Reading stops at the first character
// that cannot continue it: "1,5" gives 1 and "1.2.3" gives 1.2. "&HFFFF" gives -1, read as a
// signed 16-bit value. "e5" gives 0 because an exponent needs digits before it.
TEST(Val, LeadingNumber) {
    struct {
        const char* in;
        double out;
    } cases[] = {
        {"", 0},       {"abc", 0}, {"  42", 42}, {"42abc", 42},  {" 1 2 3", 123}, {"3.75kg", 3.75}, {"-7", -7},     {".5", 0.5},
        {"1e3", 1000}, {"1,5", 1}, {"&H10", 16}, {"&HFFFF", -1}, {"&O17", 15},    {"+8", 8},        {"1.2.3", 1.2}, {"e5", 0},
    };
    // The streamed input names the failing case in the report.
    for (auto& c : cases) EXPECT_DOUBLE_EQ(Val(QString::fromUtf8(c.in)), c.out) << c.in;
}

// Halves go to the even neighbour: 2.5 gives 2, 3.5 gives 4 and -2.5 gives -2. 32767.5 rounds to
// 32768, one past the Integer maximum, so it overflows. 2147483647.4 rounds down and still fits.
// CInt of the text "1.5" parses it first and then rounds to 2. Non-numeric text raises type
// mismatch, while Null raises its own error.
TEST(Round, HalfToEvenAndOverflow) {
    EXPECT_EQ(RoundToInt(2.5), 2);
    EXPECT_EQ(RoundToInt(3.5), 4);
    EXPECT_EQ(RoundToInt(-2.5), -2);
    EXPECT_EQ(RoundToLong(2147483647.4), 2147483647);
    EXPECT_EQ(testkit::ErrorOf([] { RoundToInt(32767.5); }), errOverflow);
    EXPECT_EQ(testkit::ErrorOf([] { RoundToLong(2147483648.0); }), errOverflow);
    EXPECT_EQ(CInt(Variant("1.5")), 2);
    EXPECT_EQ(testkit::ErrorOf([] { CLng(Variant("x")); }), errTypeMismatch);
    EXPECT_EQ(testkit::ErrorOf([] { CLng(Variant::Null()); }), errInvalidNull);
}

// Any nonzero number text is True ("2"), and words other than True/False are refused. True is
// stored as -1 and prints as "True".
TEST(Bool, TextConversion) {
    EXPECT_TRUE(TextToBool("True"));
    EXPECT_TRUE(TextToBool("true"));
    EXPECT_FALSE(TextToBool("FALSE"));
    EXPECT_FALSE(TextToBool("0"));
    EXPECT_TRUE(TextToBool("-1"));
    EXPECT_TRUE(TextToBool("2"));
    EXPECT_EQ(testkit::ErrorOf([] { TextToBool("yes"); }), errTypeMismatch);
    EXPECT_EQ(Variant(true).RawInt(), -1);
    EXPECT_EQ(CStr(Variant(true)), "True");
}

// Str puts a blank before non-negative numbers and drops the zero before "."; CStr does neither.
// 0.1+0.2 shows "0.3", so CStr does not print the full double digits. A 15-digit whole number
// prints whole, while 1e15 switches to exponent form with a sign and two digits, like "1E-05".
TEST(StrAndFormat, Forms) {
    EXPECT_EQ(Str(255.0), " 255");
    EXPECT_EQ(Str(-3.0), "-3");
    EXPECT_EQ(Str(0.5), " .5");
    EXPECT_EQ(Str(Variant(255)), " 255");
    EXPECT_EQ(CStr(Variant(0.1 + 0.2)), "0.3");
    EXPECT_EQ(CStr(Variant(1e15)), "1E+15");
    EXPECT_EQ(CStr(Variant(0.00001)), "1E-05");
    EXPECT_EQ(CStr(Variant(-2.5)), "-2.5");
    EXPECT_EQ(CStr(Variant(123456789012345.0)), "123456789012345");
    // A numeric text such as "44" is formatted as a number, and non-numeric or empty text comes
    // back unchanged. 0.5 with "0" gives "1", unlike RoundToInt's half-to-even. The sign of -2
    // goes before the zero padding, and "%" multiplies by 100.
    struct {
        Variant v;
        const char* pat;
        const char* out;
    } cases[] = {
        {Variant("44"), "000", "044"},
        {Variant("7"), "000", "007"},
        {Variant("12345"), "000", "12345"},
        {Variant("abc"), "000", "abc"},
        {Variant(""), "000", ""},
        {Variant(3.14159), "0.00", "3.14"},
        {Variant(1234567.0), "#,##0", "1,234,567"},
        {Variant(0.5), "0", "1"},
        {Variant(-2.0), "000", "-002"},
        {Variant(0.25), "0%", "25%"},
    };
    for (auto& c : cases) EXPECT_EQ(Format(c.v, c.pat), c.out) << c.pat;
    // In "dd.mm.yy hh:mm", the "mm" after "hh" reads as minutes, giving 05:06 rather than the
    // month.
    double d = DateSerial(2026, 3, 4) + TimeSerial(5, 6, 7);
    EXPECT_EQ(Format(Variant::Date(d), "mm-dd-yyyy hh:nn:ss"), "03-04-2026 05:06:07");
    EXPECT_EQ(Format(Variant::Date(d), "dd.mm.yy hh:mm"), "04.03.26 05:06");
    EXPECT_EQ(DateText(d), "03-04-2026 05:06:07");
}

// Serial 0 is 1899-12-30, so 1900-01-01 is 2. "13-45-2026" is read month first and fails.
// "04.03.2026" is read day first, giving March 4, and the missing seconds become :00.
TEST(Dates, SerialAndParse) {
    EXPECT_DOUBLE_EQ(DateSerial(1899, 12, 30), 0);
    EXPECT_DOUBLE_EQ(DateSerial(1900, 1, 1), 2);
    double s;
    ASSERT_TRUE(ParseDate("03-04-2026 05:06:07", &s));
    EXPECT_EQ(DateText(s), "03-04-2026 05:06:07");
    ASSERT_TRUE(ParseDate("2026-03-04", &s));
    EXPECT_DOUBLE_EQ(s, DateSerial(2026, 3, 4));
    ASSERT_TRUE(ParseDate("04.03.2026 10:00", &s));
    EXPECT_EQ(DateText(s), "03-04-2026 10:00:00");
    EXPECT_FALSE(ParseDate("13-45-2026", &s));
    EXPECT_FALSE(ParseDate("hello", &s));
}

// 2958466 is the day after 9999-12-31, since 2958465.99998 is still 23:59:58 on it. -657434 is
// 0100-01-01, and one day earlier overflows. -657434.5 is noon of that same day, so a negative
// serial's fraction adds time. Date texts outside the range fail to parse and give type mismatch.
// "3e6" is a number text, so it becomes a serial that overflows.
TEST(Dates, OutsideTheRuntimesRangeOverflow) {
    struct {
        Variant in;
        int error;
        const char* text;
    } cases[] = {
        {Variant(1e300), errOverflow, ""},
        {Variant(-1e300), errOverflow, ""},
        {Variant(std::numeric_limits<double>::quiet_NaN()), errOverflow, ""},
        {Variant(2958466.0), errOverflow, ""},
        {Variant(-657435.0), errOverflow, ""},
        {Variant("3e6"), errOverflow, ""},
        {Variant("1/1/10000"), errTypeMismatch, ""},
        {Variant("12/31/0099"), errTypeMismatch, ""},
        {Variant(2958465.99998), 0, "12-31-9999 23:59:58"},
        {Variant(-657434.0), 0, "01-01-0100 00:00:00"},
        {Variant(-657434.5), 0, "01-01-0100 12:00:00"},
        {Variant("12/31/9999 23:59:59"), 0, "12-31-9999 23:59:59"},
    };
    for (const auto& c : cases) {
        QString text;
        // The text is compared only when no error was raised, because text keeps its empty start
        // otherwise.
        int err = testkit::ErrorOf([&] { text = DateText(CDate(c.in)); });
        EXPECT_EQ(err, c.error) << c.in.ToString().toStdString();
        if (!err) { EXPECT_EQ(text, QString::fromLatin1(c.text)); }
    }
    // A date value built without CDate overflows where it is shown or split.
    EXPECT_EQ(testkit::ErrorOf([] { Variant::Date(3e6).ToString(); }), errOverflow);
    // DateTimeFromSerial checks the range itself rather than relying on its callers.
    EXPECT_EQ(testkit::ErrorOf([] { DateTimeFromSerial(-1e9); }), errOverflow);
    // A date pattern turns the number into a date, so an out-of-range value overflows here as
    // well.
    EXPECT_EQ(testkit::ErrorOf([] { Format(Variant(1e300), "yyyy"); }), errOverflow);
}

// Order is -1/0/1 and is checked both ways. "Zebra" sorts before "ärger" and "Ä" after "b", so
// accented letters follow "z" instead of their base letters. TextKey must be equal exactly when
// TextEqual is true.
TEST(Text, CompareIgnoresCaseForEveryLetter) {
    struct {
        const char* a;
        const char* b;
        int order;
    } cases[] = {
        {"ärger", "ÄRGER", 0}, {"Größe", "GRÖßE", 0}, {"Fräse", "FRÄSE", 0},  {"ÉCOLE", "école", 0}, {"Øre", "øRE", 0},
        {"a", "B", -1},        {"_", "a", -1},        {"Zebra", "ärger", -1}, {"abc", "ABCD", -1},   {"Ä", "b", 1},
    };
    for (const auto& c : cases) {
        const QString a = QString::fromUtf8(c.a), b = QString::fromUtf8(c.b);
        EXPECT_EQ(TextCompare(a, b), c.order) << c.a << " " << c.b;
        EXPECT_EQ(TextCompare(b, a), -c.order) << c.a << " " << c.b;
        EXPECT_EQ(TextEqual(a, b), c.order == 0);
        EXPECT_EQ(TextKey(a) == TextKey(b), c.order == 0) << c.a << " " << c.b;
    }
}

// Positions are 1-based, and the default compare is binary, so "x" is found at 4 and only Text
// finds "X" at 2. A search for "" returns 1. Replace starting at 3 drops the text before the
// start: "abcabc" becomes "cabc", then "cac". Split of "" yields no items. Trim removes blanks but
// keeps the tab. Mid past the end gives "", but a start of 0 raises invalid call.
TEST(Text, CompareSearchReplace) {
    EXPECT_TRUE(TextEqual("Machine", "MACHINE"));
    EXPECT_EQ(TextCompare("abc", "ABD"), -1);
    EXPECT_EQ(InStr("aXbx", "x", Compare::Text), 2);
    EXPECT_EQ(InStr("aXbx", "x"), 4);
    EXPECT_EQ(InStr(3, "abcabc", "a"), 4);
    EXPECT_EQ(InStr("abc", ""), 1);
    EXPECT_EQ(InStrRev("a\\b\\c", "\\"), 4);
    EXPECT_EQ(Replace("$(AppPath)\\x $(apppath)", "$(APPPATH)", "D:", 1, -1, Compare::Text), "D:\\x D:");
    EXPECT_EQ(Replace("abcabc", "b", "", 3), "cac");
    EXPECT_EQ(Split("", ";").size(), 0);
    EXPECT_EQ(Split("a;;b", ";"), (QStringList{"a", "", "b"}));
    EXPECT_EQ(Trim("  a\t "), "a\t");
    EXPECT_EQ(Mid("abcdef", 2, 3), "bcd");
    EXPECT_EQ(Mid("abc", 5), "");
    EXPECT_EQ(testkit::ErrorOf([] { Mid("abc", 0); }), errInvalidCall);
}

// Binary Like is case-sensitive and Text is not. "#" matches one digit and "?" one character,
// while "[!A-C]" excludes the range. "*" also matches nothing, and "a*c" needs the text to end in
// "c".
TEST(Text, Like) {
    struct {
        const char* t;
        const char* p;
        bool text;
        bool out;
    } cases[] = {
        {"A12.nc", "A*", false, true}, {"a12.nc", "A*", false, false}, {"a12.nc", "A*", true, true},
        {"A1", "A#", false, true},     {"AB", "A#", false, false},     {"Ax", "A?", false, true},
        {"B", "[A-C]", false, true},   {"D", "[!A-C]", false, true},   {"", "*", false, true},
        {"abc", "a*c*", false, true},  {"abcd", "a*c", false, false},
    };
    for (auto& c : cases) EXPECT_EQ(Like(c.t, c.p, c.text ? Compare::Text : Compare::Binary), c.out) << c.t << " " << c.p;
}

// The bytes round-trip through FromAnsi and ToAnsi. A character with no byte in the code page
// becomes "?".
TEST(Text, Ansi) {
    QByteArray b("\x80\xe4\x9f", 3);
    QString s = FromAnsi(b);
    EXPECT_EQ(s, QString::fromUtf8("€äŸ"));
    EXPECT_EQ(ToAnsi(s), b);
    EXPECT_EQ(ToAnsi(QString::fromUtf8("漢")), QByteArray("?"));
}

// Adding with a position of 1 puts "zero" first. Keys are case-blind, so "k1" clashes with "K1".
// Index 4 with a count of 3 raises subscript, while a missing key raises invalid call instead.
// After "k0" is removed, "K2" moves from 3 to 2.
TEST(Collection, KeysIgnoreCaseOneBased) {
    Collection c;
    c.Add(Variant("one"), "K1");
    c.Add(Variant("two"), "k2");
    c.Add(Variant("zero"), "k0", 1);
    EXPECT_EQ(c.Count(), 3);
    EXPECT_EQ(CStr(c.Item(1)), "zero");
    EXPECT_EQ(CStr(c.Item("K2")), "two");
    EXPECT_EQ(testkit::ErrorOf([&] { c.Add(Variant("x"), "k1"); }), errKeyExists);
    EXPECT_EQ(testkit::ErrorOf([&] { c.Item(4); }), errSubscript);
    EXPECT_EQ(testkit::ErrorOf([&] { c.Item("nope"); }), errInvalidCall);
    c.Remove("k0");
    EXPECT_EQ(c.IndexOf("K2"), 2);
    EXPECT_EQ(CStr(c.Item(1)), "one");
}

// Box text is the number, CRLF, then the description. Title parts are joined with " / ".
TEST(Errors, BoxTextAndTitles) {
    Error e(13, {}, "Src");
    EXPECT_EQ(e.Description(), "Type mismatch");
    EXPECT_EQ(ErrorBoxText(e), "13\r\nType mismatch");
    EXPECT_EQ(ErrorTitle("Prog", "Src", "Load"), "Prog / Src / Load");
    EXPECT_EQ(ErrorTitleBracket("Tavrel", "Main"), "Tavrel - [Main]");
}

// Add-in libraries carry their own copy of this layer: they find the one
// prompter of the process through the application object.
TEST(Prompter, OneSlotPerProcessAndAnswersForWhicheverDialogComesNext) {
    // SetPrompter also stores a pointer to a shared_ptr holding the prompter under the application
    // object's "ncsuite.prompter" property.
    auto p = std::make_shared<ScriptedPrompter>();
    SetPrompter(p);
    auto* holder =
        static_cast<std::shared_ptr<Prompter>*>(QCoreApplication::instance()->property("ncsuite.prompter").value<void*>());
    ASSERT_NE(holder, nullptr);
    EXPECT_EQ(holder->get(), p.get());
    // Answers are texts taken in queue order by whichever dialog comes next. "7" is vbNo's number
    // for the first box, and "A1" is the InputBox reply.
    p->QueueAnswer("7");
    p->QueueAnswer("A1");
    EXPECT_EQ(MsgBox("Keep?", vbYesNo, "T"), vbNo);
    EXPECT_EQ(InputBox("Name", "T", "x"), "A1");
    p->QueueAnswer("9"); // no button of a yes/no box: it declines, recorded as unexpected
    EXPECT_EQ(MsgBox("Sure?", vbYesNo, "T"), vbNo);
    EXPECT_EQ(p->unexpected, QStringList{"MsgBox: Sure? (answer '9' is no button of the box)"});
    // The refused "9" was not consumed and is still pending.
    EXPECT_EQ(p->Pending(), 1);
    EXPECT_EQ(InputBox("Number", "T", "1"), "9");        // still queued: the next dialog takes it
    EXPECT_EQ(InputBox("Unasked", "T", "proposed"), ""); // unasked: cancelled, not its proposal
    p->unexpected.clear();
    p->AllowUnexpected(true); // allowed: the defaults
    EXPECT_EQ(MsgBox("Sure?", vbYesNoCancel, "T"), vbYes);
    EXPECT_EQ(InputBox("Unasked", "T", "proposed"), "proposed");
    EXPECT_TRUE(p->unexpected.isEmpty());
    // With unexpected dialogs allowed, MsgBox gives the default button: the first one, unless a
    // vbDefaultButton flag picks another.
    EXPECT_EQ(MsgBoxDefault(vbYesNoCancel | vbDefaultButton3), vbCancel);
    EXPECT_EQ(MsgBoxButtons(vbAbortRetryIgnore), (QList<int>{vbAbort, vbRetry, vbIgnore}));
    SetPrompter(nullptr);
    EXPECT_FALSE(PrompterInstalled());
}

TEST(Prompter, ScriptedAnswersAndRecords) {
    auto p = std::make_shared<ScriptedPrompter>();
    auto prev = GetPrompter();
    SetPrompter(p);
    // QueueMsgBox queues a button value. The second box has nothing queued, so it returns vbOK but
    // counts as unexpected. shown records both boxes.
    p->QueueMsgBox(vbNo);
    EXPECT_EQ(MsgBox("Delete?", vbYesNo | vbQuestion, "T"), vbNo);
    EXPECT_EQ(MsgBox("Unasked", vbOKOnly, "T"), vbOK);
    SetPrompter(prev);
    ASSERT_EQ(p->shown.size(), 2);
    EXPECT_EQ(p->shown[0].text, "Delete?");
    EXPECT_EQ(p->shown[0].style, vbYesNo | vbQuestion);
    EXPECT_EQ(p->unexpected.size(), 1);
}

// A box without a title of its own carries the program's.
TEST(Prompter, AnEmptyTitleIsTheProgramsTitle) {
    auto p = std::make_shared<ScriptedPrompter>();
    auto prev = GetPrompter();
    SetPrompter(p);
    p->AllowUnexpected(true);
    const QString before = App().title;
    App().title.clear();
    MsgBox("unnamed program");
    App().title = QStringLiteral("Norvik");
    MsgBox("named program");
    InputBox("asked", {}, "x");
    MsgBox("own title", vbOKOnly, "Mine");
    App().title = before;
    SetPrompter(prev);
    ASSERT_EQ(p->shown.size(), 4);
    // An empty title falls back to App().title, and only if that is empty to the application name.
    // InputBox with an empty title follows the same rule.
    EXPECT_EQ(p->shown[0].title, QCoreApplication::applicationName());
    EXPECT_FALSE(p->shown[0].title.isEmpty());
    EXPECT_EQ(p->shown[1].title, "Norvik");
    EXPECT_EQ(p->shown[2].title, "Norvik");
    EXPECT_EQ(p->shown[3].title, "Mine");
}

namespace {

// An Object with no behaviour, used only to follow reference counts.
struct Probe : rt::Object {};

// One value of each kind the runtime has, with its type and text.
std::vector<rt::Variant> oneOfEachKind(const std::shared_ptr<Probe>& object, const rt::ArrayPtr& array) {
    // Covers every payload kind: none (Empty, Null), whole (Boolean, Integer, Long, Byte,
    // LongLong), double (Single, Double, Currency, Date), text (including empty), object and
    // array.
    return {rt::Variant(),
            rt::Variant::Null(),
            rt::Variant(true),
            rt::Variant::Integer(-7),
            rt::Variant::Long(70000),
            rt::Variant::Byte(200),
            rt::Variant(1LL << 40),
            rt::Variant::Single(1.5f),
            rt::Variant(2.25),
            rt::Variant::Currency(3.1234),
            rt::Variant::Date(45000.5),
            rt::Variant(QStringLiteral("text \u00e4")),
            rt::Variant(QString()),
            rt::Variant(rt::ObjectPtr(object)),
            rt::Variant(array)};
}

// Objects and arrays are compared by identity, since operator== is for scalars.
bool sameValue(const rt::Variant& a, const rt::Variant& b) {
    if (a.Type() != b.Type()) return false;
    if (a.IsObject()) return a.RawObject() == b.RawObject();
    if (a.IsArray()) return a.RawArray() == b.RawArray();
    return a == b;
}

} // namespace

// Copies, moves and assignments between any two kinds give the source's
// value and type and leave no reference behind.
TEST(Variant, CopiesMovesAndAssignmentsBetweenEveryKind) {
    auto object = std::make_shared<Probe>();
    rt::ArrayPtr array = rt::Variant::NewArray(0, 2).RawArray();
    array->At(0) = rt::Variant(QStringLiteral("element"));
    {
        const std::vector<rt::Variant> kinds = oneOfEachKind(object, array);
        // Every pair runs both assignment paths: same kind through direct assignment or memcpy,
        // and a change of kind through the copy-then-replace branch.
        for (size_t i = 0; i < kinds.size(); ++i) {
            for (size_t j = 0; j < kinds.size(); ++j) {
                SCOPED_TRACE(testing::Message() << i << " <- " << j);
                rt::Variant copied = kinds[i];
                copied = kinds[j];
                EXPECT_TRUE(sameValue(copied, kinds[j]));
                rt::Variant moved = kinds[i];
                rt::Variant source = kinds[j];
                moved = std::move(source);
                EXPECT_TRUE(sameValue(moved, kinds[j]));
                rt::Variant built(std::move(moved));
                EXPECT_TRUE(sameValue(built, kinds[j]));
            }
            rt::Variant self = kinds[i];
            self = *&self;
            EXPECT_TRUE(sameValue(self, kinds[i]));
            self = std::move(*&self);
            // After a self-move only the type is checked, since the moved-from content is not
            // pinned.
            EXPECT_EQ(self.Type(), kinds[i].Type());
        }
        // The count is 2: this test's pointer plus the one held in the list. Any count above that
        // would mean a copy left a reference behind.
        EXPECT_EQ(object.use_count(), 2); // the list's one value
    }
    EXPECT_EQ(object.use_count(), 1);
    EXPECT_EQ(array.use_count(), 1);

    // A value taken from inside the array the variable holds.
    rt::Variant holder(array);
    // After the reset, holder is the array's only owner, so assigning its own element must copy it
    // before the array is released.
    array.reset();
    holder = holder.RawArray()->At(0);
    EXPECT_EQ(holder, rt::Variant(QStringLiteral("element")));

    // Raw access checks the kind.
    EXPECT_THROW(rt::Variant(2.5).RawInt(), std::bad_variant_access);
    EXPECT_THROW(rt::Variant(1).RawString(), std::bad_variant_access);
    EXPECT_THROW(rt::Variant().RawDouble(), std::bad_variant_access);
    EXPECT_EQ(rt::Variant::Date(2.5).RawDouble(), 2.5);
    EXPECT_EQ(rt::Variant(false).RawInt(), 0);
    // RawObject on a non-object gives null rather than throwing, unlike the other raw accessors.
    EXPECT_EQ(rt::Variant(QStringLiteral("x")).RawObject(), nullptr);
}

// Texts made in shared blocks behave as texts of their own: each reads as
// QString::fromUtf8 would give it, stays terminated, survives the block and
// the texts beside it, and a change of one never shows in another.
TEST(TextBlock, TextsAreIndependentOfTheirBlockAndNeighbours) {
    // The inputs cover empty, multi-byte, exactly kLongest, one past it and an invalid byte. Each
    // must read as QString::fromUtf8 reads it.
    const QByteArray longest(TextBlock::kLongest, 'L');
    const QByteArray tooLong(TextBlock::kLongest + 1, 'T');
    const QByteArray inputs[] = {"Program000001",
                                 "",
                                 "a",
                                 "Stra\xc3\x9f"
                                 "e \xe2\x82\xac",
                                 "tab\there\r\nline",
                                 "0123456789abcdef0123456789abcdef!",
                                 longest,
                                 tooLong,
                                 "bad \xff byte"};
    std::vector<QString> made;
    {
        TextBlock block;
        // Enough rounds that the texts fill several blocks.
        for (int round = 0; round < 40; ++round)
            for (const QByteArray& in : inputs) made.push_back(block.FromUtf8(in.constData(), size_t(in.size())));
    }
    ASSERT_EQ(made.size(), 40 * std::size(inputs));
    for (size_t i = 0; i < made.size(); ++i) {
        const QByteArray& in = inputs[i % std::size(inputs)];
        ASSERT_EQ(made[i], QString::fromUtf8(in)) << i;
        // Each text must have a zero after its last character.
        ASSERT_EQ(made[i].utf16()[made[i].size()], 0) << i;
    }
    // Changes copy the text out, whatever is beside it in its block.
    made[0].append(u'X');
    // Index 10 is the second round's empty text. Index 9, the first text of that round, stays
    // "Program000001" despite the changes to index 0.
    made[1 + std::size(inputs)] = QStringLiteral("other");
    made[2][0] = u'Z';
    made[3].truncate(2);
    EXPECT_EQ(made[0], QStringLiteral("Program000001X"));
    EXPECT_EQ(made[2], QStringLiteral("Z"));
    EXPECT_EQ(made[3], QStringLiteral("St"));
    EXPECT_EQ(made[std::size(inputs)], QStringLiteral("Program000001"));
    EXPECT_EQ(made[4], QString::fromUtf8(inputs[4]));
    // The last text of a block left alone may grow where its neighbours were.
    QString survivor = made[5];
    made.clear();
    for (int i = 0; i < 300; ++i) survivor.append(u'+');
    EXPECT_EQ(survivor, QString::fromUtf8(inputs[5]) + QString(300, u'+'));
    EXPECT_EQ(survivor.utf16()[survivor.size()], 0);
}

// Repeat receives kept as well as the bytes, and afterwards kept must hold the same value. Every
// returned text must equal one of the three inputs, even after thousands of calls with fillers in
// between.
TEST(TextBlock, RepeatedValuesShareOrAreMadeAgain) {
    TextBlock block;
    QString kept, keptWide;
    const QByteArray value = "Word.Application", wide =
                                                     "Gr\xc3\xb6\xc3\x9f"
                                                     "e";
    std::vector<QString> out;
    // Many more repeats than a block holds texts, and blocks rolling over in between.
    for (int i = 0; i < 5000; ++i) {
        out.push_back(block.Repeat(kept, value.constData(), size_t(value.size())));
        out.push_back(block.Repeat(keptWide, wide.constData(), size_t(wide.size())));
        if (i % 100 == 0) out.push_back(block.FromUtf8("filler text of some length", 26));
    }
    for (const QString& s : out)
        ASSERT_TRUE(s == QString::fromUtf8(value) || s == QString::fromUtf8(wide) ||
                    s == QStringLiteral("filler text of some length"));
    EXPECT_EQ(kept, QString::fromUtf8(value));
    EXPECT_EQ(keptWide, QString::fromUtf8(wide));
    // out[3] is a later repeat of the same value. Changing out[0] must show neither there nor in
    // kept.
    out[0].replace(0, 4, QStringLiteral("Text"));
    EXPECT_EQ(out[0], QStringLiteral("Text.Application"));
    EXPECT_EQ(out[3], QString::fromUtf8(value));
    EXPECT_EQ(kept, QString::fromUtf8(value));
}
