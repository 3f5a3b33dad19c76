// Support procedures: patterns of a name's neighbours, folder chains, safe
// export names, the old schema file and the shared table test.
#include <gtest/gtest.h>

#include "NorvikFixture.h"
#include "lib/mdlExport.h"
#include "lib/mdlNewValue.h"

using namespace Norvik::mdlMain;

// Checks the export helpers against fixed cases. It covers the next value of a name and the
// wildcard pattern of its stem, and the filter for export names. It also covers making folders
// from a quoted file path or from a base plus a sub-folder list, and the table lookup on the
// current and the old schema.
TEST(NorvikPattern, PatternsAndNextValues) {
    const struct {
        const char *text, *next, *pattern;
    } rows[] = {{"AB", "AC", "A*"},       {"ay", "az", "a*"},   {"Y", "Z", "*"},      {"AZ", "AZA", "AZ*"},
                {"az", "aza", "az*"},     {"A9", "A10", "A*"},  {"A09", "A10", "A*"}, {"A009", "A010", "A*"},
                {"Ab99", "Ab100", "Ab*"}, {"999", "1000", "*"}, {"X-", "X-A", "X-*"}, {"", "", "*"}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.text);
        // Trailing digits count up and keep their width (A09 -> A10, A009 -> A010), gaining a
        // digit only on overflow (999 -> 1000). A last letter steps (AB -> AC). After Z or a
        // non-alphanumeric end, an A is appended (AZ -> AZA, X- -> X-A). The pattern keeps what
        // the step leaves unchanged and ends in *.
        EXPECT_EQ(GetIncrementPattern(QString::fromLatin1(r.text)), QString::fromLatin1(r.pattern));
        EXPECT_EQ(mdlNewValue::IncrementString(QString::fromLatin1(r.text)), QString::fromLatin1(r.next));
    }
}

TEST(NorvikNames, UnsafeExportNames) {
    for (const char* ok : {"K", "A-100", "name with blanks", "x.y", "..."})
        EXPECT_TRUE(IsSafeExportName(QString::fromLatin1(ok))) << ok;
    // Refused: empty names, one or two dots, path separators, the reserved characters and the
    // control characters 0x01 and 0x7f. Three dots pass.
    for (const char* bad : {"", ".", "..", "a\\b", "a/b", "a:b", "a*", "a?", "a\"", "a<", "a>", "a|", "a\x01", "a\x7f"})
        EXPECT_FALSE(IsSafeExportName(QString::fromLatin1(bad))) << bad;
}

class NorvikFolders : public NorvikFixture {};

TEST_F(NorvikFolders, FolderChainsAndSubFolders) {
    EXPECT_FALSE(CreateFolderPath("", true));
    // The quotes are stripped and the file name at the end is not made a folder: a/b exists,
    // a/b/file.nc does not.
    EXPECT_TRUE(CreateFolderPath("\"D:\\a\\b\\file.nc\"", false));
    EXPECT_TRUE(Exists("a/b"));
    EXPECT_FALSE(Exists("a/b/file.nc"));
    // The base is trimmed and the sub-folder list is split at ';'. Blank parts are skipped and
    // nested parts like NC\deep are created whole.
    EXPECT_TRUE(CreateFolderWithSubFolders(" D:\\x ", "JOB; ;NC\\deep;"));
    EXPECT_TRUE(Exists("x/JOB"));
    EXPECT_TRUE(Exists("x/NC/deep"));
    // An empty base still reports success.
    EXPECT_TRUE(CreateFolderWithSubFolders("", "JOB"));
}

TEST_F(NorvikFolders, TableExistsTellsTheSchemas) {
    auto cur = dao::DBEngine().OpenDatabase(current);
    auto o = dao::DBEngine().OpenDatabase(old);
    EXPECT_TRUE(mdlExport::TableExists(*cur, "Data"));
    // Table names match without regard to letter case.
    EXPECT_TRUE(mdlExport::TableExists(*cur, "data"));
    EXPECT_FALSE(mdlExport::TableExists(*o, "Data"));
    EXPECT_TRUE(mdlExport::TableExists(*o, "nc_machine"));
    EXPECT_TRUE(mdlExport::TableExists(*o, "NC_Data"));
    // A name holding a bracket is reported as absent.
    EXPECT_FALSE(mdlExport::TableExists(*o, "no such ] table"));
    cur->Close();
    o->Close();
    // The old schema holds the 62 columns of its job table.
    auto db = dao::DBEngine().OpenDatabase(old);
    EXPECT_EQ(db->GetTableDefs().Item("NC_DATA").fields.size(), 62);
    db->Close();
}
