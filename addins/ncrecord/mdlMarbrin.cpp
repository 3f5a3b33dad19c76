/*
 * Copies a job's job files to a new job. Both records are read, and the source's files are split
 * into those whose names start with the source name and the rest. Each file is copied into the
 * destination folder tree, renamed after the new job. Leading files go first so they claim the new
 * names.
 */
#include "addins/ncrecord/mdlMarbrin.h"

#include <QSet>

#include "addins/ncrecord/clsRsDataPramwell.h"
#include "addins/ncrecord/mdlMain.h"
#include "lib/ClsFiles.h"
#include "lib/clsFso.h"
#include "lib/mdlProperties.h"
#include "platform/rt/Text.h"

namespace Pramwell::mdlMarbrin {

void CopyRecordFiles(const QString& sSrcDb, const QString& sSrcFile, const QString& sDstDb, const QString& sDstFile,
                     QStringList* created) {
    clsRsDataPramwell src, dst;
    src.Initialize(sSrcDb, sSrcFile, QString());
    dst.Initialize(sDstDb, sDstFile, QString());
    CopyRsDataFiles(src, dst, created);
}

QString GetRenamedFileName(const QString& sFullFile, const QString& sSrcName, const QString& sDstName, bool* leading) {
    clsFso& fso = mdlProperties::GetFso();
    const QString name = fso.GetFileName(sFullFile);
    // The prefix match ignores letter case, and an empty source name never counts as leading.
    const bool lead = !sSrcName.isEmpty() && name.startsWith(sSrcName, Qt::CaseInsensitive);
    if (leading) *leading = lead;
    if (lead) return sDstName + name.mid(sSrcName.size());
    const QString ext = fso.GetExtensionName(sFullFile);
    // A file with no extension gets the bare new name.
    return ext.isEmpty() ? sDstName : sDstName + QLatin1Char('.') + ext;
}

QString MapFolder(const QString& sFolder, const QString& sSrcBase, const QString& sDstBase) {
    if (sSrcBase.isEmpty()) return sFolder;
    auto isSep = [](QChar c) { return c == QLatin1Char('\\') || c == QLatin1Char('/'); };
    QString base = sSrcBase;
    while (base.size() > 1 && isSep(base.back())) base.chop(1);
    if (!sFolder.startsWith(base, Qt::CaseInsensitive)) return sFolder;
    // The match must end at a separator. With base D:\jobs, D:\jobs2 is left unchanged, while
    // D:\jobs\A becomes the destination base plus \A.
    if (sFolder.size() > base.size() && !isSep(sFolder[base.size()])) return sFolder;
    return sDstBase + sFolder.mid(base.size());
}

void CopyRsDataFiles(const clsRsData& src, const clsRsData& dst, QStringList* created) {
    clsFso& fso = mdlProperties::GetFso();
    ClsFiles files;
    files.Initialize(src, Values().subFolderCount);
    struct Plan {
        QString from, folder;
    };
    QList<Plan> leading, others;
    for (const clsFilePtr& f : files) {
        // Only files of type 0 are copied.
        if (f->FileType() != 0) continue;
        const QString folder = MapFolder(fso.GetParentFolderName(f->FullFile()), src.DirJobBase(), dst.DirJobBase());
        bool lead = false;
        // Called here only to sort the file into the leading or the other list.
        GetRenamedFileName(f->FullFile(), src.FileName(), dst.FileName(), &lead);
        (lead ? leading : others).append({f->FullFile(), folder});
    }
    // Files named after the source first: they own the new name; another
    // file takes it only when it is still free.
    QSet<QString> taken;
    auto copyOne = [&](const Plan& p, bool lead) {
        QString to = fso.BuildPath(p.folder, GetRenamedFileName(p.from, src.FileName(), dst.FileName()));
        // A non-leading file whose new name is already planned or already on disk keeps its own
        // name instead.
        if (!lead && (taken.contains(rt::TextKey(to)) || fso.FileExists(to)))
            to = fso.BuildPath(p.folder, fso.GetFileName(p.from));
        // Nothing is done when the target is the source itself or was already written in this run;
        // taken compares paths by rt::TextKey.
        if (rt::TextEqual(to, p.from) || taken.contains(rt::TextKey(to))) return;
        taken.insert(rt::TextKey(to));
        const bool existed = fso.FileExists(to);
        if (!existed) fso.CreateFolder(p.folder, true);
        // The file services replace the destination in one step.
        fso.CopyFile(p.from, to, true, 148);
        // Only files that were absent before the copy and present after it are reported.
        if (!existed && created && fso.FileExists(to)) created->append(to);
    };
    for (const Plan& p : leading) copyOne(p, true);
    for (const Plan& p : others) copyOne(p, false);
}

} // namespace Pramwell::mdlMarbrin
