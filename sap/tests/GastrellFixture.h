/*
 * Builds a throwaway installation for each test inside a temporary folder that the platform
 * settings map to drive C:, and gives the tests helpers to fill it and read it back. SetUp copies
 * the resources, links the torvo binary, makes the folders and the job database, sets
 * NCSUITE_TORVO_RECORD to a record file and writes a first Gastrell.ini. Each test then adds
 * machines, orders and answer scripts, calls RunImport, and checks the database with Rows, the
 * record with CommandFiles and the daily log with Log. TearDown closes idle connections and resets
 * the process-wide overrides, current folder and log file, so the next test starts over.
 */
#pragma once
// An installation in a temporary folder: drive C: mapped to it, Gastrell in
// C:\Program Files\Marbrin\AddIns\Gastrell with its texts, bin/torvo as
// C:\Program Files\Marbrin\torvo, the settings file in
// C:\Users\Public\Documents\Marbrin\AddIns\Gastrell, the job database
// C:\Data\Jobs.mdb from host/jobdb.sql, Torvo's exchange folders
// C:\Torvo\Jobs and C:\Torvo\Nc and the watched folder C:\Sap\In.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMap>

#include "lib/clsResStrs.h"
#include "lib/mdlProperties.h"
#include "platform/dao/Dao.h"
#include "platform/fs/HostPath.h"
#include "platform/testkit/TestKit.h"
#include "sap/frmMain.h"
#include "sap/mdlGastrell.h"
#include "platform/testkit/BuildPaths.h"

class GastrellFixture : public ::testing::Test {
protected:
    testkit::TempDir dir;
    QString c = dir.Mkdir("c");
    testkit::PlatformSettings settings{dir, "[Drives]\nC=" + c + "\n[Folders]\nCommonDocuments=C:\\Users\\Public\\Documents\n"};
    testkit::ScriptedPrompterScope prompter;
    const QString install = "C:\\Program Files\\Marbrin\\AddIns\\Gastrell";
    // The settings folder relative to the temporary folder, matching C:\Users\Public\Documents
    // plus the add-in path, for writes made through dir.
    const QString settingsRel = "c/Users/Public/Documents/Marbrin/AddIns/Gastrell";
    const QString dbName = "C:\\Data\\Jobs.mdb";
    // Path of the record file the torvo binary writes; it exists only once that binary has been
    // started, which several tests check.
    QString record;
    // More [MARBRIN] lines of the next Settings call.
    QString marbrin;

    void SetUp() override {
        mdlProperties::SetExeNameOverride("Gastrell");
        mdlProperties::SetAddInPathOverride(install);
        const QString build = testkit::BuildDir();
        const QString src = testkit::SourceDir() + "/resources/Gastrell";
        const QString dst = dir.Mkdir("c/Program Files/Marbrin/AddIns/Gastrell");
        // Copies every resource file and keeps its subfolder layout below the install folder.
        QDirIterator it(src, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString f = it.next();
            const QString to = dst + f.mid(src.size());
            QDir().mkpath(QFileInfo(to).path());
            QFile::copy(f, to);
        }
        QFile::link(build + "/bin/torvo", c + "/Program Files/Marbrin/torvo");
        // C:\Jobs and C:\Nc are the roots under which Machine() puts each machine's own job and NC
        // folder.
        for (const char* d : {"c/Data", "c/Torvo/Jobs", "c/Torvo/Nc", "c/Sap/In", "c/Jobs", "c/Nc"}) dir.Mkdir(d);
        dir.Mkdir(settingsRel);
        MakeDatabase();
        record = dir.File("torvo.rec");
        qputenv("NCSUITE_TORVO_RECORD", record.toLocal8Bit());
        // No script is set by default; tests that need other answers call Script.
        qunsetenv("NCSUITE_TORVO_SCRIPT");
        // Writes the ini before any test runs, so even a test that never calls Settings has
        // folders and pauses configured.
        Settings("");
        // Prompts that no test expects do not fail the test by themselves; tests that must see
        // none check prompter->shown.
        prompter->AllowUnexpected(true);
    }
    void TearDown() override {
        // Closes the pooled connections to Jobs.mdb before the temporary folder is removed with
        // dir.
        dao::CloseIdleConnections();
        qunsetenv("NCSUITE_TORVO_RECORD");
        qunsetenv("NCSUITE_TORVO_SCRIPT");
        // ChangeDir and the import move the current folder into the temporary tree, which is about
        // to be deleted.
        QDir::setCurrent(QDir::tempPath());
        mdlProperties::SetExeNameOverride({});
        mdlProperties::SetAddInPathOverride({});
        mdlProperties::SetHostIniFile({});
        mdlProperties::GetOptions() = mdlProperties::Options();
        gastrell::SetLogFile({});
    }

