// The program itself, started as the job manager starts it: no display, so
// the console prompter writes its boxes to standard error.
#include <QProcess>
#include <QProcessEnvironment>
#include <sqlite3.h>

#include "OskrevFixture.h"
#include "lib/ExitCodes.h"
#include "platform/fs/HostPath.h"
#include "platform/ui/FormScript.h"
#include "platform/testkit/BuildPaths.h"

// Runs the built binary in a child process rather than calling oskrev::Main, so the real main, its
// prompter choice and its exit code are tested.
class OskrevProgram : public OskrevFixture {
protected:
    struct Result {
        int code;
        QString err;
    };
    Result Run(const QStringList& args) {
        // No connection of the test process is still held on the database that the child will
        // write.
        dao::CloseIdleConnections();
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // With all three variables gone, dialogsWanted in main is false. The console prompter then
        // answers, and it writes each box to the standard error that Run returns.
        env.remove("DISPLAY");
        env.remove("WAYLAND_DISPLAY");
        env.remove("NCSUITE_UI_SCRIPT");
        // Points the child at the fixture's platform settings, so its C: maps to the same
        // temporary folder.
        env.insert("NCSUITE_PLATFORM", settings.File());
        p.setProcessEnvironment(env);
        p.start(testkit::BuildDir() + "/bin/AddIns/Oskrev/Oskrev", args);
        EXPECT_TRUE(p.waitForFinished(30000));
        return {p.exitCode(), QString::fromUtf8(p.readAllStandardError())};
    }
};

TEST_F(OskrevProgram, ReleasesAndCompletesFromItsArguments) {
    // its install folder bin/AddIns/Oskrev puts the manager documents
    // folder at <common documents>\bin; the file is found in any case
    dir.WriteAnsi("c/Users/Public/Documents/bin/MARBRIN.CFG", "[MARBRIN]\nDbName=" + dbName + "\n");
    dir.Mkdir("c/Export dir");
    // The arguments arrive separately and main joins them with blanks. The value "Export dir"
    // keeps its blank because a "/" starts a switch only before one of the eight keys.
    Result r = Run({"/Cmd", "0", "/Filename", "2000", "/RNR", "4711", "/FTYP", "MANUELL", "/Machine", "M1", "/Dir",
                    dir.File("c/NC"), "/Exp", dir.File("c/Export dir"), "/Filter", ".nc;.h"});
    EXPECT_EQ(r.code, 0);
    // An empty standard error means no box was shown.
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(QDir(dir.File("c/Export dir")).entryList(QDir::Files, QDir::Name), (QStringList{"2000.h", "2000.nc"}));
    EXPECT_EQ(Status(), QStringList{"4711|9|MARBRIN"});

    r = Run({"/Cmd", "1", "/Filename", "2000", "/RNR", "4711", "/FTYP", "MANUELL"});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(State(), "10");

    // Keys are matched by exact case, so "/cmd" is not Cmd. Cmd is then reported missing, and the
    // run ends with exitUsage.
    r = Run({"/cmd", "0", "/Filename", "2000"});
    EXPECT_EQ(r.code, lib::exitUsage);
    EXPECT_TRUE(r.err.contains("[Information] Folgende Parameter fehlen:")) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(" - Filter")) << r.err.toStdString();
    // a bare start says how it is called
    r = Run({});
    EXPECT_EQ(r.code, lib::exitUsage);
    for (const char* key : {"[Information] Folgende Parameter fehlen:", " - Cmd", " - Filename", " - Filter"})
        EXPECT_TRUE(r.err.contains(key)) << r.err.toStdString();
    // a job that is not there: the box names it and the database
    r = Run({"/Cmd", "1", "/Filename", "2001", "/RNR", "4711", "/FTYP", "MANUELL"});
    // A job without an Extra row ends with exitMissing, and the box names both the job and the
    // database.
    EXPECT_EQ(r.code, lib::exitMissing);
    EXPECT_TRUE(r.err.contains("No current record: job 2001 has no Extra row in " + dbName)) << r.err.toStdString();
}

