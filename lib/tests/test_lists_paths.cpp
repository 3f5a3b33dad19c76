// The pattern form of the list test, PurgePath and the section names of an
// INI file.
#include <gtest/gtest.h>

#include "lib/clsFso.h"
#include "lib/mdlIniFile.h"
#include "lib/mdlString.h"
#include "platform/testkit/TestKit.h"

namespace {

using mdlString::ListMatch;

TEST(InList, SubstringAndPatternForms) {
    struct Case {
        const char* text;
        const char* list;
        bool substring;
        bool pattern;
    } cases[] = {
        {"nc1", "nc", true, false},
        {"nc1", "nc*", false, true},
        {"NC1", "xx;Nc?", false, true},
        {"nc", "nc", true, true},
        {"n7", "n#", false, true},
        {"nx", "n#", false, false},
        {"nc", "[a-m]c;[!a-m]c", false, true},
        {"dat", ";;", false, false},
        {"dat", "", false, false},
        {"", "*", false, true},
        {"a.b", "a?b", false, true},
        {"abc", "b", true, false},
    };
    // The substring form is true when a list entry occurs in the text. The pattern form matches
    // the whole text against each semicolon-separated entry without regard to case: * matches any
    // run, ? one character, # one digit, and [a-m] or [!a-m] a character class. Empty entries
    // match nothing.
    for (const Case& c : cases) {
        EXPECT_EQ(mdlString::InList(c.text, c.list), c.substring) << c.text << " in " << c.list;
        EXPECT_EQ(mdlString::InList(c.text, c.list, ListMatch::Pattern), c.pattern) << c.text << " like " << c.list;
    }
}

TEST(PurgePath, DoubledBackslashesCollapseBehindTheFirstTwo) {
    clsFso fso;
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"\\\\srv\\\\share\\a", "\\\\srv\\share\\a"},
        {"D:\\Jobs\\\\\\\\A1\\\\x.nc", "D:\\Jobs\\A1\\x.nc"},
        {"\\\\", "\\\\"},
        {"ab", "ab"},
        {"\\\\\\x", "\\\\\\x"},
        {"D:\\a\\..\\b", "D:\\a\\..\\b"},
        {"/srv/a", "/srv/a"},
    };
    // Runs of backslashes collapse to one after the first two characters, so a UNC prefix
    // survives; .. and forward slashes are left as they are.
    for (const Case& c : cases) EXPECT_EQ(fso.PurgePath(c.in), QString::fromUtf8(c.out)) << c.in;
}

TEST(ReadIniSectionNames, SectionsInFileOrderWithoutEmptyNames) {
    testkit::TempDir dir;
    const QString d = dir.Mkdir("d");
    testkit::PlatformSettings settings{dir, "[Drives]\nD=" + d + "\n"};
    dir.WriteAnsi("d/m.txt", "[CNC1]\nDestination=x\n[]\nA=1\n[ Laser 2 ]\n; [Comment]\n[cnc1]\n");
    // Names come in file order with outer blanks trimmed. An empty [] and a commented line are
    // skipped, and names that differ only in case are both kept.
    EXPECT_EQ(mdlIniFile::ReadIniSectionNames("D:\\m.txt"), (QStringList{"CNC1", "Laser 2", "cnc1"}));
    EXPECT_TRUE(mdlIniFile::ReadIniSectionNames("D:\\missing.txt").isEmpty());
    EXPECT_TRUE(mdlIniFile::ReadIniSectionNames("X:\\unmapped.txt").isEmpty());

    // the names that fit the profile buffer of 32,767 characters
    QString many;
    for (int i = 0; i < 4000; ++i) many += QStringLiteral("[Target%1]\n").arg(i, 4, 10, QChar(u'0'));
    dir.WriteAnsi("d/many.txt", many);
    const QStringList names = mdlIniFile::ReadIniSectionNames("D:\\many.txt");
    // Each name, Target plus four zero-padded digits, takes 10 characters and a null, 11 in all.
    // The buffer keeps one more null to end the list, so 32766 / 11 = 2978 names fit.
    EXPECT_EQ(names.size(), 32766 / 11);
    EXPECT_EQ(names.first(), "Target0000");
}

} // namespace
