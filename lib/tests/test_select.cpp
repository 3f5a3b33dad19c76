/*
 * Tests how mdlDatabase composes SELECT statements for the NCDATA and MACHINE tables from a field
 * list, an optional DataType filter, a condition and an order. A condition or an order is used
 * only when its flag is set and its text is not empty. A DataType of -1 adds no filter, while 0
 * and above filter and join a used condition with AND.
 */
#include <gtest/gtest.h>

#include "lib/mdlDatabase.h"

namespace {

// Mirrors the builder's parameters, plus a case name for failure output and the statement
// expected.
struct NcCase {
    const char* name;
    const char* fields;
    int dataType;
    const char* where;
    bool useWhere;
    const char* order;
    bool useOrder;
    const char* expected;
};

// "used but empty" shows that a set flag with empty text adds nothing, and "given but unused"
// shows that text with a cleared flag adds nothing too.
const NcCase kNcCases[] = {
    {"all parts", "*", 5, "[Machine]='M1'", true, "[Filename]", true,
     "SELECT * FROM NCDATA WHERE [DataType]=5 AND [Machine]='M1' ORDER BY [Filename]"},
    {"no type filter", "*", -1, "[Machine]='M1'", true, "", false, "SELECT * FROM NCDATA WHERE [Machine]='M1'"},
    {"type 0 filters", "[Filename]", 0, "", true, "", true, "SELECT [Filename] FROM NCDATA WHERE [DataType]=0"},
    {"given but unused", "*", -1, "[Machine]='M1'", false, "[Filename]", false, "SELECT * FROM NCDATA"},
    {"used but empty", "*", 12, "", true, "", true, "SELECT * FROM NCDATA WHERE [DataType]=12"},
    {"large type", "a, b", 2147483647, "", false, "b DESC", true,
     "SELECT a, b FROM NCDATA WHERE [DataType]=2147483647 ORDER BY b DESC"},
};

} // namespace

TEST(RecordSelect, NcDataStatements) {
    for (const NcCase& c : kNcCases) {
        EXPECT_EQ(mdlDatabase::BuildNcDataSelect(c.fields, c.dataType, c.where, c.useWhere, c.order, c.useOrder),
                  QString::fromUtf8(c.expected))
            << c.name;
    }
}

// The fields text already holds "where", so the condition is joined with " AND " instead of "
// WHERE ". " FROM NCDATA" is still inserted after the fields.
TEST(RecordSelect, NcDataJoinsWithAndWhenTheFieldsAlreadyHoldAWhere) {
    // The join test looks at the whole statement so far, letter case aside.
    EXPECT_EQ(mdlDatabase::BuildNcDataSelect("* from ncdata where 1=1 AND x", -1, "y=2", true, "", false),
              "SELECT * from ncdata where 1=1 AND x FROM NCDATA AND y=2");
}

// MACHINE has no type filter. Otherwise the same rules hold: with both texts empty only the field
// list and the table remain, and an order alone gives just ORDER BY.
TEST(RecordSelect, MachineStatements) {
    EXPECT_EQ(mdlDatabase::BuildMachineSelect("*", "[Name]='M1'", true, "[Name]", true),
              "SELECT * FROM MACHINE WHERE [Name]='M1' ORDER BY [Name]");
    EXPECT_EQ(mdlDatabase::BuildMachineSelect("[Name]", "[Name]='M1'", false, "[Name]", false), "SELECT [Name] FROM MACHINE");
    EXPECT_EQ(mdlDatabase::BuildMachineSelect("*", "", true, "", true), "SELECT * FROM MACHINE");
    EXPECT_EQ(mdlDatabase::BuildMachineSelect("*", "", true, "[Name] DESC", true), "SELECT * FROM MACHINE ORDER BY [Name] DESC");
}
