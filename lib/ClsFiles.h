#pragma once
// The NC file list of one job: job, NC, optimised NC and data files found in
// the machine's folders, and the files the data files name; sorted by full
// path, each path once (letter case ignored).
#include <QHash>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <vector>

#include "lib/mdlString.h"
#include "platform/rt/Collection.h"
#include "platform/rt/Variant.h"

class clsRsData;

class clsFile {
public:
    QString FullFile() const { return fullFile_; }
    void SetFullFile(const QString& v) { fullFile_ = v; }
    bool IsCurrent() const { return isCurrent_; }
    void SetIsCurrent(bool v) { isCurrent_ = v; }
    // 0 job file, 1 NC file, 2 data file, 3 named in a data file, 4 optimised NC file.
    uint8_t FileType() const { return fileType_; }
    void SetFileType(uint8_t v) { fileType_ = v; }
    QString FullFileDat() const { return fullFileDat_; }
    void SetFullFileDat(const QString& v) { fullFileDat_ = v; }
    void Initialize(const QString& sFullFile, bool bIsCurrent, uint8_t iFileType, const QString& sFullFileDat);

private:
    QString fullFile_;
    bool isCurrent_ = false;
    uint8_t fileType_ = 0;
    QString fullFileDat_;
};
using clsFilePtr = std::shared_ptr<clsFile>;

class ClsFiles {
public:
    ClsFiles() = default;
    virtual ~ClsFiles() = default;

    // Fills the list from the record's folders; iSubFolderCount levels of
    // sub-folders (-1 all; always all for DirType 1). Errors of the file
    // services or of reading a data file reach the caller.
    void Initialize(const clsRsData& oRsData, int32_t iSubFolderCount);
    int32_t Count() const { return static_cast<int32_t>(files_.size()); }
    // By position from 1 or by FullFile; nullptr when there is none.
    clsFilePtr Item(int32_t index) const;
    clsFilePtr Item(const QString& key) const;
    clsFilePtr Item(const rt::Variant& index) const;
    auto begin() const { return files_.begin(); }
    auto end() const { return files_.end(); }
    const std::vector<clsFilePtr>& NewEnum() const { return files_; }
    // Sets or clears the read-only attribute of every listed file.
    void SetReadOnly(bool value);
    // An entry already listed takes type 3 (with its data file) or 4 from
    // the new one; otherwise the new entry goes to its sorted place.
    void AddFile(const clsFilePtr& file);
    QString Extensions() const { return extensions_; }

protected:
    // Override points of the deliverables' own forms.
    virtual void FolderScan(const QString& folder);
    // The files of folder as GetFiles listed them with scanPattern().
    virtual void FolderScan(const QString& folder, const rt::Collection& found);
    QString scanPattern() const;
    virtual uint8_t FileTypeOf(const QString& folder, const QString& name) const;
    // The file names a data file holds, in file order.
    virtual QStringList ReadDatItems(const QString& datFile) const;
    virtual void AddDatFiles(const clsFilePtr& dat);
    // True when folder is base or lies below it (whole path components).
    static bool IsBelow(const QString& folder, const QString& base);
    // True when the components of part occur in folder as a sequence.
    static bool HasComponents(const QString& folder, const QString& part);

    // Variants of the deliverables' own forms; the defaults are the library's.
    // How an extension is tried against the extension list.
    mdlString::ListMatch listMatch_ = mdlString::ListMatch::Substring;
    // Where job and NC folders differ, a folder in the optimised-NC folder
    // holds NC files too.
    bool optFolderIsNc_ = false;
    // Relative names of a data file pass clsFso::PurgePath.
    bool purgeDatPaths_ = false;

    QString fileName_, dirJobBase_, dirNcBase_, dirOpt_, extOpt_, extDat_, dirJob_, dirNc_;
    uint8_t dirType_ = 0;
    QString extensions_;
    int32_t depth_ = 0;
    QStringList folders_;

private:
    std::vector<clsFilePtr> files_;
    QHash<QString, clsFilePtr> byKey_;
};
