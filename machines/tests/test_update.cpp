// One consolidation decision written to MACHINE and DATA of a real job
// database: rows and jobs before and after, and a failing statement that
// leaves nothing of its request.
#include "UlvenorFixture.h"

using namespace mdlMachine;

namespace {
// Each test fills the sources first and then calls Load. GetDic reads the state at call time, and
// later MachineUpdate calls take their keys from dic.
class Update : public UlvenorFixture {
protected:
    // Kept across requests, so a second MachineUpdate in one test sees the same entries and keys
    // as the first.
    MachineDic dic;
    VersionCache cache;
    void SetUp() override {
        UlvenorFixture::SetUp();
        // Any exe under C:\T5\bin gets version 5.12.
        Torvo("T5", "TorvoModuleRelVer=5\nTorvoModuleBuildNumber=12\n");
    }
    void Load() { GetDic(dic, cache); }
    // Returns the Key of the first entry with that Machine name, or an empty string when there is
    // none.
    QString KeyOf(const QString& machine) const {
        for (int i = 0; i < dic.Count(); ++i)
            if (dic.At(i).Value("Machine") == machine) return dic.At(i).Value("Key");
        return {};
    }
    QStringList Machines() { return Rows("SELECT Machine FROM MACHINE ORDER BY Machine"); }
    QStringList Jobs() { return Rows("SELECT Filename, Machine FROM DATA ORDER BY Filename"); }
};
const QString kCall = "C:\\T5\\bin\\KelvarnA.exe";
} // namespace

TEST_F(Update, MergedDatabaseMachineMovesItsJobsAndLosesItsRow) {
    DbMachine("Laser", kCall + " -Sold");
    DbMachine("Laser (2)", kCall);
    DbJob("J1", "Laser (2)");
    DbJob("J2", "Laser");
    Load();
    const QStringList laserBefore = Rows("SELECT * FROM MACHINE WHERE Machine = 'Laser'");
    // Request: the entry's key, the flag bits and the key of the target. Here Laser (2)'s jobs
    // move to Laser and its own row is deleted.
    ASSERT_TRUE(MachineUpdate(dic, {KeyOf("Laser (2)"), 2 | 16, KeyOf("Laser")}));
    EXPECT_EQ(Machines(), QStringList({"Laser"}));
    EXPECT_EQ(Jobs(), QStringList({"J1|Laser", "J2|Laser"}));
    // The target's row is compared column by column with its state before the request.
    EXPECT_EQ(Rows("SELECT * FROM MACHINE WHERE Machine = 'Laser'"), laserBefore); // untouched
}

TEST_F(Update, MachineNamedAsItsModuleGetsOnlyItsStartCommand) {
    // The stored command has quotes around the exe and an unbalanced quote in -S.
    DbMachine("Laser", "\"" + kCall + "\" -Sa\"b");
    Load();
    // Only the in-memory entry changes; the request writes this value back to the database.
    dic.Item(KeyOf("Laser")).Set("TorvoCall", kCall + " -S\"x y\"");
    const QStringList before = Rows("SELECT TorvoDirectory, NcDirectory, DfltNestGap FROM MACHINE");
    ASSERT_TRUE(MachineUpdate(dic, {KeyOf("Laser"), 2, {}}));
    EXPECT_EQ(Rows("SELECT TorvoCall FROM MACHINE"), QStringList({kCall + " -S\"x y\""})); // quotes kept, one each
    // The other columns of the row stay as they were.
    EXPECT_EQ(Rows("SELECT TorvoDirectory, NcDirectory, DfltNestGap FROM MACHINE"), before);
}

TEST_F(Update, VersionWithoutAModuleRowBecomesTheModule) {
    // Extra columns DfltNestGap = 7 and Machineextra01 = 3 on a versioned machine with no plain
    // Laser row.
    DbMachine("Laser (2)", kCall, ", DfltNestGap, Machineextra01", ", '7', 3");
    DbJob("J1", "Laser (2)");
    Load();
    ASSERT_TRUE(MachineUpdate(dic, {KeyOf("Laser (2)"), 2, {}}));
    // The row is renamed to its module. DfltNestGap comes out null while Machineextra01 keeps 3,
    // and TorvoDirectory is built from the old name.
    EXPECT_EQ(Rows("SELECT Machine, DfltNestGap, Machineextra01, TorvoDirectory FROM MACHINE"),
              QStringList({"Laser|<null>|3|D:\\Jobs\\Laser (2)"}));
    EXPECT_EQ(Jobs(), QStringList({"J1|Laser"}));
}

