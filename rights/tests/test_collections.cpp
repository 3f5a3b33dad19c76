// The rights collections: keys without regard to case, the first entry of a
// name kept, positions and keys as indexes, missing entries as 0 or false.
#include <gtest/gtest.h>

#include "platform/rt/Error.h"
#include "rights/clsRights.h"

using namespace rights;

// A later Add of a name already present, in any case, is dropped: "PRINT" leaves the count at 2
// and the value at 3. Positions start at 1, so Item(2) is "Open", and position 5 throws rt::Error
// while IsItem(5) only answers false.
TEST(Collections, ActionsKeepTheFirstEntryOfAName) {
    clsActions a;
    a.Add("Print", 3);
    a.Add("PRINT", 8);
    a.Add("Open", 1);
    EXPECT_EQ(a.Count(), 2);
    EXPECT_EQ(a.Item(QString("print")).Value, 3);
    EXPECT_EQ(a.Item(2).Name, "Open");
    EXPECT_TRUE(a.IsItem(QString("OPEN")));
    EXPECT_FALSE(a.IsItem(5));
    EXPECT_THROW(a.Item(5), rt::Error);
    a.Remove(QString("missing"));
    a.Remove(QString("print"));
    EXPECT_EQ(a.Count(), 1);
    EXPECT_EQ(a.Item(QString("open")).Value, 1);
}

TEST(Collections, GroupValuesAddOnWriteAndReadZeroWhenMissing) {
    clsGroups g;
    // Reading a missing group answers 0 without adding it, as the count of 0 right after shows.
    EXPECT_EQ(g.Value(QString("Gast")), 0);
    EXPECT_EQ(g.Count(), 0);
    g.SetValue(QString("Gast"), 4);
    g.SetValue(QString("gast"), 8);
    EXPECT_EQ(g.Count(), 1);
    EXPECT_EQ(g.Item(1).Name, "Gast");
    EXPECT_EQ(g.Value(QString("GAST")), 8);
    for (const char* n : {"b", "a", "c"}) g.SetValue(QString(n), 1);
    QStringList order;
    for (const clsGroup& e : g) order << e.Name;
    EXPECT_EQ(order, QStringList({"Gast", "b", "a", "c"}));
    // Removing "b" moves each later entry up one place, so "a" goes from position 3 to 2.
    g.Remove(QString("b"));
    EXPECT_EQ(g.Value(QString("a")), 1);
    EXPECT_EQ(g.Item(2).Name, "a");
}
