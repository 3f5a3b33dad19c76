// File operations, listings, drives, attributes, in-use tests and file dates
// of clsFso. One implementation serves both switch settings; they differ
// only where callers rely on it: with FsoActive, copy and move report
// failures as errors (the scripting runtime's numbers), otherwise as the
// shell operation's status. Listings follow FsoFoldersActive for which
// sub-folders they see.
#include <QFileInfo>
#include <QHash>
#include <QList>
#include <QSet>
#include <algorithm>
#include <sys/stat.h>
#include <unistd.h>

#include "lib/clsFso.h"
#include "lib/mdlProperties.h"
#include "platform/fs/ChangeNotice.h"
#include "platform/fs/FileOps.h"
#include "platform/fs/FileTimes.h"
#include "platform/fs/Files.h"
#include "platform/fs/HostPath.h"
#include "platform/fs/InUse.h"
#include "platform/fs/Listing.h"
#include "platform/fs/PathText.h"
#include "platform/fs/Platform.h"
#include "platform/rt/Error.h"
#include "platform/rt/Text.h"
#include "platform/rt/Variant.h"

namespace {

const QString kSource = QStringLiteral("clsFso");

// ---- host paths and the protected-folder rules ------------------------------

QString StripSlashes(QString p) {
    while (p.size() > 1 && p.endsWith(u'/')) p.chop(1);
    return p;
}

// The canonical host path: links, "." and ".." of the existing part resolved;
// the last component itself stays (a link is removed, not its target).
QString CanonicalHost(const QString& host) {
    if (host.isEmpty()) return {};
    QString abs = StripSlashes(QFileInfo(host).absoluteFilePath());
    if (abs == u'/') return abs;
    const qsizetype cut = abs.lastIndexOf(u'/');
    QString parent = cut <= 0 ? QStringLiteral("/") : abs.left(cut);
    const QString name = abs.mid(cut + 1);
    QString canon = QFileInfo(parent).canonicalFilePath();
    if (canon.isEmpty()) {
        // missing parent: resolve what exists of it
        canon = CanonicalHost(parent);
        if (canon.isEmpty()) return {};
    }
    if (name == u'.' || name == QStringLiteral("..")) return QFileInfo(abs).canonicalFilePath();
    return canon == u'/' ? u'/' + name : canon + u'/' + name;
}

// A protected or permitted folder named in the suite's form, as a canonical
// host folder (a link to it counts as the folder).
QString CanonicalFolder(const QString& suitePath) {
    const QString host = fs::HostPath(suitePath);
    if (host.isEmpty()) return {};
    const QString c = QFileInfo(host).canonicalFilePath();
    return c.isEmpty() ? CanonicalHost(host) : c;
}

// Whole components: a is b or lies below it.
bool Inside(const QString& a, const QString& b) {
    if (a.isEmpty() || b.isEmpty()) return false;
    if (b == u'/') return true;
    return a == b || (a.startsWith(b) && a.size() > b.size() && a[b.size()] == u'/');
}

enum class Target { File, Folder, Pattern };

struct Checked {
    int32_t status = fs::opOk; // non-zero: refused
    QString host;              // canonical host path to act on
};

// The refusal rules of the deletes, applied to the canonical host path.
Checked CheckDelete(const QString& path, Target kind, bool programFilesToo) {
    Checked c;
    if (path.trimmed().isEmpty()) {
        c.status = fs::opInvalidFiles;
        return c;
    }
    const QString name = fs::FileName(fs::StripTrailingSeps(path));
    const bool wild = fs::HasWildcards(path);
    if (kind != Target::Pattern && wild) {
        c.status = fs::opInvalidFiles;
        return c;
    }
    const QString parentText = fs::ParentFolderName(path);
    if (parentText.isEmpty() || fs::HasWildcards(parentText)) {
        c.status = fs::opRefused;
        return c;
    }
    QString host;
    if (kind == Target::Pattern && fs::HasWildcards(name)) {
        const QString hostParent = fs::HostPath(parentText);
        if (hostParent.isEmpty()) {
            c.status = fs::opPathNotFound;
            return c;
        }
        host = CanonicalHost(hostParent);
        if (!host.isEmpty()) host = (host == u'/' ? QString() : host) + u'/' + name;
    } else {
        host = CanonicalHost(fs::HostPath(path));
    }
    if (host.isEmpty()) {
        c.status = fs::opPathNotFound;
        return c;
    }
    if (host == u'/') {
        c.status = fs::opRefused;
        return c;
    }
    // The rules see the path with its links resolved to the end as well: a
    // link to a protected folder counts as that folder. What is deleted is
    // the path itself (a link, not its target).
    QString full = QFileInfo(host).canonicalFilePath();
    if (full.isEmpty()) full = host;
    auto parentOf = [](const QString& h) {
        const qsizetype cut = h.lastIndexOf(u'/');
        return cut <= 0 ? QStringLiteral("/") : h.left(cut);
    };

    // An unset value protects everything, as an empty text occurs in every path.
    auto protectedFolder = [](const char* var, QString* out) {
        const QString v = fs::Environ(QLatin1String(var));
        if (v.trimmed().isEmpty()) return false;
        *out = CanonicalFolder(v);
        return true;
    };
    QString folder;
    if (!protectedFolder("SystemDrive", &folder)) {
        c.status = fs::opRefused;
        return c;
    }
    if (!folder.isEmpty() && (parentOf(host) == folder || parentOf(full) == folder || full == folder)) {
        c.status = fs::opRefused;
        return c;
    }
    QList<const char*> vars = {"SystemRoot", "windir"};
    if (programFilesToo) vars.prepend("ProgramFiles");
    for (const char* var : vars) {
        if (!protectedFolder(var, &folder)) {
            c.status = fs::opRefused;
            return c;
        }
        // A folder that holds a protected folder is protected as well.
        if (folder.isEmpty()) continue; // not on this machine: nothing lies in it
        if (Inside(host, folder) || Inside(full, folder) ||
            (kind != Target::File && (Inside(folder, host) || Inside(folder, full)))) {
            c.status = fs::opRefused;
            return c;
        }
    }
    c.host = host;
    return c;
}

// ---- errors of the scripting form ----------------------------------------------

// Every error names the file or folder it is about, in the caller's own form
// (a suite path stays a suite path), so a box says what failed.
[[noreturn]] void RaiseFor(int status, const QString& path) {
    switch (status) {
    case fs::opFileNotFound: rt::RaiseNaming(rt::errFileNotFound, path, kSource);
    case fs::opPathNotFound: rt::RaiseNaming(rt::errPathNotFound, path, kSource);
    case fs::opAlreadyExists: rt::RaiseNaming(rt::errFileExists, path, kSource);
    case fs::opAccessDenied:
    case fs::opRefused: rt::RaiseNaming(rt::errPermissionDenied, path, kSource);
    case fs::opInvalidFiles: rt::Raise(52, QStringLiteral("Bad file name or number: ") + path, kSource);
    default: rt::RaiseNaming(rt::errPathFileAccess, path, kSource);
    }
}

bool HostIsDir(const QString& host) {
    struct stat st;
    return !host.isEmpty() && ::stat(QFile::encodeName(host).constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool HostExists(const QString& host) {
    struct stat st;
    return !host.isEmpty() && ::lstat(QFile::encodeName(host).constData(), &st) == 0;
}

bool HostReadOnly(const QString& host) {
    struct stat st;
    return ::stat(QFile::encodeName(host).constData(), &st) == 0 && !(st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH));
}

QString HostJoin(const QString& dir, const QString& name) { return dir.endsWith(u'/') ? dir + name : dir + u'/' + name; }

QString HostParent(const QString& host) {
    const qsizetype cut = host.lastIndexOf(u'/');
    return cut <= 0 ? QStringLiteral("/") : host.left(cut);
}

// A path of the scripting form's operations: the host path acted on and the
// path as the caller named it, for messages.
struct Named {
    QString host;
    QString suite;
};

// Sources of a scripting copy or move: one path, or the matches of a pattern
// in its last component. Raises 76 for a missing folder, 53 for no match.
QList<Named> ScriptSources(const QString& source, bool folders) {
    if (source.isEmpty()) rt::Raise(rt::errInvalidCall, {}, kSource);
    const QString name = fs::FileName(fs::StripTrailingSeps(source));
    const int missing = folders ? rt::errPathNotFound : rt::errFileNotFound;
    if (!fs::HasWildcards(name)) {
        fs::HostEntry e;
        const QString host = fs::HostPath(source, &e);
        if (host.isEmpty()) rt::RaiseNaming(rt::errPathNotFound, source, kSource);
        bool exists = e.state == fs::HostEntry::Present, isDir = exists && S_ISDIR(e.mode);
        if (e.state == fs::HostEntry::Unknown || (exists && S_ISLNK(e.mode))) {
            // a dangling link exists, as a file
            struct stat st;
            const bool seen = ::stat(QFile::encodeName(host).constData(), &st) == 0;
            isDir = seen && S_ISDIR(st.st_mode);
            exists = seen || HostExists(host);
        }
        if (isDir != folders || !exists) rt::RaiseNaming(missing, source, kSource);
        return {{StripSlashes(host), source}};
    }
    const QString parent = fs::ParentFolderName(source);
    if (fs::HasWildcards(parent)) rt::Raise(52, QStringLiteral("Bad file name or number: ") + source, kSource);
    const QString hostParent = fs::HostPath(parent.isEmpty() ? QStringLiteral(".") : parent);
    QList<fs::DirEntry> entries;
    if (hostParent.isEmpty() || !fs::ReadDir(hostParent, &entries))
        rt::RaiseNaming(rt::errPathNotFound, parent.isEmpty() ? source : parent, kSource);
    QList<Named> out;
    for (const fs::DirEntry& e : entries)
        if (e.isDir == folders && fs::MatchPattern(e.name, name))
            out.append({HostJoin(hostParent, e.name), parent.isEmpty() ? e.name : fs::JoinPath(parent, e.name)});
    if (out.isEmpty()) rt::RaiseNaming(missing, source, kSource);
    return out;
}

// Where one source goes: into Destination when it ends in a separator or
// several sources match, else Destination itself.
// seen, when given, gets what the look-up learnt of the target itself.
Named ScriptTarget(const QString& destination, const QString& hostSource, bool several, fs::HostEntry* seen = nullptr) {
    fs::HostEntry e;
    const QString host = fs::HostPath(destination, &e);
    if (host.isEmpty()) rt::RaiseNaming(rt::errPathNotFound, destination, kSource);
    const bool into = several || (!destination.isEmpty() && fs::IsSep(destination.back()));
    QString target = StripSlashes(host);
    QString named = destination;
    bool folderKnown = target == host && e.folderSeen;
    if (into) {
        if (!HostIsDir(target)) rt::RaiseNaming(rt::errPathNotFound, destination, kSource);
        const QString name = hostSource.mid(hostSource.lastIndexOf(u'/') + 1);
        target = HostJoin(target, name);
        named = fs::JoinPath(destination, name);
        folderKnown = true;
        e = fs::HostEntry();
    }
    // the scripting runtime creates no folders
    const qsizetype cut = target.lastIndexOf(u'/');
    if (cut > 0 && !folderKnown && !HostIsDir(target.left(cut)))
        rt::RaiseNaming(rt::errPathNotFound, fs::ParentFolderName(named).isEmpty() ? named : fs::ParentFolderName(named),
                        kSource);
    if (seen) *seen = target == host ? e : fs::HostEntry();
    return {target, named};
}

// The side a failed copy or move is about: the source when it cannot be
// read (or, for a move, not be taken from its folder), else the target.
const QString& Culprit(const Named& source, const Named& target, bool move) {
    const QByteArray s = QFile::encodeName(source.host);
    if (::access(s.constData(), R_OK) != 0) return source.suite;
    if (move && ::access(QFile::encodeName(HostParent(source.host)).constData(), W_OK) != 0) return source.suite;
    return target.suite;
}

int32_t Shell(fs::ShellOp op, const QString& source, const QString& destination, int16_t flags) {
    if (source.isEmpty() || destination.isEmpty()) return fs::opInvalidFiles;
    const QString hs = fs::HostPath(source);
    if (hs.isEmpty()) return fs::opPathNotFound;
    QString hd = fs::HostPath(destination);
    if (hd.isEmpty()) return fs::opPathNotFound;
    if (fs::IsSep(destination.back()) && !hd.endsWith(u'/')) hd += u'/';
    return fs::ShellFileOperation(op, hs, hd, static_cast<uint16_t>(flags));
}

// ---- sorted listings ---------------------------------------------------------

// Paths kept once each (without regard to case) and sorted in one step at
// the end: the folded key orders exactly as the text comparison does, and a
// later path equal to an earlier one is dropped, as a second Add of the same
// key was. Sorting once keeps big listings at n log n.
class SortedPaths {
public:
    // For callers that stop at a count: tells whether the path was new.
    bool Add(const QString& path) {
        QString key = rt::TextKey(path);
        if (seen_.contains(key)) return false;
        seen_.insert(key);
        items_.append({QString(), std::move(key), path});
        return true;
    }
    // Bulk form: a folder prefix (folded) shared by many names; the key is
    // prefix + folded name without being put together.
    void Add(const QString& prefixKey, const QString& name, QString path) {
        items_.append({prefixKey, rt::TextKey(name), std::move(path)});
    }
    qsizetype Count() const { return items_.size(); }
    rt::Collection Take() {
        std::stable_sort(items_.begin(), items_.end(), [](const Item& a, const Item& b) { return Less(a, b); });
        rt::Collection c;
        const Item* last = nullptr;
        for (const Item& i : items_) {
            if (last && !Less(*last, i)) continue; // the same path again
            c.Add(rt::Variant(i.path), i.path);
            last = &i;
        }
        items_.clear();
        seen_.clear();
        return c;
    }

private:
    struct Item {
        QString prefix; // folded folder prefix, shared
        QString name;   // folded rest
        QString path;
    };
    static bool Less(const Item& a, const Item& b) {
        if (a.prefix.constData() == b.prefix.constData() && a.prefix.size() == b.prefix.size())
            return a.name < b.name; // same folder
        // compare prefix + name of each without joining them
        const QStringView ap(a.prefix), an(a.name), bp(b.prefix), bn(b.name);
        const qsizetype al = ap.size() + an.size(), bl = bp.size() + bn.size();
        auto at = [](QStringView p, QStringView n, qsizetype i) { return i < p.size() ? p[i] : n[i - p.size()]; };
        qsizetype i = 0;
        const qsizetype common = std::min(ap.size(), bp.size());
        const int c = QStringView(ap.left(common)).compare(bp.left(common));
        if (c) return c < 0;
        i = common;
        for (; i < al && i < bl; ++i) {
            const QChar x = at(ap, an, i), y = at(bp, bn, i);
            if (x != y) return x < y;
        }
        return al < bl;
    }
    QList<Item> items_;
    QSet<QString> seen_;
};

QString SuiteJoin(const QString& folder, QChar sep, const QString& name) {
    if (folder.isEmpty()) return name; // relative: names as they are
    return fs::IsSep(folder.back()) ? folder + name : folder + sep + name;
}

struct Folder {
    QString path; // suite form
    QString host;
    bool listed = false; // entries hold the walk's read of the folder
    QList<fs::DirEntry> entries;
};

// Sub-folders the listing sees: with FsoFoldersActive every sub-folder; else
// the directory search for "*." with the directory attribute (no dot in the
// name, not hidden, not system).
bool SeesFolder(const fs::DirEntry& e, bool foldersActive) {
    if (!e.isDir) return false;
    if (foldersActive) return true;
    return !e.hidden && !e.system && fs::MatchPattern(e.name, QStringLiteral("*."));
}

QStringList SplitList(const QString& list) { return list.split(u';', Qt::KeepEmptyParts); }

// Every folder of the trees below the roots down to level (-1 all), roots
// first, each once. Unreadable folders are listed but not entered; links are
// followed once (a link back up the tree is not walked again).
// With filters, each folder read keeps what a listing of its files by those
// filters needs.
QList<Folder> WalkFolders(const QString& roots, int32_t level, bool foldersActive, const QStringList* filters = nullptr) {
    QList<Folder> out;
    QSet<QString> seen;
    QSet<QPair<quint64, quint64>> visited;
    QList<QPair<Folder, int>> queue;
    for (const QString& r : SplitList(roots)) {
        if (r.isEmpty()) continue;
        const QString root = fs::StripTrailingSeps(r).isEmpty() ? r : fs::StripTrailingSeps(r);
        const QString host = fs::HostPath(root);
        if (foldersActive && !HostIsDir(host)) rt::RaiseNaming(rt::errPathNotFound, root, kSource);
        if (seen.contains(rt::TextKey(root))) continue;
        seen.insert(rt::TextKey(root));
        queue.append({Folder{root, host, false, {}}, 0});
    }
    for (qsizetype i = 0; i < queue.size(); ++i) {
        out.append(std::move(queue[i].first));
        const int depth = queue[i].second;
        if (level != -1 && depth + 1 > level) continue;
        struct stat st;
        if (out.last().host.isEmpty() || ::stat(QFile::encodeName(out.last().host).constData(), &st) != 0) continue;
        if (visited.contains({quint64(st.st_dev), quint64(st.st_ino)})) continue;
        visited.insert({quint64(st.st_dev), quint64(st.st_ino)});
        // A machine's folder is shared by all its jobs: only its folders and
        // the names the filters can match are asked for.
        QList<fs::DirEntry> entries;
        if (!fs::ReadDirFor(out.last().host, filters ? *filters : QStringList(), &entries)) continue; // unreadable: skip, go on
        const QByteArray hostDir = QFile::encodeName(out.last().host);
        const Folder& f = out.last();
        const QChar sep = fs::SeparatorOf(f.path);
        for (fs::DirEntry& e : entries) {
            if (!e.isDir) continue;
            if (!foldersActive) fs::ReadDosAttributes(hostDir, &e);
            if (!SeesFolder(e, foldersActive)) continue;
            Folder sub{SuiteJoin(f.path, sep, e.name), HostJoin(f.host, e.name), false, {}};
            const QString key = rt::TextKey(sub.path);
            if (seen.contains(key)) continue;
            seen.insert(key);
            queue.append({sub, depth + 1});
        }
        if (filters) {
            out.last().entries = std::move(entries);
            out.last().listed = true;
        }
    }
    return out;
}

// Adds the plain files of one folder (not hidden, not system, no folders)
// that match any filter. Returns false once limit entries are held.
bool AddFiles(SortedPaths& result, const Folder& f, const QStringList& filters, qsizetype limit) {
    QList<fs::DirEntry> entries;
    if (f.listed)
        entries = f.entries;
    else if (f.host.isEmpty())
        return true;
    // A count takes the first matches in folder order, which only a listing gives.
    else if (limit > 0 ? !fs::ReadDir(f.host, &entries) : !fs::ReadDirFor(f.host, filters, &entries, false))
        return true;
    const QByteArray hostDir = QFile::encodeName(f.host);
    const QChar sep = fs::SeparatorOf(f.path);
    // plain files only: no folders, nothing hidden or system (read for matches only)
    auto plain = [&](fs::DirEntry& e) {
        if (e.isDir) return false;
        fs::ReadDosAttributes(hostDir, &e);
        return !e.hidden && !e.system;
    };
    // filter by filter, as the directory search runs once per filter
    if (limit > 0) {
        for (const QString& flt : filters) {
            for (fs::DirEntry& e : entries) {
                if (e.isDir || !fs::MatchPattern(e.name, flt) || !plain(e)) continue;
                result.Add(SuiteJoin(f.path, sep, e.name));
                if (result.Count() >= limit) return false;
            }
        }
        return true;
    }
    const QString prefix = SuiteJoin(f.path, sep, QString());
    const QString prefixKey = rt::TextKey(prefix);
    for (fs::DirEntry& e : entries) {
        if (e.isDir) continue;
        for (const QString& flt : filters) {
            if (fs::MatchPattern(e.name, flt)) {
                if (plain(e)) result.Add(prefixKey, e.name, prefix + e.name);
                break;
            }
        }
    }
    return true;
}

QStringList Filters(const QString& filters) {
    QStringList out;
    for (const QString& f : SplitList(filters))
        if (!f.isEmpty()) out << f; // taken as written, no trimming
    return out;
}

QString DriveTypeText(int code) {
    switch (code) {
    case 0: return QStringLiteral("Unknown");
    case 2: return QStringLiteral("Removable");
    case 3: return QStringLiteral("Fixed");
    case 4: return QStringLiteral("Network");
    case 5: return QStringLiteral("CD-ROM");
    case 6: return QStringLiteral("RAM Disk");
    default: return {};
    }
}

} // namespace

// ---- copy and move --------------------------------------------------------------

int32_t clsFso::CopyFile(const QString& Source, const QString& Destination, bool OverWrite, int16_t Flags) const {
    if (!FsoActive()) {
        if (OverWrite || !FileExists(Destination)) return Shell(fs::ShellOp::Copy, Source, Destination, Flags);
        return 0;
    }
    // One look at the change notices for both names.
    fs::ChangeNotice::Look look;
    const QList<Named> sources = ScriptSources(Source, false);
    for (const Named& s : sources) {
        fs::HostEntry seen;
        const Named target = ScriptTarget(Destination, s.host, sources.size() > 1, &seen);
        const bool missing = seen.state == fs::HostEntry::Missing;
        struct stat st;
        if (!missing && ::stat(QFile::encodeName(target.host).constData(), &st) == 0 &&
            (S_ISDIR(st.st_mode) || (OverWrite && !(st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)))))
            rt::RaiseNaming(rt::errPermissionDenied, target.suite, kSource);
        if (int rc = fs::CopyFileAtomic(s.host, target.host, OverWrite, missing))
            RaiseFor(rc == fs::opFileNotFound ? fs::opPathNotFound : rc, Culprit(s, target, false));
    }
    return 0;
}

