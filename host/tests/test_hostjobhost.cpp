/*
 * Tests the jobhost program from outside, as a separate process. init lays out a sample
 * installation. run creates an add-in, sets its listed properties and exits with its status. call
 * expands a machine's command line for a job and starts it without a shell. Each failure maps to
 * its own exit code. JobHostTest builds one installation in SetUpTestSuite and shares it across
 * its tests, so any test that damages a file restores it. The test add-in's report file shows what
 * the add-in saw, and a recorder program writes out the arguments it receives. One test loads the
 * add-in in process through the object layer.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>

#include "host/JobHost.h"
#include "host/jobdb.h"
#include "lib/clsRsData.h"
#include "platform/com/Dispatch.h"
#include "platform/com/Factory.h"
#include "platform/dao/Dao.h"
#include "platform/rt/Error.h"
#include "platform/testkit/TestKit.h"
#include "platform/testkit/BuildPaths.h"

namespace {

// code is -1 when the process did not end normally.
struct Result {
    int code = -1;
    QString out, err;
};

// NCSUITE_PLATFORM is removed so the child finds its installation only through its arguments, not
// through the test's environment. The entries in extra are added on top.
Result jobhost(const QStringList& args, const QProcessEnvironment& extra = {}) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("NCSUITE_PLATFORM");
    for (const QString& k : extra.keys()) env.insert(k, extra.value(k));
    p.setProcessEnvironment(env);
    p.start(testkit::Built(JOBHOST_EXE), args);
    p.waitForFinished(60000);
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}

// Splits each line at its first '=', so a value may itself hold '='. For a line with no '=',
// left(-1) and mid(0) both give the whole line.
QMap<QString, QString> readReport(const QString& file) {
    QMap<QString, QString> m;
    for (const QString& line : QString::fromUtf8(testkit::ReadAll(file)).split('\n', Qt::SkipEmptyParts)) {
        int eq = line.indexOf('=');
        m.insert(line.left(eq), line.mid(eq + 1));
    }
    return m;
}

// One sample installation for the whole file (init is what scripts/demo runs).
class JobHostTest : public ::testing::Test {
protected:
    // An init failure is reported here once; the tests of the suite still run against whatever was
    // made.
    static void SetUpTestSuite() {
        dir_ = new testkit::TempDir();
        install_ = dir_->File("inst");
        Result r = jobhost({"init", install_});
        ASSERT_EQ(r.code, 0) << r.err.toStdString();
        initOut_ = r.out;
    }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }
    // The two prepends put "--install" ahead of the path, in front of the caller's arguments.
    static Result run(QStringList args, const QProcessEnvironment& env = {}) {
        args.prepend(install_);
        args.prepend("--install");
        return jobhost(args, env);
    }
    static QString hostPath(const QString& driveD) { return install_ + "/D/" + QString(driveD).replace('\\', '/'); }

    static testkit::TempDir* dir_;
    static QString install_, initOut_;
};
testkit::TempDir* JobHostTest::dir_ = nullptr;
QString JobHostTest::install_, JobHostTest::initOut_;

} // namespace

// Covers the files init writes, the Temp folder on drive D, the office server entries in both the
// output and registry.reg, and a second init being refused.
TEST_F(JobHostTest, InitLaysOutTheInstallation) {
    for (const char* f : {"platform.ini", "registry.reg", "D/Marbrin/Marbrin.ini", "D/Marbrin/Machine.xml", "D/Marbrin/Jobs.mdb",
                          "D/Shop/Jobs/A100.job", "D/Shop/Nc/A100.nc", "D/Docs/A100.doc", "D/Docs/A100.xls", "D/Docs/A100.oft",
                          "D/Docs/A100.top", "D/Mcam/Mcam1.exe", "D/Mcam/Mcam1.cfg"})
        EXPECT_TRUE(QFile::exists(install_ + "/" + f)) << f;
    // the office stand-ins, with their log and state files in the installation
    EXPECT_TRUE(QFileInfo(install_ + "/Servers").isDir());
    // Temp lies on drive D, so what programs put there has suite paths
    EXPECT_TRUE(QString::fromUtf8(testkit::ReadAll(install_ + "/platform.ini")).contains("Temp=D:\\Temp\r\n"));
    EXPECT_TRUE(QFileInfo(install_ + "/D/Temp").isDir());
    const QString reg = QString::fromUtf8(testkit::ReadAll(install_ + "/registry.reg"));
    for (const char* cls :
         {"Word.Application", "Excel.Application", "Outlook.Application", "SldWorks.Application", "TopSolid.Application"}) {
        EXPECT_TRUE(initOut_.contains(cls)) << cls;
        // Each server's LogFile points into the installation's Servers folder.
        EXPECT_TRUE(reg.contains(QString("\"LogFile\"=\"%1/Servers/%2.log\"").arg(install_, cls))) << cls;
    }
    EXPECT_TRUE(initOut_.contains("TestAddIn.IFace")) << initOut_.toStdString();
    EXPECT_TRUE(initOut_.contains("marbrin.cfg"));
    // a second init into the same folder refuses and keeps what is there
    Result again = jobhost({"init", install_});
    EXPECT_NE(again.code, 0);
    EXPECT_TRUE(QFile::exists(install_ + "/D/Marbrin/Jobs.mdb"));
}

// init into a non-empty folder exits with exitNoInstall, states why, and leaves the files there
// and the parent folder as they were.
TEST(JobHostInit, NeverTouchesAUsersFolderUnasked) {
    testkit::TempDir dir;
    // a folder holding part of an installation and a user's file
    dir.WriteAnsi("inst/D/Marbrin/Marbrin.ini", "[MARBRIN]\nDbName=mine\n");
    dir.Write("inst/notes.txt", "mine");
    Result r = jobhost({"init", dir.File("inst")});
    EXPECT_EQ(r.code, host::exitNoInstall);
    EXPECT_TRUE(r.err.contains("is not empty")) << r.err.toStdString();
    EXPECT_EQ(testkit::ReadAnsi(dir.File("inst/D/Marbrin/Marbrin.ini")), "[MARBRIN]\r\nDbName=mine\r\n");
    EXPECT_FALSE(QFile::exists(dir.File("inst/platform.ini")));
    // Only inst remains beside it, so init leaves no other folder next to the target.
    EXPECT_EQ(QDir(dir.Path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList{"inst"});

    // --force replaces what init writes and keeps the rest
    r = jobhost({"init", dir.File("inst"), "--force"});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_TRUE(testkit::ReadAnsi(dir.File("inst/D/Marbrin/Marbrin.ini")).contains("Jobs.mdb"));
    EXPECT_EQ(testkit::ReadAll(dir.File("inst/notes.txt")), "mine");
    EXPECT_TRUE(QFile::exists(dir.File("inst/D/Marbrin/Jobs.mdb")));
    EXPECT_EQ(QDir(dir.Path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList{"inst"});

    // a folder that cannot be made: an error, nothing left behind
    dir.Write("file", "x");
    // A target below a plain file cannot be made: init fails and the file keeps its content.
    r = jobhost({"init", dir.File("file/inst")});
    EXPECT_NE(r.code, 0);
    EXPECT_EQ(testkit::ReadAll(dir.File("file")), "x");

    // an empty folder and a name outside ASCII are fine; the paths printed are the real ones
    QDir().mkpath(dir.File("Łódź €"));
    r = jobhost({"init", dir.File("Łódź €")});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_TRUE(QFile::exists(dir.File("Łódź €/D/Marbrin/Jobs.mdb")));
    EXPECT_TRUE(r.out.contains(dir.File("Łódź €/D/Marbrin/Jobs.mdb"))) << r.out.toStdString();
    EXPECT_FALSE(r.out.contains(".init-")) << r.out.toStdString();
    // A run inside the installation with the non-ASCII name works and passes the status through.
    Result run = jobhost({"--install", dir.File("Łódź €"), "run", "TestAddIn.IFace", "--parameter", "/Status=1"});
    EXPECT_EQ(run.code, 1) << run.err.toStdString();
}

// The job is found in any letter case ("a101" finds A101). The add-in's status becomes jobhost's
// exit code, and RsData is reported as skipped because the add-in does not take it.
TEST_F(JobHostTest, RunSetsListedPropertiesAndExitsWithTheStatus) {
    QString report = dir_->File("report.txt");
    QProcessEnvironment env;
    env.insert("NCSUITE_TESTADDIN_REPORT", report);
    Result r = run({"run", "TestAddIn.IFace", "--job", "a101", "--select", "A101,A103", "--parameter", "/Status=2"}, env);
    ASSERT_EQ(r.code, 2) << r.out.toStdString() << r.err.toStdString();
    EXPECT_TRUE(r.out.contains("Status: 2"));
    EXPECT_TRUE(r.out.contains("Skipped: RsData"));
    auto m = readReport(report);
    EXPECT_EQ(m["ExeName"], "TestAddIn");
    EXPECT_EQ(m["IniFile"], "D:\\Marbrin\\Marbrin.ini");
    EXPECT_EQ(m["FileName"], "A101");
    EXPECT_EQ(m["Parameter"], "/Status=2");
    EXPECT_EQ(m["Rows"], "7"); // A100 to A104, T200 and S100
    EXPECT_EQ(m["Current"], "A101");
    EXPECT_EQ(m["Selected"], "A101|A103");
    EXPECT_EQ(m["RecordCount"], "7");
    EXPECT_EQ(m["Machine"], "M1");
    EXPECT_TRUE(m["FullFile"].endsWith("A101.job")) << m["FullFile"].toStdString();
    EXPECT_TRUE(m["SelFiles"].contains("A101.job")) << m["SelFiles"].toStdString();
    // create, six properties, run, release: the run reports its time (how
    // long is the benchmarks' concern, not a test's on a busy machine)
    EXPECT_TRUE(QRegularExpression("Time: \\d+ ms").match(r.out).hasMatch()) << r.out.toStdString();

    // the add-in key of AddIns.xml and the bare name both find the class
    EXPECT_EQ(run({"run", "TestAddIn", "--parameter", "/status=1"}, env).code, 1);
    EXPECT_EQ(readReport(report)["FileName"], "A100"); // the grid's first job by default
}

// Each failure has its own exit code and message: an unknown class, an add-in that throws, a
// missing job, an empty folder, an ini without its section, and bad command lines. Each
// subcommand's --help exits 0 and starts with "jobhost <command>".
TEST_F(JobHostTest, RunFailuresAreClearErrorsWithExitCodes) {
    Result unknown = run({"run", "Nobody.IFace"});
    EXPECT_EQ(unknown.code, host::exitNoClass);
    EXPECT_TRUE(unknown.err.contains("Cannot create Nobody.IFace")) << unknown.err.toStdString();
    EXPECT_TRUE(unknown.err.contains("not registered"));

    Result thrown = run({"run", "TestAddIn.IFace", "--parameter", "/Throw"});
    EXPECT_EQ(thrown.code, host::exitRunFailed);
    EXPECT_TRUE(thrown.err.contains("failed on request")) << thrown.err.toStdString();

    Result noJob = run({"run", "TestAddIn.IFace", "--job", "Z999"});
    EXPECT_EQ(noJob.code, host::exitNoInstall);
    EXPECT_TRUE(noJob.err.contains("No job Z999"));

    testkit::TempDir empty;
    Result noInstall = jobhost({"--install", empty.Path(), "run", "TestAddIn.IFace"});
    EXPECT_EQ(noInstall.code, host::exitNoInstall);
    EXPECT_TRUE(noInstall.err.contains("No installation")) << noInstall.err.toStdString();

    QString bad = empty.WriteAnsi("bad.ini", "[OTHER]\nDbName=x\n");
    Result noSection = run({"run", "TestAddIn.IFace", "--ini", bad});
    EXPECT_EQ(noSection.code, host::exitNoInstall);
    EXPECT_TRUE(noSection.err.contains("no [MARBRIN] section")) << noSection.err.toStdString();

    EXPECT_EQ(run({"run"}).code, host::exitUsage);
    EXPECT_EQ(run({"run", "X.IFace", "--bogus"}).code, host::exitUsage);
    for (const char* cmd : {"init", "run", "call", "register"}) {
        Result h = jobhost({cmd, "--help"});
        EXPECT_EQ(h.code, 0) << cmd;
        EXPECT_TRUE(h.out.startsWith(QString("jobhost ") + cmd)) << h.out.toStdString();
    }
    EXPECT_EQ(jobhost({"--help"}).code, 0);
}

// The machine's TorvoCall holds a quoted program and $(...) placeholders. The job's Material holds
// quotes, a semicolon and a shell command. The recorder writes one argument per line, so five
// lines show that each quoted field stayed whole and ";echo" reached the program as text.
TEST_F(JobHostTest, CallStartsTheExpandedLineWithoutAShell) {
    {
        auto db = dao::DBEngine().OpenDatabase(install_ + "/D/Marbrin/Jobs.mdb");
        db->Execute(
            "UPDATE MACHINE SET TorvoCall = ? WHERE Machine = 'M1'",
            {QString("\"%1\" \"$(FullFileJob)\" \"$(Material)\" -n $(FileName) ;echo").arg(testkit::Built(ARGV_RECORDER))});
        db->Execute("UPDATE DATA SET Material = ? WHERE Filename = 'A100'", {"St \"37\" x; rm -rf y"});
        db->Close();
    }
    QString out = dir_->File("argv.txt");
    QProcessEnvironment env;
    env.insert("ARGV_RECORDER_OUT", out);
    env.insert("ARGV_RECORDER_EXIT", "3");
    Result r = run({"call", "A100", "torvocall"}, env);
    EXPECT_EQ(r.code, 3) << r.out.toStdString() << r.err.toStdString();
    QStringList argv = QString::fromUtf8(testkit::ReadAll(out)).split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(argv.size(), 5) << argv.join(" | ").toStdString();
    EXPECT_TRUE(argv[0].endsWith("A100.job")) << argv[0].toStdString();
    EXPECT_EQ(argv[1], "St \"37\" x; rm -rf y");
    EXPECT_EQ(argv[2], "-n");
    EXPECT_EQ(argv[3], "A100");
    EXPECT_EQ(argv[4], ";echo");
    // the suite's programs share jobhost's codes: they come through as they are
    for (const char* code : {"65", "69"}) {
        env.insert("ARGV_RECORDER_EXIT", code);
        // The column name matches in any letter case, and the program's exit code is passed
        // through unchanged.
        EXPECT_EQ(run({"call", "A100", "TorvoCall"}, env).code, QString(code).toInt());
    }

    // A missing job and a name that is neither a column nor an add-in both end with exitNoInstall.
    EXPECT_EQ(run({"call", "Z999", "TorvoCall"}).code, host::exitNoInstall);
    Result noColumn = run({"call", "A100", "NoColumn"});
    EXPECT_EQ(noColumn.code, host::exitNoInstall);
    EXPECT_TRUE(noColumn.err.contains("neither a column")) << noColumn.err.toStdString();
    // an add-in key runs the add-in on the job
    EXPECT_EQ(run({"call", "A102", "TestAddIn"}).code, 0);
}

// Overwrites the installation's AddIns.xml with a cut-off list and then with one whose root
// element is wrong. Each error must name the file and the problem. The good bytes go back at the
// end because the suite shares the installation.
TEST_F(JobHostTest, ADamagedAddInListIsNamedWithWhatIsWrong) {
    QDirIterator it(install_ + "/Documents", {"AddIns.xml"}, QDir::Files, QDirIterator::Subdirectories);
    ASSERT_TRUE(it.hasNext());
    const QString list = it.next();
    auto overwrite = [&](const QByteArray& b) {
        QFile f(list);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(b);
    };
    const QByteArray good = testkit::ReadAll(list);
    struct Case {
        const char* bytes;
        const char* says;
    } cases[] = {
        {"<Tables>Tables<Table>AddIns<Row><Key>X</Key>", "damaged (line 1"},
        {"<Other>Tables</Other>", "root element is <Other>"},
    };
    for (const Case& c : cases) {
        overwrite(c.bytes);
        // A name that is no column makes call look it up in the add-in list, which then has to be
        // read.
        Result r = run({"call", "A100", "NoSuchKey"});
        EXPECT_EQ(r.code, host::exitNoInstall);
        EXPECT_TRUE(r.err.contains(list)) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(c.says)) << r.err.toStdString();
    }
    overwrite(good);
}

// Jobs and machines are found in any letter case, for every letter.
TEST_F(JobHostTest, CallFindsJobAndMachineInAnyCase) {
    {
        auto db = dao::DBEngine().OpenDatabase(install_ + "/D/Marbrin/Jobs.mdb");
        // A machine and a job whose names have letters outside ASCII, stored in a different letter
        // case. The query finds material 'ärger' when asked for "ÄRGER".
        db->Execute(
            "INSERT INTO MACHINE (Machine, DirectoryType, TorvoDirectory, TorvoFileExtension, DncCall) VALUES "
            "('Fräse', 0, 'D:\\Fraese', 'job', ?)",
            {QString("\"%1\" \"$(Material)\" $(FileName) $(Machine)").arg(testkit::Built(ARGV_RECORDER))});
        db->Execute("INSERT INTO NCDATA (Filename, Machine, Material) VALUES ('Größe', 'FRÄSE', 'ärger')");
        auto rs = db->OpenRecordset("SELECT Filename FROM NCDATA WHERE Material = \"ÄRGER\"", dao::dbOpenSnapshot);
        EXPECT_EQ(rs->RecordCount(), 1);
        db->Close();
    }
    clsRsData rsd;
    rsd.Initialize(install_ + "/D/Marbrin/Jobs.mdb", "GRÖSSE", QString());
    // Case folding does not turn ß into SS, so GRÖSSE does not find Größe while GRÖßE does.
    EXPECT_TRUE(rsd.Machine().isEmpty()); // ß is no "SS"
    rsd.Initialize(install_ + "/D/Marbrin/Jobs.mdb", "GRÖßE", QString());
    EXPECT_EQ(rsd.Machine(), "FRÄSE");
    EXPECT_TRUE(rsd.DncCall().contains("$(Material)")) << rsd.DncCall().toStdString();

    QString out = dir_->File("argv-case.txt");
    QProcessEnvironment env;
    env.insert("ARGV_RECORDER_OUT", out);
    // The job's values go into the command as stored: Material "ärger" and FileName "Größe".
    Result r = run({"call", "GRÖßE", "DncCall"}, env);
    EXPECT_EQ(r.code, 0) << r.out.toStdString() << r.err.toStdString();
    QStringList argv = QString::fromUtf8(testkit::ReadAll(out)).split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(argv.size(), 3) << argv.join(" | ").toStdString();
    EXPECT_EQ(argv[0], "ärger");
    EXPECT_EQ(argv[1], "Größe");
}

// Registering the built plug-in lists its class, and CreateObject finds it in any letter case.
// Properties put on the first object are seen by the second one's Run, so the state belongs to the
// add-in, not to each object.
TEST(JobHostInProcess, TwoObjectsOfOneAddInShareItsState) {
    testkit::TempDir dir;
    testkit::PlatformSettings ps(dir);
    EXPECT_EQ(com::RegisterServer(testkit::Built(TESTADDIN_PLUGIN)), QStringList({"TestAddIn.IFace"}));
    rt::Variant first = com::CreateObject("testaddin.iface");
    EXPECT_EQ(com::Get(first, "Parameters").ToString(), "IniFile;Filename;RsData;SSDBGrid;Data;Parameter;FullFile;CSelFiles");
    EXPECT_FALSE(com::HasMember(first, "RsData"));
    QString ini = dir.WriteAnsi("host.ini", "[MARBRIN]\nDbName=x\n");
    com::Put(first, "IniFile", ini);
    com::Put(first, "FILENAME", "A7");
    rt::Variant second = com::CreateObject("TestAddIn.IFace");
    // Set after the properties; the add-in reads it when Run writes its report. It is unset at the
    // end so it does not reach later tests.
    qputenv("NCSUITE_TESTADDIN_REPORT", dir.File("r.txt").toLocal8Bit());
    EXPECT_EQ(com::Call(second, "Run").ToLong(), 0);
    auto m = readReport(dir.File("r.txt"));
    EXPECT_EQ(m["IniFile"], ini);
    EXPECT_EQ(m["FileName"], "A7");
    // releasing an object clears what the add-in lists
    first = rt::Variant();
    com::Put(second, "Parameter", "/Status=5");
    EXPECT_EQ(com::Call(second, "Run").ToLong(), 5);
    EXPECT_EQ(readReport(dir.File("r.txt"))["FileName"], "");
    qunsetenv("NCSUITE_TESTADDIN_REPORT");
}

// The window script reaches the add-in's own copy of the window layer: its
// window is typed into and clicked, its message box answered, all logged.
TEST_F(JobHostTest, RunPlaysAWindowScriptOnTheAddInsWindowAndDialogs) {
    // A script that clicks OK without answering the message box, or clicks a control the window
    // lacks, ends with exit code 68 and a log line saying why.
    QString report = dir_->File("ask.txt"), log = dir_->File("ui.log");
    QProcessEnvironment env;
    env.insert("NCSUITE_TESTADDIN_REPORT", report);
    struct Case {
        const char* script;
        const char* logEnd;
    } failures[] = {
        {"click Command1\n", "! unexpected MsgBox: Save ''?\n"},
        {"click Command9\n", "! line 1: click Command9: no control Command9 in frmAsk\n! frmAsk ended\n"},
    };
    for (const Case& c : failures) {
        Result f = run({"run", "TestAddIn", "--parameter", "/Ask", "--ui", dir_->Write("f.ui", c.script), "--ui-log", log}, env);
        EXPECT_EQ(f.code, 68) << c.script << f.out.toStdString() << f.err.toStdString();
        EXPECT_TRUE(f.out.contains("exit code 68")) << f.out.toStdString();
        EXPECT_TRUE(QString::fromUtf8(testkit::ReadAll(log)).contains(c.logEnd)) << testkit::ReadAll(log).toStdString();
    }
    // last, so that its window is the screenshot
    QString script = dir_->Write("ask.ui", "type Text1 Fräse 5\nclick Command1\nanswer 6\n");
    // Types into Text1, clicks OK and answers 6. The message box returns 6, the add-in ends with
    // that status, and jobhost exits with it. The log lists each step with "> ", then the message
    // box and its answer.
    Result r = run({"run", "TestAddIn", "--parameter", "/Ask", "--ui", script, "--ui-log", log}, env);
    ASSERT_EQ(r.code, 6) << r.out.toStdString() << r.err.toStdString();
    EXPECT_EQ(readReport(report)["Typed"], "Fräse 5");
    EXPECT_EQ(QString::fromUtf8(testkit::ReadAll(log)),
              "> type Text1 Fräse 5\n> click Command1\n> answer 6\nMsgBox [TestAddIn] Save 'Fräse 5'? -> 6\n");

    // steps for a window the add-in never shows
    EXPECT_EQ(run({"run", "TestAddIn", "--ui", dir_->Write("n.ui", "click Command1\n"), "--ui-log", log}, env).code, 68);
    EXPECT_EQ(run({"run", "TestAddIn", "--ui-log", log}).code, host::exitUsage);
    EXPECT_EQ(run({"run", "TestAddIn", "--ui", dir_->File("missing.ui")}).code, host::exitUsage);
    Result help = jobhost({"run", "--help"});
    EXPECT_TRUE(help.out.contains("--ui FILE") && help.out.contains("68 the window")) << help.out.toStdString();
}

// A local call table nested 150,000 levels deep (about 1 MB) is the file's
// error, not a crash: the call goes on with the machine row's values.
TEST(JobHostDeepXml, CallReportsTheDeepMachineFile) {
    // A fresh installation of its own, so the damaged Machine.xml does not reach the shared suite.
    testkit::TempDir dir;
    const QString install = dir.File("inst");
    ASSERT_EQ(jobhost({"init", install}).code, 0);
    const QByteArray deep = "<Tables>Tables<Table>M1_LocalCalls<Row><TorvoCall>" + QByteArray("<a>").repeated(150000) +
                            QByteArray("</a>").repeated(150000) + "</TorvoCall></Row></Table></Tables>";
    QFile f(install + "/D/Marbrin/Machine.xml");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(deep);
    f.close();
    QProcessEnvironment env;
    env.insert("ARGV_RECORDER_OUT", dir.File("argv.txt"));
    Result r = jobhost({"--install", install, "call", "A100", "TorvoCall"}, env);
    // -1 would mean the process crashed instead of ending with the file's error.
    EXPECT_NE(r.code, -1) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("nests elements deeper than 256 levels")) << r.err.toStdString();
}
