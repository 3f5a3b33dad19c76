// The SolidWorks link: the registered program file from a REGEDIT4 registry
// file, starts by the shell and by a real process that logs its arguments,
// and the openers against the SldWorks.Application stand-in.
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>

#include "LauncherFixture.h"
#include "launcher/Links.h"
#include "launcher/mdlSolidWorks.h"
#include "platform/com/Server.h"
#include "platform/window/FakeWindows.h"
#include "platform/testkit/BuildPaths.h"

namespace {

const QString kCls = "SldWorks.Application";

class SolidWorks : public LauncherTest {
protected:
    win::FakeWindowsScope fake;
    QString log = dir.File("argv.log");

    void SetUp() override {
        LauncherTest::SetUp();
        // The variable tells the logging program where to write; qputenv is process-wide, so
        // TearDown removes it again.
        qputenv("TAVREL_TEST_LOG", QFile::encodeName(log));
        dir.Write("d/Jobs/P1.sldprt", "p");
        dir.Write("d/Jobs/P 2.sldprt", "p");
        dir.Write("d/Jobs/A1.sldasm", "a");
        dir.Write("d/Jobs/S1.step", "s");
        dir.Write("d/Addins/a.dll", "x");
        dir.Write("d/Addins/b.dll", "x");
    }
    void TearDown() override {
        qunsetenv("TAVREL_TEST_LOG");
        LauncherTest::TearDown();
    }
    // Replaces the whole settings file. The ASSERT only leaves this helper, so a failed open lets
    // the test go on with the old settings.
    void writeSettings(const QByteArray& text) {
        QFile f(settings.File());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
    }
    // Every file gets the REGEDIT4 header, so registry("") leaves a valid file with nothing
    // registered.
    void registry(const QString& body) { dir.Write("registry.reg", ("REGEDIT4\r\n\r\n" + body).toUtf8()); }
    void serve() {
        com::ServerFiles f;
        f.logFile = dir.File("sw.log");
        f.stateFile = dir.File("sw.state");
        com::RegisterServerClass(com::ServerLibrary("SldWorksServer"), kCls, f);
    }
    // A running instance with these documents open (path and type), the last active.
    void running(const QList<std::pair<QString, int>>& docs) {
        QJsonArray list;
        int id = 0;
        for (const auto& [path, type] : docs)
            list.append(QJsonObject{{"Id", ++id}, {"PathName", path}, {"Title", path.section('\\', -1)}, {"Type", type}});
        const QJsonObject st{{"Running", true},        {"Visible", false},  {"hWnd", 0},       {"Active", id},
                             {"Addins", QJsonArray()}, {"Documents", list}, {"NextId", id + 1}};
        dir.Write("sw.state", QJsonDocument(st).toJson());
        QFile::remove(dir.File("sw.log"));
    }
    QJsonObject state() { return QJsonDocument::fromJson(testkit::ReadAll(dir.File("sw.state"))).object(); }
    // The CALL and PUT lines of the stand-in's log, its name left out; the log is emptied.
    QStringList calls() {
        QStringList out;
        for (QString l : QString::fromUtf8(testkit::ReadAll(dir.File("sw.log"))).split('\n'))
            if (l.startsWith("CALL") || l.startsWith("PUT")) out << l.replace(kCls + ".", "");
        QFile::remove(dir.File("sw.log"));
        return out;
    }
    // Copies the logging program to a path under d, where it stands in for the registered or
    // associated executable.
    void program(const QString& relative) {
        const QString host = d + "/" + relative;
        QDir().mkpath(QFileInfo(host).absolutePath());
        ASSERT_TRUE(QFile::copy(testkit::Built(ARGV_LOG), host));
    }
    // Polls up to 300 times at 10 ms for the "style" line, which ends every expected log. The log
    // is then deleted so the next start begins empty.
    QStringList logged() {
        QByteArray text;
        for (int i = 0; i < 300; ++i) {
            text = testkit::ReadAll(log);
            if (text.contains("style")) break;
            QThread::msleep(10);
        }
        QFile::remove(log);
        return QString::fromUtf8(text).split('\n', Qt::SkipEmptyParts);
    }
    static std::shared_ptr<clsProgram> record(const QString& cls = kCls) {
        auto p = std::make_shared<clsProgram>();
        p->SetKey("SolidWorks");
        p->SetProgramType("SolidWorks");
        p->SetClassName(cls);
        return p;
    }
    // The registration of a program file under the class, in one view or both.
    static QString registration(const QString& localServer, bool plainView, bool wowView) {
        const QString id = "{11111111-2222-3333-4444-555555555555}";
        QString body = "[HKEY_CLASSES_ROOT\\SldWorks.Application\\CLSID]\r\n@=\"" + id + "\"\r\n";
        QString value = localServer;
        value.replace("\\", "\\\\").replace("\"", "\\\"");
        if (plainView) body += "[HKEY_CLASSES_ROOT\\CLSID\\" + id + "\\LocalServer32]\r\n@=\"" + value + "\"\r\n";
        if (wowView) body += "[HKEY_CLASSES_ROOT\\WOW6432Node\\CLSID\\" + id + "\\LocalServer32]\r\n@=\"" + value + " /wow\"\r\n";
        return body;
    }
};

TEST_F(SolidWorks, AppPathFromTheClassRegistrationAndThe64BitView) {
    const QString server = "\"D:\\Program Files\\SW\\SLDWORKS.exe\" /automation";
    const struct {
        bool plain, wow, bits32;
        QString expected;
    } cases[] = {
        {true, false, false, server},         // as stored, quotes and arguments kept
        {true, false, true, server},          // a 32-bit process: its view has none, the 64-bit one has
        {true, true, true, server + " /wow"}, // its own view first
        {false, true, false, QString()},      // a 64-bit process does not look at the 32-bit view
        {false, false, true, QString()},      // not registered
    };
    // Each case rewrites both files. The settings map the drives and set ProcessBits, which
    // decides which registry views the lookup reads.
    for (const auto& cs : cases) {
        registry(registration(server, cs.plain, cs.wow));
        writeSettings(
            ("[Drives]\nC=" + c + "\nD=" + d + "\n[Registry]\nProcessBits=" + (cs.bits32 ? "32" : "64") + "\n").toUtf8());
        QString cls;
        EXPECT_EQ(GetSolidWorksAppPath(cls), cs.expected) << cs.plain << cs.wow << cs.bits32;
        // The class name passed in comes back unchanged.
        EXPECT_EQ(cls, kCls);
    }
    // A class with no registration gives an empty path and no box.
    QString other = "Other.Application";
    EXPECT_EQ(GetSolidWorksAppPath(other), "");
    EXPECT_TRUE(boxes().isEmpty());

    // a damaged registry file: its box, no path
    dir.Write("registry.reg", "REGEDIT4\r\n\r\n[HKEY_CLASSES_ROOT\\SldWorks.Application\r\n");
    QString cls = kCls;
    EXPECT_EQ(GetSolidWorksAppPath(cls), "");
    const QStringList shown = boxes();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown[0].startsWith("Tavrel / ") && shown[0].contains(" / GetSolidWorksAppPath|")) << qPrintable(shown[0]);
}

