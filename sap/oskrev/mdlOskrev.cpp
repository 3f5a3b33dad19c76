/*
 * Runs one command-line step for an order's NC job against the MARBRIN database. With Cmd 0 it
 * copies the job's NC files from Dir\Machine to Exp and moves the job's state from 5 to 9; with
 * any other Cmd it moves a manual job from 9 to 10. Main parses the switches with
 * ParseCommandLine, reads the state through readState and records each move with recordMove, which
 * changes the state only from the expected value and adds a Status row in one transaction.
 * GetNcFiles builds the copy list and Places refuses the drive root and the Windows folders.
 * Refusals and questions go to system-modal boxes, and the result returns as a lib exit code.
 */
#include "sap/oskrev/mdlOskrev.h"

#include <QDir>
#include <QFileInfo>

#include "lib/ExitCodes.h"
#include "lib/clsFso.h"
#include "lib/mdlIniFile.h"
#include "lib/mdlProperties.h"
#include "platform/dao/Dao.h"
#include "platform/fs/HostPath.h"
#include "platform/fs/PathText.h"
#include "platform/fs/Platform.h"
#include "platform/rt/Error.h"
#include "platform/rt/Prompter.h"
#include "platform/rt/Text.h"
#include "platform/rt/Variant.h"

namespace oskrev {

namespace {
const QString kCrLf = QStringLiteral("\r\n");
const QString kManual = QStringLiteral("MANUELL");
const QString kAuto = QStringLiteral("AUTO");

clsFso& fso() { return mdlProperties::GetFso(); }

// Shows a system-modal information box, titled with the program name unless another title is
// given, and returns the button pressed.
int info(const QString& text, const QString& title = ProgramName()) {
    return rt::MsgBox(text, rt::vbInformation | rt::vbSystemModal, title);
}

// The canonical host form of a suite path, also for a file that does not
// exist yet (its folder canonical); empty when the path maps to nothing.
QString canonicalHost(const QString& path) {
    const QString host = fs::HostPath(path);
    if (host.isEmpty()) return {};
    const QFileInfo fi(host);
    QString c = fi.canonicalFilePath();
    // For a file that does not exist yet, its folder's canonical path gets the file name; when
    // that folder is missing too, the cleaned absolute path is used as it stands.
    if (c.isEmpty()) {
        const QString parent = QFileInfo(fi.absolutePath()).canonicalFilePath();
        c = parent.isEmpty() ? QDir::cleanPath(fi.absoluteFilePath()) : parent + u'/' + fi.fileName();
    }
    return c;
}

// A plain prefix test would put C:/Windows2 inside C:/Windows, so the base gets a trailing slash
// first; the base itself also counts as inside.
bool inside(const QString& path, const QString& base) {
    if (path == base) return true;
    return path.startsWith(base.endsWith(u'/') ? base : base + u'/');
}

// A name that would leave its folder.
bool leavesFolder(const QString& part) {
    // Either separator or any "..", even within a name such as "a..b", makes a part refused.
    return part.contains(u'\\') || part.contains(u'/') || part.contains(QStringLiteral(".."));
}

// A backslash joins the two unless the folder already ends in a separator, e.g. "D:\NC" and "M1"
// give "D:\NC\M1".
QString joinPath(const QString& folder, const QString& name) {
    if (folder.endsWith(u'\\') || folder.endsWith(u'/')) return folder + name;
    return folder + u'\\' + name;
}

// The box of a job without its row names the job and the database, as the
// scheduler's log is all that is left of an unattended run.
int16_t readState(dao::Database& db, const QString& dbName, const QString& fileName) {
    // Forward-only read of the job's state column; the first row found is used.
    auto rs = db.OpenRecordset(QStringLiteral("SELECT Integer01 FROM Extra WHERE Filename = ?"), dao::Params{fileName},
                               dao::dbOpenForwardOnly);
    if (rs->EOF_())
        rt::Raise(dao::errNoCurrentRecord,
                  QStringLiteral("No current record: job %1 has no Extra row in %2").arg(fileName, dbName),
                  QStringLiteral("DAO.Recordset"));
    const rt::Variant v = rs->Fields(0).Value();
    // A NULL state reads as 0; any other value goes through its text to a rounded number.
    return v.IsNull() ? int16_t(0) : rt::RoundToInt(rt::Val(v.ToString()));
}

// transfer picks the text for the NC transfer (Cmd 0); otherwise the text for closing the job is
// used.
QString stateRefused(bool transfer, const QString& rnr, int state, const QString& machine) {
    if (transfer)
        return QStringLiteral("Die NC-Dateien zur Rückmeldenummer '") + rnr + QStringLiteral("' (Status = ") +
               QString::number(state) + QStringLiteral(") können nicht an die Maschine '") + machine +
               QStringLiteral("' übertragen werden!") + kCrLf + QStringLiteral("Bitte überprüfen Sie den Status!");
    return QStringLiteral("Die Fertigung zur Rückmeldenummer '") + rnr + QStringLiteral("' (Status = ") + QString::number(state) +
           QStringLiteral(") kann nicht abgeschlossen werden!") + kCrLf + QStringLiteral("Bitte überprüfen Sie den Status!");
}

QString typeRefused(const QString& rnr) {
    return QStringLiteral("Die Fertigungstyp zur Rückmeldenummer '") + rnr + QStringLiteral(" ist nicht '") + kManual +
           QStringLiteral("'!");
}

// One transaction: the state moves only from the expected one, so two runs
// at once cannot both record; the Status row only with the move.
bool recordMove(dao::Database& db, const QString& fileName, const QString& rnr, int from, int to, bool toManual, int options) {
    // The transaction runs on the default workspace, the same one Main opens the database in.
    dao::Workspace& ws = dao::DBEngine().DefaultWorkspace();
    ws.BeginTrans();
    try {
        // The WHERE on the old state makes the update the check itself: a row already moved by
        // another run gives 0 affected rows, and the rollback leaves nothing written.
        db.Execute(QStringLiteral("UPDATE Extra SET Integer01 = %1 WHERE Filename = ? AND Integer01 = %2").arg(to).arg(from),
                   dao::Params{fileName}, options);
        if (db.RecordsAffected() != 1) {
            ws.Rollback();
            return false;
        }
        // The Status row is stamped by the database's Now() with Kennung MARBRIN, and only after
        // the move succeeded.
        db.Execute(QStringLiteral("INSERT INTO Status (RNR, [Date], Status, Kennung) VALUES (?, Now(), %1, 'MARBRIN')").arg(to),
                   dao::Params{rnr}, options);
        // When an AUTO job is handed over, its electrodes are marked MANUELL in the same
        // transaction.
        if (toManual)
            db.Execute(QStringLiteral("UPDATE Electrode SET ElecId = 'MANUELL' WHERE Filename = ?"), dao::Params{fileName},
                       options);
        ws.CommitTrans();
        return true;
    } catch (...) {
        // Any error from the statements undoes the open transaction before it passes to the
        // caller; the level test skips the rollback when no transaction is open.
        if (ws.TransactionLevel() > 0) ws.Rollback();
        throw;
    }
}
} // namespace

QString ProgramName() { return QStringLiteral("Oskrev"); }

// Keys compare exactly and case-sensitively, and a repeated switch keeps its first value, e.g.
// "/RNR 1 /RNR 2" gives RNR 1.
void Switches::Add(const QString& key, const QString& value) {
    for (const auto& [k, v] : items_)
        if (k == key) return;
    items_.append({key, value});
}

// An absent key and a key with an empty value both give an empty text here.
QString Switches::Value(const QString& key) const {
    for (const auto& [k, v] : items_)
        if (k == key) return v;
    return {};
}

// Main relies on this order: the first four keys are required for each command, the last four only
// when Cmd is 0.
const QStringList& SwitchKeys() {
    static const QStringList keys{QStringLiteral("Cmd"),  QStringLiteral("Filename"), QStringLiteral("RNR"),
                                  QStringLiteral("FTYP"), QStringLiteral("Machine"),  QStringLiteral("Dir"),
                                  QStringLiteral("Exp"),  QStringLiteral("Filter")};
    return keys;
}

Switches ParseCommandLine(const QString& line) {
    QList<int> cuts;
    // A slash cuts the line only at position 0 or where a known key follows it, ended by a blank
    // or the line's end, so slashes inside values such as paths stay in their piece; the key check
    // stops at the first match.
    for (int i = 0; i < line.size(); ++i) {
        if (line[i] != u'/') continue;
        bool starts = i == 0;
        for (const QString& k : SwitchKeys()) {
            if (starts) break;
            const int end = i + 1 + static_cast<int>(k.size());
            starts = line.mid(i + 1, k.size()) == k && (end == line.size() || line[end] == u' ');
        }
        if (starts) cuts << i;
    }
    // Each piece runs from after one cut slash to the next, e.g. "/Cmd 1 /RNR 77" gives "", "Cmd 1
    // " and "RNR 77"; the empty first piece is dropped below.
    QStringList pieces;
    int from = 0;
    for (int c : cuts) {
        pieces << line.mid(from, c - from);
        from = c + 1;
    }
    pieces << line.mid(from);
    Switches sw;
    for (QString piece : pieces) {
        piece = piece.trimmed();
        if (piece.isEmpty()) continue;
        // The key is the text up to the first blank and the value is the trimmed rest; a piece
        // without a blank is a key with an empty value.
        const int blank = static_cast<int>(piece.indexOf(u' '));
        const QString key = (blank < 0 ? piece : piece.left(blank)).trimmed();
        const QString value = blank < 0 ? QString() : piece.mid(blank + 1).trimmed();
        if (!key.isEmpty()) sw.Add(key, value);
    }
    return sw;
}

QString ConfigFile() { return mdlProperties::GetComDocsAppPath() + QStringLiteral("\\Marbrin.cfg"); }

QString GetDbName() { return mdlIniFile::ReadIni(ConfigFile(), QStringLiteral("MARBRIN"), QStringLiteral("DbName")); }

int32_t GetOpenRecordsetOptions() {
    // Values outside the 16-bit range raise an overflow instead of reaching the database calls.
    const int32_t v = rt::RoundToLong(
        rt::Val(mdlIniFile::ReadIni(ConfigFile(), QStringLiteral("MARBRIN"), QStringLiteral("OpenRecordsetOptions"))));
    if (v < INT16_MIN || v > INT16_MAX) rt::Raise(rt::errOverflow, QStringLiteral("Overflow"));
    return v;
}

// Each ';'-separated filter item is appended to fileName as a pattern, e.g. "4711" and ".nc" give
// "4711.nc"; empty items are skipped, and an empty filter gives an empty list.
QList<QPair<QString, QString>> GetNcFiles(const QString& folder, const QString& fileName, const QString& filter) {
    QList<QPair<QString, QString>> set;
    if (filter.isEmpty()) return set;
    for (const QString& item : filter.split(u';')) {
        if (item.isEmpty()) continue;
        const rt::Collection found = fso().GetFiles(folder, fileName + item);
        // The collection's indexes start at 1.
        for (int i = 1; i <= found.Count(); ++i) {
            const QString name = fso().GetFileName(found.Item(i).ToString());
            if (name.isEmpty() || name.startsWith(u'.')) continue; // hidden on the host
            bool known = false;
            // A name matched by two items is kept once, in the place where it was first found.
            for (const auto& [n, p] : set) known = known || n == name;
            if (!known) set.append({name, joinPath(folder, name)});
        }
    }
    return set;
}

namespace {
// The three protected places, canonical; found once per run.
struct Places {
    // Canonical host path of %SystemDrive%\; it stays empty when the variable is unset.
    QString driveRoot;
    // Canonical paths of SystemRoot and windir, each one added when set; both may name the same
    // folder.
    QStringList windows;
    Places() {
        const QString drive = fs::Environ(QStringLiteral("SystemDrive"));
        if (!drive.isEmpty()) driveRoot = canonicalHost(fs::StripTrailingSeps(drive) + u'\\');
        for (const char* name : {"SystemRoot", "windir"}) {
            const QString value = fs::Environ(QLatin1String(name));
            const QString base = value.isEmpty() ? QString() : canonicalHost(value);
            if (!base.isEmpty()) windows << base;
        }
    }
    // Refused are an empty path, a wildcard, a path with no host form, a file directly in the
    // drive root and anything in or under a Windows folder.
    bool Allowed(const QString& path) const {
        if (path.isEmpty() || path.contains(u'*')) return false;
        const QString host = canonicalHost(path);
        if (host.isEmpty()) return false;
        if (!driveRoot.isEmpty() && QFileInfo(host).absolutePath() == driveRoot) return false;
        for (const QString& base : windows)
            if (inside(host, base)) return false;
        return true;
    }
};
} // namespace

// A fresh Places reads the environment on every call, whereas Main builds one for all of its
// copies.
bool IsCopyPathAllowed(const QString& path) { return Places().Allowed(path); }

int Main(const QString& commandLine) {
    dao::DatabasePtr db;
    try {
        // Options and database name come from the configuration before the switches are checked.
        const int options = GetOpenRecordsetOptions();
        const QString dbName = GetDbName();
        // An empty line lists every switch, so a bare start says how it is called.
        const Switches sw = ParseCommandLine(commandLine.trimmed());
        QString missing;
        const QStringList& keys = SwitchKeys();
        for (int i = 0; i < 4; ++i)
            if (sw.Missing(keys[i])) missing += kCrLf + QStringLiteral(" - ") + keys[i];
        // A Cmd that rounds to 0 selects the NC transfer; any other number closes the job.
        const int16_t cmd = rt::RoundToInt(rt::Val(sw.Value(QStringLiteral("Cmd"))));
        if (cmd == 0)
            for (int i = 4; i < keys.size(); ++i)
                if (sw.Missing(keys[i])) missing += kCrLf + QStringLiteral(" - ") + keys[i];
        if (!missing.isEmpty()) {
            info(QStringLiteral("Folgende Parameter fehlen:") + missing, QStringLiteral("Information"));
            return lib::exitUsage;
        }
        const QString fileName = sw.Value(QStringLiteral("Filename"));
        const QString rnr = sw.Value(QStringLiteral("RNR"));
        // FTYP is compared trimmed and upper-case, so "manuell " matches MANUELL.
        const QString type = sw.Value(QStringLiteral("FTYP")).trimmed().toUpper();
        const QString machine = sw.Value(QStringLiteral("Machine"));

        if (!fso().FileExists(ConfigFile()))
            rt::Raise(53, QStringLiteral("File not found: ") + ConfigFile(), QStringLiteral("mdlProperties"));
        // The database is opened in the default workspace, where recordMove runs its transaction.
        db = dao::DBEngine().DefaultWorkspace().OpenDatabase(dbName);
        // A job without an Extra row raises here and ends in exitMissing.
        const int16_t state = readState(*db, dbName, fileName);

        // Only the recorded move is a run that did its work.
        int outcome = lib::exitFailed;
        // When closing, only a MANUELL job at state 9 moves to 10; if another run wins the move,
        // the box shows the state read again instead of the stale 9.
        if (cmd != 0) {
            if (type != kManual)
                info(typeRefused(rnr));
            else if (state != 9 || !recordMove(*db, fileName, rnr, 9, 10, false, options))
                info(stateRefused(false, rnr, state != 9 ? state : readState(*db, dbName, fileName), machine));
            else
                outcome = lib::exitDone;
            db->Close();
            return outcome;
        }

        // The transfer accepts MANUELL and AUTO jobs, and only at state 5.
        if (type != kManual && type != kAuto) {
            info(typeRefused(rnr));
        } else if (state != 5) {
            info(stateRefused(true, rnr, state, machine));
        } else {
            const bool automatic = type == kAuto;
            // Changing the job's type takes a yes: unattended, the default declines.
            const int answer =
                automatic ? rt::MsgBox(QStringLiteral("Die Fertigungstyp zur Rückmeldenummer '") + rnr +
                                           QStringLiteral(" ist '") + kAuto + QStringLiteral("'!") + kCrLf + kCrLf +
                                           QStringLiteral("Soll der Fertigungstyp in '") + kManual +
                                           QStringLiteral("' geändert werden?"),
                                       rt::vbOKCancel | rt::vbQuestion | rt::vbDefaultButton2 | rt::vbSystemModal, ProgramName())
                          : rt::vbOK;
            if (answer == rt::vbOK) {
                const QString dir = sw.Value(QStringLiteral("Dir"));
                const QString exp = sw.Value(QStringLiteral("Exp"));
                const QString filter = sw.Value(QStringLiteral("Filter"));
                // NC files are searched for in Dir\Machine, e.g. Dir "D:\NC" and Machine "M1" give
                // "D:\NC\M1".
                const QString folder = joinPath(dir, machine);
                if (!fso().FolderExists(exp)) rt::Raise(76, QStringLiteral("Path not found: ") + exp, QStringLiteral("clsFso"));
                // Names that would reach outside the two folders are refused, not listed.
                QString failures;
                QStringList allowedItems, patterns;
                // A bad Filename or Machine refuses every item; patterns keeps all of them for the
                // no-files box.
                const bool namesBad = leavesFolder(fileName) || leavesFolder(machine);
                for (const QString& item : filter.split(u';')) {
                    if (item.isEmpty()) continue;
                    patterns << joinPath(folder, fileName + item);
                    if (namesBad || leavesFolder(item))
                        failures += kCrLf + QStringLiteral(" - ") + joinPath(folder, fileName + item) + QStringLiteral(" => ") +
                                    joinPath(exp, fileName + item);
                    else
                        allowedItems << item;
                }
                const auto files = GetNcFiles(folder, fileName, allowedItems.join(u';'));
                const Places places;
                for (const auto& [name, source] : files) {
                    const QString target = joinPath(exp, name);
                    // Both source and target must pass Places; a refused pair is listed and blocks
                    // the state move.
                    if (places.Allowed(target) && places.Allowed(source)) {
                        const int rc = fso().CopyFile(source, target, true, 148);
                        // A failed copy raises at once, so files copied before it stay in Exp and
                        // the state stays at 5.
                        if (rc != 0) rt::Raise(75, QStringLiteral("Path/File access error: ") + source, QStringLiteral("clsFso"));
                    } else {
                        failures += kCrLf + QStringLiteral(" - ") + source + QStringLiteral(" => ") + target;
                    }
                }
                // Any refused file skips the move; when no files are found at all, the state moves
                // only after an OK.
                bool record = true;
                if (!failures.isEmpty()) {
                    info(QStringLiteral("Folgende Dateien konnten nicht kopiert werden:") + failures,
                         QStringLiteral("Information"));
                    record = false;
                } else if (files.isEmpty()) {
                    // Telling the ERP side that files went out takes a yes: unattended, the default declines.
                    QString list;
                    for (const QString& p : patterns) list += kCrLf + QStringLiteral(" - ") + p;
                    record = rt::MsgBox(QStringLiteral("Keine NC-Dateien gefunden:") + list,
                                        rt::vbOKCancel | rt::vbQuestion | rt::vbDefaultButton2 | rt::vbSystemModal,
                                        ProgramName()) == rt::vbOK;
                }
                if (record) {
                    // An AUTO job becomes manual with the move; if another run changed the state
                    // meanwhile, the box shows the new state.
                    if (recordMove(*db, fileName, rnr, 5, 9, automatic, options))
                        outcome = lib::exitDone;
                    else
                        info(stateRefused(true, rnr, readState(*db, dbName, fileName), machine));
                }
            }
        }
        db->Close();
        return outcome;
    } catch (const rt::Error& e) {
        // The database is closed only if it was opened; the box title names the program, the
        // error's source and Main.
        if (db) db->Close();
        rt::MsgBox(QString::number(e.Number()) + kCrLf + e.Description(), rt::vbCritical | rt::vbSystemModal,
                   ProgramName() + QStringLiteral(" / ") + e.Source() + QStringLiteral(" / Main"));
        // Missing things end in exitMissing; every other error ends in exitFailed.
        switch (e.Number()) {
        case rt::errFileNotFound:     // the configuration
        case rt::errPathNotFound:     // the export folder
        case dao::errFileNotFound:    // the database
        case dao::errNoCurrentRecord: // the job has no row
            return lib::exitMissing;
        default: return lib::exitFailed;
        }
    }
}

} // namespace oskrev
