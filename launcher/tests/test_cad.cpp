// The AutoCAD and Mastercam links: detection from a REGEDIT4 registry file,
// the configuration file rewrite on real files, the openers against fake
// windows and a real started process that logs its arguments.
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>
#include <sys/stat.h>

#include "LauncherFixture.h"
#include "launcher/Links.h"
#include "launcher/mdlAcad.h"
#include "launcher/mdlInventor.h"
#include "launcher/mdlMasterCam.h"
#include "launcher/mdlSolidEdge.h"
#include "platform/com/Server.h"
#include "platform/rt/Error.h"
#include "platform/window/FakeWindows.h"
#include "platform/testkit/BuildPaths.h"

namespace {

// Fixture for the CAD link tests. It provides fake windows for the openers and sets
// TAVREL_TEST_LOG, so a started copy of the argument-logging helper appends to argv.log in the
// temporary folder.
class Cad : public LauncherTest {
protected:
    // This is the window layer the openers query during a test; AddWindow and SetProgramFile put
    // windows into it.
    win::FakeWindowsScope fake;
    QString log = dir.File("argv.log");

    void SetUp() override {
        LauncherTest::SetUp();
        // A started helper process reads this variable to find the file it appends its arguments
        // to; TearDown removes it again.
        qputenv("TAVREL_TEST_LOG", QFile::encodeName(log));
    }
    void TearDown() override {
        qunsetenv("TAVREL_TEST_LOG");
        LauncherTest::TearDown();
    }
    // Each call replaces the whole registry file, and the REGEDIT4 header is added here.
    void registry(const QString& body) { dir.Write("registry.reg", ("REGEDIT4\r\n\r\n" + body).toUtf8()); }
    // A copy of the logging program under a suite path on drive D.
    void program(const QString& relative) {
        // The relative path lies under drive D's host folder, so "Acad/acad.exe" is seen as
        // D:\Acad\acad.exe.
        const QString host = d + "/" + relative;
        QDir().mkpath(QFileInfo(host).absolutePath());
        // An ASSERT inside a void helper ends only this helper; the test itself goes on.
        ASSERT_TRUE(QFile::copy(testkit::Built(ARGV_LOG), host));
    }
    QStringList logged() {
        QByteArray text;
        // It polls up to 300 times at 10 ms, about 3 s, until the helper's last line "style"
        // appears, because the started process writes on its own schedule.
        for (int i = 0; i < 300; ++i) {
            text = testkit::ReadAll(log);
            if (text.contains("style")) break;
            QThread::msleep(10);
        }
        // Removing the log lets later steps prove with QFile::exists that nothing was started.
        QFile::remove(log);
        return QString::fromUtf8(text).split('\n', Qt::SkipEmptyParts);
    }
    // Gives one line per record in list order: key, type, path, title, class and WinStyle, joined
    // by |.
    static QStringList rows(const clsPrograms& list) {
        QStringList out;
        for (const auto& p : list)
            out << p->Key() + "|" + p->ProgramType() + "|" + p->Path() + "|" + p->Title() + "|" + p->ClassName() + "|" +
                       QString::number(p->WinStyle());
        return out;
    }
};

TEST_F(Cad, AcadDetectionByProductIdFamilyAndProgramFile) {
    program("Acad R1/acad.exe");
    program("Acad2/acad.exe");
    program("Lt/aclt.exe");
    // There are four keys: R1 located by AcadLocation, R2 by Location, R3 at a folder without
    // acad.exe, and an LT key. The expected rows give R1 four records, R2 two, R3 none and LT one
    // AcLt record without a class.
    registry(
        "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Autodesk\\AutoCAD\\R1\\ACAD-1:409]\r\n\"ProductId\"=\"ACAD-1003\"\r\n"
        "\"AcadLocation\"=\"D:\\\\Acad R1\"\r\n"
        "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Autodesk\\AutoCAD\\R2\\ACAD-2:409]\r\n\"ProductId\"=\"ACAD-2002\"\r\n"
        "\"Location\"=\"D:\\\\Acad2\"\r\n"
        "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Autodesk\\AutoCAD\\R3\\ACAD-3:409]\r\n\"ProductId\"=\"ACAD-3003\"\r\n"
        "\"AcadLocation\"=\"D:\\\\Missing\"\r\n"
        "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Autodesk\\AutoCAD LT\\R9\\LT:409]\r\n\"ProductId\"=\"LT-9001\"\r\n"
        "\"AcadLocation\"=\"D:\\\\Lt\"\r\n");
    clsPrograms list;
    mdlAcad::AcadAppDataImport(list);
    // D:\Acad R1 holds a space, so the expected command quotes the program file; D:\Acad2 has no
    // space and stays unquoted.
    const QString q = "\"D:\\Acad R1\\acad.exe\"";
    EXPECT_EQ(
        rows(list),
        (QStringList{"Acad_R1|Acad|" + q + " /p <<VANILLA>> \"$(FullFile)\"|AutoCAD|AutoCAD.Application|1",
                     "AM_R1|Acad|" + q + " /p <<ACADMPP>> \"$(FullFile)\"|AutoCAD Mechanical|AutoCAD.Application|1",
                     "MDT_R1|Acad|" + q + " /p <<MCAD>> \"$(FullFile)\"|Mechanical Desktop|AutoCAD.Application|1",
                     "MDTPP_R1|Acad|" + q + " /p <<MCADPP>> \"$(FullFile)\"|Mechanical Desktop|AutoCAD.Application|1",
                     "Acad_R2|Acad|D:\\Acad2\\acad.exe /p <<VANILLA>> \"$(FullFile)\"|AutoCAD|AutoCAD.Application|1",
                     "AM_R2|Acad|D:\\Acad2\\acad.exe /p <<ACADMPP>> \"$(FullFile)\"|AutoCAD Mechanical|AutoCAD.Application|1",
                     "AcLt_R9|AcLt|D:\\Lt\\aclt.exe \"$(FullFile)\"|AutoCAD LT||1"}));

    // a damaged registry file ends the detection with its error; records stay
    dir.Write("registry.reg", "REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\r\n\"x\"=\r\n");
    EXPECT_THROW(mdlAcad::AcadAppDataImport(list), rt::Error);
    // Seven is the number of rows the first run produced above.
    EXPECT_EQ(list.Count(), 7);
}

TEST_F(Cad, AcadOpenerActivatesDropsOrStartsWithTheDocumentAsOneArgument) {
    program("Acad/acad.exe");
    auto p = std::make_shared<clsProgram>();
    p->SetKey("Acad_R1");
    p->SetProgramType("Acad");
    p->SetPath("D:\\Acad\\acad.exe /p <<VANILLA>> \"$(FullFile)\"");
    p->SetTitle("AutoCAD");
    p->SetClassName("AutoCAD.Application");
    // With WinStyle 5 here, the expected log below still reads style 1.
    p->SetWinStyle(5);

    // nothing runs: the start command, the document one argument, style 1
    const QString doc = "D:\\Jobs\\A 1\" /evil.dwg";
    EXPECT_TRUE(mdlAcad::AcadAppDocumentOpen(*p, doc));
    EXPECT_EQ(logged(), (QStringList{"[/p]", "[<<VANILLA>>]", "[" + doc + "]", "style 1"}));

    // a running window of the program showing the drawing: only activated
    const win::Handle w = fake->AddWindow("AutoCAD - [D:\\Jobs\\B.dwg]", 42);
    fake->SetProgramFile(42, d + "/Acad/acad.exe");
    fake->log.clear();
    // The drawing is matched regardless of case, so d:\jobs\b.DWG finds the window whose title
    // shows D:\Jobs\B.dwg.
    EXPECT_TRUE(mdlAcad::AcadAppDocumentOpen(*p, "d:\\jobs\\b.DWG"));
    EXPECT_TRUE(fake->log.contains("activate " + QString::number(w))) << qPrintable(fake->log.join('\n'));
    // No log file means the helper was never started.
    EXPECT_FALSE(QFile::exists(log));

    // another drawing: no automation server runs, so the file is dropped
    fake->log.clear();
    EXPECT_TRUE(mdlAcad::AcadAppDocumentOpen(*p, "D:\\Jobs\\C.dwg"));
    EXPECT_TRUE(fake->log.join('\n').contains("drop")) << qPrintable(fake->log.join('\n'));
    EXPECT_FALSE(QFile::exists(log));

    // without a document a found window comes to the front
    fake->log.clear();
    EXPECT_TRUE(mdlAcad::AcadAppDocumentOpen(*p, QString()));
    EXPECT_TRUE(fake->log.contains("activate " + QString::number(w)));
}

// Adds an automation server for AutoCAD.Application whose state lives in acad.state and whose
// calls are logged to acad.log. It also writes two drawings in D:\Jobs and puts the logging helper
// at D:\Acad\acad.exe.
class AcadServer : public Cad {
protected:
    void SetUp() override {
        Cad::SetUp();
        com::ServerFiles f;
        f.logFile = dir.File("acad.log");
        f.stateFile = dir.File("acad.state");
        com::RegisterServerClass(com::ServerLibrary("AutoCADServer"), "AutoCAD.Application", f);
        dir.Write("d/Jobs/A.dwg", "a");
        dir.Write("d/Jobs/B.dwg", "b");
        program("Acad/acad.exe");
    }
    // Writes the state of a running, visible application with the given caption, version, mode and
    // documents. Each document gets an Id counting from 1 and a Name taken from the part after the
    // last backslash, and Id 1 is the active one.
    void running(const QString& caption, const QString& version, bool single, const QStringList& docs) {
        QJsonArray list;
        int id = 0;
        for (const QString& doc : docs)
            list.append(QJsonObject{{"Id", ++id}, {"FullName", doc}, {"Name", doc.section('\\', -1)}});
        const QJsonObject st{{"Running", true},    {"Visible", true}, {"Caption", caption},
                             {"Version", version}, {"hWnd", 0},       {"SingleDocumentMode", single},
                             {"Documents", list},  {"Active", 1},     {"NextId", id + 1}};
        dir.Write("acad.state", QJsonDocument(st).toJson());
        // Dropping the log means calls() reports only what the next opener does.
        QFile::remove(dir.File("acad.log"));
    }
    QString calls() {
        QStringList out;
        // Lines that do not start with CALL are left out.
        for (const QString& l : QString::fromUtf8(testkit::ReadAll(dir.File("acad.log"))).split('\n'))
            if (l.startsWith("CALL")) out << l;
        return out.join('\n');
    }
    QJsonArray docs() {
        return QJsonDocument::fromJson(testkit::ReadAll(dir.File("acad.state"))).object()["Documents"].toArray();
    }
    // A record whose command is D:\Acad\acad.exe followed by the document, used for the start
    // whenever the server is not used.
    std::shared_ptr<clsProgram> record() {
        auto p = std::make_shared<clsProgram>();
        p->SetKey("Acad_R1");
        p->SetProgramType("Acad");
        p->SetPath("D:\\Acad\\acad.exe \"$(FullFile)\"");
        p->SetTitle("AutoCAD");
        p->SetClassName("AutoCAD.Application");
        p->SetWinStyle(1);
        return p;
    }
};

TEST_F(AcadServer, AutomationOpensActivatesOrReplacesByVersionAndMode) {
    auto p = record();
    // several drawings: the open one is activated, another one opened
    running("AutoCAD 2000 - [A.dwg]", "15.0", false, {"D:\\Jobs\\A.dwg"});
    EXPECT_TRUE(mdlAcad::AcadAppDocumentOpen(*p, "d:\\jobs\\a.DWG"));
    // The existing drawing is activated through its Name, A.dwg, even though the request differs
    // in case.
    EXPECT_EQ(calls(), "CALL AutoCAD.Application.Documents(\"A.dwg\").Activate()");
    EXPECT_TRUE(mdlAcad::AcadAppDocumentOpen(*p, "D:\\Jobs\\B.dwg"));
    // endsWith is used because other calls may come before Open; only the last one is fixed.
    EXPECT_TRUE(calls().endsWith("CALL AutoCAD.Application.Documents.Open(\"D:\\Jobs\\B.dwg\")")) << qPrintable(calls());
    EXPECT_EQ(docs().size(), 2);
    // The automation path starts no program, so no log appears.
    EXPECT_FALSE(QFile::exists(log));

    // single-document mode (and release 14): the active drawing is replaced
    for (const auto& [version, single] : {std::pair{"15.0", true}, std::pair{"14.01", false}}) {
        running("AutoCAD", version, single, {"D:\\Jobs\\A.dwg"});
        EXPECT_TRUE(mdlAcad::AcadAppDocumentOpen(*p, "D:\\Jobs\\B.dwg")) << version;
        // Open is called on the active drawing A.dwg, which leaves one document whose full name is
        // now B.dwg.
        EXPECT_EQ(calls(), "CALL AutoCAD.Application.Documents(\"A.dwg\").Open(\"D:\\Jobs\\B.dwg\")") << version;
        ASSERT_EQ(docs().size(), 1);
        EXPECT_EQ(docs()[0].toObject()["FullName"].toString(), "D:\\Jobs\\B.dwg");
    }

    // a caption without the title, or a release below 14: not used, the start follows
    for (const auto& [caption, version] : {std::pair{"Other CAD", "15.0"}, std::pair{"AutoCAD", "13.0"}}) {
        // With no documents and a fresh log, an empty calls() shows that no method was called on
        // the server.
        running(caption, version, false, {});
        EXPECT_TRUE(mdlAcad::AcadAppDocumentOpen(*p, "D:\\Jobs\\B.dwg"));
        EXPECT_EQ(calls(), "");
        // The fallback start uses the record's path, so only the drawing is logged as an argument.
        EXPECT_EQ(logged(), (QStringList{"[D:\\Jobs\\B.dwg]", "style 1"})) << caption;
    }
}

TEST_F(AcadServer, WithoutDocumentOrCommandTheApplicationIsCreated) {
    auto p = record();
    // The path is only the placeholder and no document is given, so the expected result is an
    // application created and made visible through the server.
    p->SetPath("\"$(FullFile)\"");
    EXPECT_TRUE(mdlAcad::AcadAppDocumentOpen(*p, QString()));
    const QJsonObject st = QJsonDocument::fromJson(testkit::ReadAll(dir.File("acad.state"))).object();
    EXPECT_TRUE(st["Running"].toBool());
    EXPECT_TRUE(st["Visible"].toBool());
    EXPECT_TRUE(boxes().isEmpty());

    // a class nobody serves: the box of CreateAcadApp
    EXPECT_FALSE(CreateAcadApp("NoSuch.Application"));
    const QStringList shown = boxes();
    ASSERT_EQ(shown.size(), 1);
    // The box title names the failing function in brackets after Tavrel.
    EXPECT_TRUE(shown[0].startsWith("Tavrel - [CreateAcadApp]|")) << qPrintable(shown[0]);
}

// Registers one PartServer class each for Inventor and Solid Edge, with state and log files named
// after the class, and writes D:\Jobs\A.ipt.
class PartModellers : public Cad {
protected:
    void SetUp() override {
        Cad::SetUp();
        for (const char* cls : {"Inventor.Application", "SolidEdge.Application"}) {
            com::ServerFiles f;
            f.logFile = dir.File(QString(cls) + ".log");
            f.stateFile = dir.File(QString(cls) + ".state");
            com::RegisterServerClass(com::ServerLibrary("PartServer"), cls, f);
        }
        dir.Write("d/Jobs/A.ipt", "a");
    }
    QJsonObject state(const QString& cls) { return QJsonDocument::fromJson(testkit::ReadAll(dir.File(cls + ".state"))).object(); }
    QString calls(const QString& cls) {
        QStringList out;
        for (const QString& l : QString::fromUtf8(testkit::ReadAll(dir.File(cls + ".log"))).split('\n'))
            if (l.startsWith("CALL") || l.startsWith("PUT")) out << l;
        // Unlike AcadServer::calls, this also empties the log, so each check sees only the calls
        // since the previous one; PUT lines count here too.
        QFile::remove(dir.File(cls + ".log"));
        return out.join('\n');
    }
    // Only key, type and class are set; path, title and WinStyle are left unset.
    static std::shared_ptr<clsProgram> record(const QString& type, const QString& cls) {
        auto p = std::make_shared<clsProgram>();
        p->SetKey(type);
        p->SetProgramType(type);
        p->SetClassName(cls);
        return p;
    }
};

TEST_F(PartModellers, OpenersBringUpOpenAndActivate) {
    const struct {
        const char* type;
        const char* cls;
        // Both openers take (program, document) and return bool, so one loop drives them.
        bool (*open)(clsProgram&, const QString&);
    } cases[] = {{"Inventor", "Inventor.Application", mdlInventor::InventorAppDocumentOpen},
                 {"SolidEdge", "SolidEdge.Application", mdlSolidEdge::SolidEdgeAppDocumentOpen}};
    for (const auto& c : cases) {
        // the Inventor opener takes its class from nowhere but itself
        auto p = record(c.type, QString(c.type) == "Inventor" ? "Edited.Class" : c.cls);
        EXPECT_TRUE(c.open(*p, QString())) << c.type;
        EXPECT_TRUE(state(c.cls)["Visible"].toBool()) << c.type;
        // With no document, the only logged step is making the application visible.
        EXPECT_EQ(calls(c.cls), QString("PUT %1.Visible = True").arg(c.cls));

        EXPECT_TRUE(c.open(*p, "D:\\Jobs\\A.ipt"));
        EXPECT_TRUE(calls(c.cls).endsWith(QString("CALL %1.Documents.Open(\"D:\\Jobs\\A.ipt\")").arg(c.cls)));
        // The same file in another case is activated by its Name instead of being opened again,
        // which leaves one document.
        EXPECT_TRUE(c.open(*p, "d:\\JOBS\\a.IPT"));
        EXPECT_TRUE(calls(c.cls).endsWith(QString("CALL %1.Documents(\"A.ipt\").Activate()").arg(c.cls)));
        EXPECT_EQ(state(c.cls)["Documents"].toArray().size(), 1);
        EXPECT_TRUE(boxes().isEmpty()) << c.type;
    }

    // a missing file: Solid Edge opens nothing and says nothing, Inventor shows its box
    auto se = record("SolidEdge", "SolidEdge.Application");
    EXPECT_TRUE(mdlSolidEdge::SolidEdgeAppDocumentOpen(*se, "D:\\Jobs\\None.par"));
    EXPECT_FALSE(calls("SolidEdge.Application").contains("Open("));
    EXPECT_TRUE(boxes().isEmpty());
    auto inv = record("Inventor", "Inventor.Application");
    EXPECT_FALSE(mdlInventor::InventorAppDocumentOpen(*inv, "D:\\Jobs\\None.ipt"));
    QStringList shown = boxes();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown[0].startsWith("Tavrel - [InventorAppDocumentOpen]|")) << qPrintable(shown[0]);