int32_t clsFso::CopyFolder(const QString& Source, const QString& Destination, bool OverWrite, int16_t Flags) const {
    if (!FsoActive()) {
        if (OverWrite || !FolderExists(Destination)) return Shell(fs::ShellOp::Copy, Source, Destination, Flags);
        return 0;
    }
    const QList<Named> sources = ScriptSources(Source, true);
    for (const Named& s : sources) {
        const Named target = ScriptTarget(Destination, s.host, sources.size() > 1);
        if (HostExists(target.host) && !HostIsDir(target.host)) rt::RaiseNaming(rt::errFileExists, target.suite, kSource);
        if (int rc = fs::CopyTree(s.host, target.host, OverWrite))
            RaiseFor(rc == fs::opFileNotFound ? fs::opPathNotFound : rc, Culprit(s, target, false));
    }
    return 0;
}

int32_t clsFso::MoveFile(const QString& Source, const QString& Destination, bool OverWrite, int16_t Flags) const {
    const bool exists = FileExists(Destination);
    if (!OverWrite && exists) return 0;
    if (!FsoActive()) return Shell(fs::ShellOp::Move, Source, Destination, Flags);
    const QList<Named> sources = ScriptSources(Source, false);
    for (const Named& s : sources) {
        const Named target = ScriptTarget(Destination, s.host, sources.size() > 1);
        fs::MoveMode mode = fs::MoveMode::NoReplace;
        if (OverWrite && HostExists(target.host) && !HostIsDir(target.host)) {
            // the destination may only be replaced where it could be deleted
            if (CheckDelete(Destination, sources.size() > 1 ? Target::Pattern : Target::File, false).status)
                rt::RaiseNaming(rt::errFileExists, target.suite, kSource);
            mode = fs::MoveMode::Replace; // one rename: the old file stays until the new one is there
        }
        if (int rc = fs::MovePath(s.host, target.host, mode))
            RaiseFor(rc == fs::opFileNotFound ? fs::opPathNotFound : rc, Culprit(s, target, true));
    }
    return 0;
}

