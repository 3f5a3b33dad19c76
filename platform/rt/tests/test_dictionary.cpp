// The text-compare dictionary: insertion order, case-blind keys, the first
// spelling kept, and Item adding what it reads.
#include <gtest/gtest.h>

#include "platform/rt/TextDictionary.h"

using rt::TextDictionary;

// Adding "name" after "Name" fails, and reads in any case find the first spelling. The key with
// "Ä" is looked up as "ä", so case folding covers letters beyond ASCII. Set on an existing key
// changes only its value and keeps its place. Set on a new key appends it, as the expected order
// shows.
TEST(TextDictionary, KeysAreCaseBlindAndKeepTheirOrder) {
    TextDictionary d;
    EXPECT_TRUE(d.Add("Name", "A"));
    EXPECT_FALSE(d.Add("name", "B"));
    EXPECT_TRUE(d.Add("$(LT_KONFI\\Ä)", "x"));
    EXPECT_TRUE(d.Add("Other", "o"));
    EXPECT_EQ(d.Value("NAME"), "A");
    EXPECT_EQ(d.Value("$(lt_konfi\\ä)"), "x");
    EXPECT_TRUE(d.Exists("other"));
    EXPECT_FALSE(d.Exists("none"));
    d.Set("NAME", "C");
    d.Set("New", "n");
    const QList<QPair<QString, QString>> want{{"Name", "C"}, {"$(LT_KONFI\\Ä)", "x"}, {"Other", "o"}, {"New", "n"}};
    EXPECT_EQ(d.Items(), want);
}

// Value reads without adding. Item on a missing key inserts it with an empty value, so Count goes
// from 0 to 1.
TEST(TextDictionary, ItemAddsAMissingKeyValueDoesNot) {
    TextDictionary d;
    EXPECT_EQ(d.Value("a"), "");
    EXPECT_EQ(d.Count(), 0);
    EXPECT_EQ(d.Item("A"), "");
    ASSERT_EQ(d.Count(), 1);
    EXPECT_TRUE(d.Exists("a"));
    // the key read first is the one that stays
    EXPECT_FALSE(d.Add("a", "late"));
    EXPECT_EQ(d.Items()[0].first, "A");
}

// After "B" goes, a second Remove in the other case fails, and "c" and "d" are still found. Set
// then updates "d" in place at the end.
TEST(TextDictionary, RemoveKeepsTheLaterKeysFindable) {
    TextDictionary d;
    for (const char* k : {"a", "b", "c", "d"}) d.Add(k, QString(k).toUpper());
    EXPECT_TRUE(d.Remove("B"));
    EXPECT_FALSE(d.Remove("b"));
    EXPECT_EQ(d.Value("c"), "C");
    EXPECT_EQ(d.Value("d"), "D");
    d.Set("d", "D2");
    EXPECT_EQ(d.Items().last(), (QPair<QString, QString>{"d", "D2"}));
    d.Clear();
    EXPECT_EQ(d.Count(), 0);
    EXPECT_FALSE(d.Exists("a"));
}
