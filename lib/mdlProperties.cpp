/*
 * Resolves the suite's folders, file names and [MARBRIN] settings for one program or add-in
 * library, around shared state held in function-local statics: the host settings file, the name
 * and install-folder overrides, the options and one file-services object. Folder getters catch
 * every error and return empty text, while the [MARBRIN] getters let errors through. Paths build
 * on each other: settings folder, then layout prefix, then user settings file. Each [MARBRIN]
 * getter reads whatever file SetHostIniFile last stored, on every call.
 */
#include "lib/mdlProperties.h"

#include <exception>

#include "lib/clsFso.h"
#include "lib/mdlIniFile.h"
#include "lib/mdlPublic.h"
#include "platform/fs/Files.h"
#include "platform/fs/PathText.h"
#include "platform/rt/App.h"
#include "platform/rt/Error.h"
#include "platform/rt/Prompter.h"
#include "platform/rt/Text.h"
#include "platform/rt/Variant.h"

namespace mdlProperties {
namespace {

// Shared state: function-local statics, one set per program or add-in
// library (symbols are hidden, so each plugin has its own).
QString& hostIniFile() {
    // A function-local static is created on its first call, so other translation units can use it
    // during their own static initialisation without depending on file order.
    static QString s;
    return s;
}
QString& exeNameOverride() {
    static QString s;
    return s;
}
QString& addInPathOverride() {
    static QString s;
    return s;
}

// An address inside this module: dladdr names the program or library file.
void moduleAnchor() {}

const QString kAddIns = QStringLiteral("AddIns");
const QString kMarbrin = QStringLiteral("MARBRIN");

// Everything before the last AddIns marker is kept; a folder without the marker comes back
// unchanged.
QString cutBeforeAddIns(const QString& folder) {
    const qsizetype i = fs::LastFolderMarker(folder, kAddIns);
    return i < 0 ? folder : folder.left(i);
}

QString readMarbrin(const QString& key) { return mdlIniFile::ReadIni(GetHostIniFile(), kMarbrin, key); }

// The settings folder without creating it.
QString settingsFolder() {
    const QString install = GetAddInPath();
    const QString comDocs = GetComDocsPath();
    clsFso& fso = GetFso();
    // Without a common documents folder there is no settings folder; never
    // fall back to the root of the drive.
    if (comDocs.isEmpty() || install.isEmpty()) return {};
    // With no AddIns marker, only the install folder's base name is placed under the common
    // documents folder.
    const qsizetype i = fs::LastFolderMarker(install, kAddIns);
    if (i < 0) return fso.BuildPath(comDocs, fso.GetBaseName(install));
    // Walks back from just before the marker to the preceding separator, so the tail that is kept
    // starts at a folder boundary.
    qsizetype j = i - 1;
    while (j >= 0 && !fs::IsSep(install[j])) --j;
    QString rel = install.mid(j + 1);
    const QChar sep = fs::SeparatorOf(comDocs);
    // Separators of the install path become the common documents folder's kind before joining, so
    // the result uses one separator style.
    for (QChar& c : rel)
        if (fs::IsSep(c)) c = sep;
    return fso.BuildPath(comDocs, rel);
}

} // namespace

clsFso& GetFso() {
    static clsFso fso;
    return fso;
}

void SetHostIniFile(const QString& file) { hostIniFile() = file; }
QString GetHostIniFile() { return hostIniFile(); }

void SetExeNameOverride(const QString& name) { exeNameOverride() = name; }
void SetAddInPathOverride(const QString& folder) { addInPathOverride() = folder; }

Options& GetOptions() {
    static Options o;
    return o;
}

QString GetExeName() {
    if (!exeNameOverride().isEmpty()) return exeNameOverride();
    if (!rt::App().title.isEmpty()) return rt::App().title;
    // The module file is found through the address of moduleAnchor, so an add-in library gets its
    // own file's name rather than the host program's.
    QString name = fs::FileName(fs::ModuleFile(reinterpret_cast<const void*>(&moduleAnchor)));
    const qsizetype so = name.indexOf(QStringLiteral(".so"));
    // Accepts ".so" at the end or followed by a version, e.g. "libtool.so.1" gives "libtool" and
    // then "tool"; other names only lose their extension.
    if (so > 0 && (so + 3 == name.size() || name[so + 3] == u'.')) {
        name = name.left(so);
        if (name.startsWith(QStringLiteral("lib")) && name.size() > 3) name = name.mid(3);
        return name;
    }
    return fs::BaseName(name);
}

QString GetAddInPath() {
    try {
        // Trailing separators are stripped so every caller appends its own separator.
        if (!addInPathOverride().isEmpty()) return fs::StripTrailingSeps(addInPathOverride());
        const QString f = fs::ModuleFile(reinterpret_cast<const void*>(&moduleAnchor));
        return fs::ParentFolderName(f);
    } catch (...) { return {}; }
}

QString GetAppPath() {
    try {
        return cutBeforeAddIns(GetAddInPath());
    } catch (...) { return {}; }
}

QString GetComDocsPath() {
    try {
        return GetFso().GetSHSpecialFolder(0x2E, false, false);
    } catch (...) { return {}; }
}

QString GetPfPath() {
    try {
        return GetFso().GetSHSpecialFolder(0x26, false, false);
    } catch (...) { return {}; }
}

QString GetComAppDataPath() {
    try {
        return GetFso().GetSHSpecialFolder(0x23, false, false);
    } catch (...) { return {}; }
}

QString GetComDocsAddInPath() {
    QString folder;
    try {
        folder = settingsFolder();
        // The folder is created only when it is not empty, the option allows it and it is missing;
        // a failed creation is swallowed and the computed path is still returned.
        if (!folder.isEmpty() && GetOptions().createSettingsFolder && !GetFso().FolderExists(folder))
            GetFso().CreateFolder(folder, true);
    } catch (...) {}
    return folder;
}

QString GetComDocsAppPath() {
    try {
        return cutBeforeAddIns(GetComDocsAddInPath());
    } catch (...) { return {}; }
}

QString GetResStrPath() {
    const QString install = GetAddInPath();
    const QChar sep = fs::SeparatorOf(install);
    const QString sub = GetOptions().resStrFolder;
    // Both forms end with a separator, so callers append a file name directly.
    if (sub.isEmpty()) return fs::StripTrailingSeps(install) + sep;
    return fs::StripTrailingSeps(install) + sep + sub + sep;
}

QString EncodeUserIdForFileName(const QString& userId) { return mdlPublic::EncodeFileNameComponent(userId); }

QString GetLayoutPath() {
    const Options& o = GetOptions();
    clsFso& fso = GetFso();
    const QString settings = GetComDocsAddInPath();
    const QString layout = fso.BuildPath(settings, QStringLiteral("Layout"));
    // No layout folder is created under an empty settings folder.
    if (!settings.isEmpty() && o.createLayoutFolder && !fso.FolderExists(layout)) fso.CreateFolder(layout, true);
    const QChar sep = fs::SeparatorOf(layout);
    if (!o.layoutUserPrefix) return layout + sep;
    return layout + sep + EncodeUserIdForFileName(GetUserId()) + u'_';
}

QString GetManagerConfigFile() { return GetFso().BuildPath(GetComDocsAppPath(), QStringLiteral("marbrin.cfg")); }

void UseManagerConfigAsHostIniFile() { SetHostIniFile(GetManagerConfigFile()); }

QString GetUserIniFile() { return GetLayoutPath() + GetOptions().layoutFilePrefix + GetExeName() + QStringLiteral(".ini"); }

QString GetMachineXmlFile() {
    const QString host = GetHostIniFile();
    if (host.isEmpty()) return {};
    const QString folder = GetFso().GetParentFolderName(host);
    // A host file without a parent folder gives the bare name, relative to the current folder.
    if (folder.isEmpty()) return QStringLiteral("Machine.xml");
    return GetFso().BuildPath(folder, QStringLiteral("Machine.xml"));
}

QString GetResourceFile() {
    clsFso& fso = GetFso();
    const QString base = GetResStrPath() + GetExeName();
    const QString first = base + u'.' + GetCountryCode();
    // Tries the country file first, then the .044 file; when both are missing, a critical box
    // names the .044 file and the empty text is returned.
    if (fso.FileExists(first)) return first;
    const QString second = base + QStringLiteral(".044");
    if (fso.FileExists(second)) return second;
    rt::MsgBox(QStringLiteral("Resourcen file:' ") + second + QStringLiteral("' does not exist!"), rt::vbCritical | rt::vbOKOnly,
               rt::ErrorTitle(GetExeName(), QString(), QStringLiteral("Main")));
    return {};
}

QString ExpandStandardPathMacros(const QString& Text, unsigned macros) {
    struct Macro {
        unsigned bit;
        const char* name;
        QString (*value)();
    };
    // Each getter runs only when its bit is set and its name occurs in the text, so unused macros
    // cost no folder lookup.
    static const Macro kMacros[] = {
        {MacroAppPath, "$(AppPath)", &GetAppPath},
        {MacroComDocsPath, "$(ComDocsPath)", &GetComDocsPath},
        {MacroComDocsAppPath, "$(ComDocsAppPath)", &GetComDocsAppPath},
        {MacroPfPath, "$(PfPath)", &GetPfPath},
        {MacroComAppDataPath, "$(ComAppDataPath)", &GetComAppDataPath},
    };
    QString s = Text;
    for (const Macro& m : kMacros) {
        if (!(macros & m.bit)) continue;
        try {
            const QString name = QLatin1String(m.name);
            // Case-insensitive replace of every occurrence from position 1; an error in one macro
            // leaves only that macro unreplaced.
            if (rt::InStr(s, name, rt::Compare::Text) > 0) s = rt::Replace(s, name, m.value(), 1, -1, rt::Compare::Text);
        } catch (...) {}
    }
    return s;
}

QString ExpandPathMacros(const QString& Text) {
    const auto& custom = GetOptions().pathMacroExpander;
    if (custom) {
        try {
            // When the deliverable's expander fails, the text comes back unchanged rather than
            // through the library form.
            return custom(Text);
        } catch (...) { return Text; }
    }
    return ExpandStandardPathMacros(Text, MacroAll);
}

QString GetCountryCode() {
    if (const auto& own = GetOptions().countryCode) return own();
    const QString v = readMarbrin(QStringLiteral("Country"));
    // "44" formats as "044"; an empty setting or an empty format result falls back to "044".
    const QString r = v.isEmpty() ? QString() : rt::Format(rt::Variant(v), QStringLiteral("000"));
    return r.isEmpty() ? QStringLiteral("044") : r;
}

// The leading number, rounded: "12.6abc" gives 12.6, then 13.
int32_t GetOpenRecordsetOptions() { return rt::RoundToLong(rt::Val(readMarbrin(QStringLiteral("OpenRecordsetOptions")))); }

QString GetDbName() { return readMarbrin(QStringLiteral("DbName")); }
QString GetDbNameCurrent() { return readMarbrin(QStringLiteral("DbNameCurrent")); }
QString GetUserId() { return readMarbrin(QStringLiteral("UserId")); }

int32_t GetSubFolderCount() {
    const QString v = readMarbrin(QStringLiteral("SubFolderCount"));
    // -1 tells an unset key from an explicit "0".
    if (v.isEmpty()) return -1;
    return rt::RoundToLong(rt::Val(v));
}

} // namespace mdlProperties
