/*
 * Exercises the record and collection classes through the test records of RecordFixture: field
 * access by name with type conversion, keyed and positional lookup, the wrapping text search, the
 * multi-field sort, batch adds, and loading and saving through the XML table file. The Collection
 * fixture sets the program name used in error box titles and provides a temporary folder and a
 * scripted prompter that records every box. Sort results are checked against insertionSort, a
 * direct reading of the insertion rule. The last tests cover the table-state check: a save is
 * refused when the table in the file changed after the load, and four child processes adding to
 * one file must lose no record whose save succeeded.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QRandomGenerator>
#include <QStringList>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

#include "RecordFixture.h"
#include "lib/clsLocalCalls.h"
#include "lib/mdlProperties.h"
#include "platform/rt/Error.h"
#include "platform/rt/Text.h"
#include "platform/testkit/TestKit.h"

namespace {

// Lists the Key field of each record in collection order, the form that most expectations compare
// against.
QStringList keysOf(const clsRecordCollection& c) {
    QStringList out;
    for (const auto& r : c) out << r->Property("Key").ToString();
    return out;
}

// Adds one MakeItem per key with the other fields at their defaults; a keyed collection drops a
// key it already holds.
template <class C>
void fill(C& c, const QStringList& keys) {
    for (const QString& k : keys) c.Add(MakeItem(k));
}

class Collection : public ::testing::Test {
protected:
    // The program name appears in error box titles such as "Tavrel / Tavrel / XmlWriteTable"
    // below, so it is fixed here and cleared in TearDown.
    void SetUp() override { mdlProperties::SetExeNameOverride(QStringLiteral("Tavrel")); }
    void TearDown() override { mdlProperties::SetExeNameOverride({}); }
    testkit::TempDir dir_;
    testkit::ScriptedPrompterScope prompter_;
};

} // namespace

TEST_F(Collection, RecordPropertiesByName) {
    clsTestItem r;
    // Field names match in any letter case, and a String field starts as empty text.
    EXPECT_EQ(r.Property("key"), rt::Variant(""));
    EXPECT_EQ(r.Property("WinStyle").Type(), rt::VarType::Integer);
    // Text given to a field is converted to the field's declared type: "7" becomes Integer 7, and
    // "True" becomes Boolean true.
    r.SetProperty("WINSTYLE", "7");
    EXPECT_EQ(r.Property("WinStyle"), rt::Variant::Integer(7));
    r.SetProperty("Active", "True");
    EXPECT_EQ(r.Property("Active"), rt::Variant(true));
    r.SetKey("word");
    // Upper comes from ReadComputed on Key, so it can be read, but setting it raises error 383.
    EXPECT_EQ(r.Property("Upper"), rt::Variant("WORD"));
    EXPECT_TRUE(r.HasProperty("upper"));
    EXPECT_FALSE(r.HasProperty("Colour"));
    EXPECT_EQ(testkit::ErrorOf([&] { r.Property("Colour"); }), rt::errNoSuchMember);
    EXPECT_EQ(testkit::ErrorOf([&] { r.SetProperty("Upper", "x"); }), 383);
    EXPECT_EQ(testkit::ErrorOf([&] { r.SetProperty("WinStyle", "abc"); }), rt::errTypeMismatch);
    // 40000 does not fit a 16-bit Integer, so the set raises an overflow.
    EXPECT_EQ(testkit::ErrorOf([&] { r.SetProperty("WinStyle", 40000); }), rt::errOverflow);
    EXPECT_EQ(r.Property("WinStyle"), rt::Variant::Integer(7)); // a failed set changes nothing
    // Keys lists the schema's stored fields in order, without the computed Upper.
    EXPECT_EQ(clsTestItems().Keys(), "Key;WinStyle;Active;Changed;Size;Count;Note");
}

TEST_F(Collection, KeyedAddItemIsItemRemove) {
    clsTestItems c;
    EXPECT_TRUE(c.Add(MakeItem("Word", 1)));
    EXPECT_TRUE(c.Add(MakeItem("Excel", 2)));
    EXPECT_FALSE(c.Add(MakeItem("WORD", 3))); // a taken key, any letter case
    EXPECT_FALSE(c.Add(nullptr));
    EXPECT_TRUE(c.Add(MakeItem("", 4))); // no key: reachable by position
    EXPECT_TRUE(c.Add(MakeItem("", 5)));
    ASSERT_EQ(c.Count(), 4);
    // Item takes text as a key in any letter case and a number as a 1-based position; Excel was
    // added second.
    EXPECT_EQ(c.Item("word")->Property("WinStyle"), rt::Variant::Integer(1));
    EXPECT_EQ(c.Item(2)->Key(), "Excel");
    EXPECT_TRUE(c.IsItem("EXCEL"));
    EXPECT_TRUE(c.IsItem(4));
    // None of these finds a record: an unknown key, positions 0 and 5 outside 1..4, empty text,
    // and Empty and Null values; Remove with them leaves the count at 4.
    for (const rt::Variant& missing :
         {rt::Variant("Access"), rt::Variant(0), rt::Variant(5), rt::Variant(""), rt::Variant(), rt::Variant::Null()}) {
        EXPECT_FALSE(c.IsItem(missing));
        EXPECT_EQ(c.Item(missing), nullptr);
        c.Remove(missing);
    }
    EXPECT_EQ(c.Count(), 4);
    c.Remove("WORD");
    EXPECT_FALSE(c.IsItem("Word"));
    // Removal moves later records up, so Excel goes from position 2 to 1.
    EXPECT_EQ(c.Item(1)->Key(), "Excel");
    c.Remove(1);
    EXPECT_FALSE(c.IsItem("Excel"));
    EXPECT_EQ(c.Count(), 2);

    // A collection without a key property reaches records by position only.
    clsTestRows rows;
    fill(rows, {"a", "a"});
    EXPECT_EQ(rows.Count(), 2);
    // Without a key property, duplicate keys are kept and text does not look up a record.
    EXPECT_FALSE(rows.IsItem("a"));
}

TEST_F(Collection, FindWrapsAroundFromTheStartRow) {
    clsTestRows c;
    fill(c, {"none here", "xyABCdef", "nothing", "zzz"});
    // row and pos are 1-based, and the search starts at pos in that row; a match updates both.
    // From row 2 pos 5 no abc follows, so the search goes through rows 3, 4 and 1, wraps back to
    // row 2, and matches ABC at 3 in any letter case.
    int32_t row = 2, pos = 5;
    EXPECT_TRUE(c.Find("Key", "abc", row, pos));
    EXPECT_EQ(row, 2);
    EXPECT_EQ(pos, 3);
    // The same place again finds the same match; behind it, it wraps to it.
    EXPECT_TRUE(c.Find("Key", "abc", row, pos));
    EXPECT_EQ(pos, 3);
    pos = 4;
    EXPECT_TRUE(c.Find("Key", "ABC", row, pos));
    EXPECT_EQ(row, 2);
    EXPECT_EQ(pos, 3);
    row = 3, pos = 0;
    EXPECT_TRUE(c.Find("Key", "HERE", row, pos));
    EXPECT_EQ(row, 1);
    EXPECT_EQ(pos, 6);
    row = 1, pos = 0;
    EXPECT_TRUE(c.Find("Key", "z", row, pos));
    EXPECT_EQ(row, 4);
    EXPECT_EQ(pos, 1);
    row = 3, pos = 2;
    // Without a match, row and pos keep their values.
    EXPECT_FALSE(c.Find("Key", "missing", row, pos));
    EXPECT_EQ(row, 3);
    EXPECT_EQ(pos, 2);
    // A number is searched as its text.
    c.Item(3)->SetProperty("Count", 12345);
    row = 1, pos = 0;
    EXPECT_TRUE(c.Find("Count", 34, row, pos));
    EXPECT_EQ(row, 3);
    EXPECT_EQ(pos, 3);
}

TEST_F(Collection, FindErrorsReachTheCaller) {
    clsTestRows c;
    fill(c, {"a", "b"});
    int32_t row = 0, pos = 0;
    // Row 0 raises a subscript error, a negative pos an invalid call, and an unknown field name
    // no-such-member.
    EXPECT_EQ(testkit::ErrorOf([&] { c.Find("Key", "a", row, pos); }), rt::errSubscript);
    row = 1, pos = -1;
    EXPECT_EQ(testkit::ErrorOf([&] { c.Find("Key", "a", row, pos); }), rt::errInvalidCall);
    row = 1, pos = 0;
    EXPECT_EQ(testkit::ErrorOf([&] { c.Find("Colour", "a", row, pos); }), rt::errNoSuchMember);
    row = 5, pos = 0;
    // Row 5 is not checked before the search starts: x is found nowhere and raises errSubscript,
    // while b is found at row 2 first.
    EXPECT_EQ(testkit::ErrorOf([&] { c.Find("Key", "x", row, pos); }), rt::errSubscript);
    EXPECT_TRUE(c.Find("Key", "b", row, pos)); // found before the missing row is reached
    EXPECT_EQ(row, 2);
}

TEST_F(Collection, SortFollowsTheInsertionRule) {
    struct Rec {
        const char* key;
        const char* note; // group
        int size;
        bool active;
    };
    // Keys never tie here, but Note, Size and Active do, which shows where equal records land.
    const Rec recs[] = {
        {"b", "g2", 3, false}, {"C", "g1", 1, true}, {"a", "g2", 2, true}, {"d", "g1", 1, false}, {"e", "g2", 3, true}};
    const struct {
        const char* params;
        bool asc;
        QStringList expected;
    } cases[] = {
        {"Key", true, {"a", "b", "C", "d", "e"}},       {"Key", false, {"e", "d", "C", "b", "a"}},
        {"Active", true, {"e", "a", "C", "d", "b"}}, // True (-1) first; equal ones reversed
        {"Note,Size", true, {"d", "C", "a", "e", "b"}}, {"Note,Size", false, {"e", "b", "a", "d", "C"}},
        {"Size,Key", false, {"e", "b", "a", "d", "C"}}, {"", true, {"e", "d", "a", "C", "b"}}, // no names: the list is reversed
    };
    // Each case gets a fresh collection because Sort reorders in place. Under the insertion rule a
    // later record goes in front of equal ones, so for Active the true records C, a, e come out as
    // e, a, C.
    for (const auto& c : cases) {
        clsTestItems items;
        for (const Rec& r : recs) {
            auto item = MakeItem(r.key, 0, r.active, r.size);
            item->SetProperty("Note", r.note);
            items.Add(item);
        }
        // Key compares ignore letter case, so C sorts between b and d.
        ASSERT_TRUE(items.Sort(c.params, c.asc)) << c.params;
        EXPECT_EQ(keysOf(items), c.expected) << c.params << (c.asc ? " asc" : " desc");
        // Keys still reach their records after the sort.
        EXPECT_EQ(items.Item("c")->Key(), "C");
        EXPECT_EQ(items.Item(1)->Key(), c.expected.first());
    }
}

// The sort as first described: each record goes in front of the first record
// of the new list for which ItemCompare is true.
QStringList insertionSort(const clsRecordCollection& c, const QStringList& names, bool asc) {
    // Plays the role of ItemCompare: for each name in turn, numbers compare as doubles and other
    // values as text through rt::TextCompare, and the first difference decides. When all names are
    // equal it returns true, so the new record goes in front.
    auto less = [&](const clsRecord& a, const clsRecord& b) {
        for (const QString& n : names) {
            const rt::Variant va = a.Property(n), vb = b.Property(n);
            if (va.IsNumberType()) {
                if (va.ToDouble() != vb.ToDouble()) return asc ? va.ToDouble() < vb.ToDouble() : va.ToDouble() > vb.ToDouble();
            } else if (const int r = rt::TextCompare(va.ToString(), vb.ToString())) {
                return asc ? r < 0 : r > 0;
            }
        }
        return true;
    };
    QList<std::shared_ptr<clsRecord>> out;
    for (const auto& r : c) {
        qsizetype at = 0;
        while (at < out.size() && !less(*r, *out[at])) ++at;
        out.insert(at, r);
    }
    QStringList ids;
    // Returns Note values, which hold each record's original index and stay unique where keys
    // repeat.
    for (const auto& r : out) ids << r->Property("Note").ToString();
    return ids;
}

TEST_F(Collection, SortAgreesWithTheInsertionRuleOnMixedData) {
    // A fixed seed keeps the 20 rounds repeatable; keys k0..k3 in random letter case, Size in
    // steps of 0.5 and random Active values produce many ties.
    QRandomGenerator rng(7);
    for (int round = 0; round < 20; ++round) {
        clsTestRows rows;
        for (int i = 0; i < 40; ++i) {
            auto r = MakeItem(QStringLiteral("k%1").arg(rng.bounded(4)), static_cast<int>(rng.bounded(3)), rng.bounded(2) == 1,
                              static_cast<double>(rng.bounded(3)) / 2);
            if (rng.bounded(2)) r->SetKey(r->Key().toUpper());
            r->SetProperty("Note", QString::number(i));
            rows.Add(r);
        }
        // Rounds cycle through four name lists, the empty one included, and through both
        // directions.
        const QString params = QStringList{"Key,Size", "Active,WinStyle,Key", "Size", ""}[round % 4];
        const bool asc = round % 3 != 0;
        const QStringList expected = insertionSort(rows, rt::Split(params, ","), asc);
        ASSERT_TRUE(rows.Sort(params, asc));
        QStringList got;
        for (const auto& r : rows) got << r->Property("Note").ToString();
        EXPECT_EQ(got, expected) << params.toStdString() << (asc ? " asc" : " desc");
    }
}

TEST_F(Collection, SortEdges) {
    clsTestItems one;
    fill(one, {"x"});
    // With one record Sort returns false.
    EXPECT_FALSE(one.Sort("Key", true));
    clsTestRows two;
    fill(two, {"same", "same"});
    auto first = two.Item(1);
    EXPECT_TRUE(two.Sort("Key", true));
    EXPECT_EQ(two.Item(2), first); // two equal records swap
    // " Size" is no property; it is reached once two keys are equal.
    clsTestRows items;
    fill(items, {"b", "a", "b"});
    EXPECT_EQ(testkit::ErrorOf([&] { items.Sort("Key, Size", true); }), rt::errNoSuchMember);
    EXPECT_EQ(keysOf(items), (QStringList{"b", "a", "b"})); // unchanged after the error
}

TEST_F(Collection, LoadAndSaveThroughTheTableFile) {
    const QString file = dir_.File("Progams.xml");
    clsTestItems items;
    fill(items, {"Word", "Excel"});
    items.Item("Excel")->SetProperty("Changed", rt::Variant::Date(rt::DateSerial(2025, 12, 31)));
    // Save writes the table named by the section, Programs; Load replaces all held records, so
    // Stale is gone afterwards.
    items.Save(file);
    clsTestItems back;
    back.Add(MakeItem("Stale"));
    back.Load(file);
    EXPECT_EQ(keysOf(back), (QStringList{"Word", "Excel"}));
    EXPECT_EQ(back.Item("excel")->Property("Changed"), rt::Variant::Date(rt::DateSerial(2025, 12, 31)));

    // Duplicate keys in the file: the first one is kept.
    const QString dup = dir_.Write("Dup.xml",
                                   "<Tables>Tables<Table>Programs<Row><Key>Word</Key><Count>1</Count></Row>"
                                   "<Row><Key>WORD</Key><Count>2</Count></Row></Table></Tables>");
    back.Load(dup);
    ASSERT_EQ(back.Count(), 1);
    EXPECT_EQ(back.Item("word")->Property("Count"), rt::Variant::Long(1));
    // A file without the table, or no file at all, leaves the list empty.
    back.SetSection("Other");
    back.Load(dup);
    EXPECT_EQ(back.Count(), 0);
    back.Add(MakeItem("x"));
    back.Load(dir_.File("missing.xml"));
    EXPECT_EQ(back.Count(), 0);
    // None of these loads showed an error box: a missing file or table fails without a message.
    EXPECT_TRUE(prompter_->shown.isEmpty());
}

TEST_F(Collection, LocalCallsOfMachineXml) {
    // The list starts without a section; SetSection names the table, which lets two machines share
    // one Machine.xml.
    clsLocalCalls calls;
    EXPECT_EQ(calls.Keys(), "TorvoCall;NCExportDirectory;DfltNestGap");
    EXPECT_EQ(calls.Section(), "");
    EXPECT_EQ(calls.Value(1, "TorvoCall"), "");
    // SetValue appends records as needed to reach the row, so this call creates row 1.
    calls.SetValue(1, "TorvoCall", "torvo.exe /m");
    calls.SetValue(1, "DfltNestGap", "2.5");
    EXPECT_EQ(calls.Count(), 1);
    EXPECT_EQ(calls.Item(1)->TorvoCall(), "torvo.exe /m");
    EXPECT_EQ(calls.Value(1, "dfltnestgap"), "2.5");
    EXPECT_EQ(testkit::ErrorOf([&] { calls.SetValue(3, "TorvoCall", "x"); }), rt::errSubscript);
    EXPECT_EQ(calls.Count(), 2); // the record appended on the way stays, as before
    EXPECT_EQ(testkit::ErrorOf([&] { calls.Value(1, "Colour"); }), rt::errNoSuchMember);

    const QString file = dir_.File("Machine.xml");
    calls.SetSection("M1_LocalCalls");
    calls.Save(file);
    clsLocalCalls other;
    other.SetSection("M2_LocalCalls");
    other.SetValue(1, "NCExportDirectory", "D:\\NC\\M2");
    // The second save replaces only its own table and appends it last; loading M1 afterwards shows
    // that M1's table is kept.
    other.Save(file);
    clsLocalCalls m1;
    m1.SetSection("M1_LocalCalls");
    m1.Load(file);
    ASSERT_EQ(m1.Count(), 2);
    EXPECT_EQ(m1.Value(1, "TorvoCall"), "torvo.exe /m");
    EXPECT_EQ(m1.Value(1, "DfltNestGap"), "2.5");
    // NCExportDirectory was never set for M1, so it reads back empty; empty fields are written as
    // empty elements, as the tail of the file shows.
    EXPECT_EQ(m1.Value(1, "NCExportDirectory"), "");
    EXPECT_TRUE(
        testkit::ReadAll(file).endsWith("<Table>M2_LocalCalls<Row><TorvoCall/><NCExportDirectory>D:\\NC\\M2</NCExportDirectory>"
                                        "<DfltNestGap/></Row></Table></Tables>"));
}

TEST_F(Collection, SaveLeavesTheErrorBoxToTheXmlProcedure) {
    clsTestItems items;
    fill(items, {"a"});
    // A file that ends after an opening Table is not well-formed, so Save shows one error box and
    // leaves these bytes untouched.
    const QByteArray damaged = "<Tables>Tables<Table>";
    const QString file = dir_.Write("AddIns.xml", damaged);
    prompter_->QueueMsgBox(rt::vbOK);
    items.Save(file);
    ASSERT_EQ(prompter_->shown.size(), 1);
    EXPECT_EQ(prompter_->shown[0].title, "Tavrel / Tavrel / XmlWriteTable");
    EXPECT_EQ(testkit::ReadAll(file), damaged);
}

// AddAll stores exactly what Add one record at a time stores: duplicates in
// any letter case (also within the batch and against records already held)
// and null records left out, keyless records kept by position, order kept.
TEST_F(Collection, AddAllIsAddOfEachRecordInTurn) {
    QStringList keys;
    // Every ninth key is empty and the rest repeat K0..K49; the two spellings of Ärger differ only
    // in letter case, and k3 repeats K3 in lower case.
    for (int i = 0; i < 120; ++i) keys << (i % 9 == 0 ? QString() : QStringLiteral("K%1").arg(i % 50));
    keys << "\u00c4rger"
         << "\u00e4RGER"
         << "k3";
    for (const bool keyed : {true, false}) {
        SCOPED_TRACE(keyed);
        // In the keyed case both collections start with K7, so the batch's K7 must be dropped as a
        // duplicate of a record already held.
        auto make = [&](clsRecordCollection& c) {
            if (keyed) c.Add(MakeItem("K7"));
        };
        clsTestItems oneByOne, together;
        clsTestRows rowsOneByOne, rowsTogether;
        clsRecordCollection& a = keyed ? static_cast<clsRecordCollection&>(oneByOne) : rowsOneByOne;
        clsRecordCollection& b = keyed ? static_cast<clsRecordCollection&>(together) : rowsTogether;
        make(a);
        make(b);
        std::vector<std::shared_ptr<clsRecord>> batch;
        for (const QString& k : keys) {
            a.Add(MakeItem(k));
            batch.push_back(MakeItem(k));
        }
        // A null inside the batch must be skipped, as Add(nullptr) is.
        batch.insert(batch.begin() + 5, nullptr);
        b.AddAll(batch);
        EXPECT_EQ(keysOf(b), keysOf(a));
        if (keyed) {
            // K0..K49 (K7 held before), one of the two spellings, 14 keyless.
            EXPECT_EQ(b.Count(), 50 + 1 + 14);
            for (const char* k : {"k7", "K49", "\u00e4rger"}) EXPECT_TRUE(b.IsItem(QString::fromUtf8(k))) << k;
        }
    }
}

namespace {

// More fields than any list of the suite has, and a record made inside each
// record: the inner one must keep values of its own.
class clsWideItem : public clsRecord {
public:
    // The inner record is built inside each outer one, and the test checks that its key stays
    // "inner" after the outer fields are set.
    clsWideItem() : clsRecord(Fields()) { inner_.SetKey(QStringLiteral("inner")); }
    static const Schema& Fields() {
        static const Schema s({{"Key", rt::VarType::String},
                               {"F1", rt::VarType::Integer},
                               {"F2", rt::VarType::Long},
                               {"F3", rt::VarType::Byte},
                               {"F4", rt::VarType::Boolean},
                               {"F5", rt::VarType::Double},
                               {"F6", rt::VarType::Single},
                               {"F7", rt::VarType::Currency},
                               {"F8", rt::VarType::Date},
                               {"F9", rt::VarType::LongLong},
                               {"F10", rt::VarType::Variant},
                               {"F11", rt::VarType::String}});
        return s;
    }
    const clsTestItem& Inner() const { return inner_; }

private:
    clsTestItem inner_;
};

class clsWideItems : public clsRecordsOf<clsWideItem> {
public:
    clsWideItems() : clsRecordsOf(QStringLiteral("Wide"), QStringLiteral("Key")) {}
};

} // namespace

// Records made in blocks, one at a time and on their own start with the
// initial values, keep what is set in them, and outlive their collection
// while anyone holds them.
TEST_F(Collection, RecordsOfEveryOriginKeepTheirValues) {
    std::vector<std::shared_ptr<clsRecord>> held;
    {
        clsWideItems wide;
        std::vector<std::shared_ptr<clsRecord>> made;
        // NewRecords makes 130 records in one call; NewRecord and direct construction add the
        // other two origins, 132 in all.
        wide.NewRecords(130, made);
        made.push_back(wide.NewRecord());
        made.push_back(std::make_shared<clsWideItem>());
        ASSERT_EQ(made.size(), 132u);
        for (size_t i = 0; i < made.size(); ++i) {
            clsRecord& r = *made[i];
            EXPECT_EQ(r.Property("F1"), rt::Variant::Integer(0));
            EXPECT_EQ(r.Property("F8"), rt::Variant::Date(0));
            EXPECT_TRUE(r.Property("F10").IsEmpty());
            EXPECT_EQ(r.Property("F11"), rt::Variant(""));
            EXPECT_EQ(static_cast<clsWideItem&>(r).Inner().Key(), "inner");
            r.SetProperty("Key", QStringLiteral("W%1").arg(i));
            // Shifting by 33 gives values wider than 32 bits, which checks that the LongLong field
            // keeps its full width.
            r.SetProperty("F9", static_cast<long long>(i) << 33);
            r.SetProperty("F11", QStringLiteral("last field %1").arg(i));
            EXPECT_TRUE(wide.Add(made[i]));
        }
        // Keeps records 0, 43, 86 and 129 and the last one, 131; the collection is destroyed at
        // the closing brace while held still owns them.
        for (size_t i = 0; i < made.size(); i += 43) held.push_back(made[i]);
        held.push_back(made.back());
    }
    const size_t at[] = {0, 43, 86, 129, 131};
    ASSERT_EQ(held.size(), std::size(at));
    for (size_t k = 0; k < held.size(); ++k) {
        SCOPED_TRACE(at[k]);
        EXPECT_EQ(held[k]->Property("Key"), rt::Variant(QStringLiteral("W%1").arg(at[k])));
        EXPECT_EQ(held[k]->Property("F9"), rt::Variant(static_cast<long long>(at[k]) << 33));
        EXPECT_EQ(held[k]->Property("F11"), rt::Variant(QStringLiteral("last field %1").arg(at[k])));
        EXPECT_EQ(static_cast<clsWideItem&>(*held[k]).Inner().Key(), "inner");
    }
}

// After any mix of removals by key and by position every key left finds its
// record (in any letter case), no removed key finds one, and a removed key
// can be added again.
TEST_F(Collection, KeyLookUpAfterRemovals) {
    clsTestItems c;
    QStringList model;
    for (int i = 0; i < 300; ++i) {
        // Every third key starts with Ä, so lookup in any letter case is also tested beyond ASCII.
        const QString k = i % 3 ? QStringLiteral("Key%1").arg(i) : QStringLiteral("\u00c4%1").arg(i);
        ASSERT_TRUE(c.Add(MakeItem(k, i % 100)));
        model << k;
    }
    QStringList removed;
    // check compares the collection with model: each lowercased key finds the record at the same
    // 1-based position, and no uppercased removed key is found.
    auto check = [&] {
        ASSERT_EQ(c.Count(), model.size());
        for (int p = 0; p < model.size(); ++p) {
            const auto r = c.Item(model[p].toLower());
            ASSERT_NE(r, nullptr) << model[p].toStdString();
            EXPECT_EQ(r, c.Item(p + 1));
            EXPECT_EQ(r->Key(), model[p]);
        }
        for (const QString& k : removed) EXPECT_FALSE(c.IsItem(k.toUpper())) << k.toStdString();
    };
    QRandomGenerator random(17);
    for (int round = 0; round < 60; ++round) {
        const int p = static_cast<int>(random.bounded(model.size()));
        // Odd rounds remove by uppercased key and even rounds by position; model mirrors each
        // removal.
        if (round % 2)
            c.Remove(model[p].toUpper());
        else
            c.Remove(p + 1);
        removed << model.takeAt(p);
        if (round % 10 == 9) { ASSERT_NO_FATAL_FAILURE(check()); }
    }
    ASSERT_NO_FATAL_FAILURE(check());
    // Added again, the key is found at its new place at the end.
    const QString back = removed.takeAt(3);
    // A removed key can be added again, and the record then goes to the end.
    ASSERT_TRUE(c.Add(MakeItem(back, 55)));
    model << back;
    ASSERT_NO_FATAL_FAILURE(check());
    EXPECT_EQ(c.Item(back)->Property("WinStyle"), rt::Variant::Integer(55));
}

// ---- saves of a table that another program changed -----------------------------

namespace {

// Loads the file's Programs table into a new list, as a reader with no earlier state would.
QStringList keysInFile(const QString& file) {
    clsTestItems items;
    items.Load(file);
    return keysOf(items);
}

} // namespace

// A whole-table save of a table loaded before another program changed it
// would drop that program's records: refused with the error box, the file
// as the other program left it; the list may then be loaded again.
TEST_F(Collection, SavingATableAnotherProgramChangedSinceTheLoadIsRefused) {
    const QString file = dir_.File("Progams.xml");
    {
        clsTestItems first;
        fill(first, {"Word"});
        ASSERT_TRUE(first.Save(file));
    }
    // meanwhile runs between mine's load and save in place of another program; refused says
    // whether mine's save must then be refused.
    struct Case {
        const char* what;
        std::function<void()> meanwhile;
        bool refused;
    } const cases[] = {
        {"nothing happened", [] {}, false},
        {"another program added a record",
         [&] {
             clsTestItems other;
             other.Load(file);
             other.Add(MakeItem(QStringLiteral("Other%1").arg(other.Count())));
             ASSERT_TRUE(other.Save(file));
         },
         true},
        {"another program changed a value",
         [&] {
             clsTestItems other;
             other.Load(file);
             other.Item(1)->SetProperty("WinStyle", rt::Variant(other.Item(1)->Property("WinStyle").ToLong() + 1));
             ASSERT_TRUE(other.Save(file));
         },
         true},
        {"another table of the file changed",
         [&] {
             clsTestItems other;
             other.SetSection("AddIns");
             fill(other, {"Report"});
             ASSERT_TRUE(other.Save(file));
         },
         false},
        {"the file was written again as it was",
         [&] {
             clsTestItems other;
             other.Load(file);
             ASSERT_TRUE(other.Save(file));
         },
         false},
        {"the file was removed", [&] { ASSERT_TRUE(QFile::remove(file)); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        clsTestItems mine;
        // The load records the table's state, and the added record means the save changes the
        // table.
        mine.Load(file);
        mine.Add(MakeItem(QStringLiteral("Mine%1").arg(mine.Count())));
        c.meanwhile();
        // Keeps the bytes, or a marker when the file is gone, so a refused save can be shown to
        // write nothing.
        const QByteArray before = QFile::exists(file) ? testkit::ReadAll(file) : QByteArray("<none>");
        if (c.refused) prompter_->QueueMsgBox(rt::vbOK);
        EXPECT_EQ(mine.Save(file), !c.refused);
        if (!c.refused) {
            // A change to another table, or a rewrite with the same content, leaves the table's
            // state as loaded, so the save passes without a box.
            EXPECT_TRUE(prompter_->shown.isEmpty());
            EXPECT_TRUE(keysInFile(file).contains(mine.Item(mine.Count())->Key()));
            // Saved again without a change in between: its own write is no other program's.
            mine.Add(MakeItem(QStringLiteral("Again%1").arg(mine.Count())));
            EXPECT_TRUE(mine.Save(file));
            continue;
        }
        ASSERT_EQ(prompter_->shown.size(), 1);
        EXPECT_EQ(prompter_->shown[0].title, "Tavrel / Tavrel / XmlWriteTable");
        // The refusal box text starts with error number 75.
        EXPECT_TRUE(prompter_->shown[0].text.startsWith("75\r\n")) << prompter_->shown[0].text.toStdString();
        prompter_->shown.clear();
        EXPECT_EQ(QFile::exists(file) ? testkit::ReadAll(file) : QByteArray("<none>"), before);
        // Refused again until it is loaded again.
        prompter_->QueueMsgBox(rt::vbOK);
        // The expected state is still the one from before the change, so saving again is refused;
        // a new Load picks up the current state.
        EXPECT_FALSE(mine.Save(file));
        prompter_->shown.clear();
        mine.Load(file);
        mine.Add(MakeItem(QStringLiteral("Mine%1").arg(mine.Count())));
        EXPECT_TRUE(mine.Save(file));
        if (!QFile::exists(file)) ADD_FAILURE() << "not written";
    }
    // A list never loaded from the file writes it as before.
    clsTestItems fresh;
    fill(fresh, {"Fresh"});
    EXPECT_TRUE(fresh.Save(file));
    EXPECT_EQ(keysInFile(file), QStringList{"Fresh"});
    EXPECT_TRUE(prompter_->shown.isEmpty());
}

// Each child loads the table, adds its record and saves, 100 times; a save
// that is refused is done again from a fresh load. It writes the keys whose
// save reported success into its own file.
TESTKIT_CHILD(CollectionAdder) {
    // Runs as a child process; the prompter accepts unexpected boxes so a refusal does not stop
    // the child. The arguments are the file, the writer name, the count and the output file.
    testkit::ScriptedPrompterScope prompter;
    prompter->AllowUnexpected(true);
    mdlProperties::SetExeNameOverride(QStringLiteral("Tavrel"));
    const QString file = args.value(0), me = args.value(1), saved = args.value(3);
    const int count = args.value(2).toInt();
    // The ready/go handshake starts all children together so that their saves overlap.
    testkit::Tell("ready");
    if (testkit::Hear() != "go") return 2;
    QStringList ok;
    int refused = 0;
    for (int i = 0; i < count; ++i) {
        const QString key = QStringLiteral("%1-%2").arg(me).arg(i);
        // A refused save is retried from a new load; after 1000 attempts the child exits with code
        // 3.
        for (int attempt = 0;; ++attempt) {
            if (attempt == 1000) return 3;
            clsTestItems list;
            list.Load(file);
            list.Add(MakeItem(key));
            if (list.Save(file)) break;
            ++refused;
        }
        // Only keys whose save returned true are listed, so the parent checks exactly those.
        ok << key;
    }
    QFile out(saved);
    if (!out.open(QIODevice::WriteOnly)) return 4;
    out.write(ok.join(u'\n').toUtf8());
    std::fprintf(stderr, "%d saves refused\n", refused);
    return 0;
}

// Four children add 100 keys each; every key a child reports as saved must be in the final file.
TEST_F(Collection, FourProcessesSavingOneTableLoseNoSavedRecord) {
    const QString file = dir_.File("AddIns.xml");
    const int kWriters = 4, kEach = 100;
    std::vector<std::unique_ptr<testkit::Child>> kids;
    for (int w = 0; w < kWriters; ++w)
        kids.push_back(std::make_unique<testkit::Child>("CollectionAdder",
                                                        QStringList{file, QStringLiteral("W%1").arg(w), QString::number(kEach),
                                                                    dir_.File(QStringLiteral("saved%1").arg(w))}));
    for (auto& k : kids) ASSERT_TRUE(k->WaitFor("ready")) << k->Errors().toStdString();
    for (auto& k : kids) k->Send("go");
    for (auto& k : kids) EXPECT_EQ(k->Wait(), 0) << k->Errors().toStdString();
    QStringList saved;
    for (int w = 0; w < kWriters; ++w)
        saved +=
            QString::fromUtf8(testkit::ReadAll(dir_.File(QStringLiteral("saved%1").arg(w)))).split(u'\n', Qt::SkipEmptyParts);
    EXPECT_EQ(saved.size(), kWriters * kEach);
    QStringList inFile = keysInFile(file);
    QStringList missing;
    for (const QString& k : saved)
        if (!inFile.contains(k)) missing << k;
    EXPECT_TRUE(missing.isEmpty()) << missing.size() << " saved records are not in the file, e.g. "
                                   << missing.mid(0, 5).join(u' ').toStdString();
    // With every saved key present, equal counts mean the file holds no record beyond them.
    EXPECT_EQ(inFile.size(), saved.size());
}
