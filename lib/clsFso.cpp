/*
 * Implements the path, existence and special-folder members of clsFso, mostly as thin wrappers
 * over the fs functions. Initialize reads the two switches from an INI file. PurgePath,
 * CreateFolder, GetSHSpecialFolder and LongPath build their results step by step from those
 * primitives.
 */
#include "lib/clsFso.h"

#include <QRegularExpression>

#include "platform/fs/FileVersion.h"
#include "platform/fs/Files.h"
#include "platform/fs/HostPath.h"
#include "platform/fs/Listing.h"
#include "platform/fs/PathText.h"
#include "platform/fs/Platform.h"
#include "platform/ini/Profile.h"
#include "platform/rt/Text.h"
#include "platform/rt/Variant.h"

namespace {
// Buffer length handed to ini::GetProfileString for each value read.
constexpr int kFsoIniBuffer = 6000;
constexpr int32_t kCsidlFlagCreate = 0x8000;
} // namespace

QString clsFso::ReadIniLocal(const QString& file, const QString& section, const QString& key) const {
    const QString host = fs::HostPath(file);
    // A file with no host path reads as empty, which Initialize treats as not set.
    if (host.isEmpty()) return {};
    return ini::GetProfileString(host, section, key, {}, kFsoIniBuffer);
}

void clsFso::Initialize(const QString& Path) {
    QString v = ReadIniLocal(Path, QStringLiteral("FSO"), QStringLiteral("Active"));
    // Only a non-empty value changes a switch, so an absent key keeps the default true.
    if (!v.isEmpty()) fsoActive_ = rt::TextToBool(v);
    v = ReadIniLocal(Path, QStringLiteral("FSO"), QStringLiteral("FoldersActive"));
    if (!v.isEmpty()) fsoFoldersActive_ = rt::TextToBool(v);
}

QString clsFso::BuildPath(const QString& Path, const QString& Name) const { return fs::JoinPath(Path, Name); }

QString clsFso::GetAbsolutePathName(const QString& Path) const {
    // "" gives the current folder, a rooted path comes back unchanged, and "sub\" becomes the
    // current folder joined with "sub".
    const QString p = fs::StripTrailingSeps(rt::Trim(Path));
    if (p.isEmpty()) return fs::CurrentFolder();
    if (fs::IsRooted(p)) return p;
    return fs::JoinPath(fs::CurrentFolder(), p);
}

QString clsFso::GetBaseName(const QString& Path) const { return fs::BaseName(Path); }
QString clsFso::GetDriveName(const QString& Path) const { return fs::DriveName(Path); }
QString clsFso::GetExtensionName(const QString& Path) const { return fs::ExtensionName(Path); }
QString clsFso::GetFileName(const QString& Path) const { return fs::FileName(Path); }
QString clsFso::GetParentFolderName(const QString& Path) const { return fs::ParentFolderName(Path); }

QString clsFso::PurgePath(const QString& Path) const {
    // Keeping the first two characters preserves a network path's leading pair. Three backslashes
    // need two passes: the first gives two, the second gives one.
    if (Path.size() < 3) return Path;
    QString rest = Path.mid(2);
    while (rest.contains(QStringLiteral("\\\\"))) rest.replace(QStringLiteral("\\\\"), QStringLiteral("\\"));
    return Path.left(2) + rest;
}

QString clsFso::BackslashRemoveBehindLocal(const QString& sValue) const {
    qsizetype n = sValue.size();
    while (n > 0 && sValue[n - 1] == u'\\') --n;
    return sValue.left(n);
}

rt::Collection clsFso::GetFileParts(const QString& Path) const {
    rt::Collection c;
    c.Add(Path, QStringLiteral("FullFile"));
    c.Add(GetDriveName(Path), QStringLiteral("Drive"));
    c.Add(GetParentFolderName(Path), QStringLiteral("Folder"));
    c.Add(GetBaseName(Path), QStringLiteral("Filename"));
    c.Add(GetExtensionName(Path), QStringLiteral("Extension"));
    return c;
}

