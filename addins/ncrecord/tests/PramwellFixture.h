/*
 * A fixture built on the job database fixture. SetUp adds the shared documents folder, fixes the
 * executable name and add-in folder, and copies the text resource. It then writes the host and
 * add-in settings, creates customer folders and machines M1 and M2, and resets the add-in state
 * with only the host settings file set. Tests rewrite settings with Marbrin or Settings, open the
 * grid with OpenGrid, and check the database through Value and Count, which each open and close
 * their own connection. TearDown clears the state, the grid and the overrides before the base
 * teardown.
 */
#pragma once
// Pramwell installed on drive D: of a temporary drive table: the add-in in
// D:\Apps\Marbrin\AddIns\Pramwell, the job manager's texts in
// D:\Apps\Marbrin\ResStr\Marbrin.044 (the shipped file), its settings file
// D:\Docs\Marbrin\AddIns\Pramwell\Pramwell.ini, the host settings file
// D:\cfg\Marbrin.ini, a job database with machine M1 (jobs in D:\jobs, NC
// files in D:\nc) and the host grid over it as the add-in's SSDBGrid.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "host/HostGrid.h"
#include "lib/IFace.h"
#include "lib/clsResStrs.h"
#include "lib/mdlProperties.h"
#include "lib/mdlPublic.h"
#include "lib/tests/JobDbFixture.h"
#include "platform/fs/HostPath.h"
#include "platform/testkit/TestKit.h"
#include "platform/testkit/BuildPaths.h"

class PramwellFixture : public JobDbFixture {
protected:
    testkit::ScriptedPrompterScope prompter;
    const QString hostIni = QStringLiteral("D:\\cfg\\Marbrin.ini");
    const QString settingsIni = QStringLiteral("D:\\Docs\\Marbrin\\AddIns\\Pramwell\\Pramwell.ini");
    // Set by OpenGrid, which also hands it to the add-in state as SSDBGrid.
    std::shared_ptr<host::HostGrid> grid;

    void SetUp() override {
        JobDbFixture::SetUp();
        settings.Append(QStringLiteral("[Folders]\nCommonDocuments=D:\\Docs\n"));
        mdlProperties::SetExeNameOverride(QStringLiteral("Pramwell"));
        mdlProperties::SetAddInPathOverride(QStringLiteral("D:\\Apps\\Marbrin\\AddIns\\Pramwell"));
        QFile res(testkit::SourceDir() + QStringLiteral("/resources/Marbrin/ResStr/Marbrin.044"));
        // The text resource must exist in the source tree, or the setup stops here.
        ASSERT_TRUE(res.open(QIODevice::ReadOnly));
        dir.Write(QStringLiteral("d/Apps/Marbrin/ResStr/Marbrin.044"), res.readAll());
        dir.Mkdir(QStringLiteral("d/Apps/Marbrin/AddIns/Pramwell"));
        // Marbrin also registers the host file with mdlProperties.
        Marbrin(QString());
        Settings(
            QStringLiteral("[frmMain]\nCaption=New job record\nLabel2(0).Caption=Customers\nCheck2(3).Caption=Copy "
                           "job\nText2(0).Text=D:\\Customers\n"));
        // Two customers: Hallmark with O-1 and O-2, and Norden with O-3.
        for (const char* f : {"Hallmark/O-1", "Hallmark/O-2", "Norden/O-3"})
            dir.Mkdir(QStringLiteral("d/Customers/") + QString::fromLatin1(f));
        Machine(QStringLiteral("M1"), QStringLiteral("D:\\jobs"), QStringLiteral("D:\\nc"));
        Machine(QStringLiteral("M2"), QStringLiteral("D:\\m2\\$(Filename)"), QStringLiteral("D:\\m2nc"), 1);
        // The state is rebuilt so values from an earlier test do not carry over.
        addin::AddInState() = addin::State();
        addin::AddInState().IniFile = hostIni;
    }
    void TearDown() override {
        // The grid is released only after the state that refers to it is cleared.
        addin::AddInState() = addin::State();
        grid.reset();
        mdlProperties::SetExeNameOverride({});
        mdlProperties::SetAddInPathOverride({});
        JobDbFixture::TearDown();
    }
    // [MARBRIN] of the host settings file with the given extra lines.
    void Marbrin(const QString& extra) {
        // The [HostGrid] section lists the eight grid columns with their captions; OpenGrid builds
        // its layout from this file.
        dir.WriteAnsi(
            QStringLiteral("d/cfg/Marbrin.ini"),
            QStringLiteral("[MARBRIN]\nDbName=%1\nOpenRecordsetOptions=0\nUserId=tester\nCountry=44\nSubFolderCount=0\n")
                    .arg(dbName) +
                extra +
                QStringLiteral("\n[HostGrid]\nFilename=File name;1;0\nProgramNumber=Program number;1;1\nDataType=Data "
                               "type;1;2\nMachine=Machine;1;3\nMachineset=Machine set;1;4\nMaterial=Material;1;5\n"
                               "Adresstext=Address;1;6\nOrderNumber=Order number;1;7\n"));
        mdlProperties::SetHostIniFile(hostIni);
    }
    void Settings(const QString& text) { dir.WriteAnsi(QStringLiteral("d/Docs/Marbrin/AddIns/Pramwell/Pramwell.ini"), text); }
    // Opens the host grid over NCDATA, standing on job (the first without).
    void OpenGrid(const QString& job = {}) {
        auto db = dao::DBEngine().OpenDatabase(dbName);
        grid = host::HostGrid::Open(db, host::ReadGridLayout(hostIni));
        if (!job.isEmpty()) grid->SetBookmark(job);
        addin::AddInState().SSDBGrid = rt::Variant(rt::ObjectPtr(grid));
    }
    rt::Variant Value(const QString& table, const QString& key, const QString& column) {
        auto db = dao::DBEngine().OpenDatabase(dbName);
        auto rs = db->OpenRecordset(QStringLiteral("SELECT [%1] FROM [%2] WHERE Filename = ?").arg(column, table), {key},
                                    dao::dbOpenSnapshot);
        // A key with no row yields an empty Variant.
        rt::Variant v = rs->EOF_() ? rt::Variant() : rs->Fields(0).Value();
        rs->Close();
        db->Close();
        return v;
    }
    int Count(const QString& sql, const dao::Params& p = {}) {
        auto db = dao::DBEngine().OpenDatabase(dbName);
        auto rs = db->OpenRecordset(sql, p, dao::dbOpenSnapshot);
        // The sql must return at least one row, as a Count(*) does.
        int n = rs->Fields(0).Value().ToLong();
        rs->Close();
        db->Close();
        return n;
    }
    bool HostExists(const QString& rel) const { return QFileInfo::exists(d + u'/' + rel); }
};
