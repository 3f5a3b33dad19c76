/*
 * Runs the unattended import. Each *.rdy marker in the watched folders stands for one order. The
 * order's XML file is read into placeholders, turned into new job rows in four tables through the
 * [Values] templates, and handed to each configured machine program in turn through a command
 * file, an answer file and the exit of the started process. DsImport reads the settings and the
 * machine list, loads the used job numbers into a NumberSet and calls importOrder for each marker;
 * closeOrder ends each order by moving or deleting its files and writing the final status.
 * DsRemove then deletes the files and Data rows of the jobs flagged for removal, and errors go
 * through LogWrite to the file named by SetLogFile.
 */
#include "sap/mdlGastrell.h"

#include <pugixml.hpp>
#include <signal.h>

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>
#include <QThread>
#include <cerrno>
#include <cstring>

#include "lib/ClsFiles.h"
#include "lib/clsFso.h"
#include "lib/clsResStrs.h"
#include "lib/clsRsData.h"
#include "lib/mdlIniFile.h"
#include "lib/mdlProperties.h"
#include "lib/mdlTxtFile.h"
#include "platform/fs/HostPath.h"
#include "platform/process/Process.h"
#include "platform/rt/Error.h"
#include "platform/rt/Prompter.h"
#include "platform/rt/Text.h"
#include "platform/rt/Variant.h"
#include "platform/window/Window.h"