// No instance is running and no state file exists. Every mode then yields the registered arguments
// followed by the document, in window style 1.
TEST_F(SolidWorks, NotRunningTheRegisteredProgramStartsWithItsArgumentsAndTheDocument) {
    program("Program Files/SW/SLDWORKS.exe");
    registry(registration("\"D:\\Program Files\\SW\\SLDWORKS.exe\" /automation", true, false));
    auto p = record();
    const QString doc = "D:\\Jobs\\P 2.sldprt";
    // modes 0 and 2 start the program, mode 1 through the shell
    for (int16_t mode : {0, 1, 2}) {
        EXPECT_TRUE(mdlSolidWorks::SolidWorksAppDocumentOpen(*p, doc, mode, QString(), 0, QString())) << mode;
        EXPECT_EQ(logged(), (QStringList{"[/automation]", "[" + doc + "]", "style 1"})) << mode;
    }
    // a program file given in the launch, with a blank and without quotes
    EXPECT_TRUE(mdlSolidWorks::SolidWorksAppDocumentOpen(*p, doc, 2, "D:\\Program Files\\SW\\SLDWORKS.exe", 0, QString()));
    EXPECT_EQ(logged(), (QStringList{"[" + doc + "]", "style 1"}));
    // Splits at blanks outside quotes and drops the quotes themselves.
    EXPECT_EQ(mdlSolidWorks::SolidWorksAppCommand("\"D:\\A B\\x.exe\" -a \"b c\""), (QStringList{"D:\\A B\\x.exe", "-a", "b c"}));
    EXPECT_TRUE(boxes().isEmpty());

    // nothing registered: ShellRun's box, and still True
    registry("");
    EXPECT_TRUE(mdlSolidWorks::SolidWorksAppDocumentOpen(*p, doc, 0, QString(), 0, QString()));
    const QStringList shown = boxes();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown[0].contains(" / ShellRun|")) << qPrintable(shown[0]);
}

