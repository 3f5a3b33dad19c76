/*
 * Sets up an installed transfer import add-in for tests in a temporary folder that serves as drive
 * D. SetUp ships the add-in's resources, writes the host settings, creates the job database with
 * machines M1 to M3 of kinds 1 to 3, and writes the add-in's [General] settings; TearDown resets
 * the add-in state, closes every database and clears the path and option overrides. Helpers seed
 * transfer rows, existing jobs and source files, and OpenHost puts a host grid and data object
 * into AddInState for the window to use. Value, Bytes, Boxes, RowText and RowOf read back database
 * values, files, shown prompts and grid rows.
 */
#pragma once
// An installation of the transfer import add-in in a temporary drive table:
// the add-in in D:\Apps\AddIns\Selvath with its shipped texts and pictures,
// its settings file, a job database with machines of several kinds, the
// host settings file, the PDM source folder D:\Pdm and the host grid and
// data control.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "addins/transfer/IFace.h"
#include "addins/transfer/frmErp.h"
#include "host/HostData.h"
#include "host/HostGrid.h"
#include "host/jobdb.h"
#include "lib/IFace.h"
#include "lib/clsFso.h"
#include "lib/clsRsData.h"
#include "lib/mdlIniFile.h"
#include "lib/mdlProperties.h"
#include "lib/mdlPropertiesAddIn.h"
#include "platform/dao/Dao.h"
#include "platform/fs/HostPath.h"
#include "platform/rt/Prompter.h"
#include "platform/testkit/TestKit.h"
#include "platform/ui/Grid.h"
#include "platform/testkit/BuildPaths.h"

class TransferFixture : public ::testing::Test {
public:
    testkit::TempDir dir;
    // d is the real folder behind drive D; settings maps D: to it, so suite paths such as D:\Pdm
    // reach the temp tree through fs::HostPath.
    QString d = dir.Mkdir(QStringLiteral("d"));
    testkit::PlatformSettings settings{
        dir, QStringLiteral("[Drives]\nD=") + d +
                 QStringLiteral("\n[Folders]\nCommonDocuments=D:\\Docs\n[Environment]\nSystemDrive=C:\n")};
    testkit::ScriptedPrompterScope prompter;
    const QString install = QStringLiteral("D:\\Apps\\AddIns\\Selvath");
    const QString hostIni = QStringLiteral("D:\\Marbrin\\Marbrin.ini");
    const QString dbName = QStringLiteral("D:\\Marbrin\\Jobs.mdb");
    QString ini;
    std::shared_ptr<host::HostGrid> grid;
    dao::DatabasePtr hostDb;

    void SetUp() override {
        mdlProperties::SetExeNameOverride(QStringLiteral("Selvath"));
        mdlProperties::SetAddInPathOverride(install);
        // The options are reset before the add-in's own are applied, so state from an earlier test
        // does not carry over.
        mdlProperties::GetOptions() = mdlProperties::Options();
        Selvath::UseAddInOptions();
        mdlProperties::SetIniFile({});
        for (const char* f : {"ResStr/Selvath.044", "ResPic/tb_24x24.bmp"}) Ship(QLatin1String(f));
        dir.Mkdir(QStringLiteral("d/Marbrin"));
        dir.Mkdir(QStringLiteral("d/Pdm"));
        // An empty extra gives the base host settings: DbName points at the test database, the
        // user is tester, and Country 044 matches the shipped ResStr/Selvath.044.
        HostIni(QString());
        host::CreateJobDatabase(dbName);
        Machine(QStringLiteral("M1"), 1);
        Machine(QStringLiteral("M2"), 2);
        Machine(QStringLiteral("M3"), 3);
        mdlProperties::SetHostIniFile(hostIni);
        // The add-in's settings path is read only after the host settings file is set.
        ini = mdlProperties::GetIniFile();
        Settings(QStringLiteral("Folder=D:\\Pdm\nCopy=1\n"));
        mdlProperties::GetFso().SetFsoActive(true);
    }
    void TearDown() override {
        // AddInState is cleared before grid is reset, so the grid is released only once the
        // state's Variants no longer hold it.
        addin::AddInState() = addin::State();
        grid.reset();
        if (hostDb) hostDb->Close();
        hostDb.reset();
        // Both the host connection and the add-in's job database are closed, then idle connections
        // are dropped, leaving no database held open into the next test.
        if (Selvath::JobDatabase()) Selvath::JobDatabase()->Close();
        Selvath::JobDatabase().reset();
        dao::CloseIdleConnections();
        // Restores file operations in case a test switched them off.
        mdlProperties::GetFso().SetFsoActive(true);
        mdlProperties::SetIniFile({});
        mdlProperties::SetHostIniFile({});
        mdlProperties::SetExeNameOverride({});
        mdlProperties::SetAddInPathOverride({});
        mdlProperties::GetOptions() = mdlProperties::Options();
    }

