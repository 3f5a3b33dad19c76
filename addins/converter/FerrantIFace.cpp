/*
 * Connects the converter to the add-in framework: the contract accepts FullFile and Parameter and
 * runs the start-up at creation, and DoRun turns the modal window's result into 1 or 0.
 */
#include "addins/converter/FerrantIFace.h"

#include "addins/converter/frmMain.h"

namespace Ferrant {

using addin::Prop;

IFace::IFace()
    : addin::IFace(addin::Contract::Standard(QStringLiteral("FullFile;Parameter"), {Prop::FullFile, Prop::Parameter},
                                             addin::StartUp::AtCreation)) {}

int32_t IFace::DoRun() {
    frmMain f;
    f.SetRetVal(false);
    f.ShowModal();
    return f.RetVal() ? 1 : 0;
}

} // namespace Ferrant
