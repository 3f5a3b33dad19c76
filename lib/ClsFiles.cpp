/*
 * Builds one job's file list from its folders. Initialize copies the record's folder and extension
 * fields and reads each existing root once through GetAllFolderFiles. It then hands every folder's
 * files to FolderScan, which types each file with FileTypeOf and adds it through AddFile. Data
 * files (type 2) are then read by ReadDatItems, and each existing file they name is added as type
 * 3. AddFile keeps files_ sorted by case-insensitive path, with byKey_ pointing at the same
 * entries, so a path seen again changes the first entry instead of being listed twice.
 */
#include "lib/ClsFiles.h"

#include <QFile>
#include <QVarLengthArray>
#include <algorithm>

#include "lib/clsFso.h"
#include "lib/clsRsData.h"
#include "lib/mdlProperties.h"
#include "lib/mdlPublic.h"
#include "lib/mdlString.h"
#include "platform/fs/ChangeNotice.h"
#include "platform/fs/HostPath.h"
#include "platform/fs/PathText.h"
#include "platform/rt/Collection.h"
#include "platform/rt/Error.h"
#include "platform/rt/Text.h"

namespace {

// The components of a path, split at either separator, empty ones skipped,
// as views into the path: every file of a folder scan asks twice.
QVarLengthArray<QStringView, 16> components(const QString& path) {
    QVarLengthArray<QStringView, 16> out;
    const QStringView p(path);
    qsizetype i = 0;
    const qsizetype n = p.size();
    // Each pass skips a run of separators, then takes the following run of other characters, so
    // "\\a//b\\" gives the two views "a" and "b".
    while (i < n) {
        while (i < n && fs::IsSep(p[i])) ++i;
        qsizetype j = i;
        while (j < n && !fs::IsSep(p[j])) ++j;
        if (j > i) out.append(p.mid(i, j - i));
        i = j;
    }
    return out;
}

// The length check turns most unequal pairs away before the case-insensitive compare.
bool sameText(QStringView a, QStringView b) { return a.size() == b.size() && a.compare(b, Qt::CaseInsensitive) == 0; }

} // namespace

void clsFile::Initialize(const QString& sFullFile, bool bIsCurrent, uint8_t iFileType, const QString& sFullFileDat) {
    SetFullFile(sFullFile);
    SetIsCurrent(bIsCurrent);
    SetFileType(iFileType);
    SetFullFileDat(sFullFileDat);
}

bool ClsFiles::IsBelow(const QString& folder, const QString& base) {
    const auto f = components(folder), b = components(base);
    // A base with no components is never a parent, and one with more components than folder cannot
    // be its prefix.
    if (b.isEmpty() || b.size() > f.size()) return false;
    // A host path "/srv/x" and a UNC name keep their leading form.
    if (fs::IsSep(folder.isEmpty() ? QChar() : folder[0]) != fs::IsSep(base.isEmpty() ? QChar() : base[0])) return false;
    // Whole components are compared as a prefix: "D:\\Jobs\\A" lies below "d:/jobs", but
    // "D:\\JobsX" does not.
    for (qsizetype i = 0; i < b.size(); ++i)
        if (!sameText(f[i], b[i])) return false;
    return true;
}

bool ClsFiles::HasComponents(const QString& folder, const QString& part) {
    const auto f = components(folder), p = components(part);
    if (p.isEmpty()) return false;
    // Every start position is tried in turn: with folder components D:, x, Opt, y and part Opt,
    // the window at start 2 matches.
    for (qsizetype start = 0; start + p.size() <= f.size(); ++start) {
        bool all = true;
        for (qsizetype i = 0; i < p.size() && all; ++i) all = sameText(f[start + i], p[i]);
        if (all) return true;
    }
    return false;
}