    QString Host(const QString& suitePath) const { return fs::HostPath(suitePath); }
    void Ship(const QString& rel) {
        const QString src = testkit::SourceDir() + QStringLiteral("/resources/Selvath/") + rel;
        QFile f(src);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << src.toStdString();
        dir.Write(QStringLiteral("d/Apps/AddIns/Selvath/") + rel, f.readAll());
    }
    void HostIni(const QString& extra) {
        dir.WriteAnsi(QStringLiteral("d/Marbrin/Marbrin.ini"),
                      QStringLiteral("[MARBRIN]\nDbName=%1\nOpenRecordsetOptions=0\nUserId=tester\nCountry=044\n"
                                     "KeyValueUpperAndLowerCase=0\n\n[HostGrid]\nFilename=File name;1;0\n"
                                     "Machine=Machine;1;1\nName=Name;1;2\n")
                              .arg(dbName) +
                          extra);
    }
    // Selvath.ini: [General] with the given lines.
    void Settings(const QString& general) {
        // Replaces the whole file with CRLF line ends in Latin-1, so Settings("Filter=1\n") also
        // drops Folder and Copy; Set changes one key and keeps the rest.
        QString text = QStringLiteral("[General]\n") + general;
        QFile::remove(Host(ini));
        QDir().mkpath(QFileInfo(Host(ini)).absolutePath());
        QFile f(Host(ini));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text.replace(QStringLiteral("\n"), QStringLiteral("\r\n")).toLatin1());
    }
    void Set(const QString& key, const QString& value) { mdlIniFile::WriteIni(ini, QStringLiteral("General"), key, value); }
    // Each statement opens and closes its own database, so no connection stays open between
    // seeding and the code under test.
    void Exec(const QString& sql, const dao::Params& params = {}) {
        auto db = dao::DBEngine().OpenDatabase(dbName);
        db->Execute(sql, params);
        db->Close();
    }
    // The kind goes into Machineextra01, the job folder is D:\Jobs\<name> and the NC folder its NC
    // subfolder.
    void Machine(const QString& name, const rt::Variant& kind) {
        const QString jobDir = QStringLiteral("D:\\Jobs\\") + name;
        Exec(QStringLiteral("INSERT INTO MACHINE (Machine, Machineextra01, TorvoDirectory, NcDirectory, DirectoryType, "
                            "TorvoFileExtension, NcFileExtension) VALUES (?, ?, ?, ?, 0, 'job', 'nc')"),
             {name, kind, jobDir, jobDir + QStringLiteral("\\NC")});
    }
    void Job(const QString& file) {
        // An existing job on M1 with the Integer02 mark 0, for example to take a number before
        // NextNumber runs.
        Exec(QStringLiteral("INSERT INTO Data (Filename, Machine) VALUES (?, 'M1')"), {file});
        Exec(QStringLiteral("INSERT INTO Extra (Filename, Integer02) VALUES (?, 0)"), {file});
    }
    struct Row {
        // The defaults describe one ready, not yet imported Modus 1 row of group 7, whose group
        // key is "4711_B_1".
        int gruppe = 7;
        QString pdm = QStringLiteral("P7"), objekt = QStringLiteral("4711"), version = QStringLiteral("B");
        int modus = 1;
        QString name = QStringLiteral("Ann");
        int ready = 1;
        rt::Variant marbrin, number, oben, unten, parameter, step;
    };
    void Transfer(const Row& r) {
        Exec(QStringLiteral("INSERT INTO transfer (GruppeID, PDMID, Objekt, Version, Modus, Name, GruppeUebertragen, "
                            "MarbrinID, TorvoKonturNummer, TorvoKonturOben, TorvoKonturUnten, TorvoParameter, Stepdatei) "
                            "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
             {r.gruppe, r.pdm, r.objekt, r.version, r.modus, r.name, r.ready, r.marbrin, r.number, r.oben, r.unten, r.parameter,
              r.step});
    }
    void Source(const QString& rel, const QByteArray& bytes = "geometry") { dir.Write(QStringLiteral("d/Pdm/") + rel, bytes); }
    void OpenHost(const QString& job = {}) {
        hostDb = dao::DBEngine().OpenDatabase(dbName);
        grid = host::HostGrid::Open(hostDb, host::ReadGridLayout(hostIni));
        // A non-empty job name moves the grid to that row.
        if (!job.isEmpty()) grid->SetBookmark(job);
        addin::State& s = addin::AddInState();
        s.IniFile = hostIni;
        s.SSDBGrid = rt::Variant(rt::ObjectPtr(grid));
        s.Data = rt::Variant(rt::ObjectPtr(std::make_shared<host::HostData>(grid, dbName)));
    }
    QString Value(const QString& sql, const dao::Params& params = {}) {
        auto db = dao::DBEngine().OpenDatabase(dbName);
        auto rs = db->OpenRecordset(sql, params, dao::dbOpenSnapshot);
        QString v = rs->EOF_() ? QStringLiteral("<none>") : rt::CStr(rt::Nz(rs->Fields(0).Value()));
        rs->Close();
        db->Close();
        return v;
    }
    // The job and NC folders that the import gives a job on that machine.
    std::pair<QString, QString> Folders(const QString& file) {
        clsRsData r;
        r.Initialize(dbName, file, QString());
        // When the machine has no NC folder, the job folder stands for both.
        return {r.DirJob(), r.DirNc().isEmpty() ? r.DirJob() : r.DirNc()};
    }
    QByteArray Bytes(const QString& suitePath) {
        QFile f(Host(suitePath));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
    QStringList Boxes() {
        QStringList out;
        // Each shown prompt becomes "<title> | <text>" in the order shown.
        for (const auto& s : prompter->shown) out << s.title + QStringLiteral(" | ") + s.text;
        return out;
    }
    static QString RowText(ui::SSDBGrid& g, int row) {
        QStringList cells;
        // The cells of every column of the row, joined by '|'.
        for (int c = 0; c < g.Columns().Count(); ++c) cells << g.Columns()[c].CellText(g.RowBookmark(row));
        return cells.join(QLatin1Char('|'));
    }
    // The grid row whose key cell holds key (-1).
    static int RowOf(ui::SSDBGrid& g, const QString& key) {
        for (int i = 0; i < g.Rows(); ++i)
            if (g.Columns()[QStringLiteral("Filename")].CellText(g.RowBookmark(i)) == key) return i;
        return -1;
    }
};
