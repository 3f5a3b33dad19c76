// Job values for documents and the Word, Excel and Outlook links against the
// office stand-ins (bin/Servers) and a real job database; the end-to-end run
// of Tavrel on jobhost init's installation.
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include "LauncherFixture.h"
#include "host/jobdb.h"
#include "launcher/Links.h"
#include "launcher/mdlDb.h"
#include "launcher/mdlExcel.h"
#include "launcher/mdlOutlook.h"
#include "launcher/mdlWord.h"
#include "platform/com/Factory.h"
#include "platform/com/Server.h"
#include "platform/dao/Dao.h"
#include "platform/rt/Variant.h"
#include "platform/window/FakeWindows.h"
#include "platform/testkit/BuildPaths.h"

namespace {

class Office : public LauncherTest {
protected:
    const QString dbName = "D:\\Marbrin\\Jobs.mdb";
    // Window calls go to fakes for the lifetime of each test, so activations are recorded in
    // fake->log.
    win::FakeWindowsScope fake;

    void SetUp() override {
        LauncherTest::SetUp();
        dir.Mkdir("d/Marbrin");
        // The second argument reappears in the job values as the machine's torvodirectory,
        // D:\Shop\Jobs.
        host::CreateSampleJobDatabase(dbName, "D:\\Shop");
        // GetCValues takes the database path from DbNameCurrent in marbrin.cfg; a cfg with only
        // DbName counts as bad input further down.
        cfg("[MARBRIN]\nDbNameCurrent=" + dbName + "\n");
        for (const char* cls : {"Word.Application", "Excel.Application", "Outlook.Application"}) {
            com::ServerFiles f;
            f.logFile = dir.File(QString(cls) + ".log");
            f.stateFile = dir.File(QString(cls) + ".state");
            // The library is the class's first dotted part plus 'Server', so Word.Application
            // gives WordServer.
            const QString lib = QString(cls).section('.', 0, 0) + "Server";
            com::RegisterServerClass(com::ServerLibrary(lib), cls, f);
        }
        // MATERIAL and OrderNumber match job columns and get filled. Material1 matches none and
        // keeps its text.
        dir.WriteAnsi("d/Docs/A100.doc", "[FormFields]\nMATERIAL=old\nOrderNumber=\nMaterial1=keeps\n");
    }
    void TearDown() override {
        // Idle database connections are closed before the base tear-down runs.
        dao::CloseIdleConnections();
        LauncherTest::TearDown();
    }
    void cfg(const QString& text) { dir.WriteAnsi("c/Docs/Marbrin/marbrin.cfg", text); }
    // Registers the class again with its existing files plus a script whose lines make chosen
    // calls fail with a given number and text.
    void script(const QString& cls, const QString& text) {
        com::ServerFiles f = com::ServerFilesOf(cls);
        f.scriptFile = dir.Write(cls + ".script", text.toUtf8());
        com::RegisterServerClass(com::ServerLibrary(cls.section('.', 0, 0) + "Server"), cls, f);
    }
    QStringList log(const QString& cls) {
        // Empty lines are dropped, so a missing log reads as an empty list.
        return QString::fromUtf8(testkit::ReadAll(dir.File(cls + ".log"))).split('\n', Qt::SkipEmptyParts);
    }
    void clearLog(const QString& cls) { QFile::remove(dir.File(cls + ".log")); }
    // A missing or damaged state file yields an empty object.
    QJsonObject state(const QString& cls) { return QJsonDocument::fromJson(testkit::ReadAll(dir.File(cls + ".state"))).object(); }
    void setState(const QString& cls, const QJsonObject& st) { dir.Write(cls + ".state", QJsonDocument(st).toJson()); }
    // Results of the first document's fields by name.
    QMap<QString, QString> fields(const QString& list = "Documents", const QString& items = "FormFields",
                                  const QString& value = "Result") {
        // The list name picks the class: Documents reads Word's state and anything else reads
        // Excel's. A later entry with the same name overwrites an earlier one.
        QMap<QString, QString> out;
        const QString cls = list == "Documents" ? "Word.Application" : "Excel.Application";
        for (const auto& f : state(cls)[list].toArray()[0].toObject()[items].toArray())
            out[f.toObject()["Name"].toString()] = f.toObject()[value].toString();
        return out;
    }
    // Key and type are both set to the given type; path, window style and title are left unset.
    static std::shared_ptr<clsProgram> record(const QString& type, const QString& cls) {
        auto p = std::make_shared<clsProgram>();
        p->SetKey(type);
        p->SetProgramType(type);
        p->SetClassName(cls);
        return p;
    }
    // 'WHERE 1 = 0' returns no rows but still gives the field list, so this yields NCDATA's column
    // names in table order, lower-cased.
    QStringList ncdataColumns() {
        auto db = dao::DBEngine().OpenDatabase(dbName);
        auto rs = db->OpenRecordset("SELECT * FROM NCDATA WHERE 1 = 0", dao::dbOpenForwardOnly);
        QStringList out;
        for (auto& f : rs->GetFields()) out << f.Name().toLower();
        return out;
    }
};

TEST_F(Office, JobValuesOfTheJobAndItsMachine) {
    // GetCValues collects the job's NCDATA row, then MACHINE's columns that are not already
    // present, with all keys lower-case. 'machine' appears once because the job's column comes
    // first.
    const mdlDb::JobValueSet v = mdlDb::GetCValues("A100", false);
    QStringList keys;
    for (const auto& [k, value] : v) keys << k;
    const QStringList job = ncdataColumns();
    ASSERT_GT(keys.size(), job.size());
    EXPECT_EQ(keys.mid(0, job.size()), job); // NCDATA in row order, then MACHINE's new columns
    EXPECT_TRUE(keys.mid(job.size()).contains("torvodirectory"));
    EXPECT_EQ(keys.count("machine"), 1);
    EXPECT_EQ(v.Item("material"), "S235");
    EXPECT_EQ(v.Item("ordernumber"), "O-4711");
    EXPECT_EQ(v.Item("machine"), "M1");
    EXPECT_EQ(v.Item("machineset"), ""); // Null
    EXPECT_EQ(v.Item("dncdate"), "");
    EXPECT_EQ(v.Item("torvodirectory"), "D:\\Shop\\Jobs");
    // Numbers are stored as rt::CStr text, so 2.0 is compared in that form.
    EXPECT_EQ(v.Item("materialthickness"), rt::CStr(2.0));

    auto db = dao::DBEngine().OpenDatabase(dbName);
    auto rs = db->OpenRecordset("SELECT CreateDate FROM NCDATA WHERE Filename = 'A100'", dao::dbOpenForwardOnly);
    const rt::Variant created = rs->Fields(0).Value();
    rs->Close();
    db->Close();
    // With false a date is given in CStr text form, and a Null date becomes ''.
    EXPECT_EQ(v.Item("createdate"), rt::CStr(created));

    const mdlDb::JobValueSet n = mdlDb::GetCValues("a100", true); // the column's text compare
    // With true the date is its serial number as rt::Str, which puts a leading blank before a
    // positive number; a Null date becomes ' 0'.
    EXPECT_EQ(n.Item("createdate"), rt::Str(created.ToDateSerial()));
    EXPECT_TRUE(n.Item("createdate").startsWith(' '));
    EXPECT_EQ(n.Item("dncdate"), " 0");
    EXPECT_EQ(n.Item("material"), "S235");
    EXPECT_TRUE(boxes().isEmpty());
}

// A hand-built database covers booleans, a quote inside the program number, and a MACHINE row with
// an empty name.
TEST_F(Office, JobValuesEdgeCasesAndBadInput) {
    // Booleans, a quote in the program number, a machine of an empty name
    dir.Mkdir("d/Small");
    {
        auto db = dao::DBEngine().CreateDatabase("D:\\Small\\small.db");
        // ProgramNumber is declared NOCASE, so the lookup on it ignores letter case.
        db->Execute("CREATE TABLE NCDATA (ProgramNumber TEXT COLLATE NOCASE, Machine TEXT, Done BOOLEAN, Due DATETIME)");
        db->Execute("CREATE TABLE MACHINE (Machine TEXT, Machine_Note TEXT, DONE TEXT, Built DATETIME)");
        db->Execute("INSERT INTO NCDATA VALUES (?, ?, ?, ?)", {"A'1", "Saw", true, rt::Variant::Null()});
        db->Execute("INSERT INTO MACHINE VALUES (?, ?, ?, ?)", {"Saw", "sharp", "machine's", rt::Variant::Date(45306.5)});
        db->Execute("INSERT INTO MACHINE VALUES (?, ?, ?, ?)", {"", "unrelated", "x", rt::Variant::Null()});
        db->Close();
    }
    cfg("[MARBRIN]\nDbNameCurrent=D:\\Small\\small.db\n");
    const mdlDb::JobValueSet v = mdlDb::GetCValues("A'1", true);
    EXPECT_EQ(v.Item("done"), "True"); // the job row wins over the machine's DONE
    // The job's Null Due date gives ' 0' because the serial form is requested.
    EXPECT_EQ(v.Item("due"), " 0");
    EXPECT_EQ(v.Item("machine_note"), "sharp");
    EXPECT_EQ(v.Item("built"), rt::CStr(rt::Variant::Date(45306.5))); // machine dates stay text
    // no job row: nothing at all, not the machine of an empty name
    for (const char* number : {"A1", "A''1", "x' OR '1'='1"}) EXPECT_EQ(mdlDb::GetCValues(number, false).Count(), 0) << number;
    EXPECT_TRUE(boxes().isEmpty());

    // empty program number: no database is touched
    cfg("[MARBRIN]\nDbNameCurrent=D:\\missing.mdb\n");
    // No box appears, although the configured file does not exist.
    EXPECT_EQ(mdlDb::GetCValues("", false).Count(), 0);
    EXPECT_TRUE(boxes().isEmpty());

    // bad input: one box each, an empty set
    dir.Write("d/Empty/empty.db", "");
    {
        auto db = dao::DBEngine().CreateDatabase("D:\\Empty\\nojobs.db");
        db->Execute("CREATE TABLE MACHINE (Machine TEXT)");
        db->Close();
    }
    // A missing database file, a cfg without DbNameCurrent, and a database without an NCDATA table
    // each give one critical box titled GetCValues and an empty set.
    for (const char* text : {"[MARBRIN]\nDbNameCurrent=D:\\missing.mdb\n", "[MARBRIN]\nDbName=D:\\Small\\small.db\n",
                             "[MARBRIN]\nDbNameCurrent=D:\\Empty\\nojobs.db\n"}) {
        cfg(text);
        EXPECT_EQ(mdlDb::GetCValues("A'1", false).Count(), 0) << text;
        const auto shown = prompter->shown;
        ASSERT_EQ(shown.size(), 1) << text;
        EXPECT_EQ(shown[0].title, "Tavrel - [GetCValues]");
        EXPECT_EQ(shown[0].style, rt::vbCritical | rt::vbSystemModal);
        boxes();
    }
}

TEST_F(Office, WordCreatesOpensFillsAndALaterLaunchAttaches) {
    // InstallLinks is needed here so that Main's Word row reaches mdlWord instead of an unset
    // opener.
    launcher::InstallLinks();
    mdlMain::Main("Word;D:\\Docs\\A100.doc;A100");
    EXPECT_TRUE(boxes().isEmpty());
    QJsonObject st = state("Word.Application");
    EXPECT_TRUE(st["Running"].toBool());
    EXPECT_TRUE(st["Visible"].toBool());
    EXPECT_EQ(st["Documents"].toArray().size(), 1);
    QMap<QString, QString> f = fields();
    EXPECT_EQ(f["MATERIAL"], "S235");
    EXPECT_EQ(f["OrderNumber"], "O-4711");
    EXPECT_EQ(f["Material1"], "keeps");
    const QString doc = "Word.Application.Documents(\"A100.doc\")";
    // The log fixes the order: Visible is put before Caption is read and before the open documents
    // are enumerated. Each field's Name is read before its Result is put, and Material1 is read
    // but never written.
    EXPECT_EQ(log("Word.Application"),
              QStringList({"PUT Word.Application.Visible = True", "GET Word.Application.Caption", "GET Word.Application.Caption",
                           "GET Word.Application.Documents", "GET Word.Application.Documents._NewEnum",
                           "GET Word.Application.Documents", "CALL Word.Application.Documents.Open(\"D:\\Docs\\A100.doc\")",
                           "GET " + doc + ".Name", "GET Word.Application.Caption", "GET " + doc + ".FormFields",
                           "GET " + doc + ".FormFields._NewEnum", "GET " + doc + ".FormFields(\"MATERIAL\").Name",
                           "PUT " + doc + ".FormFields(\"MATERIAL\").Result = \"S235\"",
                           "GET " + doc + ".FormFields(\"OrderNumber\").Name",
                           "PUT " + doc + ".FormFields(\"OrderNumber\").Result = \"O-4711\"",
                           "GET " + doc + ".FormFields(\"Material1\").Name"}));

    // the second launch: the running instance, the document by its name in another case
    clearLog("Word.Application");
    st = state("Word.Application");
    QJsonArray docs = st["Documents"].toArray();
    QJsonObject d = docs[0].toObject();
    QJsonArray ff = d["FormFields"].toArray();
    // The first field is changed, so the second launch has to fill it again for the check to pass.
    ff[0] = QJsonObject{{"Name", "MATERIAL"}, {"Result", "changed"}};
    d["FormFields"] = ff;
    docs[0] = d;
    st["Documents"] = docs;
    st["Caption"] = "Word";
    setState("Word.Application", st);
    // The window's title is the document name plus the Caption set above, with handle 99.
    const win::Handle docWindow = fake->AddWindow("A100.doc - Word", 99);
    // The path differs in letter case, yet the open document is matched by name. It is activated
    // instead of reopened, refilled, and its window is activated.
    mdlMain::Main("Word;d:\\DOCS\\a100.doc;A100");
    EXPECT_TRUE(boxes().isEmpty());
    const QStringList lines = log("Word.Application");
    EXPECT_FALSE(lines.join('\n').contains("Open(")) << qPrintable(lines.join('\n'));
    EXPECT_TRUE(lines.contains("CALL " + doc + ".Activate()"));
    EXPECT_EQ(state("Word.Application")["Documents"].toArray().size(), 1);
    EXPECT_EQ(fields()["MATERIAL"], "S235");
    EXPECT_TRUE(fake->log.contains("activate " + QString::number(docWindow)));
}

TEST_F(Office, WordWithoutDocumentOrProgramNumberAndFailures) {
    auto word = record("Word", "Word.Application");
    // no document: shown, nothing opened
    EXPECT_TRUE(mdlWord::WordAppDocumentOpen(*word, "", "A100"));
    EXPECT_TRUE(state("Word.Application")["Visible"].toBool());
    EXPECT_EQ(state("Word.Application")["Documents"].toArray().size(), 0);
    // no program number: opened, not filled, the database not read
    cfg("[MARBRIN]\nDbNameCurrent=D:\\missing.mdb\n");
    EXPECT_TRUE(mdlWord::WordAppDocumentOpen(*word, "D:\\Docs\\A100.doc", ""));
    EXPECT_EQ(fields()["MATERIAL"], "old");
    EXPECT_TRUE(boxes().isEmpty());
    // a database that cannot be read: its box, the document still opened, True
    QFile::remove(dir.File("Word.Application.state"));
    // A failing database shows the GetCValues box, yet the document is opened and the call still
    // returns true.
    EXPECT_TRUE(mdlWord::WordAppDocumentOpen(*word, "D:\\Docs\\A100.doc", "A100"));
    EXPECT_EQ(boxes().value(0).section('|', 0, 0), "Tavrel - [GetCValues]");
    EXPECT_EQ(state("Word.Application")["Documents"].toArray().size(), 1);

    // a document the stand-in cannot open; a field it refuses mid-way
    cfg("[MARBRIN]\nDbNameCurrent=" + dbName + "\n");
    QFile::remove(dir.File("Word.Application.state"));
    EXPECT_FALSE(mdlWord::WordAppDocumentOpen(*word, "D:\\Docs\\none.doc", "A100"));
    QStringList shown = boxes();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown[0].startsWith("Tavrel - [WordAppDocumentOpen]|5174\r\n")) << qPrintable(shown[0]);
    // The script makes putting OrderNumber's Result fail with this number and text.
    script("Word.Application", "PUT FormFields(\"OrderNumber\").Result => !4605 This command is not available.\n");
    dir.WriteAnsi("d/Docs/B.doc", "[FormFields]\nMaterial=\nOrderNumber=\nName=before\n");
    // Fields are filled in document order, and the call returns false at the first one that fails.
    EXPECT_FALSE(mdlWord::WordAppDocumentOpen(*word, "D:\\Docs\\B.doc", "A100"));
    shown = boxes();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown[0].startsWith("Tavrel - [WordAppDocumentOpen]|4605\r\n"));
    QMap<QString, QString> f;
    for (const auto& v : state("Word.Application")["Documents"].toArray())
        if (v.toObject()["Name"] == "B.doc")
            for (const auto& x : v.toObject()["FormFields"].toArray())
                f[x.toObject()["Name"].toString()] = x.toObject()["Result"].toString();
    EXPECT_EQ(f["Material"], "S235");
    EXPECT_EQ(f["Name"], "before"); // after the failure nothing is touched

    // a script that makes Open fail for an existing file
    script("Word.Application", "CALL Documents.Open => !5174 This file could not be found.\n");
    QFile::remove(dir.File("Word.Application.state"));
    EXPECT_FALSE(mdlWord::WordAppDocumentOpen(*word, "D:\\Docs\\A100.doc", "A100"));
    EXPECT_EQ(boxes().size(), 1);

    // a damaged state file: one box, no crash
    dir.Write("Word.Application.state", "{\"Running\": tru");
    EXPECT_FALSE(mdlWord::WordAppDocumentOpen(*word, "D:\\Docs\\A100.doc", "A100"));
    shown = boxes();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown[0].contains("damaged"));
}

