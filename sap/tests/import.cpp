// The import run end to end: a real job database, order files on disk and
// the Torvo stand-in started per order machine.
#include "GastrellFixture.h"

namespace {
// [Values] lines: each Data field is filled from an order XML path placeholder.
const QString kValues = "Machine=M1\nOrderNumber=$(LT_VORGANG\\CONF_NO)\nName=$(LT_HEADER\\MATNR)\n";
}

class SapImport : public GastrellFixture {};

// M1 and LASER are order machines 1 and 2; SAW has order 0 and is never used. With no script, M1
// answers on its first run.
TEST_F(SapImport, OrderBecomesJobProgrammedByTheFirstMachineThatAnswers) {
    Settings(kValues);
    Machine("M1", 1);
    Machine("LASER", 2);
    Machine("SAW", 0);
    Order("A-1", "4711");
    ASSERT_TRUE(RunImport());

    // The first free number, 2000, becomes both Filename and ProgramNumber.
    EXPECT_EQ(Rows("SELECT Filename, ProgramNumber, Machine, OrderNumber, Name FROM Data"),
              QStringList{"2000|2000|M1|4711|MAT-4711"});
    for (const QString t : {"Electrode", "Extra", "Nest"})
        EXPECT_EQ(Rows("SELECT Filename FROM " + t), QStringList{"2000"}) << t.toStdString();
    // One row is written when the job is created and a second when the import ends;
    // Extra.Integer01 holds the last status.
    EXPECT_EQ(Rows("SELECT RNR, Status, Kennung FROM Status ORDER BY rowid"), (QStringList{"4711|3|MARBRIN", "4711|5|MARBRIN"}));
    EXPECT_EQ(Rows("SELECT Integer01 FROM Extra"), QStringList{"5"});
    // Torvo's output in the job's own folders, nothing left in Torvo's
    EXPECT_TRUE(Exists("c/Nc/M1/2000.nc"));
    EXPECT_TRUE(Exists("c/Jobs/M1/2000.vdm"));
    EXPECT_TRUE(QDir(dir.File("c/Torvo/Jobs")).isEmpty());
    EXPECT_TRUE(QDir(dir.File("c/Torvo/Nc")).isEmpty());
    // no DirMove: the order files are deleted
    EXPECT_FALSE(Exists("c/Sap/In/A-1.rdy"));
    EXPECT_FALSE(Exists("c/Sap/In/A-1.xml"));

    // one run (M1 answered cmd=1), the command file byte for byte
    const QList<QByteArray> cmds = CommandFiles();
    ASSERT_EQ(cmds.size(), 1);
    // Lines end in CRLF. FN "A-1" is split at '-' into FN_P1=A and FN_P2=1. LT_KONFI is keyed by
    // ATNAM with the ATWRT value. TmpFilename and TmpMachine come last.
    EXPECT_EQ(cmds[0], QByteArray("[PARAMETER]\r\nCMD=0\r\nDirJob=C:\\Torvo\\Jobs\r\nDirNc=C:\\Torvo\\Nc\r\n"
                                  "Dir=C:\\Sap\\In\r\nFN=A-1\r\nFN_P1=A\r\nFN_P2=1\r\nLT_HEADER\\MATNR=MAT-4711\r\n"
                                  "LT_VORGANG\\CONF_NO=4711\r\nLT_KONFI\\COLOR=RED\r\nTmpFilename=2000\r\n"
                                  "TmpMachine=M1\r\n"));
    // started from an argument vector in Torvo's job folder
    const QString rec = testkit::ReadAnsi(record);
    // $(FileName) became 2000 and $(Country) became 044 from the ini. The quoted program path is
    // not among the recorded arguments.
    EXPECT_TRUE(rec.contains("arg: -D\narg: C:\\Torvo\\Jobs\narg: -S\narg: 2000\narg: -C\narg: 044\n")) << rec.toStdString();
    // Both sides are canonical paths, so links in the temporary path do not break the comparison.
    EXPECT_TRUE(rec.contains("cwd: " + QFileInfo(dir.File("c/Torvo/Jobs")).canonicalFilePath() + "\n"));
}

