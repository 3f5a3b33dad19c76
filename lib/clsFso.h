#pragma once
// File services of the suite: path building and splitting, existence tests,
// drives, folder creation, special folders, short and long paths.
//
// FsoActive / FsoFoldersActive are kept, stored and reported as the settings
// ask ([FSO] Active, FoldersActive); one implementation serves both forms,
// with the sound result where the two forms differed.
//
// The file operations, listings, drive list, attributes, in-use tests and
// file dates of the same class live in their own source file (clsFsoFiles.cpp);
// declare them in the marked block below.
#include <QDateTime>
#include <QString>
#include <cstdint>
#include <vector>

#include "platform/rt/Collection.h"

class clsFso {
public:
    clsFso() = default;

    // Reads [FSO] Active and FoldersActive of an INI file; a non-empty value
    // sets its switch (text to Boolean; other text raises error 13 and leaves
    // the switches read so far). Missing file, section or key: unchanged.
    void Initialize(const QString& Path);

    bool FsoActive() const { return fsoActive_; }
    void SetFsoActive(bool value) { fsoActive_ = value; }
    bool FsoFoldersActive() const { return fsoFoldersActive_; }
    void SetFsoFoldersActive(bool value) { fsoFoldersActive_ = value; }

    // ---- paths (text only) ------------------------------------------------
    QString BuildPath(const QString& Path, const QString& Name) const;
    QString GetAbsolutePathName(const QString& Path) const;
    QString GetBaseName(const QString& Path) const;
    QString GetDriveName(const QString& Path) const;
    QString GetExtensionName(const QString& Path) const;
    QString GetFileName(const QString& Path) const;
    QString GetParentFolderName(const QString& Path) const;
    // "FullFile", "Drive", "Folder", "Filename", "Extension" in this order.
    rt::Collection GetFileParts(const QString& Path) const;
    // Doubled backslashes collapsed to one, again until none is left; the
    // first two characters stay as they are (a network path's "\\").
    QString PurgePath(const QString& Path) const;
    // Without any trailing backslash ("\\" only gives "").
    QString BackslashRemoveBehindLocal(const QString& sValue) const;

    // ---- existence, drives, folders ---------------------------------------
    // True when the folder exists afterwards; empty path: False. Creation
    // failures raise rt::Error.
    bool CreateFolder(const QString& Path, bool IsFolder = true) const;
    bool DriveExists(const QString& Drive) const;
    bool FileExists(const QString& Path) const;
    bool FolderExists(const QString& Path) const;

    // ---- special folders, short and long forms ----------------------------
    // 0 ALLUSERSPROFILE .. 10 WINDIR; other numbers give the empty text.
    QString GetSpecialFolder(int SpecialFolder) const;
    QString GetSHSpecialFolder(int32_t CSIDL, bool Create = false, bool Verify = false) const;
    QString ShortPath(const QString& Path) const;
    QString LongPath(const QString& Path) const;
    // File version of a Windows program file ("1.2.3.4", read from its
    // version resource); the empty text for any other file and on any error,
    // whatever the switches say.
    QString GetFileVersion(const QString& sFile) const;

    // ---- file operations, listings, attributes, dates (clsFsoFiles.cpp) ---
    // >>> file operations block (clsFsoFiles.cpp)
    // Status of copy, move and delete: 0 for success and for "nothing to do"
    // (destination exists, OverWrite False); otherwise the shell's code
    // (fs::FileOpStatus: 2 missing, 0x78 refused by the protected-folder
    // rules, 0x7C bad name, ...). With FsoActive, copy and move failures raise
    // rt::Error (53, 58, 70, 76) instead. Deletes refuse, without error, a
    // path with wildcards, without parent, directly in the system drive's
    // root, in SystemRoot or windir (DeleteFolder also ProgramFiles), judged
    // on the canonical host path by whole components.
    int32_t CopyFile(const QString& Source, const QString& Destination, bool OverWrite = false, int16_t Flags = 148) const;
    int32_t CopyFolder(const QString& Source, const QString& Destination, bool OverWrite = false, int16_t Flags = 533) const;
    int32_t DeleteFile(const QString& Path, bool Recycle = true, int16_t Flags = 148) const;
    // Only below the layout folder or %Temp%\OrvNest; Path may end in a pattern.
    int32_t DeleteFiles(const QString& Path, bool Recycle = true, int16_t Flags = 148) const;
    int32_t DeleteFolder(const QString& Path, bool Recycle = true, int16_t Flags = 20) const;
    // Drive type code (0 "Unknown", 1 "", 2 "Removable", 3 "Fixed", 4 "Network",
    // 5 "CD-ROM", 6 "RAM Disk") from the drive table; DriveDescription gets the text.
    int32_t DriveType(const QString& DriveName, QString& DriveDescription) const;
    // The drives of the drive table in table order ("C:", "\\Server\Share"), keyed by themselves.
    rt::Collection GetDrives() const;
    int32_t MoveFile(const QString& Source, const QString& Destination, bool OverWrite = false, int16_t Flags = 148) const;
    int32_t MoveFolder(const QString& Source, const QString& Destination, bool OverWrite = false, int16_t Flags = 533) const;
    bool FileReadOnly(const QString& Path) const;
    void SetFileReadOnly(const QString& Path, bool value) const;
    // Never creates the file; see fs::FileInUse / fs::FolderInUse.
    bool FileInUse(const QString& sFullFile) const;
    bool FolderInUse(const QString& sFolder) const;
    // Sorted listings: full paths, each keyed by itself, ascending without
    // regard to case, each path once. Filters and FolderPaths are ";" lists;
    // a count of 0 and a Level of -1 mean no limit. Unreadable sub-folders
    // are skipped.
    rt::Collection GetFiles(const QString& FolderPath, const QString& Filters = QStringLiteral("*.*"),
                            int32_t FileCount = 0) const;
    rt::Collection GetFolders(const QString& FolderPath, int32_t FolderCount = 0) const;
    rt::Collection GetAllFolders(const QString& FolderPaths, int32_t Level = -1) const;
    // GetAllFolders, each folder with what GetFiles(folder, Filters) lists,
    // from one read of each folder.
    struct FolderFiles {
        QString folder;
        rt::Collection files;
    };
    std::vector<FolderFiles> GetAllFolderFiles(const QString& FolderPaths, const QString& Filters, int32_t Level = -1) const;
    rt::Collection GetAllFiles(const QString& FolderPaths, const QString& Filters = QStringLiteral("*.*"),
                               int32_t Level = -1) const;
    // TimeType 1 creation, 2 last access, 4 last write; local time, whole
    // seconds; the zero date (1899-12-30) when the file cannot be read.
    QDateTime FileDate(const QString& Path, int32_t TimeType) const;
    // Sets every time whose bit is in TimeType; a file that cannot be
    // changed is left as it is.
    void SetFileDate(const QString& Path, int32_t TimeType, const QDateTime& value) const;
    // <<< file operations block

private:
    QString ReadIniLocal(const QString& file, const QString& section, const QString& key) const;

    bool fsoActive_ = true;
    bool fsoFoldersActive_ = true;
};
