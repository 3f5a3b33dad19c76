// clsRsData: one job with its machine from a real job database.
#include "JobDbFixture.h"
#include "lib/clsRsData.h"
#include "lib/mdlIniFile.h"

using rt::Variant;

namespace {

// Builds a job database: machines M1, M2 and a name with a quote; jobs A1 and A2 on M1, and
// electrode jobs E5 and E6 on M2. The files under "d/" stand for drive D.
class RsData : public JobDbFixture {
protected:
    void SetUp() override {
        JobDbFixture::SetUp();
        // The trailing backslash of "D:\\Jobs\\" is dropped in DirJobBase. The fourth argument is
        // the folder layout that DirType reports.
        Machine(QStringLiteral("M1"), QStringLiteral("D:\\Jobs\\"), QStringLiteral("D:\\Nc"), 0,
                {{QStringLiteral("TorvoCall"), QStringLiteral("torvo -S $(FileName)")},
                 {QStringLiteral("NCExportDirectory"), QStringLiteral("D:\\Export\\$(Left(2))")},
                 {QStringLiteral("ExportDirectory"), QStringLiteral("D:\\Exp\\$(FILENAME)")},
                 {QStringLiteral("DfltNestGap"), QStringLiteral("9")},
                 {QStringLiteral("OptNcFileExtension"), QStringLiteral("opt")},
                 {QStringLiteral("NCExportFileExtensions"), QStringLiteral("nc;pdf")},
                 {QStringLiteral("DatFileExtension"), QStringLiteral("dat")},
                 {QStringLiteral("SetFileExtension"), QStringLiteral("PDF")}});
        Machine(QStringLiteral("M2"), QStringLiteral("D:\\Shared"), QStringLiteral("D:\\Shared\\$(FILENAME)"), 1,
                {{QStringLiteral("TorvoCall"), QStringLiteral("m2 call")},
                 {QStringLiteral("OptNcDirectory"), QStringLiteral("Opt")}});
        Machine(QStringLiteral("O'Brien"), QStringLiteral("D:\\Ob"), QString());
        // The job names its machine as "m1", so the machine lookup must ignore case. Machine()
        // returns the name as stored in the job.
        Job(QStringLiteral("A1"), QStringLiteral("m1"),
            {{QStringLiteral("Programmer"), QString()},
             {QStringLiteral("Author"), QStringLiteral("anna")},
             {QStringLiteral("DataType"), Variant::Integer(0)},
             {QStringLiteral("NestStatus"), Variant::Integer(3)},
             {QStringLiteral("DataArchive"), Variant::Integer(-1)},
             {QStringLiteral("Material"), QStringLiteral("S235")},
             {QStringLiteral("Materialthickness"), 2.5},
             {QStringLiteral("OrderNumber"), QStringLiteral("O-1")},
             {QStringLiteral("Name"), QStringLiteral("Bracket")}});
        Job(QStringLiteral("A2"), QStringLiteral("M1"),
            {{QStringLiteral("Machineset"), QStringLiteral("S1")}, {QStringLiteral("Programmer"), QStringLiteral("bert")}});
        Job(QStringLiteral("E5"), QStringLiteral("M2"),
            {{QStringLiteral("DataType"), Variant::Integer(5)}, {QStringLiteral("ElecRefFilename"), QStringLiteral("A2")}});
        Job(QStringLiteral("E6"), QStringLiteral("M2"), {{QStringLiteral("DataType"), Variant::Integer(5)}});
        Job(QStringLiteral("It's"), QStringLiteral("O'Brien"), {{QStringLiteral("Machineset"), QStringLiteral("S1")}});
        dir.Mkdir(QStringLiteral("d/Nc"));
    }
};

// The local call table "M1_LocalCalls" overrides a column only when its cell is filled.
// $(Mid(1,1)) of "a1" gives "a". $(FILENAME) keeps the file name exactly as requested. The owner
// falls back from an empty Programmer to Author. FullFileJob is DirJob + "\\" + file name +
// ".job".
TEST_F(RsData, ReadsTheJobAndItsMachine) {
    MachineXml(
        "<Tables>Tables<Table>M1_LocalCalls<Row><TorvoCall></TorvoCall>"
        "<NCExportDirectory>D:\\Local\\$(Mid(1,1))</NCExportDirectory><DfltNestGap>4</DfltNestGap></Row></Table></Tables>");
    clsRsData r;
    r.Initialize(dbName, QStringLiteral("a1"), QString());
    EXPECT_EQ(r.Machine(), QStringLiteral("m1"));
    EXPECT_EQ(r.Owner(), QStringLiteral("anna")); // Programmer empty
    EXPECT_EQ(r.DataArchive(), -1);
    EXPECT_EQ(r.NestStatus(), 3);
    EXPECT_EQ(r.Material(), QStringLiteral("S235"));
    EXPECT_DOUBLE_EQ(r.Materialthickness(), 2.5);
    EXPECT_EQ(r.Ordernumber(), QStringLiteral("O-1"));
    EXPECT_EQ(r.Name(), QStringLiteral("Bracket"));
    EXPECT_EQ(r.DirJobBase(), QStringLiteral("D:\\Jobs"));
    EXPECT_EQ(r.DirJob(), QStringLiteral("D:\\Jobs"));
    EXPECT_EQ(r.DirNc(), QStringLiteral("D:\\Nc"));
    EXPECT_EQ(r.FullFileJob(), QStringLiteral("D:\\Jobs\\a1.job"));
    // Local call table: empty TorvoCall falls back on the column, the filled folder wins.
    EXPECT_EQ(r.TorvoCall(), QStringLiteral("torvo -S $(FileName)"));
    EXPECT_EQ(r.DirNcExport(), QStringLiteral("D:\\Local\\a"));
    EXPECT_EQ(r.DfltNestGap(), QStringLiteral("4"));
    EXPECT_EQ(r.DirExport(), QStringLiteral("D:\\Exp\\a1"));
    EXPECT_EQ(r.ExtsNcExport(), QStringLiteral("nc;pdf"));
    EXPECT_FALSE(r.IsRefElectrode());
}

// Without the local table, $(Left(2)) of "A1" gives "A1". DfltNestGap comes only from the local
// table, so it stays empty. A Machine.xml that does not parse leads back to the columns and is not
// rewritten.
TEST_F(RsData, WithoutLocalTableTheColumnsServeButNotTheNestGap) {
    clsRsData r;
    r.Initialize(dbName, QStringLiteral("A1"), QString());
    EXPECT_EQ(r.DirNcExport(), QStringLiteral("D:\\Export\\A1"));
    EXPECT_TRUE(r.DfltNestGap().isEmpty());
    // A Machine.xml that does not parse: the error box, then the columns.
    MachineXml("<Tables><Table>broken");
    testkit::ScriptedPrompterScope prompter;
    r.Initialize(dbName, QStringLiteral("A1"), QString());
    EXPECT_EQ(r.TorvoCall(), QStringLiteral("torvo -S $(FileName)"));
    EXPECT_EQ(testkit::ReadAll(host(QStringLiteral("cfg/Machine.xml"))), QByteArray("<Tables><Table>broken"));
}

// DataType 5 plus an ElecRefFilename switches FileName to the reference and reads its row: machine
// M1, owner bert, and the machine set S1 appended to DirNc. E6 has the same type but no reference,
// so it keeps its own name.
TEST_F(RsData, ElectrodeReferenceRecord) {
    clsRsData r;
    r.Initialize(dbName, QStringLiteral("E5"), QString());
    EXPECT_EQ(r.NcDataType(), 5);
    EXPECT_EQ(r.FileName(), QStringLiteral("A2"));
    EXPECT_TRUE(r.IsRefElectrode());
    EXPECT_EQ(r.Machine(), QStringLiteral("M1")); // of A2
    EXPECT_EQ(r.Owner(), QStringLiteral("bert"));
    EXPECT_EQ(r.DirNc(), QStringLiteral("D:\\Nc\\S1"));
    r.Initialize(dbName, QStringLiteral("E6"), QString()); // no ElecRefFilename
    EXPECT_EQ(r.FileName(), QStringLiteral("E6"));
    EXPECT_FALSE(r.IsRefElectrode());
    EXPECT_EQ(r.NcDataType(), 5);
}

// A machine argument overrides the job's machine, including its local calls. Requery reads again
// with the job's own machine, so M2 does not carry over.
TEST_F(RsData, MachineArgumentFolderLayoutAndRequery) {
    MachineXml("<Tables>Tables<Table>M2_LocalCalls<Row><TorvoCall>local m2</TorvoCall></Row></Table></Tables>");
    clsRsData r;
    r.Initialize(dbName, QStringLiteral("A1"), QStringLiteral("M2"));
    EXPECT_EQ(r.Machine(), QStringLiteral("M2"));
    EXPECT_EQ(r.TorvoCall(), QStringLiteral("local m2"));
    EXPECT_EQ(r.DirType(), 1);
    // DirType 1: one sub-folder appended; the macro already there (in capitals) is only replaced.
    EXPECT_EQ(r.DirJobBase(), QStringLiteral("D:\\Shared\\A1"));
    EXPECT_EQ(r.DirNcBase(), QStringLiteral("D:\\Shared\\A1"));
    r.Requery();
    EXPECT_EQ(r.Machine(), QStringLiteral("m1"));
    EXPECT_EQ(r.DirJobBase(), QStringLiteral("D:\\Jobs"));
}

// The machine set is appended as a sub-folder. O'Brien has no NC folder, so DirNc stays empty
// instead of becoming "\\S1". The quotes in the names must not break the lookup.
TEST_F(RsData, MachineSetWithAndWithoutNcBase) {
    clsRsData r;
    r.Initialize(dbName, QStringLiteral("A2"), QString());
    EXPECT_EQ(r.DirJob(), QStringLiteral("D:\\Jobs\\S1"));
    EXPECT_EQ(r.DirNc(), QStringLiteral("D:\\Nc\\S1"));
    r.Initialize(dbName, QStringLiteral("It's"), QString()); // quotes in file and machine name
    EXPECT_EQ(r.Machine(), QStringLiteral("O'Brien"));
    EXPECT_EQ(r.DirJob(), QStringLiteral("D:\\Ob\\S1"));
    EXPECT_TRUE(r.DirNc().isEmpty());
}

// Initialising again with a job that does not exist raises no error and clears each value the
// first job set.
TEST_F(RsData, ReusedRecordClearsEveryValue) {
    clsRsData r;
    r.Initialize(dbName, QStringLiteral("A1"), QString());
    ASSERT_EQ(r.NestStatus(), 3);
    ASSERT_FALSE(r.ExtOpt().isEmpty());
    r.Initialize(dbName, QStringLiteral("Z9"), QString()); // no such job, no machine
    EXPECT_EQ(r.NcDataType(), 0);
    EXPECT_EQ(r.NestStatus(), 0);
    EXPECT_TRUE(r.ExtOpt().isEmpty());
    EXPECT_TRUE(r.DirNcExport().isEmpty());
    EXPECT_TRUE(r.ExtsNcExport().isEmpty());
    EXPECT_TRUE(r.DirExport().isEmpty());
    EXPECT_TRUE(r.Machine().isEmpty());
    EXPECT_TRUE(r.DirJob().isEmpty());
}

// A missing database is no error and is not created. The names stay as given. With no folder and
// no extension, FullFileJob is "\\A1.", and with an empty file name it is "\\.".
TEST_F(RsData, NoDatabaseOrNoFileNameIsNoError) {
    clsRsData r;
    r.Initialize(QStringLiteral("D:\\db\\missing.db"), QStringLiteral("A1"), QString());
    EXPECT_EQ(r.DbName(), QStringLiteral("D:\\db\\missing.db"));
    EXPECT_EQ(r.FileName(), QStringLiteral("A1"));
    EXPECT_EQ(r.FullFileJob(), QStringLiteral("\\A1."));
    r.Initialize(dbName, QString(), QString());
    EXPECT_EQ(r.FullFileJob(), QStringLiteral("\\."));
    EXPECT_FALSE(QFile::exists(host(QStringLiteral("db/missing.db"))));
}

// A file that is not a database raises errUnrecognizedFormat, and its bytes must stay unchanged.
TEST_F(RsData, DatabaseThatIsNoDatabaseFailsWithoutChangingIt) {
    QString junk = dir.Write(QStringLiteral("d/db/junk.db"), QByteArray(2048, 'j'));
    clsRsData r;
    try {
        r.Initialize(QStringLiteral("D:\\db\\junk.db"), QStringLiteral("A1"), QString());
        FAIL() << "no error";
    } catch (const rt::Error& e) { EXPECT_EQ(e.Number(), dao::errUnrecognizedFormat); }
    EXPECT_EQ(testkit::ReadAll(junk), QByteArray(2048, 'j'));
}

// With no files present, FullFileNc ends in ".nc" and FullFileSet uses SetFileExtension exactly as
// written ("PDF"). An existing A1.dat turns both to ".dat" until the set file itself exists.
TEST_F(RsData, DerivedFileNames) {
    clsRsData r;
    r.Initialize(dbName, QStringLiteral("A1"), QString());
    // FullFileNc and FullFileSet ("PDF" in capitals) by the files present.
    EXPECT_EQ(r.FullFileNc(), QStringLiteral("D:\\Nc\\A1.nc"));
    EXPECT_EQ(r.FullFileSet(), QStringLiteral("D:\\Nc\\A1.PDF"));
    dir.Write(QStringLiteral("d/Nc/A1.dat"), "x");
    EXPECT_TRUE(r.IsDatFile());
    EXPECT_EQ(r.FullFileNc(), QStringLiteral("D:\\Nc\\A1.dat"));
    EXPECT_EQ(r.FullFileSet(), QStringLiteral("D:\\Nc\\A1.dat"));
    dir.Write(QStringLiteral("d/Nc/A1.PDF"), "x");
    EXPECT_EQ(r.FullFileSet(), QStringLiteral("D:\\Nc\\A1.PDF"));

    // GetFullFileOpt puts the OptNcFileExtension file in the NC file's folder, in a sub-folder for
    // a relative DirOpt, or in an absolute "D:\\..." folder. The test expects "Q:\\Opt" to be
    // appended like a relative folder.
    struct {
        const char* dirOpt;
        const char* want;
    } cases[] = {{"", "D:\\Nc\\P1.opt"},
                 {"Opt", "D:\\Nc\\Opt\\P1.opt"},
                 {"D:\\Opt", "D:\\Opt\\P1.opt"},
                 {"Q:\\Opt", "D:\\Nc\\Q:\\Opt\\P1.opt"}};
    for (const auto& c : cases) {
        r.SetDirOpt(QString::fromLatin1(c.dirOpt));
        EXPECT_EQ(r.GetFullFileOpt(QStringLiteral("D:\\Nc\\P1.nc")), QString::fromLatin1(c.want)) << c.dirOpt;
    }
}

// Field values used in folder macros have '\\', ':' and the dots of ".." replaced by Chr(code), so
// a value cannot add or climb folders.
TEST_F(RsData, FieldMacrosInFoldersAreMadeSafe) {
    Machine(QStringLiteral("MF"), QStringLiteral("D:\\Jobs\\$(Material)\\$(Name)"), QStringLiteral("D:\\Nc\\$(Adresstext)"));
    Job(QStringLiteral("F1"), QStringLiteral("MF"),
        {{QStringLiteral("Material"), QStringLiteral("a\\b:c")}, {QStringLiteral("Name"), QStringLiteral("..")}});
    clsRsData r;
    r.Initialize(dbName, QStringLiteral("F1"), QString());
    EXPECT_EQ(r.DirJobBase(), QStringLiteral("D:\\Jobs\\aChr(92)bChr(58)c\\Chr(46)Chr(46)"));
    EXPECT_EQ(r.DirNcBase(), QStringLiteral("D:\\Nc\\Adresstext")); // empty value: the column's name
}

} // namespace