// The script makes M1 answer cmd=0 with an error; LASER is then run with CMD=1 and answers cmd=1.
TEST_F(SapImport, AnErrorOnOneMachineIsNotedAndTheNextMachineRunsWithCmd1) {
    Settings(kValues, "FolderPaths=C:\\Sap\\In\nDirMove=C:\\Sap\\Done\n");
    dir.Mkdir("c/Sap/Done");
    Machine("M1", 1);
    Machine("LASER", 2);
    Script("[M1]\ncmd=0\nerr=boom\n[LASER]\ncmd=1\n");
    Order("A-1", "4711");
    ASSERT_TRUE(RunImport());
    const QList<QByteArray> cmds = CommandFiles();
    ASSERT_EQ(cmds.size(), 2);
    EXPECT_TRUE(cmds[0].startsWith("[PARAMETER]\r\nCMD=0\r\n"));
    EXPECT_TRUE(cmds[1].startsWith("[PARAMETER]\r\nCMD=1\r\n"));
    EXPECT_TRUE(cmds[1].endsWith("TmpMachine=LASER\r\n"));
    // The error is kept on the job as "Torvo for machine M1: <err>".
    EXPECT_EQ(Rows("SELECT NestComment FROM Nest"), QStringList{"Torvo for machine M1: boom"});
    // The import ends with 4 and not 5, even though LASER programmed the job.
    EXPECT_EQ(Rows("SELECT Status FROM Status ORDER BY rowid"), (QStringList{"3", "4"}));
    EXPECT_EQ(Rows("SELECT Integer01 FROM Extra"), QStringList{"4"});
    EXPECT_TRUE(Exists("c/Nc/LASER/2000.nc"));
    // moved to DirMove
    EXPECT_TRUE(Exists("c/Sap/Done/A-1.rdy"));
    EXPECT_TRUE(Exists("c/Sap/Done/A-1.xml"));
    // The log entry holds filename and machine without a separator, then the answer file as the
    // torvo binary wrote it.
    EXPECT_TRUE(Log().contains("Filename: 2000Machine: M1\r\n[PARAMETER]\r\ncmd=0\r\nerr=boom\r\n")) << Log().toStdString();
}

// With a NULL call line, M1 is never launched: the record holds only LASER's run, and the failure
// is logged under ShellAndWaitForTermination.
TEST_F(SapImport, AMachineWithoutACallLineFailsToStartAndTheNextRuns) {
    Settings(kValues);
    Machine("M1", 1);
    Machine("LASER", 2);
    Exec("UPDATE MACHINE SET TorvoCall = NULL WHERE Machine = 'M1'");
    Script("[LASER]\ncmd=1\n");
    Order("A-1", "4711");
    ASSERT_TRUE(RunImport());
    const QList<QByteArray> cmds = CommandFiles();
    ASSERT_EQ(cmds.size(), 1);
    EXPECT_TRUE(cmds[0].endsWith("TmpMachine=LASER\r\n"));
    EXPECT_TRUE(Log().contains(" / ShellAndWaitForTermination")) << Log().toStdString();
    EXPECT_TRUE(Exists("c/Nc/LASER/2000.nc"));
}

// [*] answers for every machine. cmd=2 ends the import after the current order: A-1 is finished
// and B-2 is not touched.
TEST_F(SapImport, Cmd2OnTheFirstOrderLeavesTheSecondInItsFolder) {
    Settings(kValues);
    Machine("M1", 1);
    Script("[*]\ncmd=2\n");
    Order("A-1", "4711");
    Order("B-2", "4712");
    ASSERT_TRUE(RunImport());
    EXPECT_EQ(Rows("SELECT Filename FROM Data"), QStringList{"2000"});
    EXPECT_EQ(Rows("SELECT RNR, Status FROM Status ORDER BY rowid"), (QStringList{"4711|3", "4711|5"}));
    EXPECT_FALSE(Exists("c/Sap/In/A-1.rdy"));
    EXPECT_TRUE(Exists("c/Sap/In/B-2.rdy"));
    EXPECT_TRUE(Exists("c/Sap/In/B-2.xml"));
}

