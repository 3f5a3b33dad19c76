// The pieces of the import on their own: numbering, value templates, the
// order XML reader, the settings section reader, the log and ChangeDir.
#include <QDateTime>
#include <QRegularExpression>

#include "GastrellFixture.h"
#include "lib/mdlTxtFile.h"
#include "platform/rt/Error.h"

using gastrell::NumberSet;
using rt::TextDictionary;

class SapParts : public GastrellFixture {};

TEST_F(SapParts, NumberingProposesFreeNumbersAndWrapsOnce) {
    // Numbers run from 2000 to 7999; each call records the number it proposed, so an empty set
    // gives 2000, 2001, 2002.
    NumberSet empty;
    EXPECT_EQ(gastrell::NextFreeNumber(empty), "2000");
    EXPECT_EQ(gastrell::NextFreeNumber(empty), "2001");
    EXPECT_EQ(gastrell::NextFreeNumber(empty), "2002");

    // 7999 in use: the lowest free number, then the next free one
    NumberSet high;
    for (int n : {2000, 2001, 2003, 7999}) high.used.insert(n);
    high.last = 7999;
    // With last at 7999 the search starts over at the bottom: 2002 is the lowest free number, then
    // 2003 is skipped for 2004.
    EXPECT_EQ(gastrell::NextFreeNumber(high), "2002");
    EXPECT_EQ(gastrell::NextFreeNumber(high), "2004");
    EXPECT_EQ(gastrell::NextFreeNumber(high), "2005");

    NumberSet full;
    for (int n = 2000; n <= 7999; ++n) full.used.insert(n);
    full.last = 7999;
    // When the whole range is used, the result is an empty string, not an endless search.
    EXPECT_EQ(gastrell::NextFreeNumber(full), "");
}

TEST_F(SapParts, NumberSetComesFromTheNumericNamesInRange) {
    Exec("INSERT INTO DATA (Filename) VALUES ('2500'), ('2500.0'), ('abc'), ('1999'), ('8000'), ('2600')");
    auto db = dao::DBEngine().OpenDatabase(dbName);
    NumberSet set;
    set.Load(*db, 0);
    // Only all-digit names from 2000 to 7999 count; '2500.0', 'abc', '1999' and '8000' are
    // dropped.
    EXPECT_EQ(set.used, (std::set<int>{2500, 2600}));
    // Continues after the highest used number: 2600 gives 2601.
    EXPECT_EQ(gastrell::GetNewFilenameDb(set, *db, 0), "2601");
    // a job made by someone else during the run is skipped with an info entry
    db->Execute("INSERT INTO DATA (Filename) VALUES ('2602')");
    // The database is checked too, so 2602, inserted since, is skipped for 2603 and logged as
    // info.
    EXPECT_EQ(gastrell::GetNewFilenameDb(set, *db, 0), "2603");
    db->Close();
    EXPECT_TRUE(Log().contains("Info\r\nDatensatz '2602' existiert bereits!\r\n")) << Log().toStdString();
}

TEST_F(SapParts, FullRangeStopsTheImportWithStatus4AndNoEmptyName) {
    Settings("OrderNumber=$(LT_VORGANG\\CONF_NO)\n");
    Machine("M1", 1);
    auto db = dao::DBEngine().OpenDatabase(dbName);
    db->Execute(
        "WITH RECURSIVE n(x) AS (SELECT 2000 UNION ALL SELECT x + 1 FROM n WHERE x < 7999) "
        "INSERT INTO DATA (Filename) SELECT x FROM n");
    db->Close();
    Order("A-1", "4711");
    EXPECT_TRUE(RunImport());
    // A full range makes no job with an empty Filename; the order gets status 4 and stays.
    EXPECT_TRUE(Rows("SELECT Filename FROM Data WHERE Filename = ''").isEmpty());
    EXPECT_EQ(Rows("SELECT RNR, Status FROM Status"), QStringList{"4711|4"});
    EXPECT_TRUE(Exists("c/Sap/In/A-1.rdy"));
}