// With the classes unregistered, each opener fails to reach its application. It shows one critical
// box under its own title, with the same number first, and returns false; a record with an empty
// class name fails the same way.
TEST_F(Office, UnreachableApplicationsShowOneBoxEach) {
    com::UnregisterClass("Word.Application");
    com::UnregisterClass("Excel.Application");
    com::UnregisterClass("Outlook.Application");
    struct Case {
        std::function<bool()> open;
        const char* title;
    };
    auto word = record("Word", "Word.Application");
    auto empty = record("Word", "");
    auto outlook = record("Outlook", "Outlook.Application");
    const Case cases[] = {
        {[&] { return mdlWord::WordAppDocumentOpen(*word, "D:\\Docs\\A100.doc", "A100"); }, "Tavrel - [WordAppDocumentOpen]"},
        {[&] { return mdlWord::WordAppDocumentOpen(*empty, "D:\\Docs\\A100.doc", "A100"); }, "Tavrel - [WordAppDocumentOpen]"},
        {[&] { return mdlExcel::ExcelAppDocumentOpen(*word, "D:\\Docs\\A100.xls", "A100"); }, "Tavrel - [ExcelAppDocumentOpen]"},
        {[&] { return mdlOutlook::OutlookAppDocumentOpen(*outlook, "", "A100"); }, "Tavrel - [OutlookAppDocumentOpen]"},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(c.open()) << c.title;
        const auto shown = prompter->shown;
        ASSERT_EQ(shown.size(), 1) << c.title;
        EXPECT_EQ(shown[0].title, c.title);
        EXPECT_TRUE(shown[0].text.startsWith("429\r\n")) << qPrintable(shown[0].text);
        EXPECT_EQ(shown[0].style, rt::vbCritical | rt::vbSystemModal);
        boxes();
    }
}