namespace {
// The recordset options a record uses.
class OptionsRecord : public clsRsData {
public:
    // Exposes the protected RecordsetOptions so the tests can see when it is read again.
    int32_t Options() const { return RecordsetOptions(); }
};

// Opens the host file directly with SQLite, bypassing clsRsData, to act as another program writing
// the database. The ASSERT returns early from this void helper.
void rawExec(const QString& hostFile, const char* sql) {
    sqlite3* h = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(hostFile).constData(), &h), SQLITE_OK);
    char* err = nullptr;
    EXPECT_EQ(sqlite3_exec(h, sql, nullptr, nullptr, &err), SQLITE_OK) << (err ? err : "");
    sqlite3_free(err);
    sqlite3_close(h);
}
} // namespace

// VACUUM INTO copies jobs.db to other.db, and only the copy's A1 gets Material 'Other'. Inside a
// Batch the database stays open across Initialize calls, yet each call must see the other writer's
// changes, switch between databases, and still treat a missing database as no error.
TEST_F(RsData, ABatchKeepsItsDatabaseOpenAndStillSeesOtherWriters) {
    rawExec(host(QStringLiteral("db/jobs.db")),
            ("VACUUM INTO '" + host(QStringLiteral("db/other.db")).toUtf8() + "'").constData());
    rawExec(host(QStringLiteral("db/other.db")), "UPDATE DATA SET Material = 'Other' WHERE Filename = 'A1'");
    {
        clsRsData::Batch batch;
        clsRsData r;
        r.Initialize(dbName, QStringLiteral("A1"), QString());
        ASSERT_EQ(r.DirJobBase(), QStringLiteral("D:\\Jobs"));
        ASSERT_EQ(r.Material(), QStringLiteral("S235"));
        // Another program changes the job and its machine while the batch holds the file open.
        rawExec(host(QStringLiteral("db/jobs.db")),
                "UPDATE DATA SET Material = 'S355' WHERE Filename = 'A1';"
                "UPDATE MACHINE SET TorvoDirectory = 'D:\\Moved' WHERE Machine = 'M1'");
        r.Initialize(dbName, QStringLiteral("A1"), QString());
        EXPECT_EQ(r.Material(), QStringLiteral("S355"));
        EXPECT_EQ(r.DirJobBase(), QStringLiteral("D:\\Moved"));
        // A reference electrode still reads its reference's row.
        r.Initialize(dbName, QStringLiteral("E5"), QString());
        EXPECT_EQ(r.FileName(), QStringLiteral("A2"));
        EXPECT_EQ(r.Owner(), QStringLiteral("bert"));
        // Another database in the same batch, and back.
        r.Initialize(QStringLiteral("D:\\db\\other.db"), QStringLiteral("A1"), QString());
        EXPECT_EQ(r.Material(), QStringLiteral("Other"));
        r.Initialize(dbName, QStringLiteral("A1"), QString());
        EXPECT_EQ(r.Material(), QStringLiteral("S355"));
        // A missing database is still no error.
        r.Initialize(QStringLiteral("D:\\db\\missing.db"), QStringLiteral("A1"), QString());
        EXPECT_TRUE(r.Machine().isEmpty());
    }
    // Once the batch is over the file is no longer held: it can be replaced.
    ASSERT_TRUE(QFile::remove(host(QStringLiteral("db/jobs.db"))));
    ASSERT_TRUE(QFile::rename(host(QStringLiteral("db/other.db")), host(QStringLiteral("db/jobs.db"))));
    clsRsData r;
    r.Initialize(dbName, QStringLiteral("A1"), QString());
    EXPECT_EQ(r.Material(), QStringLiteral("Other"));
}

// The options are read once per outermost batch. The INI change inside the batch stays unseen,
// even by a nested batch. It shows only once the outer batch is over, and every later batch reads
// the options anew.
TEST_F(RsData, ABatchReadsTheOptionsOnceAndTheNextBatchAnew) {
    OptionsRecord r;
    EXPECT_EQ(r.Options(), 512);
    {
        clsRsData::Batch batch;
        EXPECT_EQ(r.Options(), 512);
        ASSERT_TRUE(mdlIniFile::WriteIni(iniFile, QStringLiteral("MARBRIN"), QStringLiteral("OpenRecordsetOptions"),
                                         QStringLiteral("8")));
        {
            clsRsData::Batch inner; // a nested batch belongs to the outer one
            EXPECT_EQ(r.Options(), 512);
        }
        EXPECT_EQ(r.Options(), 512);
    }
    EXPECT_EQ(r.Options(), 8);
    clsRsData::Batch next;
    EXPECT_EQ(r.Options(), 8);
}
