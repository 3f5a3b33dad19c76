#include "lib/mdlMain.h"

#include "lib/clsFso.h"
#include "lib/mdlProperties.h"
#include "platform/fs/Files.h"
#include "platform/fs/HostPath.h"
#include "platform/fs/InUse.h"
#include "platform/fs/Listing.h"
#include "platform/fs/PathText.h"
#include "platform/rt/Error.h"

#include <QFile>

namespace mdlMain {

namespace {
// Existence as the runtime's plain-file directory search sees it; a failing
// test counts as present, and Initialize then finds nothing to read.
bool plainFile(const QString& path) {
    try {
        return fs::PlainFileExists(path);
    } catch (...) { return true; }
}
} // namespace

void AddInStartUp(clsFso& fso, bool withManagerConfig) {
    if (withManagerConfig) {
        try {
            const QString cfg = mdlProperties::GetManagerConfigFile();
            if (plainFile(cfg)) fso.Initialize(cfg);
        } catch (...) {}
    }
    try {
        const QString own =
            fso.BuildPath(mdlProperties::GetComDocsAddInPath(), mdlProperties::GetExeName() + QStringLiteral(".ini"));
        if (plainFile(own)) fso.Initialize(own);
    } catch (...) {}
}

namespace {
// The files of the folder that match the pattern; true when one of them is
// an ordinary file.
bool matchingFiles(const QString& hostDir, const QString& pattern, QStringList* out) {
    QList<fs::DirEntry> entries;
    if (!fs::ReadDir(hostDir, &entries, true)) return false;
    bool ordinary = false;
    for (const fs::DirEntry& e : entries) {
        if (e.isDir || !fs::MatchPattern(e.name, pattern)) continue;
        out->append(hostDir + u'/' + e.name);
        ordinary = ordinary || (!e.hidden && !e.system);
    }
    return ordinary;
}
} // namespace

void DeleteLayoutFiles() {
    const QString prefix = mdlProperties::GetLayoutPath();
    for (const QString& ext : {QStringLiteral("*.dsl"), QStringLiteral("*.ini")}) {
        // The layout path may end in a file-name prefix (the user id form).
        const QString spec = prefix + ext;
        const qsizetype cut = [&] {
            qsizetype i = spec.size() - 1;
            while (i >= 0 && !fs::IsSep(spec[i])) --i;
            return i;
        }();
        const QString hostDir = fs::HostPath(cut < 0 ? QStringLiteral(".") : spec.left(cut + 1));
        const QString pattern = spec.mid(cut + 1);
        if (hostDir.isEmpty()) continue;
        QStringList files;
        if (!matchingFiles(fs::StripTrailingSeps(hostDir), pattern, &files)) continue;
        for (const QString& f : files) {
            // As on Windows, a file another program holds open is not deleted.
            if (fs::FileInUse(f)) rt::Raise(rt::errPermissionDenied, QStringLiteral("Permission denied: %1").arg(f));
            if (!QFile::remove(f) && QFile::exists(f))
                rt::Raise(rt::errPathFileAccess, QStringLiteral("Path/File access error: %1").arg(f));
        }
    }
}

} // namespace mdlMain
