/*
 * Builds, for each test, a throwaway installation of the import add-in whose D: drive is a folder
 * inside a temporary directory, and undoes the process-wide state it changes once the test ends.
 * SetUp runs in a fixed order. The name and path overrides come first. The host settings file and
 * job database exist before the host settings file is registered. Only then is the add-in's
 * settings file path read back and written. The small writers (Set, Order, Graphic, Job, Machine)
 * change files and rows that the window reads at its next Load. OpenHost puts the host grid and
 * data control into the shared add-in state that TearDown clears, and the scripted prompter
 * records every box shown.
 */
#pragma once
// An installation of the import add-in in a temporary drive table: the
// add-in in D:\Apps\AddIns\Dornik with its shipped texts and pictures, its
// settings file in the settings folder, a job database with machines M1 and
// M2, the host settings file with a grid layout, the order folders
// D:\Erp\Graphic and D:\Erp\Ini, and the host grid and data control.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QTimer>

#include "addins/erpfile/IFace.h"
#include "addins/erpfile/frmErp.h"
#include "host/HostData.h"
#include "host/HostGrid.h"
#include "host/jobdb.h"
#include "lib/IFace.h"
#include "lib/frmErpMachine.h"
#include "lib/clsResStrs.h"
#include "lib/mdlIniFile.h"
#include "lib/mdlProperties.h"
#include "lib/mdlPropertiesAddIn.h"
#include "platform/dao/Dao.h"
#include "platform/fs/HostPath.h"
#include "platform/rt/Prompter.h"
#include "platform/testkit/TestKit.h"
#include "platform/ui/Grid.h"
#include "platform/testkit/BuildPaths.h"

class ErpFixture : public ::testing::Test {
public:
    testkit::TempDir dir;
    // Members initialise in declaration order, so dir exists before this folder is made and before
    // settings maps drive D onto it; a suite path such as D:\Erp\Import.txt is then the file
    // d/Erp/Import.txt inside dir.
    QString d = dir.Mkdir(QStringLiteral("d"));
    testkit::PlatformSettings settings{
        dir, QStringLiteral("[Drives]\nD=") + d +
                 QStringLiteral("\n[Folders]\nCommonDocuments=D:\\Docs\n[Environment]\nSystemDrive=C:\n")};
    // Tests queue answers on it with QueueMsgBox and QueueText and read each shown box, with its
    // title, text and filter, from its shown list.
    testkit::ScriptedPrompterScope prompter;
    const QString install = QStringLiteral("D:\\Apps\\AddIns\\Dornik");
    const QString hostIni = QStringLiteral("D:\\Marbrin\\Marbrin.ini");
    const QString dbName = QStringLiteral("D:\\Marbrin\\Jobs.mdb");
    QString erpIni;
    std::shared_ptr<host::HostGrid> grid;
    dao::DatabasePtr hostDb;

    void SetUp() override {
        mdlProperties::SetExeNameOverride(QStringLiteral("Dornik"));
        mdlProperties::SetAddInPathOverride(install);
        // Options go back to defaults before Dornik::UseAddInOptions runs, so nothing set by an
        // earlier test carries over.
        mdlProperties::GetOptions() = mdlProperties::Options();
        Dornik::UseAddInOptions();
        // Cleared here so the GetIniFile call below does not return a path set by an earlier test.
        mdlProperties::SetIniFile({});
        // The string table and the toolbar picture strip are copied into the add-in folder; the
        // command bar test deletes the picture strip to see the load go on without bars.
        for (const char* f : {"ResStr/Dornik.044", "ResPic/tb_24x24.bmp"}) Ship(QLatin1String(f));
        dir.Mkdir(QStringLiteral("d/Marbrin"));
        dir.Mkdir(QStringLiteral("d/Erp/Graphic"));
        dir.Mkdir(QStringLiteral("d/Erp/Ini"));
        HostIni(QString());
        // Creates the database at the path the host settings file just written names as DbName, so
        // the host grid and the add-in open the same file.
        host::CreateJobDatabase(dbName);
        Machine(QStringLiteral("M1"), QStringLiteral("D:\\Jobs\\M1"));
        Machine(QStringLiteral("M2"), QStringLiteral("D:\\Jobs\\M2"));
        mdlProperties::SetHostIniFile(hostIni);
        // Settings writes and Set edits whatever path this yields, so it must be read after both
        // overrides and the host settings file are in place.
        erpIni = mdlProperties::GetIniFile();
        Settings(QString());
    }
    // The add-in state holds references to the grid and the data control, so it is cleared before
    // the grid is released, and every database is closed before CloseIdleConnections runs.
    void TearDown() override {
        addin::AddInState() = addin::State();
        grid.reset();
        if (hostDb) hostDb->Close();
        hostDb.reset();
        if (Dornik::JobDatabase()) Dornik::JobDatabase()->Close();
        Dornik::JobDatabase().reset();
        dao::CloseIdleConnections();
        mdlProperties::SetIniFile({});
        mdlProperties::SetHostIniFile({});
        mdlProperties::SetExeNameOverride({});
        mdlProperties::SetAddInPathOverride({});
        mdlProperties::GetOptions() = mdlProperties::Options();
    }

