#pragma once
// Folder picker over the prompter's folder dialog.
#include <QString>

namespace mdlBrowseForFolder {

// The chosen folder; empty when the user cancels or the choice is no
// existing folder. A start folder that does not exist is left to the dialog's
// default.
QString BrowseForFolder(const QString& Title, const QString& StartFolder);

} // namespace mdlBrowseForFolder
