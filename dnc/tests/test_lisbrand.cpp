// Lisbrand on the sample installation: the transfer command as the job
// manager starts it, and the batch renaming of the optimised NC files.
#include <QFile>
#include <QTimer>

#include "DncFixture.h"
#include "dnc/Lisbrand/Lisbrand.h"
#include "lib/mdlIniFile.h"
#include "platform/testkit/BuildPaths.h"

using namespace lisbrand;

// TransferFields trims each semicolon field and always yields six: the first line has four fields
// and gets two empty ones added, the second has eight and is cut to six.
TEST(LisbrandTransfer, FieldsAndTheNameCutFromTheFile) {
    EXPECT_EQ(TransferFields(QStringLiteral(" A1 ; D:\\a.nc;D:\\Off ; nc ")),
              (QStringList{"A1", "D:\\a.nc", "D:\\Off", "nc", "", ""}));
    EXPECT_EQ(TransferFields(QStringLiteral("a;b;c;d;5;1;7;8")).size(), 6);
    // Each case gives the base name, a character count and the strip flag: "PART0042" with 4 keeps
    // "0042" and stripping gives "42", "PART0000" stripped keeps one "0", a count of 20 beyond the
    // length keeps the whole name, and a count of 0 still gives "0042".
    struct Case {
        const char* base;
        int count;
        bool strip;
        const char* name;
    } cases[] = {
        {"PART0042", 4, true, "42"}, {"PART0042", 0, false, "0042"}, {"PART0042", 20, false, "PART0042"},
        {"PART0000", 4, true, "0"},  {"AB", 1, false, "B"},          {"X007", 3, true, "7"},
    };
    for (const Case& c : cases) EXPECT_EQ(TransferName(c.base, c.count, c.strip), QString::fromUtf8(c.name)) << c.base;
    // A negative count is raised as error 5, the same number the transfer command reports below
    // for a count of -2.
    EXPECT_EQ(testkit::ErrorOf([] { TransferName(QStringLiteral("A"), -1, false); }), 5);
    // An all-digit base shorter than four characters is left-padded with zeros; five digits, or a
    // base holding a letter, pass unchanged.
    EXPECT_EQ(FormatBase(QStringLiteral("12")), QStringLiteral("0012"));
    EXPECT_EQ(FormatBase(QStringLiteral("0042")), QStringLiteral("0042"));
    EXPECT_EQ(FormatBase(QStringLiteral("12345")), QStringLiteral("12345"));
    EXPECT_EQ(FormatBase(QStringLiteral("A12")), QStringLiteral("A12"));
}

// Drive paths given to the command, such as D:\Work, are read under install + "/D", which is where
// SetUp puts PART0042.nc and where the offload folder lies.
class Lisbrand : public DncFixture {
protected:
    QString offload;
    void SetUp() override {
        Install(QStringLiteral("Lisbrand"));
        offload = install + QStringLiteral("/D/Shop/Offload");
        dir.Write(QStringLiteral("inst/D/Work/PART0042.nc"), "O42\r\nM30\r\n");
    }
    // Runs the built Lisbrand program as its own process with the whole semicolon line as its one
    // argument; the Run holds the exit code and the error output.
    Run Transfer(const QString& line) { return Start(testkit::Built(LISBRAND_EXE), {line}); }
    QString Opt() const { return install + QStringLiteral("/D/Shop/Opt"); }
};

TEST_F(Lisbrand, TransferCopiesUnderTheCutNameAndStampsTheDate) {
    // Fields: job A100, source file, offload folder, extension "nc", count 4, strip 1, so
    // "PART0042" is cut to "42" and takes the given extension.
    Run r = Transfer(QStringLiteral("A100;D:\\Work\\PART0042.nc;D:\\Shop\\Offload;nc;4;1"));
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(Files(offload), QStringList{QStringLiteral("42.nc")});
    EXPECT_EQ(testkit::ReadAll(offload + QStringLiteral("/42.nc")), "O42\r\nM30\r\n");
    // A successful transfer stamps the job's DNC date.
    EXPECT_FALSE(DncDate(QStringLiteral("A100")).IsNull());

    // the copy replaces an older one
    dir.Write(QStringLiteral("inst/D/Work/PART0042.nc"), "new");
    // Job A101 sends the same target name again; the file is overwritten with the new content and
    // the run still exits with 0.
    r = Transfer(QStringLiteral("A101;D:\\Work\\PART0042.nc;D:\\Shop\\Offload;nc;4;1"));
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(testkit::ReadAll(offload + QStringLiteral("/42.nc")), "new");
}