TEST_F(SapParts, ValueTemplatesExpandAndCleanUp) {
    TextDictionary ph;
    ph.Add("$(A)", "x");
    ph.Add("$(LT_VORGANG\\CONF_NO)", "4711");
    const QDateTime now(QDate(2024, 1, 31), QTime(8, 5, 0));
    struct Case {
        const char* tpl;
        const char* out;
    } cases[] = {
        {"$(a)", "x"},
        {"$(missing)-$(A)", "-x"},
        {"RNR $(lt_vorgang\\conf_no)", "RNR 4711"},
        {"a)$(missing)", "a)$(missing)"},
        {"$(Now)", "31.01.2024 08:05:00"},
        {"plain", "plain"},
    };
    for (const Case& c : cases) {
        TextDictionary t;
        t.Add("Field", c.tpl);
        // The key is looked up without case ("FIELD" finds "Field"), and placeholder names also
        // match without case. $(Now) gives dd.MM.yyyy HH:mm:ss.
        EXPECT_EQ(gastrell::ExpandValueTemplate("FIELD", t, ph, now), c.out) << c.tpl;
    }
    // A key with no template gives an empty string.
    EXPECT_EQ(gastrell::ExpandValueTemplate("Other", TextDictionary(), ph, now), "");
}

TEST_F(SapParts, FieldValuesByTypeAndTemplatesForKeysIgnored) {
    // The templates for Filename and ProgramNumber are ignored, and both get 2000.
    Settings(
        "Filename=999\nProgramNumber=999\nQuantity=2.5\nMaterialthickness=1,25\nDataType=7x\n"
        "Adresstext=" +
        QString(300, 'a') + "\n");
    Order("A-1", "4711");
    ASSERT_TRUE(RunImport());
    // Quantity 2.5 is stored as 2, the comma in "1,25" is read as 1.25, "7x" gives 7, and
    // Adresstext is cut from 300 to 255 characters.
    EXPECT_EQ(Rows("SELECT Filename, ProgramNumber, Quantity, Materialthickness, DataType, length(Adresstext) FROM Data"),
              QStringList{"2000|2000|2|1.25|7|255"});
    // the cut is shown (console prompter: OK) and logged
    EXPECT_TRUE(Log().contains("Adresstext")) << Log().toStdString();
}

TEST_F(SapParts, OrderXmlReader) {
    const QString f = dir.WriteAnsi("c/x.xml",
                                    "<R><LT_HEADER><item><A>1</A><B>b</B></item><item><A>2</A><C>c</C></item></LT_HEADER>"
                                    "<LT_KONFI><item><ATNAM>" +
                                        QString(40, 'N') +
                                        "</ATNAM><ATBEZ>Desc</ATBEZ><ATWRT>V1</ATWRT></item>"
                                        "<item><ATNAM>K2</ATNAM><ATWRT>V2</ATWRT><ATBEZ>late</ATBEZ></item></LT_KONFI>"
                                        "<LT_VORGANG><item><CONF_NO>4711</CONF_NO></item></LT_VORGANG></R>");
    TextDictionary ph;
    // C:\x.xml resolves to c/x.xml through the drive mapping.
    ASSERT_TRUE(gastrell::SapXmlRead("C:\\x.xml", ph));
    // Each item child becomes $(SECTION\CHILD). With A in two items, the first value, 1, is kept.
    EXPECT_EQ(ph.Value("$(LT_HEADER\\A)"), "1");
    EXPECT_EQ(ph.Value("$(lt_header\\c)"), "c");
    EXPECT_EQ(ph.Value("$(LT_KONFI\\K2)"), "V2");
    EXPECT_EQ(ph.Value("$(LT_VORGANG\\CONF_NO)"), "4711");
    // Each LT_KONFI item becomes one CRLF-separated line of ATNAM and ATBEZ, each cut or padded to
    // 31 characters, then ATWRT, joined by tabs. The 40 Ns are cut to 31, and "Desc" plus 27
    // spaces makes 31. An ATBEZ after ATWRT is not used, so that field is 31 spaces.
    EXPECT_EQ(ph.Value("$(Comment)"), QString(31, 'N') + "\tDesc" + QString(27, ' ') + "\tV1\r\nK2" + QString(29, ' ') + "\t" +
                                          QString(31, ' ') + "\tV2");
    TextDictionary none;
    EXPECT_FALSE(gastrell::SapXmlRead("C:\\missing.xml", none));
    dir.WriteAnsi("c/bad.xml", "<R><LT_HEADER>");
    EXPECT_FALSE(gastrell::SapXmlRead("C:\\bad.xml", none));
    // A missing or malformed file returns false and adds nothing.
    EXPECT_EQ(none.Count(), 0);
}

