// Oskrev's run against a real job database and real files: transfer,
// completion, the refusals and the error box.
#include <sqlite3.h>

#include "OskrevFixture.h"
#include "lib/ExitCodes.h"
#include "platform/fs/HostPath.h"
#include "platform/rt/Prompter.h"

// Calls oskrev::Main in the test process, so the fixture's scripted prompter records every box.
class OskrevRun : public OskrevFixture {};

TEST_F(OskrevRun, TransferThenCompletion) {
    // The old export file must be overwritten; the check below finds the content of the source
    // file.
    dir.WriteAnsi("c/Export/2000.nc", "old");
    EXPECT_EQ(oskrev::Main(transfer), lib::exitDone);
    EXPECT_TRUE(Boxes().isEmpty()) << Boxes().join("\n").toStdString();
    EXPECT_EQ(Exported(), (QStringList{"2000.h", "2000.nc"}));
    EXPECT_EQ(testkit::ReadAnsi(dir.File("c/Export/2000.nc")), "2000.nc");
    // The Status row records the RNR, the new state 9 and the Kennung MARBRIN.
    EXPECT_EQ(Status(), QStringList{"4711|9|MARBRIN"});
    EXPECT_EQ(State(), "9");
    // A MANUELL job leaves its ElecId as AUTO.
    EXPECT_EQ(Rows("SELECT ElecId FROM Electrode"), QStringList{"AUTO"});

    EXPECT_EQ(oskrev::Main(complete), lib::exitDone);
    EXPECT_TRUE(Boxes().isEmpty());
    // A completion appends a second Status row rather than changing the first.
    EXPECT_EQ(Status(), (QStringList{"4711|9|MARBRIN", "4711|10|MARBRIN"}));
    EXPECT_EQ(State(), "10");

    // a second transfer or completion is refused by the state
    EXPECT_EQ(oskrev::Main(complete), lib::exitFailed);
    ASSERT_EQ(prompter->shown.size(), 1);
    EXPECT_EQ(Boxes()[0],
              "Oskrev|Die Fertigung zur Rückmeldenummer '4711' (Status = 10) kann nicht abgeschlossen werden!\r\n"
              "Bitte überprüfen Sie den Status!");
    EXPECT_EQ(Style(0), rt::vbInformation | rt::vbSystemModal);
    // The refused run adds no Status row.
    EXPECT_EQ(Status().size(), 2);
}

TEST_F(OskrevRun, AutoJobsAskBeforeTheyBecomeManual) {
    const QString autoTransfer = QString(transfer).replace("MANUELL", "AUTO");
    const QString question =
        "Oskrev|Die Fertigungstyp zur Rückmeldenummer '4711 ist 'AUTO'!\r\n\r\n"
        "Soll der Fertigungstyp in 'MANUELL' geändert werden?";
    // The Cancel answer makes the run fail: nothing is copied or recorded and the state stays 5.
    prompter->QueueMsgBox(rt::vbCancel);
    EXPECT_EQ(oskrev::Main(autoTransfer), lib::exitFailed);
    EXPECT_EQ(Boxes(), QStringList{question});
    // no one there to answer: the default keeps the job as it is
    EXPECT_EQ(Style(0), rt::vbOKCancel | rt::vbQuestion | rt::vbDefaultButton2 | rt::vbSystemModal);
    EXPECT_TRUE(Exported().isEmpty());
    EXPECT_TRUE(Status().isEmpty());
    EXPECT_EQ(State(), "5");

    prompter->shown.clear();
    // After OK, the files are copied, the transfer is recorded and the Electrode row turns
    // MANUELL.
    prompter->QueueMsgBox(rt::vbOK);
    EXPECT_EQ(oskrev::Main(autoTransfer), lib::exitDone);
    EXPECT_EQ(Boxes(), QStringList{question});
    EXPECT_EQ(Exported().size(), 2);
    EXPECT_EQ(Status(), QStringList{"4711|9|MARBRIN"});
    EXPECT_EQ(Rows("SELECT ElecId FROM Electrode"), QStringList{"MANUELL"});

    // a completion takes MANUELL only
    prompter->shown.clear();
    // A completion with FTYP AUTO is refused outright, with no question.
    EXPECT_EQ(oskrev::Main("/Cmd 1 /Filename 2000 /RNR 4711 /FTYP AUTO"), lib::exitFailed);
    EXPECT_EQ(Boxes(), QStringList{"Oskrev|Die Fertigungstyp zur Rückmeldenummer '4711 ist nicht 'MANUELL'!"});
    EXPECT_EQ(State(), "9");
    // blanks and letter case of the type do not matter
    oskrev::Main("/Cmd -1 /Filename 2000 /RNR 4711 /FTYP  manuell ");
    EXPECT_EQ(State(), "10");
}

