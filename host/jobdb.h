#pragma once
// The job manager's job database: schema (jobdb.sql) and sample contents.
#include <QString>

#include "platform/dao/Dao.h"

namespace host {

// The schema text as shipped in jobdb.sql.
const char* JobDatabaseSchema();

// Creates a new job database file with every table, the NCDATA view and its
// triggers. Error 3204 when the file exists; a failed creation leaves no file.
void CreateJobDatabase(const QString& path);

// An export target of the old record schema (jobdb_old.sql: NC_DATA and
// NC_MACHINE, no table Data); same rules as CreateJobDatabase.
const char* OldJobDatabaseSchema();
void CreateOldJobDatabase(const QString& path);

// Adds the sample machines M1 (job and NC base folders apart), M2 (one
// sub-folder per job, folders shared) and LASER (optimised NC folder), and the
// jobs A100..A104 (A104 is an electrode reference to A101). Folders lie under
// root (a path in the suite's form).
void AddSampleData(dao::Database& db, const QString& root);

// CreateJobDatabase and AddSampleData in one step.
void CreateSampleJobDatabase(const QString& path, const QString& root);

} // namespace host
