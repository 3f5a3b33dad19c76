/*
 * The add-in's entry object. The constructor declares the five host properties it takes. DoRun
 * opens the replace window when Parameter is /REPLACE in any letter case, else the new record
 * window, each shown modally. An exception from either leaves the result at 0.
 */
#include "addins/ncrecord/PramwellIFace.h"

#include "addins/ncrecord/frmMain.h"
#include "addins/ncrecord/frmReplace.h"
#include "platform/rt/Text.h"

namespace Pramwell {

using addin::Prop;

IFace::IFace()
    : addin::IFace(addin::Contract::Standard(QStringLiteral("IniFile;Filename;SSDBGrid;Data;Parameter"),
                                             {Prop::IniFile, Prop::FileName, Prop::SSDBGrid, Prop::Data, Prop::Parameter})) {}

int32_t IFace::DoRun() {
    int32_t result = 0;
    try {
        if (rt::UCase(addin::AddInState().Parameter) == QLatin1String("/REPLACE")) {
            frmReplace f;
            f.ShowModal();
            if (f.RetVal) result = 2;
        } else {
            frmMain f;
            f.ShowModal();
            if (f.RetVal) result = 1;
        }
    } catch (...) {
        // Run reports nothing itself; the windows report their own failures.
    }
    return result;
}

} // namespace Pramwell