bool clsFso::CreateFolder(const QString& Path, bool IsFolder) const {
    if (Path.isEmpty()) return false;
    QString path = Path;
    // Quotes are removed anywhere in the text, so a path made only of quotes gives false.
    path.remove(u'"');
    if (path.isEmpty()) return false;
    const QString drive = GetDriveName(path);
    QString folder;
    if (IsFolder) {
        folder = fs::StripTrailingSeps(path);
    } else {
        const QString name = GetFileName(path);
        // For a file path the folder is the text before its file name.
        folder = path.left(path.size() - name.size());
        folder = fs::StripTrailingSeps(folder);
    }
    if (folder.isEmpty()) return !IsFolder; // a bare file name lies in the current folder
    if (FolderExists(folder)) return true;
    const QChar sep = fs::SeparatorOf(folder);
    // rooted records a leading separator after the drive, so the rebuilt path keeps it.
    QString rest = folder.mid(drive.size());
    const bool rooted = !rest.isEmpty() && fs::IsSep(rest[0]);
    QString current = drive;
    bool first = true;
    for (const QString& part : rest.split(QRegularExpression(QStringLiteral("[\\\\/]")), Qt::SkipEmptyParts)) {
        // "a/b" builds "a" and then "a/b". "C:\x\y" builds "C:\x" and then "C:\x\y". "/x" builds
        // "/x". Each missing level is created in order.
        if (first && current.isEmpty() && !rooted)
            current = part;
        else
            current = current + sep + part;
        first = false;
        if (!FolderExists(current)) fs::MakeDir(current);
    }
    return true;
}

bool clsFso::DriveExists(const QString& Drive) const {
    const QString d = rt::Trim(Drive);
    // A lone separator counts as an existing drive.
    if (d == u'/' || d == u'\\') return true; // the host's root
    const QString root = fs::DriveRoot(d);
    return !root.isEmpty() && fs::FolderExists(root);
}

bool clsFso::FileExists(const QString& Path) const { return fs::FileExists(Path); }
bool clsFso::FolderExists(const QString& Path) const { return fs::FolderExists(Path); }

QString clsFso::GetSpecialFolder(int SpecialFolder) const {
    static const char* const kNames[] = {
        "ALLUSERSPROFILE", "APPDATA", "COMMONPROGRAMFILES", "HOMEDRIVE", "HOMEPATH", "PROGRAMFILES", "SYSTEMROOT", "TEMP", "TMP",
        "USERPROFILE",     "WINDIR"};
    if (SpecialFolder < 0 || SpecialFolder > 10) return {};
    return fs::Environ(QLatin1String(kNames[SpecialFolder]));
}

QString clsFso::GetSHSpecialFolder(int32_t CSIDL, bool Create, bool Verify) const {
    // The low byte selects the folder. The kCsidlFlagCreate bit acts like Create, so 0x8005 asks
    // for folder 5 and creates it.
    const QString f = fs::SpecialFolder(CSIDL & 0xFF);
    if (f.isEmpty()) return {};
    if (Create || (CSIDL & kCsidlFlagCreate)) {
        // A folder that cannot be made gives empty text; Verify is checked only when not creating.
        if (!fs::MakePath(f)) return {};
    } else if (Verify && !fs::FolderExists(f)) {
        return {};
    }
    return f;
}

QString clsFso::ShortPath(const QString& Path) const {
    // Host file systems have no 8.3 names: an existing path is its own short form.
    return fs::PathExists(Path) ? Path : QString();
}

QString clsFso::LongPath(const QString& Path) const {
    // A path starting with two separators is returned unchanged.
    if (Path.size() >= 2 && fs::IsSep(Path[0]) && fs::IsSep(Path[1])) return Path;
    const QStringList parts = Path.split(QRegularExpression(QStringLiteral("[\\\\/]")));
    if (parts.size() < 2) return {};
    // A path such as "C:\" splits into "C:" and "", and is returned as given.
    if (parts[1].isEmpty()) return Path;
    const QChar sep = fs::SeparatorOf(Path);
    QString result = parts[0];
    QString probe = parts[0];
    constexpr int kMask = fs::AttrReadOnly | fs::AttrHidden | fs::AttrSystem | fs::AttrDirectory;
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const QString& part = parts[i];
        if (part.isEmpty()) return {};
        // An empty first part, as in a path starting "/", searches the root given by the
        // separator.
        const QString folder = probe.isEmpty() ? QString(sep) : probe;
        probe = probe + sep + part;
        const QStringList found = fs::FindEntries(folder, part, kMask);
        if (found.isEmpty()) return {};
        // An exact match keeps its text; otherwise the first found entry's spelling is used. An
        // empty or unfound component gives empty text.
        result = result + sep + (found.contains(part) ? part : found.first());
    }
    return result;
}

QString clsFso::GetFileVersion(const QString& sFile) const {
    try {
        // Empty names and wildcard patterns give empty text before the file is read, and any
        // exception gives empty text too.
        if (sFile.isEmpty() || fs::HasWildcards(sFile)) return {};
        return fs::FileVersionText(fs::HostPath(sFile));
    } catch (...) { return {}; }
}