TEST_F(OskrevRun, MissingKeysAreListedAndNothingIsOpened) {
    // The DbName names no file. The check at the end of each case shows that missing keys are
    // reported before any database is opened.
    Config("[MARBRIN]\nDbName=C:\\none.mdb\n");
    struct Case {
        const char* line;
        const char* missing;
    } cases[] = {
        // a bare start lists every switch
        {"", "Cmd Filename RNR FTYP Machine Dir Exp Filter"},
        {"   ", "Cmd Filename RNR FTYP Machine Dir Exp Filter"},
        {"/cmd 0 /Filename 2000", "Cmd RNR FTYP Machine Dir Exp Filter"},
        {"/Cmd /Filename 2000 /RNR 4711 /FTYP MANUELL", "Cmd Machine Dir Exp Filter"},
        {"/Cmd 1 /Filename 2000", "RNR FTYP"},
        {"/Cmd abc /Filename 2000 /RNR 1 /FTYP M /Machine M1 /Dir C:\\NC /Exp C:\\Export", "Filter"},
    };
    for (const Case& t : cases) {
        prompter->shown.clear();
        EXPECT_EQ(oskrev::Main(t.line), lib::exitUsage) << t.line;
        QString want;
        // Each missing key adds a CRLF followed by " - " and the key, in SwitchKeys order.
        for (const QString& k : QString(t.missing).split(' ', Qt::SkipEmptyParts)) want += "\r\n - " + k;
        // This box's title is "Information", not the program name.
        EXPECT_EQ(Boxes(), QStringList{"Information|Folgende Parameter fehlen:" + want}) << t.line;
        EXPECT_EQ(Style(0), rt::vbInformation | rt::vbSystemModal);
        EXPECT_FALSE(QFile::exists(dir.File("c/none.mdb"))) << t.line;
    }
}

TEST_F(OskrevRun, StateAndTypeRefusals) {
    struct Case {
        int state; // -1: empty
        const char* line;
        const char* box;
    } cases[] = {
        {3, "",
         "Die NC-Dateien zur Rückmeldenummer '4711' (Status = 3) können nicht an die Maschine 'M1' übertragen werden!\r\n"
         "Bitte überprüfen Sie den Status!"},
        {-1, "",
         "Die NC-Dateien zur Rückmeldenummer '4711' (Status = 0) können nicht an die Maschine 'M1' übertragen werden!\r\n"
         "Bitte überprüfen Sie den Status!"},
        {5, "/Cmd 2 /Filename 2000 /RNR 4711 /FTYP MANUELL",
         "Die Fertigung zur Rückmeldenummer '4711' (Status = 5) kann nicht abgeschlossen werden!\r\nBitte überprüfen Sie den "
         "Status!"},
        {5, "/Cmd 0 /Filename 2000 /RNR 4711 /FTYP LASER /Machine M1 /Dir C:\\NC /Exp C:\\Export /Filter .nc",
         "Die Fertigungstyp zur Rückmeldenummer '4711 ist nicht 'MANUELL'!"},
    };
    for (const Case& t : cases) {
        // A Null state is shown as "Status = 0" in the second case's box.
        Exec("UPDATE Extra SET Integer01 = ?", {t.state < 0 ? rt::Variant::Null() : rt::Variant::Integer(int16_t(t.state))});
        prompter->shown.clear();
        // An empty line stands for the fixture's transfer line. The cases are: state 3 refuses a
        // transfer, state 5 refuses a completion, and FTYP LASER is refused without the question
        // that AUTO gets.
        EXPECT_EQ(oskrev::Main(*t.line ? QString(t.line) : transfer), lib::exitFailed) << t.line;
        EXPECT_EQ(Boxes(), QStringList{QString("Oskrev|") + t.box}) << t.line;
        EXPECT_TRUE(Status().isEmpty());
        EXPECT_TRUE(Exported().isEmpty());
    }
}

TEST_F(OskrevRun, AFilterThatFindsNothingAsksBeforeRecording) {
    // Patterns are the file name plus each item under Dir\Machine. The empty item between ";;" is
    // skipped, as the two listed paths show.
    const QString line = QString(transfer).replace(".nc;.h", ".cnc;;_*.x");
    const QString question = "Oskrev|Keine NC-Dateien gefunden:\r\n - C:\\NC\\M1\\2000.cnc\r\n - C:\\NC\\M1\\2000_*.x";
    prompter->QueueMsgBox(rt::vbCancel);
    EXPECT_EQ(oskrev::Main(line), lib::exitFailed);
    EXPECT_EQ(Boxes(), QStringList{question});
    EXPECT_EQ(Style(0), rt::vbOKCancel | rt::vbQuestion | rt::vbDefaultButton2 | rt::vbSystemModal);
    EXPECT_TRUE(Status().isEmpty());
    EXPECT_EQ(State(), "5");
    // After OK, the transfer is recorded with no file copied.
    prompter->QueueMsgBox(rt::vbOK);
    EXPECT_EQ(oskrev::Main(line), lib::exitDone);
    EXPECT_EQ(Status(), QStringList{"4711|9|MARBRIN"});
    EXPECT_EQ(State(), "9");
}

