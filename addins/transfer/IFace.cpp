/*
 * Runs the Selvath add-in entry class. The constructor declares the host properties the add-in
 * reads and switches the path macros to the add-in's own form. DoRun picks by the Parameter text:
 * either a ready mark on the host grid's current job without a window, or the modal import window.
 * RsReady takes the Filename cell of the grid's current row, opens the job database named by the
 * properties, writes the mark, and closes the database on the success path and on the error path
 * alike.
 */
#include "addins/transfer/IFace.h"

#include "addins/transfer/frmErp.h"
#include "addins/transfer/mdlTransfer.h"
#include "lib/TrappedError.h"
#include "lib/mdlProperties.h"
#include "lib/mdlPropertiesAddIn.h"
#include "platform/com/Dispatch.h"
#include "platform/dao/Dao.h"
#include "platform/rt/Error.h"

namespace Selvath {

using addin::Prop;

void UseAddInOptions() { mdlProperties::UseFourPathMacros(); }

IFace::IFace()
    : addin::IFace(addin::Contract::Standard(QStringLiteral("IniFile;Filename;RsData;SSDBGrid;Data;Parameter"),
                                             {Prop::IniFile, Prop::FileName, Prop::SSDBGrid, Prop::Data, Prop::Parameter})) {
    UseAddInOptions();
}

int32_t IFace::DoRun() {
    // Only the upper-cased text is compared, so "/ready" also matches; a leading or trailing space
    // makes it miss and opens the window instead.
    if (addin::AddInState().Parameter.toUpper() == QStringLiteral("/READY")) {
        RsReady();
        // A ready mark answers 2 even when RsReady returned early on an empty grid or key, or
        // ended in the error box.
        return 2;
    }
    frmErp window;
    window.ShowModal();
    return window.RetVal() ? 2 : 0;
}

void RsReady() {
    try {
        const rt::Variant grid = addin::AddInState().SSDBGrid;
        if (!grid.IsObject()) rt::Raise(rt::errObjectNotSet, QStringLiteral("Object variable not set (SSDBGrid)"));
        // An empty grid or an empty Filename cell ends quietly without a box; only a missing grid
        // object or an empty database name raises.
        if (com::Get(grid, QStringLiteral("Rows")).ToLong() == 0) return;
        const QString file = rt::CStr(
            rt::Nz(com::Get(com::Get(grid, QStringLiteral("Columns"), {QStringLiteral("Filename")}), QStringLiteral("Value"))));
        if (file.isEmpty()) return;
        const QString dbName = mdlProperties::GetDbName();
        if (dbName.isEmpty())
            rt::Raise(rt::errFileNotFound, QStringLiteral("Could not find file ''. ([MARBRIN] DbName is empty)"));
        dao::DatabasePtr db = dao::DBEngine().OpenDatabase(dbName);
        // The inner catch closes the database before rethrowing, so the outer catch shows the
        // error box with nothing left open.
        try {
            ReadyMarkWrite(*db, file, mdlProperties::GetOpenRecordsetOptions());
        } catch (...) {
            db->Close();
            throw;
        }
        db->Close();
    } catch (const std::exception& e) { lib::ShowTrappedError(e, QStringLiteral("RsReady")); }
}

} // namespace Selvath
