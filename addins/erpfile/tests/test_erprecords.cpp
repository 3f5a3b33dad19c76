// The order records: one per base name, sorted without regard to case,
// values by field name.
#include <gtest/gtest.h>

#include "addins/erpfile/ClsErp.h"
#include "platform/testkit/TestKit.h"

using Dornik::ClsErp;
using Dornik::ClsErps;

TEST(ClsErps, AGraphicAndAnIniOfOneNameInAnyCaseGiveOneRecord) {
    ClsErps erps;
    erps.AddGraphic("A10");
    erps.AddIni("a10");
    erps.AddIni("B7");
    ASSERT_EQ(erps.Count(), 2);
    // Lookup ignores case, while the key keeps the spelling of the first add.
    ClsErp& a = erps.Item(QString("a10"));
    EXPECT_EQ(a.Key(), "A10"); // spelled as first found
    EXPECT_EQ(a.Item(QString("Graphic")), "1");
    EXPECT_EQ(a.Item(QString("Ini")), "1");
    ClsErp& b = erps.Item(QString("b7"));
    EXPECT_EQ(b.Item(QString("Graphic")), "0");
    EXPECT_EQ(b.Item(QString("Ini")), "1");
    EXPECT_FALSE(erps.IsItem(QString("C1")));
    // An unknown key raises error 5 instead of yielding an empty record.
    EXPECT_EQ(testkit::ErrorOf([&] { erps.Item(QString("C1")); }), 5);
}

TEST(ClsErps, KeysEnumerateInCaseBlindOrderWhateverTheInsertOrder) {
    struct Case {
        QStringList add, expected;
    };
    // Keys compare character by character without case, so m2 comes before Z10, and Z10 before z9
    // because "1" sorts before "9".
    const Case cases[] = {
        {{"B", "a", "C"}, {"a", "B", "C"}},
        {{"z9", "Z10", "a", "M", "m2", "b"}, {"a", "b", "M", "m2", "Z10", "z9"}},
        {{"E5", "E3", "E4", "E1", "E2"}, {"E1", "E2", "E3", "E4", "E5"}},
    };
    for (const Case& c : cases) {
        ClsErps erps;
        for (const QString& k : c.add) erps.AddGraphic(k);
        QStringList keys;
        for (const auto& r : erps.Records()) keys << r->Key();
        EXPECT_EQ(keys, c.expected);
        // Items by number count from 1, so 1 is the first key in sorted order.
        EXPECT_EQ(erps.Item(rt::Variant(1)).Key(), c.expected.first());
    }
    ClsErps erps;
    erps.AddGraphic("K");
    auto dup = std::make_shared<ClsErp>();
    dup->SetKey("k");
    // AddSorted refuses a key that differs from a present one only in case, raising 457.
    EXPECT_EQ(testkit::ErrorOf([&] { erps.AddSorted(dup); }), 457);
}

TEST(ClsErp, AddReplacesAValueOfTheSameNameInAnyCaseAndMovesItLast) {
    ClsErp r;
    // Add takes the value first and the name second.
    r.Add("x", "machine");
    r.Add("1", "Graphic");
    // MACHINE replaces machine, so the count stays 2 and the new value moves behind Graphic's, as
    // Values shows.
    r.Add("y", "MACHINE");
    EXPECT_EQ(r.Count(), 2);
    EXPECT_EQ(r.Item(QString("Machine")), "y");
    EXPECT_EQ(r.Values(), (QList<QString>{"1", "y"}));
    EXPECT_EQ(r.Item(rt::Variant(2)), "y");
    EXPECT_FALSE(r.IsItem(QString("missing")));
    EXPECT_FALSE(r.IsItem(rt::Variant(3)));
    EXPECT_EQ(testkit::ErrorOf([&] { r.Remove(QString("missing")); }), 5);
    // Number 1 is now Graphic's "1", which is what gets removed.
    r.Remove(rt::Variant(1));
    EXPECT_EQ(r.Count(), 1);
}