int32_t clsFso::MoveFolder(const QString& Source, const QString& Destination, bool OverWrite, int16_t Flags) const {
    const bool exists = FolderExists(Destination);
    if (!OverWrite && exists) return 0;
    if (!FsoActive()) return Shell(fs::ShellOp::Move, Source, Destination, Flags);
    const QList<Named> sources = ScriptSources(Source, true);
    for (const Named& s : sources) {
        const Named target = ScriptTarget(Destination, s.host, sources.size() > 1);
        fs::MoveMode mode = fs::MoveMode::NoReplace;
        if (OverWrite && HostIsDir(target.host)) {
            if (CheckDelete(Destination, Target::Folder, true).status) rt::RaiseNaming(rt::errFileExists, target.suite, kSource);
            mode = fs::MoveMode::Replace; // the old folder is parked and restored if the move fails
        }
        if (int rc = fs::MovePath(s.host, target.host, mode))
            RaiseFor(rc == fs::opFileNotFound ? fs::opPathNotFound : rc, Culprit(s, target, true));
    }
    return 0;
}

// ---- deletes --------------------------------------------------------------------

int32_t clsFso::DeleteFile(const QString& Path, bool Recycle, int16_t Flags) const {
    const Checked c = CheckDelete(Path, Target::File, false);
    if (c.status) return c.status;
    if (!FileExists(Path)) return HostIsDir(c.host) ? fs::opFileDestIsFolder : fs::opFileNotFound;
    if (Recycle || !FsoActive()) {
        const uint16_t f = static_cast<uint16_t>(Flags) | (Recycle ? fs::FOF_ALLOWUNDO : 0);
        return fs::ShellFileOperation(fs::ShellOp::Delete, c.host, {}, f);
    }
    if (int rc = fs::RemovePath(c.host)) RaiseFor(rc, Path); // read-only files too
    return 0;
}

