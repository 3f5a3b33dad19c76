/*
 * Builds the entry contract from a parameter list and four taken properties and sets up the
 * add-in's path macros. A run shows the import window modally and answers 2 after an import, else
 * 0.
 */
#include "addins/erpfile/IFace.h"

#include "addins/erpfile/frmErp.h"
#include "lib/mdlPropertiesAddIn.h"

namespace Dornik {

using addin::Prop;

void UseAddInOptions() { mdlProperties::UseFourPathMacros(); }

IFace::IFace()
    : addin::IFace(addin::Contract::Standard(QStringLiteral("IniFile;Filename;RsData;SSDBGrid;Data"),
                                             {Prop::IniFile, Prop::FileName, Prop::SSDBGrid, Prop::Data})) {
    UseAddInOptions();
}

int32_t IFace::DoRun() {
    frmErp window;
    window.ShowModal();
    return window.RetVal() ? 2 : 0;
}

} // namespace Dornik