// A Data row that already has OrderNumber 4711 blocks the order. It gets only status 4, its files
// stay, and no record file appears.
TEST_F(SapImport, AnOrderImportedBeforeGetsOneStatus4AndNoJob) {
    Settings(kValues);
    Machine("M1", 1);
    Exec("INSERT INTO DATA (Filename, OrderNumber) VALUES ('900', '4711')");
    Order("A-1", "4711");
    ASSERT_TRUE(RunImport());
    EXPECT_EQ(Rows("SELECT Filename FROM Data"), QStringList{"900"});
    EXPECT_EQ(Rows("SELECT RNR, Status FROM Status"), QStringList{"4711|4"});
    EXPECT_TRUE(Exists("c/Sap/In/A-1.rdy"));
    EXPECT_FALSE(QFile::exists(record));
}

// With no machine of order above 0, the job still closes with 5 and the order files go, but
// nothing is launched and no job folder is made.
TEST_F(SapImport, NoOrderMachinesClosesWithStatus5AndStartsNothing) {
    Settings(kValues);
    Machine("M1", 0);
    Order("A-1", "4711");
    ASSERT_TRUE(RunImport());
    EXPECT_EQ(Rows("SELECT Status FROM Status ORDER BY rowid"), (QStringList{"3", "5"}));
    EXPECT_FALSE(QFile::exists(record));
    EXPECT_FALSE(QDir(dir.File("c/Jobs/M1")).exists());
    EXPECT_FALSE(Exists("c/Sap/In/A-1.rdy"));
}

TEST_F(SapImport, ListedFilesMoveOnlyFromInsideTorvosFolders) {
    Settings(kValues);
    // the list names a file relative to itself, one by its full path and one
    // outside Torvo's folders
    Machine("M1", 1);
    dir.WriteAnsi("c/Outside/2000_9.nc", "not Torvo's");
    // dat=1 makes the run write a list file. datline adds a full path outside Torvo's folders to
    // that list.
    Script("[M1]\ncmd=1\ndat=1\ndatline=C:\\Outside\\2000_9.nc\n");
    Order("A-1", "4711");
    ASSERT_TRUE(RunImport());
    // The list and the files named relative to it reach the machine's NC folder; the outside file
    // stays where it is.
    for (const char* f : {"2000.nc", "2000.dat", "2000_1.nc", "2000_2.nc"}) EXPECT_TRUE(Exists(QString("c/Nc/M1/") + f)) << f;
    EXPECT_TRUE(QDir(dir.File("c/Torvo/Nc")).isEmpty());
    EXPECT_TRUE(Exists("c/Outside/2000_9.nc"));
    EXPECT_FALSE(Exists("c/Nc/M1/2000_9.nc"));
}

// cmd=abc counts as 0, so LASER runs next. Without err the status still ends at 5.
TEST_F(SapImport, AnAnswerThatIsNoNumberCountsAs0AndTheNextMachineRuns) {
    Settings(kValues);
    Machine("M1", 1);
    Machine("LASER", 2);
    Script("[M1]\ncmd=abc\n[LASER]\ncmd=1\n");
    Order("A-1", "4711");
    ASSERT_TRUE(RunImport());
    EXPECT_EQ(CommandFiles().size(), 2);
    EXPECT_EQ(Rows("SELECT Status FROM Status ORDER BY rowid"), (QStringList{"3", "5"}));
}