TEST_F(Lisbrand, BadTransfersSayWhatIsMissingAndChangeNothing) {
    struct Case {
        const char* line;
        const char* says;
    } cases[] = {
        {"A100;D:\\Work\\PART0042.nc;D:\\NoSuch;nc;4;1", "[Lisbrand] Auslagerungsverzeichnis: D:\\NoSuch fehlt!"},
        {";D:\\Work\\PART0042.nc;D:\\Shop\\Offload;nc", "[Lisbrand] Dateiname fehlt!"},
        {"A100;D:\\Work\\none.nc;D:\\Shop\\Offload;nc", "[Lisbrand] Datei: D:\\Work\\none.nc fehlt!"},
        {"A100;D:\\Work\\PART0042.nc;D:\\Shop\\Offload;", "[Lisbrand] Dateierweiterung fehlt!"},
        {"A100;D:\\Work\\PART0042.nc;D:\\Shop\\Offload;nc;-2", "[Lisbrand / Lisbrand / Main] 5"},
        {"/RenameFiles more", "[Lisbrand] Datei:  fehlt!"},
        {"A100;D:\\Work\\PART0042.nc;D:\\Shop\\Offload;../nc", nullptr},
    };
    // Each failing line must exit non-zero, name what is missing in its error output, and leave
    // both the offload folder and A100's date untouched; the -2 count shows the error number
    // behind its source prefix, and "/RenameFiles more" ends with the file message naming an empty
    // path.
    for (const Case& c : cases) {
        Run r = Transfer(QString::fromUtf8(c.line));
        if (!c.says) {
            // an extension cannot leave the offload folder
            EXPECT_EQ(r.code, 0) << r.err.toStdString();
            ASSERT_EQ(Files(offload).size(), 1);
            EXPECT_FALSE(Files(offload)[0].contains(u'/'));
            // The case without a message is last; its file is removed and every DNCDATE cleared so
            // the checks after the loop again start from an empty folder and an unstamped job.
            QFile::remove(offload + u'/' + Files(offload)[0]);
            Sql(QStringLiteral("UPDATE DATA SET DNCDATE = NULL"));
            continue;
        }
        EXPECT_NE(r.code, 0) << c.line;
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.says))) << c.line << "\n" << r.err.toStdString();
        EXPECT_TRUE(Files(offload).isEmpty()) << c.line;
        EXPECT_TRUE(DncDate(QStringLiteral("A100")).IsNull()) << c.line;
    }

    // a folder holds the target's name: the box names the target
    QDir().mkpath(offload + QStringLiteral("/42.nc"));
    Run r = Transfer(QStringLiteral("A100;D:\\Work\\PART0042.nc;D:\\Shop\\Offload;nc;4;1"));
    EXPECT_NE(r.code, 0);
    // The copy onto a folder fails with error 70, and the message gives the target in the
    // command's D: form, not as a host path.
    EXPECT_TRUE(r.err.contains(QStringLiteral("70\r\nPermission denied: D:\\Shop\\Offload\\42.nc"))) << r.err.toStdString();
    EXPECT_TRUE(DncDate(QStringLiteral("A100")).IsNull());
    // The folder goes so that the configuration checks below can expect an empty offload folder.
    QDir(offload + QStringLiteral("/42.nc")).removeRecursively();

    // without marbrin.cfg, then without its database
    const QString cfg = ManagerDocs() + QStringLiteral("marbrin.cfg");
    // The configuration text is kept so it can be written back with only the database name
    // changed.
    const QByteArray text = testkit::ReadAll(cfg);
    QFile::remove(cfg);
    r = Transfer(QStringLiteral("A100;D:\\Work\\PART0042.nc;D:\\Shop\\Offload;nc;4;1"));
    EXPECT_NE(r.code, 0);
    EXPECT_TRUE(r.err.contains(QStringLiteral("marbrin.cfg fehlt!"))) << r.err.toStdString();
    // Written back with "Jobs.mdb" replaced by "None.mdb": the configuration exists again but
    // names a database that does not, and the message gives that path in D: form.
    dir.Write(QStringLiteral("inst/Documents/bin/marbrin.cfg"), QByteArray(text).replace("Jobs.mdb", "None.mdb"));
    r = Transfer(QStringLiteral("A100;D:\\Work\\PART0042.nc;D:\\Shop\\Offload;nc;4;1"));
    EXPECT_NE(r.code, 0);
    EXPECT_TRUE(r.err.contains(QStringLiteral("Datei: D:\\Marbrin\\None.mdb fehlt!"))) << r.err.toStdString();
    EXPECT_TRUE(Files(offload).isEmpty());
}