    // a Solid Edge record without a class: one box
    se->SetClassName(QString());
    // The file exists here, so the false result and the box come from the empty class alone.
    EXPECT_FALSE(mdlSolidEdge::SolidEdgeAppDocumentOpen(*se, "D:\\Jobs\\A.ipt"));
    shown = boxes();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown[0].startsWith("Tavrel - [SolidEdgeAppDocumentOpen]|")) << qPrintable(shown[0]);
}

TEST_F(PartModellers, SolidEdgeRestoresAMinimisedDocumentWindowFirst) {
    auto se = record("SolidEdge", "SolidEdge.Application");
    ASSERT_TRUE(mdlSolidEdge::SolidEdgeAppDocumentOpen(*se, "D:\\Jobs\\A.ipt"));
    QJsonObject st = state("SolidEdge.Application");
    QJsonArray docs = st["Documents"].toArray();
    QJsonObject d = docs[0].toObject();
    // The document's WindowState is set to 1 in the server's state; the expected calls below set
    // it to 2 through Windows(1) before Activate.
    d["WindowState"] = 1;
    docs[0] = d;
    st["Documents"] = docs;
    dir.Write("SolidEdge.Application.state", QJsonDocument(st).toJson());
    // Reading the calls empties the log, so the next check sees only the second open.
    calls("SolidEdge.Application");
    EXPECT_TRUE(mdlSolidEdge::SolidEdgeAppDocumentOpen(*se, "D:\\Jobs\\A.ipt"));
    const QString doc = "SolidEdge.Application.Documents(\"A.ipt\")";
    // The order is fixed: the window is fetched and its state put before the document is
    // activated.
    EXPECT_EQ(calls("SolidEdge.Application"), "PUT SolidEdge.Application.Visible = True\nCALL " + doc + ".Windows.Item(1)\nPUT " +
                                                  doc + ".Windows(1).WindowState = 2\nCALL " + doc + ".Activate()");
    EXPECT_EQ(state("SolidEdge.Application")["Documents"].toArray()[0].toObject()["WindowState"].toInt(), 2);
}

