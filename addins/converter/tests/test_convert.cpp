// The converter window and the conversion against the CAD program's
// stand-in server: calls as logged, the targets written, the instance
// closed only when the add-in started it, and every failure reported.
#include <gtest/gtest.h>

#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include "addins/converter/FerrantIFace.h"
#include "addins/converter/frmMain.h"
#include "addins/converter/mdlSolidWorks.h"
#include "lib/IFace.h"
#include "lib/mdlProperties.h"
#include "platform/com/Dispatch.h"
#include "platform/com/Factory.h"
#include "platform/com/Server.h"
#include "platform/registry/Registry.h"
#include "platform/rt/Prompter.h"
#include "platform/testkit/TestKit.h"
#include "platform/ui/Controls.h"

using Ferrant::frmMain;
namespace sw = Ferrant::mdlSolidWorks;

namespace {

// Each test gets a fresh temp folder, a platform configuration that maps drive D into it, and a
// prompter that records message boxes instead of showing them.
class Convert : public ::testing::Test {
protected:
    testkit::TempDir dir;
    QString d = dir.Mkdir("d");
    // With drive D mapped to d, "D:\Parts\P1.sldprt" is the file that SetUp writes as
    // d/Parts/P1.sldprt.
    testkit::PlatformSettings ps{dir, "[Drives]\nD=" + d + "\n\n[Folders]\nCommonDocuments=D:\\Docs\n"};
    testkit::ScriptedPrompterScope prompter;