int32_t clsFso::DeleteFiles(const QString& Path, bool Recycle, int16_t Flags) const {
    const Checked c = CheckDelete(Path, Target::Pattern, false);
    if (c.status) return c.status;
    // only below the suite's own work folders
    const QString layout = CanonicalFolder(fs::JoinPath(mdlProperties::GetComDocsAddInPath(), QStringLiteral("Layout")));
    QString temp = fs::Environ(QStringLiteral("Temp"));
    QString nest;
    if (!temp.trimmed().isEmpty()) {
        const QString lng = LongPath(temp);
        nest = CanonicalFolder(fs::StripTrailingSeps(lng.isEmpty() ? temp : lng) + QStringLiteral("\\OrvNest"));
    }
    const qsizetype cut = c.host.lastIndexOf(u'/');
    const QString folder = cut <= 0 ? QStringLiteral("/") : c.host.left(cut);
    const bool pattern = fs::HasWildcards(c.host.mid(cut + 1));
    auto within = [&](const QString& work) {
        return !work.isEmpty() && (Inside(folder, work) || (!pattern && Inside(c.host, work) && c.host != work));
    };
    if (!within(layout) && !within(nest)) return fs::opRefused;
    if (!pattern && !HostExists(c.host)) return fs::opFileNotFound;
    if (Recycle || !FsoActive()) {
        const uint16_t f = static_cast<uint16_t>(Flags) | (Recycle ? fs::FOF_ALLOWUNDO : 0);
        return fs::ShellFileOperation(fs::ShellOp::Delete, c.host, {}, f);
    }
    // scripting form: every matching file, read-only ones too
    if (int rc = fs::ShellFileOperation(fs::ShellOp::Delete, c.host, {}, fs::FOF_FILESONLY)) RaiseFor(rc, Path);
    return 0;
}

