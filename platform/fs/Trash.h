#pragma once
// The freedesktop trash: a trashed file goes to <trash>/files/<name> with
// <trash>/info/<name>.trashinfo (original path, deletion date).
#include <QString>

namespace fs {

// $XDG_DATA_HOME/Trash, else ~/.local/share/Trash.
QString HomeTrashDir();

// Trashes a host file, link or folder. A path on the file system of the home
// trash goes there; on another file system into that file system's own trash
// ($topdir/.Trash/$uid when the administrator set it up, else
// $topdir/.Trash-$uid), and only when that cannot be used into the home trash.
// Returns a FileOpStatus; on success *trashedAs and *infoFile name the results.
int MoveToTrash(const QString& hostPath, QString* trashedAs = nullptr, QString* infoFile = nullptr);

} // namespace fs
