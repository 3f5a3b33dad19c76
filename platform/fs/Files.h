#pragma once
// Files and folders by suite path (see HostPath.h): existence, DOS
// attributes, folder creation, directory search, the module that holds code.
//
// Attributes: read-only = no write permission bit; hidden, system and
// archive are kept the way Samba keeps DOS attributes, as the hex text
// "0x.." at the start of the extended attribute user.DOSATTRIB; a name that
// begins with "." is hidden as well.
#include <QString>
#include <QStringList>

namespace fs {

enum Attribute : int {
    AttrNormal = 0,
    AttrReadOnly = 1,
    AttrHidden = 2,
    AttrSystem = 4,
    AttrVolume = 8,
    AttrDirectory = 16,
    AttrArchive = 32
};

// False when the path is missing, unmapped or not a valid name.
bool GetAttributes(const QString& path, int* attributes);
// Sets read-only (write bits), hidden, system and archive; false on failure.
bool SetAttributes(const QString& path, int attributes);

bool PathExists(const QString& path);
bool FileExists(const QString& path);   // a file (not a folder)
bool FolderExists(const QString& path); // a folder
// The runtime's directory search for plain files: an existing file that is
// neither hidden nor system.
bool PlainFileExists(const QString& path);

// A name the suite can use: no control characters and none of < > " | ? *,
// no ":" after the drive (host paths beginning with "/" may hold ":").
// Wildcards are allowed with allowWildcards.
bool IsValidPath(const QString& path, bool allowWildcards = false);

// Creates one folder; its parent must exist. Raises rt::Error: 76 parent or
// drive missing, 75 already there or not creatable, 70 no permission,
// 52 bad name.
void MakeDir(const QString& path);
// Creates a folder with every missing parent; false when that fails.
bool MakePath(const QString& path);

// Directory search as the runtime's Dir does it: names (not paths) of the
// folder's entries that match the pattern (* and ?, without regard to case;
// "*.*" matches every name) in directory order. Plain and read-only entries
// always count; hidden, system and folder entries only when the mask holds
// their bit. A missing folder gives an empty list.
QStringList FindEntries(const QString& folder, const QString& pattern, int mask);
// The DOS attribute bits kept in the xattr user.DOSATTRIB of a host path
// (Samba's leading hex text); false when there is none.
bool ReadDosAttribBits(const QByteArray& hostPath, int* bits);

// Host path of the program file or shared library that holds the address;
// empty when unknown.
QString ModuleFile(const void* address);
// Host path of the running program file.
QString ProgramFile();
QString CurrentFolder();

} // namespace fs
