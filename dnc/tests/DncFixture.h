/*
 * Gives each test a fresh sample installation from jobhost init. It points the platform settings,
 * program name, add-in folder and the shared option, file and resource state at that installation,
 * and TearDown puts all of these back. Install must run before any helper that uses the prompter.
 * The helpers read the jobs database, the prompter's message boxes and folder listings. Start runs
 * a built program as a child process with the sample's platform file.
 */
#pragma once
// The sample installation of `jobhost init` in a temporary folder (drive D:,
// the controller share \\CNC1\Prog, jobs A100.., machines M1, M2, LASER),
// with the program under test seen as installed in the build's
// bin/AddIns/<name>/ folder, and a scripted prompter.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QProcess>

#include "lib/clsFso.h"
#include "lib/clsResStrs.h"
#include "lib/mdlProperties.h"
#include "platform/dao/Dao.h"
#include "platform/fs/HostPath.h"
#include "platform/rt/Variant.h"
#include "platform/testkit/TestKit.h"
#include "platform/testkit/BuildPaths.h"

class DncFixture : public ::testing::Test {
protected:
    testkit::TempDir dir;
    QString install = dir.Path() + QStringLiteral("/inst");
    // Read when the fixture is built, before Install changes it, so TearDown can restore or remove
    // it.
    QByteArray previousPlatform = qgetenv("NCSUITE_PLATFORM");
    std::unique_ptr<testkit::ScriptedPrompterScope> prompter;

    // program: "Yorvane" or "Lisbrand"
    void Install(const QString& program) {
        QProcess p;
        p.start(testkit::Built(JOBHOST_EXE), {QStringLiteral("init"), install});
        // A failed ASSERT here returns from Install alone; the test that called it keeps running.
        ASSERT_TRUE(p.waitForFinished(60000));
        ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
        qputenv("NCSUITE_PLATFORM", QFile::encodeName(install + QStringLiteral("/platform.ini")));
        dao::CloseIdleConnections();
        mdlProperties::GetOptions() = mdlProperties::Options();
        mdlProperties::SetExeNameOverride(program);
        mdlProperties::SetAddInPathOverride(ProgramFolder(program));
        mdlProperties::SetHostIniFile({});
        mdlProperties::GetFso() = clsFso();
        prompter = std::make_unique<testkit::ScriptedPrompterScope>();
    }
    void TearDown() override {
        prompter.reset();
        dao::CloseIdleConnections();
        mdlProperties::SetExeNameOverride({});
        mdlProperties::SetAddInPathOverride({});
        mdlProperties::SetHostIniFile({});
        mdlProperties::GetOptions() = mdlProperties::Options();
        clsResStrs::Shared() = clsResStrs();
        if (previousPlatform.isEmpty())
            qunsetenv("NCSUITE_PLATFORM");
        else
            qputenv("NCSUITE_PLATFORM", previousPlatform);
    }

    static QString ProgramFolder(const QString& program) {
        // The program's folder sits beside the folder of the built Yorvane, so "Lisbrand" gives
        // <Yorvane's folder>/../Lisbrand.
        return QFileInfo(testkit::Built(YORVANE_EXE)).absolutePath() + QStringLiteral("/../") + program;
    }
    QString Host(const QString& suitePath) const { return fs::HostPath(suitePath); }
    // The settings folder of a program of the build's bin/AddIns.
    QString Settings(const QString& program) const { return install + QStringLiteral("/Documents/bin/AddIns/") + program + u'/'; }
    QString ManagerDocs() const { return install + QStringLiteral("/Documents/bin/"); }
    QString DbFile() const { return install + QStringLiteral("/D/Marbrin/Jobs.mdb"); }

    // Each call opens and closes its own connection to the sample's Jobs.mdb.
    void Sql(const QString& sql, const dao::Params& params = {}) {
        auto db = dao::DBEngine().OpenDatabase(DbFile());
        db->Execute(sql, params);
        db->Close();
    }
    rt::Variant DncDate(const QString& job) {
        auto db = dao::DBEngine().OpenDatabase(DbFile());
        auto rs = db->OpenRecordset(QStringLiteral("SELECT DNCDATE FROM DATA WHERE Filename = ?"), {job}, dao::dbOpenSnapshot);
        // The result is Null both when the job has no row and when its DNCDATE is Null.
        rt::Variant v = rs->EOF_() ? rt::Variant::Null() : rs->Fields(0).Value();
        rs->Close();
        db->Close();
        return v;
    }
    QStringList Boxes() const {
        QStringList out;
        // One entry per shown box, written as 'title | text'.
        for (const auto& s : (*prompter)->shown) out << s.title + QStringLiteral(" | ") + s.text;
        return out;
    }
    QStringList Files(const QString& hostFolder) const {
        // Hidden files are listed too, and the names come sorted.
        return QDir(hostFolder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    }
    // A real run of a program of the build with the sample's platform settings.
    struct Run {
        int code = -1;
        QString out, err;
    };
    Run Start(const QString& exe, const QStringList& args, const QProcessEnvironment& extra = {}) const {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("NCSUITE_PLATFORM"), install + QStringLiteral("/platform.ini"));
        // Entries in extra are inserted last, so they can override the system environment and
        // NCSUITE_PLATFORM.
        for (const QString& k : extra.keys()) env.insert(k, extra.value(k));
        p.setProcessEnvironment(env);
        p.start(exe, args);
        Run r;
        // After 90 seconds the child is killed, and the Run keeps code -1 and empty output.
        if (!p.waitForFinished(90000)) {
            p.kill();
            p.waitForFinished();
            return r;
        }
        // A child that crashed also reports -1.
        r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        r.out = QString::fromUtf8(p.readAllStandardOutput());
        r.err = QString::fromUtf8(p.readAllStandardError());
        return r;
    }
};
