/*
 * Builds a throwaway installation for the report tests: a temporary directory mapped as drive D, a
 * host settings file with a grid layout, a job database with one MACHINE row and three NCDATA
 * rows, and an old-schema database holding NC_DATA and NC_MACHINE. SetUp has to run in the order
 * shown, because the add-in's settings path (ini) can only be taken from mdlProperties once the
 * host settings file exists and has been registered, and Settings writes to that path. TearDown
 * resets the shared add-in and mdlProperties state so that no test sees another's settings, grid
 * or open database. The helpers read values, files and message boxes back, and OnWindow acts on a
 * modal form while the call that showed it is still blocked.
 */
#pragma once
// A Wistral installation in a temporary drive table: the add-in in
// D:\Apps\AddIns\Wistral, its settings file, the sample job database with
// jobs A100 (M1), A101 (M2), an old-schema database, the host settings file
// and grid, and D:\Temp as the temp folder.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTimer>
#include <QUrl>

#include "addins/report/IFace.h"
#include "addins/report/mdlReport.h"
#include "host/HostGrid.h"
#include "host/jobdb.h"
#include "lib/IFace.h"
#include "lib/mdlIniFile.h"
#include "lib/mdlProperties.h"
#include "lib/mdlPropertiesAddIn.h"
#include "platform/dao/Dao.h"
#include "platform/fs/HostPath.h"
#include "platform/rt/Prompter.h"
#include "platform/testkit/TestKit.h"
#include "platform/ui/Form.h"

class ReportFixture : public ::testing::Test {
public:
    testkit::TempDir dir;
    // The host folder behind drive D. Members are initialized in declaration order, so dir exists
    // before d and settings are built.
    QString d = dir.Mkdir(QStringLiteral("d"));
    testkit::PlatformSettings settings{
        dir, QStringLiteral("[Drives]\nD=") + d +
                 QStringLiteral("\n[Folders]\nCommonDocuments=D:\\Docs\n[Environment]\nSystemDrive=C:\nTemp=D:\\Temp\\\n"
                                "Username=tester\n[Associations]\n.*=true\n")};
    // Captures the message boxes the add-in shows; Boxes reads them from prompter->shown.
    testkit::ScriptedPrompterScope prompter;
    const QString install = QStringLiteral("D:\\Apps\\AddIns\\Wistral");
    const QString hostIni = QStringLiteral("D:\\Marbrin\\Marbrin.ini");
    const QString dbName = QStringLiteral("D:\\Marbrin\\Jobs.mdb");
    const QString oldDb = QStringLiteral("D:\\Old\\Jobs35.mdb");
    QString ini, settingsFolder;
    std::shared_ptr<host::HostGrid> grid;
    dao::DatabasePtr hostDb;

    void SetUp() override {
        // The overrides make mdlProperties treat install as the add-in folder under the exe name
        // Wistral, and the options and ini path start empty for each test.
        mdlProperties::SetExeNameOverride(QStringLiteral("Wistral"));
        mdlProperties::SetAddInPathOverride(install);
        mdlProperties::GetOptions() = mdlProperties::Options();
        mdlProperties::SetIniFile({});
        dir.Mkdir(QStringLiteral("d/Marbrin"));
        dir.Mkdir(QStringLiteral("d/Old"));
        dir.Mkdir(QStringLiteral("d/Temp"));
        // The host settings file must be written before SetHostIniFile below reads it.
        HostIni(dbName);
        host::CreateJobDatabase(dbName);
        Exec(dbName,
             QStringLiteral("INSERT INTO MACHINE (Machine, TorvoDirectory, NcDirectory, DirectoryType, TorvoFileExtension, "
                            "NcFileExtension) VALUES ('M1', 'D:\\Jobs\\M1', 'D:\\Jobs\\M1\\NC', 0, 'job', 'nc')"));
        Job(dbName, QStringLiteral("A100"), QStringLiteral("M1"), QStringLiteral("Plate <b>1</b>"));
        Job(dbName, QStringLiteral("A101"), QStringLiteral("M2"), QStringLiteral("Cover"));
        // An empty name is stored as Null (see Job), which gives the report a row with no Name.
        Job(dbName, QStringLiteral("A102"), QStringLiteral("M1"), QString());
        OldSchema();
        mdlProperties::SetHostIniFile(hostIni);
        ini = mdlProperties::GetIniFile();
        // The folder part of ini without its trailing backslash; Txt expects Report.txt in this
        // folder.
        settingsFolder = ini.left(ini.lastIndexOf(u'\\'));
        // The default filter selects the jobs whose Machine equals the current grid row's Machine.
        Settings(QStringLiteral("[Filter]\n$(Machine)='@(Machine)'\n"));
    }
    void TearDown() override {
        // Resetting the add-in state first drops its reference to the grid. The grid and the host
        // database are then released, and idle connections are closed so that no database stays
        // open after the test.
        addin::AddInState() = addin::State();
        grid.reset();
        if (hostDb) hostDb->Close();
        hostDb.reset();
        dao::CloseIdleConnections();
        mdlProperties::SetIniFile({});
        mdlProperties::SetHostIniFile({});
        mdlProperties::SetExeNameOverride({});
        mdlProperties::SetAddInPathOverride({});
        mdlProperties::GetOptions() = mdlProperties::Options();
    }

