#pragma once
// Folder listings on host paths with the Windows file-name pattern rules.
#include <QList>
#include <QStringList>
#include <QString>

namespace fs {

// Windows file-name pattern rules: "*" any run, "?" one character (or none at the end of
// the name or before a dot), letter case ignored; "*.*" matches every name,
// "*." names without a dot, "name.*" also "name".
bool MatchPattern(const QString& name, const QString& pattern);
// True when the text holds "*" or "?".
bool HasWildcards(const QString& text);

struct DirEntry {
    QString name;
    bool isDir = false;
    bool isLink = false;
    bool hidden = false; // leading "." or the DOS hidden bit
    bool system = false; // the DOS system bit
};

// The entries of a host folder without "." and "..". Symbolic links report
// the type of their target; dangling links and entries that vanish while the
// folder is read are left out. With attributes, hidden and system are read
// (user.DOSATTRIB as Files.h describes it). Returns false (and no entries)
// when the folder cannot be opened.
bool ReadDir(const QString& hostDir, QList<DirEntry>* out, bool attributes = false);

// Fills hidden and system of one entry of ReadDir (for callers that read the
// attributes only of the entries they keep).
void ReadDosAttributes(const QByteArray& hostDir, DirEntry* entry);

// The entries of a host folder that a search for patterns needs: every
// folder (unless folders is false), and at least the other entries whose
// names can match one of the patterns (none for an empty list; the caller
// still tests MatchPattern).
// Types and links as ReadDir gives them, no attributes, in no set order. A
// folder of many entries is listed once and kept (the kernel's change
// notices keep it current on a local file system, elsewhere the folder's
// stamps tell when to list it again), so looking up one job's names in a
// folder the jobs of a machine share costs a look-up, not a listing.
// False when the folder cannot be read.
bool ReadDirFor(const QString& hostDir, const QStringList& patterns, QList<DirEntry>* out, bool folders = true);

} // namespace fs
