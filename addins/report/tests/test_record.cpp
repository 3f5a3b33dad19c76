// The add-in's NC program record: its export and optimised-NC folders with
// path and field macros put in.
#include "ReportFixture.h"

#include "addins/report/clsWistralRecord.h"

namespace {

class WistralRecord : public ReportFixture {};

TEST_F(WistralRecord, ExportAndOptimisedFoldersExpandPathAndFieldMacros) {
    Exec(dbName, QStringLiteral("UPDATE NCDATA SET Ordernumber = ? WHERE Filename = 'A100'"), {QStringLiteral("4711")});
    Exec(dbName, QStringLiteral("UPDATE NCDATA SET Ordernumber = ? WHERE Filename = 'A102'"), {QStringLiteral("O/7")});
    struct Case {
        const char* job;
        const char *ncExport, *exportDir, *opt;
        const char *wantNcExport, *wantExport, *wantOpt;
    };
    const Case cases[] = {
        // a field macro (any case) and a path macro; the shared file name macros first
        {"A100", "D:\\Exp\\$(Left(2))\\O-$(OrderNumber)", "$(ComDocsPath)\\Out\\$(Machine)", "D:\\Opt\\$(ordernumber)",
         "D:\\Exp\\A1\\O-4711", "D:\\Docs\\Out\\M1", "D:\\Opt\\4711"},
        // an empty field gives the column's name
        {"A100", "D:\\Exp\\$(Material)", "", "$(ComDocsPath)\\Opt", "D:\\Exp\\Material", "", "D:\\Docs\\Opt"},
        // a folder value is made safe for a folder name; the optimised-NC folder takes it as it is
        {"A102", "D:\\Exp\\$(Ordernumber)", "D:\\Exp\\$(Filename)-$(Ordernumber)", "D:\\Opt\\$(Ordernumber)",
         "D:\\Exp\\OChr(47)7", "D:\\Exp\\A102-OChr(47)7", "D:\\Opt\\O/7"},
        // no macro: unchanged
        {"A100", "D:\\Exp", "D:\\Export", "D:\\Opt", "D:\\Exp", "D:\\Export", "D:\\Opt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ncExport);
        Exec(dbName,
             QStringLiteral("UPDATE MACHINE SET NCExportDirectory = ?, ExportDirectory = ?, OptNcDirectory = ? "
                            "WHERE Machine = 'M1'"),
             {QString::fromLatin1(c.ncExport), QString::fromLatin1(c.exportDir), QString::fromLatin1(c.opt)});
        Wistral::clsRsDataWistral rec;
        rec.Initialize(dbName, QString::fromLatin1(c.job), QString());
        EXPECT_EQ(rec.DirNcExport(), QString::fromLatin1(c.wantNcExport));
        EXPECT_EQ(rec.DirExport(), QString::fromLatin1(c.wantExport));
        EXPECT_EQ(rec.DirOpt(), QString::fromLatin1(c.wantOpt));
        // The library's record leaves field and path macros in place.
        clsRsData shared;
        shared.Initialize(dbName, QString::fromLatin1(c.job), QString());
        EXPECT_EQ(shared.DirOpt(), QString::fromLatin1(c.opt));
    }
}

} // namespace