void ClsFiles::Initialize(const clsRsData& r, int32_t iSubFolderCount) {
    fileName_ = r.FileName();
    dirType_ = static_cast<uint8_t>(r.DirType());
    dirJobBase_ = r.DirJobBase();
    dirNcBase_ = r.DirNcBase();
    dirOpt_ = r.DirOpt();
    extOpt_ = r.ExtOpt();
    extDat_ = r.ExtDat();
    dirJob_ = r.DirJob();
    dirNc_ = r.DirNc();
    // Each Initialize describes its own record only.
    QStringList exts;
    for (const QString& e : {r.ExtDat(), r.ExtNc(), r.ExtSet(), r.ExtOpt()})
        if (!e.isEmpty()) exts << e;
    extensions_ = exts.join(u';');
    // DirType 1 always scans every sub-folder level and, through scanPattern, every file name
    // rather than only fileName_ with any extension.
    depth_ = dirType_ == 1 ? -1 : iSubFolderCount;
    folders_.clear();
    files_.clear();
    byKey_.clear();
    // With no file name the list stays empty, and nothing on disk is looked at.
    if (fileName_.isEmpty()) return;

    // Reads only: the settings files every path resolution asks for are looked at once.
    fs::ChangeNotice::Look look;
    clsFso& fso = mdlProperties::GetFso();
    QStringList roots;
    if (fso.FolderExists(dirJobBase_)) roots << dirJobBase_;
    // A folder named twice is looked at once.
    if (!rt::TextEqual(dirNcBase_, dirJobBase_) && fso.FolderExists(dirNcBase_)) roots << dirNcBase_;
    if (!rt::TextEqual(dirOpt_, dirNcBase_) && !rt::TextEqual(dirOpt_, dirJobBase_) && fso.FolderExists(dirOpt_))
        roots << dirOpt_;
    // When no root folder exists, the list stays empty.
    if (roots.isEmpty()) return;
    // Each folder is read once for its sub-folders and its files.
    const std::vector<clsFso::FolderFiles> all = fso.GetAllFolderFiles(roots.join(u';'), scanPattern(), depth_);
    // folders_ collects every scanned folder in the order GetAllFolderFiles gave them.
    for (const clsFso::FolderFiles& f : all) folders_ << f.folder;
    for (const clsFso::FolderFiles& f : all) FolderScan(f.folder, f.files);
}

QString ClsFiles::scanPattern() const { return dirType_ == 1 ? QStringLiteral("*.*") : fileName_ + QStringLiteral(".*"); }

uint8_t ClsFiles::FileTypeOf(const QString& folder, const QString& name) const {
    clsFso& fso = mdlProperties::GetFso();
    const QString ext = fso.GetExtensionName(name);
    uint8_t type = 0;
    // Where the job and NC bases are both set and differ, the file's folder decides the type;
    // otherwise the extension's presence in extensions_ does.
    if (!dirJobBase_.isEmpty() && !dirNcBase_.isEmpty() && !rt::TextEqual(dirJobBase_, dirNcBase_)) {
        if (IsBelow(folder, dirJobBase_))
            type = 0;
        else if (IsBelow(folder, dirNcBase_))
            type = 1;
        else if (optFolderIsNc_ && !dirOpt_.isEmpty() && IsBelow(folder, dirOpt_) && fso.FolderExists(dirOpt_))
            type = 1;
    } else {
        type = mdlString::InList(ext, extensions_, listMatch_) ? 1 : 0;
    }
    // An NC file becomes optimised (4) by its extension when no optimised folder is set, otherwise
    // by lying in a folder whose path contains that folder's components.
    if (type == 1 && !extOpt_.isEmpty()) {
        if (dirOpt_.isEmpty()) {
            if (rt::TextEqual(ext, extOpt_)) type = 4;
        } else if (HasComponents(folder, dirOpt_)) {
            type = 4;
        }
    }
    // The data extension wins over every other rule, so a data file below the job base is still
    // type 2.
    if (!extDat_.isEmpty() && rt::TextEqual(ext, extDat_)) type = 2;
    return type;
}

void ClsFiles::FolderScan(const QString& folder) { FolderScan(folder, mdlProperties::GetFso().GetFiles(folder, scanPattern())); }

void ClsFiles::FolderScan(const QString& folder, const rt::Collection& found) {
    clsFso& fso = mdlProperties::GetFso();
    // Whether a file is current depends only on its folder, so this is worked out once for all the
    // files found there.
    const bool current = (!dirNc_.isEmpty() && IsBelow(folder, dirNc_)) || (!dirJob_.isEmpty() && IsBelow(folder, dirJob_));
    for (const rt::Variant& v : found) {
        const QString full = v.ToString();
        auto f = std::make_shared<clsFile>();
        // FileTypeOf gets the bare file name and the folder, not the full path.
        f->Initialize(full, current, FileTypeOf(folder, fso.GetFileName(full)), QString());
        AddFile(f);
        AddDatFiles(f);
    }
}

