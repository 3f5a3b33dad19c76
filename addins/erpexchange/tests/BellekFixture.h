#pragma once
// Bellek installed on drive D: of a temporary drive table: the add-in in
// D:\Apps\Marbrin\AddIns\Bellek, the job manager's texts in
// D:\Apps\Marbrin\ResStr\Marbrin.044 (the shipped file), its settings file
// D:\Docs\Marbrin\AddIns\Bellek\Bellek.ini, the host settings file
// D:\cfg\Marbrin.ini, a job database with machines M1 and M2 and jobs A100
// and A101, the exchange folder D:\Erp, and the host grid and data control
// over the database as the add-in's SSDBGrid and Data.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "addins/erpexchange/IFace.h"
#include "host/HostData.h"
#include "host/HostGrid.h"
#include "lib/IFace.h"
#include "lib/mdlProperties.h"
#include "lib/tests/JobDbFixture.h"
#include "platform/fs/HostPath.h"
#include "platform/testkit/TestKit.h"
#include "platform/testkit/BuildPaths.h"

class BellekFixture : public JobDbFixture {
protected:
    testkit::ScriptedPrompterScope prompter;
    const QString hostIni = QStringLiteral("D:\\cfg\\Marbrin.ini");
    const QString settingsIni = QStringLiteral("D:\\Docs\\Marbrin\\AddIns\\Bellek\\Bellek.ini");
    std::shared_ptr<host::HostGrid> grid;

    void SetUp() override {
        JobDbFixture::SetUp();
        settings.Append(QStringLiteral("[Folders]\nCommonDocuments=D:\\Docs\n[Environment]\nUSERNAME=shopuser\n"));
        mdlProperties::GetOptions() = mdlProperties::Options();
        Bellek::UseAddInOptions();
        mdlProperties::SetExeNameOverride(QStringLiteral("Bellek"));
        mdlProperties::SetAddInPathOverride(QStringLiteral("D:\\Apps\\Marbrin\\AddIns\\Bellek"));
        QFile res(testkit::SourceDir() + QStringLiteral("/resources/Marbrin/ResStr/Marbrin.044"));
        ASSERT_TRUE(res.open(QIODevice::ReadOnly));
        dir.Write(QStringLiteral("d/Apps/Marbrin/ResStr/Marbrin.044"), res.readAll());
        dir.Mkdir(QStringLiteral("d/Apps/Marbrin/AddIns/Bellek"));
        dir.Mkdir(QStringLiteral("d/Docs/Marbrin/AddIns/Bellek"));
        dir.Mkdir(QStringLiteral("d/Erp"));
        Marbrin(QString());
        Machine(QStringLiteral("M1"), QStringLiteral("D:\\jobs"), QStringLiteral("D:\\nc"));
        Machine(QStringLiteral("M2"), QStringLiteral("D:\\jobs2"), QStringLiteral("D:\\nc2"));
        Job(QStringLiteral("A100"), QStringLiteral("M1"),
            {{QStringLiteral("ProgramNumber"), QStringLiteral("A100")},
             {QStringLiteral("Machineset"), QStringLiteral("S1")},
             {QStringLiteral("DataType"), rt::Variant::Integer(2)}});
        Job(QStringLiteral("A101"), QStringLiteral("M1"), {{QStringLiteral("ProgramNumber"), QStringLiteral("A101")}});
        addin::AddInState() = addin::State();
        addin::AddInState().IniFile = hostIni;
    }
    void TearDown() override {
        addin::AddInState() = addin::State();
        grid.reset();
        mdlProperties::SetExeNameOverride({});
        mdlProperties::SetAddInPathOverride({});
        mdlProperties::GetOptions() = mdlProperties::Options();
        JobDbFixture::TearDown();
    }
    // [MARBRIN] of the host settings file with the given extra lines.
    void Marbrin(const QString& extra, const QString& country = QStringLiteral("44")) {
        dir.WriteAnsi(
            QStringLiteral("d/cfg/Marbrin.ini"),
            QStringLiteral("[MARBRIN]\nDbName=%1\nOpenRecordsetOptions=0\nUserId=tester\nCountry=%2\n").arg(dbName, country) +
                extra +
                QStringLiteral("\n[HostGrid]\nFilename=File name;1;0\nProgramNumber=Program number;1;1\nDataType=Data "
                               "type;1;2\nMachine=Machine;1;3\nMachineset=Machine set;1;4\nMaterial=Material;1;5\n"
                               "NestComment=Nest comment;1;6\nDrawingNumber=Drawing;1;7\n"));
        mdlProperties::SetHostIniFile(hostIni);
    }
    void Settings(const QString& text) { dir.WriteAnsi(QStringLiteral("d/Docs/Marbrin/AddIns/Bellek/Bellek.ini"), text); }
    // An order folder D:\Erp\<order> with its files (name, text).
    void Order(const QString& order, const QList<std::pair<QString, QString>>& files) {
        dir.Mkdir(QStringLiteral("d/Erp/") + order);
        for (const auto& [name, text] : files) dir.WriteAnsi(QStringLiteral("d/Erp/%1/%2").arg(order, name), text);
    }
    // Opens the host grid over NCDATA, standing on job (the first without),
    // and the data control over it.
    void OpenGrid(const QString& job = {}) {
        auto db = dao::DBEngine().OpenDatabase(dbName);
        grid = host::HostGrid::Open(db, host::ReadGridLayout(hostIni));
        if (!job.isEmpty()) grid->SetBookmark(job);
        addin::AddInState().SSDBGrid = rt::Variant(rt::ObjectPtr(grid));
        addin::AddInState().Data = rt::Variant(rt::ObjectPtr(std::make_shared<host::HostData>(grid, dbName)));
    }
    rt::Variant Value(const QString& table, const QString& key, const QString& column) {
        auto db = dao::DBEngine().OpenDatabase(dbName);
        auto rs = db->OpenRecordset(QStringLiteral("SELECT [%1] FROM [%2] WHERE Filename = ?").arg(column, table), {key},
                                    dao::dbOpenSnapshot);
        rt::Variant v = rs->EOF_() ? rt::Variant() : rs->Fields(0).Value();
        rs->Close();
        db->Close();
        return v;
    }
    int Count(const QString& sql, const dao::Params& p = {}) {
        auto db = dao::DBEngine().OpenDatabase(dbName);
        auto rs = db->OpenRecordset(sql, p, dao::dbOpenSnapshot);
        int n = rs->Fields(0).Value().ToLong();
        rs->Close();
        db->Close();
        return n;
    }
    bool HostExists(const QString& rel) const { return QFileInfo::exists(d + u'/' + rel); }
};