TEST_F(PartModellers, DetectorsReplaceTheirRecord) {
    clsPrograms list;
    // Running both detectors twice must still leave one record each, in their first order.
    for (int i = 0; i < 2; ++i) {
        mdlInventor::InventorAppDataImport(list);
        mdlSolidEdge::SolidEdgeAppDataImport(list);
    }
    EXPECT_EQ(rows(list),
              (QStringList{"Inventor|Inventor|||Inventor.Application|1", "SolidEdge|SolidEdge|||SolidEdge.Application|1"}));
}

// Fixture with D:\Mcam\Prog1.exe, a Prog1.cfg holding several forms of lines starting with 414,
// and the folder D:\JOBS\NC.
class MasterCam : public Cad {
protected:
    QString cfgHost = d + "/Mcam/Prog1.cfg";
    QString backupHost = d + "/Mcam/Prog1.cfg_ORG";
    const QByteArray original =
        "# config\r\n414. NC folder ? C:\\OLD\\\r\n4140. other ? x\r\n414.5 half ? y\r\n"
        "414 no mark\r\n\t414 tabbed ? z\r\n900 last";
    void SetUp() override {
        Cad::SetUp();
        program("Mcam/Prog1.exe");
        dir.Write("d/Mcam/Prog1.cfg", original);
        dir.Mkdir("d/JOBS/NC");
    }
    // In the expected text, the part after "? " on the "414." line and on the tabbed 414 line
    // becomes the folder plus a backslash. The 4140., 414.5 and unmarked 414 lines stay as they
    // were, and a final CRLF is added after "900 last".
    QByteArray patched(const QByteArray& folder) {
        return "# config\r\n414. NC folder ? " + folder +
               "\\\r\n4140. other ? x\r\n414.5 half ? y\r\n414 no mark\r\n"
               "\t414 tabbed ? " +
               folder + "\\\r\n900 last\r\n";
    }
};

