#pragma once
// The transfer import's work apart from its window: the groups of the
// transfer table, the machine proposal, the numbering, the job rows and the
// Torvo command file with the group's files.
#include <QList>
#include <QString>
#include <QStringList>
#include <utility>

#include "platform/dao/Dao.h"

class clsFso;

namespace Selvath {

// One transfer group (the rows of one GruppeID and Modus).
struct Group {
    QString GruppeID, PDMID, Objekt, Version, Modus, Name, Filename, Machine;
    QString Key; // the group key, kept when the import rewrites Filename
    // The value under a field name, letter case ignored; false when none.
    bool Item(const QString& key, QString& value) const;
    bool Set(const QString& key, const QString& value);
};

// "<Objekt>_<Version>_<Modus>"
QString GroupKey(const Group& g);

// The whole numbers of [General] Filter ("1,2"); an entry that is no whole
// number raises error 5 naming the setting.
QList<int> ModusList(const QString& filter);

// The ready, not yet imported groups, in Objekt, Version order.
QList<Group> GroupsLoad(dao::Database& db, const QList<int>& modus, int options);

// The first machine of the group's kind, then of the neighbour kind
// (1 <-> 2); empty when none fits.
QString MachineProposal(const QList<std::pair<QString, int>>& kinds, const QString& modus);

// Modus as a 16-bit whole number (halves to even); error 6 beyond.
int ModusNumber(const QString& modus);

// Max(Val(Filename)) over the numeric job names, plus one, formatted.
QString NextNumber(dao::Database& db, const QString& numberFormat, int options);

// The four job rows and the group's transfer stamp in one transaction on
// the default workspace; nothing of it remains on an error.
void JobRowsInsert(dao::Database& db, const Group& g, const QString& userId, int options);

struct CommandJob {
    QString file;      // F
    int modus = 0;     // m
    QString jobDir;    // J
    QString ncDir;     // N
    QString sourceDir; // S
    bool copy = false;
    QString gruppeId, modusText;
};

// Brings the group's files into J and writes <J>\<F>.cmd whole after the
// last one. lastSource names the source file handled last. Any error
// (unsafe name, failed transfer, a name an earlier row placed) raises.
void CommandFileWrite(dao::Database& db, const clsFso& fso, const CommandJob& job, int options, QString& lastSource);

// The error mark of a job whose files failed: DataArchive 1, DataComment,
// Integer02 2.
void ErrorMarkWrite(dao::Database& db, const QString& file, int number, const QString& description, const QString& lastSource,
                    int options);

// The ready mark in one transaction: DataArchive 1, Integer02 1 unless 2.
void ReadyMarkWrite(dao::Database& db, const QString& file, int options);

} // namespace Selvath