namespace gastrell {

namespace {
// CR LF joins the lines of log entries and of the command file.
const QString kCrLf = QStringLiteral("\r\n");
// Empty until SetLogFile is called; LogWrite then shows a box instead of writing.
QString g_logFile;

clsFso& fso() { return mdlProperties::GetFso(); }
clsResStrs& res() { return clsResStrs::Shared(); }

// Each call reads the settings file again, so changes to it take effect at once.
QString ini(const QString& section, const QString& key) { return mdlIniFile::ReadIni(SettingsFile(), section, key); }

bool containsCi(const QString& s, const QString& part) { return s.contains(part, Qt::CaseInsensitive); }

// "C:\a" and "b" give "C:\a\b"; "C:\a\" and "b" also give "C:\a\b".
QString joinPath(const QString& folder, const QString& name) {
    if (folder.endsWith(u'\\') || folder.endsWith(u'/')) return folder + name;
    return folder + u'\\' + name;
}

// Each call adds one Status row stamped with the database's Now(); the status code goes into the
// SQL text, and the order number is passed as a parameter.
void statusRow(dao::Database& db, const QString& rnr, int status, int options) {
    db.Execute(QStringLiteral("INSERT INTO Status (RNR, [Date], Status, Kennung) VALUES (?, Now(), %1, 'MARBRIN')").arg(status),
               dao::Params{rnr}, options);
}

// Sets the job's Extra.Integer01: importOrder writes 3 once the rows exist, and closeOrder later
// writes 4 or 5.
void jobState(dao::Database& db, const QString& name, int value, int options) {
    db.Execute(QStringLiteral("UPDATE Extra SET Integer01 = %1 Where Filename = ?").arg(value), dao::Params{name}, options);
}

int countData(dao::Database& db, const QString& name, int options) {
    auto rs = db.OpenRecordset(QStringLiteral("Select Count(*) from Data Where Filename=?"), dao::Params{name},
                               dao::dbOpenForwardOnly, options);
    const rt::Variant v = rs->Fields(0).Value();
    // A Null count reads as 0.
    return v.IsNull() ? 0 : static_cast<int>(rt::Val(v.ToString()));
}

void nestComment(dao::Database& db, const QString& name, const QString& message, int options) {
    // The first message fills a NULL comment; later ones are appended on a new CR LF line, so the
    // message is passed once for each branch.
    db.Execute(QStringLiteral("UPDATE Nest SET NestComment = CASE WHEN NestComment IS NULL THEN ? ELSE NestComment "
                              "|| char(13) || char(10) || ? END WHERE Filename = ?"),
               dao::Params{message, message, name}, options);
}

// Order values go into one line of the command file each.
QString oneLine(const QString& v) {
    QString s = v;
    // "a\r\nb" becomes "a  b", so a value cannot break the key=value line it is written into.
    s.replace(u'\r', u' ').replace(u'\n', u' ');
    return s;
}

// The canonical host form of a suite path; empty when it has none.
QString canonical(const QString& suitePath) {
    const QString host = fs::HostPath(suitePath);
    // A path with no host form gives an empty result, which insideAny treats as lying outside
    // every folder.
    if (host.isEmpty()) return {};
    QFileInfo fi(host);
    const QString c = fi.canonicalFilePath();
    // A path that does not exist has no canonical form, so its cleaned absolute path is used.
    return c.isEmpty() ? QDir::cleanPath(fi.absoluteFilePath()) : c;
}

// True when the file lies inside one of the folders (whole components).
bool insideAny(const QString& file, const QStringList& folders) {
    const QString f = canonical(file);
    if (f.isEmpty()) return false;
    for (const QString& folder : folders) {
        const QString base = canonical(folder);
        if (base.isEmpty()) continue;
        // Comparing with a trailing slash matches whole components: /jobs/a.dxf is inside /jobs,
        // /jobs2/a.dxf is not, and the folder itself never counts as inside.
        if (f.startsWith(base + u'/')) return true;
    }
    return false;
}

QStringList collectionTexts(const rt::Collection& c) {
    QStringList out;
    // Collection items are 1-based.
    for (int i = 1; i <= c.Count(); ++i) out << c.Item(i).ToString();
    return out;
}

void moveChecked(const QString& src, const QString& dst) {
    // A nonzero result is raised as error 75 with the source path, so the caller's handler logs it
    // and stops that order.
    if (fso().MoveFile(src, dst, true, 148) != 0) rt::Raise(75, QStringLiteral("Path/File access error: ") + src);
}
void copyChecked(const QString& src, const QString& dst) {
    if (fso().CopyFile(src, dst, true, 148) != 0) rt::Raise(75, QStringLiteral("Path/File access error: ") + src);
}
void deleteChecked(const QString& path) {
    // A missing file is not an error; only a failed delete raises.
    if (fso().FileExists(path) && fso().DeleteFile(path, false, 148) != 0)
        rt::Raise(75, QStringLiteral("Path/File access error: ") + path);
}
// Leftovers of an earlier job under this name, directly in the folder.
void trashLeftovers(const QString& folder, const QString& name) {
    // Clears an earlier attempt's files for this job name, so the machine program and the moves
    // after it see only this run's files.
    for (const QString& f : collectionTexts(fso().GetFiles(folder, name + QStringLiteral(".*"))))
        if (fso().DeleteFile(f, true, 148) != 0) rt::Raise(75, QStringLiteral("Path/File access error: ") + f);
}

} // namespace

// ---- settings and log -----------------------------------------------------------
QString ProgramName() { return QStringLiteral("Gastrell"); }

// The settings file sits in the add-in folder and is named after the program.
QString SettingsFile() { return joinPath(mdlProperties::GetComDocsAddInPath(), ProgramName() + QStringLiteral(".ini")); }

QString ExpandPathMacros(const QString& text) {
    using namespace mdlProperties;
    return ExpandStandardPathMacros(text, MacroAppPath | MacroComDocsPath | MacroComDocsAppPath | MacroPfPath);
}

QString GetDbName() { return ExpandPathMacros(ini(QStringLiteral("MARBRIN"), QStringLiteral("DbName"))); }

// A missing or non-numeric value gives 0.
int32_t GetSubFolderCount() { return rt::RoundToLong(rt::Val(ini(QStringLiteral("MARBRIN"), QStringLiteral("SubFolderCount")))); }

QString LogFileName(const QDateTime& start) {
    // The file name carries the start day as yyMMdd.
    const QString name = ProgramName() + u'_' + start.toString(QStringLiteral("yyMMdd")) + QStringLiteral(".log");
    const QString dir = ExpandPathMacros(ini(QStringLiteral("MARBRIN"), QStringLiteral("LogDir")));
    // LogDir is used only when it names an existing folder; otherwise the log goes to the add-in
    // folder.
    if (!dir.isEmpty() && fso().FolderExists(dir)) return joinPath(dir, name);
    return joinPath(mdlProperties::GetComDocsAddInPath(), name);
}

void SetLogFile(const QString& file) { g_logFile = file; }
QString LogFile() { return g_logFile; }

void LogWrite(const QString& text) {
    // Beeps on every entry.
    QApplication::beep();
    const QDateTime now = QDateTime::currentDateTime();
    // At exactly midnight only the date is written, without a time.
    const QString stamp = now.time() == QTime(0, 0) ? now.toString(QStringLiteral("dd.MM.yyyy"))
                                                    : now.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
    try {
        // Without a log file name the raise lands in the catch below, so the entry is not written
        // and a box shows error 75 instead.
        if (g_logFile.isEmpty()) rt::Raise(75, QStringLiteral("Path/File access error"));
        mdlTxtFile::TxtFileAppend(g_logFile, QStringLiteral("*** ") + stamp + QStringLiteral(" ***") + kCrLf + text);
    } catch (const rt::Error& e) {
        rt::MsgBox(QString::number(e.Number()) + kCrLf + e.Description(), rt::vbCritical,
                   ProgramName() + QStringLiteral(" / ") + e.Source() + QStringLiteral(" / LogWrite"));
    }
}

QString ErrorEntry(int number, const QString& description, const QString& source, const QString& procedure) {
    // ErrorEntry(5, "x", "src", " / P") gives "5", "x" and "<program> / src / P" on CR LF
    // separated lines, with a trailing CR LF.
    return QString::number(number) + kCrLf + description + kCrLf + ProgramName() + QStringLiteral(" / ") + source + procedure +
           kCrLf;
}

rt::TextDictionary ReadIniSectionDic(const QString& file, const QString& section) {
    rt::TextDictionary dic;
    for (const QString& line : mdlIniFile::ReadIniSection(file, section)) {
        if (line.isEmpty()) continue;
        const int eq = line.indexOf(u'=');
        // A line without '=' becomes a key with itself as value; "a = b" gives key "a" and value
        // "b"; empty lines are skipped.
        if (eq < 0)
            dic.Add(line.trimmed(), line.trimmed());
        else
            dic.Add(line.left(eq).trimmed(), line.mid(eq + 1).trimmed());
    }
    return dic;
}

// ---- order XML --------------------------------------------------------------------
QString PadRight(const QString& text, int width, const QString& pad) {
    const QChar c = pad.isEmpty() ? QChar(u' ') : pad.at(0);
    // PadRight("ab", 4, " ") gives "ab  ", and PadRight("abcdef", 4, " ") gives "abcd"; an empty
    // pad pads with spaces.
    return (text + QString(width, c)).left(width);
}

namespace {
QString nodeText(const pugi::xml_node& n) {
    QString out;
    // Joins the text and CDATA of every descendant in document order: <a>x<b>y</b>z</a> gives
    // "xyz".
    for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling()) {
        if (c.type() == pugi::node_pcdata || c.type() == pugi::node_cdata)
            out += QString::fromUtf8(c.value());
        else if (c.type() == pugi::node_element)
            out += nodeText(c);
    }
    return out;
}

// Paths join element names with backslashes from the top element down. An element at
// root/LT_HEADER/item/NAME has the path root\LT_HEADER\item\NAME, matches the header rule and adds
// $(LT_HEADER\NAME). The leading backslash in each pattern means the list element cannot be the
// top element. The recursion also descends into matched elements, so deeper elements add keys
// under their own names.
void walk(const pugi::xml_node& parent, const QString& path, rt::TextDictionary& ph) {
    // Kept per walk call, so each item element has its own set, and ATNAM and ATBEZ must come
    // before the ATWRT they describe.
    QString konfiKey, konfiName, konfiDesc;
    for (pugi::xml_node n = parent.first_child(); n; n = n.next_sibling()) {
        if (n.type() != pugi::node_element) continue;
        const QString name = QString::fromUtf8(n.name());
        const QString p = path.isEmpty() ? name : path + u'\\' + name;
        if (containsCi(p, QStringLiteral("\\LT_HEADER\\item\\"))) {
            ph.Add(QStringLiteral("$(LT_HEADER\\") + name + u')', nodeText(n));
        } else if (containsCi(p, QStringLiteral("\\LT_KONFI\\item\\"))) {
            const QString up = name.toUpper();
            if (up == QStringLiteral("ATNAM")) {
                konfiName = nodeText(n);
                konfiKey = QStringLiteral("$(LT_KONFI\\") + konfiName + u')';
            } else if (up == QStringLiteral("ATBEZ")) {
                konfiDesc = nodeText(n);
            } else if (up == QStringLiteral("ATWRT")) {
                const QString value = nodeText(n);
                // An ATWRT with no ATNAM before it in its item is stored under $(LT_KONFI\).
                if (konfiKey.isEmpty()) konfiKey = QStringLiteral("$(LT_KONFI\\)");
                ph.Add(konfiKey, value);
                // Each value adds one line to $(Comment): name and description, each padded or cut
                // to 31 characters, then the value, separated by tabs; the lines are joined with
                // CR LF.
                const QString line = PadRight(konfiName, 31, QStringLiteral(" ")) + u'\t' +
                                     PadRight(konfiDesc, 31, QStringLiteral(" ")) + u'\t' + value;
                const QString key = QStringLiteral("$(Comment)");
                if (!ph.Exists(key))
                    ph.Add(key, line);
                else
                    ph.Set(key, ph.Value(key) + kCrLf + line);
            }
        } else if (containsCi(p, QStringLiteral("\\LT_VORGANG\\item\\"))) {
            ph.Add(QStringLiteral("$(LT_VORGANG\\") + name + u')', nodeText(n));
        } else if (containsCi(p, QStringLiteral("\\LT_PROZESS\\item\\"))) {
            ph.Add(QStringLiteral("$(LT_PROZESS\\") + name + u')', nodeText(n));
        }
        walk(n, p, ph);
    }
}
} // namespace

