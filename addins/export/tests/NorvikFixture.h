/*
 * Test base for the Norvik export. SetUp lays out the folders, the host settings file, job J with
 * its source files, and both target databases with machine rows. It also resets the add-in state
 * and AddInValues and selects a.nc, b.nc and c.nc. Helpers rewrite the host or add-in settings,
 * change the selection, open a grid on a job, and read results back: single rows, row counts, file
 * existence, the lines of a data file, and the texts of the shown boxes. TearDown clears the state
 * and overrides before the base class tears down.
 */
#pragma once
// Norvik installed on drive D: of a temporary drive table: the source job
// database D:\db\jobs.db with job J (three NC files and a picture in
// D:\src), the host settings file D:\cfg\Marbrin.ini, an export target of
// each schema under D:\Export and the add-in's settings file
// D:\Docs\Marbrin\AddIns\Norvik\Norvik.ini.
#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>

#include "addins/export/mdlMain.h"
#include "host/HostData.h"
#include "host/HostGrid.h"
#include "host/jobdb.h"
#include "lib/IFace.h"
#include "lib/mdlProperties.h"
#include "lib/tests/JobDbFixture.h"
#include "platform/rt/Collection.h"
#include "platform/testkit/TestKit.h"

class NorvikFixture : public JobDbFixture {
protected:
    // Records each message box; SetUp lets boxes that no script expects pass, so tests inspect
    // them afterwards instead of scripting answers.
    testkit::ScriptedPrompterScope prompter;
    const QString hostIni = QStringLiteral("D:\\cfg\\Marbrin.ini");
    const QString settingsIni = QStringLiteral("D:\\Docs\\Marbrin\\AddIns\\Norvik\\Norvik.ini");
    const QString current = QStringLiteral("D:\\Export\\current.mdb");
    const QString old = QStringLiteral("D:\\Export\\old.mdb");
    // Only set by OpenGrid; TearDown releases it before closing idle connections.
    std::shared_ptr<host::HostGrid> grid;