    void SetUp() override {
        mdlProperties::SetExeNameOverride("Ferrant");
        mdlProperties::SetAddInPathOverride("D:\\Apps\\Marbrin\\AddIns\\Ferrant");
        addin::AddInState() = addin::State();
        // Sources with lower-case and upper-case extensions, one for the OpenDoc6 path and two for
        // the LoadFile2 path.
        dir.Write("d/Parts/P1.sldprt", "part");
        dir.Write("d/Parts/P1.sat", "solid");
        dir.Write("d/Parts/P1.SLDASM", "assembly");
        Register();
    }
    void TearDown() override {
        addin::AddInState() = addin::State();
        mdlProperties::SetExeNameOverride({});
        mdlProperties::SetAddInPathOverride({});
    }
    // Registers the CAD class against the server library: every call is logged to sw.log and the
    // instance state is kept in sw.state. A non-empty script changes the server's answers; with an
    // empty script no script file is set.
    void Register(const QString& script = {}) {
        com::ServerFiles f;
        f.logFile = dir.File("sw.log");
        f.stateFile = dir.File("sw.state");
        if (!script.isEmpty()) f.scriptFile = dir.Write("sw.script", script.toUtf8());
        com::RegisterServerClass(com::ServerLibrary("SldWorksServer"), "SldWorks.Application", f);
    }
    // One entry per logged call, in call order, with blank lines dropped.
    QStringList Log() const { return QString::fromUtf8(testkit::ReadAll(dir.File("sw.log"))).split('\n', Qt::SkipEmptyParts); }
    // The "Running" key shows whether an instance is still alive after the run.
    QJsonObject State() const { return QJsonDocument::fromJson(testkit::ReadAll(dir.File("sw.state"))).object(); }
    // The window with the job's file and the formats checked, confirmed.
    void Confirm(const QString& fullFile, const QStringList& formats, frmMain* keep = nullptr) {
        addin::AddInState().FullFile = fullFile;
        // A window owned by the caller outlives Confirm so it can be inspected afterwards;
        // otherwise this local one is used.
        frmMain own;
        frmMain& f = keep ? *keep : own;
        // Modeless, so the test can check boxes and click while the window is open.
        f.ShowModeless();
        for (ui::CheckBox* b : f.Check1)
            if (formats.contains(b->Caption())) b->SetValue(1);
        // Clicks OK directly, which runs the whole conversion before returning.
        f.Command1_Click(0);
        EXPECT_TRUE(f.RetVal());
        EXPECT_FALSE(f.isVisible());
    }
    QStringList Shown() {
        QStringList out;
        for (const auto& s : prompter->shown) out << s.title + ": " + s.text;
        return out;
    }
};

// No instance is running, so one is started (Visible, then UserControl), and ExitApp ends the run
// because Parameter is empty. DXF is listed first, yet STEP is converted first: CheckedFormats
// follows box order, with STEP at box 2 before DXF at box 6.
TEST_F(Convert, APartIntoStepAndDxfThroughOpenDoc6ThenExitApp) {
    Confirm("D:\\Parts\\P1.sldprt", {"DXF", "STEP"});
    EXPECT_TRUE(prompter->shown.isEmpty()) << Shown().join('\n').toStdString();
    const QStringList want = {"PUT SldWorks.Application.Visible = True",
                              "PUT SldWorks.Application.UserControl = True",
                              "CALL SldWorks.Application.OpenDoc6(\"D:\\Parts\\P1.sldprt\", 1, 0, \"\", 0, 0)",
                              "CALL SldWorks.Application.Document(\"P1.sldprt\").SaveAs2(\"D:\\Parts\\P1.STEP\", 0, True, True)",
                              "CALL SldWorks.Application.Document(\"P1.sldprt\").GetTitle()",
                              "PUT SldWorks.Application.UserControl = True",
                              "CALL SldWorks.Application.QuitDoc(\"P1.sldprt\")",
                              "CALL SldWorks.Application.OpenDoc6(\"D:\\Parts\\P1.sldprt\", 1, 0, \"\", 0, 0)",
                              "CALL SldWorks.Application.Document(\"P1.sldprt\").SaveAs2(\"D:\\Parts\\P1.DXF\", 0, True, True)",
                              "CALL SldWorks.Application.Document(\"P1.sldprt\").GetTitle()",
                              "PUT SldWorks.Application.UserControl = True",
                              "CALL SldWorks.Application.QuitDoc(\"P1.sldprt\")",
                              "CALL SldWorks.Application.ExitApp()"};
    EXPECT_EQ(Log(), want);
    EXPECT_TRUE(testkit::ReadAll(dir.File("d/Parts/P1.STEP")).startsWith("format=STEP"));
    EXPECT_TRUE(testkit::ReadAll(dir.File("d/Parts/P1.DXF")).startsWith("format=DXF"));
    EXPECT_FALSE(State()["Running"].toBool());
}

// Calls SwConvertFiles directly. The first two log entries are the start-up PUTs, so LoadFile2 is
// entry 2 and ActiveDoc entry 3.
TEST_F(Convert, OtherSourcesOpenWithLoadFile2) {
    struct Case {
        const char* source;
        const char* how;
    } cases[] = {{"D:\\Parts\\P1.sat", "\"r\""}, {"D:\\Parts\\P1.SLDASM", "\"10 0\""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        // Cleared for each case so the log indices count from that case's start.
        QFile::remove(dir.File("sw.log"));
        EXPECT_TRUE(sw::SwConvertFiles(c.source, "STL").isEmpty()) << Shown().join('\n').toStdString();
        const QStringList log = Log();
        ASSERT_GE(log.size(), 4);
        EXPECT_EQ(log[2], QStringLiteral("CALL SldWorks.Application.LoadFile2(\"%1\", %2)").arg(c.source, c.how));
        EXPECT_EQ(log[3], "GET SldWorks.Application.ActiveDoc");
        EXPECT_TRUE(QFileInfo(dir.File("d/Parts/P1.STL")).isFile());
        // Removed so that the next case has to produce its own STL.
        QFile::remove(dir.File("d/Parts/P1.STL"));
    }
}

// Only the box whose caption equals the extension, ignoring case, is disabled; an unknown
// extension or no file disables none, and every box starts unchecked.
TEST_F(Convert, TheSourcesOwnFormatIsDisabledAndOnlyItsBox) {
    struct Case {
        const char* file;
        const char* disabled; // "" none
    } cases[] = {{"D:\\Parts\\P1.sldprt", "SLDPRT"},
                 {"D:\\Parts\\P1.step", "STEP"},
                 {"D:\\Parts\\P1.x_t", "X_T"},
                 {"D:\\Parts\\P1.doc", ""},
                 {"", ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        addin::AddInState().FullFile = c.file;
        frmMain f;
        f.ShowModeless();
        EXPECT_EQ(f.Caption(), "SolidWorks - Konvertierer");
        QStringList off;
        for (ui::CheckBox* b : f.Check1) {
            EXPECT_EQ(b->Value(), 0);
            if (!b->isEnabled()) off << b->Caption();
        }
        EXPECT_EQ(off.join(','), QString::fromLatin1(c.disabled));
        if (QLatin1String(c.disabled) == QLatin1String("STEP")) {
            // Boxes 2, 3 and 6 are STEP, STP and DXF; STEP is disabled in this case.
            f.Check1[2]->SetValue(1); // a disabled box never counts
            f.Check1[3]->SetValue(1);
            f.Check1[6]->SetValue(1);
            EXPECT_EQ(f.CheckedFormats(), "STP;DXF");
            testkit::SaveScreenshot(&f, "ferrant_converter_step_source");
        }
        // Hidden before the next case builds a new window.
        f.hide();
    }
}

// An OK with nothing checked and a Cancel with a box checked: the server is never created, so
// neither the log nor the state file appears.
TEST_F(Convert, NoFormatStartsNothingAndCancelConvertsNothing) {
    Confirm("D:\\Parts\\P1.sldprt", {});
    {
        addin::AddInState().FullFile = "D:\\Parts\\P1.sldprt";
        frmMain f;
        f.ShowModeless();
        f.Check1[2]->SetValue(1);
        f.Command1_Click(1);
        EXPECT_FALSE(f.RetVal());
        EXPECT_FALSE(f.isVisible());
    }
    EXPECT_FALSE(QFileInfo::exists(dir.File("sw.log")));
    EXPECT_FALSE(QFileInfo::exists(dir.File("sw.state")));
    EXPECT_TRUE(prompter->shown.isEmpty()) << Shown().join('\n').toStdString();
}

// Parameter is read through rt::Val, so leading blanks and "1.0" still read as 1.
TEST_F(Convert, ParameterOneLeavesTheStartedProgramRunning) {
    struct Case {
        const char* parameter;
        bool running;
    } cases[] = {{"1", true}, {"  1", true}, {"1.0", true}, {"", false}, {"0", false}, {"2", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.parameter);
        // A fresh state for each case, so each case starts its own instance.
        QFile::remove(dir.File("sw.state"));
        addin::AddInState().Parameter = c.parameter;
        EXPECT_TRUE(sw::SwConvertFiles("D:\\Parts\\P1.sldprt", "IGS").isEmpty());
        EXPECT_EQ(State()["Running"].toBool(), c.running);
        // A kept instance is closed here so that the next case starts one again instead of
        // attaching to it.
        if (c.running) com::Call(com::GetObject("", "SldWorks.Application"), "ExitApp");
    }
}

// The user's instance exists before the run, so SwGetApplication attaches to it: the first logged
// call is UserControl, Visible is never set and ExitApp is never called.
TEST_F(Convert, AnInstanceTheUserHadOpenIsReusedAndStaysOpen) {
    rt::Variant users = com::CreateObject("SldWorks.Application");
    // Dropping the log after the creation leaves only the conversion's calls.
    QFile::remove(dir.File("sw.log"));
    EXPECT_TRUE(sw::SwConvertFiles("D:\\Parts\\P1.sldprt", "STEP").isEmpty());
    const QStringList log = Log();
    EXPECT_EQ(log.value(0), "PUT SldWorks.Application.UserControl = True");
    EXPECT_FALSE(log.join('\n').contains("Visible"));
    EXPECT_FALSE(log.join('\n').contains("ExitApp"));
    EXPECT_TRUE(State()["Running"].toBool());
    EXPECT_FALSE(com::Get(users, "Visible").ToBool());
}

// Every failure path ends in one box that names both targets; none of them raises, so ExitApp
// still runs.
TEST_F(Convert, EveryTargetNotWrittenIsReported) {
    struct Case {
        const char* name;
        const char* source;
        const char* script;
        QStringList missing;
    } cases[] = {
        {"missing source", "D:\\Parts\\none.sldprt", "", {"D:\\Parts\\none.STEP", "D:\\Parts\\none.DXF"}},
        {"save refused", "D:\\Parts\\P1.sldprt", "CALL Document.SaveAs2 => False\n", {"D:\\Parts\\P1.STEP", "D:\\Parts\\P1.DXF"}},
        {"saved without a file",
         "D:\\Parts\\P1.sldprt",
         "CALL Document.SaveAs2 => True\n",
         {"D:\\Parts\\P1.STEP", "D:\\Parts\\P1.DXF"}},
        {"open refused", "D:\\Parts\\P1.sldprt", "CALL OpenDoc6 => Nothing; &5=3\n", {"D:\\Parts\\P1.STEP", "D:\\Parts\\P1.DXF"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(dir.File("sw.log"));
        QFile::remove(dir.File("sw.state"));
        QFile::remove(dir.File("d/Parts/P1.STEP"));
        QFile::remove(dir.File("d/Parts/P1.DXF"));
        // The case's script replaces the server's answers before the window opens.
        Register(c.script);
        prompter->shown.clear();
        // One OK answer is queued for the single report box.
        prompter->QueueMsgBox(rt::vbOK);
        frmMain f;
        Confirm(c.source, {"STEP", "DXF"}, &f);
        ASSERT_EQ(prompter->shown.size(), 1);
        EXPECT_EQ(prompter->shown[0].title, "Ferrant / Ferrant / SwConvertFiles");
        // The source without its extension, e.g. "D:\Parts\P1".
        const QString base = QString::fromLatin1(c.source).section(u'.', 0, -2);
        for (const QString& t : {base + ".STEP", base + ".DXF"})
            EXPECT_EQ(prompter->shown[0].text.contains(t), c.missing.contains(t)) << prompter->shown[0].text.toStdString();
        EXPECT_TRUE(Log().join('\n').contains("ExitApp"));
    }
}

// A SaveAs2 that raises stops at the first target: the error box shows the number and then the
// text, DXF is never tried, and the started instance keeps running because ExitApp is skipped.
TEST_F(Convert, ACallThatRaisesShowsTheBoxAndSkipsTheRest) {
    Register("CALL Document.SaveAs2 => !-2147417851 The server threw an exception.\n");
    prompter->QueueMsgBox(rt::vbOK);
    Confirm("D:\\Parts\\P1.sldprt", {"STEP", "DXF"});
    ASSERT_EQ(prompter->shown.size(), 1);
    EXPECT_TRUE(prompter->shown[0].title.endsWith(" / SwConvertFiles")) << prompter->shown[0].title.toStdString();
    EXPECT_TRUE(prompter->shown[0].text.startsWith("-2147417851\r\nThe server threw")) << prompter->shown[0].text.toStdString();
    const QString log = Log().join('\n');
    EXPECT_FALSE(log.contains("P1.DXF"));
    EXPECT_FALSE(log.contains("ExitApp"));
    EXPECT_TRUE(State()["Running"].toBool());
}

// Without the class, neither attaching nor starting works, and the box names the class.
TEST_F(Convert, NoCadProgramIsReported) {
    com::UnregisterClass("SldWorks.Application");
    prompter->QueueMsgBox(rt::vbOK);
    frmMain f;
    Confirm("D:\\Parts\\P1.sldprt", {"STEP"}, &f);
    ASSERT_EQ(prompter->shown.size(), 1);
    EXPECT_TRUE(prompter->shown[0].text.contains("SldWorks.Application")) << prompter->shown[0].text.toStdString();
    EXPECT_TRUE(f.RetVal()); // confirmed: Run gives 1
}

// Used as an automation object, the add-in lists its contract in Parameters, has no IniFile
// member, and writes FullFile and Parameter into the shared add-in state.
TEST_F(Convert, IFaceTakesItsValuesAndClearsThemAtTheEnd) {
    auto a = std::make_shared<Ferrant::IFace>();
    rt::Variant obj{rt::ObjectPtr(a)};
    EXPECT_EQ(com::Get(obj, "Parameters").ToString(), "FullFile;Parameter");
    EXPECT_FALSE(com::HasMember(obj, "IniFile"));
    com::Put(obj, "FullFile", "D:\\Parts\\P1.sldprt");
    com::Put(obj, "Parameter", "1");
    EXPECT_EQ(addin::AddInState().FullFile, "D:\\Parts\\P1.sldprt");
    EXPECT_EQ(addin::AddInState().Parameter, "1");
    // Both the variant and the shared pointer must let go before the state is cleared.
    obj = rt::Variant();
    a.reset();
    EXPECT_EQ(addin::AddInState().FullFile, "");
    EXPECT_EQ(addin::AddInState().Parameter, "");
}

} // namespace
