/*
 * Builds a new Ulvenor installation for each test in a temporary folder with drive C: mapped into
 * it, and gives tests helpers that rewrite marbrin.cfg, the registry file, Torvo installations and
 * the job database, and that read rows and shown boxes back. SetUp sets the program name and
 * add-in path, installs the resources, writes Ulvenor.ini and marbrin.cfg (which rereads the
 * program settings), creates the database and writes a registry without machines. TearDown resets
 * those program-wide overrides and settings so the next test starts from defaults.
 */
#pragma once
// An installation in a temporary folder: drive C: mapped to it, Ulvenor in
// C:\Program Files\Marbrin\AddIns\Ulvenor with its shipped resources, its
// settings folder C:\Users\Public\Documents\Marbrin\AddIns\Ulvenor (Ulvenor.ini),
// marbrin.cfg in C:\Users\Public\Documents\Marbrin, the job database
// C:\Data\Jobs.mdb made from host/jobdb.sql, a registry file, Torvo
// installations, and a scripted prompter.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMap>

#include "lib/clsResStrs.h"
#include "lib/mdlProperties.h"
#include "machines/Ulvenor.h"
#include "machines/mdlMachine.h"
#include "platform/dao/Dao.h"
#include "platform/fs/HostPath.h"
#include "platform/testkit/TestKit.h"
#include "platform/testkit/BuildPaths.h"

class UlvenorFixture : public ::testing::Test {
protected:
    testkit::TempDir dir;
    // Host folder that drive C: maps to; it must be declared after dir because members are
    // initialised in declaration order.
    QString c = dir.Mkdir("c");
    // CommonDocuments points into the mapped C:, where settingsDir, cfg and machineIni lie.
    testkit::PlatformSettings settings{dir, "[Drives]\nC=" + c + "\n[Folders]\nCommonDocuments=C:\\Users\\Public\\Documents\n"};
    testkit::ScriptedPrompterScope prompter;
    // These are suite paths on the mapped drive, not host paths; Host converts them when a host
    // file is needed.
    const QString install = "C:\\Program Files\\Marbrin\\AddIns\\Ulvenor";
    const QString settingsDir = "C:\\Users\\Public\\Documents\\Marbrin\\AddIns\\Ulvenor";
    const QString layoutDir = settingsDir + "\\Layout\\";
    const QString cfg = "C:\\Users\\Public\\Documents\\Marbrin\\marbrin.cfg";
    const QString machineIni = "C:\\Users\\Public\\Documents\\Marbrin\\Machine.ini";
    const QString dbName = "C:\\Data\\Jobs.mdb";

    // Cfg writes DbName before MakeDatabase creates that file; Registry({}) leaves only the
    // Marbrin key, with no machines.
    void SetUp() override {
        mdlProperties::SetExeNameOverride("Ulvenor");
        mdlProperties::SetAddInPathOverride(install);
        mdlProperties::ResetStartUpChecks();
        machines::UseProgramOptions();
        InstallResources();
        dir.WriteAnsi("c/Users/Public/Documents/Marbrin/AddIns/Ulvenor/Ulvenor.ini", "[Ulvenor]\nCountry=044\n");
        Cfg("");
        MakeDatabase();
        Registry({});
    }
    // The options and mdlMachine::Program() are program-wide, so without these resets one test's
    // settings would carry into the next.
    void TearDown() override {
        dao::CloseIdleConnections();
        mdlProperties::SetExeNameOverride({});
        mdlProperties::SetAddInPathOverride({});
        mdlProperties::SetHostIniFile({});
        mdlProperties::ResetStartUpChecks();
        mdlProperties::GetOptions() = mdlProperties::Options();
        mdlMachine::Program() = mdlMachine::Settings();
    }

    QString Host(const QString& suitePath) const { return fs::HostPath(suitePath); }