TEST_F(Office, ExcelFillsNamesWithSerialDatesAndStopsAtANameWithoutCells) {
    // A name is matched to a job key by the part after 'Sheet!', so Sheet1!Material gets the
    // material. Name refers to #REF!, which has no cells.
    dir.WriteAnsi("d/Docs/A100.xls",
                  "[Names]\nSheet1!Material=Sheet1!$B$2\nCreateDate=Sheet1!$B$3\nName=#REF!\n"
                  "Sheet2!OrderNumber=Sheet2!$A$1\nOrderNumber=Sheet1!$B$4\n");
    dir.WriteAnsi("d/Docs/ok.xls", "[Names]\nSheet2!OrderNumber=Sheet2!$A$1\nOrderNumber=Sheet1!$B$4\nCreateDate=A1\n");
    // a prepared running instance with a window
    const win::Handle xw = fake->AddWindow("Excel", 98);
    // A running instance, together with its window handle, is prepared in the state file; the
    // opener attaches to it and activates that window.
    setState("Excel.Application",
             QJsonObject{{"Running", true}, {"Caption", "Excel"}, {"hWnd", int(xw)}, {"Workbooks", QJsonArray()}});
    auto rec = record("Excel", "Something.Else"); // the record's class does not count
    EXPECT_TRUE(mdlExcel::ExcelAppDocumentOpen(*rec, "D:\\Docs\\ok.xls", "A100"));
    EXPECT_TRUE(boxes().isEmpty());
    EXPECT_TRUE(fake->log.contains("activate " + QString::number(xw)));
    QMap<QString, QString> v = fields("Workbooks", "Names", "Value");
    EXPECT_EQ(v["Sheet2!OrderNumber"], "O-4711");
    EXPECT_EQ(v["OrderNumber"], "O-4711");
    // A date goes to its cell as a serial number, the same text that GetCValues gives with true.
    EXPECT_TRUE(v["CreateDate"].startsWith(' '));
    EXPECT_EQ(v["CreateDate"], mdlDb::GetCValues("A100", true).Item("createdate"));

    // Names are filled in order. The one without cells fails with a box, so CreateDate, which
    // comes earlier, is filled and OrderNumber, which comes later, stays empty.
    EXPECT_FALSE(mdlExcel::ExcelAppDocumentOpen(*rec, "D:\\Docs\\A100.xls", "A100"));
    const QStringList shown = boxes();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown[0].startsWith("Tavrel - [ExcelAppDocumentOpen]|1004\r\n")) << qPrintable(shown[0]);
    QMap<QString, QString> b;
    for (const auto& w : state("Excel.Application")["Workbooks"].toArray())
        if (w.toObject()["Name"] == "A100.xls")
            for (const auto& x : w.toObject()["Names"].toArray())
                b[x.toObject()["Name"].toString()] = x.toObject()["Value"].toString();
    EXPECT_EQ(b["Sheet1!Material"], "S235");
    EXPECT_FALSE(b["CreateDate"].isEmpty());
    EXPECT_EQ(b["OrderNumber"], ""); // after the failing name
}

