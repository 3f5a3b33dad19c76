/*
 * Gives each Brekkon test a fresh installation on top of JobDbFixture. SetUp runs the base first,
 * then adds the folder and TEMP settings and copies the built add-in texts and generator library
 * into the install folder. It then points mdlProperties at that folder and the host settings file,
 * registers machine M1, routes the generator's log and resets the add-in-wide state. TearDown
 * undoes the overrides and the environment before the base tears down. The helpers read the tree,
 * the scripted message boxes and CR LF text files on drive D.
 */
#pragma once
// Brekkon installed on drive D: of a temporary drive table: the add-in in
// D:\Apps\Marbrin\AddIns\Brekkon with its shipped texts and the generator
// stand-in beside it, the job database D:\db\jobs.db with machine M1 (jobs
// in D:\jobs, NC files in D:\nc), the host settings file D:\cfg\Marbrin.ini
// (user "tester"), TEMP = D:\Temp and the generator's log.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "addins/order/frmMain.h"
#include "host/HostGrid.h"
#include "lib/IFace.h"
#include "lib/clsResStrs.h"
#include "lib/mdlProperties.h"
#include "lib/tests/JobDbFixture.h"
#include "platform/testkit/TestKit.h"
#include "platform/ui/Controls.h"
#include "platform/testkit/BuildPaths.h"

class BrekkonFixture : public JobDbFixture {
protected:
    // Records every message box in shown and answers the ones the test queued.
    testkit::ScriptedPrompterScope prompter;
    const QString hostIni = QStringLiteral("D:\\cfg\\Marbrin.ini");
    const QString layoutRel = QStringLiteral("d/Docs/Marbrin/AddIns/Brekkon/Layout/tester_Brekkon.ini");
    std::shared_ptr<host::HostGrid> grid;
    QString genLog;

    void SetUp() override {
        JobDbFixture::SetUp();
        // Temp=D:\Temp is where GetOrderFilePath puts the description file.
        settings.Append(QStringLiteral("[Folders]\nCommonDocuments=D:\\Docs\n\n[Environment]\nTemp=D:\\Temp\n"));
        dir.Mkdir(QStringLiteral("d/Temp"));
        dir.Mkdir(QStringLiteral("d/Docs"));
        const QString install = dir.Mkdir(QStringLiteral("d/Apps/Marbrin/AddIns/Brekkon/ResStr"));
        const QString shipped = testkit::Built(GENERATOR_DIR);
        ASSERT_TRUE(QFile::copy(shipped + QStringLiteral("/ResStr/Brekkon.044"), install + QStringLiteral("/Brekkon.044")));
        // RunGenerate loads only from the add-in's install folder, so the library goes beside the
        // texts there.
        ASSERT_TRUE(QFile::copy(shipped + QStringLiteral("/TrumpfOrderDll.so"),
                                host(QStringLiteral("Apps/Marbrin/AddIns/Brekkon/TrumpfOrderDll.so"))));
        // Gives the private TEMP folder the name Brekkon-<uid>.
        mdlProperties::SetExeNameOverride(QStringLiteral("Brekkon"));
        mdlProperties::SetAddInPathOverride(QStringLiteral("D:\\Apps\\Marbrin\\AddIns\\Brekkon"));
        dir.WriteAnsi(QStringLiteral("d/cfg/Marbrin.ini"),
                      QStringLiteral("[MARBRIN]\nDbName=%1\nDbNameCurrent=%1\nUserId=tester\nCountry=44\nSubFolderCount=0\n"
                                     "\n[HostGrid]\nFilename=File name;1;0\nMachine=Machine;1;1\n")
                          .arg(dbName));
        mdlProperties::SetHostIniFile(hostIni);
        Machine(QStringLiteral("M1"), QStringLiteral("D:\\jobs"), QStringLiteral("D:\\nc"), 0,
                {{"NcFileExtension", QStringLiteral("lst")}});
        genLog = dir.File(QStringLiteral("generator.log"));
        // Each generate call appends to this log, so its absence later proves the generator was
        // never called.
        qputenv("NCSUITE_ORDERGEN_LOG", QFile::encodeName(genLog));
        // Left unset, so the generator returns its own result unless a test sets one.
        qunsetenv("NCSUITE_ORDERGEN_RESULT");
        // The add-in-wide values outlive any one object, so each test starts from an empty state
        // and fresh resource strings.
        addin::AddInState() = addin::State();
        addin::AddInState().IniFile = hostIni;
        clsResStrs::Shared() = clsResStrs();
    }
    void TearDown() override {
        qunsetenv("NCSUITE_ORDERGEN_LOG");
        qunsetenv("NCSUITE_ORDERGEN_RESULT");
        addin::AddInState() = addin::State();
        grid.reset();
        dao::CloseIdleConnections();
        mdlProperties::SetExeNameOverride({});
        mdlProperties::SetAddInPathOverride({});
        JobDbFixture::TearDown();
    }
    // Jobs of machine M1, each with a job file and, unless listed in
    // withoutNc, the NC file D:\nc\<job>.lst.
    void Jobs(const QStringList& jobs, const QStringList& withoutNc = {}) {
        for (const QString& j : jobs) {
            Job(j, QStringLiteral("M1"));
            dir.Write(QStringLiteral("d/jobs/") + j + QStringLiteral(".job"), "job");
            if (!withoutNc.contains(j)) dir.Write(QStringLiteral("d/nc/") + j + QStringLiteral(".lst"), "%\nM30\n");
        }
    }
    // The host grid over the jobs, standing on the first, with these selected.
    void OpenGrid(const QStringList& selected = {}) {
        auto db = dao::DBEngine().OpenDatabase(dbName);
        grid = host::HostGrid::Open(db, host::ReadGridLayout(hostIni));
        for (const QString& s : selected) grid->SelBookmarks().append(rt::Variant(s));
        addin::AddInState().SSDBGrid = rt::Variant(rt::ObjectPtr(grid));
    }
    static QStringList Entries(const Brekkon::frmMain& f) {
        QStringList out;
        // The tree's items are numbered from 1 to Count.
        for (int i = 1; i <= f.SSTree1->Count(); ++i) out << f.SSTree1->Item(i).Text();
        return out;
    }
    static QStringList Paths(const Brekkon::frmMain& f) {
        QStringList out;
        // Value holds the full NC path, while Text is only what the tree shows.
        for (int i = 1; i <= f.SSTree1->Count(); ++i) out << f.SSTree1->Item(i).Value().toString();
        return out;
    }
    QStringList Shown() {
        QStringList out;
        for (const auto& s : prompter->shown) out << s.title + QStringLiteral(": ") + s.text;
        return out;
    }
    QStringList Lines(const QString& rel) const {
        // Paths are relative to drive D's folder, and empty lines are dropped.
        return testkit::ReadAnsi(d + u'/' + rel).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    }
};
