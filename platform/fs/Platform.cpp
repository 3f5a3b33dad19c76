/*
 * Answers drive, drive-type, special-folder and environment questions from the platform settings
 * INI. current() is the single way in: it caches a parsed Snapshot with a prebuilt drive table and
 * checks the file's stamps only when ChangeNotice reports a possible change or the last read was
 * too recent to trust. A new snapshot is published as a fresh shared_ptr, so a caller keeps a
 * consistent copy while another thread reloads. Each public function reads only from its snapshot,
 * and missing entries fall back to HOME- and XDG-based defaults computed here.
 */
#include "platform/fs/Platform.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <cstdio>
#include <memory>
#include <mutex>
#include <sys/stat.h>
#include <pwd.h>
#include <unistd.h>

#include "platform/fs/ChangeNotice.h"
#include "platform/fs/PathText.h"
#include "platform/ini/Profile.h"
#include "platform/rt/Text.h"

namespace fs {
namespace {

// Published as const and never changed afterwards; the stamp fields are compared with the next
// stat to decide whether to parse again.
struct Snapshot {
    QString file;
    bool exists = false;
    qint64 mtimeNs = 0;
    qint64 ctimeNs = 0;
    qint64 size = -1;
    quint64 inode = 0;
    // Read within 100 ms of a change: its stamp may not tell a later change,
    // so the file is read again until it is older.
    bool young = false;
    // An empty default document lets every look-up run against a missing file without a null
    // check.
    std::shared_ptr<const ini::Document> docPtr = std::make_shared<const ini::Document>();
    // [Drives] by folded drive key, first entry of a key wins: every host
    // path asks for a drive, so the table is not walked per look-up.
    QHash<QString, QString> roots;
};

// An unset or empty HOME falls back to QDir::homePath.
QString homeFolder() {
    QByteArray h = qgetenv("HOME");
    return h.isEmpty() ? QDir::homePath() : QString::fromLocal8Bit(h);
}

// Declared ahead because fillRoots and current() use them before their definitions.
QString driveKey(const QString& drive);
QString hostFolderValue(const Snapshot& s, QString v);

// Letters come upper-cased from driveKey; shares are folded.
QString rootKey(const QString& key) { return key.startsWith(u'\\') ? rt::TextKey(key) : key; }

// Runs once per snapshot. Keys rejected by driveKey are skipped, and a key with an empty value
// still claims its slot, so a later spelling of the same drive is ignored. Example: "d:\=~/d/"
// becomes key "D:" with root "<home>/d". A one-character value such as "/" keeps its separator.
void fillRoots(Snapshot& s) {
    for (const auto& [key, value] : s.docPtr->Pairs(QStringLiteral("Drives"))) {
        const QString k = driveKey(key);
        if (k.isEmpty()) continue;
        const QString folded = rootKey(k);
        if (s.roots.contains(folded)) continue;
        const QString v = hostFolderValue(s, value);
        s.roots.insert(folded, v.size() > 1 ? StripTrailingSeps(v) : v);
    }
}

// Re-read only when the file (name, times, size, inode) changed: every file
// access asks for the drive table, so the stamps are looked at only when the
// kernel reports a change or cannot. A file changed in the last moments is
// read again on every call until it is older (fs::RecentlyChanged): a stamp
// left equal by a later change would otherwise keep the older text for good.
std::shared_ptr<const Snapshot> current() {
    static std::mutex m;
    static std::shared_ptr<const Snapshot> snap;
    static ChangeNotice notice;
    // The file's name follows the environment, which only changes in tests
    // and at start-up: the texts are made again only when it changed.
    static QByteArray envSeen;
    // These statics are shared by every thread and guarded by m.
    static bool envKnown = false;
    static QString file;
    static QByteArray name;
    QByteArray env = qgetenv("NCSUITE_PLATFORM");
    // Fingerprint of the variables that name the file: NCSUITE_PLATFORM alone when set, else a
    // leading NUL, then XDG_CONFIG_HOME and HOME split by NULs. The leading NUL keeps this from
    // ever equalling a set NCSUITE_PLATFORM, and the NULs keep the two parts from running
    // together.
    if (env.isEmpty()) env = '\0' + qgetenv("XDG_CONFIG_HOME") + '\0' + qgetenv("HOME");
    {
        std::lock_guard<std::mutex> lock(m);
        if (!envKnown || env != envSeen) {
            file = PlatformSettingsFile();
            name = QFile::encodeName(file);
            envSeen = env;
            envKnown = true;
        }
        // Fast path: same file name, a snapshot old enough to trust and no possible change, so no
        // stat at all.
        if (snap && snap->file == file && !snap->young && !notice.MaybeChanged(name)) return snap;
    }
    // f and n are copied under the lock because another thread may replace file, and the stat then
    // runs without the lock.
    std::unique_lock<std::mutex> lock(m);
    const QString f = file;
    const QByteArray n = name;
    lock.unlock();
    struct stat st;
    // Only a regular file counts. A missing file or a folder gives zero stamps and size -1, so
    // repeated calls with the file absent keep reusing one snapshot.
    const bool exists = ::stat(n.constData(), &st) == 0 && S_ISREG(st.st_mode);
    // Seconds and nanoseconds folded into one number: 1 s and 5 ns give 1000000005.
    const qint64 mt = exists ? qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec : 0;
    const qint64 ct = exists ? qint64(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec : 0;
    const qint64 size = exists ? qint64(st.st_size) : -1;
    const quint64 ino = exists ? quint64(st.st_ino) : 0;
    const bool young = exists && RecentlyChanged(st);
    lock.lock();
    // Checked again under the lock: two threads may both have run the stat, and the second reuses
    // what the first published when the stamps agree. A young snapshot or a young stat always
    // forces a new parse.
    if (snap && !snap->young && !young && snap->file == f && snap->exists == exists && snap->mtimeNs == mt &&
        snap->ctimeNs == ct && snap->size == size && snap->inode == ino)
        return snap;
    auto s = std::make_shared<Snapshot>();
    s->file = f;
    s->exists = exists;
    s->mtimeNs = mt;
    s->ctimeNs = ct;
    s->size = size;
    s->inode = ino;
    s->young = young;
    // Our own Linux file: UTF-8, while an older Windows-1252 one still reads.
    if (exists) s->docPtr = std::make_shared<const ini::Document>(ini::Document::Load(f, nullptr, true));
    fillRoots(*s);
    // Replacing snap leaves every pointer a caller already holds valid.
    snap = s;
    return snap;
}

// "~" and "~/x" expand to the home folder. Any other value that does not begin with "/" is joined
// to the settings file's folder: "c" with /etc/ncsuite/platform.ini gives /etc/ncsuite/c.
QString hostFolderValue(const Snapshot& s, QString v) {
    v = v.trimmed();
    if (v.isEmpty()) return v;
    if (v == u'~') return homeFolder();
    if (v.startsWith(QStringLiteral("~/"))) return homeFolder() + v.mid(1);
    if (!v.startsWith(u'/')) return QFileInfo(s.file).absolutePath() + u'/' + v;
    return v;
}

// "D", "d:", "D:\" -> "D:"; shares -> "\\server\share" with backslashes.
QString driveKey(const QString& drive) {
    // Fast path for "D:" with an ASCII letter. The branch below folds "D", "d:" and "D:/" to "D:",
    // but returns empty for "D:\x" because text follows the separators.
    if (drive.size() == 2 && drive[1] == u':' && drive[0].unicode() < 128 && drive[0].isLetter())
        return drive[0].toUpper() + QStringLiteral(":");
    QString d = drive.trimmed();
    // "//Srv/Sh/" becomes "\\Srv\Sh"; letter case is kept here and folded later by rootKey.
    if (d.size() >= 2 && IsSep(d[0]) && IsSep(d[1])) {
        d.replace(u'/', u'\\');
        return StripTrailingSeps(d);
    }
    if (!d.isEmpty() && d[0].isLetter() && (d.size() == 1 || d[1] == u':')) {
        QString rest = d.mid(2);
        if (!StripLeadingSeps(rest).isEmpty()) return {};
        return d.left(1).toUpper() + u':';
    }
    return {};
}

struct FolderName {
    int csidl;
    const char* name;
};
// Names accepted as [Folders] keys; "Personal" and "MyDocuments" share one number.
const FolderName kFolders[] = {
    {0x00, "Desktop"},
    {0x05, "Personal"},
    {0x05, "MyDocuments"},
    {0x19, "CommonDesktop"},
    {0x1A, "AppData"},
    {0x1C, "LocalAppData"},
    {0x23, "CommonAppData"},
    {0x24, "Windows"},
    {0x25, "System"},
    {0x26, "ProgramFiles"},
    {0x28, "Profile"},
    {0x2A, "ProgramFilesX86"},
    {0x2B, "CommonProgramFiles"},
    {0x2E, "CommonDocuments"},
};

// Fallbacks when [Folders] has no entry. ProgramFiles and ProgramFilesX86 share one folder, and
// Windows and System have no case here because SpecialFolder derives them from SystemRoot.
QString folderDefault(int csidl) {
    const QString home = homeFolder();
    switch (csidl) {
    case 0x00: return home + QStringLiteral("/Desktop");
    case 0x05: return home + QStringLiteral("/Documents");
    case 0x19: return DataHome() + QStringLiteral("/Desktop");
    case 0x1A: {
        QByteArray x = qgetenv("XDG_CONFIG_HOME");
        return x.isEmpty() ? home + QStringLiteral("/.config") : QString::fromLocal8Bit(x);
    }
    case 0x1C: {
        QByteArray x = qgetenv("XDG_DATA_HOME");
        return x.isEmpty() ? home + QStringLiteral("/.local/share") : QString::fromLocal8Bit(x);
    }
    case 0x23: return DataHome() + QStringLiteral("/ProgramData");
    case 0x26: return DataHome() + QStringLiteral("/ProgramFiles");
    case 0x28: return home;
    case 0x2A: return DataHome() + QStringLiteral("/ProgramFiles");
    case 0x2B: return DataHome() + QStringLiteral("/ProgramFiles/Common Files");
    case 0x2E: return DataHome() + QStringLiteral("/Documents");
    default: return {};
    }
}

QString envDefault(const QString& name) {
    // Names match through rt::TextEqual. The folder-based values go through SpecialFolder, so a
    // [Folders] entry also changes them.
    auto is = [&](const char* n) { return rt::TextEqual(name, QLatin1String(n)); };
    if (is("SystemDrive")) return QStringLiteral("C:");
    if (is("SystemRoot") || is("windir")) return QStringLiteral("C:\\Windows");
    if (is("ProgramFiles") || is("ProgramFiles(x86)")) return SpecialFolder(0x26);
    if (is("CommonProgramFiles")) return SpecialFolder(0x2B);
    if (is("ALLUSERSPROFILE") || is("ProgramData")) return SpecialFolder(0x23);
    if (is("APPDATA")) return SpecialFolder(0x1A);
    if (is("LOCALAPPDATA")) return SpecialFolder(0x1C);
    // PUBLIC is the parent of the CommonDocuments folder.
    if (is("PUBLIC")) return QFileInfo(SpecialFolder(0x2E)).absolutePath();
    if (is("TEMP") || is("TMP")) return QDir::tempPath();
    if (is("USERPROFILE") || is("HOMEPATH")) return homeFolder();
    if (is("HOMEDRIVE")) return {};
    if (is("USERNAME")) {
        QByteArray u = qgetenv("USER");
        if (u.isEmpty()) u = qgetenv("LOGNAME");
        // Services and CI runs often have neither: the account's own name.
        if (u.isEmpty())
            if (const passwd* pw = ::getpwuid(::getuid())) u = pw->pw_name;
        return QString::fromLocal8Bit(u);
    }
    if (is("COMPUTERNAME")) {
        char buf[256] = {};
        // A zeroed buffer with one byte held back keeps the result terminated even when truncated.
        // Everything from the first dot on is dropped and the rest upper-cased: "mill7.local"
        // gives "MILL7".
        if (::gethostname(buf, sizeof buf - 1) != 0) return {};
        return QString::fromLocal8Bit(buf).section(u'.', 0, 0).toUpper();
    }
    if (is("OS")) return QStringLiteral("Windows_NT");
    return {};
}

} // namespace

// Reads the same three variables as the fingerprint in current(), which must stay in step with it.
QString PlatformSettingsFile() {
    QByteArray e = qgetenv("NCSUITE_PLATFORM");
    if (!e.isEmpty()) return QString::fromLocal8Bit(e);
    QByteArray x = qgetenv("XDG_CONFIG_HOME");
    QString cfg = x.isEmpty() ? homeFolder() + QStringLiteral("/.config") : QString::fromLocal8Bit(x);
    return cfg + QStringLiteral("/ncsuite/platform.ini");
}

QString PlatformSettingsProblem() {
    const QByteArray e = qgetenv("NCSUITE_PLATFORM");
    // Only a file named explicitly is checked; the default file may be missing, and then the
    // defaults apply.
    if (e.isEmpty()) return {};
    struct stat st;
    if (::stat(e.constData(), &st) != 0)
        return QStringLiteral("NCSUITE_PLATFORM names %1, which does not exist").arg(QString::fromLocal8Bit(e));
    if (!S_ISREG(st.st_mode))
        return QStringLiteral("NCSUITE_PLATFORM names %1, which is not a file").arg(QString::fromLocal8Bit(e));
    return {};
}

int CheckPlatformSettings(const char* program) {
    const QString problem = PlatformSettingsProblem();
    if (problem.isEmpty()) return 0;
    std::fprintf(stderr, "%s: %s\n", program, problem.toLocal8Bit().constData());
    std::fflush(stderr);
    return 65;
}

QString PlatformValue(const QString& section, const QString& key) { return current()->docPtr->Value(section, key); }

std::shared_ptr<const ini::Document> PlatformDocument() { return current()->docPtr; }

QString DataHome() {
    QByteArray x = qgetenv("XDG_DATA_HOME");
    QString base = x.isEmpty() ? homeFolder() + QStringLiteral("/.local/share") : QString::fromLocal8Bit(x);
    return base + QStringLiteral("/ncsuite");
}

// Normalised as fillRoots normalised the keys, so "d:\" and "D" find the "D:" entry, and shares
// match after rootKey folds them.
QString DriveRoot(const QString& drive) {
    const QString k = driveKey(drive);
    if (k.isEmpty()) return {};
    auto s = current();
    return s->roots.value(rootKey(k));
}

QStringList Drives() {
    QStringList out;
    auto s = current();
    for (const auto& [key, value] : s->docPtr->Pairs(QStringLiteral("Drives"))) {
        const QString k = driveKey(key);
        // Entries whose value is blank are left out, matching DriveRoot, which returns empty for
        // them.
        if (!k.isEmpty() && !value.trimmed().isEmpty()) out << k;
    }
    return out;
}

int DriveType(const QString& drive) {
    const QString k = driveKey(drive);
    // A drive without a root reports 1 before [DriveTypes] is read. The first key there whose
    // normalised form matches wins, and a value that is not a number gives 0 through toInt.
    if (k.isEmpty() || DriveRoot(k).isEmpty()) return 1;
    auto s = current();
    for (const auto& [key, value] : s->docPtr->Pairs(QStringLiteral("DriveTypes")))
        if (rt::TextEqual(driveKey(key), k)) return value.trimmed().toInt();
    return k.startsWith(QStringLiteral("\\\\")) ? 4 : 3;
}

QString SpecialFolder(int csidl) {
    // Flag bits above the low byte are dropped before matching.
    csidl &= 0xFF;
    auto s = current();
    for (const auto& [key, value] : s->docPtr->Pairs(QStringLiteral("Folders"))) {
        bool ok = false;
        const QString k = key.trimmed();
        // A key may be hex ("0x2E" gives 46), decimal or a kFolders name; a key that is none of
        // these gets -1 and never matches. The first matching key wins.
        int n = k.startsWith(QStringLiteral("0x"), Qt::CaseInsensitive) ? k.mid(2).toInt(&ok, 16) : k.toInt(&ok);
        if (!ok) {
            n = -1;
            for (const FolderName& f : kFolders)
                if (rt::TextEqual(k, QLatin1String(f.name))) {
                    n = f.csidl;
                    break;
                }
        }
        if (n == csidl) {
            const QString v = value.trimmed();
            // Suite-form values (D:\Docs) stay as they are; host folders get ~ and relative forms resolved.
            return IsRooted(v) && !v.startsWith(u'/') ? v : hostFolderValue(*s, v);
        }
    }
    // With SystemRoot at its default "C:\Windows", System becomes "C:\Windows\System32", since
    // JoinPath keeps the backslash.
    if (csidl == 0x24 || csidl == 0x25) {
        QString w = Environ(QStringLiteral("SystemRoot"));
        return csidl == 0x24 ? w : JoinPath(w, QStringLiteral("System32"));
    }
    return folderDefault(csidl);
}

// Lookup order: an [Environment] entry, even an empty one, then envDefault, then the host variable
// of the same name. HOMEDRIVE's default is empty, so the explicit test keeps a host HOMEDRIVE from
// showing through.
QString Environ(const QString& name) {
    if (name.trimmed().isEmpty()) return {};
    auto s = current();
    if (s->docPtr->HasKey(QStringLiteral("Environment"), name)) return s->docPtr->Value(QStringLiteral("Environment"), name);
    QString d = envDefault(name);
    if (!d.isEmpty() || rt::TextEqual(name, QStringLiteral("HOMEDRIVE"))) return d;
    return QString::fromLocal8Bit(qgetenv(name.toLocal8Bit().constData()));
}

} // namespace fs
