#pragma once
// Test programs that speak ODBC: the driver manager reads a private
// configuration in a temporary folder, set up once before the first test,
// so no test touches the machine's odbc.ini.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QString>
#include <QTemporaryDir>

#include "platform/odbc/PrivateConfig.h"

namespace odbctest {

inline QTemporaryDir& ConfigDir() {
    static QTemporaryDir dir;
    return dir;
}

class PrivateConfigEnv : public ::testing::Environment {
public:
    void SetUp() override { ASSERT_TRUE(odbc::UsePrivateConfig(ConfigDir().path() + QStringLiteral("/odbc"))); }
};
inline const auto* const kEnv = ::testing::AddGlobalTestEnvironment(new PrivateConfigEnv);

// Runs sql on the SQLite file at path (a data source's own file).
inline void Sql(const QString& path, const char* sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.toUtf8().constData(), &db), SQLITE_OK);
    char* err = nullptr;
    EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, &err), SQLITE_OK) << (err ? err : "");
    sqlite3_free(err);
    sqlite3_close(db);
}

} // namespace odbctest