    QString Host(const QString& suitePath) const { return fs::HostPath(suitePath); }
    // extraColumns: more [HostGrid] lines.
    void HostIni(const QString& current, const QString& extraColumns = {}) {
        dir.WriteAnsi(
            QStringLiteral("d/Marbrin/Marbrin.ini"),
            QStringLiteral("[MARBRIN]\nDbName=%1\nDbNameCurrent=%2\nOpenRecordsetOptions=0\nUserId=tester\nCountry=044\n\n"
                           "[HostGrid]\nFilename=Datei;1;0\nProgramNumber=Programm;1;1\nMachine=Maschine;1;2\n"
                           "Name=Bezeichnung;1;3\nDataComment=Kommentar;1;3\nQuantity=Menge;1;5\n"
                           "Materialthickness=Dicke;1;6\nDataArchive=Archiv;0;7\n")
                    .arg(dbName, current) +
                extraColumns);
    }
    // Wistral.ini: the standard [Config], [Databases] and [Report] and the given lines.
    void Settings(const QString& extra, const QString& databases = {}, const QString& report = {}, const QString& config = {}) {
        // Without arguments, [Databases] lists both the job database and the old-schema one as
        // Alt. Each [Report] line gives a width and a delimiter, so Filename=6;| pads the value to
        // 6 characters and then appends "|".
        QString text = QStringLiteral("[Config]\nWhereField=Filename\nOrderByField=Filename\nCaptionFormat=0\n") + config +
                       QStringLiteral("\n[Databases]\n") +
                       (databases.isEmpty() ? QStringLiteral("Jobs=%1\nAlt=%2\n").arg(dbName, oldDb) : databases) +
                       QStringLiteral("\n[Report]\n") +
                       (report.isEmpty() ? QStringLiteral("Filename=6;|\nMachine=4;|\nName=10;\n") : report) +
                       QStringLiteral("\n") + extra;
        // The folder of the settings file may not exist yet on the host side.
        QDir().mkpath(QFileInfo(Host(ini)).absolutePath());
        QFile f(Host(ini));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // The file is written with CRLF line ends and Latin-1 bytes.
        f.write(text.replace(QStringLiteral("\n"), QStringLiteral("\r\n")).toLatin1());
    }
    static void Exec(const QString& db, const QString& sql, const dao::Params& params = {}) {
        // Opens and closes the database for each statement, so no connection stays open between
        // setup steps.
        auto d = dao::DBEngine().OpenDatabase(db);
        d->Execute(sql, params);
        d->Close();
    }
    void Job(const QString& db, const QString& file, const QString& machine, const QString& name) {
        Exec(db,
             QStringLiteral(
                 "INSERT INTO NCDATA (Filename, ProgramNumber, Machine, Name, DataArchive, Released, DataType, Quantity) "
                 "VALUES (?, ?, ?, ?, 0, 1, 3, 2)"),
             {file, file, machine, name.isEmpty() ? rt::Variant::Null() : rt::Variant(name)});
    }
    // The two tables of the old schema, with A100 and A101.
    void OldSchema() {
        // The lower-case column names match the Name35 names that clsReportField gives (machine,
        // name, comment).
        auto d = dao::DBEngine().CreateDatabase(oldDb);
        d->Execute(QStringLiteral(
            "CREATE TABLE NC_DATA (filename TEXT(255) PRIMARY KEY, machine TEXT(100), name TEXT(255), archive BIT, "
            "comment MEMO, quantity LONG)"));
        d->Execute(QStringLiteral("CREATE TABLE NC_MACHINE (machine TEXT(100) PRIMARY KEY, torvodirectory TEXT(255))"));
        d->Execute(
            QStringLiteral("INSERT INTO NC_DATA (filename, machine, name, archive) VALUES ('A100', 'M1', 'Old plate', 0)"));
        d->Execute(
            QStringLiteral("INSERT INTO NC_DATA (filename, machine, name, archive) VALUES ('A101', 'M2', 'Old cover', 0)"));
        d->Close();
    }
    void OpenHost(const QString& job) {
        hostDb = dao::DBEngine().OpenDatabase(dbName);
        // After the bookmark is moved to job, the current row's values belong to that job.
        // AddInState then points the add-in at the host settings file and this grid.
        grid = host::HostGrid::Open(hostDb, host::ReadGridLayout(hostIni));
        grid->SetBookmark(job);
        addin::AddInState().IniFile = hostIni;
        addin::AddInState().SSDBGrid = rt::Variant(rt::ObjectPtr(grid));
    }
    QString Value(const QString& db, const QString& sql, const dao::Params& params = {}) {
        auto d = dao::DBEngine().OpenDatabase(db);
        auto rs = d->OpenRecordset(sql, params, dao::dbOpenSnapshot);
        QString v = rs->EOF_() ? QStringLiteral("<none>") : rt::CStr(rt::Nz(rs->Fields(0).Value()));
        rs->Close();
        d->Close();
        return v;
    }
    QByteArray Temp(const QString& name) const { return testkit::ReadAll(dir.File(QStringLiteral("d/Temp/") + name)); }
    QByteArray Txt() const { return testkit::ReadAll(Host(settingsFolder + QStringLiteral("\\Report.txt"))); }
    QStringList Boxes() {
        QStringList out;
        // Each box is formatted as "title | text" so that tests can compare a whole list.
        for (const auto& s : prompter->shown) out << s.title + QStringLiteral(" | ") + s.text;
        return out;
    }
    // Runs f once the next modal window of that name is up.
    static void OnWindow(const QString& name, std::function<void(ui::Form&)> f) {
        // The timer polls every 10 ms and also fires inside the modal window's own event loop. It
        // stops before calling f, so f runs once, and deleteLater frees the timer.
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
};
