/*
 * Runs one of two jobs picked by the command line. "/RenameFiles" opens a progress window that
 * renames the numbered NC files of every marked machine; any other line is a semicolon-separated
 * transfer command that copies one NC file into an offload folder and stamps the job's DNCDATE.
 * Both paths find marbrin.cfg and its database through managerFiles and read the recordset options
 * from the same [MARBRIN] section. The window's work starts from its timer, which Form_Load
 * enables; busy_ blocks closing while it runs, and status_ becomes Main's exit code. Errors are
 * caught at each entry point, shown in a box and turned into exit code 1.
 */
#include "dnc/Lisbrand/Lisbrand.h"

#include <QCoreApplication>
#include <QSet>

#include "lib/TrappedError.h"
#include "lib/clsFso.h"
#include "lib/mdlIniFile.h"
#include "lib/mdlMain.h"
#include "lib/mdlProperties.h"
#include "lib/mdlPublic.h"
#include "platform/dao/Dao.h"
#include "platform/fs/PathText.h"
#include "platform/rt/Error.h"
#include "platform/rt/Prompter.h"
#include "platform/rt/Text.h"
#include "platform/rt/Variant.h"

namespace lisbrand {

namespace {

// Shows an information box titled with the program name. It is system-modal by default; only the
// missing-cfg message passes false.
void message(const QString& text, bool systemModal = true) {
    rt::MsgBox(text, rt::vbInformation | (systemModal ? rt::vbSystemModal : 0), lib::ProgramName());
}

// Puts the separator that fs::SeparatorOf picks for this folder text between the folder and the
// name.
QString join(const QString& folder, const QString& name) { return folder + fs::SeparatorOf(folder) + name; }

// marbrin.cfg and the database it names, each with its message when missing.
bool managerFiles(QString* cfg, QString* db) {
    clsFso& fso = mdlProperties::GetFso();
    *cfg = mdlProperties::GetManagerConfigFile();
    // The cfg is checked before it is read, so the database name never comes from an absent file.
    // The cfg message is not system-modal, but the database message is.
    if (!fso.FileExists(*cfg)) {
        message(QStringLiteral("Datei: ") + *cfg + QStringLiteral(" fehlt!"), false);
        return false;
    }
    *db = mdlIniFile::ReadIni(*cfg, QStringLiteral("MARBRIN"), QStringLiteral("DbNameCurrent"));
    if (!fso.FileExists(*db)) {
        message(QStringLiteral("Datei: ") + *db + QStringLiteral(" fehlt!"));
        return false;
    }
    return true;
}

int32_t options(const QString& cfg) {
    // OpenRecordsetOptions is read as a number and rounded. It is then passed to every Execute and
    // OpenRecordset call in this file.
    return rt::RoundToLong(rt::Val(mdlIniFile::ReadIni(cfg, QStringLiteral("MARBRIN"), QStringLiteral("OpenRecordsetOptions"))));
}

// Machines flagged with Machineextra01=1 that have both an NC directory and an NC file extension.
// The count query and the row query share this clause, so both see the same set.
const QString kMarked =
    QStringLiteral("WHERE Machineextra01=1 AND Not(OptNcDirectory Is Null) AND Not(OptNcFileExtension Is Null)");

// True only for a non-empty string of the ASCII digits 0 to 9.
bool allDigits(const QString& s) {
    if (s.isEmpty()) return false;
    for (QChar c : s)
        if (c < u'0' || c > u'9') return false;
    return true;
}

} // namespace

int Main(const QString& commandLine) {
    const QString line = rt::Trim(commandLine);
    try {
        mdlMain::AddInStartUp(mdlProperties::GetFso());
        // Only "/RenameFiles", after trimming and compared with rt::TextEqual, opens the window.
        // Every other line, the empty one included, goes to Transfer.
        if (rt::TextEqual(line, QStringLiteral("/RenameFiles"))) {
            frmMain form;
            form.ShowModal();
            // The window's status stays 0 unless the timer met a missing file or an error.
            return form.Status();
        }
        return Transfer(line);
    } catch (const std::exception& e) {
        lib::ShowTrappedError(e, QStringLiteral("Main"), true);
        return 1;
    }
}

QStringList TransferFields(const QString& commandLine) {
    // Example: "J1;C:\a\X.nc;D:\out;txt" gives four fields, padded with two empty ones. In
    // "a;b;c;d;e;f;g", mid(0,6) drops "g". A field cannot itself contain ';'.
    QStringList fields = rt::Trim(commandLine).split(u';');
    for (QString& f : fields) f = rt::Trim(f);
    while (fields.size() < 6) fields << QString();
    return fields.mid(0, 6);
}

QString TransferName(const QString& baseName, int32_t count, bool stripZeros) {
    if (count < 0) rt::Raise(rt::errInvalidCall);
    if (count == 0) count = 4;
    // Example: base "AB000120" with count 0 (so 4) gives "0120", which becomes "120" when
    // stripZeros is set. With "0000", the stripping loop counts all four zeros and the rule above
    // keeps "0".
    QString name = rt::Right(baseName, count);
    if (stripZeros) {
        int i = 0;
        while (i < name.size() && name[i] == u'0') ++i;
        // A name of zeros only keeps one: the copy is never named by its extension alone.
        name = i == name.size() && i > 0 ? QStringLiteral("0") : name.mid(i);
    }
    return name;
}

int Transfer(const QString& commandLine) {
    try {
        clsFso& fso = mdlProperties::GetFso();
        QString cfg, dbName;
        // A missing cfg or database ends here with its own message and code 1, before any field is
        // checked.
        if (!managerFiles(&cfg, &dbName)) return 1;
        const int32_t opts = options(cfg);
        const QStringList f = TransferFields(commandLine);
        // The fields are checked in order and the first failure stops with a message. Nothing is
        // copied until all the checks pass.
        if (f[0].isEmpty()) {
            message(QStringLiteral("Dateiname fehlt!"));
            return 1;
        }
        if (!fso.FileExists(f[1])) {
            message(QStringLiteral("Datei: ") + f[1] + QStringLiteral(" fehlt!"));
            return 1;
        }
        if (!fso.FolderExists(f[2])) {
            message(QStringLiteral("Auslagerungsverzeichnis: ") + f[2] + QStringLiteral(" fehlt!"));
            return 1;
        }
        if (f[3].isEmpty()) {
            message(QStringLiteral("Dateierweiterung fehlt!"));
            return 1;
        }
        // A fractional count is rounded. A negative one makes TransferName raise, and the catch
        // below turns that into code 1.
        const int32_t count = rt::RoundToLong(rt::Val(f[4]));
        const bool strip = rt::Val(f[5]) != 0;
        // Example: NC file C:\a\AB000120.nc, count 4, strip on and extension "TXT" give the name
        // "120" and the target D:\out\120.TXT. Both the name and the extension are encoded first.
        const QString name = mdlPublic::EncodeFileNameComponent(TransferName(fso.GetBaseName(f[1]), count, strip));
        const QString target = join(f[2], name + u'.' + mdlPublic::EncodeFileNameComponent(f[3]));
        // Overwrite is requested. A nonzero return code becomes an errPathFileAccess error naming
        // both paths and the code, so the database is touched only after a successful copy.
        if (int32_t rc = fso.CopyFile(f[1], target, true, 148))
            rt::Raise(rt::errPathFileAccess, QStringLiteral("'%1' could not be copied to '%2' (%3).").arg(f[1], target).arg(rc),
                      lib::ProgramName());
        auto db = dao::DBEngine().OpenDatabase(dbName);
        // Declared after db, so it closes the database when the scope ends, whether Execute
        // returns or throws, and before db itself is released.
        struct Closer {
            dao::Database* d;
            ~Closer() { d->Close(); }
        } closer{db.get()};
        // The job name is bound as a parameter, not spliced into the SQL. No matching row is not
        // an error.
        db->Execute(QStringLiteral("UPDATE DATA SET DNCDATE = Now() WHERE FILENAME = ?"), {f[0]}, opts);
        return 0;
    } catch (const std::exception& e) {
        lib::ShowTrappedError(e, QStringLiteral("Main"), true);
        return 1;
    }
}

QString FormatBase(const QString& baseName) {
    // Examples: "12" gives "0012", "000" gives "0" and then "0000", "12345" stays "12345" because
    // rightJustified does not truncate, and "A12" comes back unchanged.
    if (!allDigits(baseName)) return baseName;
    QString digits = baseName;
    while (digits.size() > 1 && digits.front() == u'0') digits.remove(0, 1);
    return digits.rightJustified(4, u'0');
}

// ---- progress window ---------------------------------------------------------------------

frmMain::frmMain() : ui::Form(QStringLiteral("frmMain")) {
    resize(520, 130);
    // There are two label/bar pairs: index 0 follows the machines and index 1 follows the files of
    // the current machine.
    for (int i = 0; i < 2; ++i) {
        Label1[i] = new ui::Label(this, QStringLiteral("Label1"), i);
        ProgressBar1[i] = new ui::ProgressBar(this, QStringLiteral("ProgressBar1"), i);
        ProgressBar1[i]->setTextVisible(false);
    }
    Timer1 = new ui::Timer(this, QStringLiteral("Timer1"));
    // The timer stays off until Form_Load, so the work begins only after loading.
    Timer1->SetEnabled(false);
    connect(Timer1, &ui::Timer::Tick, this, [this] { Timer1_Timer(); });
}

void frmMain::Form_Load() {
    try {
        SetCaption(QStringLiteral("Dateien umbenennen ..."));
        // Timer1_Timer then runs from the event loop 100 ms after Form_Load returns.
        Timer1->SetInterval(100);
        Timer1->SetEnabled(true);
    } catch (const std::exception& e) {
        // A failure here leaves the timer off. The window then stays open with status 1 until the
        // user closes it.
        status_ = 1;
        lib::ShowTrappedError(e, QStringLiteral("Form_Load"));
    }
}

// Hiding and showing here would activate the window again, without end.
void frmMain::Form_Activate() { SetCaption(QStringLiteral("Dateien umbenennen ...")); }

// Stacks each label, at its size hint plus 4 pixels, over an 18-pixel bar, with 8-pixel margins.
// All errors are swallowed, so a resize never shows a box.
void frmMain::Form_Resize() {
    try {
        const int margin = 8;
        const int w = width() - 2 * margin;
        int y = margin;
        for (int i = 0; i < 2; ++i) {
            const int lh = Label1[i]->sizeHint().height() + 4;
            Label1[i]->setGeometry(margin, y, w, lh);
            y += lh;
            ProgressBar1[i]->setGeometry(margin, y, w, 18);
            y += 18 + margin;
        }
    } catch (...) {}
}

void frmMain::Form_QueryUnload(int& cancel, int unloadMode) {
    // Closing is refused while Timer1_Timer runs, because its processEvents calls could otherwise
    // deliver a close in the middle of a move.
    if (busy_) cancel = 1;
}

void frmMain::Timer1_Timer() {
    // Switched off first so the next tick never re-enters a slow run. It is not switched on again,
    // so the work runs once.
    Timer1->SetEnabled(false);
    busy_ = true;
    dao::DatabasePtr db;
    try {
        clsFso& fso = mdlProperties::GetFso();
        QString cfg, dbName;
        // A missing file ends the run without Unload, so the window stays open with status 1.
        if (!managerFiles(&cfg, &dbName)) {
            busy_ = false;
            status_ = 1;
            return;
        }
        const int32_t opts = options(cfg);
        db = dao::DBEngine().OpenDatabase(dbName);
        int n = 0;
        {
            // The count only scales bar 0. It is read in its own scope, and its recordset is
            // closed before the row query opens.
            auto rs = db->OpenRecordset(QStringLiteral("SELECT count(*) FROM Machine ") + kMarked, dao::dbOpenForwardOnly, opts);
            if (!rs->EOF_()) n = rt::CLng(rs->Fields(0).Value());
            rs->Close();
        }
        ProgressBar1[0]->SetMin(0);
        // A maximum of n+1 keeps the bar short of full while the loop runs. The qMin below clamps
        // the value if more rows arrive than were counted.
        ProgressBar1[0]->SetMax(n + 1);
        ProgressBar1[0]->SetValue(0);
        auto rs = db->OpenRecordset(QStringLiteral("SELECT Machine, OptNcDirectory, OptNcFileExtension FROM Machine ") + kMarked,
                                    dao::dbOpenForwardOnly, opts);
        int i = 0;
        while (!rs->EOF_()) {
            ++i;
            const QString machine = rt::CStr(rs->Fields(0).Value());
            const QString folder = rt::CStr(rs->Fields(1).Value());
            const QString ext = rt::CStr(rs->Fields(2).Value());
            // All three fields are copied out before MoveNext advances the forward-only cursor.
            rs->MoveNext();
            Label1[0]->SetCaption(
                QStringLiteral("(%1 / %2) %3").arg(i).arg(n).arg(join(folder, machine + QStringLiteral("_*.") + ext)));
            ProgressBar1[0]->SetValue(qMin(i, n + 1));
            QCoreApplication::processEvents();
            // A machine whose folder does not exist is skipped silently once its label has been
            // shown.
            if (!fso.FolderExists(folder)) continue;

            QStringList files;
            // The whole list is taken before any rename, so files renamed in this pass are not met
            // again while walking it.
            for (const rt::Variant& v : fso.GetFiles(folder, QStringLiteral("*.*"), 0)) files << v.ToString();
            const int total = static_cast<int>(files.size());
            ProgressBar1[1]->SetMin(0);
            ProgressBar1[1]->SetMax(total + 1);
            ProgressBar1[1]->SetValue(0);
            struct Rename {
                QString source, destination;
            };
            QList<Rename> renames;
            for (int j = 0; j < total; ++j) {
                const QString& file = files[j];
                Label1[1]->SetCaption(QStringLiteral("(%1 / %2) %3").arg(j + 1).arg(total).arg(fso.GetFileName(file)));
                ProgressBar1[1]->SetValue(j + 1);
                QCoreApplication::processEvents();
                if (!rt::TextEqual(fso.GetExtensionName(file), ext)) continue;
                // Examples: "12" gives "0012", which is kept; "12345" stays five digits and is
                // skipped; "A12" is skipped; "M1_000012" is not all digits, so files named by an
                // earlier run are left alone.
                const QString base = FormatBase(rt::UCase(fso.GetBaseName(file)));
                if (base.size() != 4 || !allDigits(base)) continue;
                // Example: machine M1, file 0012.NC and machine extension nc give
                // folder\M1_000012.nc. The number loses its zeros through toInt and is padded to
                // six digits.
                renames.append({file, join(folder, machine + u'_' + QString::number(base.toInt()).rightJustified(6, u'0') + u'.' +
                                                       mdlPublic::EncodeFileNameComponent(ext))});
            }
            // Bar 1 is reused: first over all the files, then rescaled to the planned renames.
            ProgressBar1[1]->SetValue(total + 1);
            const int m = static_cast<int>(renames.size());
            ProgressBar1[1]->SetMax(m + 1);
            ProgressBar1[1]->SetValue(0);
            // "12" and "0012" give one name: the first keeps it, the second stays as it is.
            QSet<QString> made;
            for (int j = 0; j < m; ++j) {
                const Rename& r = renames[j];
                Label1[1]->SetCaption(QStringLiteral("(%1 / %2) %3 => %4").arg(j + 1).arg(m).arg(r.source, r.destination));
                ProgressBar1[1]->SetValue(j + 1);
                QCoreApplication::processEvents();
                // made starts empty for each machine, so names are compared only within one
                // folder's pass, using rt::TextKey of the destination.
                const QString key = rt::TextKey(r.destination);
                if (made.contains(key)) continue;
                // One move over an older file of that name: it stays until the new one is there.
                fso.MoveFile(r.source, r.destination, true, 148);
                made.insert(key);
            }
            ProgressBar1[1]->SetValue(m + 1);
        }
        // The recordset is closed before the database. busy_ is cleared so that Form_QueryUnload
        // lets this Unload through.
        rs->Close();
        db->Close();
        db.reset();
        busy_ = false;
        Unload();
    } catch (const std::exception& e) {
        // The database is closed on error, and a failing close is ignored so the original error is
        // the one shown. The window stays open with status 1.
        if (db) {
            try {
                db->Close();
            } catch (...) {}
        }
        busy_ = false;
        status_ = 1;
        lib::ShowTrappedError(e, QStringLiteral("Timer1_Timer"));
    }
}

} // namespace lisbrand