    // Maps a suite path like D:\Erp\Ini\a.ini to the real file under the temporary folder; needed
    // wherever Qt opens a file directly.
    QString Host(const QString& suitePath) const { return fs::HostPath(suitePath); }
    // A shipped resource file of the add-in, copied beside it.
    void Ship(const QString& rel) {
        // A failed ASSERT below ends only this helper, not SetUp.
        const QString src = testkit::SourceDir() + QStringLiteral("/resources/Dornik/") + rel;
        QFile f(src);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << src.toStdString();
        dir.Write(QStringLiteral("d/Apps/AddIns/Dornik/") + rel, f.readAll());
    }
    // The host settings file: [MARBRIN], the grid layout and extra lines.
    void HostIni(const QString& extra) {
        // Each [HostGrid] line gives a column caption before the first ";", which the window shows
        // as its own caption (File name for filename); extra follows the layout so a test can add
        // a section such as [frmErp].
        dir.WriteAnsi(
            QStringLiteral("d/Marbrin/Marbrin.ini"),
            QStringLiteral("[MARBRIN]\nDbName=%1\nOpenRecordsetOptions=0\nUserId=tester\nCountry=044\n"
                           "KeyValueUpperAndLowerCase=0\n\n[HostGrid]\nFilename=File name;1;0\nProgramNumber=Program;1;1\n"
                           "Machine=Machine;1;2\nMaterial=Material;1;3\nName=Name;1;4\nVersion=Version;1;5\n"
                           "Number=Number;1;6\nCreateDate=Created;1;7\n")
                    .arg(dbName) +
                extra);
    }
    // Dornik.ini: the standard folders and the given further lines.
    void Settings(const QString& extra) {
        // Lines are written with "\n" here and become CRLF and Latin-1 bytes below, the form the
        // save tests search for.
        QString text = QStringLiteral(
                           "[General]\nProtocol=D:\\Erp\\Import.txt\nProtocolMaxSize= 100000\n\n[Graphic]\n"
                           "Folder=D:\\Erp\\Graphic\nExt=tif\n\n[Ini]\nFolder=D:\\Erp\\Ini\nExt=ini\n\n") +
                       extra;
        // The folder is created as well, so the first call from SetUp works even when the settings
        // folder does not exist yet.
        QFile::remove(Host(erpIni));
        QDir().mkpath(QFileInfo(Host(erpIni)).absolutePath());
        QFile f(Host(erpIni));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text.replace(QStringLiteral("\n"), QStringLiteral("\r\n")).toLatin1());
    }
    void SetDbName(const QString& db) { mdlIniFile::WriteIni(hostIni, QStringLiteral("MARBRIN"), QStringLiteral("DbName"), db); }
    void Set(const QString& section, const QString& key, const QString& value) {
        mdlIniFile::WriteIni(erpIni, section, key, value);
    }
    // Opens and closes its own connection for each statement, so no handle stays open beside the
    // one the host grid or the window holds.
    void Exec(const QString& sql, const dao::Params& params = {}) {
        auto db = dao::DBEngine().OpenDatabase(dbName);
        db->Execute(sql, params);
        db->Close();
    }
    // The NC folder is the job folder plus \NC; tests that import look for copied graphics in the
    // job folder, e.g. D:\Jobs\M1\A1.tif.
    void Machine(const QString& name, const QString& jobDir) {
        Exec(QStringLiteral("INSERT INTO MACHINE (Machine, TorvoDirectory, NcDirectory, DirectoryType, TorvoFileExtension, "
                            "NcFileExtension) VALUES (?, ?, ?, 0, 'job', 'nc')"),
             {name, jobDir, jobDir + QStringLiteral("\\NC")});
    }
    void Job(const QString& file, const QString& machine) {
        Exec(QStringLiteral("INSERT INTO NCDATA (Filename, Machine, DataArchive, Released, DataType) VALUES (?, ?, 1, 1, 3)"),
             {file, machine});
    }
    // The length is given explicitly because the default bytes contain a zero byte that a plain C
    // string would cut short.
    void Graphic(const QString& name, const QByteArray& bytes = QByteArray("II*\0tiff", 8)) {
        dir.Write(QStringLiteral("d/Erp/Graphic/") + name, bytes);
    }
    void Order(const QString& name, const QString& text) { dir.WriteAnsi(QStringLiteral("d/Erp/Ini/") + name, text); }
    // The host's grid over NCDATA and its data control, standing on job (or the first).
    void OpenHost(const QString& job = {}) {
        // hostDb stays open as long as the grid uses it and is closed in TearDown or by a test's
        // own cleanup.
        hostDb = dao::DBEngine().OpenDatabase(dbName);
        grid = host::HostGrid::Open(hostDb, host::ReadGridLayout(hostIni));
        if (!job.isEmpty()) grid->SetBookmark(job);
        addin::State& s = addin::AddInState();
        s.IniFile = hostIni;
        s.SSDBGrid = rt::Variant(rt::ObjectPtr(grid));
        s.Data = rt::Variant(rt::ObjectPtr(std::make_shared<host::HostData>(grid, dbName)));
    }
    // A value of the job database (Null as empty text).
    QString Value(const QString& sql, const dao::Params& params = {}) {
        auto db = dao::DBEngine().OpenDatabase(dbName);
        auto rs = db->OpenRecordset(sql, params, dao::dbOpenSnapshot);
        QString v = rs->EOF_() ? QStringLiteral("<none>") : rt::CStr(rt::Nz(rs->Fields(0).Value()));
        rs->Close();
        db->Close();
        return v;
    }
    QStringList Boxes() {
        QStringList out;
        // Each box becomes "title | text", so a test can search for a procedure name in either
        // part.
        for (const auto& s : prompter->shown) out << s.title + QStringLiteral(" | ") + s.text;
        return out;
    }
    // Runs f once the next modal window of that name is up.
    static void OnWindow(const QString& name, std::function<void(ui::Form&)> f) {
        // The timer fires inside the modal window's own event loop, so the caller must set this up
        // before the call that opens the window and blocks. It is stopped and scheduled for
        // deletion before f runs, so f runs once even while f opens further windows.
        auto* t = new QTimer;
        t->setInterval(10);
        QObject::connect(t, &QTimer::timeout, [t, name, f] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                auto* form = qobject_cast<ui::Form*>(w);
                if (form && form->Name() == name && form->isVisible()) {
                    t->stop();
                    t->deleteLater();
                    f(*form);
                    return;
                }
            }
        });
        t->start();
    }
    // The cells of a grid row joined by "|".
    static QString RowText(ui::SSDBGrid& g, int row) {
        QStringList cells;
        // Each cell is read through the row's bookmark rather than by making that row current.
        for (int c = 0; c < g.Columns().Count(); ++c) cells << g.Columns()[c].CellText(g.RowBookmark(row));
        return cells.join(QLatin1Char('|'));
    }
    static QStringList ColumnNames(ui::SSDBGrid& g) {
        QStringList n;
        for (int c = 0; c < g.Columns().Count(); ++c) n << g.Columns()[c].Name();
        return n;
    }
};