// A running instance in mode 0 sends the document to the associated viewer from [Associations],
// with D: mapped to d. The empty sw.log shows no automation call, despite add-in mode 3 and an
// add-in list.
TEST_F(SolidWorks, ModeZeroWhileRunningGoesToTheShellsOpenWithoutAutomation) {
    serve();
    running({});
    program("Viewer/view.exe");
    settings.Append("[Associations]\n.sldprt=\"" + d + "/Viewer/view.exe\" \"%1\"\n");
    auto p = record();
    EXPECT_TRUE(mdlSolidWorks::SolidWorksAppDocumentOpen(*p, "D:\\Jobs\\P1.sldprt", 0, QString(), 3, "D:\\Addins\\a.dll"));
    EXPECT_EQ(logged(), (QStringList{"[" + d + "/Jobs/P1.sldprt]", "style 1"}));
    EXPECT_EQ(testkit::ReadAll(dir.File("sw.log")), "");
}

// Of the four entries, " D:\Addins\b.dll" has a leading blank and none.dll does not exist. So
// a.dll and the last entry, b.dll, are loaded, and the .sldprt opens as type 1.
TEST_F(SolidWorks, CreatedLoadsTheExistingAddinsThenOpensByAutomation) {
    serve();
    auto p = record();
    // the entry after ", " begins with a blank and is no file
    const QString list = "D:\\Addins\\a.dll, D:\\Addins\\b.dll,D:\\Addins\\none.dll,D:\\Addins\\b.dll";
    EXPECT_TRUE(mdlSolidWorks::SolidWorksAppDocumentOpen(*p, "D:\\Jobs\\P1.sldprt", 3, QString(), 1, list));
    EXPECT_EQ(calls(), (QStringList{"PUT Visible = True", "CALL LoadAddin(\"D:\\Addins\\a.dll\")",
                                    "CALL LoadAddin(\"D:\\Addins\\b.dll\")", "PUT Visible = True", "CALL Frame.gethwnd()",
                                    "CALL GetFirstDocument()", "CALL OpenDoc6(\"D:\\Jobs\\P1.sldprt\", 1, 0, \"\", 0, 0)"}));
    EXPECT_EQ(state()["Addins"].toArray(), (QJsonArray{"D:\\Addins\\a.dll", "D:\\Addins\\b.dll"}));
    EXPECT_EQ(state()["Documents"].toArray()[0].toObject()["Type"].toInt(), 1);
    EXPECT_TRUE(boxes().isEmpty());

    // the same again: running now, so no add-in is loaded in mode 1; the open document is activated
    EXPECT_TRUE(mdlSolidWorks::SolidWorksAppDocumentOpen(*p, "d:\\JOBS\\p1.SLDPRT", 3, QString(), 1, list));
    EXPECT_EQ(calls(), (QStringList{"PUT Visible = True", "CALL Frame.gethwnd()", "CALL GetFirstDocument()",
                                    "CALL Document(\"P1.sldprt\").GetPathName()", "CALL Document(\"P1.sldprt\").GetTitle()",
                                    "CALL ActivateDoc2(\"P1.sldprt\", False, 0)"}));
}