TEST_F(MasterCam, DetectionListsProgramsWithAConfigurationFileOnce) {
    program("Mcam/NoCfg.exe");
    program("Mcam2/Prog1.exe");
    dir.Write("d/Mcam2/Prog1.cfg", "x");
    registry(
        "[HKEY_LOCAL_MACHINE\\SOFTWARE\\CNC Software, Inc.\\A]\r\n\"Directory\"=\"D:\\\\Mcam\"\r\n"
        "[HKEY_LOCAL_MACHINE\\SOFTWARE\\CNC Software, Inc.\\B]\r\n\"Directory\"=\"d:\\\\MCAM\"\r\n"
        "[HKEY_LOCAL_MACHINE\\SOFTWARE\\CNC Software, Inc.\\C]\r\n\"Directory\"=\"D:\\\\Mcam2\"\r\n"
        "[HKEY_LOCAL_MACHINE\\SOFTWARE\\CNC Software, Inc.\\D]\r\n\"Directory\"=\"D:\\\\Gone\"\r\n");
    clsPrograms list;
    mdlMasterCam::MasterCamAppDataImport(list);
    // Keys A and B name the same folder in different case, C names Mcam2 and D a missing folder.
    // NoCfg.exe has no .cfg, and the Prog1 found last, in Mcam2, is the one kept under the key
    // Prog1.
    EXPECT_EQ(rows(list), (QStringList{"Prog1|MasterCam|D:\\Mcam2\\Prog1.exe D:\\Mcam2\\Prog1.cfg \"$(FullFile)\"|||1"}));
    const auto rec = list.Item("Prog1");
    // The record also reports its program file and configuration file separately.
    EXPECT_EQ(rec->ExeFile(), "D:\\Mcam2\\Prog1.exe");
    EXPECT_EQ(rec->CfgFile(), "D:\\Mcam2\\Prog1.cfg");
}

