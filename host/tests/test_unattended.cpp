// The suite's programs run with no one at the screen: from a window script
// or from a call line. A run does its work and exits 0, or stops, changes
// nothing it was not asked to and exits non-zero.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <memory>

#include "Unattended.h"
#include "platform/process/Process.h"

using unattended::RunProgram;
using unattended::Sample;

namespace {

QString Exe(const char* built) { return testkit::Built(built); }

} // namespace

// A script that fails (an unknown control, a wait that runs out, a box it did
// not expect) ends the program's windows, and then the program itself with
// 68, whatever loop it runs: modal or modeless main window.
TEST(UnattendedScripts, AFailedScriptEndsEveryProgramWith68) {
    Sample s;
    ASSERT_TRUE(s.Ok()) << s.Error().toStdString();
    const QString nc = s.D("Shop/Nc/A100.nc");
    const QString other = s.Write("other.nc", "%\r\nN10 G0 X0\r\nM30\r\n");
    struct Case {
        const char* name;
        QString exe;
        QStringList args;
        const char* script;
        const char* lastLine; // how the log ends
    } cases[] = {
        {"Tavrel /c", Exe(TAVREL_EXE), {"/c"}, "click NoSuchControl\n", "! frmMain ended"},
        {"Ulvenor", Exe(ULVENOR_EXE), {}, "click NoSuchControl\n", "! frmMain ended"},
        {"Hobrisk", Exe(HOBRISK_EXE), {}, "click NoSuchControl\n", "! frmMain ended"},
        {"Yorvane", Exe(YORVANE_EXE), {"/fn", "A100"}, "click NoSuchControl\n", "! frmMain ended"},
        {"Dostwin", Exe(DOSTWIN_EXE), {nc, other}, "click NoSuchControl\n", "! Box1 ended"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const unattended::Run r = RunProgram(s, c.exe, c.args, QString::fromLatin1(c.script));
        EXPECT_TRUE(r.ended) << r.output.toStdString() << r.log.toStdString();
        EXPECT_EQ(r.code, 68) << r.output.toStdString() << r.log.toStdString();
        EXPECT_TRUE(r.log.trimmed().endsWith(QString::fromLatin1(c.lastLine))) << r.log.toStdString();
    }
}

// A script's first step sees the window as its start-up load left it, and
// the step after a command the status texts the command's timer wrote.
TEST(UnattendedScripts, StepsSeeTheWindowsLoadedAndTheirStatusCurrent) {
    Sample s;
    ASSERT_TRUE(s.Ok()) << s.Error().toStdString();
    struct Case {
        const char* name;
        QString exe;
        QStringList args;
        const char* script;
        QStringList printed;
    } cases[] = {
        {"Ulvenor", Exe(ULVENOR_EXE), {}, "select TreeView1 1\nprint DockStudio1:Status\n", {"DockStudio1:Status=3 versions"}},
        {"Tavrel /c",
         Exe(TAVREL_EXE),
         {"/c"},
         "print DockStudio1:StatusRecordSelected\nselect SSDBGrid1 1\nprint DockStudio1:StatusRecordSelected\n",
         {"DockStudio1:StatusRecordSelected=0 selected", "DockStudio1:StatusRecordSelected=1 selected"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const unattended::Run r = RunProgram(s, c.exe, c.args, QString::fromLatin1(c.script));
        EXPECT_EQ(r.code, 0) << r.output.toStdString() << r.log.toStdString();
        QStringList printed;
        for (const QString& line : r.log.split('\n'))
            if (line.startsWith("DockStudio1:")) printed << line;
        EXPECT_EQ(printed, c.printed) << r.log.toStdString();
    }
}

// Starts and closes leave a window's saved placement as it was; runs on the
// offscreen platform keep the place the user gave it on the desktop.
TEST(UnattendedScripts, SavedPlacementStaysOverStarts) {
    Sample s;
    ASSERT_TRUE(s.Ok()) << s.Error().toStdString();
    struct Case {
        const char* name;
        QString exe;
        QStringList args;
        const char* layout;
    } cases[] = {
        {"Ulvenor", Exe(ULVENOR_EXE), {}, "Documents/bin/AddIns/Ulvenor/Layout/Ulvenor.ini"},
        {"Tavrel /c", Exe(TAVREL_EXE), {"/c"}, "Documents/bin/AddIns/Tavrel/Layout/Tavrel.ini"},
    };
    auto placement = [](const QString& file) {
        QStringList keys;
        bool inMain = false;
        for (const QString& line : testkit::ReadAnsi(file).split("\r\n")) {
            if (line.startsWith('[')) inMain = line == "[frmMain]";
            if (inMain &&
                (line.startsWith("Top=") || line.startsWith("Left=") || line.startsWith("Height=") || line.startsWith("Width=")))
                keys << line;
        }
        return keys;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        s.Write(QStringLiteral("inst/") + c.layout, "[frmMain]\r\nWindowState=0\r\nTop=3450\r\nLeft=3255\r\n");
        QStringList first;
        for (int start = 0; start < 3; ++start) {
            const unattended::Run r = RunProgram(s, c.exe, c.args, "close\n");
            ASSERT_EQ(r.code, 0) << r.output.toStdString() << r.log.toStdString();
            const QStringList now = placement(s.Install() + "/" + c.layout);
            ASSERT_EQ(now.size(), 4) << now.join(' ').toStdString();
            EXPECT_TRUE(now.contains("Top=3450") && now.contains("Left=3255")) << now.join(' ').toStdString();
            if (start == 0)
                first = now;
            else
                EXPECT_EQ(now, first);
        }
    }
}

// A question the script did not expect declines (Cancel, else No): what it
// asks about is not done, and the run fails.
TEST(UnattendedScripts, AnUnexpectedQuestionDeclinesAndChangesNothing) {
    Sample s;
    ASSERT_TRUE(s.Ok()) << s.Error().toStdString();
    const QString jobs = "SELECT Filename, Material, Machine FROM NCDATA ORDER BY Filename";
    const QString groups = "SELECT * FROM transfer ORDER BY 1";
    const QString machines = "SELECT Machine, TorvoCall FROM MACHINE ORDER BY Machine";
    const QStringList jobsBefore = s.Rows(jobs), groupsBefore = s.Rows(groups), machinesBefore = s.Rows(machines);
    ASSERT_GE(groupsBefore.size(), 2);
    const QByteArray programsBefore = testkit::ReadAll(s.Install() + "/Documents/bin/AddIns/Tavrel/Progams.xml");
    struct Case {
        const char* name;
        QString exe;
        QStringList args;
        const char* script;
        const char* question; // the box as logged
    } cases[] = {
        {"Pramwell replace",
         Exe(JOBHOST_EXE),
         {"run", "Pramwell.IFace", "--job", "A100", "--col", "Material", "--parameter", "/Replace"},
         "type Text1(1) M2\nclick OKButton\n",
         "job records will be changed. Continue? -> 7"},
        {"Selvath remove",
         Exe(JOBHOST_EXE),
         {"run", "Selvath.IFace", "--job", "A100"},
         "select SSDBGrid1 1\nclick DockStudio1:RecordRemove\n",
         "for good? -> 7"},
        {"Tavrel delete",
         Exe(TAVREL_EXE),
         {"/c"},
         "select SSDBGrid1 1\nclick DockStudio1:RecordsetDelete\n",
         "program(s) from the list? -> 7"},
        {"Ulvenor consolidation", Exe(ULVENOR_EXE), {}, "click DockStudio1:Run\n", ".mdb -> 2"},
        {"Dornik import of the selected orders",
         Exe(JOBHOST_EXE),
         {"run", "Dornik.IFace", "--job", "A100"},
         "select SSDBGrid1 4\nclick DockStudio1:ErpImport\n",
         "every order in the list is imported. -> 7"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const unattended::Run r = RunProgram(s, c.exe, c.args, QString::fromLatin1(c.script));
        EXPECT_EQ(r.code, 68) << r.output.toStdString() << r.log.toStdString();
        EXPECT_TRUE(r.log.contains(QString::fromLatin1(c.question))) << r.log.toStdString();
        EXPECT_TRUE(r.log.contains("! unexpected MsgBox: ")) << r.log.toStdString();
    }
    EXPECT_EQ(s.Rows(jobs), jobsBefore);
    EXPECT_EQ(s.Rows(groups), groupsBefore);
    EXPECT_EQ(s.Rows(machines), machinesBefore);
    EXPECT_EQ(testkit::ReadAll(s.Install() + "/Documents/bin/AddIns/Tavrel/Progams.xml"), programsBefore);
}

// An add-in that keeps its job database in a static closes it after the
// database layer's pool ended at exit: the run still ends with its code.
TEST(UnattendedScripts, AnAddInFailingMidImportEndsWith68) {
    Sample s;
    ASSERT_TRUE(s.Ok()) << s.Error().toStdString();
    for (const char* addin : {"Dornik.IFace", "Selvath.IFace"}) {
        SCOPED_TRACE(addin);
        const unattended::Run r =
            RunProgram(s, Exe(JOBHOST_EXE), {"run", addin, "--job", "A100"}, "print SSDBGrid1\nclick NoSuchControl\n");
        EXPECT_TRUE(r.ended);
        EXPECT_EQ(r.code, 68) << r.output.toStdString() << r.log.toStdString();
    }
}

// ---- exit codes: each program ends with what its run came to -------------------

namespace {

void Exec(const Sample& s, const QString& sql) {
    const QByteArray before = qgetenv("NCSUITE_PLATFORM");
    qputenv("NCSUITE_PLATFORM", s.Platform().toUtf8());
    {
        auto db = dao::DBEngine().OpenDatabase("D:\\Marbrin\\Jobs.mdb");
        db->Execute(sql);
        db->Close();
    }
    dao::CloseIdleConnections();
    qputenv("NCSUITE_PLATFORM", before);
}

} // namespace

TEST(Unattended, ExitCodesSayWhatTheRunCameTo) {
    Sample s;
    ASSERT_TRUE(s.Ok()) << s.Error().toStdString();
    const QString tavrel = Exe(TAVREL_EXE), oskrev = Exe(OSKREV_EXE), yorvane = Exe(YORVANE_EXE);
    const QString dostwin = Exe(DOSTWIN_EXE), gastrell = Exe(GASTRELL_EXE), hobrisk = Exe(HOBRISK_EXE);
    const QString a = s.Write("cmp/a.nc", "N10 G00 X0\r\nN20 M30\r\n"), b = s.Write("cmp/b.nc", "N10 G00 X1\r\nN20 M30\r\n");
    const QString running = QString(" is already running (process %1)").arg(QCoreApplication::applicationPid());
    // job A100's state, then its Status rows
    const QString recorded =
        "SELECT Integer01 FROM Extra WHERE Filename = 'A100' UNION ALL "
        "SELECT Status FROM Status WHERE RNR = 'O-4711'";
    const QString ready = "UPDATE Extra SET Integer01 = 5 WHERE Filename = 'A100'";
    const QStringList release = {"/Cmd",     "0",  "/Filename", "A100",     "/RNR", "O-4711",          "/FTYP",  "MANUELL",
                                 "/Machine", "Nc", "/Dir",      "D:\\Shop", "/Exp", "D:\\Sap\\Export", "/Filter"};
    const QStringList noJob = {"/Cmd", "1", "/Filename", "NOPE", "/RNR", "1", "/FTYP", "MANUELL"};
    const QStringList noFile = release + QStringList{".none"};
    const QString send = "click Command1(0)\n";
    struct Case {
        const char* name;
        QString exe;
        QStringList args;
        QString script; // null: none
        int code;
        QString says;          // in the output or the script's log
        QString before = {};   // a statement on the job database first
        QString hold = {};     // an instance this test holds during the run
        QString query = {};    // rows afterwards
        QStringList rows = {}; //
    };
    const Case cases[] = {
        {"Tavrel: a key no program has", tavrel, {"Nosuch;D:\\x.doc"}, {}, 65, "'Nosuch' is not known"},
        {"Tavrel: an empty call line", tavrel, {""}, {}, 64, "'' is not known"},
        {"Tavrel: a document that is not there", tavrel, {"Word;D:\\Docs\\nope.doc;A100"}, {}, 65, "could not be found"},
        {"Tavrel: the document opened", tavrel, {"Word;D:\\Docs\\A100.doc;A100"}, {}, 0, ""},
        {"Oskrev: switches missing", oskrev, {"/Cmd", "0", "/Filename", "A100"}, {}, 64, "Folgende Parameter fehlen:"},
        {"Oskrev: an empty line", oskrev, {}, {}, 64, " - Filename"},
        {"Oskrev: a job that is not there", oskrev, noJob, {}, 65, "job NOPE has no Extra row in D:\\Marbrin\\Jobs.mdb"},
        {"Oskrev: no NC file found", oskrev, noFile, {}, 67, "Keine NC-Dateien gefunden:", ready, {}, recorded, {"5"}},
        {"Oskrev: released", oskrev, release + QStringList{".nc"}, {}, 0, "", {}, {}, recorded, {"9", "9"}},
        {"Oskrev: refused by the job's state", oskrev, release + QStringList{".nc"}, {}, 67, "(Status = 9)"},
        {"Yorvane: no job named", yorvane, {"/f", "D:\\Shop\\Nc\\A100.nc"}, {}, 64, ""},
        {"Yorvane: a job that is not there", yorvane, {"/fn", "NOPE"}, send + "answer 1\n", 65, "'NOPE' is not in the job"},
        {"Yorvane: sent", yorvane, {"/fn", "A100"}, send, 0, ""},
        {"Yorvane: another runs", yorvane, {"/fn", "A100"}, send, 69, "# Yorvane" + running, {}, "Yorvane"},
        // a window script would close its window before the run's timer: no script, and silent
        {"Gastrell: another runs", gastrell, {}, {}, 69, "", {}, "Gastrell"},
        {"Hobrisk: another runs", hobrisk, {}, "print PropertiesList1\n", 69, "# Hobrisk" + running, {}, "Hobrisk"},
        {"Dostwin: a file that is not there", dostwin, {a, s.File("cmp/none.nc")}, "answer 1\n", 65, "Datei 2 existiert nicht"},
        {"Dostwin: compared", dostwin, {a, b}, "", 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.before.isEmpty()) Exec(s, c.before);
        std::unique_ptr<proc::SingleInstance> held;
        if (!c.hold.isEmpty()) {
            held = std::make_unique<proc::SingleInstance>(c.hold);
            ASSERT_TRUE(held->Acquire());
        }
        const unattended::Run r = RunProgram(s, c.exe, c.args, c.script);
        EXPECT_TRUE(r.ended) << "ended at the deadline after " << r.ms << " ms";
        EXPECT_EQ(r.code, c.code) << r.output.toStdString() << r.log.toStdString();
        EXPECT_TRUE(r.output.contains(c.says) || r.log.contains(c.says)) << r.output.toStdString() << r.log.toStdString();
        if (!c.query.isEmpty()) { EXPECT_EQ(s.Rows(c.query), c.rows); }
    }
    // what the runs that did their work left
    EXPECT_TRUE(QFile::exists(s.D("Sap\\Export\\A100.nc")));
    EXPECT_TRUE(QFile::exists(s.Install() + "/CNC1/1234.nc"));
}

// The start line of every program and add-in as the README gives it, on a
// fresh sample: the program finds the settings and data `jobhost init` laid
// out, shows no error box, and a script that prints from its window and
// closes it (no script for the programs without a window) ends it with 0.
TEST(UnattendedStartLines, EveryProgramStartsOnAFreshSample) {
    Sample s;
    ASSERT_TRUE(s.Ok()) << s.Error().toStdString();
    // A desktop's opener for the report pages, which notes what it was given.
    const QString opener = s.Write("bin/xdg-open", "#!/bin/sh\necho \"$@\" >> \"$0.log\"\n");
    QFile::setPermissions(opener, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QProcessEnvironment env;
    env.insert("PATH", QFileInfo(opener).absolutePath() + ":" + qEnvironmentVariable("PATH"));
    env.insert("ODBCINI", s.D("Odbc/odbc.ini"));
    const QString jobhost = Exe(JOBHOST_EXE);
    struct Case {
        const char* name;
        QString exe;
        QStringList args;
        const char* script;  // nullptr: a program without a window
        const char* printed; // a line of the script's log
        QString made = {};   // a file the run leaves, if any
        int code = 0;        // an add-in's status
    } cases[] = {
        {"Tavrel /c",
         Exe(TAVREL_EXE),
         {"/c"},
         "print DockStudio1:StatusRecordSelected\nclose\n",
         "DockStudio1:StatusRecordSelected=0 selected"},
        {"Ulvenor", Exe(ULVENOR_EXE), {}, "print DockStudio1:Status\nclose\n", "DockStudio1:Status="},
        {"Hobrisk", Exe(HOBRISK_EXE), {}, "print PropertiesList1:[Shop]\nclose\n", "PropertiesList1:[Shop]="},
        {"Yorvane", Exe(YORVANE_EXE), {"/fn", "A100"}, "print SSDBGrid1\nclose\n", "SSDBGrid1=CNC1|"},
        {"Dostwin", Exe(DOSTWIN_EXE), {s.D("Shop/Nc/A100.nc"), s.D("Shop/Nc/1/A101.nc")}, "print Text1\nclose\n", "Text1="},
        {"Mobrelle", Exe(MOBRELLE_EXE), {}, "print Combo1(0)\nclose\n", "Combo1(0)=Parts"},
        {"Gastrell", Exe(GASTRELL_EXE), {}, "", nullptr}, // ends its window itself
        {"Zenthal /s", Exe(ZENTHAL_EXE), {"/s"}, nullptr, nullptr, s.D("../Documents/bin/LayoutBackup/demo_Marbrin.ini")},
        {"Zenthal /r", Exe(ZENTHAL_EXE), {"/r"}, nullptr, nullptr, s.D("../Documents/bin/Layout/demo_Marbrin.ini")},
        {"Zenthal /sAllUsers",
         Exe(ZENTHAL_EXE),
         {"/sAllUsers"},
         nullptr,
         nullptr,
         s.D("../Documents/bin/LayoutBackup/AllUsers_Marbrin.ini")},
        {"Zenthal /rAllUsers",
         Exe(ZENTHAL_EXE),
         {"/rAllUsers"},
         nullptr,
         nullptr,
         s.D("../Documents/bin/Layout/demo_Marbrin.ini")},
        {"Quarnel", Exe(QUARNEL_EXE), {"D:\\Docs\\A100.doc"}, nullptr, nullptr},
        {"Oskrev /Cmd 0",
         Exe(OSKREV_EXE),
         {"/Cmd", "0", "/Filename", "S100", "/RNR", "4710", "/FTYP", "MANUELL", "/Machine", "SAP1", "/Dir", "D:\\Sap\\Nc", "/Exp",
          "D:\\Sap\\Export", "/Filter", ".nc"},
         nullptr,
         nullptr,
         s.D("Sap/Export/S100.nc")},
        {"Oskrev /Cmd 1",
         Exe(OSKREV_EXE),
         {"/Cmd", "1", "/Filename", "S100", "/RNR", "4710", "/FTYP", "MANUELL"},
         nullptr,
         nullptr},
        {"Dornik", jobhost, {"run", "Dornik.IFace"}, "print SSDBGrid1\nclose\n", "SSDBGrid1="},
        {"Pramwell", jobhost, {"run", "Pramwell.IFace", "--job", "A100"}, "print Text1(0)\nclose\n", "Text1(0)="},
        // the sample's settings name its NC files' extension
        {"Brekkon", jobhost, {"run", "Brekkon.IFace", "--select", "A100,A102"}, "print SSTree1:2\nclose\n", "SSTree1:2=A102.nc"},
        {"Norvik",
         jobhost,
         {"run", "Norvik.IFace", "--job", "A100"},
         "print PropertiesList1:database\nclose\n",
         "PropertiesList1:database="},
        {"Ferrant",
         jobhost,
         {"run", "Ferrant.IFace", "--fullfile", "D:\\Parts\\P1.sldprt"},
         "print Check1(2)\nclose\n",
         "Check1(2)="},
        {"Wistral", jobhost, {"run", "Wistral.IFace", "--job", "A100"}, "", nullptr, opener + ".log"},
        {"Kivrano", jobhost, {"run", "Kivrano.IFace", "--job", "A101"}, "print Text1(0)\nclose\n", "Text1(0)="},
        {"Selvath", jobhost, {"run", "Selvath.IFace", "--job", "A100"}, "print SSDBGrid1\nclose\n", "SSDBGrid1="},
        {"Selvath /Ready", jobhost, {"run", "Selvath.IFace", "--job", "A100", "--parameter", "/Ready"}, "", nullptr, {}, 2},
        {"Bellek", jobhost, {"run", "Bellek.IFace", "--job", "A100"}, "print Text1(0)\nclose\n", "Text1(0)="},
        {"Lisbrand",
         Exe(LISBRAND_EXE),
         {"A102;D:\\Shop\\Shared\\A102\\A102.nc;D:\\Shop\\Offload;nc;4;1"},
         nullptr,
         nullptr,
         s.D("Shop/Offload/A102.nc")},
        {"Lisbrand /RenameFiles", Exe(LISBRAND_EXE), {"/RenameFiles"}, nullptr, nullptr, s.D("Shop/Opt/M1_000042.opt")},
        {"Dostwin --results",
         Exe(DOSTWIN_EXE),
         {"--results", QFileInfo(s.Write("results/.keep", "")).absolutePath(), s.D("Shop/Nc/A100.nc"), s.D("Shop/Nc/1/A101.nc")},
         nullptr,
         nullptr,
         s.File("results/dostwin_1.txt")},
        {"Wistral -lock",
         jobhost,
         {"run", "Wistral.IFace", "--job", "A100", "--parameter", "-lock"},
         "type Text1 checked\nclick OKButton\n",
         nullptr,
         {},
         2},
        {"Wistral -unlock",
         jobhost,
         {"run", "Wistral.IFace", "--job", "A100", "--parameter", "-unlock"},
         "type Text1 done\nclick OKButton\n",
         nullptr,
         {},
         2},
        // last: it changes the jobs' machine
        {"Wistral -replace",
         jobhost,
         {"run", "Wistral.IFace", "--select", "A100,A101", "--parameter", "-replace"},
         "print Combo1\ntype Text2 M2\nclick OKButton\n",
         "Combo1=Machine",
         {},
         2},
    };
    // An error box: the script's log names every box; without a script a
    // box goes to standard error as "[title] text".
    const QRegularExpression box("^\\[[^\\]\\n]+\\] ", QRegularExpression::MultilineOption);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const unattended::Run r = RunProgram(s, c.exe, c.args, c.script ? QString::fromLatin1(c.script) : QString(), env);
        const std::string why = r.output.toStdString() + r.log.toStdString();
        EXPECT_EQ(r.code, c.code) << why;
        EXPECT_FALSE(r.log.contains("MsgBox")) << why;
        EXPECT_FALSE(r.output.contains(box)) << why;
        if (c.printed) { EXPECT_TRUE(r.log.contains(QString::fromLatin1(c.printed))) << why; }
        // the opener of a page runs on by itself
        if (!c.made.isEmpty()) {
            EXPECT_TRUE(testkit::WaitUntil([&] { return QFileInfo::exists(c.made); })) << c.made.toStdString() << "\n" << why;
        }
    }
}

// No display and no Qt platform chosen: every program runs on the offscreen
// platform. One that ends by itself does its work and exits as it would on a
// display; one whose windows wait for a person ends once their own short
// timers have run, names what it needs and exits 70. A window script's end
// waits for a window that ends by itself.
TEST(UnattendedNoDisplay, ProgramsEndAndSayWhatTheyNeed) {
    Sample s;
    ASSERT_TRUE(s.Ok()) << s.Error().toStdString();
    const QString jobhost = Exe(JOBHOST_EXE), gastrell = Exe(GASTRELL_EXE);
    const QString a = s.Write("cmp/a.nc", "N10 G00 X0\r\n"), b = s.Write("cmp/b.nc", "N10 G00 X1\r\n");
    const QString shot = s.File("gastrell.png");
    const QString needs = "waits for a person, but there is no display";
    struct Case {
        const char* name;
        QString exe;
        QStringList args;
        QString script; // null: none
        int code;
        QString says;          // in the output or the script's log
        QString order = {};    // a SAP order Gastrell finds
        QString made = {};     // a file the run leaves
        QString platform = {}; // NCSUITE_PLATFORM instead of the sample's
    };
    const QString missing = s.File("nowhere/platform.ini");
    const Case cases[] = {
        {"Ulvenor", Exe(ULVENOR_EXE), {}, {}, 70, "Ulvenor: the window frmMain " + needs},
        {"Hobrisk", Exe(HOBRISK_EXE), {}, {}, 70, "Hobrisk: the window frmMain " + needs},
        {"Mobrelle", Exe(MOBRELLE_EXE), {}, {}, 70, needs},
        {"Tavrel /c", Exe(TAVREL_EXE), {"/c"}, {}, 70, needs},
        {"Yorvane", Exe(YORVANE_EXE), {"/fn", "A100"}, {}, 70, needs},
        {"Dostwin", Exe(DOSTWIN_EXE), {a, b}, {}, 70, needs},
        {"an add-in's window", jobhost, {"run", "Pramwell.IFace", "--job", "A100"}, {}, 70, needs},
        {"the manager's window", jobhost, {"window"}, {}, 70, needs},
        {"a call line starting Yorvane", jobhost, {"call", "A100", "DncCall"}, {}, 70, needs},
        {"an add-in without a window", jobhost, {"run", "Selvath.IFace", "--job", "A100", "--parameter", "/Ready"}, {}, 2, ""},
        {"Gastrell", gastrell, {}, {}, 0, "", "4801"},
        {"Gastrell under a script", gastrell, {}, "shot " + shot + "\n", 0, "> shot", "4802", shot},
        {"Zenthal", Exe(ZENTHAL_EXE), {"/s"}, {}, 0, "", {}, s.D("../Documents/bin/LayoutBackup/demo_Marbrin.ini")},
        {"Ulvenor, its settings missing",
         Exe(ULVENOR_EXE),
         {},
         {},
         65,
         "NCSUITE_PLATFORM names " + missing + ", which does not exist",
         {},
         {},
         missing},
        {"Zenthal, its settings missing",
         Exe(ZENTHAL_EXE),
         {"/s"},
         {},
         65,
         "Zenthal: NCSUITE_PLATFORM names " + missing,
         {},
         {},
         missing},
        {"Oskrev, its settings missing",
         Exe(OSKREV_EXE),
         {"/Cmd", "1"},
         {},
         65,
         "Oskrev: NCSUITE_PLATFORM names",
         {},
         {},
         missing},
        {"jobhost, its settings missing",
         jobhost,
         {"run", "Selvath.IFace"},
         {},
         65,
         "NCSUITE_PLATFORM names " + missing,
         {},
         {},
         missing},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.order.isEmpty()) {
            s.Write(
                "inst/D/Sap/In/" + c.order + ".xml",
                "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ORDER><LT_HEADER><item><MATNR>FLANGE-80</MATNR></item></LT_HEADER>"
                "<LT_VORGANG><item><CONF_NO>" +
                    c.order.toUtf8() + "</CONF_NO></item></LT_VORGANG></ORDER>\n");
            s.Write("inst/D/Sap/In/" + c.order + ".rdy", "");
        }
        QProcessEnvironment env;
        env.insert("QT_QPA_PLATFORM", ""); // none chosen
        env.insert("XDG_RUNTIME_DIR", ""); // as under cron
        if (!c.platform.isEmpty()) env.insert("NCSUITE_PLATFORM", c.platform);
        const unattended::Run r = RunProgram(s, c.exe, c.args, c.script, env, 60000);
        const std::string why = r.output.toStdString() + r.log.toStdString();
        EXPECT_TRUE(r.ended) << "ended at the deadline after " << r.ms << " ms\n" << why;
        EXPECT_EQ(r.code, c.code) << why;
        EXPECT_TRUE(r.output.contains(c.says) || r.log.contains(c.says)) << why;
        // nothing but what the run itself says: no notes of Qt's on a session without a desktop
        for (const char* noise : {"QWidget", "platform plugin", "QStandardPaths", "propagateSizeHints"})
            EXPECT_FALSE(r.output.contains(QLatin1String(noise))) << why;
        if (!c.order.isEmpty()) {
            EXPECT_FALSE(QFileInfo::exists(s.D("Sap/In/" + c.order + ".rdy"))) << why;
            EXPECT_TRUE(QFileInfo::exists(s.D("Sap/Done/" + c.order + ".xml"))) << why;
        }
        if (!c.made.isEmpty()) { EXPECT_TRUE(QFileInfo::exists(c.made)) << c.made.toStdString() << "\n" << why; }
    }
}