TEST_F(SolidWorks, AddinsAroundTheDocumentByModeAndTypeByExtension) {
    serve();
    auto p = record();
    const QString list = "D:\\Addins\\a.dll";
    // "load" matches UnloadAddin as well, since the filter ignores case.
    auto loads = [](const QStringList& c) {
        return c.filter(QRegularExpression("load|OpenDoc6|ActivateDoc2", QRegularExpression::CaseInsensitiveOption));
    };
    const struct {
        const char* document;
        int16_t mode;
        int16_t addInMode;
        QStringList expected;
    } cases[] = {
        // an assembly in mode 3: unloaded before, loaded after
        {"D:\\Jobs\\A1.sldasm",
         2,
         3,
         {"CALL UnloadAddin(\"D:\\Addins\\a.dll\")", "CALL OpenDoc6(\"D:\\Jobs\\A1.sldasm\", 2, 0, \"\", 0, 0)",
          "CALL LoadAddin(\"D:\\Addins\\a.dll\")"}},
        // no known type: nothing opened, the add-ins still handled
        {"D:\\Jobs\\S1.step", 1, 2, {"CALL LoadAddin(\"D:\\Addins\\a.dll\")"}},
        // already open: activated, no add-in touched even in mode 3
        {"d:\\jobs\\a1.SLDASM", 4, 3, {"CALL ActivateDoc2(\"A1.sldasm\", False, 0)"}},
        // a document file that does not exist, or none: nothing at all
        {"D:\\Jobs\\None.sldprt", 2, 3, {}},
        {"", 2, 2, {}},
    };
    // State is set once for all cases. The assembly opened in the first case is still open in the
    // third, which is why that case only activates it.
    running({});
    for (const auto& c : cases) {
        EXPECT_TRUE(mdlSolidWorks::SolidWorksAppDocumentOpen(*p, c.document, c.mode, QString(), c.addInMode, list)) << c.document;
        EXPECT_EQ(loads(calls()), c.expected) << c.document;
    }
    EXPECT_TRUE(state()["Visible"].toBool());
    EXPECT_TRUE(boxes().isEmpty());

    // a class that cannot be created: its box, then the opener's
    auto none = record("NoSuch.Application");
    EXPECT_FALSE(mdlSolidWorks::SolidWorksAppDocumentOpen(*none, "D:\\Jobs\\P1.sldprt", 3, QString(), 0, QString()));
    const QStringList shown = boxes();
    ASSERT_EQ(shown.size(), 2);
    EXPECT_TRUE(shown[0].startsWith("Tavrel - [SolidWorksAppCreateObject]|")) << qPrintable(shown[0]);
    EXPECT_TRUE(shown[1].startsWith("Tavrel - [SolidWorksAppDocumentOpen]|")) << qPrintable(shown[1]);
}

