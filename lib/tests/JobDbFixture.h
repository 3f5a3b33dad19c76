/*
 * Gives each job-database test a fresh host: a temporary folder mapped as drive D:, a host
 * settings file registered with mdlProperties, and a SQLite database built from the schema script
 * host/jobdb.sql. Tests add rows through Insert, usually by way of Machine and Job, and each call
 * opens and closes the database for its one row. MachineXml writes a Machine.xml beside the
 * settings file. TearDown clears the registered settings file so that later tests start without
 * it.
 */
#pragma once
// A job database made from host/jobdb.sql on drive D: of a temporary drive
// table, a host settings file D:\cfg\host.ini beside Machine.xml, and
// helpers to add jobs and machines with bound values.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QFile>
#include <QMap>

#include "lib/mdlProperties.h"
#include "platform/dao/Dao.h"
#include "platform/rt/Error.h"
#include "platform/testkit/TestKit.h"
#include "platform/testkit/BuildPaths.h"

class JobDbFixture : public ::testing::Test {
protected:
    testkit::TempDir dir;
    // Declared after dir and before settings because members are initialised in declaration order,
    // and the drive table below needs this path.
    QString d = dir.Mkdir(QStringLiteral("d"));
    testkit::PlatformSettings settings{dir, QStringLiteral("[Drives]\nD=") + d + u'\n'};
    const QString dbName = QStringLiteral("D:\\db\\jobs.db");
    const QString iniFile = QStringLiteral("D:\\cfg\\host.ini");

    void SetUp() override {
        dir.Mkdir(QStringLiteral("d/db"));
        dir.WriteAnsi(QStringLiteral("d/cfg/host.ini"), QStringLiteral("[MARBRIN]\nCountry=49\nOpenRecordsetOptions=512\n"));
        mdlProperties::SetHostIniFile(iniFile);
        QFile f(testkit::SourceDir() + QStringLiteral("/host/jobdb.sql"));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << "host/jobdb.sql not found";
        QByteArray schema = f.readAll();
        auto db = dao::DBEngine().CreateDatabase(dbName);
        // The whole schema script runs in one sqlite3_exec call on the raw handle, so it may hold
        // several statements; a failure ends SetUp at this assertion.
        ASSERT_EQ(sqlite3_exec(db->Handle(), schema.constData(), nullptr, nullptr, nullptr), SQLITE_OK);
        db->Close();
    }
    void TearDown() override { mdlProperties::SetHostIniFile({}); }

    QString host(const QString& rel) const { return d + u'/' + rel; }
    // Inserts a row of table (NCDATA or MACHINE) with the given columns.
    void Insert(const QString& table, const QMap<QString, rt::Variant>& values) {
        QStringList cols, marks;
        dao::Params params;
        // QMap iterates in key order, so the columns, placeholders and bound values stay aligned;
        // {Machine, NcDirectory} gives ([Machine],[NcDirectory]) VALUES (?,?).
        for (auto it = values.begin(); it != values.end(); ++it) {
            cols << u'[' + it.key() + u']';
            marks << QStringLiteral("?");
            params << it.value();
        }
        auto db = dao::DBEngine().OpenDatabase(dbName);
        db->Execute(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(table, cols.join(u','), marks.join(u',')), params);
        db->Close();
    }
    void Machine(const QString& name, const QString& jobDir, const QString& ncDir, int dirType = 0,
                 QMap<QString, rt::Variant> more = {}) {
        more[QStringLiteral("Machine")] = name;
        more[QStringLiteral("TorvoDirectory")] = jobDir;
        more[QStringLiteral("NcDirectory")] = ncDir;
        more[QStringLiteral("DirectoryType")] = rt::Variant::Integer(static_cast<int16_t>(dirType));
        if (!more.contains(QStringLiteral("TorvoFileExtension")))
            more[QStringLiteral("TorvoFileExtension")] = QStringLiteral("job");
        if (!more.contains(QStringLiteral("NcFileExtension"))) more[QStringLiteral("NcFileExtension")] = QStringLiteral("nc");
        Insert(QStringLiteral("MACHINE"), more);
    }
    void Job(const QString& file, const QString& machine, QMap<QString, rt::Variant> more = {}) {
        more[QStringLiteral("Filename")] = file;
        more[QStringLiteral("Machine")] = machine;
        Insert(QStringLiteral("NCDATA"), more);
    }
    void MachineXml(const QByteArray& xml) { dir.Write(QStringLiteral("d/cfg/Machine.xml"), xml); }
};
