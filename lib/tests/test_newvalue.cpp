// Next free job keys: the increment rule, the digit-string arithmetic and
// the three proposal methods over a real job database.
#include <gtest/gtest.h>

#include "JobDbFixture.h"
#include "lib/mdlArithmeticBigNumbers.h"
#include "lib/mdlNewValue.h"
#include "lib/mdlTxtFile.h"

using namespace mdlArithmeticBigNumbers;
using mdlNewValue::IncrementString;

// Only the end of the key changes. A final letter steps within its case, but 'Z' or 'z' appends
// 'A' or 'a' instead of carrying ("AZ" becomes "AZA"). A final digit run grows as a number and
// keeps its zero-padded width: "A09" becomes "A10" and "0099" becomes "0100". A carry past all
// nines widens the run: "999" becomes "1000". In "12.5" only the last run changes. A
// non-alphanumeric end appends "A", and empty text stays empty.
TEST(NewValue, IncrementStringTable) {
    const std::pair<const char*, const char*> cases[] = {
        {"A", "B"},     {"AY", "AZ"},     {"AZ", "AZA"},    {"az", "aza"},   {"A9", "A10"},
        {"A09", "A10"}, {"A099", "A100"}, {"0099", "0100"}, {"999", "1000"}, {"12.5", "12.6"},
        {"X-", "X-A"},  {"", ""},         {"a", "b"},       {"y", "z"},      {"Z", "ZA"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(IncrementString(in), out) << in;
}

// Trailing digits are dropped from lower ("AB12" gives "AB"). An all-letter key keeps its whole
// text as lower, while its pattern is built from the key without its last letter. An all-digit key
// gives the number without leading zeros and no pattern at all.
TEST(NewValue, IncrementRangeAndEscapedStem) {
    struct Case {
        const char *value, *lower, *pattern;
    };
    const Case cases[] = {{"AB12", "AB", "AB*"},
                          {"ABC", "ABC", "AB*"},
                          {"0042", "42", ""},
                          {"", "", ""},
                          // wildcards of the stem match only themselves
                          {"A[1", "A[", "A[[]*"},
                          {"A#B", "A#B", "A[#]*"},
                          {"?*7", "?*", "[?][*]*"}};
    for (const Case& c : cases) {
        QString lower, pattern;
        mdlNewValue::GetIncrementRange(c.value, lower, pattern);
        EXPECT_EQ(lower, c.lower) << c.value;
        EXPECT_EQ(pattern, c.pattern) << c.value;
    }
}

// Normalize keeps digits plus a minus sign only at the front, so "1-2" gives "12". It strips
// leading zeros and turns "-0", "-" and empty text into "0". Compare returns 1 when the first
// number is larger, 2 when the second is, and 0 when they are equal. Since -12 < -9, the second
// case gives 2. Add handles signs and any length. Unlike Normalize, Add raises 13 on a non-digit
// rather than filtering it. PadLeft pads to the mask width and never shortens.
TEST(NewValue, BigNumbers) {
    const std::pair<const char*, const char*> norm[] = {{"-007", "-7"}, {"a1b2", "12"}, {"1-2", "12"},
                                                        {"-0", "0"},    {"-", "0"},     {"", "0"}};
    for (const auto& [in, out] : norm) EXPECT_EQ(BigNumbersNormalize(in), out) << in;
    struct Cmp {
        const char *a, *b;
        int r;
    };
    for (const Cmp& c : {Cmp{"12", "9", 1}, Cmp{"-12", "-9", 2}, Cmp{"-5", "3", 2}, Cmp{"7", "7", 0}})
        EXPECT_EQ(BigNumbersCompare(c.a, c.b), c.r) << c.a << " " << c.b;
    struct Add {
        const char *a, *b, *sum;
    };
    for (const Add& c :
         {Add{"999", "1", "1000"}, Add{"009", "1", "10"}, Add{"-5", "3", "-2"}, Add{"5", "-5", "0"}, Add{"-7", "-8", "-15"},
          Add{"", "", "0"},
          Add{"123456789012345678901234567890", "987654321098765432109876543210", "1111111110111111111011111111100"}})
        EXPECT_EQ(BigNumbersAdd(c.a, c.b), c.sum) << c.a << " + " << c.b;
    EXPECT_EQ(BigNumbersPadLeft("42", "000000"), "000042");
    EXPECT_EQ(BigNumbersPadLeft("1234567", "000"), "1234567");
    EXPECT_EQ(testkit::ErrorOf([] { BigNumbersAdd("1x", "1"); }), 13);
}

// Keys adds one job per pair; a nullptr program number is stored as Null. Settings rewrites the
// [MARBRIN] section between proposals. In propose, the second argument chooses whether file names,
// program numbers or both count as taken.
class NewValueDb : public JobDbFixture {
protected:
    void SetUp() override {
        JobDbFixture::SetUp();
        Machine("M1", "D:\\jobs", "D:\\nc");
    }
    void Keys(std::initializer_list<std::pair<const char*, const char*>> rows) {
        for (const auto& [file, number] : rows)
            Job(file, "M1", {{"ProgramNumber", number ? rt::Variant(QString::fromUtf8(number)) : rt::Variant::Null()}});
    }
    void Settings(const QString& marbrin) { dir.WriteAnsi("d/cfg/host.ini", "[MARBRIN]\n" + marbrin); }
    mdlNewValue::Source src() const { return {dbName, 0, iniFile}; }
    QString propose(const QString& start, int columns) { return mdlNewValue::GetNewStrValue(src(), start, columns); }
};

// AutoValueType 2 follows the highest numeric key and ignores the start value. Of 41, 9 and K7,
// the highest number is 41, so 42 is proposed. NumericLength 6 zero-pads that to "000042", while a
// length shorter than the number leaves it unchanged.
TEST_F(NewValueDb, HighestNumericAndHighestText) {
    Keys({{"41", "P1"}, {"9", "P2"}, {"K7", "P3"}});
    Settings("AutoValueType=2\n");
    EXPECT_EQ(propose("ignored", mdlNewValue::KeysFilename), "42");
    Settings("AutoValueType=2\nAutoValueNumericLength=6\n");
    EXPECT_EQ(propose("", mdlNewValue::KeysFilename), "000042");
    Settings("AutoValueType=2\nAutoValueNumericLength=1\n");
    EXPECT_EQ(propose("", mdlNewValue::KeysFilename), "42");
    // no numeric program number: nothing to follow
    Settings("AutoValueType=2\n");
    EXPECT_EQ(propose("", mdlNewValue::KeysProgramNumber), "");
}

// AutoValueType 1 follows the highest key by text order. Among "A12", "B7" and "100", "B7" sorts
// last, giving "B8". Over both columns "K5" sorts last, giving "K6", since "100" is compared as
// text. Type 3 raises errInvalidCall.
TEST_F(NewValueDb, HighestTextOverBothColumnsSeesNumbers) {
    Keys({{"A12", "100"}, {"B7", "K5"}, {"100", nullptr}});
    Settings("AutoValueType=1\n");
    EXPECT_EQ(propose("", mdlNewValue::KeysFilename), "B8");
    EXPECT_EQ(propose("", mdlNewValue::KeysBoth), "K6");
    Settings("AutoValueType=3\n");
    EXPECT_EQ(testkit::ErrorOf([&] { propose("A1", mdlNewValue::KeysFilename); }), rt::errInvalidCall);
}

// Type 0 steps from the start value to the first free key. From AB12, AB13 and AB14 are taken, so
// AB15 is proposed; AC15 has another stem. From "ab9", "ab10" collides with AB10 regardless of
// case, giving "ab11", which is upper-cased when KeyValueUpperAndLowerCase=1.
TEST_F(NewValueDb, NextFreeAfterTheStartValue) {
    Keys({{"AB13", "x1"}, {"AB14", "x2"}, {"AB16", "x3"}, {"AC15", "x4"}, {"AB10", "x5"}});
    Settings("AutoValueType=0\n");
    EXPECT_EQ(propose("AB12", mdlNewValue::KeysFilename), "AB15");
    EXPECT_EQ(propose("ab9", mdlNewValue::KeysFilename), "ab11");
    Settings("AutoValueType=0\nKeyValueUpperAndLowerCase=1\n");
    EXPECT_EQ(propose("ab9", mdlNewValue::KeysFilename), "AB11");
    Settings("AutoValueType=0\n");
    // taken program numbers count with both columns
    Keys({{"Q1", "AB15"}});
    // With AB15 now a program number, both AB15 and AB16 are taken, giving AB17. An empty start
    // gives empty text.
    EXPECT_EQ(propose("AB12", mdlNewValue::KeysBoth), "AB17");
    EXPECT_EQ(propose("", mdlNewValue::KeysBoth), "");
}

TEST_F(NewValueDb, TakenKeysFromBothColumnsInAnyOrderAndCase) {
    // The two columns come as two sorted runs that interleave, a key taken in
    // both counts once, and a carry past nines changes the text order of the
    // candidates: the search must not rely on either.
    Keys({{"AB098", "ab101"}, {"ab099", "AB100"}, {"Ab103", "AB099"}, {"AB102", "aB098"}, {"AB105", "AB104"}});
    Keys({{"Zä1", "AB999"}, {"ZÄ2", "AB1000"}, {"AB1001", "zä3"}});
    Settings("AutoValueType=0\n");
    // Taken across both columns, ignoring case: file names AB098, ab099, Ab103, AB102, AB105 and
    // program numbers ab101, AB100, AB099, aB098, AB104. Together these cover AB098 to AB105, so
    // AB106 is proposed. File names alone leave AB100 free, and program numbers alone leave AB102
    // free. From AB998, AB999 and AB1000 are program numbers and AB1001 is a file name, giving
    // AB1002.
    EXPECT_EQ(propose("AB097", mdlNewValue::KeysBoth), "AB106");
    EXPECT_EQ(propose("AB097", mdlNewValue::KeysFilename), "AB100");
    EXPECT_EQ(propose("AB097", mdlNewValue::KeysProgramNumber), "AB102");
    EXPECT_EQ(propose("AB998", mdlNewValue::KeysBoth), "AB1002");
    // non-ASCII keys take the general fold
    EXPECT_EQ(propose("zä0", mdlNewValue::KeysBoth), "zä4");
    EXPECT_EQ(propose("ZÄ0", mdlNewValue::KeysFilename), "ZÄ3");
}

// Files are AB001 to AB020, with multiples of 5 in lower case and Q7 in place of AB007. Program
// numbers are the same keys with X12 in place of AB012. Every AB001 to AB020 is taken in some
// column, so both columns give AB021. File names alone free AB007 and program numbers alone free
// AB012. From AB029, AB030 is a file name, giving AB031.
TEST_F(NewValueDb, MirroredProgramNumbersCountOnceAndOthersStillCount) {
    // Program numbers mostly repeat their file names; the ones that do not,
    // and one only the program number holds, must all still count.
    for (int i = 1; i <= 20; ++i) {
        // The index is zero-padded to three digits, so i=7 gives "AB007".
        const QByteArray key = QStringLiteral("AB%1").arg(i, 3, 10, QLatin1Char('0')).toLatin1();
        const QByteArray file = i == 7 ? QByteArray("Q7") : i % 5 == 0 ? key.toLower() : key;
        const QByteArray number = i == 12 ? QByteArray("X12") : key;
        Keys({{file.constData(), number.constData()}});
    }
    Keys({{"AB030", "ab002"}});
    Settings("AutoValueType=0\n");
    EXPECT_EQ(propose("AB000", mdlNewValue::KeysBoth), "AB021");
    EXPECT_EQ(propose("AB000", mdlNewValue::KeysFilename), "AB007");
    EXPECT_EQ(propose("AB000", mdlNewValue::KeysProgramNumber), "AB012");
    EXPECT_EQ(propose("AB029", mdlNewValue::KeysBoth), "AB031");
}

TEST_F(NewValueDb, NumericStartCountsByText) {
    Keys({{"0043", "y1"}, {"0044", "y2"}});
    Settings("AutoValueType=0\n");
    // The all-digit start is stepped as text: 0043 and 0044 are taken, so "0045" keeps its leading
    // zeros, unlike type 2's "42".
    EXPECT_EQ(propose("0042", mdlNewValue::KeysFilename), "0045");
}

TEST_F(NewValueDb, WildcardsInTheStemAreLiteral) {
    // Unescaped, "[" ended the scan with a pattern error and "#" asked for a
    // digit, so a taken A#13 was proposed again.
    Keys({{"A[13", "z1"}, {"A#13", "z2"}, {"A113", "z3"}});
    Settings("AutoValueType=0\n");
    // A[13 is taken, giving A[14. For A#12, A113 does not stand in for A#13, which is taken, so
    // A#14 follows.
    EXPECT_EQ(propose("A[12", mdlNewValue::KeysFilename), "A[14");
    EXPECT_EQ(propose("A#12", mdlNewValue::KeysFilename), "A#14");
}

// The value is bound as a parameter, so its single and double quotes need no escaping. The count
// on "o'neil" shows the match ignores letter case.
TEST_F(NewValueDb, CountWithBoundValue) {
    Keys({{"O'Neil", "it's \"quoted\""}});
    auto db = dao::DBEngine().OpenDatabase(dbName);
    EXPECT_EQ(mdlNewValue::GetSqlCount(*db, "SELECT Count(*) FROM DATA WHERE ProgramNumber = ?", {"it's \"quoted\""}, 0), 1);
    EXPECT_EQ(mdlNewValue::GetSqlCount(*db, "SELECT Count(*) FROM DATA WHERE Filename = ?", {"o'neil"}, 0), 1);
    db->Close();
}

// The first write turns the non-ASCII letter into one byte and ends the file with CRLF. The
// shorter second write replaces the whole file rather than overwriting its start. A missing folder
// raises errPathNotFound.
TEST_F(NewValueDb, TxtFileWriteReplacesWholeFile) {
    const QString f = "D:\\out\\cmd.txt";
    dir.Mkdir("d/out");
    mdlTxtFile::TxtFileWrite(f, QString::fromUtf8("first line\r\nzweite Zeile \xc3\xa4"));
    EXPECT_EQ(testkit::ReadAll(host("out/cmd.txt")), QByteArray("first line\r\nzweite Zeile \xe4\r\n"));
    mdlTxtFile::TxtFileWrite(f, "short");
    EXPECT_EQ(testkit::ReadAll(host("out/cmd.txt")), QByteArray("short\r\n"));
    EXPECT_EQ(testkit::ErrorOf([&] { mdlTxtFile::TxtFileWrite("D:\\missing\\x.txt", "x"); }), rt::errPathNotFound);
}