TEST_F(SolidWorks, ComponentAddIntoTheActiveAssemblyOrPart) {
    serve();
    auto p = record();
    // nothing open: shown, nothing inserted
    running({});
    EXPECT_TRUE(mdlSolidWorks::SolidWorksAppComponentsAdd(*p, "D:\\Jobs\\P1.sldprt", "", ""));
    EXPECT_EQ(calls(), (QStringList{"PUT Visible = True", "CALL GetDocumentCount()"}));

    // an assembly, no position: placed at 0, 0, 0 and the part closed again
    running({{"D:\\Jobs\\A1.sldasm", 2}});
    // The part is opened, added at 0, 0, 0, the assembly rebuilt, and the part closed, so only the
    // assembly stays in Documents.
    EXPECT_TRUE(mdlSolidWorks::SolidWorksAppComponentsAdd(*p, "D:\\Jobs\\P1.sldprt", "", "spare"));
    const QString a = "Document(\"A1.sldasm\")";
    EXPECT_EQ(calls(), (QStringList{"PUT Visible = True", "CALL GetDocumentCount()", "CALL Frame.gethwnd()",
                                    "CALL " + a + ".GetType()", "PUT " + a + ".ActiveView.FrameState = 1",
                                    "CALL OpenDoc(\"D:\\Jobs\\P1.sldprt\", 1)", "CALL Document(\"P1.sldprt\").GetPathName()",
                                    "CALL " + a + ".AddComponent(\"D:\\Jobs\\P1.sldprt\", 0, 0, 0)",
                                    "CALL " + a + ".ForceRebuild3(True)", "CALL CloseDoc(\"D:\\Jobs\\P1.sldprt\")"}));
    QJsonArray docs = state()["Documents"].toArray();
    ASSERT_EQ(docs.size(), 1);
    EXPECT_EQ(docs[0].toObject()["Components"].toArray(),
              (QJsonArray{QJsonObject{{"Path", "D:\\Jobs\\P1.sldprt"}, {"X", 0}, {"Y", 0}, {"Z", 0}}}));

    // a position with a third part that keeps its commas
    EXPECT_TRUE(mdlSolidWorks::SolidWorksAppComponentsAdd(*p, "D:\\Jobs\\P1.sldprt", "10, 20.5,3,9", ""));
    EXPECT_EQ(state()["Documents"].toArray()[0].toObject()["Components"].toArray()[1].toObject(),
              (QJsonObject{{"Path", "D:\\Jobs\\P1.sldprt"}, {"X", 10}, {"Y", 20.5}, {"Z", 3}}));
    EXPECT_TRUE(boxes().isEmpty());

    // two parts only: the library form of the box, False
    calls();
    // A position with only two parts is rejected before any AddComponent. The box has the "Tavrel
    // / ... / name|" form, not the bracket form.
    EXPECT_FALSE(mdlSolidWorks::SolidWorksAppComponentsAdd(*p, "D:\\Jobs\\P1.sldprt", "10,20", ""));
    QStringList shown = boxes();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown[0].startsWith("Tavrel / ") && shown[0].contains(" / SolidWorksAppComponentsAdd|")) << qPrintable(shown[0]);
    EXPECT_FALSE(calls().join('\n').contains("AddComponent"));

    // a part: inserted into it
    running({{"D:\\Jobs\\P1.sldprt", 1}});
    EXPECT_TRUE(mdlSolidWorks::SolidWorksAppComponentsAdd(*p, "D:\\Jobs\\P 2.sldprt", "", ""));
    const QStringList c = calls();
    EXPECT_EQ(c.mid(c.size() - 2), (QStringList{"CALL Document(\"P1.sldprt\").InsertPart2(\"D:\\Jobs\\P 2.sldprt\", 17)",
                                                "CALL Document(\"P1.sldprt\").ClearSelection2(True)"}));

    // neither running nor creatable: the bracket box
    EXPECT_FALSE(mdlSolidWorks::SolidWorksAppComponentsAdd(*record("NoSuch.Application"), "D:\\Jobs\\P1.sldprt", "", ""));
    shown = boxes();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown[0].startsWith("Tavrel - [SolidWorksAppComponentsAdd]|")) << qPrintable(shown[0]);
}

// Importing three times keeps one record. Each import puts WinStyle back to 1, even after it was
// set to 3.
TEST_F(SolidWorks, DetectorAndTheLaunchThroughTheTable) {
    clsPrograms list;
    for (int i = 0; i < 2; ++i) {
        mdlSolidWorks::SolidWorksAppDataImport(list);
        list.Item("SolidWorks")->SetWinStyle(3);
    }
    mdlSolidWorks::SolidWorksAppDataImport(list);
    ASSERT_EQ(list.Count(), 1);
    const auto r = list.Item("SolidWorks");
    EXPECT_EQ(r->ClassName(), kCls);
    EXPECT_EQ(r->WinStyle(), 1);

    serve();
    running({{"D:\\Jobs\\A1.sldasm", 2}});
    // Links are installed before Main so the "SolidWorks" key reaches this link. Fields are
    // separated by ";". The first launch uses "Add" to insert P1 into the active A1 at 1,2,3. The
    // second opens "P 2" in mode 3 with add-in mode 2 and loads b.dll.
    launcher::InstallLinks();
    mdlMain::Main("SolidWorks;D:\\Jobs\\P1.sldprt;Add;1,2,3");
    mdlMain::Main("SolidWorks;D:\\Jobs\\P 2.sldprt;3;;2;D:\\Addins\\b.dll");
    EXPECT_EQ(boxes(), QStringList());
    const QJsonObject st = state();
    EXPECT_EQ(st["Documents"].toArray().size(), 2);
    EXPECT_EQ(st["Documents"].toArray()[0].toObject()["Components"].toArray()[0].toObject()["X"].toInt(), 1);
    EXPECT_EQ(st["Documents"].toArray()[1].toObject()["PathName"].toString(), "D:\\Jobs\\P 2.sldprt");
    EXPECT_EQ(st["Addins"].toArray(), QJsonArray{"D:\\Addins\\b.dll"});
}

} // namespace