TEST_F(OskrevProgram, StartsWithoutTheWidgetLibraries) {
    // The dynamic loader lists what it would load and stops: the widget and
    // GUI libraries come only with the dialog module.
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // With this variable the glibc dynamic loader prints the libraries the binary is linked
    // against and exits without running main. The widget libraries must therefore come only
    // through dlopen of OskrevUi.so.
    env.insert("LD_TRACE_LOADED_OBJECTS", "1");
    p.setProcessEnvironment(env);
    p.start(testkit::BuildDir() + "/bin/AddIns/Oskrev/Oskrev", QStringList{});
    ASSERT_TRUE(p.waitForFinished(30000));
    const QString loaded = QString::fromUtf8(p.readAllStandardOutput());
    EXPECT_TRUE(loaded.contains("libQt6Core")) << loaded.toStdString();
    EXPECT_FALSE(loaded.contains("libQt6Widgets")) << loaded.toStdString();
    EXPECT_FALSE(loaded.contains("libQt6Gui")) << loaded.toStdString();
}

TEST_F(OskrevProgram, TheSampleMachineCallLineReleasesAJob) {
    // the sample installation: machine SAP1's DncCall starts Oskrev
    const QString build = testkit::BuildDir();
    const QString inst = dir.File("inst");
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("DISPLAY");
    env.remove("WAYLAND_DISPLAY");
    env.remove("NCSUITE_UI_SCRIPT");
    // The platform file is one that jobhost init writes into the sample installation, not the
    // fixture's settings.
    env.insert("NCSUITE_PLATFORM", inst + "/platform.ini");
    auto jobhost = [&](const QStringList& args) {
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(build + "/bin/jobhost", args);
        EXPECT_TRUE(p.waitForFinished(60000));
        return p.exitCode();
    };
    ASSERT_EQ(jobhost({"init", inst}), 0);
    const QString db = inst + "/D/Marbrin/Jobs.mdb";
    sqlite3* h = nullptr;
    ASSERT_EQ(sqlite3_open(db.toUtf8().constData(), &h), SQLITE_OK);
    // The job goes straight into the sample database through sqlite3, with machine SAP1, order
    // 4711 and state 5. The Status row checked below is looked up by RNR 4711.
    ASSERT_EQ(sqlite3_exec(h,
                           "INSERT INTO DATA (Filename, Machine, OrderNumber) VALUES ('2000', 'SAP1', '4711');"
                           "INSERT INTO Extra (Filename, Integer01) VALUES ('2000', 5)",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    dir.WriteAnsi("inst/D/Sap/Nc/SAP1/2000.nc", "%\nM30\n");
    // Running the DncCall of job 2000 starts Oskrev. Success shows as the exported 2000.nc and a
    // Status row with state 9.
    EXPECT_EQ(jobhost({"call", "2000", "DncCall"}), 0);
    EXPECT_TRUE(QFile::exists(inst + "/D/Sap/Export/2000.nc"));
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(h, "SELECT Status FROM Status WHERE RNR = '4711'", -1, &s, nullptr);
    ASSERT_EQ(sqlite3_step(s), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(s, 0), 9);
    sqlite3_finalize(s);
    sqlite3_close(h);
}

TEST_F(OskrevProgram, AWindowScriptAnswersItsBoxesThroughTheDialogModule) {
    const QString log = dir.File("ui.log");
    auto run = [&](const QString& script) {
        dao::CloseIdleConnections();
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove("DISPLAY");
        env.remove("WAYLAND_DISPLAY");
        env.insert("NCSUITE_PLATFORM", settings.File());
        // The script alone makes dialogsWanted true, so main loads the dialog module even without
        // a display.
        env.insert("NCSUITE_UI_SCRIPT", dir.WriteAnsi("run.ui", script));
        env.insert("NCSUITE_UI_LOG", log);
        p.setProcessEnvironment(env);
        p.start(testkit::BuildDir() + "/bin/AddIns/Oskrev/Oskrev", {"/cmd", "0", "/Filename", "2000"});
        EXPECT_TRUE(p.waitForFinished(30000));
        return p.exitCode();
    };
    // The script gives one answer, for the one missing-parameters box. The program's exitUsage
    // passes through NcSuiteUiExitCode unchanged.
    EXPECT_EQ(run("answer 1\n"), lib::exitUsage);
    EXPECT_TRUE(testkit::ReadAnsi(log).contains("Folgende Parameter fehlen:")) << testkit::ReadAnsi(log).toStdString();
    // an answer left untaken fails the run, as the script's exit code says
    EXPECT_EQ(run("answer 1\nanswer 1\n"), ui::exitScriptFailed);
}
