#pragma once
// Path texts in the suite's form: "\" and "/" are both separators, drive
// letters (D:) and UNC names (\\server\share) are allowed, a leading "/" is
// a host path. Pure text functions; nothing here touches the file system.
#include <QString>

namespace fs {

inline bool IsSep(QChar c) { return c == u'\\' || c == u'/'; }
// The separator a path already uses (its last one), "\" when it has none.
QChar SeparatorOf(const QString& path);
QString StripTrailingSeps(const QString& path); // every trailing separator
QString StripLeadingSeps(const QString& path);  // every leading separator

// Drive part: "C:" for C:\Jobs (a letter and a colon only), "\\Server\Share"
// for \\Server\Share\Dir, the whole \\Server or \\Server\Share, empty for
// \\Server\ and for host or relative paths.
QString DriveName(const QString& path);
// path without trailing separators, one separator (the one path uses), name
// without leading separators.
QString JoinPath(const QString& path, const QString& name);
// Text before the last separator (one trailing separator ignored); C: for C:\A12.nc.
QString ParentFolderName(const QString& path);
// What follows the last separator after the drive; empty for C:\ and C:.
QString FileName(const QString& path);
// Last component (trailing separators ignored) without / only its extension;
// the extension never reaches into a folder name (C:\Jobs.old\A12 has none).
QString BaseName(const QString& path);
QString ExtensionName(const QString& path);

// True for D:..., \\server..., and paths beginning with a separator.
bool IsRooted(const QString& path);
// Position of the last "<sep>AddIns<sep>"-style folder marker (any letter
// case, either separator), -1 when none.
qsizetype LastFolderMarker(const QString& path, const QString& folderName);

} // namespace fs