int32_t clsFso::DeleteFolder(const QString& Path, bool Recycle, int16_t Flags) const {
    const Checked c = CheckDelete(fs::StripTrailingSeps(Path), Target::Folder, true);
    if (c.status) return c.status;
    if (!FolderExists(Path)) return fs::opPathNotFound;
    if (Recycle || !FsoActive()) {
        const uint16_t f = static_cast<uint16_t>(Flags) | (Recycle ? fs::FOF_ALLOWUNDO : 0);
        return fs::ShellFileOperation(fs::ShellOp::Delete, c.host, {}, f);
    }
    if (int rc = fs::RemovePath(c.host)) RaiseFor(rc, Path);
    return 0;
}

// ---- drives -------------------------------------------------------------------

int32_t clsFso::DriveType(const QString& DriveName, QString& DriveDescription) const {
    QString drive;
    if (DriveName.isEmpty()) {
        // the drive of the current folder: the table entry whose folder holds it
        const QString cwd = fs::CurrentFolder();
        qsizetype best = -1;
        for (const QString& d : fs::Drives()) {
            const QString root = QFileInfo(fs::DriveRoot(d)).canonicalFilePath();
            if (Inside(cwd, root) && root.size() > best) {
                best = root.size();
                drive = d;
            }
        }
        if (drive.isEmpty()) {
            DriveDescription = DriveTypeText(3); // the host's own file system
            return 3;
        }
    } else if (DriveName.size() >= 2 && fs::IsSep(DriveName[0]) && fs::IsSep(DriveName[1])) {
        drive = fs::DriveName(DriveName);
        if (drive.isEmpty()) drive = fs::StripTrailingSeps(DriveName);
    } else {
        drive = DriveName.left(1) + u':';
    }
    const int code = fs::DriveType(drive);
    DriveDescription = DriveTypeText(code);
    return code;
}