TEST_F(Office, OutlookFillsTheTemplatesPlaceholders) {
    // The header lines come before the blank line and the body after it. Placeholders $(key) are
    // replaced by job values in any case, and an unknown one such as $(Customer) stays as written.
    dir.WriteAnsi("d/Docs/A100.oft",
                  "To: $(Author)@shop\nCC:\nBCC: $(programmer)\nSubject: Order $(OrderNumber) for $(Material)\n"
                  "Read-Receipt: yes\n\nOrder $(ORDERNUMBER), customer $(Customer).\n");
    auto rec = record("Outlook", "Outlook.Application");
    EXPECT_TRUE(mdlOutlook::OutlookAppDocumentOpen(*rec, "D:\\Docs\\A100.oft", "A100"));
    EXPECT_TRUE(boxes().isEmpty());
    QJsonObject item = state("Outlook.Application")["Items"].toArray()[0].toObject();
    EXPECT_EQ(item["To"].toString(), "anna@shop");
    EXPECT_EQ(item["CC"].toString(), "");
    EXPECT_EQ(item["BCC"].toString(), "anna");
    EXPECT_EQ(item["Subject"].toString(), "Order O-4711 for S235");
    EXPECT_EQ(item["Body"].toString(), "Order O-4711, customer $(Customer).");
    EXPECT_FALSE(item["ReadReceiptRequested"].toBool());
    EXPECT_TRUE(item["Displayed"].toBool());
    QStringList puts;
    for (const QString& l : log("Outlook.Application"))
        if (l.startsWith("PUT ")) puts << l.section(' ', 1, 1).section('.', -1);
    // The properties are put in this order, and Display is called after all of them.
    EXPECT_EQ(puts, QStringList({"To", "CC", "BCC", "Subject", "Body", "ReadReceiptRequested"}));
    EXPECT_TRUE(log("Outlook.Application").last().endsWith(".Display()"));

    // without a template: a new item, shown
    clearLog("Outlook.Application");
    EXPECT_TRUE(mdlOutlook::OutlookAppDocumentOpen(*rec, "", "A100"));
    // Without a template the opener creates item type 0, puts only ReadReceiptRequested, then
    // calls Display.
    EXPECT_EQ(log("Outlook.Application"), QStringList({"CALL Outlook.Application.CreateItem(0)",
                                                       "PUT Outlook.Application.MailItem(2).ReadReceiptRequested = False",
                                                       "CALL Outlook.Application.MailItem(2).Display()"}));
    // a template Outlook cannot read: its box, nothing shown
    EXPECT_FALSE(mdlOutlook::OutlookAppDocumentOpen(*rec, "D:\\Docs\\none.oft", "A100"));
    const QStringList shown = boxes();
    ASSERT_EQ(shown.size(), 1);
    // The box names the template's path.
    EXPECT_TRUE(shown[0].startsWith("Tavrel - [OutlookAppDocumentOpen]|") && shown[0].contains("D:\\Docs\\none.oft"));

    // a value holding a later key's placeholder is replaced in its turn
    mdlDb::JobValueSet set;
    // Keys are replaced in the order they were added: 'a' turns '[$(A)]' into '[$(B)]', which 'b'
    // then turns into '[x]' along with '[$(b)]'. The unknown $(c) stays.
    set.Add("a", "$(B)");
    set.Add("b", "x");
    EXPECT_EQ(mdlOutlook::OutlookAppJobValuesReplace("[$(A)] [$(b)] $(c)", set), "[x] [x] $(c)");
    EXPECT_EQ(mdlOutlook::OutlookAppJobValuesReplace("", set), "");
}