TEST_F(OskrevRun, ProtectedPlacesAndEscapingNamesAreRefused) {
    // "refused" lists the source and target pairs that the failure box names, and "copied" lists
    // what still reached the export folder. A drive root, the Windows folders, a path resolving
    // into C:\WINNT, and names that climb out with ".." or contain "/" are all refused.
    struct Case {
        const char* exp;
        const char* filter;
        const char* refused; // ";"-list of source => target lines
        const char* copied;
    } cases[] = {
        {"C:\\", ".nc", "C:\\NC\\M1\\2000.nc => C:\\2000.nc", ""},
        {"C:\\Windows\\System32", ".nc", "C:\\NC\\M1\\2000.nc => C:\\Windows\\System32\\2000.nc", ""},
        {"C:\\windows", ".nc", "C:\\NC\\M1\\2000.nc => C:\\windows\\2000.nc", ""},
        {"C:\\Export\\..\\WINNT", ".nc", "C:\\NC\\M1\\2000.nc => C:\\Export\\..\\WINNT\\2000.nc", ""},
        {"C:\\Export", ".nc;\\..\\..\\x.h", "C:\\NC\\M1\\2000\\..\\..\\x.h => C:\\Export\\2000\\..\\..\\x.h", "2000.nc"},
        {"C:\\Export", ".nc;/x", "C:\\NC\\M1\\2000/x => C:\\Export\\2000/x", "2000.nc"},
    };
    for (const Case& t : cases) {
        prompter->shown.clear();
        // The export folder is emptied for each case, so Exported shows only that case's copies.
        QDir(dir.File("c/Export")).removeRecursively();
        dir.Mkdir("c/Export");
        // The run fails even when some files were copied, and no Status row is written.
        EXPECT_EQ(oskrev::Main(QString("/Cmd 0 /Filename 2000 /RNR 4711 /FTYP MANUELL /Machine M1 /Dir C:\\NC /Exp %1 /Filter %2")
                                   .arg(t.exp, t.filter)),
                  lib::exitFailed)
            << t.exp;
        QString want = "Information|Folgende Dateien konnten nicht kopiert werden:";
        for (const QString& r : QString(t.refused).split(';')) want += "\r\n - " + r;
        EXPECT_EQ(Boxes(), QStringList{want}) << t.exp;
        EXPECT_EQ(Exported(), QString(t.copied).split(';', Qt::SkipEmptyParts)) << t.exp;
        EXPECT_TRUE(Status().isEmpty()) << t.exp;
        EXPECT_EQ(State(), "5");
    }
    // a folder that only begins like the Windows folder is no part of it
    dir.Mkdir("c/WindowsOld");
    prompter->shown.clear();
    // C:\WindowsOld is accepted because the check compares whole path components.
    oskrev::Main(QString(transfer).replace("C:\\Export", "C:\\WindowsOld"));
    EXPECT_TRUE(Boxes().isEmpty());
    EXPECT_EQ(Status(), QStringList{"4711|9|MARBRIN"});
    // a machine name that leaves the NC folder
    Exec("UPDATE Extra SET Integer01 = 5");
    prompter->shown.clear();
    // Machine ".." makes the source C:\NC\..\2000.nc, which lies outside the NC folder. That copy
    // is refused and no second Status row appears.
    oskrev::Main(QString(transfer).replace("/Machine M1", "/Machine ..").replace(".nc;.h", ".nc"));
    EXPECT_EQ(Boxes(), QStringList{"Information|Folgende Dateien konnten nicht kopiert werden:\r\n - C:\\NC\\..\\2000.nc => "
                                   "C:\\Export\\2000.nc"});
    EXPECT_EQ(Status().size(), 1);
}