rt::Collection clsFso::GetDrives() const {
    rt::Collection c;
    for (const QString& d : fs::Drives()) {
        const QString name = fs::StripTrailingSeps(d.trimmed());
        if (!name.isEmpty() && !c.Exists(name)) c.Add(rt::Variant(name), name);
    }
    return c;
}

// ---- attributes and in-use tests ---------------------------------------------------

bool clsFso::FileReadOnly(const QString& Path) const {
    int a = 0;
    return fs::GetAttributes(Path, &a) && (a & fs::AttrReadOnly);
}

void clsFso::SetFileReadOnly(const QString& Path, bool value) const {
    int a = 0;
    if (!fs::GetAttributes(Path, &a)) return;
    if (bool(a & fs::AttrReadOnly) == value) return;
    fs::SetAttributes(Path, value ? (a | fs::AttrReadOnly) : (a & ~fs::AttrReadOnly)); // failures ignored
}

bool clsFso::FileInUse(const QString& sFullFile) const {
    if (sFullFile.isEmpty() || fs::HasWildcards(sFullFile)) return false;
    return fs::FileInUse(fs::HostPath(sFullFile));
}

bool clsFso::FolderInUse(const QString& sFolder) const {
    if (!FolderExists(sFolder)) return false;
    return fs::FolderInUse(fs::HostPath(sFolder));
}

