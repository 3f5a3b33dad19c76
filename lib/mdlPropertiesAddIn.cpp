/*
 * Builds the add-in's paths from the shared property getters: a settings file whose default is
 * cached, the picture folder, and the docking language file with country 044 as fallback.
 * UseFourPathMacros installs ExpandFourPathMacros in the options as the path macro expander.
 */
#include "lib/mdlPropertiesAddIn.h"

#include "lib/clsFso.h"
#include "lib/mdlProperties.h"

namespace mdlProperties {

namespace {
QString& ownIniFile() {
    static QString file;
    return file;
}
} // namespace

QString GetIniFile() {
    QString& f = ownIniFile();
    // The default is built on the first read after an empty value and then kept, so SetIniFile("")
    // brings it back at the next call.
    if (f.isEmpty()) f = GetComDocsAddInPath() + QLatin1Char('\\') + GetExeName() + QStringLiteral(".ini");
    return f;
}

void SetIniFile(const QString& path) { ownIniFile() = path; }

QString GetResPicPath() { return GetAddInPath() + QStringLiteral("\\ResPic\\"); }

QString GetDlrFile() {
    const QString base = GetResStrPath() + GetExeName() + QLatin1Char('.');
    clsFso& fso = GetFso();
    for (const QString& country : {GetCountryCode(), QStringLiteral("044")}) {
        const QString f = base + country + QStringLiteral(".dlr");
        if (fso.FileExists(f)) return f;
    }
    return {};
}

QString ExpandFourPathMacros(const QString& Text) {
    return ExpandStandardPathMacros(Text, MacroAppPath | MacroComDocsPath | MacroComDocsAppPath | MacroPfPath);
}

void UseFourPathMacros() { GetOptions().pathMacroExpander = &ExpandFourPathMacros; }

} // namespace mdlProperties