TEST_F(MasterCam, RewriteFromTheBackupAndBadInputLosesNothing) {
    // The first rewrite leaves the original text in Prog1.cfg_ORG and the patched text in
    // Prog1.cfg.
    EXPECT_TRUE(mdlMasterCam::MasterCamAppCfgPatch("D:\\Mcam\\Prog1.cfg", "D:\\JOBS\\NC"));
    EXPECT_EQ(testkit::ReadAll(backupHost), original);
    EXPECT_EQ(testkit::ReadAll(cfgHost), patched("D:\\JOBS\\NC"));

    // later launches regenerate from the backup: a change of the file lasts
    // until then, a change of the backup stays
    dir.Write("d/Mcam/Prog1.cfg", "edited\r\n");
    // The file now holds "edited", yet the result matches the patched original, so that edit is
    // gone.
    EXPECT_TRUE(mdlMasterCam::MasterCamAppCfgPatch("D:\\Mcam\\Prog1.cfg", "D:\\JOBS\\NC\\"));
    EXPECT_EQ(testkit::ReadAll(cfgHost), patched("D:\\JOBS\\NC\\"));

    // missing folder or file: nothing changes
    const QByteArray before = testkit::ReadAll(cfgHost);
    EXPECT_FALSE(mdlMasterCam::MasterCamAppCfgPatch("D:\\Mcam\\Prog1.cfg", ""));
    EXPECT_FALSE(mdlMasterCam::MasterCamAppCfgPatch("D:\\Mcam\\Prog1.cfg", "D:\\NoSuch"));
    EXPECT_FALSE(mdlMasterCam::MasterCamAppCfgPatch("D:\\Mcam\\None.cfg", "D:\\JOBS\\NC"));
    EXPECT_EQ(testkit::ReadAll(cfgHost), before);

    // a file that cannot be written: the error, it and its backup as they were
    QFile::remove(backupHost);
    // Mode 0444 makes the host file read-only, so the write fails.
    ASSERT_EQ(::chmod(QFile::encodeName(cfgHost).constData(), 0444), 0);
    EXPECT_THROW(mdlMasterCam::MasterCamAppCfgPatch("D:\\Mcam\\Prog1.cfg", "D:\\JOBS\\NC"), rt::Error);
    EXPECT_EQ(testkit::ReadAll(cfgHost), before);
    EXPECT_FALSE(QFile::exists(backupHost));
}