QStringList ClsFiles::ReadDatItems(const QString& datFile) const {
    QFile f(fs::HostPath(datFile));
    // A data file that cannot be opened throws to the caller of Initialize.
    if (!f.open(QIODevice::ReadOnly))
        throw rt::Error(rt::errPathFileAccess, QStringLiteral("Path/File access error (%1)").arg(datFile),
                        QStringLiteral("ClsFiles"));
    const QString text = rt::FromAnsi(f.readAll());
    // Items end at a comma or a line end; a quoted item may hold commas.
    QStringList items;
    QString item;
    bool quoted = false, wasQuoted = false;
    // A quoted item is kept as written, and any other item is trimmed; empty items, such as the
    // one between "\r" and "\n", are dropped.
    auto flush = [&] {
        QString t = wasQuoted ? item : item.trimmed();
        if (!t.isEmpty()) items << t;
        item.clear();
        wasQuoted = false;
    };
    for (int i = 0; i < text.size(); ++i) {
        QChar c = text[i];
        if (quoted) {
            if (c == u'"')
                quoted = false;
            else
                item += c;
            continue;
        }
        // A quote opens an item only while the item so far is blank: for ` "a,b" x, c` the items
        // are "a,b" and "c".
        if (c == u'"' && item.trimmed().isEmpty()) {
            item.clear();
            quoted = true;
            wasQuoted = true;
            continue;
        }
        if (c == u',' || c == u'\n' || c == u'\r') {
            flush();
            continue;
        }
        // After a closing quote, the rest up to the next comma or line end is dropped; this is why
        // "x" is lost in the example.
        if (!wasQuoted) item += c;
    }
    flush();
    return items;
}

void ClsFiles::AddDatFiles(const clsFilePtr& dat) {
    if (dat->FileType() != 2) return;
    clsFso& fso = mdlProperties::GetFso();
    const QString folder = fso.GetParentFolderName(dat->FullFile());
    for (const QString& item : ReadDatItems(dat->FullFile())) {
        QString full = item;
        // A name with a drive or a leading slash is used as it is; any other name is joined to the
        // data file's own folder with that folder's separator.
        bool absolute = !fso.GetDriveName(item).isEmpty() || item.startsWith(u'/');
        if (!absolute) {
            full = folder + fs::SeparatorOf(folder) + mdlPublic::StripBackslashes(item);
            if (purgeDatPaths_) full = fso.PurgePath(full);
        }
        // Names of files that do not exist are left out of the list.
        if (!fso.FileExists(full)) continue;
        auto f = std::make_shared<clsFile>();
        f->Initialize(full, dat->IsCurrent(), 3, dat->FullFile());
        AddFile(f);
    }
}

void ClsFiles::AddFile(const clsFilePtr& file) {
    try {
        const QString key = rt::TextKey(file->FullFile());
        auto it = byKey_.find(key);
        if (it != byKey_.end()) {
            // For a duplicate path only types 3 and 4 change the listed entry, which keeps its
            // place in the list.
            if (file->FileType() == 3) {
                (*it)->SetFileType(3);
                (*it)->SetFullFileDat(file->FullFileDat());
            } else if (file->FileType() == 4) {
                (*it)->SetFileType(4);
            }
            return;
        }
        // upper_bound places a new file after any entries that sort equal to it.
        auto pos = std::upper_bound(files_.begin(), files_.end(), file, [](const clsFilePtr& a, const clsFilePtr& b) {
            return rt::TextCompare(a->FullFile(), b->FullFile()) < 0;
        });
        files_.insert(pos, file);
        byKey_.insert(key, file);
    } catch (...) {}
}

clsFilePtr ClsFiles::Item(int32_t index) const {
    // Positions run from 1 to Count(); anything outside that range gives nullptr.
    if (index < 1 || index > Count()) return nullptr;
    return files_[static_cast<size_t>(index - 1)];
}

clsFilePtr ClsFiles::Item(const QString& key) const { return byKey_.value(rt::TextKey(key)); }

clsFilePtr ClsFiles::Item(const rt::Variant& index) const {
    if (index.IsString()) return Item(index.RawString());
    // A value that is not a string is taken as a position; one that cannot be converted gives
    // nullptr.
    try {
        return Item(index.ToLong());
    } catch (const rt::Error&) { return nullptr; }
}

void ClsFiles::SetReadOnly(bool value) {
    clsFso& fso = mdlProperties::GetFso();
    for (const auto& f : files_) {
        // A file whose attribute cannot be set is skipped, and the remaining files are still
        // handled.
        try {
            fso.SetFileReadOnly(f->FullFile(), value);
        } catch (...) {}
    }
}
