/*
 * Builds the add-in's settings path from the shared documents add-in folder and the executable's
 * base name. Also holds the single AddInValues instance that the add-in shares.
 */
#include "addins/ncrecord/mdlMain.h"

#include "lib/clsFso.h"
#include "lib/mdlProperties.h"

namespace Pramwell {

QString mdlMain::GetIniFile() {
    clsFso& fso = mdlProperties::GetFso();
    return mdlProperties::GetComDocsAddInPath() + QLatin1Char('\\') + fso.GetBaseName(mdlProperties::GetExeName()) +
           QStringLiteral(".ini");
}

AddInValues& Values() {
    static AddInValues v;
    return v;
}

} // namespace Pramwell
