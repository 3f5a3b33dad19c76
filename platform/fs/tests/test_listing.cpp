/*
 * Tests MatchPattern's Windows-style wildcard rules and ReadDir's entry names and folder flags.
 * "*.*" matches names with or without a dot, "*." only names without an extension, and "A12.*"
 * also matches a bare A12. '?' matches one character or none before a dot, and matching ignores
 * case, non-ASCII letters included.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/fs/Listing.h"
#include "platform/testkit/TestKit.h"

using fs::MatchPattern;

TEST(Wildcard, WindowsRules) {
    struct Case {
        const char* name;
        const char* pattern;
        bool match;
    } cases[] = {
        {"A12.nc", "*.*", true},       {"README", "*.*", true},       {".hidden", "*.*", true},
        {"README", "*.", true},        {"A12.nc", "*.", false},       {"Suite.Pro", "*.", false},
        {"A12", "A12.*", true},        {"A12.nc", "A12.*", true},     {"A12.b.nc", "A12.*", true},
        {"A123.nc", "A12.*", false},   {"a12.NC", "*.nc", true},      {"A12.ncx", "*.nc", false},
        {"Layout.dsl", "*.DSL", true}, {"x.dsl.bak", "*.dsl", false}, {"A1.nc", "A?.nc", true},
        {"A.nc", "A?.nc", true},       {"AB1.nc", "A?.nc", false},    {"A", "A??", true},
        {"ABCD", "A??", false},        {"name", "", false},           {"abc", "*", true},
        {"abcabd", "*abd", true},      {"abcab", "*abd", false},      {"Ärger.txt", "ä*.TXT", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MatchPattern(QString::fromUtf8(c.name), QString::fromUtf8(c.pattern)), c.match) << c.name << " ~ " << c.pattern;
}

TEST(ReadDir, TypesLinksAndVanishedEntries) {
    testkit::TempDir t;
    t.Write("f.txt", "x");
    t.Mkdir("sub");
    ASSERT_EQ(::symlink("sub", QFile::encodeName(t.File("linkdir")).constData()), 0);
    ASSERT_EQ(::symlink("nowhere", QFile::encodeName(t.File("dangling")).constData()), 0);
    QList<fs::DirEntry> e;
    // A link to a folder counts as a folder and the dangling link is left out. A missing folder
    // returns false and leaves the list empty.
    ASSERT_TRUE(fs::ReadDir(t.Path(), &e));
    QMap<QString, bool> dirs;
    for (const auto& d : e) dirs[d.name] = d.isDir;
    EXPECT_EQ(dirs.keys(), (QStringList{"f.txt", "linkdir", "sub"}));
    EXPECT_FALSE(dirs["f.txt"]);
    EXPECT_TRUE(dirs["sub"]);
    EXPECT_TRUE(dirs["linkdir"]);
    EXPECT_FALSE(fs::ReadDir(t.File("missing"), &e));
    EXPECT_TRUE(e.isEmpty());
}