    void SetUp() override {
        JobDbFixture::SetUp();
        prompter->AllowUnexpected(true);
        // Points the documents folder at D:\Docs, under which settingsIni lies.
        settings.Append(QStringLiteral("[Folders]\nCommonDocuments=D:\\Docs\n"));
        // The exe name Norvik makes GetIniFile end in Norvik.ini.
        mdlProperties::SetExeNameOverride(QStringLiteral("Norvik"));
        mdlProperties::SetAddInPathOverride(QStringLiteral("D:\\Apps\\Marbrin\\AddIns\\Norvik"));
        dir.Mkdir(QStringLiteral("d/Apps/Marbrin/AddIns/Norvik"));
        dir.Mkdir(QStringLiteral("d/Docs/Marbrin/AddIns/Norvik"));
        dir.Mkdir(QStringLiteral("d/Export"));
        Marbrin(dbName);
        Machine(QStringLiteral("M1"), QStringLiteral("D:\\jobs"), QStringLiteral("D:\\nc"));
        // Name is only blanks, so tests can see blank text stored as Null. DrawingDate (2024) and
        // DncTime (2023) differ, so the year shows which field fed the target.
        Job(QStringLiteral("J"), QStringLiteral("M1"),
            {{"ProgramNumber", "P-J"},
             {"DataType", rt::Variant::Integer(3)},
             {"Programmer", "alice"},
             {"Author", "bob"},
             {"Material", "S235"},
             {"Name", "   "},
             {"LastEditDate", "2024-05-06 07:08:09"},
             {"DrawingDate", "2024-01-02 00:00:00"},
             {"DncTime", "2023-12-31 00:00:00"},
             {"Text01", "t1"},
             {"ElecFurtherPos", "fp"}});
        // J.BMP is written to disk but is not in the default selection; tests that want the
        // picture pass it to Files.
        for (const char* f : {"a.nc", "b.nc", "c.nc", "J.BMP"})
            dir.Write(QStringLiteral("d/src/") + QLatin1String(f), QByteArray("data of ") + f);
        host::CreateJobDatabase(current);
        host::CreateOldJobDatabase(old);
        {
            auto db = dao::DBEngine().OpenDatabase(old);
            // OM's job folder ends in a backslash while its NC folder does not, so path joining is
            // exercised both ways. Machine "0" is what an empty machine argument maps to.
            db->Execute(QStringLiteral("INSERT INTO NC_MACHINE (machine, torvodirectory, ncdirectory) VALUES (?, ?, ?)"),
                        {QStringLiteral("OM"), QStringLiteral("D:\\old\\jobs\\"), QStringLiteral("D:\\old\\nc")});
            db->Execute(QStringLiteral("INSERT INTO NC_MACHINE (machine, torvodirectory, ncdirectory) VALUES (?, ?, ?)"),
                        {QStringLiteral("0"), QStringLiteral("D:\\old0\\jobs"), QStringLiteral("D:\\old0\\nc")});
            db->Close();
        }
        {
            auto db = dao::DBEngine().OpenDatabase(current);
            // C1 has DirectoryType 1 and file extensions. C0 has a Null DirectoryType and none.
            db->Execute(QStringLiteral("INSERT INTO MACHINE (Machine, DirectoryType, TorvoDirectory, NcDirectory, "
                                       "TorvoFileExtension, NcFileExtension, DatFileExtension) VALUES (?, ?, ?, ?, ?, ?, ?)"),
                        {QStringLiteral("C1"), rt::Variant::Integer(1), QStringLiteral("D:\\cur\\jobs"),
                         QStringLiteral("D:\\cur\\nc"), QStringLiteral("job"), QStringLiteral("nc"), QStringLiteral("dat")});
            db->Execute(
                QStringLiteral("INSERT INTO MACHINE (Machine, DirectoryType, TorvoDirectory, NcDirectory) VALUES (?, ?, ?, ?)"),
                {QStringLiteral("C0"), rt::Variant::Null(), QStringLiteral("D:\\cur0\\jobs"), QStringLiteral("D:\\cur0\\nc")});
            db->Close();
        }
        // The host state and AddInValues are process-wide, so each test starts from fresh values.
        addin::AddInState() = addin::State();
        addin::AddInState().IniFile = hostIni;
        addin::AddInState().FileName = QStringLiteral("J");
        Norvik::Values() = Norvik::AddInValues();
        Norvik::Values().settingsFile = settingsIni;
        Files({QStringLiteral("D:\\src\\a.nc"), QStringLiteral("D:\\src\\b.nc"), QStringLiteral("D:\\src\\c.nc")});
    }
    void TearDown() override {
        addin::AddInState() = addin::State();
        grid.reset();
        dao::CloseIdleConnections();
        mdlProperties::SetExeNameOverride({});
        mdlProperties::SetAddInPathOverride({});
        JobDbFixture::TearDown();
    }
    // The extra lines go right after the [MARBRIN] keys, so they stay in that section.
    // OpenRecordsetOptions=512 is the host value that the add-in must not pick up. Passing ""
    // leaves DbNameCurrent empty.
    void Marbrin(const QString& dbCurrent, const QString& extra = {}) {
        dir.WriteAnsi(QStringLiteral("d/cfg/Marbrin.ini"),
                      QStringLiteral("[MARBRIN]\nDbName=%1\nDbNameCurrent=%2\nOpenRecordsetOptions=512\nUserId=tester\n"
                                     "Country=44\nSubFolderJob=JOB1;JOB2\\deep\nSubFolderNc=NCSUB\n")
                              .arg(dbName, dbCurrent) +
                          extra +
                          QStringLiteral("\n[HostGrid]\nFilename=File name;1;0\nProgramNumber=Program number;1;1\n"
                                         "Machine=Machine;1;2\nMachineset=Machine set;1;3\nMaterial=Material;1;4\n"
                                         "Programmer=Programmer;1;5\n"));
        mdlProperties::SetHostIniFile(hostIni);
    }
    void Settings(const QString& text) { dir.WriteAnsi(QStringLiteral("d/Docs/Marbrin/AddIns/Norvik/Norvik.ini"), text); }
    // Replaces the selection the export copies from.
    void Files(const QStringList& paths) {
        addin::AddInState().CSelFiles = rt::Variant(rt::ObjectPtr(host::MakeSelFiles(paths)));
    }
    void OpenGrid(const QString& job) {
        auto db = dao::DBEngine().OpenDatabase(dbName);
        grid = host::HostGrid::Open(db, host::ReadGridLayout(hostIni));
        grid->SetBookmark(job);
        addin::AddInState().SSDBGrid = rt::Variant(rt::ObjectPtr(grid));
    }
    // One row of a target as name=value texts (Null as "<null>").
    QMap<QString, QString> Row(const QString& db, const QString& table, const QString& key) {
        QMap<QString, QString> out;
        auto d = dao::DBEngine().OpenDatabase(db);
        auto rs = d->OpenRecordset(QStringLiteral("SELECT * FROM %1 WHERE filename = ?").arg(table), {key}, dao::dbOpenSnapshot);
        if (!rs->EOF_())
            for (dao::Field& f : rs->GetFields())
                out[f.Name().toLower()] = f.Value().IsNull() ? QStringLiteral("<null>") : rt::CStr(f.Value());
        rs->Close();
        d->Close();
        return out;
    }
    int Rows(const QString& db, const QString& table) {
        auto d = dao::DBEngine().OpenDatabase(db);
        auto rs = d->OpenRecordset(QStringLiteral("SELECT Count(*) FROM %1").arg(table), dao::dbOpenSnapshot);
        const int n = rs->Fields(0).Value().ToLong();
        rs->Close();
        d->Close();
        return n;
    }
    bool Exists(const QString& rel) const { return QFileInfo::exists(d + u'/' + rel); }
    // Data files are read as Latin-1 and split on CRLF, with empty lines dropped. A missing file
    // gives an empty list, so comparisons fail rather than throw.
    QStringList Lines(const QString& rel) const {
        QFile f(d + u'/' + rel);
        if (!f.open(QIODevice::ReadOnly)) return {};
        return QString::fromLatin1(f.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    }
    // Texts of every box shown since the prompter's list was last cleared.
    QStringList Shown() {
        QStringList out;
        for (const auto& s : prompter->shown) out << s.text;
        return out;
    }
};
