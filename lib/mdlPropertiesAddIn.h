#pragma once
// Add-in forms of the settings paths: the add-in's own settings file (which
// its settings dialog may switch), the picture and docking language files of
// its command bars, and the four-macro path expander some add-ins carry.
#include <QString>

namespace mdlProperties {

// "<settings folder>\<add-in>.ini" until SetIniFile names another file; an
// empty text brings the default back.
QString GetIniFile();
void SetIniFile(const QString& path);

// "<install folder>\ResPic\"
QString GetResPicPath();
// "<ResStr>\<add-in>.<country>.dlr", else ".044.dlr", else "" (no message).
QString GetDlrFile();

// $(AppPath), $(ComDocsPath), $(ComDocsAppPath), $(PfPath) only;
// $(ComAppDataPath) stays as it is.
QString ExpandFourPathMacros(const QString& Text);
// Makes ExpandFourPathMacros the deliverable's ExpandPathMacros
// (Options::pathMacroExpander).
void UseFourPathMacros();

} // namespace mdlProperties