// A drive root is refused for either letter case, a drive missing from the drive table (Q:) is
// refused, and C:\Windows itself is refused, not only paths inside it.
TEST_F(OskrevRun, CopyPathRules) {
    struct Case {
        const char* path;
        bool allowed;
    } cases[] = {
        {"", false},
        {"C:\\Export\\*.nc", false},
        {"C:\\x.nc", false},
        {"c:\\x.nc", false},
        {"C:\\Export\\x.nc", true},
        {"C:\\Windows", false},
        {"C:\\WINDOWS\\System32\\x.nc", false},
        {"C:\\WINNT\\x.nc", false},
        {"C:\\Export\\..\\Windows\\x.nc", false},
        {"C:\\WindowsOld\\x.nc", true},
        {"C:\\NC\\M1\\2000.nc", true},
        {"Q:\\x.nc", false},
    };
    for (const Case& t : cases) EXPECT_EQ(oskrev::IsCopyPathAllowed(t.path), t.allowed) << t.path;
}

TEST_F(OskrevRun, NcFilesInFilterOrderEachOnce) {
    // ".h" gives 2000.h first, and ".*" then adds 2000.nc and 2000.txt. The later ".nc" adds
    // nothing because 2000.nc is already listed, and the empty item adds nothing either.
    const auto files = oskrev::GetNcFiles("C:\\NC\\M1", "2000", ".h;.*;;.nc");
    QStringList names;
    for (const auto& [n, p] : files) names << n + "=" + p;
    EXPECT_EQ(names, (QStringList{"2000.h=C:\\NC\\M1\\2000.h", "2000.nc=C:\\NC\\M1\\2000.nc", "2000.txt=C:\\NC\\M1\\2000.txt"}));
    EXPECT_TRUE(oskrev::GetNcFiles("C:\\NC\\M1", "2000", "").isEmpty());
}

TEST_F(OskrevRun, BadInputShowsTheErrorBoxAndChangesNothing) {
    // Each bad input must show exactly one critical box, titled "Oskrev / <source> / Main", whose
    // text starts with an error number and CRLF. The Status table and the state must stay
    // unchanged.
    auto errorBox = [&](const QString& line, int code = lib::exitFailed) {
        prompter->shown.clear();
        EXPECT_EQ(oskrev::Main(line), code) << line.toStdString();
        EXPECT_EQ(prompter->shown.size(), 1) << line.toStdString();
        const QString box = Boxes().value(0);
        EXPECT_TRUE(box.startsWith("Oskrev / ") && box.contains(" / Main|")) << box.toStdString();
        EXPECT_EQ(Style(0), rt::vbCritical | rt::vbSystemModal);
        EXPECT_TRUE(Status().isEmpty());
        EXPECT_EQ(State(), "5");
        return box;
    };
    // Cmd 70000 does not fit 16 bits and gives error number 6.
    EXPECT_TRUE(errorBox(QString(transfer).replace("/Cmd 0", "/Cmd 70000")).contains("|6\r\n"));
    // An export folder that does not exist gives error 76 and exitMissing, and nothing is
    // exported.
    EXPECT_TRUE(errorBox(QString(transfer).replace("C:\\Export", "C:\\NoExport"), lib::exitMissing).contains("|76\r\n"));
    EXPECT_TRUE(Exported().isEmpty());
    // a job without Extra row
    Exec("INSERT INTO DATA (Filename) VALUES ('2001')");
    EXPECT_EQ(errorBox(QString(transfer).replace("2000", "2001"), lib::exitMissing),
              "Oskrev / DAO.Recordset / Main|3021\r\nNo current record: job 2001 has no Extra row in C:\\Data\\Jobs.mdb");
    // a locked database
    {
        sqlite3* lock = nullptr;
        ASSERT_EQ(sqlite3_open(dir.File("c/Data/Jobs.mdb").toUtf8().constData(), &lock), SQLITE_OK);
        // The exclusive transaction on a second connection blocks Main's database access. Any
        // error box from Main is accepted, and the exit code is not checked.
        ASSERT_EQ(sqlite3_exec(lock, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
        prompter->shown.clear();
        oskrev::Main(transfer);
        // The lock is released only after Main has returned, so the checks read an unlocked
        // database.
        sqlite3_exec(lock, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(lock);
        ASSERT_EQ(prompter->shown.size(), 1);
        EXPECT_TRUE(Boxes()[0].contains(" / Main|")) << Boxes()[0].toStdString();
        EXPECT_TRUE(Status().isEmpty());
        EXPECT_EQ(State(), "5");
    }
    // a DbName naming no file, then no configuration at all
    Config("[MARBRIN]\nDbName=C:\\none.mdb\n");
    // A DbName that names no file gives exitMissing and must not create the file.
    errorBox(transfer, lib::exitMissing);
    EXPECT_FALSE(QFile::exists(dir.File("c/none.mdb")));
    QFile::remove(dir.File("c/Users/Public/Documents/Marbrin/marbrin.cfg"));
    // Without any configuration file, the box carries error number 53.
    EXPECT_TRUE(errorBox(transfer, lib::exitMissing).contains("|53\r\n"));
}