bool SapXmlRead(const QString& fileName, rt::TextDictionary& placeholders) {
    if (!fso().FileExists(fileName)) return false;
    const QString host = fs::HostPath(fileName);
    pugi::xml_document doc;
    // A missing or unparsable file returns false and leaves placeholders as they were.
    if (!doc.load_file(host.toLocal8Bit().constData(), pugi::parse_default, pugi::encoding_auto)) return false;
    // The walk works on a copy, so placeholders change only after the walk has finished.
    rt::TextDictionary read = placeholders;
    walk(doc, QString(), read);
    placeholders = read;
    return true;
}

// ---- numbering ------------------------------------------------------------------------
void NumberSet::Add(int n) {
    used.insert(n);
    // last moves to the added number, so the next search starts after it.
    last = n;
}

void NumberSet::Load(dao::Database& db, int options) {
    auto rs = db.OpenRecordset(QStringLiteral("SELECT Filename FROM Data"), dao::dbOpenForwardOnly, options);
    while (!rs->EOF_()) {
        const QString name = rs->Fields(0).Value().ToString().trimmed();
        bool ok = false;
        const double v = name.toDouble(&ok);
        // Only whole numbers in range count; names such as "12.5" or "A7" and whole numbers
        // outside kFirstNumber..kLastNumber are ignored.
        if (ok && v >= kFirstNumber && v <= kLastNumber && v == static_cast<int>(v)) used.insert(static_cast<int>(v));
        rs->MoveNext();
    }
    // The search after loading starts above the highest used number.
    last = used.empty() ? 0 : *used.rbegin();
}

QString NextFreeNumber(NumberSet& set) {
    // A full range gives an empty name at once, without searching.
    if (static_cast<int>(set.used.size()) >= kLastNumber - kFirstNumber + 1) return {};
    // The search starts after last and wraps: if last is kLastNumber, the candidate kLastNumber+1
    // becomes kFirstNumber.
    int candidate = set.last < kFirstNumber ? kFirstNumber : set.last + 1;
    for (int tries = 0; tries <= kLastNumber - kFirstNumber + 1; ++tries, ++candidate) {
        if (candidate > kLastNumber) candidate = kFirstNumber;
        if (!set.used.count(candidate)) {
            set.Add(candidate);
            return QString::number(candidate);
        }
    }
    return {};
}

QString GetNewFilenameDb(NumberSet& set, dao::Database& db, int options) {
    // Each round takes another free number; a number already present in Data is logged and stays
    // marked used, so the next round moves past it.
    for (int i = 0; i < kLastNumber - kFirstNumber + 1; ++i) {
        const QString name = NextFreeNumber(set);
        if (name.isEmpty()) return {};
        if (countData(db, name, options) == 0) return name;
        LogWrite(QStringLiteral("Info") + kCrLf + QStringLiteral("Datensatz '") + name + QStringLiteral("' existiert bereits!") +
                 kCrLf + ProgramName() + QStringLiteral(" /  / GetNewFilenameDb / ") + name + kCrLf);
    }
    return {};
}

