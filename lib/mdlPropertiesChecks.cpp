// The start-up checks of the programs and the variables they fill.
#include <cmath>

#include "lib/TrappedError.h"
#include "lib/clsFso.h"
#include "lib/mdlIniFile.h"
#include "lib/mdlProperties.h"
#include "platform/rt/App.h"
#include "platform/rt/Error.h"
#include "platform/rt/Prompter.h"
#include "platform/rt/Text.h"
#include "platform/rt/Variant.h"

namespace mdlProperties {
namespace {

// Results of the start-up checks, read back through the getters below; a failed check leaves its
// field empty.
struct CheckState {
    QString iniFile, countryCode, resourceFile, helpFile, pictureFile, dlrFile, programsFile;
};
// Built on first use and shared by all checks, so a later check sees what an earlier one stored.
CheckState& state() {
    static CheckState s;
    return s;
}

// The checks' messages are fixed texts: the resource texts are not loaded yet.
void checkFailed(const QString& what, const QString& value) {
    rt::MsgBox(what + QStringLiteral(":' ") + value + QStringLiteral("' does not exist!"), rt::vbCritical | rt::vbOKOnly,
               rt::ErrorTitle(lib::ProgramName(), QString(), QStringLiteral("Main")));
}

QString inFolder(const QString& folder, const QString& sub, const QString& file) {
    clsFso& fso = GetFso();
    return fso.BuildPath(fso.BuildPath(folder, sub), file);
}

} // namespace

bool CheckIniFile() {
    // The path is stored before the test so the message can show it, then cleared so IniFile()
    // reports the failure.
    state().iniFile = GetFso().BuildPath(GetComDocsAddInPath(), lib::ProgramName() + QStringLiteral(".ini"));
    if (GetFso().FileExists(state().iniFile)) return true;
    checkFailed(QStringLiteral("Ini file"), state().iniFile);
    state().iniFile.clear();
    return false;
}

bool CheckCountryCode() {
    // Reads the file CheckIniFile stored, so it must run after that check; after a failed one that
    // path is empty.
    const QString value = rt::Trim(mdlIniFile::ReadIni(state().iniFile, lib::ProgramName(), QStringLiteral("Country")));
    if (value.isEmpty()) {
        state().countryCode.clear();
        checkFailed(QStringLiteral("Country code"), value);
        return false;
    }
    // Only digits reach the file names built from it.
    state().countryCode = rt::Format(rt::Variant(rt::RoundToLong(std::abs(rt::Val(value)))), QStringLiteral("000"));
    return true;
}

bool CheckResourceFile() {
    const QString install = GetAddInPath(), name = lib::ProgramName();
    // The stored country code comes first, then 044; on failure the message shows the 044 path.
    state().resourceFile = inFolder(install, QStringLiteral("ResStr"), name + u'.' + state().countryCode);
    if (GetFso().FileExists(state().resourceFile)) return true;
    state().resourceFile = inFolder(install, QStringLiteral("ResStr"), name + QStringLiteral(".044"));
    if (GetFso().FileExists(state().resourceFile)) return true;
    checkFailed(QStringLiteral("Resourcen file"), state().resourceFile);
    state().resourceFile.clear();
    return false;
}

bool CheckHelpFile() {
    const QString install = GetAddInPath(), name = lib::ProgramName();
    for (const QString& country : {state().countryCode, QStringLiteral("044")}) {
        state().helpFile = inFolder(install, QStringLiteral("ResHelp"), name + u'_' + country + QStringLiteral(".chm"));
        if (GetFso().FileExists(state().helpFile)) {
            // A found help file also becomes the application's help file.
            rt::App().helpFile = state().helpFile;
            return true;
        }
    }
    // helpFile still holds the last path tried, the 044 one.
    checkFailed(QStringLiteral("Helpfile"), state().helpFile);
    state().helpFile.clear();
    rt::App().helpFile.clear();
    return false;
}

bool CheckPictureFile() {
    state().pictureFile = inFolder(GetAddInPath(), QStringLiteral("ResPic"), QStringLiteral("tb_24x24.bmp"));
    if (GetFso().FileExists(state().pictureFile)) return true;
    checkFailed(QStringLiteral("Picturefile"), state().pictureFile);
    state().pictureFile.clear();
    return false;
}

bool CheckDlrFile() {
    state().dlrFile = inFolder(GetAddInPath(), QStringLiteral("ResStr"),
                               lib::ProgramName() + u'.' + state().countryCode + QStringLiteral(".dlr"));
    // A missing .dlr is no failure: the path is cleared, true is returned and no 044 file is
    // tried.
    if (!GetFso().FileExists(state().dlrFile)) state().dlrFile.clear();
    return true;
}

bool InitProgramsFile() {
    // Only builds the path; the file is not looked for.
    state().programsFile = GetFso().BuildPath(GetComDocsAddInPath(), QStringLiteral("Progams.xml"));
    return true;
}

// Each getter gives what its check last stored: empty before it ran or after it failed.
QString IniFile() { return state().iniFile; }
QString CountryCode() { return state().countryCode; }
QString ResourceFile() { return state().resourceFile; }
QString HelpFile() { return state().helpFile; }
QString PictureFile() { return state().pictureFile; }
QString DlrFile() { return state().dlrFile; }
QString ProgramsFile() { return state().programsFile; }

void ResetStartUpChecks() {
    // Also clears the help file CheckHelpFile gave the application, so the checks can run anew.
    state() = CheckState();
    rt::App().helpFile.clear();
}

} // namespace mdlProperties
