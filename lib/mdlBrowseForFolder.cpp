/*
 * Wraps the prompter's folder dialog so callers get an existing folder or an empty string.
 */
#include "lib/mdlBrowseForFolder.h"

#include <QFileInfo>

#include "platform/fs/HostPath.h"
#include "platform/rt/Prompter.h"

namespace mdlBrowseForFolder {

QString BrowseForFolder(const QString& Title, const QString& StartFolder) {
    QString start = StartFolder;
    // A start folder that is not a directory is cleared, leaving the dialog its default.
    if (!start.isEmpty() && !QFileInfo(fs::HostPath(start)).isDir()) start.clear();
    QString chosen = rt::CurrentPrompter().BrowseFolder(Title, start);
    if (chosen.isEmpty() || !QFileInfo(fs::HostPath(chosen)).isDir()) return {};
    return chosen;
}

} // namespace mdlBrowseForFolder