    // The shipped ResStr, ResPic and ResHelp files beside the program.
    void InstallResources() {
        const QString src = testkit::SourceDir() + "/resources/Ulvenor";
        const QString dst = dir.Mkdir("c/Program Files/Marbrin/AddIns/Ulvenor");
        QDirIterator it(src, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString f = it.next();
            // mid(src.size()) keeps the part after the source root, starting with '/', so
            // subfolders are rebuilt under dst; mkpath runs first because QFile::copy does not
            // create folders.
            const QString to = dst + f.mid(src.size());
            QDir().mkpath(QFileInfo(to).path());
            QFile::copy(f, to);
        }
    }
    // marbrin.cfg: [MARBRIN] DbName plus the given lines; settings read again.
    void Cfg(const QString& more) {
        // DbName is always written first, so every Cfg call keeps the job database, and
        // ReadSettings makes the new values visible at once.
        dir.WriteAnsi("c/Users/Public/Documents/Marbrin/marbrin.cfg", "[MARBRIN]\nDbName=" + dbName + "\n" + more);
        mdlMachine::ReadSettings();
    }
    void MakeDatabase() {
        dir.Mkdir("c/Data");
        QFile f(testkit::SourceDir() + "/host/jobdb.sql");
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        auto db = dao::DBEngine().CreateDatabase(dbName);
        // The whole script runs in one sqlite3_exec call; a failed ASSERT here ends only
        // MakeDatabase, and SetUp goes on.
        ASSERT_EQ(sqlite3_exec(db->Handle(), f.readAll().constData(), nullptr, nullptr, nullptr), SQLITE_OK);
        db->Close();
    }
    // A connection is opened and closed for each call, so none stays open between a test's steps.
    void Exec(const QString& sql, const QList<rt::Variant>& params = {}) {
        auto db = dao::DBEngine().OpenDatabase(dbName);
        db->Execute(sql, params);
        db->Close();
    }
    // Name and call are bound; the folders derive from the name, e.g. "Laser" gives D:\Jobs\Laser
    // and D:\Nc\Laser, and DirectoryType is always 0. more and moreValues are spliced into the
    // text, so each must start with ", ".
    void DbMachine(const QString& name, const QString& call, const QString& more = {}, const QString& moreValues = {}) {
        Exec("INSERT INTO MACHINE (Machine, TorvoCall, TorvoDirectory, NcDirectory, DirectoryType" + more +
                 ") VALUES (?, ?, ?, ?, 0" + moreValues + ")",
             {name, call, "D:\\Jobs\\" + name, "D:\\Nc\\" + name});
    }
    void DbJob(const QString& file, const QString& machine) {
        Exec("INSERT INTO DATA (Filename, Machine) VALUES (?, ?)", {file, machine});
    }
    // "name|value" pairs of one query's rows, "|"-joined per row.
    QStringList Rows(const QString& sql) {
        QStringList out;
        auto db = dao::DBEngine().OpenDatabase(dbName);
        auto rs = db->OpenRecordset(sql, dao::dbOpenSnapshot);
        while (!rs->EOF_()) {
            QStringList cells;
            for (int i = 0; i < rs->GetFields().Count(); ++i) {
                rt::Variant v = rs->Fields(i).Value();
                // Null cells show as "<null>", so a row Laser and Null gives "Laser|<null>".
                cells << (v.IsNull() ? QString("<null>") : v.ToString());
            }
            out << cells.join('|');
            rs->MoveNext();
        }
        rs->Close();
        db->Close();
        return out;
    }
    // Registry machines under HKLM\SOFTWARE\WOW6432Node\Vendrel\Marbrin:
    // name -> "Value=text" lines.
    void Registry(const QMap<QString, QStringList>& machines, const QString& extra = {}) {
        QString t = "REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\WOW6432Node\\Vendrel\\Marbrin]\r\n";
        for (auto it = machines.begin(); it != machines.end(); ++it) {
            t += "\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\WOW6432Node\\Vendrel\\Marbrin\\" + it.key() + "]\r\n";
            for (const QString& line : it.value()) {
                const qsizetype eq = line.indexOf('=');
                QString v = line.mid(eq + 1);
                // Backslashes are doubled before the quotes are escaped, so the backslash added to
                // a quote is not doubled again; C:\T5 becomes "C:\\T5".
                v.replace("\\", "\\\\").replace("\"", "\\\"");
                t += "\"" + line.left(eq) + "\"=\"" + v + "\"\r\n";
            }
        }
        dir.Write("registry.reg", (t + extra).toLatin1());
    }
    // A Torvo installation with Support\release.ver (empty lines: no file).
    void Torvo(const QString& rel, const QString& releaseLines) {
        dir.Mkdir("c/" + rel + "/bin");
        // With empty lines, only bin is made: an installation without release.ver, as T8 uses.
        if (!releaseLines.isEmpty()) dir.WriteAnsi("c/" + rel + "/Support/release.ver", releaseLines);
    }
    QStringList Boxes() {
        QStringList out;
        for (const auto& s : prompter->shown) out << s.title + " | " + s.text;
        return out;
    }
};
