// The office stand-ins on the server base: their models over real document
// files, script rules that override the model, the state file that a later
// connection attaches to, and damaged states.
#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "platform/com/Dispatch.h"
#include "platform/com/Factory.h"
#include "platform/com/Server.h"
#include "platform/rt/Error.h"
#include "platform/testkit/SmtpReceiver.h"
#include "platform/testkit/TestKit.h"

namespace {

class Servers : public ::testing::Test {
protected:
    testkit::TempDir dir;
    QString d = dir.Mkdir("d");
    testkit::PlatformSettings ps{dir, "[Drives]\nD=" + d + "\n"};

    // Registers cls from the named server library, with log and state files named after the class
    // in the temporary directory. A script file is written and used only when one is given.
    void reg(const QString& cls, const QString& lib, const QString& script = {}) {
        com::ServerFiles f;
        f.logFile = dir.File(cls + ".log");
        f.stateFile = dir.File(cls + ".state");
        if (!script.isEmpty()) f.scriptFile = dir.Write(cls + ".script", script.toUtf8());
        com::RegisterServerClass(com::ServerLibrary(lib), cls, f);
    }
    // The log split into its non-empty lines.
    QStringList log(const QString& cls) {
        return QString::fromUtf8(testkit::ReadAll(dir.File(cls + ".log"))).split('\n', Qt::SkipEmptyParts);
    }
    // The state file parsed as JSON; a file that does not parse gives an empty object here.
    QJsonObject state(const QString& cls) { return QJsonDocument::fromJson(testkit::ReadAll(dir.File(cls + ".state"))).object(); }
    // Puts the error number before the description, so a test can check both in one string.
    static QString errorText(const std::function<void()>& f) {
        try {
            f();
        } catch (const rt::Error& e) { return QString::number(e.Number()) + " " + e.Description(); }
        return {};
    }
};

TEST_F(Servers, WordOpensDocumentsFillsFieldsAndALaterConnectionAttaches) {
    reg("Word.Application", "WordServer");
    // Three fields, the first with an empty result; the file stays unchanged through the whole
    // test.
    dir.WriteAnsi("d/Docs/A100.doc", "[FormFields]\nMATERIAL=\nOrderNumber=old\nMaterial1=keep\n");
    // Before any creation there is no running instance to attach to.
    EXPECT_EQ(testkit::ErrorOf([] { com::GetObject("", "Word.Application"); }), rt::errCannotCreateObject);

    rt::Variant w = com::CreateObject("Word.Application");
    EXPECT_FALSE(com::Get(w, "Visible").ToBool());
    com::Put(w, "Visible", true);
    EXPECT_EQ(com::Get(w, "Caption").ToString(), "Word");
    rt::Variant docs = com::Get(w, "Documents");
    // A missing document raises 5174, and the message names the path.
    EXPECT_EQ(testkit::ErrorOf([&] { com::Call(docs, "Open", {"D:\\Docs\\missing.doc"}); }), 5174);
    EXPECT_TRUE(errorText([&] { com::Call(docs, "Open", {"D:\\Docs\\missing.doc"}); }).contains("D:\\Docs\\missing.doc"));
    rt::Variant doc = com::Call(docs, "Open", {"D:\\Docs\\A100.doc"});
    EXPECT_EQ(com::Get(doc, "Name").ToString(), "A100.doc");
    QStringList names;
    for (const rt::Variant& f : com::Items(com::Get(doc, "FormFields"))) names << com::Get(f, "Name").ToString();
    // Enumeration gives the fields in file order, with their names as written.
    EXPECT_EQ(names, QStringList({"MATERIAL", "OrderNumber", "Material1"}));
    // Item by a lower-case name finds MATERIAL; the new Result goes into the state only.
    com::Put(com::Call(com::Get(doc, "FormFields"), "Item", {"material"}), "Result", "S235");
    // Item(2) is one-based and gives OrderNumber, whose result still comes from the file.
    EXPECT_EQ(com::Get(com::Call(com::Get(doc, "FormFields"), "Item", {2}), "Result").ToString(), "old");
    // the file stays as it was
    EXPECT_EQ(testkit::ReadAnsi(d + "/Docs/A100.doc"), "[FormFields]\r\nMATERIAL=\r\nOrderNumber=old\r\nMaterial1=keep\r\n");

    // a later connection (as from another process) finds the instance with its document
    rt::Variant again = com::GetObject("", "word.application");
    // The second connection sees Visible as set through the first, because both read the same
    // state file.
    EXPECT_TRUE(com::Get(again, "Visible").ToBool());
    rt::Variant docs2 = com::Get(again, "Documents");
    ASSERT_EQ(com::Get(docs2, "Count").ToLong(), 1);
    rt::Variant first = com::Items(docs2).value(0);
    EXPECT_EQ(com::Get(first, "FullName").ToString(), "D:\\Docs\\A100.doc");
    com::Call(first, "Activate");
    // opening it again gives the open document, not a second one
    com::Call(docs2, "Open", {"d:\\docs\\a100.DOC"});
    // Opening the same path in another case returned the open document, so the count stays 1.
    EXPECT_EQ(com::Get(docs2, "Count").ToLong(), 1);

    const QJsonObject st = state("Word.Application");
    // Running is in the stored state, although the class's starting state has no such key.
    EXPECT_TRUE(st["Running"].toBool());
    const QJsonArray fields = st["Documents"].toArray()[0].toObject()["FormFields"].toArray();
    EXPECT_EQ(fields[0].toObject()["Result"].toString(), "S235");
    // Only the field that was put changed; the third keeps its value from the file.
    EXPECT_EQ(fields[2].toObject()["Result"].toString(), "keep");

    const QStringList lines = log("Word.Application");
    // The first logged access is the Visible get.
    EXPECT_EQ(lines.value(0), "GET Word.Application.Visible");
    EXPECT_TRUE(lines.contains("CALL Word.Application.Documents.Open(\"D:\\Docs\\A100.doc\")"));
    // Enumerating a collection is logged as a get of _NewEnum on its path.
    EXPECT_TRUE(lines.contains("GET Word.Application.Documents(\"A100.doc\").FormFields._NewEnum"));
    EXPECT_TRUE(lines.contains("PUT Word.Application.Documents(\"A100.doc\").FormFields(\"MATERIAL\").Result = \"S235\""));
}

// Rules are checked before the model. The Open rule refuses a file that exists, and the GET rule
// answers for the Result of Material1 only. The PUT rule has no index on FormFields, so it matches
// a put of any field's Result.
TEST_F(Servers, ScriptRulesOverrideTheModel) {
    reg("Word.Application", "WordServer",
        "CALL Documents.Open => !5174 This file could not be found.\n"
        "GET FormFields(\"Material1\").Result => \"from the script\"\n"
        "PUT FormFields.Result => !4605 This command is not available.\n");
    dir.WriteAnsi("d/a.doc", "[FormFields]\nMaterial=\nMaterial1=x\n");
    rt::Variant w = com::CreateObject("Word.Application");
    rt::Variant docs = com::Get(w, "Documents");
    // the file exists, the rule still refuses it
    EXPECT_EQ(testkit::ErrorOf([&] { com::Call(docs, "Open", {"D:\\a.doc"}); }), 5174);
    // The refused Open added no document.
    EXPECT_EQ(com::Get(docs, "Count").ToLong(), 0);

    // a test prepared the instance with the document open
    QJsonObject st = state("Word.Application");
    // A document written straight into the state file with Id 7; the next access through docs
    // reads it.
    QJsonObject doc{{"Id", 7},
                    {"FullName", "D:\\a.doc"},
                    {"Name", "a.doc"},
                    {"FormFields", QJsonArray{QJsonObject{{"Name", "Material"}, {"Result", ""}},
                                              QJsonObject{{"Name", "Material1"}, {"Result", "x"}}}}};
    st["Documents"] = QJsonArray{doc};
    dir.Write("Word.Application.state", QJsonDocument(st).toJson());
    rt::Variant fields = com::Get(com::Items(docs).value(0), "FormFields");
    const QList<rt::Variant> items = com::Items(fields);
    ASSERT_EQ(items.size(), 2);
    // The second field answers from the script, the first from the state.
    EXPECT_EQ(com::Get(items[1], "Result").ToString(), "from the script");
    EXPECT_EQ(com::Get(items[0], "Result").ToString(), "");
    EXPECT_EQ(testkit::ErrorOf([&] { com::Put(items[0], "Result", "S235"); }), 4605);
    // The refused put left the stored result empty.
    EXPECT_EQ(state("Word.Application")["Documents"].toArray()[0].toObject()["FormFields"].toArray()[0].toObject()["Result"], "");
}

TEST_F(Servers, DamagedStateIsAnAutomationError) {
    reg("Excel.Application", "ExcelServer");
    // The state file breaks off in the middle of the JSON.
    const QByteArray damaged = "{\"Running\": true, \"Workbooks\": [";
    dir.Write("Excel.Application.state", damaged);
    for (auto f : {std::function<void()>([] { com::GetObject("", "Excel.Application"); }),
                   std::function<void()>([] { com::CreateObject("Excel.Application"); })}) {
        const QString e = errorText(f);
        EXPECT_FALSE(e.isEmpty());
        // An error other than 429 must say that the state is damaged.
        if (!e.startsWith("429")) { EXPECT_TRUE(e.contains("damaged")) << qPrintable(e); }
    }
    // CreateObject reports the damaged state as errAutomation.
    EXPECT_TRUE(errorText([] { com::CreateObject("Excel.Application"); }).startsWith(QString::number(com::errAutomation)));
    // Neither call rewrote the damaged file.
    EXPECT_EQ(testkit::ReadAll(dir.File("Excel.Application.state")), damaged);

    // damaged while attached: the call fails, the object stays usable after a repair
    dir.Write("Excel.Application.state", "{\"Running\": true, \"hWnd\": 4711, \"Workbooks\": []}");
    // A sound state attaches, and hWnd comes from it.
    rt::Variant x = com::GetObject("", "Excel.Application");
    EXPECT_EQ(com::Get(x, "hWnd").ToLong(), 4711);
    dir.Write("Excel.Application.state", "[1, 2");
    // Damaged while attached, the call raises errAutomation; once the file is repaired, the same
    // object reads Visible again.
    EXPECT_EQ(testkit::ErrorOf([&] { com::Get(x, "Visible"); }), com::errAutomation);
    dir.Write("Excel.Application.state", "{\"Running\": true, \"Visible\": true, \"Workbooks\": []}");
    EXPECT_TRUE(com::Get(x, "Visible").ToBool());
}

TEST_F(Servers, ExcelNamesTakeValuesAndNamesWithoutCellsRaise1004) {
    reg("Excel.Application", "ExcelServer");
    // Each Names line maps a name to a reference. Broken refers to #REF!, a name without cells.
    dir.WriteAnsi("d/a.xls", "[Names]\nSheet1!Material=Sheet1!$B$2\nBroken=#REF!\nOrderNumber=Sheet1!$B$3\n");
    rt::Variant x = com::CreateObject("Excel.Application");
    rt::Variant books = com::Get(x, "Workbooks");
    // A missing workbook raises 1004.
    EXPECT_EQ(testkit::ErrorOf([&] { com::Call(books, "Open", {"D:\\none.xls"}); }), 1004);
    rt::Variant book = com::Call(books, "Open", {"D:\\a.xls"});
    const QList<rt::Variant> names = com::Items(com::Get(book, "Names"));
    ASSERT_EQ(names.size(), 3);
    EXPECT_EQ(com::Get(names[0], "Name").ToString(), "Sheet1!Material");
    // Putting RefersToRange sets the value that the range's Value then reads.
    com::Put(names[0], "RefersToRange", "S235");
    EXPECT_EQ(com::Get(com::Get(names[0], "RefersToRange"), "Value").ToString(), "S235");
    // A name without cells raises 1004, and its stored value stays empty.
    EXPECT_EQ(testkit::ErrorOf([&] { com::Put(names[1], "RefersToRange", "x"); }), 1004);
    const QJsonArray stored = state("Excel.Application")["Workbooks"].toArray()[0].toObject()["Names"].toArray();
    EXPECT_EQ(stored[0].toObject()["Value"].toString(), "S235");
    EXPECT_EQ(stored[1].toObject()["Value"].toString(), "");
    // hWnd is 0 when nothing set it.
    EXPECT_EQ(com::Get(x, "hWnd").ToLong(), 0);
}

TEST_F(Servers, OutlookItemsFromTemplatesAndNew) {
    reg("Outlook.Application", "OutlookServer");
    // A template has header lines, a blank line, then the body; "Read-Receipt: yes" becomes
    // ReadReceiptRequested.
    dir.WriteAnsi("d/m.oft", "To: a@b\nCC:\nBCC: c@d\nSubject: Order $(OrderNumber)\nRead-Receipt: yes\n\nLine 1\nLine 2\n");
    rt::Variant o = com::CreateObject("Outlook.Application");
    // The error for a missing template names its path.
    const QString e = errorText([&] { com::Call(o, "CreateItemFromTemplate", {"D:\\none.oft"}); });
    EXPECT_TRUE(e.contains("D:\\none.oft")) << qPrintable(e);
    rt::Variant item = com::Call(o, "CreateItemFromTemplate", {"D:\\m.oft"});
    EXPECT_EQ(com::Get(item, "To").ToString(), "a@b");
    EXPECT_EQ(com::Get(item, "CC").ToString(), "");
    EXPECT_EQ(com::Get(item, "BCC").ToString(), "c@d");
    // $(OrderNumber) is left as written.
    EXPECT_EQ(com::Get(item, "Subject").ToString(), "Order $(OrderNumber)");
    // Body lines are joined with CRLF, and the trailing line end is dropped.
    EXPECT_EQ(com::Get(item, "Body").ToString(), "Line 1\r\nLine 2");
    EXPECT_TRUE(com::Get(item, "ReadReceiptRequested").ToBool());
    com::Put(item, "ReadReceiptRequested", false);
    com::Call(item, "Display");
    rt::Variant blank = com::Call(o, "CreateItem", {0});
    EXPECT_EQ(com::Get(blank, "Subject").ToString(), "");
    const QJsonArray items = state("Outlook.Application")["Items"].toArray();
    // Both items are stored in creation order. Only the displayed one has Displayed set, and the
    // read-receipt change is stored as well.
    ASSERT_EQ(items.size(), 2);
    EXPECT_TRUE(items[0].toObject()["Displayed"].toBool());
    EXPECT_FALSE(items[0].toObject()["ReadReceiptRequested"].toBool());
    EXPECT_FALSE(items[1].toObject()["Displayed"].toBool());
    // Items are logged as MailItem with a one-based index.
    EXPECT_TRUE(log("Outlook.Application").contains("CALL Outlook.Application.MailItem(1).Display()"));
}

TEST_F(Servers, SldWorksOpensDocumentsWritesBackCodesAndChainsThem) {
    reg("SldWorks.Application", "SldWorksServer");
    dir.Write("d/P1.sldprt", "p");
    dir.Write("d/A1.sldasm", "a");
    dir.Write("d/addin.dll", "x");
    rt::Variant sw = com::CreateObject("SldWorks.Application");
    EXPECT_FALSE(com::Get(sw, "Visible").ToBool());
    EXPECT_TRUE(com::IsNothing(com::Call(sw, "GetFirstDocument")));
    EXPECT_TRUE(com::IsNothing(com::Get(sw, "ActiveDoc")));
    // A fresh instance has no document, no active document and a frame window handle of 0.
    EXPECT_EQ(com::Call(com::Get(sw, "Frame"), "gethwnd").ToLong(), 0);

    // the codes come back in the caller's by-reference arguments
    com::Args open{"D:\\none.sldprt", 1, 0, "", 99, 99};
    // The OpenDoc6 arguments are path, type, options and configuration, then the error and warning
    // codes. The codes come back in places 4 and 5, which are primed with 99 to show that they are
    // written.
    EXPECT_TRUE(com::IsNothing(com::CallRef(sw, "OpenDoc6", open)));
    // A missing file gives Nothing, error code 2 and warning code 0.
    EXPECT_EQ(open[4].ToLong(), 2);
    EXPECT_EQ(open[5].ToLong(), 0);
    open = {"D:\\P1.sldprt", 1, 0, "", 99, 99};
    rt::Variant part = com::CallRef(sw, "OpenDoc6", open);
    EXPECT_EQ(open[4].ToLong(), 0);
    EXPECT_EQ(open[5].ToLong(), 0);
    EXPECT_EQ(com::Call(part, "GetTitle").ToString(), "P1.sldprt");
    open = {"d:\\p1.SLDPRT", 1, 0, "", 0, 0};
    com::CallRef(sw, "OpenDoc6", open);
    EXPECT_EQ(open[5].ToLong(), 128); // already open: the same document
    rt::Variant asm1 = com::Call(sw, "OpenDoc", {"D:\\A1.sldasm", 2});
    // OpenDoc with the assembly leaves two documents open.
    EXPECT_EQ(com::Call(sw, "GetDocumentCount").ToLong(), 2);

    // the GetNext chain walks the open documents in order
    QStringList paths;
    for (rt::Variant d = com::Call(sw, "GetFirstDocument"); !com::IsNothing(d); d = com::Call(d, "GetNext"))
        paths << com::Call(d, "GetPathName").ToString() + "|" + com::Call(d, "GetType").ToString();
    // The chain runs in opening order, with type 1 for the part and 2 for the assembly.
    EXPECT_EQ(paths, QStringList({"D:\\P1.sldprt|1", "D:\\A1.sldasm|2"}));

    // ActivateDoc2 finds the document by title without regard to case and writes 0 into its third
    // argument; an unknown title gives Nothing and 1.
    com::Args act{"p1.sldprt", false, 99};
    com::CallRef(sw, "ActivateDoc2", act);
    EXPECT_EQ(act[2].ToLong(), 0);
    EXPECT_EQ(com::Call(com::Get(sw, "ActiveDoc"), "GetTitle").ToString(), "P1.sldprt");
    act = {"None", false, 0};
    EXPECT_TRUE(com::IsNothing(com::CallRef(sw, "ActivateDoc2", act)));
    EXPECT_EQ(act[2].ToLong(), 1);

    // parts take parts, assemblies components; the other type's members are missing
    dir.Write("d/P2.sldprt", "p");
    // InsertPart2 exists only on parts and AddComponent only on assemblies; calling either on the
    // other type raises errNoSuchMember.
    EXPECT_TRUE(com::Call(part, "InsertPart2", {"D:\\P2.sldprt", 17}).ToBool());
    EXPECT_EQ(testkit::ErrorOf([&] { com::Call(part, "AddComponent", {"D:\\P2.sldprt", 0.0, 0.0, 0.0}); }), rt::errNoSuchMember);
    EXPECT_EQ(testkit::ErrorOf([&] { com::Call(asm1, "InsertPart2", {"D:\\P2.sldprt", 17}); }), rt::errNoSuchMember);
    com::Put(com::Get(asm1, "ActiveView"), "FrameState", 1);
    // AddComponent takes the path and X, Y, Z, which are stored as given in the assembly's
    // Components.
    com::Args add{"D:\\P1.sldprt", 10.0, 20.5, -3.0};
    EXPECT_FALSE(com::IsNothing(com::CallRef(asm1, "AddComponent", add)));
    com::Call(asm1, "ForceRebuild3", {true});
    // After CloseDoc one document is left, and the closed part's object raises -2147417848.
    com::Call(sw, "CloseDoc", {"D:\\P1.sldprt"});
    EXPECT_EQ(com::Call(sw, "GetDocumentCount").ToLong(), 1);
    EXPECT_EQ(testkit::ErrorOf([&] { com::Call(part, "GetTitle"); }), -2147417848);

    // add-ins: only existing files load, once
    EXPECT_EQ(com::Call(sw, "LoadAddin", {"D:\\addin.dll"}).ToLong(), 0);
    // LoadAddin gives 0 the first time, 2 for the same file under another case, and -1 for a
    // missing file.
    EXPECT_EQ(com::Call(sw, "LoadAddin", {"D:\\ADDIN.dll"}).ToLong(), 2);
    EXPECT_EQ(com::Call(sw, "LoadAddin", {"D:\\none.dll"}).ToLong(), -1);

    // a later connection attaches to the same instance
    rt::Variant again = com::GetObject("", "SldWorks.Application");
    // The second connection's first document is the assembly, since the part was closed.
    EXPECT_EQ(com::Call(com::Call(again, "GetFirstDocument"), "GetTitle").ToString(), "A1.sldasm");
    EXPECT_EQ(com::Call(again, "UnloadAddin", {"d:\\addin.dll"}).ToLong(), 0);
    const QJsonObject st = state("SldWorks.Application");
    // Unloading by a lower-case path emptied the add-in list.
    EXPECT_TRUE(st["Addins"].toArray().isEmpty());
    const QJsonObject a = st["Documents"].toArray()[0].toObject();
    // The frame state, one rebuild and the component are all kept in the assembly's stored entry.
    EXPECT_EQ(a["FrameState"].toInt(), 1);
    EXPECT_EQ(a["Rebuilds"].toInt(), 1);
    EXPECT_EQ(a["Components"].toArray()[0].toObject(),
              (QJsonObject{{"Path", "D:\\P1.sldprt"}, {"X", 10.0}, {"Y", 20.5}, {"Z", -3.0}}));
    EXPECT_TRUE(log("SldWorks.Application").contains("CALL SldWorks.Application.Document(\"A1.sldasm\").ForceRebuild3(True)"));
}

TEST_F(Servers, SldWorksConvertsThroughLoadFileAndSaveAsAndEndsWithExitApp) {
    reg("SldWorks.Application", "SldWorksServer");
    dir.Write("d/Parts/P1.sat", "solid");
    rt::Variant sw = com::CreateObject("SldWorks.Application");
    // UserControl is a stored flag that reads back as put.
    com::Put(sw, "UserControl", true);
    EXPECT_TRUE(com::Get(sw, "UserControl").ToBool());
    // LoadFile2 on a missing file returns false and makes no document active.
    EXPECT_FALSE(com::Call(sw, "LoadFile2", {"D:\\Parts\\none.sat", "r"}).ToBool());
    EXPECT_TRUE(com::IsNothing(com::Get(sw, "ActiveDoc")));
    ASSERT_TRUE(com::Call(sw, "LoadFile2", {"D:\\Parts\\P1.sat", "r"}).ToBool());
    rt::Variant doc = com::Get(sw, "ActiveDoc");
    EXPECT_EQ(com::Call(doc, "GetTitle").ToString(), "P1.sat");
    // The target says its format and source; a missing folder writes nothing.
    EXPECT_TRUE(com::Call(doc, "SaveAs2", {"D:\\Parts\\P1.STEP", 0, true, true}).ToBool());
    // The converted file names the format from the target extension and the source path, with CRLF
    // line ends.
    EXPECT_EQ(testkit::ReadAll(dir.File("d/Parts/P1.STEP")), "format=STEP\r\nsource=D:\\Parts\\P1.sat\r\n");
    // A target folder that does not exist gives false, and the folder is not created.
    EXPECT_FALSE(com::Call(doc, "SaveAs2", {"D:\\No\\P1.DXF", 0, true, true}).ToBool());
    EXPECT_FALSE(QFileInfo::exists(dir.File("d/No")));
    // QuitDoc closes by title; the document's object then raises.
    com::Call(sw, "QuitDoc", {"P1.sat"});
    EXPECT_EQ(com::Call(sw, "GetDocumentCount").ToLong(), 0);
    EXPECT_NE(testkit::ErrorOf([&] { com::Call(doc, "GetTitle"); }), 0);

    // An ended instance: GetObject finds none, its objects raise.
    EXPECT_EQ(com::GetObject("", "SldWorks.Application").IsObject(), true);
    // The instance was still running before ExitApp, so GetObject attached. ExitApp stores Running
    // as false. After that, GetObject finds no instance, and the old object raises -2147023174 on
    // reads and calls alike.
    com::Call(sw, "ExitApp");
    EXPECT_FALSE(state("SldWorks.Application")["Running"].toBool());
    EXPECT_EQ(testkit::ErrorOf([] { com::GetObject("", "SldWorks.Application"); }), rt::errCannotCreateObject);
    EXPECT_EQ(testkit::ErrorOf([&] { com::Get(sw, "Visible"); }), -2147023174);
    EXPECT_EQ(testkit::ErrorOf([&] { com::Call(sw, "LoadFile2", {"D:\\Parts\\P1.sat", "r"}); }), -2147023174);
    const QString l = log("SldWorks.Application").join(u'\n');
    EXPECT_TRUE(l.contains("CALL SldWorks.Application.LoadFile2(\"D:\\Parts\\P1.sat\", \"r\")")) << l.toStdString();
    EXPECT_TRUE(l.contains("CALL SldWorks.Application.Document(\"P1.sat\").SaveAs2(\"D:\\Parts\\P1.STEP\", 0, True, True)"))
        << l.toStdString();
    EXPECT_TRUE(l.contains("CALL SldWorks.Application.ExitApp()")) << l.toStdString();
}

TEST_F(Servers, TopSolidRunsOnceAndSaveAsWritesWholeFilesOrNothing) {
    reg("TopSolid.Application", "TopSolidServer");
    dir.Write("d/a.dxf", "0\r\nSECTION\r\n");
    dir.Write("d/c.top", "c");
    rt::Variant t = com::CreateObject("TopSolid.Application");
    // MainWindow reads "0" on a fresh instance.
    EXPECT_EQ(com::Get(t, "MainWindow").ToString(), "0");
    com::Call(t, "SetImportOption", {"DXF", "unit", "mm"});
    // Import options are keyed by format without regard to case, so the second call replaces unit
    // mm with inch. Open stores the options in force with the document.
    com::Call(t, "SetImportOption", {"dxf", "unit", "inch"});
    rt::Variant docs = com::Get(t, "Documents");
    rt::Variant doc = com::Call(docs, "Open", {"D:\\a.dxf", "", false, rt::Variant()});
    EXPECT_EQ(state("TopSolid.Application")["Documents"].toArray()[0].toObject()["Options"].toObject(),
              (QJsonObject{{"unit", "inch"}}));

    // a second creation while it runs gives the running instance
    rt::Variant again = com::CreateObject("TopSolid.Application");
    // CreateObject while the instance runs attaches to it, so the document opened above is seen.
    EXPECT_EQ(com::Get(com::Get(again, "Documents"), "Count").ToLong(), 1);

    // components belong to their document's assembly only
    com::Args add{"D:\\c.top", 1.0, 2.0, 3.0};
    // Add takes the component path and X, Y, Z; other is a new empty document from Documents.Add.
    rt::Variant comp = com::CallRef(com::Get(doc, "Components"), "Add", add);
    rt::Variant other = com::Call(docs, "Add", {"top"});
    // A component may go only into its own document's assembly elements; another document's
    // assembly refuses it with errAutomation.
    EXPECT_EQ(testkit::ErrorOf([&] { com::Call(com::Get(com::Get(other, "Assembly"), "Elements"), "Add", {comp}); }),
              com::errAutomation);
    com::Call(com::Get(com::Get(doc, "Assembly"), "Elements"), "Add", {comp});
    EXPECT_EQ(com::Get(com::Get(com::Get(doc, "Assembly"), "Elements"), "Count").ToLong(), 1);

    com::Call(doc, "SaveAs", {"D:\\a.top", false});
    // SaveAs writes the whole INI file: the source path, the source extension, the import options
    // and the components, each as path;x;y;z. It then changes FullName to the target.
    EXPECT_EQ(testkit::ReadAnsi(d + "/a.top"),
              "[Document]\r\nSource=D:\\a.dxf\r\nExtension=dxf\r\n[ImportOptions]\r\nunit=inch\r\n[Components]\r\n1=D:\\c.top;1;"
              "2;3\r\n");
    EXPECT_EQ(com::Get(doc, "FullName").ToString(), "D:\\a.top");
    // a folder that does not exist, or a read-only file: an error, nothing written, the name kept
    EXPECT_EQ(testkit::ErrorOf([&] { com::Call(other, "SaveAs", {"D:\\none\\b.top", false}); }), com::errAutomation);
    // A missing folder gives errAutomation, and no folder is created.
    EXPECT_FALSE(QFileInfo::exists(d + "/none"));
    const QString locked = dir.Write("d/locked.top", "kept");
    // The file is made read-only for its owner, so the save fails; the file keeps its content and
    // other keeps its empty FullName.
    QFile::setPermissions(locked, QFile::ReadOwner);
    EXPECT_EQ(testkit::ErrorOf([&] { com::Call(other, "SaveAs", {"D:\\locked.top", false}); }), com::errAutomation);
    EXPECT_EQ(testkit::ReadAll(locked), "kept");
    EXPECT_EQ(com::Get(other, "FullName").ToString(), "");
}

TEST_F(Servers, SmtpMailSubmitsOnDisplayWithTheMailMembersOfTheOfficeStandIn) {
    // A local SMTP receiver that refuses one recipient. The [Mail] settings appended to the
    // platform settings point at its port with no transport security.
    testkit::SmtpReceiver rx;
    rx.RefuseRecipient("gone@example.com");
    ps.Append(QStringLiteral("\n[Mail]\nServer=127.0.0.1:%1\nSecurity=none\nFrom=support@example.com\n").arg(rx.Port()));
    reg("SmtpMail.Application", "SmtpMailServer");
    reg("Outlook.Application", "OutlookServer");
    rt::Variant smtp = com::CreateObject("SmtpMail.Application");
    rt::Variant office = com::CreateObject("Outlook.Application");
    // The SMTP class offers the same creation members as the office class, and its items offer the
    // same mail members.
    for (const char* m : {"CreateItem", "CreateItemFromTemplate"}) {
        EXPECT_TRUE(com::HasMember(smtp, m)) << m;
        EXPECT_TRUE(com::HasMember(office, m)) << m;
    }
    rt::Variant item = com::Call(smtp, "CreateItem", {0});
    for (const char* m : {"To", "CC", "BCC", "Subject", "Body", "ReadReceiptRequested", "Display"})
        EXPECT_TRUE(com::HasMember(item, m)) << m;
    com::Put(item, "To", "jdoe@example.com");
    com::Put(item, "Subject", "Pelmora SupportId: 4711");
    com::Put(item, "Body", "Please take over.");
    com::Put(item, "ReadReceiptRequested", false);
    // Display is what submits the mail. One message arrives, with the recipient, the subject
    // header and a base64-encoded body.
    com::Call(item, "Display");
    ASSERT_EQ(rx.Messages().size(), 1);
    EXPECT_EQ(rx.Messages()[0].recipients, QStringList{"jdoe@example.com"});
    EXPECT_EQ(rx.Messages()[0].Header("Subject"), QByteArray("Pelmora SupportId: 4711"));
    EXPECT_EQ(QByteArray::fromBase64(rx.Messages()[0].Body()), QByteArray("Please take over."));

    // A refusal: the server's reply, the item not shown, nothing more received.
    rt::Variant refused = com::Call(smtp, "CreateItem", {0});
    // For a refused recipient, the error carries the server's 550 reply and nothing more is
    // received. The item is still stored, with Displayed false.
    com::Put(refused, "To", "gone@example.com");
    const QString e = errorText([&] { com::Call(refused, "Display"); });
    EXPECT_TRUE(e.contains("550")) << qPrintable(e);
    EXPECT_EQ(rx.Messages().size(), 1);
    const QJsonArray items = state("SmtpMail.Application")["Items"].toArray();
    ASSERT_EQ(items.size(), 2);
    EXPECT_TRUE(items[0].toObject()["Displayed"].toBool());
    EXPECT_FALSE(items[1].toObject()["Displayed"].toBool());
    // The item is logged as MailItem with a one-based index, as in the office class.
    EXPECT_TRUE(log("SmtpMail.Application").contains("CALL SmtpMail.Application.MailItem(1).Display()"));
}

} // namespace
