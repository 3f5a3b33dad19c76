/*
 * Runs the Wistral add-in. The trimmed, lower-cased Parameter chooses the report, lock, unlock or
 * replace dialog, and the constructor declares the four host properties it takes. Exceptions are
 * shown under the name Run and return 0.
 */
#include "addins/report/IFace.h"

#include "addins/report/dlgDialogs.h"
#include "addins/report/mdlReport.h"
#include "lib/TrappedError.h"
#include "platform/rt/Text.h"

namespace Wistral {

using addin::Prop;

IFace::IFace()
    : addin::IFace(addin::Contract{QStringLiteral("IniFile;Filename;SSDBGrid;Parameter"),
                                   {Prop::IniFile, Prop::FileName, Prop::SSDBGrid, Prop::Parameter},
                                   {},
                                   addin::StartUp::None}) {}

int32_t IFace::DoRun() {
    try {
        QString& p = addin::AddInState().Parameter;
        // The cleaned value is written back into the shared add-in state.
        p = rt::LCase(rt::Trim(p));
        if (p.isEmpty()) {
            Report(ModeReport);
            return 0;
        }
        // A nonzero Report result becomes 2; unknown parameters fall through to 0.
        if (p == QLatin1String("-lock")) return Report(ModeLock) != 0 ? 2 : 0;
        if (p == QLatin1String("-unlock")) return Report(ModeUnlock) != 0 ? 2 : 0;
        if (p == QLatin1String("-replace")) {
            dlgReplace dlg;
            dlg.ShowModal();
            // Only a dialog result of 2 gives 0; any other result gives 2.
            return dlg.DlgResult == 2 ? 0 : 2;
        }
        return 0;
    } catch (const std::exception& e) {
        lib::ShowTrappedError(e, QStringLiteral("Run"));
        return 0;
    }
}

} // namespace Wistral