// ---- listings -----------------------------------------------------------------------

rt::Collection clsFso::GetFiles(const QString& FolderPath, const QString& Filters, int32_t FileCount) const {
    SortedPaths result;
    const QStringList filters = ::Filters(Filters);
    if (filters.isEmpty()) return result.Take();
    const QString folder = fs::StripTrailingSeps(FolderPath).isEmpty() ? FolderPath : fs::StripTrailingSeps(FolderPath);
    AddFiles(result, Folder{folder, fs::HostPath(folder), false, {}}, filters, FileCount > 0 ? FileCount : 0);
    return result.Take();
}

rt::Collection clsFso::GetFolders(const QString& FolderPath, int32_t FolderCount) const {
    SortedPaths result;
    const QString folder = fs::StripTrailingSeps(FolderPath).isEmpty() ? FolderPath : fs::StripTrailingSeps(FolderPath);
    const QString host = fs::HostPath(folder);
    const bool active = FsoFoldersActive();
    if (active && !HostIsDir(host)) rt::RaiseNaming(rt::errPathNotFound, folder, kSource);
    QList<fs::DirEntry> entries;
    if (host.isEmpty() || !fs::ReadDir(host, &entries, !active)) {
        if (active) rt::RaiseNaming(rt::errPermissionDenied, folder, kSource);
        return result.Take();
    }
    const QChar sep = fs::SeparatorOf(folder);
    for (const fs::DirEntry& e : entries) {
        if (!SeesFolder(e, active)) continue;
        result.Add(SuiteJoin(folder, sep, e.name));
        if (FolderCount > 0 && result.Count() >= FolderCount) break;
    }
    return result.Take();
}