TEST_F(MasterCam, OpenerPatchesThenStartsOrShowsARunningDocument) {
    auto p = std::make_shared<clsProgram>();
    p->SetKey("Prog1");
    p->SetProgramType("MasterCam");
    p->SetPath("D:\\Mcam\\Prog1.exe D:\\Mcam\\Prog1.cfg \"$(FullFile)\"");
    p->SetWinStyle(7);
    const QString doc = "D:\\Jobs\\P 1.mcx";
    // The helper logs from its second argument on, so the program file never appears; the document
    // with its space arrives as one argument.
    EXPECT_TRUE(mdlMasterCam::MasterCamAppDocumentOpen(*p, doc, "D:\\JOBS\\NC"));
    EXPECT_EQ(logged(), (QStringList{"[D:\\Mcam\\Prog1.cfg]", "[" + doc + "]", "style 1"}));
    // The start also rewrote the configuration file for the NC folder.
    EXPECT_EQ(testkit::ReadAll(cfgHost), patched("D:\\JOBS\\NC"));

    // a running window shows the document: to the front, the file untouched
    dir.Write("d/Mcam/Prog1.cfg", "kept\r\n");
    const win::Handle w = fake->AddWindow("Mastercam - P 1.mcx", 77);
    fake->SetProgramFile(77, d + "/Mcam/Prog1.exe");
    // The document is given by name only and in other case, and it still matches the window title
    // ending in P 1.mcx.
    EXPECT_TRUE(mdlMasterCam::MasterCamAppDocumentOpen(*p, "p 1.MCX", "D:\\JOBS\\NC"));
    EXPECT_TRUE(fake->log.contains("activate " + QString::number(w))) << qPrintable(fake->log.join('\n'));
    EXPECT_EQ(testkit::ReadAll(cfgHost), "kept\r\n");
    EXPECT_FALSE(QFile::exists(log));

    // empty NC folder, nothing running: no rewrite, a normal start without document
    {
        // The nested empty scope stands for no running window inside this block.
        win::FakeWindowsScope none;
        EXPECT_TRUE(mdlMasterCam::MasterCamAppDocumentOpen(*p, QString(), QString()));
        // Without a document, only the configuration file is passed as an argument.
        EXPECT_EQ(logged(), (QStringList{"[D:\\Mcam\\Prog1.cfg]", "style 1"}));
        EXPECT_EQ(testkit::ReadAll(cfgHost), "kept\r\n");
    }
}