TEST_F(SapImport, ALockedDatabaseLeavesNoHalfJobAndTheOrderInPlace) {
    // A short busy timeout makes the locked database fail fast instead of waiting.
    settings.Append("[Database]\nBusyTimeout=100\n");
    Settings(kValues);
    Machine("M1", 1);
    Order("A-1", "4711");
    Rows("SELECT Filename FROM Data"); // the file in its journal mode before the lock
    sqlite3* lock = nullptr;
    ASSERT_EQ(sqlite3_open(dir.File("c/Data/Jobs.mdb").toUtf8().constData(), &lock), SQLITE_OK);
    // A second connection holds an exclusive lock for the whole run.
    ASSERT_EQ(sqlite3_exec(lock, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    RunImport();
    sqlite3_exec(lock, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(lock);
    // Every table stays empty: the job is never half written, and the torvo binary never ran.
    for (const QString t : {"Data", "Electrode", "Extra", "Nest", "Status"})
        EXPECT_TRUE(Rows("SELECT * FROM " + t).isEmpty()) << t.toStdString();
    EXPECT_TRUE(Exists("c/Sap/In/A-1.rdy"));
    EXPECT_TRUE(Exists("c/Sap/In/A-1.xml"));
    EXPECT_FALSE(QFile::exists(record));
    EXPECT_TRUE(Log().contains("Gastrell / ")) << Log().toStdString();
}

TEST_F(SapImport, LeftoversOfAnEarlierJobAreClearedNotTakenAsOutput) {
    Settings(kValues);
    Machine("M1", 1);
    // no-output=1 makes the run produce no file, so any 2000.nc found afterwards could only be the
    // old one.
    Script("[M1]\ncmd=1\nno-output=1\n");
    dir.WriteAnsi("c/Torvo/Nc/2000.nc", "old");
    dir.WriteAnsi("c/Torvo/Nc/sub/2000.keep", "below");
    Order("A-1", "4711");
    ASSERT_TRUE(RunImport());
    EXPECT_FALSE(Exists("c/Nc/M1/2000.nc"));
    EXPECT_FALSE(Exists("c/Torvo/Nc/2000.nc"));
    // Only the top level of Torvo's NC folder is cleared; subfolders are left alone.
    EXPECT_TRUE(Exists("c/Torvo/Nc/sub/2000.keep"));
}

TEST_F(SapImport, LineBreaksInOrderValuesStayInOneLine) {
    Settings(kValues);
    Machine("M1", 1);
    // &#13;&#10; decodes to CR LF inside the value.
    Order("A-1", "4711", " <LT_PROZESS><item><NOTE>one&#13;&#10;TmpMachine=EVIL</NOTE></item></LT_PROZESS>\n");
    ASSERT_TRUE(RunImport());
    const QList<QByteArray> cmds = CommandFiles();
    ASSERT_EQ(cmds.size(), 1);
    // CR and LF each become a space, so the value cannot start its own TmpMachine line.
    EXPECT_TRUE(cmds[0].contains("\r\nLT_PROZESS\\NOTE=one  TmpMachine=EVIL\r\n")) << cmds[0].toStdString();
    EXPECT_EQ(cmds[0].count("\r\nTmpMachine="), 1);
}

// Order A-1 points at a drawing outside the watched folder, and B-2 at one inside it.
TEST_F(SapImport, DrawingOutsideTheWatchedFolderIsCopiedNotMoved) {
    Settings(kValues, "FolderPaths=C:\\Sap\\In\nDirMove=C:\\Sap\\Done\n");
    dir.Mkdir("c/Sap/Done");
    dir.WriteAnsi("c/Drawings/part.dxf", "dxf");
    dir.WriteAnsi("c/Sap/In/own.dxf", "dxf");
    Machine("M1", 1);
    Order("A-1", "4711", " <LT_PROZESS><item><DXFPATH>C:\\Drawings</DXFPATH><DXFFILE>part.dxf</DXFFILE></item></LT_PROZESS>\n");
    Order("B-2", "4712", " <LT_PROZESS><item><DXFPATH>C:\\Sap\\In</DXFPATH><DXFFILE>own.dxf</DXFFILE></item></LT_PROZESS>\n");
    ASSERT_TRUE(RunImport());
    EXPECT_TRUE(Exists("c/Drawings/part.dxf"));
    // The outside drawing is copied to DirMove and the original kept; the inside one is moved.
    EXPECT_TRUE(Exists("c/Sap/Done/part.dxf"));
    EXPECT_FALSE(Exists("c/Sap/In/own.dxf"));
    EXPECT_TRUE(Exists("c/Sap/Done/own.dxf"));
    // A-1 became job 2000, and its drawing is copied into the job folder under the job name.
    EXPECT_TRUE(Exists("c/Jobs/M1/2000.dxf"));
}

TEST_F(SapImport, BadInputIsLoggedAndLosesNothing) {
    // a missing database: the orders stay
    Settings(kValues);
    Order("A-1", "4711");
    // Closing idle connections keeps a cached handle from hiding the deleted file.
    QFile::remove(dir.File("c/Data/Jobs.mdb"));
    dao::CloseIdleConnections();
    EXPECT_FALSE(RunImport());
    EXPECT_TRUE(Exists("c/Sap/In/A-1.rdy"));
    EXPECT_TRUE(Log().contains("Gastrell / ")) << Log().toStdString();
    // A failure to open the database makes RunImport return false and is logged with source
    // DsImport.
    EXPECT_TRUE(Log().contains(" / DsImport\r\n"));
}

TEST_F(SapImport, MissingTorvoProgramAndMalformedXml) {
    Settings(kValues);
    Machine("M1", 1, "\"C:\\nowhere\\torvo.exe\" -S $(FileName)");
    // The XML is cut off, so there is no CONF_NO and RNR stays empty; the job is still made.
    dir.WriteAnsi("c/Sap/In/A-1.xml", "<ORDER><LT_VORGANG>");
    dir.WriteAnsi("c/Sap/In/A-1.rdy", "");
    ASSERT_TRUE(RunImport());
    EXPECT_EQ(Rows("SELECT RNR, Status FROM Status ORDER BY rowid"), (QStringList{"|3", "|4"}));
    EXPECT_EQ(Rows("SELECT Integer01 FROM Extra"), QStringList{"4"});
    // A program path that does not exist fails to start, and the job ends at 4.
    EXPECT_TRUE(Log().contains(" / ShellAndWaitForTermination")) << Log().toStdString();
}

TEST_F(SapImport, MissingTorvoJobFolderStopsTheImportWithTheJobInState3) {
    Settings(kValues);
    Machine("M1", 1);
    Order("A-1", "4711");
    QDir(dir.File("c/Torvo/Jobs")).removeRecursively();
    // RunImport still returns true, but the job stays at 3 and the order files stay in place; the
    // log names DsImportSub and the job number.
    EXPECT_TRUE(RunImport());
    EXPECT_EQ(Rows("SELECT Integer01 FROM Extra"), QStringList{"3"});
    EXPECT_TRUE(Exists("c/Sap/In/A-1.rdy"));
    EXPECT_TRUE(Log().contains(" / DsImportSub / 2000")) << Log().toStdString();
}

TEST_F(SapImport, EmptyFolderPathsOpensNoDatabase) {
    // An empty [SAP] section makes RunImport return false before any database is opened, so even a
    // missing database writes no log.
    Settings(kValues, "");
    QFile::remove(dir.File("c/Data/Jobs.mdb"));
    EXPECT_FALSE(RunImport());
    EXPECT_TRUE(Log().isEmpty());
}

// Nobody watches the run: a local call table the library cannot read is one
// entry of the daily log, never a box, and the order is still programmed.
TEST_F(SapImport, AnUnreadableMachineXmlIsOneLogEntryAndNoBox) {
    Settings(kValues);
    Machine("M1", 1);
    Order("A-1", "4711");
    // A Machine.xml with an M1_LocalCalls table in the settings folder, which the reader rejects.
    dir.WriteAnsi(settingsRel + "/Machine.xml",
                  "<Tables>Tables<Table>M1_LocalCalls<Row><TorvoCall>x</TorvoCall><Colour>red</Colour></Row></Table></Tables>");
    ASSERT_TRUE(RunImport());
    EXPECT_TRUE(prompter->shown.isEmpty()) << prompter->shown.value(0).title.toStdString();
    const QString log = Log();
    // Exactly one entry header "*** ", from XmlReadTable, and yet the job reaches 5.
    EXPECT_EQ(log.count("*** "), 1) << log.toStdString();
    EXPECT_EQ(log.count(" / XmlReadTable\r\n"), 1) << log.toStdString();
    EXPECT_TRUE(log.contains("\r\nGastrell / ")) << log.toStdString();
    EXPECT_EQ(Rows("SELECT Integer01 FROM Extra"), QStringList{"5"});
}
