// Mobrelle from its install folder on jobhost init's sample, driven by a
// window script: OK links the sample source into the job database, and
// without the ODBCINI that jobhost init prints its box says what is missing.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QProcess>
#include <QRegularExpression>

#include "platform/testkit/TestKit.h"
#include "platform/testkit/BuildPaths.h"

namespace {

TEST(MobrelleInstallation, SampleConfigurationLinksThePartsIntoTheJobDatabase) {
    testkit::TempDir dir;
    const QString build = testkit::BuildDir();
    const QString inst = dir.Path() + QStringLiteral("/inst");
    QProcess init;
    init.start(build + QStringLiteral("/bin/jobhost"), {QStringLiteral("init"), inst});
    ASSERT_TRUE(init.waitForFinished(120000));
    const QString printed = QString::fromUtf8(init.readAllStandardOutput());
    ASSERT_EQ(init.exitCode(), 0) << init.readAllStandardError().toStdString();
    const auto m = QRegularExpression(QStringLiteral("export ODBCINI=(\\S+),")).match(printed);
    ASSERT_TRUE(m.hasMatch()) << printed.toStdString();

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("NCSUITE_PLATFORM"), inst + QStringLiteral("/platform.ini"));
    env.insert(QStringLiteral("HOME"), dir.Path());
    env.remove(QStringLiteral("XDG_CONFIG_HOME"));

    // Without the printed ODBCINI the box names the data source and the remedy.
    env.remove(QStringLiteral("ODBCINI"));
    env.insert(QStringLiteral("NCSUITE_UI_LOG"), dir.File(QStringLiteral("unknown.log")));
    env.insert(QStringLiteral("NCSUITE_UI_SCRIPT"),
               dir.WriteAnsi(QStringLiteral("unknown.txt"), QStringLiteral("click Command1(1)\nanswer 1\nclick Command1(2)\n")));
    QProcess unknown;
    unknown.setProcessEnvironment(env);
    unknown.start(build + QStringLiteral("/bin/AddIns/Mobrelle/Mobrelle"), {});
    ASSERT_TRUE(unknown.waitForFinished(120000));
    const QString said = testkit::ReadAnsi(dir.File(QStringLiteral("unknown.log")));
    EXPECT_EQ(unknown.exitCode(), 0) << said.toStdString() << unknown.readAllStandardError().toStdString();
    EXPECT_TRUE(
        said.contains(QStringLiteral("data source PartsSrc is not known to unixODBC; add it to ~/.odbc.ini or point "
                                     "ODBCINI at the odbc.ini that names it")))
        << said.toStdString();

    const QString script = dir.WriteAnsi(QStringLiteral("ok.txt"), QStringLiteral("print Combo1(0)\nclick Command1(1)\n"
                                                                                  "print StatusBar1\nclick Command1(2)\n"));
    QProcess run;
    env.insert(QStringLiteral("NCSUITE_UI_SCRIPT"), script);
    env.insert(QStringLiteral("NCSUITE_UI_LOG"), dir.File(QStringLiteral("log.txt")));
    env.insert(QStringLiteral("ODBCINI"), m.captured(1));
    run.setProcessEnvironment(env);
    run.start(build + QStringLiteral("/bin/AddIns/Mobrelle/Mobrelle"), {});
    ASSERT_TRUE(run.waitForFinished(120000));
    const QString log = testkit::ReadAnsi(dir.File(QStringLiteral("log.txt")));
    EXPECT_EQ(run.exitCode(), 0) << log.toStdString() << run.readAllStandardError().toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("Combo1(0)=Parts"))) << log.toStdString();
    EXPECT_FALSE(log.contains(QStringLiteral("[Mobrelle]"))) << log.toStdString();

    sqlite3* db = nullptr;
    ASSERT_EQ(
        sqlite3_open_v2((inst + QStringLiteral("/D/Marbrin/Jobs.mdb")).toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr),
        SQLITE_OK);
    sqlite3_stmt* st = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT SourceTable, KeyFields FROM MSysLinks WHERE Name = 'OdbcParts'", -1, &st, nullptr),
              SQLITE_OK)
        << sqlite3_errmsg(db);
    ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)), "Parts");
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(st, 1)), "ID");
    sqlite3_finalize(st);
    sqlite3_close(db);
}

} // namespace
