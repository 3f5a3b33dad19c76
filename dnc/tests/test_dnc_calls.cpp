// The job manager's DNC call lines of the sample installation start Yorvane
// and Lisbrand as real processes.
#include "DncFixture.h"
#include "platform/testkit/BuildPaths.h"

// Every test here starts from a sample installation with Yorvane as the program under test.
class DncCalls : public DncFixture {
protected:
    void SetUp() override { Install(QStringLiteral("Yorvane")); }
    Run Call(const QString& job, const QString& script) {
        QProcessEnvironment env;
        // A null script sets no UI script variables, so the called program runs without scripted
        // clicks.
        if (!script.isNull()) {
            env.insert(QStringLiteral("NCSUITE_UI_SCRIPT"), dir.WriteAnsi(QStringLiteral("script.txt"), script));
            env.insert(QStringLiteral("NCSUITE_UI_LOG"), dir.File(QStringLiteral("ui.log")));
        }
        // Runs jobhost's call command with the job and the DncCall line name, passing the script
        // variables in its environment.
        return Start(testkit::Built(JOBHOST_EXE), {QStringLiteral("call"), job, QStringLiteral("DncCall")}, env);
    }
    QString UiLog() const { return testkit::ReadAnsi(dir.File(QStringLiteral("ui.log"))); }
};

TEST_F(DncCalls, TheDncLineOfM1SendsTheJobWithYorvane) {
    // Prints the grid into the UI log, then clicks Command1(0), the Send button.
    Run r = Call(QStringLiteral("A100"), QStringLiteral("print SSDBGrid1\nclick Command1(0)\n"));
    EXPECT_EQ(r.code, 0) << r.out.toStdString() << r.err.toStdString() << UiLog().toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("AddIns\\Yorvane\\Yorvane.exe"))) << r.out.toStdString();
    EXPECT_TRUE(UiLog().contains(QStringLiteral("SSDBGrid1=CNC1|"))) << UiLog().toStdString();
    // Exactly one file, 1234.nc, reached the CNC1 folder.
    EXPECT_EQ(Files(install + QStringLiteral("/CNC1")), QStringList{QStringLiteral("1234.nc")});
    EXPECT_FALSE(DncDate(QStringLiteral("A100")).IsNull());

    // Cancel sends nothing
    QFile::remove(install + QStringLiteral("/CNC1/1234.nc"));
    // Clears every job's date so the cancel run can be seen not to set one.
    Sql(QStringLiteral("UPDATE DATA SET DNCDATE = NULL"));
    r = Call(QStringLiteral("A100"), QStringLiteral("click Command1(1)\n"));
    EXPECT_EQ(r.code, 0) << r.err.toStdString() << UiLog().toStdString();
    EXPECT_TRUE(Files(install + QStringLiteral("/CNC1")).isEmpty());
    EXPECT_TRUE(DncDate(QStringLiteral("A100")).IsNull());
}

TEST_F(DncCalls, TheDncLineOfM2OffloadsWithLisbrand) {
    Run r = Call(QStringLiteral("A102"), QString());
    EXPECT_EQ(r.code, 0) << r.out.toStdString() << r.err.toStdString();
    EXPECT_EQ(Files(install + QStringLiteral("/D/Shop/Offload")), QStringList{QStringLiteral("A102.nc")});
    EXPECT_FALSE(DncDate(QStringLiteral("A102")).IsNull());
    // Only the called job's row gets a date, and A100 stays Null.
    EXPECT_TRUE(DncDate(QStringLiteral("A100")).IsNull());
}

TEST_F(DncCalls, LisbrandRenamesTheMarkedMachinesFiles) {
    // Lisbrand is started directly, outside any job call, with its switch written in lower case.
    Run r = Start(testkit::Built(LISBRAND_EXE), {QStringLiteral("/renamefiles")});
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    // The folder listing after the rename, sorted by name.
    EXPECT_EQ(Files(install + QStringLiteral("/D/Shop/Opt")),
              (QStringList{QStringLiteral("A12.opt"), QStringLiteral("M1_000012.opt"), QStringLiteral("M1_000042.opt")}));
}