TEST_F(SapParts, SectionDictionaryKeepsTheFirstKey) {
    const QString f = "C:\\s.ini";
    dir.WriteAnsi("c/s.ini", "[Values]\nName = A\nname=B\nbare\nKey=a=b\n[Other]\nX=1\n");
    // The section name matches without case. Spaces around '=' are trimmed, a line without '='
    // maps to itself, and a value is split only at the first '='.
    const TextDictionary d = gastrell::ReadIniSectionDic(f, "values");
    ASSERT_EQ(d.Count(), 3);
    // "name=B" differs from "Name" only in case, so the first key and its value A are kept; 3
    // entries remain.
    EXPECT_EQ(d.Items()[0], (QPair<QString, QString>{"Name", "A"}));
    EXPECT_EQ(d.Value("bare"), "bare");
    EXPECT_EQ(d.Value("key"), "a=b");
    EXPECT_EQ(gastrell::ReadIniSectionDic(f, "None").Count(), 0);
    EXPECT_EQ(gastrell::ReadIniSectionDic("C:\\missing.ini", "Values").Count(), 0);
}

TEST_F(SapParts, DailyLogEntries) {
    const QDateTime day(QDate(2024, 1, 31), QTime(10, 0));
    // The name is Gastrell_ plus yyMMdd of the day; 31 Jan 2024 gives 240131.
    EXPECT_EQ(gastrell::LogFileName(day), "C:\\Users\\Public\\Documents\\Marbrin\\AddIns\\Gastrell\\Gastrell_240131.log");
    // a LogDir that exists is used, with path macros expanded; a missing one is not
    Settings("", "", "[MARBRIN]\n");
    dir.Mkdir("c/Users/Public/Documents/Marbrin/logs");
    // The ini is written directly here, not through Settings, and LogFileName sees each new
    // version.
    dir.WriteAnsi(settingsRel + "/Gastrell.ini", "[MARBRIN]\nLogDir=$(ComDocsAppPath)\\logs\n");
    EXPECT_EQ(gastrell::LogFileName(day), "C:\\Users\\Public\\Documents\\Marbrin\\logs\\Gastrell_240131.log");
    dir.WriteAnsi(settingsRel + "/Gastrell.ini", "[MARBRIN]\nLogDir=C:\\nowhere\n");
    EXPECT_EQ(gastrell::LogFileName(day), "C:\\Users\\Public\\Documents\\Marbrin\\AddIns\\Gastrell\\Gastrell_240131.log");

    gastrell::SetLogFile("C:\\l.log");
    // An entry is a "*** date time ***" line, then the number, the description and "Gastrell" with
    // source and procedure, then a blank line.
    gastrell::LogWrite(gastrell::ErrorEntry(53, "File not found", "src", " / Load"));
    gastrell::LogWrite("second");
    const QString text = testkit::ReadAnsi(dir.File("c/l.log"));
    const QRegularExpression entry(
        "^\\*\\*\\* \\d\\d\\.\\d\\d\\.\\d{4} \\d\\d:\\d\\d:\\d\\d \\*\\*\\*\r\n53\r\nFile not found\r\n"
        "Gastrell / src / Load\r\n\r\n\\*\\*\\* [^\r]+ \\*\\*\\*\r\nsecond\r\n$");
    EXPECT_TRUE(entry.match(text).hasMatch()) << text.toStdString();
    EXPECT_EQ(mdlTxtFile::TxtFileRead("C:\\l.log"), text);
    EXPECT_EQ(mdlTxtFile::TxtFileRead("C:\\none.log"), "");

    // a log that cannot be written: the box, then the caller goes on
    gastrell::SetLogFile("C:\\missing\\l.log");
    // The write fails, no file is created and LogWrite returns.
    gastrell::LogWrite("lost");
    EXPECT_FALSE(Exists("c/missing/l.log"));
}

TEST_F(SapParts, ChangeDirCutsOnlyPathsThatAreNoFolder) {
    dir.Mkdir("c/Torvo/Jobs.2024");
    const auto cwd = [] { return QDir::currentPath(); };
    // The quotes are stripped, and a folder whose name holds a dot is still used whole.
    gastrell::ChangeDir("\"C:\\Torvo\\Jobs.2024\"");
    EXPECT_EQ(cwd(), QFileInfo(dir.File("c/Torvo/Jobs.2024")).canonicalFilePath());
    // A path that is no folder is cut back to its parent folder.
    gastrell::ChangeDir("C:\\Torvo\\Jobs\\file.txt");
    EXPECT_EQ(cwd(), QFileInfo(dir.File("c/Torvo/Jobs")).canonicalFilePath());
    try {
        // Throws although C:\Torvo exists, so not every path that is no folder is cut to its
        // parent.
        gastrell::ChangeDir("C:\\Torvo\\none");
        ADD_FAILURE() << "no error";
    } catch (const rt::Error& e) {
        EXPECT_EQ(e.Source(), "Gastrell.ChangeDir");
        EXPECT_FALSE(e.Description().isEmpty());
    }
}
