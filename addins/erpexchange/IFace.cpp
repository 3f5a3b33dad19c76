/*
 * Connects the Bellek add-in to the framework: the contract takes IniFile, Filename, SSDBGrid and
 * Data, construction switches the path macros to the add-in's form, and DoRun turns frmMain's
 * RetVal into 1 or 0.
 */
#include "addins/erpexchange/IFace.h"

#include "addins/erpexchange/frmMain.h"
#include "lib/mdlPropertiesAddIn.h"

namespace Bellek {

using addin::Prop;

void UseAddInOptions() { mdlProperties::UseFourPathMacros(); }

IFace::IFace()
    : addin::IFace(addin::Contract::Standard(QStringLiteral("IniFile;Filename;SSDBGrid;Data"),
                                             {Prop::IniFile, Prop::FileName, Prop::SSDBGrid, Prop::Data})) {
    UseAddInOptions();
}

int32_t IFace::DoRun() {
    frmMain window;
    window.ShowModal();
    return window.RetVal ? 1 : 0;
}

} // namespace Bellek