TEST_F(Office, DetectorsAddTheirFixedRecords) {
    clsPrograms programs;
    // This old record's key differs only in case from the fixed Word record, and it has its own
    // path, style 3 and an older class.
    auto old = record("word", "Word.Application.8");
    old->SetPath("C:\\Office\\winword.exe");
    old->SetWinStyle(3);
    programs.Add(old);
    programs.Add(record("Acad", "AutoCAD.Application"));
    // Both detectors run twice. The second pass adds nothing, so the count stays at 3.
    for (int run = 0; run < 2; ++run) {
        mdlWord::WordAppDataImport(programs);
        mdlExcel::ExcelAppDataImport(programs);
    }
    ASSERT_EQ(programs.Count(), 3);
    struct Want {
        int pos;
        const char* key;
        const char* cls;
    };
    // The old 'word' record is gone, and the fixed Word record is appended after Acad, then Excel.
    // The fixed records have type equal to key, window style 1, and empty path and title.
    for (const Want& w :
         {Want{1, "Acad", "AutoCAD.Application"}, Want{2, "Word", "Word.Application"}, Want{3, "Excel", "Excel.Application"}}) {
        auto p = std::static_pointer_cast<clsProgram>(programs.ItemRecord(w.pos));
        EXPECT_EQ(p->Key(), w.key);
        EXPECT_EQ(p->ClassName(), w.cls);
        if (w.pos > 1) {
            EXPECT_EQ(p->ProgramType(), w.key);
            EXPECT_EQ(p->WinStyle(), 1);
            EXPECT_EQ(p->Path(), "");
            EXPECT_EQ(p->Title(), "");
        }
    }
}

