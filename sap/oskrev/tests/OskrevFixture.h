/*
 * Gives each Oskrev test a fresh installation and helpers that read back what a run did. The
 * members are built in declaration order: the temporary folder, the host folder "c" that the
 * platform settings map drive C: to, and a scripted prompter that records every box instead of
 * showing it. SetUp writes the configuration, creates the job database with one job in state 5 and
 * lays out the NC files. After oskrev::Main has run, the helpers query the database, the export
 * folder and the recorded boxes. TearDown closes idle connections and resets the process-wide
 * overrides so they do not carry into the next test.
 */
#pragma once
// An installation in a temporary folder: drive C: mapped to it, Oskrev in
// C:\Program Files\Marbrin\AddIns\Oskrev, the manager configuration file in
// C:\Users\Public\Documents\Marbrin (written in lower case), the job
// database C:\Data\Jobs.mdb with job 2000 of order 4711 in state 5, its NC
// files in C:\NC\M1 and the export folder C:\Export.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "host/jobdb.h"
#include "lib/mdlProperties.h"
#include "platform/dao/Dao.h"
#include "platform/testkit/TestKit.h"
#include "sap/oskrev/mdlOskrev.h"

class OskrevFixture : public ::testing::Test {
protected:
    testkit::TempDir dir;
    QString c = dir.Mkdir("c");
    // windir names a different folder than SystemRoot, so the copy path checks can be tested
    // against both places.
    testkit::PlatformSettings settings{dir, "[Drives]\nC=" + c +
                                                "\n[Folders]\nCommonDocuments=C:\\Users\\Public\\Documents\n"
                                                "[Environment]\nSystemDrive=C:\nSystemRoot=C:\\Windows\nwindir=C:\\WINNT\n"
                                                "[Database]\nBusyTimeout=100\n"};
    testkit::ScriptedPrompterScope prompter;
    const QString dbName = "C:\\Data\\Jobs.mdb";
    const QString transfer =
        "/Cmd 0 /Filename 2000 /RNR 4711 /FTYP MANUELL /Machine M1 /Dir C:\\NC /Exp C:\\Export /Filter .nc;.h";
    const QString complete = "/Cmd 1 /Filename 2000 /RNR 4711 /FTYP MANUELL";

    void SetUp() override {
        mdlProperties::SetExeNameOverride("Oskrev");
        mdlProperties::SetAddInPathOverride("C:\\Program Files\\Marbrin\\AddIns\\Oskrev");
        mdlProperties::GetOptions().createSettingsFolder = false;
        // WINNT exists so a path through ".." can resolve into it, and WindowsOld exists so a
        // folder that only begins like C:\Windows can be tested.
        for (const char* d : {"c/Data", "c/NC/M1", "c/Export", "c/Windows/System32", "c/WINNT", "c/WindowsOld"}) dir.Mkdir(d);
        Config("[MARBRIN]\nDbName=" + dbName + "\nOpenRecordsetOptions=0\n");
        host::CreateJobDatabase(dir.File("c/Data/Jobs.mdb"));
        Exec("INSERT INTO DATA (Filename, Machine) VALUES ('2000', 'M1')");
        // ElecId starts as AUTO; a confirmed AUTO transfer is expected to rewrite it to MANUELL.
        Exec("INSERT INTO Electrode (Filename, ElecId) VALUES ('2000', 'AUTO')");
        // Integer01 holds the job state, and 5 is the state from which a transfer is accepted.
        Exec("INSERT INTO Extra (Filename, Integer01) VALUES ('2000', 5)");
        // Each file holds its own name, so a test can tell which source landed in the export
        // folder. The file 2000.txt matches only a ".*" item, and 20001.nc matches none, because
        // each pattern is "2000" followed by the filter item.
        for (const char* f : {"2000.nc", "2000.h", "2000.txt", "20001.nc"}) dir.WriteAnsi(QString("c/NC/M1/") + f, f);
        // Lets a run show boxes that have no queued answer, such as the information boxes that the
        // refusal tests expect.
        prompter->AllowUnexpected(true);
    }
    void TearDown() override {
        dao::CloseIdleConnections();
        mdlProperties::SetExeNameOverride({});
        mdlProperties::SetAddInPathOverride({});
        mdlProperties::GetOptions() = mdlProperties::Options();
    }
    // The name is written in lower case, so the lookup of Marbrin.cfg must not depend on letter
    // case.
    void Config(const QString& text) { dir.WriteAnsi("c/Users/Public/Documents/Marbrin/marbrin.cfg", text); }
    void Exec(const QString& sql, const dao::Params& p = {}) {
        // Each helper opens and closes its own connection, so no handle of the test stays open
        // while Main works on the database.
        auto db = dao::DBEngine().OpenDatabase(dbName);
        db->Execute(sql, p);
        db->Close();
    }
    QStringList Rows(const QString& sql) {
        auto db = dao::DBEngine().OpenDatabase(dbName);
        auto rs = db->OpenRecordset(sql, dao::dbOpenSnapshot);
        QStringList out;
        while (!rs->EOF_()) {
            QStringList cols;
            for (int i = 0; i < rs->GetFields().Count(); ++i) cols << rs->Fields(i).Value().ToString();
            out << cols.join('|');
            rs->MoveNext();
        }
        db->Close();
        return out;
    }
    QStringList Status() { return Rows("SELECT RNR, Status, Kennung FROM Status ORDER BY rowid"); }
    // Without an Extra row, value(0) gives an empty string.
    QString State() { return Rows("SELECT Integer01 FROM Extra WHERE Filename = '2000'").value(0); }
    QStringList Exported() { return QDir(dir.File("c/Export")).entryList(QDir::Files, QDir::Name); }
    // The boxes shown, "title|text" each.
    QStringList Boxes() {
        QStringList out;
        for (const auto& s : prompter->shown) out << s.title + "|" + s.text;
        return out;
    }
    int Style(int i) { return prompter->shown.value(i).style; }
};