// Beside the sample's files the Opt folder gets a four-digit name with an upper-case extension, a
// five-digit one, a zero-padded one, an existing target and a file of another extension.
TEST_F(Lisbrand, BatchRenamesShortNumbersOfTheMarkedMachines) {
    dir.Write(QStringLiteral("inst/D/Shop/Opt/1234.OPT"), "1234");
    dir.Write(QStringLiteral("inst/D/Shop/Opt/12345.opt"), "12345");
    dir.Write(QStringLiteral("inst/D/Shop/Opt/0012.opt"), "0012");
    dir.Write(QStringLiteral("inst/D/Shop/Opt/M1_000042.opt"), "older");
    dir.Write(QStringLiteral("inst/D/Shop/Opt/77.nc"), "other extension");
    frmMain form;
    form.Load();
    EXPECT_EQ(form.Caption(), QStringLiteral("Dateien umbenennen ..."));
    bool refused = false;
    form.show();
    // The single shot can only run while Timer1_Timer lets the event loop turn, so it sees the
    // form mid-batch: refused is true only if the form is busy and Unload declines to close it.
    QTimer::singleShot(0, &form, [&] {
        refused = form.Busy() && !form.Unload();
        testkit::SaveScreenshot(&form, QStringLiteral("Lisbrand_frmMain"));
    });
    form.Timer1_Timer();
    EXPECT_TRUE(refused);
    // The batch ends with status 0 here; on failure the boxes shown are printed.
    EXPECT_EQ(form.Status(), 0) << Boxes().join(u'\n').toStdString();
    EXPECT_FALSE(form.Busy());
    // "12" and "0012" name one file: the first keeps it, the second stays as it is
    EXPECT_EQ(Files(Opt()), (QStringList{QStringLiteral("12.opt"), QStringLiteral("12345.opt"), QStringLiteral("77.nc"),
                                         QStringLiteral("A12.opt"), QStringLiteral("M1_000012.opt"),
                                         QStringLiteral("M1_000042.opt"), QStringLiteral("M1_001234.opt")}));
    // 1234.OPT became M1_001234.opt: machine prefix, the number padded to six digits, extension in
    // lower case; 12345.opt and 77.nc stay as they were.
    EXPECT_EQ(testkit::ReadAll(Opt() + QStringLiteral("/M1_000012.opt")), "0012");
    EXPECT_EQ(testkit::ReadAll(Opt() + QStringLiteral("/12.opt")), "%\r\nM30\r\n");
    // M1_000042.opt no longer holds "older", so a renamed file replaces a target already there.
    EXPECT_EQ(testkit::ReadAll(Opt() + QStringLiteral("/M1_000042.opt")), "%\r\nM30\r\n");
    EXPECT_EQ(testkit::ReadAll(Opt() + QStringLiteral("/M1_001234.opt")), "1234");
    EXPECT_TRUE(Boxes().isEmpty()) << Boxes().join(u'\n').toStdString();
}

TEST_F(Lisbrand, BatchStopsWithItsMessageAndCanBeClosedThen) {
    // M1's Opt folder is pointed at a folder that does not exist.
    Sql(QStringLiteral("UPDATE MACHINE SET OptNcDirectory = 'D:\\Shop\\Gone' WHERE Machine = 'M1'"));
    {
        // The first form lives in its own block so it is destroyed before the second one is made.
        frmMain form;
        form.Load();
        form.Timer1_Timer();
        // A missing folder is not a failure: status stays 0, the bar's maximum is 2 and the label
        // starts with "(1 / 1)" and the searched pattern D:\Shop\Gone\M1_*.opt.
        EXPECT_EQ(form.Status(), 0);
        EXPECT_EQ(form.ProgressBar1[0]->Max(), 2);
        EXPECT_TRUE(form.Label1[0]->Caption().startsWith(QStringLiteral("(1 / 1) D:\\Shop\\Gone\\M1_*.opt")))
            << form.Label1[0]->Caption().toStdString();
    }
    // A missing database does stop the batch: one box, answered by the queued OK, names it, status
    // becomes 1, and the form is no longer busy so Unload succeeds.
    mdlIniFile::WriteIni(ManagerDocs() + QStringLiteral("marbrin.cfg"), QStringLiteral("MARBRIN"),
                         QStringLiteral("DbNameCurrent"), QStringLiteral("D:\\none.mdb"));
    (*prompter)->QueueMsgBox(rt::vbOK);
    frmMain form;
    form.Load();
    form.Timer1_Timer();
    EXPECT_EQ(form.Status(), 1);
    ASSERT_EQ(Boxes().size(), 1);
    EXPECT_EQ(Boxes()[0], QStringLiteral("Lisbrand | Datei: D:\\none.mdb fehlt!"));
    EXPECT_FALSE(form.Busy());
    EXPECT_TRUE(form.Unload());
    // The Opt folder still holds three files, so nothing was renamed after the failure.
    EXPECT_EQ(Files(Opt()).size(), 3);
}