// Tavrel as a process on jobhost init's installation.
TEST(OfficeEndToEnd, TavrelFillsTheSampleDocumentThroughTheWordStandIn) {
    // Runs the real jobhost init into a temporary folder, then starts the program as a process
    // with that install's platform file and Qt's offscreen platform.
    testkit::TempDir dir;
    const QString install = dir.File("install");
    QProcess init;
    init.start(testkit::Built(JOBHOST_EXE), {"init", install});
    ASSERT_TRUE(init.waitForFinished(120000));
    ASSERT_EQ(init.exitCode(), 0) << init.readAllStandardError().toStdString();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("NCSUITE_PLATFORM", install + "/platform.ini");
    env.insert("QT_QPA_PLATFORM", "offscreen");
    // Two runs, so the second process has to attach to the document the first one opened.
    for (int run = 0; run < 2; ++run) {
        QProcess t;
        t.setProcessEnvironment(env);
        t.start(testkit::Built(TAVREL_EXE), {"Word;D:\\Docs\\A100.doc;A100"});
        ASSERT_TRUE(t.waitForFinished(120000));
        EXPECT_EQ(t.exitCode(), 0);
        EXPECT_FALSE(t.readAllStandardError().contains("[Tavrel")); // no box
    }
    const QJsonObject st = QJsonDocument::fromJson(testkit::ReadAll(install + "/Servers/Word.Application.state")).object();
    EXPECT_TRUE(st["Visible"].toBool());
    const QJsonArray docs = st["Documents"].toArray();
    ASSERT_EQ(docs.size(), 1); // the second launch attached
    QMap<QString, QString> f;
    for (const auto& x : docs[0].toObject()["FormFields"].toArray())
        f[x.toObject()["Name"].toString()] = x.toObject()["Result"].toString();
    EXPECT_EQ(f["MATERIAL"], "S235");
    EXPECT_EQ(f["OrderNumber"], "O-4711");
    // The installed sample's Material1 has no matching job key and keeps its own text.
    EXPECT_EQ(f["Material1"], "keeps its text");
    EXPECT_EQ(f["Machine"], "M1");
    const QString log = QString::fromUtf8(testkit::ReadAll(install + "/Servers/Word.Application.log"));
    EXPECT_EQ(log.count("CALL Word.Application.Documents.Open(\"D:\\Docs\\A100.doc\")"), 1);
    // Visible is put on both launches, while Open is called only once.
    EXPECT_EQ(log.count("PUT Word.Application.Visible = True"), 2);
}

} // namespace
