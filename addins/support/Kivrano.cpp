/*
 * Runs the support case add-in. CmdRun prepares the file layer, rebinds both settings objects and
 * loads resource strings, then opens one of three modal windows chosen by the host's Parameter and
 * returns that window's RetVal. The remaining functions are shared helpers of those windows: host
 * grid access, ODBC text parameters, log lines, the user id and minute formatting. Cfg and
 * CfgManager are process-wide and only valid after CmdRun has bound them.
 */
#include "addins/support/Kivrano.h"

#include "addins/support/frmMain.h"
#include "addins/support/frmOther.h"
#include "lib/TrappedError.h"
#include "lib/clsFso.h"
#include "lib/clsResStrs.h"
#include "lib/mdlProperties.h"
#include "platform/com/Dispatch.h"
#include "platform/fs/Platform.h"
#include "platform/rt/Text.h"

#include <QDateTime>

namespace Kivrano {

using addin::Prop;

// Function-local statics, so Cfg and CfgManager each return the same object on every call; CmdRun
// overwrites it before binding it again.
clsConfig& Cfg() {
    static clsConfig c;
    return c;
}
clsConfig& CfgManager() {
    static clsConfig c;
    return c;
}

// The name is built on the first call only and then kept for the process, so a later change of the
// settings folder or exe name is not seen.
QString GetIniFile() {
    static QString file;
    if (file.isEmpty())
        file = mdlProperties::GetFso().BuildPath(mdlProperties::GetComDocsAddInPath(),
                                                 mdlProperties::GetExeName() + QStringLiteral(".cfg"));
    return file;
}

// Cached the same way as GetIniFile; an empty result is looked up again on the next call.
QString GetCfgFile() {
    static QString file;
    if (file.isEmpty()) file = mdlProperties::GetManagerConfigFile();
    return file;
}

// The comparison ignores case, so "/referto" also gives 1; an empty or unknown word gives 0, the
// case window.
int WindowOfParameter(const QString& parameter) {
    const QString p = rt::UCase(parameter);
    if (p == rt::UCase(QStringLiteral("/ReferTo"))) return 1;
    if (p == rt::UCase(QStringLiteral("/TimeTable"))) return 2;
    return 0;
}

int32_t CmdRun() {
    try {
        clsFso& fso = mdlProperties::GetFso();
        fso.SetFsoActive(true);
        fso.SetFsoFoldersActive(true);
        // Assigning a fresh object first drops the binding of a previous run before Init binds the
        // new file and section.
        Cfg() = clsConfig();
        Cfg().Init(GetIniFile(), QStringLiteral("cfg"));
        CfgManager() = clsConfig();
        CfgManager().Init(GetCfgFile(), QStringLiteral("marbrin"));
        // The library's [MARBRIN] getters read the suite's marbrin.cfg, not
        // the file the host names.
        mdlProperties::UseManagerConfigAsHostIniFile();
        // The suite's marbrin.cfg goes to the file layer first and the add-in's own .cfg second.
        fso.Initialize(GetCfgFile());
        fso.Initialize(GetIniFile());
        clsResStrs::Shared().Load(mdlProperties::GetResourceFile());

        int32_t result = 0;
        // Each window runs modally here, and its RetVal becomes the add-in's result.
        switch (WindowOfParameter(addin::AddInState().Parameter)) {
        case 1: {
            frmReferTo f;
            f.ShowModal();
            result = f.RetVal;
            break;
        }
        case 2: {
            frmTimeTable f;
            f.ShowModal();
            result = f.RetVal;
            break;
        }
        default: {
            frmMain f;
            f.ShowModal();
            result = f.RetVal;
            break;
        }
        }
        return result;
    } catch (const std::exception& e) {
        lib::ShowTrappedError(e, QStringLiteral("CmdRun"));
        return 0;
    }
}

// The declared size is the value's own length, for example 6 for "%Acme%".
odbc::Parameter TextParam(const QString& name, const QString& value) {
    return odbc::Command::CreateParameter(name, odbc::adVarChar, odbc::adParamInput, static_cast<int>(value.size()), value);
}

bool HasGrid(const rt::Variant& g) { return g.IsObject() && !com::IsNothing(g); }

rt::Variant GridValue(const rt::Variant& grid, const QString& column) {
    return com::Get(com::Get(grid, QStringLiteral("Columns"), {column}), QStringLiteral("Value"));
}

void PutColumn(const rt::Variant& grid, const QString& column, const rt::Variant& value) {
    com::Put(com::Get(grid, QStringLiteral("Columns"), {column}), QStringLiteral("Value"), value);
}

QString LogLine(QChar marker, const QString& text) {
    return QString(marker) + QLatin1Char(' ') + QDateTime::currentDateTime().toString(QStringLiteral("dd.MM.yy hh:mm")) +
           QLatin1Char(' ') + text;
}

QString CurrentUser() { return CfgManager().ValStr(QStringLiteral("UserId"), fs::Environ(QStringLiteral("Username"))); }

// The sign is applied once to the absolute value; hours are padded to at least two digits but not
// cut, so 605 gives "10:05" and 6000 gives "100:00".
QString FormatMinutes(int16_t minutes) {
    const int m = minutes;
    const int a = m < 0 ? -m : m;
    return (m < 0 ? QStringLiteral("-") : QString()) +
           QStringLiteral("%1:%2").arg(a / 60, 2, 10, QLatin1Char('0')).arg(a % 60, 2, 10, QLatin1Char('0'));
}

// The contract names the five host properties the add-in takes, and the add-in has no start-up of
// its own.
IFace::IFace()
    : addin::IFace(addin::Contract::Standard(QStringLiteral("IniFile;Filename;SSDBGrid;Data;Parameter"),
                                             {Prop::IniFile, Prop::FileName, Prop::SSDBGrid, Prop::Data, Prop::Parameter},
                                             addin::StartUp::None)) {}

} // namespace Kivrano
