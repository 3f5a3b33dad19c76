#pragma once
// Context help of the program's windows: F1 in a window opens the program's
// help file (rt::App().helpFile, set by the help-file check) at the window's
// HelpContextID, through the help viewer of platform/help.
namespace mdlHelp {

// Installs the help key once for the application; later calls do nothing.
void InstallHelpKey();

} // namespace mdlHelp