TEST_F(Update, NewRegistryMachineTakesTheFoldersOfItsModulesDatabaseMachine) {
    Registry({{"Laser", {"Torvoexe=" + kCall, "TorvoDirectory=C:\\Reg\\Jobs", "NcDirectory=C:\\Reg\\Nc", "NCFileExtension=nc"}}});
    DbMachine("Laser (old)", "C:\\T4\\bin\\KelvarnA.exe");
    Load();
    // versioned: the registry machine's version is 5.12
    ASSERT_TRUE(MachineUpdate(dic, {KeyOf("Laser"), 1 | 4, {}}));
    EXPECT_EQ(Rows("SELECT Machine, TorvoDirectory, NcDirectory, NcFileExtension, DatFileExtension, DirectoryType FROM MACHINE "
                   "ORDER BY Machine"),
              QStringList({"Laser (5.12)|D:\\Jobs\\Laser (old)|D:\\Nc\\Laser (old)|nc|DAT|0",
                           "Laser (old)|D:\\Jobs\\Laser (old)|D:\\Nc\\Laser (old)|<null>|<null>|0"}));
    // A registry-only version merged away writes nothing.
    ASSERT_TRUE(MachineUpdate(dic, {KeyOf("Laser"), 1 | 16, KeyOf("Laser (old)")}));
    // Still the two rows written above.
    EXPECT_EQ(Machines().size(), 2);
}

TEST_F(Update, FailingStatementLeavesNothingOfItsRequest) {
    prompter->AllowUnexpected(true);
    DbMachine("Laser (2)", kCall);
    DbMachine("Laser", kCall);
    DbJob("J1", "Laser (2)");
    Load();
    // The delete fails after the jobs were moved: the move is undone too.
    Exec("CREATE TRIGGER keep BEFORE DELETE ON MACHINE BEGIN SELECT RAISE(ABORT, 'kept'); END");
    EXPECT_FALSE(MachineUpdate(dic, {KeyOf("Laser (2)"), 2 | 16, KeyOf("Laser")}));
    // J1 is back on Laser (2), so the job update was rolled back with the failed delete.
    EXPECT_EQ(Jobs(), QStringList({"J1|Laser (2)"}));
    EXPECT_EQ(Machines(), QStringList({"Laser", "Laser (2)"}));
    ASSERT_EQ(Boxes().size(), 1);
    EXPECT_TRUE(Boxes()[0].contains("MachineUpdate"));
    // A table that lacks a column the insert names: rolled back as a whole.
    prompter->shown.clear();
    Exec("DROP TRIGGER keep");
    Exec("DELETE FROM MACHINE WHERE Machine = 'Laser'");
    // After this, the INSERT names a column the table no longer has.
    Exec("ALTER TABLE MACHINE DROP COLUMN OptNcFileExtension");
    dic.Item(KeyOf("Laser (2)")).Set("OptNcFileExtension", "DEV");
    // With Laser gone, Laser (2) would become the module row. The statement that names the missing
    // column fails, and the rename and the job move are rolled back with it.
    EXPECT_FALSE(MachineUpdate(dic, {KeyOf("Laser (2)"), 2, {}}));
    EXPECT_EQ(Machines(), QStringList({"Laser (2)"}));
    EXPECT_EQ(Jobs(), QStringList({"J1|Laser (2)"}));
    // Still the one box of this failure, since the list was emptied above.
    EXPECT_EQ(Boxes().size(), 1);
    // An unknown entry writes nothing and says so.
    EXPECT_FALSE(MachineUpdate(dic, {"no-such-key", 2, {}}));
}

TEST_F(Update, NamesFromOutsideCannotChangeTheStatement) {
    // A machine name that holds double quotes and an OR condition.
    DbMachine("x\" OR \"1\"=\"1", kCall);
    DbMachine("Keep", kCall);
    DbJob("J1", "Keep");
    Load();
    ASSERT_TRUE(MachineUpdate(dic, {KeyOf("x\" OR \"1\"=\"1"), 2 | 4, {}}));
    // Keep's job is not touched, so the name acted only as a value and not as part of the
    // statement's logic.
    EXPECT_EQ(Jobs(), QStringList({"J1|Keep"}));
    EXPECT_TRUE(Machines().contains("Keep"));
    // The name is written as it is, with the version suffix added.
    EXPECT_TRUE(Machines().contains("x\" OR \"1\"=\"1 (5.12)")) << Machines().join('\n').toStdString();
}