// ---- job records ---------------------------------------------------------------------------
QString ExpandValueTemplate(const QString& fieldName, const rt::TextDictionary& templates, const rt::TextDictionary& placeholders,
                            const QDateTime& now) {
    QString s = templates.Value(fieldName);
    for (const auto& [key, value] : placeholders.Items())
        if (containsCi(s, key)) s.replace(key, value, Qt::CaseInsensitive);
    // $(Now) becomes the current time as dd.MM.yyyy HH:mm:ss.
    if (containsCi(s, QStringLiteral("$(Now)")))
        s.replace(QStringLiteral("$(Now)"), now.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss")), Qt::CaseInsensitive);
    // Any $( ... ) left after replacing is removed: "$(FN)_$(X)" with FN=A1 and no X gives "A1_".
    // The loop uses the first ')' in the text, so a ')' standing before the first "$(" ends it and
    // leaves later placeholders in place.
    for (;;) {
        const int open = s.indexOf(QStringLiteral("$("));
        const int close = s.indexOf(u')');
        if (open < 0 || close < 0 || close < open) break;
        s.remove(open, close - open + 1);
    }
    return s;
}

void SetFieldValue(dao::Field& field, const QString& text) {
    switch (field.Type()) {
    // Integer types take the rounded Val of the text, for example "12.4" gives 12.
    case dao::dbInteger: field.SetValue(rt::Variant::Integer(rt::RoundToInt(rt::Val(text)))); break;
    case dao::dbLong: field.SetValue(rt::Variant::Long(rt::RoundToLong(rt::Val(text)))); break;
    case dao::dbDouble: {
        QString t = text;
        // A decimal comma is accepted: "1,5" is stored as 1.5.
        t.replace(u',', u'.');
        field.SetValue(rt::Variant(rt::Val(t)));
        break;
    }
    case dao::dbDate: field.SetValue(rt::Variant::Date(rt::CDate(rt::Variant(text)))); break;
    case dao::dbText:
        // A size of 0 leaves the text uncut; longer text is logged, named in a box and cut to the
        // field size.
        if (field.Size() > 0 && text.size() > field.Size()) {
            LogWrite(QStringLiteral("Info") + kCrLf + field.Name() + QStringLiteral(": text cut to ") +
                     QString::number(field.Size()) + kCrLf);
            rt::MsgBox(field.Name(), rt::vbOKOnly, ProgramName());
            field.SetValue(text.left(field.Size()));
        } else {
            field.SetValue(text);
        }
        break;
    default: field.SetValue(text);
    }
}

// ---- Torvo run control ---------------------------------------------------------------------
namespace {
void sleepPumping(int ms, const std::function<void()>& pump) {
    QElapsedTimer t;
    t.start();
    do {
        if (pump) pump();
        // Sleeps in slices of at most 20 ms and at least 1 ms and pumps before each one: 50 ms
        // gives slices of 20, 20 and 10. Even with ms ≤ 0 the pump runs once.
        QThread::msleep(static_cast<unsigned long>(qMin<qint64>(20, qMax<qint64>(1, ms - t.elapsed()))));
    } while (t.elapsed() < ms);
}

bool sendCommand(win::Handle window, const QString& command) {
    // Without a window nothing is posted, and the caller logs the failure.
    if (window == 0) return false;
    return win::PostText(window, command + QChar(10));
}

// SIGTERM first, so the program can end as Torvo does with code 99.
void terminateProcess(proc::Process& p) {
    // A process that has already ended is left alone.
    if (p.Wait(1)) return;
    ::kill(static_cast<pid_t>(p.Pid()), SIGTERM);
    // The process gets 2 s to end after SIGTERM before it is killed, and the last wait collects
    // the killed process.
    if (!p.Wait(2000)) p.Kill();
    p.Wait(2000);
}
} // namespace

// Starts the command line, waits startPause, posts each command to the process's first window
// after commandPause, then polls every commandPause until the process ends. Returns false with
// errorText when the start fails or the time-out ends it.
bool ShellAndWaitForTermination(const QString& callLine, QString& errorText, int timeOut, int startPause, int commandPause,
                                const QStringList& commands, const QString& workDir, const std::function<void()>& pump) {
    proc::Process p;
    if (!p.StartCommandLine(callLine, proc::vbNormalFocus, workDir)) {
        // A failed start without error text reports "File not found".
        errorText = p.ErrorText().isEmpty() ? QStringLiteral("File not found") : p.ErrorText();
        return false;
    }
    bool result = true;
    QElapsedTimer started;
    started.start();
    // The time-out counts from the start, so the start pause is part of it.
    sleepPumping(startPause, pump);
    // The window can exist only after the start pause.
    win::Handle window = 0;
    // Windows are looked up only when there are commands; otherwise window stays 0.
    if (!commands.isEmpty()) {
        const auto windows = win::ProcessWindows(p.Pid());
        if (!windows.isEmpty()) window = windows.first();
    }
    for (const QString& c : commands) {
        sleepPumping(commandPause, pump);
        if (!sendCommand(window, c))
            LogWrite(ErrorEntry(5, QStringLiteral("No window to post to"), {}, QStringLiteral(" / SendCommand")));
    }
    for (;;) {
        sleepPumping(commandPause, pump);
        if (p.Wait(1)) break;
        // A timeOut of 0 or less waits with no limit.
        if (timeOut > 0 && started.elapsed() > timeOut) {
            terminateProcess(p);
            errorText = res().Item(QStringLiteral("Msg(ErrorTimeOut)"));
            result = false;
            break;
        }
    }
    return result;
}

QString GetSystemErrorText(int code) { return QString::fromLocal8Bit(std::strerror(code)); }

void ChangeDir(const QString& path) {
    if (path.isEmpty()) return;
    QString p = path;
    p.remove(u'"');
    // A path that is not an existing folder but has an extension is taken as a file, and its
    // folder is kept: "C:\Job\run.exe" becomes "C:\Job".
    if (!fso().FolderExists(p) && !fso().GetExtensionName(p).isEmpty()) {
        const int keep = p.size() - fso().GetFileName(p).size() - 1;
        if (keep < 0) rt::Raise(EINVAL, GetSystemErrorText(EINVAL), ProgramName() + QStringLiteral(".ChangeDir"));
        p = p.left(keep);
    }
    const QString host = fs::HostPath(p);
    if (host.isEmpty() || !QDir::setCurrent(host)) {
        // EACCES is used when the folder exists but could not be entered; otherwise ENOENT.
        const int code = QFileInfo(host).isDir() ? EACCES : ENOENT;
        rt::Raise(code, GetSystemErrorText(code), ProgramName() + QStringLiteral(".ChangeDir"));
    }
}

void AddListedFiles(QStringList& files, const QString& listFile) {
    const QString text = rt::FromAnsi([&] {
        QFile f(fs::HostPath(listFile));
        // An unreadable list file gives empty text, so nothing is added.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }());
    const QString folder = fso().GetParentFolderName(listFile);
    // Lines split at CR or LF with empty lines skipped, and each line holds comma-separated items.
    for (const QString& line : text.split(QRegularExpression(QStringLiteral("[\r\n]")), Qt::SkipEmptyParts)) {
        for (QString item : line.split(u',')) {
            item = rt::LTrim(item);
            // Only leading blanks are trimmed before one pair of surrounding quotes is removed.
            if (item.size() >= 2 && item.startsWith(u'"') && item.endsWith(u'"')) item = item.mid(1, item.size() - 2);
            if (item.trimmed().isEmpty()) continue;
            if (fso().GetDriveName(item).isEmpty()) {
                QString rel = item;
                while (rel.startsWith(u'\\')) rel.remove(0, 1);
                while (rel.endsWith(u'\\')) rel.chop(1);
                item = folder + u'\\' + rel;
            }
            // Only files that exist are added.
            if (fso().FileExists(item)) files << item;
        }
    }
}

// ---- the run ------------------------------------------------------------------------------------
namespace {

struct ImportSettings {
    QString dbName;
    int options = 0;
    QString watched, moveDir, rnrTemplate, torvoJob, torvoNc;
    // The pause defaults also apply when the settings give values below 1.
    int xmlCopy = 0, timeOut = 0, startPause = 500, commandPause = 100;
    rt::TextDictionary templates;
    QList<QPair<QString, QString>> machines;
};

// Returns whether the run goes on: answer 2, a stop during the machines, ends it; 0 or 1 continue
// with the next marker.
bool closeOrder(dao::Database& db, const ImportSettings& s, const QString& marker, const QString& orderXml,
                const QString& drawing, const QString& rnr, const QString& name, bool failed, int answer) {
    const QStringList watched = s.watched.split(u';', Qt::SkipEmptyParts);
    QStringList files{marker, orderXml};
    const bool moveDirExists = !s.moveDir.isEmpty() && fso().FolderExists(s.moveDir);
    // The marker and the order XML are moved to DirMove when that folder exists and are deleted
    // otherwise.
    for (const QString& f : files) {
        if (!fso().FileExists(f)) continue;
        if (moveDirExists)
            moveChecked(f, joinPath(s.moveDir, fso().GetFileName(f)));
        else
            deleteChecked(f);
    }
    // The drawing leaves only its own watched folder; elsewhere it is copied.
    if (!drawing.isEmpty() && fso().FileExists(drawing)) {
        const bool inside = insideAny(drawing, watched);
        if (moveDirExists) {
            const QString target = joinPath(s.moveDir, fso().GetFileName(drawing));
            if (inside)
                moveChecked(drawing, target);
            else
                copyChecked(drawing, target);
        } else if (inside) {
            deleteChecked(drawing);
        }
    }
    // A failed order ends with status 4, a finished one with 5, in both Status and Extra.
    const int value = failed ? 4 : 5;
    statusRow(db, rnr, value, s.options);
    jobState(db, name, value, s.options);
    return answer < 2;
}

// Returns false to end the whole run: on a stop request, when no job number is free, on a stop
// during the machines, or on an error outside the row transaction. Refused or failed orders return
// true.
bool importOrder(RunHost& host, dao::Workspace& ws, dao::Database& db, const ImportSettings& s, const QString& marker,
                 NumberSet& numbers) {
    QString name;
    try {
        // The stop request is checked before any of the order's files are touched.
        if (host.stopNow && host.stopNow()) return false;
        rt::TextDictionary ph;
        const QString folder = fso().GetParentFolderName(marker);
        const QString base = fso().GetBaseName(marker);
        ph.Add(QStringLiteral("$(DirJob)"), s.torvoJob);
        ph.Add(QStringLiteral("$(DirNc)"), s.torvoNc);
        ph.Add(QStringLiteral("$(Dir)"), folder);
        ph.Add(QStringLiteral("$(FN)"), base);
        const QStringList parts = base.split(u'-');
        // A base name "A-B-C" gives $(FN_P1)=A, $(FN_P2)=B and $(FN_P3)=C.
        for (int k = 0; k < parts.size(); ++k) ph.Add(QStringLiteral("$(FN_P%1)").arg(k + 1), parts[k].trimmed());
        // The XML file sits beside the marker with the same base name; without it only the
        // file-name placeholders exist.
        const QString orderXml = folder + u'\\' + base + QStringLiteral(".xml");
        SapXmlRead(orderXml, ph);
        const QString rnr = ph.Item(s.rnrTemplate);

        // An order imported before is refused.
        for (const auto& [field, text] : s.templates.Items()) {
            if (!rt::TextEqual(text, s.rnrTemplate)) continue;
            auto rs = db.OpenRecordset(
                QStringLiteral("SELECT Count(*) FROM NCDATA WHERE [%1] = ?").arg(QString(field).remove(u']').remove(u'[')),
                dao::Params{rnr}, dao::dbOpenForwardOnly, s.options);
            // A refused order gets status 4, and its marker and files stay where they are.
            if (rt::Val(rs->Fields(0).Value().ToString()) > 0) {
                statusRow(db, rnr, 4, s.options);
                return true;
            }
            break;
        }

        name = GetNewFilenameDb(numbers, db, s.options);
        if (name.isEmpty()) {
            LogWrite(QStringLiteral("Error") + kCrLf + QStringLiteral("No free job number from 2000 to 7999") + kCrLf +
                     ProgramName() + QStringLiteral(" /  / DsImportSub / ") + kCrLf);
            statusRow(db, rnr, 4, s.options);
            return false;
        }
        ph.Add(QStringLiteral("$(TmpFilename)"), name);
        // Empty while the rows are written; it is set for each machine later.
        ph.Add(QStringLiteral("$(TmpMachine)"), QString());
        // A job number that is already in Data refuses the order with status 4 but lets the run go
        // on.
        if (countData(db, name, s.options) > 0) {
            LogWrite(QStringLiteral("Error") + kCrLf + QStringLiteral("Datensatz '") + name +
                     QStringLiteral("' existiert bereits!") + kCrLf + ProgramName() + QStringLiteral(" /  / DsImportSub / ") +
                     name + kCrLf);
            statusRow(db, rnr, 4, s.options);
            return true;
        }

        const QDateTime now = QDateTime::currentDateTime();
        try {
            // All four rows go into one transaction, so every table gets the job or none does.
            ws.BeginTrans();
            for (const QString& table :
                 {QStringLiteral("Data"), QStringLiteral("Electrode"), QStringLiteral("Extra"), QStringLiteral("Nest")}) {
                auto rs = db.OpenRecordset(QStringLiteral("Select * from %1 Where Filename=?").arg(table), dao::Params{name},
                                           dao::dbOpenDynaset, s.options);
                rs->AddNew();
                bool changed = false;
                for (dao::Field& f : rs->GetFields()) {
                    // Filename and ProgramNumber always take the job number, whatever the
                    // templates say.
                    const bool key = rt::TextEqual(f.Name(), QStringLiteral("Filename")) ||
                                     rt::TextEqual(f.Name(), QStringLiteral("ProgramNumber"));
                    const QString value = key ? name : ExpandValueTemplate(f.Name(), s.templates, ph, now);
                    // An empty value leaves the field at its default.
                    if (value.isEmpty()) continue;
                    SetFieldValue(f, value);
                    changed = true;
                }
                // A table whose fields all stayed empty gets no row.
                if (changed)
                    rs->Update();
                else
                    rs->CancelUpdate();
                rs->Close();
            }
            ws.CommitTrans();
        } catch (const rt::Error& e) {
            LogWrite(ErrorEntry(e.Number(), e.Description(), e.Source(), QStringLiteral(" / DsImportSub / ") + name));
            // Rolls back only while a transaction is open; the order ends with status 4, and the
            // run goes on.
            if (ws.TransactionLevel() > 0) ws.Rollback();
            statusRow(db, rnr, 4, s.options);
            return true;
        }
        // Status 3 marks an order whose rows exist and whose machine runs start now.
        statusRow(db, rnr, 3, s.options);
        jobState(db, name, 3, s.options);

        // Torvo runs.
        const QString drawing = ExpandPathMacros(ph.Value(QStringLiteral("$(LT_PROZESS\\DXFPATH)"))) + u'\\' +
                                ph.Value(QStringLiteral("$(LT_PROZESS\\DXFFILE)"));
        // The drawing counts as given only when DXFFILE is not empty; DXFPATH alone is not enough.
        const bool haveDrawing = !ph.Value(QStringLiteral("$(LT_PROZESS\\DXFFILE)")).isEmpty();
        int answer = 0;
        bool failed = false;
        QString lastAnswerText, jobVdm;
        const QString cmdFile = joinPath(s.torvoJob, name + QStringLiteral(".cmd"));
        const QString answerFile = joinPath(s.torvoJob, name + QStringLiteral(".ini"));
        const QStringList torvoFolders{s.torvoJob, s.torvoNc};
        // Machines run in the order DsImport read them, and each one advances the progress bar by
        // one step.
        for (int i = 0; i < s.machines.size(); ++i) {
            if (host.progressStep) host.progressStep();
            if (host.pump) host.pump();
            const QString machine = s.machines[i].first;
            QString callLine = s.machines[i].second;
            ph.Set(QStringLiteral("$(TmpMachine)"), machine);
            trashLeftovers(s.torvoJob, name);
            trashLeftovers(s.torvoNc, name);
            // A stop here sets answer 2 and failed, so closeOrder writes status 4 and ends the
            // run.
            if (host.stopNow && host.stopNow()) {
                answer = 2;
                failed = true;
                LogWrite(QStringLiteral("Filename: ") + name + QStringLiteral("Machine: ") + machine + kCrLf + lastAnswerText +
                         kCrLf + ProgramName() + kCrLf);
                nestComment(db, name, res().Msg(QStringLiteral("Msg(Error01)"), machine, QStringLiteral("Cancel")), s.options);
                break;
            }
            clsRsData record;
            record.Initialize(s.dbName, name, i == 0 ? QString() : machine);
            fso().CreateFolder(record.DirJob());
            fso().CreateFolder(record.DirNc());
            QString command;
            // The first machine gets CMD=0 and the copied drawing; later machines get CMD=1 and
            // the .vdm that an earlier machine's files put into the job folder.
            if (i == 0) {
                const QString jobDrawing = record.DirJob() + u'\\' + record.FileName() + QStringLiteral(".dxf");
                jobVdm = record.DirJob() + u'\\' + record.FileName() + QStringLiteral(".vdm");
                if (haveDrawing && fso().FileExists(drawing)) copyChecked(drawing, jobDrawing);
                if (fso().FileExists(jobDrawing)) copyChecked(jobDrawing, joinPath(s.torvoJob, name + QStringLiteral(".dxf")));
                if (s.xmlCopy == 1 && fso().FileExists(orderXml))
                    copyChecked(orderXml, record.DirJob() + u'\\' + record.FileName() + QStringLiteral(".xml"));
                command = QStringLiteral("[PARAMETER]") + kCrLf + QStringLiteral("CMD=0");
            } else {
                if (fso().FileExists(jobVdm)) copyChecked(jobVdm, joinPath(s.torvoJob, name + QStringLiteral(".vdm")));
                command = QStringLiteral("[PARAMETER]") + kCrLf + QStringLiteral("CMD=1");
            }
            // Each placeholder becomes one line without its "$(" and ")", for example
            // $(LT_HEADER\X) becomes LT_HEADER\X=value. $(Comment) is left out.
            for (const auto& [key, value] : ph.Items()) {
                if (rt::TextEqual(key, QStringLiteral("$(Comment)"))) continue;
                QString k = key;
                k.remove(QStringLiteral("$(")).remove(u')');
                command += kCrLf + oneLine(k) + u'=' + oneLine(value);
            }
            callLine = record.GetProgramCall(callLine, joinPath(s.torvoJob, name + QStringLiteral(".vdm")), false);
            mdlTxtFile::TxtFileWrite(cmdFile, command);
            ChangeDir(s.torvoJob);
            QString errorText;
            // No commands are passed, so no window is looked up, and the program reads its work
            // from the command file.
            const bool started = ShellAndWaitForTermination(callLine, errorText, s.timeOut, s.startPause, s.commandPause, {},
                                                            fs::HostPath(s.torvoJob), host.pump);
            if (!started) {
                failed = true;
                LogWrite(QStringLiteral("Filename: ") + name + QStringLiteral("Machine: ") + machine + kCrLf + kCrLf + errorText +
                         kCrLf + ProgramName() + QStringLiteral(" /  / ShellAndWaitForTermination") + kCrLf);
                nestComment(db, name, res().Msg(QStringLiteral("Msg(Error01)"), machine, errorText), s.options);
            }
            answer = 0;
            errorText.clear();
            // The answer file's cmd value and err text decide the outcome: err marks the order
            // failed, and a cmd above 0 ends the machine loop once this machine's files are moved.
            if (fso().FileExists(answerFile)) {
                answer =
                    rt::RoundToInt(rt::Val(mdlIniFile::ReadIni(answerFile, QStringLiteral("PARAMETER"), QStringLiteral("cmd"))));
                errorText = mdlIniFile::ReadIni(answerFile, QStringLiteral("PARAMETER"), QStringLiteral("err"));
                lastAnswerText = mdlTxtFile::TxtFileRead(answerFile);
                if (!errorText.isEmpty()) {
                    failed = true;
                    LogWrite(QStringLiteral("Filename: ") + name + QStringLiteral("Machine: ") + machine + kCrLf +
                             lastAnswerText + kCrLf + ProgramName() + kCrLf);
                    nestComment(db, name, res().Msg(QStringLiteral("Msg(Error01)"), machine, errorText), s.options);
                }
            }
            deleteChecked(cmdFile);
            deleteChecked(answerFile);
            for (const QString& f : collectionTexts(fso().GetFiles(s.torvoJob, name + QStringLiteral(".*"))))
                moveChecked(f, record.DirJob() + u'\\' + fso().GetFileName(f));
            QStringList nc = collectionTexts(fso().GetFiles(s.torvoNc, name + QStringLiteral(".*")));
            // The loop runs over a copy because nc grows. Only the first .dat list is read, and
            // only listed files inside the job or NC folder are added.
            for (const QString& f : QStringList(nc)) {
                if (rt::TextEqual(fso().GetExtensionName(f), QStringLiteral("dat"))) {
                    QStringList listed;
                    AddListedFiles(listed, f);
                    for (const QString& l : listed)
                        if (insideAny(l, torvoFolders)) nc << l;
                    break;
                }
            }
            for (const QString& f : nc)
                if (fso().FileExists(f)) moveChecked(f, record.DirNc() + u'\\' + fso().GetFileName(f));
            if (answer > 0) break;
        }
        // The drawing is passed only when DXFFILE was given, so closeOrder leaves other paths
        // alone.
        return closeOrder(db, s, marker, orderXml, haveDrawing ? drawing : QString(), rnr, name, failed, answer);
    } catch (const rt::Error& e) {
        LogWrite(ErrorEntry(e.Number(), e.Description(), e.Source(), QStringLiteral(" / DsImportSub / ") + name));
        return false;
    }
}

} // namespace

bool DsImport(RunHost& host) {
    ImportSettings s;
    const QString sap = QStringLiteral("SAP"), torvo = QStringLiteral("TORVO");
    s.watched = ExpandPathMacros(ini(sap, QStringLiteral("FolderPaths")));
    // Without watched folders the import ends at once and writes no log entry.
    if (s.watched.isEmpty()) return false;
    try {
        s.moveDir = ExpandPathMacros(ini(sap, QStringLiteral("DirMove")));
        s.xmlCopy = rt::RoundToInt(rt::Val(ini(sap, QStringLiteral("XmlCopy"))));
        s.rnrTemplate = ini(sap, QStringLiteral("RNR"));
        // With no RNR setting the order number comes from $(LT_VORGANG\CONF_NO).
        if (s.rnrTemplate.isEmpty()) s.rnrTemplate = QStringLiteral("$(LT_VORGANG\\CONF_NO)");
        s.torvoJob = ExpandPathMacros(ini(torvo, QStringLiteral("DirJob")));
        s.torvoNc = ExpandPathMacros(ini(torvo, QStringLiteral("DirNc")));
        s.timeOut = rt::RoundToLong(rt::Val(ini(torvo, QStringLiteral("TimeOut"))));
        s.startPause = rt::RoundToLong(rt::Val(ini(torvo, QStringLiteral("SleepAfterTorvoStart"))));
        if (s.startPause < 1) s.startPause = 500;
        s.commandPause = rt::RoundToLong(rt::Val(ini(torvo, QStringLiteral("SleepAfterTorvoCmd"))));
        if (s.commandPause < 1) s.commandPause = 100;
        s.dbName = GetDbName();
        s.options = rt::RoundToLong(rt::Val(ini(QStringLiteral("MARBRIN"), QStringLiteral("OpenRecordsetOptions"))));

        dao::Workspace& ws = dao::DBEngine().DefaultWorkspace();
        if (s.dbName.isEmpty()) rt::Raise(dao::errFileNotFound, QStringLiteral("No database name"));
        auto db = ws.OpenDatabase(s.dbName);
        NumberSet numbers;
        numbers.Load(*db, s.options);
        {
            auto rs = db->OpenRecordset(
                QStringLiteral("Select Machine, TorvoCall from Machine Where Machineextra01 >= 1 Order By Machineextra01"),
                dao::dbOpenForwardOnly, s.options);
            while (!rs->EOF_()) {
                // A machine without a call line is tried and fails to start, as the next one runs.
                const QString m = rt::CStr(rt::Nz(rs->Fields(0).Value()));
                // A machine name that appears twice raises 457, which logs and ends the whole
                // import before any marker is read.
                for (const auto& e : s.machines)
                    if (rt::TextEqual(e.first, m))
                        rt::Raise(457, QStringLiteral("This key is already associated with an element of this collection"));
                s.machines.append({m, rt::CStr(rt::Nz(rs->Fields(1).Value()))});
                rs->MoveNext();
            }
        }
        // Markers are searched in all watched folders; with none found the run ends without
        // reading templates.
        const QStringList markers = collectionTexts(fso().GetAllFiles(s.watched, QStringLiteral("*.rdy"), 0));
        if (markers.isEmpty()) {
            db->Close();
            return false;
        }
        s.templates = ReadIniSectionDic(SettingsFile(), QStringLiteral("Values"));
        if (host.statusPhase) host.statusPhase(res().Msg(QStringLiteral("Msg(Import01)")));
        // For example, 3 markers and 2 machines give the range 0..7.
        if (host.progressRange) host.progressRange(0, static_cast<int>(markers.size() * s.machines.size() + 1));
        for (int i = 0; i < markers.size(); ++i) {
            QString display = markers[i];
            // The status shows the order's XML name rather than the marker's.
            display.replace(QStringLiteral(".rdy"), QStringLiteral(".xml"), Qt::CaseInsensitive);
            if (host.statusItem)
                host.statusItem(res().Msg(QStringLiteral("Msg(Import02)"), i + 1, static_cast<int>(markers.size()), display));
            const bool goOn = importOrder(host, ws, *db, s, markers[i], numbers);
            if (host.statusItem) host.statusItem(QString());
            // A false result from importOrder ends the loop over the markers.
            if (!goOn) break;
        }
        if (host.statusPhase) host.statusPhase(QString());
        db->Close();
        return true;
    } catch (const rt::Error& e) {
        LogWrite(ErrorEntry(e.Number(), e.Description(), e.Source(), QStringLiteral(" / DsImport")));
        return false;
    }
}

// ---- old job removal ---------------------------------------------------------------------------
bool DsRemoveSub(dao::Database& db, const QString& dbName, const QString& fileName, int options, int32_t subFolderCount) {
    // Deletes the job's files first and its Data row only after all of them are gone; any failure
    // is logged, returns false and keeps the row.
    try {
        clsRsData record;
        record.Initialize(dbName, fileName, QString());
        ClsFiles files;
        files.Initialize(record, subFolderCount);
        for (const clsFilePtr& f : files) {
            const int rc = fso().DeleteFile(f->FullFile(), false, 148);
            if (rc != 0) rt::Raise(75, QStringLiteral("Path/File access error: ") + f->FullFile());
        }
        db.Execute(QStringLiteral("DELETE FROM DATA WHERE Filename = ?"), dao::Params{fileName}, options);
        return true;
    } catch (const rt::Error& e) {
        LogWrite(ErrorEntry(e.Number(), e.Description(), e.Source(), QStringLiteral(" / DsRemoveSub / Filename: ") + fileName));
        return false;
    }
}

bool DsRemove(RunHost& host) {
    dao::DatabasePtr db;
    try {
        const int amount = rt::RoundToInt(rt::Val(ini(QStringLiteral("MARBRIN"), QStringLiteral("OrvClearTimeVal"))));
        // An OrvClearTimeVal of 0 or a missing value skips the removal entirely.
        if (amount == 0) return true;
        const QString dbName = GetDbName();
        const int options = mdlProperties::GetOpenRecordsetOptions();
        const int32_t subFolders = GetSubFolderCount();
        if (dbName.isEmpty()) rt::Raise(dao::errFileNotFound, QStringLiteral("No database name"));
        db = dao::DBEngine().DefaultWorkspace().OpenDatabase(dbName);
        int count = 0;
        {
            auto rs = db->OpenRecordset(QStringLiteral("Select Count(*) From Extra Where Integer01=12"), dao::dbOpenForwardOnly);
            count = static_cast<int>(rt::Val(rs->Fields(0).Value().ToString()));
        }
        if (host.statusPhase) host.statusPhase(res().Msg(QStringLiteral("Msg(Remove01)")));
        if (count > 0) {
            if (host.progressRange) host.progressRange(0, count);
            // The names first: the removal deletes rows of the table read.
            QStringList names;
            {
                auto rs =
                    db->OpenRecordset(QStringLiteral("Select Filename From Extra Where Integer01= 12"), dao::dbOpenForwardOnly);
                // At most count names are read, matching the progress range set above.
                while (!rs->EOF_() && names.size() < count) {
                    names << rs->Fields(0).Value().ToString();
                    rs->MoveNext();
                }
            }
            for (int i = 0; i < names.size(); ++i) {
                // A stop request ends the loop between jobs; a failed DsRemoveSub does not, since
                // its result is not checked.
                if (host.stopNow && host.stopNow()) break;
                if (host.statusItem) host.statusItem(res().Msg(QStringLiteral("Msg(Remove02)"), names[i]));
                if (host.progressValue) host.progressValue(i + 1);
                DsRemoveSub(*db, dbName, names[i], options, subFolders);
                if (host.statusItem) host.statusItem(QString());
            }
        }
        if (host.statusPhase) host.statusPhase(QString());
        db->Close();
        return true;
    } catch (const rt::Error& e) {
        LogWrite(ErrorEntry(e.Number(), e.Description(), e.Source(), QStringLiteral(" / DsRemove")));
        // The database is closed only if it was opened before the error.
        if (db) db->Close();
        return false;
    }
}

} // namespace gastrell
