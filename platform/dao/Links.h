#pragma once
// Linked tables: tables of an ODBC source that read like tables of the
// database file. A link is recorded in the file's table MSysLinks (name,
// connect text without the password, source table, attributes, key fields,
// the source's fields as linked). Every connection of the file serves each
// link as a virtual table of its TEMP schema (module "dao_link"), so
// statements and recordsets read it as any table while the rows come from
// the source as they are read. Links are read-only (error 3027).
#include <QList>
#include <QString>
#include <QStringList>

#include "platform/dao/Dao.h"

namespace dao {

// Keeps the link's password for the user (never in the database file).
constexpr int dbAttachSavePWD = 131072;

struct LinkDef {
    QString name;
    QString connect;     // "ODBC;DSN=...;UID=...;PWD=..." as Jet holds it
    QString sourceTable; // name on the source ("dbo.Parts" is [dbo].[Parts])
    int attributes = 0;
    QStringList keyFields; // pseudo unique index, empty for none
};

// Connects to the source (a refused login fails here with the driver's
// message), describes the source table, records the link and makes it
// readable. The connection is kept for this connection's reads.
// A link of that name is replaced; a local table or query of that name is
// refused with errTableExists.
void AppendLink(Database& db, const LinkDef& def);
// The links recorded in the file, passwords left out.
QList<LinkDef> Links(Database& db);
bool IsLink(Database& db, const QString& name);
// Removes the link record and its virtual table; false when there is no such link.
bool DeleteLink(Database& db, const QString& name);
// The pseudo index of a link: the fields must be fields of the link; kept
// with the link record (reads by all of them are asked of the source).
void SetLinkIndex(Database& db, const QString& name, const QStringList& fields);

// Makes the connection's virtual tables follow MSysLinks (at every open):
// new and changed links are made, removed ones dropped. No source is reached
// here; a read of a source that cannot be reached fails with error 3151 or
// 3146 and the driver's message.
void RefreshLinks(Database& db);

// "CREATE UNIQUE INDEX <ix> ON <link> (<fields>) [WITH ...]" on a link; true
// when the statement named a link and was served (errors raise).
bool ExecuteLinkStatement(Database& db, const QString& sql);

// ---- connect texts ----------------------------------------------------------
// key=value pairs of a connect text, in order; "ODBC;" dropped, values in
// braces unwrapped ("}}" is one "}").
QList<QPair<QString, QString>> ParseConnect(const QString& connect);
// A value as it must stand in a connect text: wrapped in braces when it holds
// ";", "{" or "}" (a "}" doubled), else unchanged.
QString QuoteConnectValue(const QString& value);
// The connect text without the PWD/Password pair.
QString ConnectWithoutPassword(const QString& connect);

// The per-user file of saved link passwords (mode 0600); a test hook may
// point it elsewhere.
QString SavedLoginsFile();
void SetSavedLoginsFile(const QString& path);

} // namespace dao