rt::Collection clsFso::GetAllFolders(const QString& FolderPaths, int32_t Level) const {
    SortedPaths result;
    for (const Folder& f : WalkFolders(FolderPaths, Level, FsoFoldersActive())) result.Add(f.path);
    return result.Take();
}

std::vector<clsFso::FolderFiles> clsFso::GetAllFolderFiles(const QString& FolderPaths, const QString& Filters,
                                                           int32_t Level) const {
    const QStringList filters = ::Filters(Filters);
    QList<Folder> folders = WalkFolders(FolderPaths, Level, FsoFoldersActive(), &filters);
    SortedPaths order;
    QHash<QString, qsizetype> at;
    for (qsizetype i = 0; i < folders.size(); ++i) {
        order.Add(folders[i].path);
        at.insert(folders[i].path, i);
    }
    std::vector<FolderFiles> out;
    for (const rt::Variant& v : order.Take()) {
        const Folder& f = folders[at.value(v.ToString())];
        SortedPaths files;
        if (!filters.isEmpty()) AddFiles(files, f, filters, 0);
        out.push_back({f.path, files.Take()});
    }
    return out;
}

rt::Collection clsFso::GetAllFiles(const QString& FolderPaths, const QString& Filters, int32_t Level) const {
    const QStringList filters = ::Filters(Filters);
    const QList<Folder> folders = WalkFolders(FolderPaths, Level, FsoFoldersActive(), &filters);
    SortedPaths result;
    if (filters.isEmpty()) return result.Take();
    for (const Folder& f : folders) AddFiles(result, f, filters, 0);
    return result.Take();
}

// ---- file dates ------------------------------------------------------------------

QDateTime clsFso::FileDate(const QString& Path, int32_t TimeType) const {
    const QDateTime zero = rt::DateTimeFromSerial(0);
    if (Path.isEmpty() || fs::HasWildcards(Path)) return zero;
    const QString host = fs::HostPath(Path);
    if (host.isEmpty() || HostIsDir(host)) return zero;
    const QDateTime t = fs::GetFileTime(host, TimeType);
    if (!t.isValid()) return zero;
    const QDateTime local = t.toLocalTime();
    return QDateTime(local.date(), QTime(local.time().hour(), local.time().minute(), local.time().second()));
}

void clsFso::SetFileDate(const QString& Path, int32_t TimeType, const QDateTime& value) const {
    if (!value.isValid() || Path.isEmpty() || fs::HasWildcards(Path)) return;
    const QString host = fs::HostPath(Path);
    // a file that cannot be opened for writing (folder, read-only) keeps its times
    if (host.isEmpty() || HostIsDir(host) || !HostExists(host) || HostReadOnly(host)) return;
    const QDateTime local = value.toLocalTime();
    const QDateTime whole(local.date(), QTime(local.time().hour(), local.time().minute(), local.time().second()));
    fs::SetFileTimes(host, TimeType & (fs::ftCreation | fs::ftLastAccess | fs::ftLastWrite), whole);
}