    // Gastrell.ini with the folders above, short pauses, and more lines
    // (sections after [Values] are given whole).
    void Settings(const QString& values, const QString& sap = "FolderPaths=C:\\Sap\\In\n", const QString& more = "") {
        // The extra marbrin lines go after Country inside [MARBRIN]. More is appended after the
        // values, so whole later sections can be added.
        dir.WriteAnsi(settingsRel + "/Gastrell.ini",
                      "[MARBRIN]\nDbName=" + dbName + "\nCountry=044\n" + marbrin + "[SAP]\n" + sap +
                          "[TORVO]\nDirJob=C:\\Torvo\\Jobs\nDirNc=C:\\Torvo\\Nc\nTimeOut=20000\nSleepAfterTorvoStart=20\n"
                          "SleepAfterTorvoCmd=20\n[Values]\n" +
                          values + more);
        // Every call ends by starting the program again, so a second Settings call in a test takes
        // effect.
        gastrell::StartProgram();
    }
    void MakeDatabase() {
        QFile f(testkit::SourceDir() + "/host/jobdb.sql");
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        auto db = dao::DBEngine().CreateDatabase(dbName);
        // Uses raw sqlite3_exec because the schema file holds many statements in one string. An
        // ASSERT here returns only from this helper.
        ASSERT_EQ(sqlite3_exec(db->Handle(), f.readAll().constData(), nullptr, nullptr, nullptr), SQLITE_OK);
        db->Close();
    }
    void Exec(const QString& sql, const dao::Params& p = {}) {
        // Each helper opens and closes its own connection, so nothing stays open while the import
        // runs.
        auto db = dao::DBEngine().OpenDatabase(dbName);
        db->Execute(sql, p);
        db->Close();
    }
    QStringList Rows(const QString& sql, const dao::Params& p = {}) {
        auto db = dao::DBEngine().OpenDatabase(dbName);
        auto rs = db->OpenRecordset(sql, p, dao::dbOpenSnapshot);
        QStringList out;
        while (!rs->EOF_()) {
            QStringList cols;
            // Columns are joined with '|' into one string per row, e.g. "4711|3"; an empty value
            // leaves an empty field, as in "|3".
            for (int i = 0; i < rs->GetFields().Count(); ++i) cols << rs->Fields(i).Value().ToString();
            out << cols.join('|');
            rs->MoveNext();
        }
        db->Close();
        return out;
    }
    // A machine that Torvo programs for (order 0: not an order machine).
    void Machine(const QString& name, int order,
                 const QString& call = "\"$(AppPath)\\torvo.exe\" -D \"C:\\Torvo\\Jobs\" -S $(FileName) -C $(Country)") {
        // Machineextra01 holds the order; the job and NC folders become C:\Jobs\<name> and
        // C:\Nc\<name>, with the file extensions vdm and nc.
        Exec(
            "INSERT INTO MACHINE (Machine, DirectoryType, Machineextra01, TorvoCall, TorvoDirectory, NcDirectory, "
            "TorvoFileExtension, NcFileExtension) VALUES (?, 0, ?, ?, ?, ?, 'vdm', 'nc')",
            {name, rt::Variant::Integer(static_cast<int16_t>(order)), call, "C:\\Jobs\\" + name, "C:\\Nc\\" + name});
    }
    // An order: ready marker and XML in the watched folder.
    void Order(const QString& base, const QString& confNo, const QString& extra = "", bool marker = true) {
        // Each order has one MATNR of "MAT-" plus the number, one CONF_NO and one LT_KONFI row;
        // extra is inserted just before </ORDER>.
        dir.WriteAnsi("c/Sap/In/" + base + ".xml",
                      "<?xml version=\"1.0\"?>\n<ORDER>\n <LT_HEADER><item><MATNR>MAT-" + confNo +
                          "</MATNR></item></LT_HEADER>\n <LT_VORGANG><item><CONF_NO>" + confNo +
                          "</CONF_NO></item></LT_VORGANG>\n <LT_KONFI><item><ATNAM>COLOR</ATNAM><ATBEZ>Colour</ATBEZ>"
                          "<ATWRT>RED</ATWRT></item></LT_KONFI>\n" +
                          extra + "</ORDER>\n");
        // The marker is written after the XML, so the order is complete once the marker exists.
        if (marker) dir.WriteAnsi("c/Sap/In/" + base + ".rdy", "");
    }
    void Script(const QString& text) {
        const QString f = dir.WriteAnsi("torvo.ini", text);
        qputenv("NCSUITE_TORVO_SCRIPT", f.toLocal8Bit());
    }
    bool RunImport() {
        gastrell::RunHost host;
        return gastrell::DsImport(host);
    }
    bool Exists(const QString& rel) const { return QFile::exists(dir.File(rel)); }
    // The command files the stand-in read, one per run.
    QList<QByteArray> CommandFiles() const {
        // The record holds "cmdfile: <n> ..." followed by n bytes of file. E.g. "cmdfile: 42 x\n"
        // gives the next 42 bytes. Skipping past the body keeps text inside a command file from
        // being read as a header.
        QList<QByteArray> out;
        const QByteArray rec = testkit::ReadAll(record);
        int at = 0;
        while ((at = rec.indexOf("cmdfile: ", at)) >= 0) {
            const int nl = rec.indexOf('\n', at);
            const int n = rec.mid(at + 9, nl - at - 9).split(' ').value(0).toInt();
            out << rec.mid(nl + 1, n);
            at = nl + 1 + n;
        }
        return out;
    }
    QString Log() const {
        QDir d(dir.File(settingsRel));
        const QStringList logs = d.entryList({"Gastrell_*.log"});
        // Takes the first Gastrell_*.log in the settings folder; with none, the result is an empty
        // string.
        return logs.isEmpty() ? QString() : testkit::ReadAnsi(d.filePath(logs.first()));
    }
};