// A Progams.xml row and the installed links carry the call line from Main to the MasterCam opener.
TEST_F(MasterCam, TheLaunchReachesTheOpenerThroughTheTable) {
    programsXml(row("Prog1", "MasterCam", "D:\\Mcam\\Prog1.exe D:\\Mcam\\Prog1.cfg \"$(FullFile)\""));
    launcher::InstallLinks();
    // The call line holds the record key, the document and the NC folder, separated by ';'.
    mdlMain::Main("Prog1;D:\\Jobs\\P1.mcx;D:\\JOBS\\NC");
    EXPECT_TRUE(boxes().isEmpty());
    EXPECT_EQ(logged(), (QStringList{"[D:\\Mcam\\Prog1.cfg]", "[D:\\Jobs\\P1.mcx]", "style 1"}));
    EXPECT_EQ(testkit::ReadAll(cfgHost), patched("D:\\JOBS\\NC"));

    // a configuration file that cannot be written: Main's box, nothing started
    QFile::remove(backupHost);
    dir.Write("d/Mcam/Prog1.cfg", original);
    ASSERT_EQ(::chmod(QFile::encodeName(cfgHost).constData(), 0444), 0);
    mdlMain::Main("Prog1;D:\\Jobs\\P1.mcx;D:\\JOBS\\NC");
    const QStringList shown = boxes();
    ASSERT_EQ(shown.size(), 1);
    // The write error reaches Main, which shows the box under its own name rather than the
    // opener's.
    EXPECT_TRUE(shown[0].startsWith("Tavrel - [Main]|")) << qPrintable(shown[0]);
    EXPECT_EQ(testkit::ReadAll(cfgHost), original);
    EXPECT_FALSE(QFile::exists(backupHost));
}

} // namespace
