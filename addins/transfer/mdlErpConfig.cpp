/*
 * Builds what the transfer import hands to the settings dialog. ErpConfigSpec lists the two
 * commands and points the dialog at ErpConfigRowsLoad, which the dialog calls to add the [General]
 * group with its folder, number format, copy choice and filter rows.
 */
#include "addins/transfer/mdlErpConfig.h"

#include "lib/clsResStrs.h"
#include "platform/ui/PropertiesList.h"

namespace Selvath {

frmErpConfig::Spec ErpConfigSpec() {
    frmErpConfig::Spec s;
    s.commands = {{QStringLiteral("RecordSave"), 3, false}, {QStringLiteral("Exit"), 8, true}};
    s.rowsLoad = &ErpConfigRowsLoad;
    return s;
}

void ErpConfigRowsLoad(frmErpConfig& d) {
    d.AddRow(QStringLiteral("General"), QStringLiteral("2980"), QStringLiteral("2981"), ui::plGroup);
    d.AddRow(QStringLiteral("General_Folder"), QStringLiteral("2982"), QStringLiteral("2983"), ui::plFolder);
    d.AddRow(QStringLiteral("General_NumberFormat"), QStringLiteral("2984"), QStringLiteral("2985"), ui::plText);
    ui::PropertyItem& copy =
        d.AddRow(QStringLiteral("General_Copy"), QStringLiteral("2986"), QStringLiteral("2987"), ui::plChoice);
    clsResStrs& res = clsResStrs::Shared();
    // The two choices show shared resource texts but store "0" and "1", paired by position.
    copy.SetChoices({res.Item(QStringLiteral("2988")), res.Item(QStringLiteral("2989"))},
                    {QStringLiteral("0"), QStringLiteral("1")});
    d.AddRow(QStringLiteral("General_Filter"), QStringLiteral("2990"), QStringLiteral("2991"), ui::plText);
}

} // namespace Selvath
