// Wistral run by jobhost on the sample installation: a report of the current
// job's machine over the sample database and an old-schema one, then a lock
// whose comment a window script types.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>

#include "host/jobdb.h"
#include "platform/dao/Dao.h"
#include "platform/testkit/TestKit.h"
#include "platform/testkit/BuildPaths.h"

namespace {

int runJobhost(const QString& platform, const QStringList& args, QString* out, const QProcessEnvironment& extra = {}) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (!platform.isEmpty()) env.insert("NCSUITE_PLATFORM", platform);
    for (const QString& k : extra.keys()) env.insert(k, extra.value(k));
    env.insert("QT_QPA_PLATFORM", "offscreen");
    p.setProcessEnvironment(env);
    p.start(testkit::Built(JOBHOST_EXE), args);
    if (!p.waitForFinished(120000)) return -1;
    *out = QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
    return p.exitCode();
}

} // namespace

TEST(WistralRun, AReportAndALockThroughJobhost) {
    testkit::TempDir dir;
    const QString inst = dir.File("inst");
    QString out;
    ASSERT_EQ(runJobhost({}, {"init", inst}, &out), 0) << out.toStdString();
    const QString platform = inst + "/platform.ini";
    // The old-schema database is matched by the current row's file name.
    // The browser: a program that notes which page it was given
    const QString opened = dir.File("opened.txt");
    {
        QFile f(platform);
        ASSERT_TRUE(f.open(QIODevice::Append));
        f.write(("\r\n[Associations]\r\n.html=sh -c \"echo $0 > " + opened + "\" %1\r\n").toUtf8());
    }
    qputenv("NCSUITE_PLATFORM", platform.toUtf8());
    QDir().mkpath(inst + "/D/Old");
    host::CreateOldJobDatabase("D:\\Old\\Jobs35.mdb");
    {
        auto db = dao::DBEngine().OpenDatabase("D:\\Old\\Jobs35.mdb");
        db->Execute("INSERT INTO NC_DATA (filename, machine, name, archive) VALUES ('A100', 'M1', 'Bracket', 0)");
        db->Close();
        dao::CloseIdleConnections();
    }
    const QString settings = inst + "/Documents/bin/AddIns/Wistral";
    dir.WriteAnsi(settings.mid(dir.Path().size() + 1) + "/Wistral.ini",
                  "[Config]\nOpenRecordsetOptions=0\nWhereField=Filename\nOrderByField=Filename\nCaptionFormat=0\n\n"
                  "[Filter]\n$(Machine)='@(Machine)'\n\n[Databases]\nJobs=D:\\Marbrin\\Jobs.mdb\nOld=D:\\Old\\Jobs35.mdb\n\n"
                  "[Report]\nFilename=6;|\nMachine=4;|\nName=20;\n");

    ASSERT_EQ(runJobhost(platform, {"run", "Wistral.IFace", "--job", "A100"}, &out), 0) << out.toStdString();
    const QString temp = inst + "/D/Temp";
    const QByteArray page = testkit::ReadAll(temp + "/Report.html");
    EXPECT_TRUE(page.startsWith("<html>\r\n<head>\r\n<font face=\"Arial\">\r\n<title>Machine='M1'</title>\r\n"))
        << page.left(200).constData();
    for (const char* detail : {"Report_Jobs_A100.html", "Report_Jobs_A101.html", "Report_Jobs_A104.html", "Report_Old_A100.html"})
        EXPECT_TRUE(QFile::exists(temp + "/" + detail)) << detail << "\n" << out.toStdString();
    EXPECT_FALSE(QFile::exists(temp + "/Report_Jobs_A102.html")); // M2
    EXPECT_TRUE(testkit::ReadAll(temp + "/Report_Old_A100.html").contains("wird nicht unterst"));
    const QString text = testkit::ReadAnsi(settings + "/Report.txt");
    EXPECT_TRUE(text.contains("Jobs - (D:\\Marbrin\\Jobs.mdb)")) << text.toStdString();
    EXPECT_TRUE(text.contains("A101  |M1  |Cover plate")) << text.toStdString();
    EXPECT_EQ(testkit::ReadAnsi(opened).trimmed(), temp + "/Report.html");

    // -lock: the comment typed into the dialog heads each reported record's comment
    const QString lock = dir.Write("lock.ui", "type Text1 checked\nclick OKButton\n");
    ASSERT_EQ(runJobhost(platform, {"run", "Wistral.IFace", "--job", "A100", "--parameter", "-lock", "--ui", lock}, &out), 2)
        << out.toStdString();
    auto db = dao::DBEngine().OpenDatabase("D:\\Marbrin\\Jobs.mdb");
    auto rs =
        db->OpenRecordset("SELECT Filename, DataComment FROM NCDATA WHERE Machine = 'M1' ORDER BY Filename", dao::dbOpenSnapshot);
    int locked = 0;
    for (; !rs->EOF_(); rs->MoveNext()) {
        EXPECT_TRUE(rs->Fields(1).Value().ToString().endsWith(" LOCK demo checked"))
            << rs->Fields(1).Value().ToString().toStdString();
        ++locked;
    }
    EXPECT_EQ(locked, 3);
    rs->Close();
    db->Close();
    dao::CloseIdleConnections();
    qunsetenv("NCSUITE_PLATFORM");
}

// A report's summary page that no program opens: the box keeps its text and
// names the page, the program tried and the setting that chooses another;
// under a window script the run fails though the script answered the box.
TEST(WistralRun, ASummaryPageThatNoProgramOpensIsNamed) {
    testkit::TempDir dir;
    const QString inst = dir.File("inst");
    QString out;
    ASSERT_EQ(runJobhost({}, {"init", inst}, &out), 0) << out.toStdString();
    const QString platform = inst + "/platform.ini";
    const QString page = inst + "/D/Temp/Report.html";
    const QString box = "Datei ist nicht Assizoiert\n" + page +
                        "\n\"xdg-open\" was not found on PATH (Debian's package xdg-utils installs it).\n"
                        "[Associations] .html in " +
                        platform + " chooses another program.";
    QProcessEnvironment env;
    env.insert("PATH", dir.Mkdir("no-opener")); // a machine without xdg-utils
    struct Case {
        const char* name;
        const char* script; // none: the console prompter
        int code;           // -1: not checked
        QString shown;      // in standard error or the script's log
    };
    const Case cases[] = {
        {"without a script", nullptr, -1, "[Fehler] " + box + "\n"},
        {"under a window script", "answer 1\n", 68, "MsgBox [Fehler] " + QString(box).replace("\n", "\\n") + " -> 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(page);
        QStringList args = {"run", "Wistral.IFace", "--job", "A100"};
        const QString log = dir.File("ui.log");
        if (c.script) args << "--ui" << dir.Write("run.ui", c.script) << "--ui-log" << log;
        const int code = runJobhost(platform, args, &out, env);
        if (c.code >= 0) { EXPECT_EQ(code, c.code) << out.toStdString(); }
        EXPECT_TRUE(QFile::exists(page)); // the pages are written all the same
        const QString shown = c.script ? testkit::ReadAnsi(log) : out;
        EXPECT_TRUE(shown.contains(c.shown)) << shown.toStdString();
    }
}
