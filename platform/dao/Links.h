#pragma once
// Linked tables: tables of an ODBC source that read like tables of the
// database file. A link is recorded in the file's table MSysLinks (name,
// connect text without the password, source table, attributes, key fields);
// each connection of the file copies the source's rows into a TEMP table of
// the link's name when the file is opened, so statements and recordsets read
// it as any table. The copy is a snapshot: writes to it are not sent back.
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
    QString sourceTable; // name on the source
    int attributes = 0;
    QStringList keyFields; // pseudo unique index, empty for none
};

// Connects to the source (a refused login fails here with the driver's
// message), checks the source table, records the link and makes it readable.
// A link of that name is replaced; a local table or query of that name is
// refused with errTableExists.
void AppendLink(Database& db, const LinkDef& def);
// The links recorded in the file, passwords left out.
QList<LinkDef> Links(Database& db);
bool IsLink(Database& db, const QString& name);
// Removes the link record and its rows; false when there is no such link.
bool DeleteLink(Database& db, const QString& name);
// The pseudo index of a link: the fields must be fields of the link; kept
// with the link record (and as a unique index on the rows read).
void SetLinkIndex(Database& db, const QString& name, const QStringList& fields);

// Reads every recorded link into the connection; a source that cannot be
// reached leaves its link unreadable ("no such table") and is skipped.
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
