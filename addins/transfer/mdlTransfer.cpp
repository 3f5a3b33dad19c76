/*
 * Does the transfer import's database and file work; the window picks the groups and the order of
 * steps. GroupsLoad reads each ready, not yet imported transfer group once, with Filename and Key
 * both set to its group key. A caller may then rewrite Filename, for example with NextNumber, and
 * set Machine, for example from MachineProposal. JobRowsInsert writes the job and stamps the
 * group's transfer rows with that Filename, so GroupsLoad skips them afterwards. CommandFileWrite
 * places the group's files and writes the command file, and ReadyMarkWrite never overwrites an
 * error mark left by ErrorMarkWrite.
 */
#include "addins/transfer/mdlTransfer.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <cmath>

#include "lib/clsFso.h"
#include "lib/mdlTxtFile.h"
#include "platform/fs/HostPath.h"
#include "platform/rt/Error.h"
#include "platform/rt/Text.h"
#include "platform/rt/Variant.h"

namespace Selvath {

namespace {

QString S(const char* s) { return QString::fromLatin1(s); }

// Maps a field name, in any letter case, to its member, with nullptr for an unknown name; Key has
// no entry, so Item and Set can neither read nor change it.
QString* field(Group& g, const QString& key) {
    const QString k = key.toLower();
    if (k == QLatin1String("gruppeid")) return &g.GruppeID;
    if (k == QLatin1String("pdmid")) return &g.PDMID;
    if (k == QLatin1String("objekt")) return &g.Objekt;
    if (k == QLatin1String("version")) return &g.Version;
    if (k == QLatin1String("modus")) return &g.Modus;
    if (k == QLatin1String("name")) return &g.Name;
    if (k == QLatin1String("filename")) return &g.Filename;
    if (k == QLatin1String("machine")) return &g.Machine;
    return nullptr;
}

QString text(const rt::Variant& v) { return rt::CStr(rt::Nz(v)); }

// A name from a transfer row, relative to S and staying inside it.
QString checkedSource(const clsFso& fso, const QString& folder, const QString& name) {
    QString n = name;
    // Both separators are accepted, and splitting on the backslash alone then finds a ".." part
    // anywhere in the name.
    n.replace(QLatin1Char('/'), QLatin1Char('\\'));
    const QStringList parts = n.split(QLatin1Char('\\'));
    // Rejects rooted names, any colon (drive letters included) and any ".." part; for example
    // "a/../b.stp" splits into a, .., b.stp and raises.
    if (n.startsWith(QLatin1Char('\\')) || n.contains(QLatin1Char(':')) || parts.contains(S("..")))
        rt::Raise(52, QStringLiteral("Bad file name: %1 is not a name inside %2").arg(name, folder));
    const QString source = fso.BuildPath(folder, n);
    // The second check compares canonical paths, so a name that passes the text check but resolves
    // outside the folder through a link still raises; it only applies when the file exists.
    const QString base = QFileInfo(fs::HostPath(folder)).canonicalFilePath();
    const QFileInfo info(fs::HostPath(source));
    const QString real = info.exists() ? info.canonicalFilePath() : QString();
    // The added '/' keeps a sibling such as D:/Pdm2 from counting as inside D:/Pdm, and an empty
    // base, when the folder cannot be resolved, rejects every existing file.
    if (!real.isEmpty() && (base.isEmpty() || !real.startsWith(base + QLatin1Char('/'))))
        rt::Raise(52, QStringLiteral("Bad file name: %1 leads out of %2").arg(name, folder));
    return source;
}

} // namespace

bool Group::Item(const QString& key, QString& value) const {
    // The const_cast only lets Item reuse field; the member is read, never written.
    QString* f = field(const_cast<Group&>(*this), key);
    if (!f) return false;
    value = *f;
    return true;
}

bool Group::Set(const QString& key, const QString& value) {
    QString* f = field(*this, key);
    if (!f) return false;
    *f = value;
    return true;
}

// For example Objekt 4711, Version B and Modus 1 give "4711_B_1".
QString GroupKey(const Group& g) { return g.Objekt + QLatin1Char('_') + g.Version + QLatin1Char('_') + g.Modus; }

QList<int> ModusList(const QString& filter) {
    QList<int> out;
    const QString f = filter.trimmed();
    // A blank filter gives an empty list, which GroupsLoad takes as no Modus restriction.
    if (f.isEmpty()) return out;
    // The pattern allows only an optional sign and digits, and toInt's ok flag also rejects
    // numbers beyond int; " 1, 2 " gives [1, 2], while "1,,2" raises on its empty entry.
    static const QRegularExpression whole(S("^[+-]?[0-9]+$"));
    for (const QString& part : f.split(QLatin1Char(','))) {
        const QString p = part.trimmed();
        bool ok = false;
        const int n = p.toInt(&ok);
        if (!whole.match(p).hasMatch() || !ok)
            rt::Raise(rt::errInvalidCall,
                      QStringLiteral("Invalid setting [General] Filter=%1: \"%2\" is no whole number").arg(filter, p));
        out << n;
    }
    return out;
}

// DISTINCT over the group columns turns a group's many contour rows into one Group; the WHERE
// clause keeps rows not yet imported (MarbrinID Null) and marked ready.
QList<Group> GroupsLoad(dao::Database& db, const QList<int>& modus, int options) {
    QString sql =
        S("SELECT DISTINCT GruppeID, PDMID, Objekt, Version, Modus, Name FROM transfer "
          "WHERE MarbrinID Is Null AND GruppeUebertragen = 1");
    dao::Params params;
    // One placeholder per filter number, so [1, 2] adds " AND Modus IN (?, ?)" with 1 and 2 as
    // parameters.
    if (!modus.isEmpty()) {
        QStringList marks;
        for (int m : modus) {
            marks << S("?");
            params << rt::Variant(m);
        }
        sql += S(" AND Modus IN (") + marks.join(S(", ")) + QLatin1Char(')');
    }
    sql += S(" ORDER BY Objekt, Version");
    QList<Group> out;
    auto rs = db.OpenRecordset(sql, params, dao::dbOpenForwardOnly, options);
    while (!rs->EOF_()) {
        Group g;
        g.GruppeID = text(rs->Fields(0).Value());
        g.PDMID = text(rs->Fields(1).Value());
        g.Objekt = text(rs->Fields(2).Value());
        g.Version = text(rs->Fields(3).Value());
        g.Modus = text(rs->Fields(4).Value());
        g.Name = text(rs->Fields(5).Value());
        g.Filename = GroupKey(g);
        g.Key = g.Filename;
        out << g;
        rs->MoveNext();
    }
    rs->Close();
    return out;
}

QString MachineProposal(const QList<std::pair<QString, int>>& kinds, const QString& modus) {
    // Modus is read with Val and rounded; kinds is searched in its own order, so the first listed
    // machine of a kind wins.
    const int kind = static_cast<int>(std::nearbyint(rt::Val(modus)));
    for (const auto& k : kinds)
        if (k.second == kind) return k.first;
    // Only kinds 1 and 2 have a neighbour: with machines M1 (kind 1) and M3 (kind 3), Modus 2 gets
    // M1, while Modus 3 with no kind 3 machine gets an empty name.
    const int other = kind == 1 ? 2 : (kind == 2 ? 1 : 0);
    if (other)
        for (const auto& k : kinds)
            if (k.second == other) return k.first;
    return {};
}

int ModusNumber(const QString& modus) {
    // nearbyint uses the current rounding mode, which by default rounds halves to even ("2.5"
    // gives 2); the 16-bit limit matches the Integer parameters JobRowsInsert and CommandFileWrite
    // pass.
    const double r = std::nearbyint(rt::Val(modus));
    if (r < -32768 || r > 32767) rt::Raise(rt::errOverflow, QStringLiteral("Overflow (Modus %1)").arg(modus));
    return static_cast<int>(r);
}

QString NextNumber(dao::Database& db, const QString& numberFormat, int options) {
    auto rs = db.OpenRecordset(S("SELECT Max(Val([Filename])) as FileNo FROM Data WHERE IsNumeric([Filename])"),
                               dao::dbOpenForwardOnly, options);
    const rt::Variant v = rs->EOF_() ? rt::Variant() : rs->Fields(0).Value();
    rs->Close();
    // No rows or a Null maximum count as 0, so the first number is 1; with numeric names 7 and 41
    // and "4711_B_1" left out by IsNumeric, the next is 42, then formatted with numberFormat.
    const double next = std::nearbyint((v.IsNull() || v.IsEmpty() ? 0.0 : rt::Val(rt::CStr(v))) + 1);
    // The range check guards the int32_t cast below.
    if (next > 2147483647.0 || next < -2147483648.0)
        rt::Raise(rt::errOverflow, QStringLiteral("Overflow (next job number %1)").arg(next, 0, 'f', 0));
    return rt::Format(rt::Variant(static_cast<int32_t>(next)), numberFormat);
}

void JobRowsInsert(dao::Database& db, const Group& g, const QString& userId, int options) {
    // Modus is converted before the transaction starts, so an out-of-range value raises with
    // nothing begun.
    const int modus = ModusNumber(g.Modus);
    const rt::Variant now = rt::Variant::Date(rt::Now());
    const QString& f = g.Filename;
    dao::Workspace& ws = dao::DBEngine().DefaultWorkspace();
    ws.BeginTrans();
    try {
        // Mapped by position: Author takes the group's Name, Programmer the user id, Name the
        // Objekt, OrderNumber the PDMID and PartNumber the GruppeID; both dates are the same now.
        db.Execute(S("INSERT INTO Data (Filename, ProgramNumber, Machine, DataType, Author, CreateDate, Programmer, "
                     "LastEditDate, Name, OrderNumber, PartNumber) VALUES (?, ?, ?, 0, ?, ?, ?, ?, ?, ?, ?)"),
                   {f, f, g.Machine, g.Name, now, userId, now, g.Objekt, g.PDMID, g.GruppeID}, options);
        db.Execute(S("INSERT INTO Electrode (Filename) VALUES (?)"), {f}, options);
        // Integer02 starts at 0; ReadyMarkWrite later sets it to 1 and ErrorMarkWrite to 2.
        db.Execute(S("INSERT INTO Extra (Filename, Text01, Integer01, Integer02) VALUES (?, ?, ?, 0)"),
                   {f, g.Version, rt::Variant::Integer(static_cast<int16_t>(modus))}, options);
        db.Execute(S("INSERT INTO Nest (Filename) VALUES (?)"), {f}, options);
        // Setting MarbrinID marks every row of this GruppeID and Modus as imported, the same pair
        // CommandFileWrite reads.
        db.Execute(S("UPDATE transfer SET MarbrinID = ?, DatumImport = ? WHERE GruppeID = ? AND Modus = ?"),
                   {f, now, g.GruppeID, rt::Variant::Integer(static_cast<int16_t>(modus))}, options);
        ws.CommitTrans();
    } catch (...) {
        // A failing rollback is swallowed so that the original error is the one rethrown.
        try {
            ws.Rollback();
        } catch (...) {}
        throw;
    }
}

void CommandFileWrite(dao::Database& db, const clsFso& fso, const CommandJob& j, int options, QString& lastSource) {
    const QString cmdFile = fso.BuildPath(j.jobDir, j.file + S(".cmd"));
    fso.CreateFolder(cmdFile, false);
    // The text starts as "[Parameter]", "cmd=<m>" and "DirNc=<N>", CRLF-separated; each transfer
    // row then adds one line in TorvoKonturNummer order.
    QString t = S("[Parameter]\r\ncmd=") + QString::number(j.modus) + S("\r\nDirNc=") + j.ncDir;
    fso.CreateFolder(j.ncDir, true);
    // Within one group a destination is placed once: a second row of the
    // same name would replace (or, moved, lose) the first.
    QSet<QString> placed;
    auto transfer = [&](const QString& source, const QString& dest) {
        // lastSource is set before any check, so an error mark names the file that was being
        // handled.
        lastSource = source;
        // The key is the lowercased host path, so names differing only in letter case count as the
        // same destination.
        const QString key = fs::HostPath(dest).toLower();
        if (placed.contains(key))
            rt::Raise(rt::errFileExists,
                      QStringLiteral("File already exists: %1 would replace %2 of the same group").arg(source, dest));
        const int32_t rc = j.copy ? fso.CopyFile(source, dest, true, 148) : fso.MoveFile(source, dest, true, 148);
        if (rc != 0 || !fso.FileExists(dest))
            rt::Raise(rt::errPathFileAccess, QStringLiteral("Path/File access error: %1 was not %2 to %3 (%4)")
                                                 .arg(source, j.copy ? S("copied") : S("moved"), dest)
                                                 .arg(rc));
        placed.insert(key);
    };
    auto rs =
        db.OpenRecordset(S("SELECT TorvoKonturNummer, TorvoKonturOben, TorvoKonturUnten, TorvoParameter, Stepdatei "
                           "FROM transfer WHERE GruppeID = ? AND Modus = ? ORDER BY TorvoKonturNummer"),
                         {j.gruppeId, rt::Variant::Integer(static_cast<int16_t>(j.modus))}, dao::dbOpenForwardOnly, options);
    while (!rs->EOF_()) {
        // Modus 1 writes "<number>;<a>;<b>;<c>" with files keeping their own names; number 3 with
        // only Oben "top.dxf" and Parameter "p.txt" gives "3;top.dxf;;p.txt", and an empty number
        // is written as 0.
        if (j.modus == 1) {
            const QString number = text(rs->Fields(0).Value());
            t += S("\r\n") + (number.isEmpty() ? S("0") : number);
            for (int c = 1; c <= 3; ++c) {
                const QString v = text(rs->Fields(c).Value());
                if (v.isEmpty()) {
                    t += QLatin1Char(';');
                    continue;
                }
                const QString source = checkedSource(fso, j.sourceDir, v);
                const QString dest = fso.BuildPath(j.jobDir, fso.GetFileName(source));
                transfer(source, dest);
                t += QLatin1Char(';') + fso.GetFileName(dest);
            }
        } else if (j.modus >= 2 && j.modus <= 4) {
            const QString v = text(rs->Fields(4).Value());
            if (v.isEmpty()) {
                t += S("\r\n");
            } else {
                const QString source = checkedSource(fso, j.sourceDir, v);
                const QString dest = fso.BuildPath(j.jobDir, j.file + QLatin1Char('.') + fso.GetExtensionName(source));
                transfer(source, dest);
                t += S("\r\n") + fso.GetFileName(dest);
            }
        }
        // Rows of any other modus add nothing, leaving only the header in the command file.
        rs->MoveNext();
    }
    rs->Close();
    mdlTxtFile::TxtFileWrite(cmdFile, t);
}

// The comment reads "<number> <description> <lastSource>"; unlike the ready mark, the two updates
// run outside a transaction.
void ErrorMarkWrite(dao::Database& db, const QString& file, int number, const QString& description, const QString& lastSource,
                    int options) {
    const QString comment = QString::number(number) + QLatin1Char(' ') + description + QLatin1Char(' ') + lastSource;
    db.Execute(S("UPDATE Data SET DataArchive = 1, DataComment = ? WHERE Filename = ?"), {comment, file}, options);
    db.Execute(S("UPDATE Extra SET Integer02 = 2 WHERE Filename = ?"), {file}, options);
}

void ReadyMarkWrite(dao::Database& db, const QString& file, int options) {
    dao::Workspace& ws = dao::DBEngine().DefaultWorkspace();
    ws.BeginTrans();
    try {
        db.Execute(S("UPDATE Data SET DataArchive = 1 WHERE Filename = ?"), {file}, options);
        // The "<> 2" condition keeps an error mark already set, while DataArchive is set in both
        // cases.
        db.Execute(S("UPDATE Extra SET Integer02 = 1 WHERE Filename = ? AND Integer02 <> 2"), {file}, options);
        ws.CommitTrans();
    } catch (...) {
        try {
            ws.Rollback();
        } catch (...) {}
        throw;
    }
}

} // namespace Selvath
