/*
 * Supplies the settings dialog shell with two callbacks through ErpConfigSpec. ErpConfigRowsLoad
 * adds fixed rows in the General, Graphic and Ini groups, then a Field group with one row per
 * column of the host grid. ErpConfigRowButton opens frmErpIni for a Field row over the INI folder
 * and extension the dialog currently holds, and stores the confirmed INI reference as that row's
 * mapping.
 */
#include "addins/erpfile/mdlErpConfig.h"

#include "addins/erpfile/frmErpIni.h"
#include "lib/IFace.h"
#include "lib/clsResStrs.h"
#include "platform/com/Dispatch.h"
#include "platform/rt/Text.h"
#include "platform/ui/PropertiesList.h"

namespace Dornik {

frmErpConfig::Spec ErpConfigSpec() {
    frmErpConfig::Spec s;
    s.rowsLoad = &ErpConfigRowsLoad;
    s.rowButton = &ErpConfigRowButton;
    return s;
}

void ErpConfigRowsLoad(frmErpConfig& d) {
    struct Row {
        const char *key, *caption, *description;
        int kind;
    };
    // Each entry gives the row key, caption and description resource ids, and editor kind; a group
    // row precedes the rows whose keys carry its name as prefix.
    static const Row rows[] = {
        {"General", "2980", "2981", ui::plGroup},
        {"General_Protocol", "2982", "2983", ui::plFile},
        {"General_ProtocolMaxSize", "2984", "2985", ui::plNumber},
        {"General_RecordOverwrite", "2986", "2987", ui::plYesNo},
        {"General_GraphicOverwrite", "2988", "2989", ui::plYesNo},
        {"General_FilterAppendix", "2990", "2991", ui::plYesNo},
        {"Graphic", "2950", "2951", ui::plGroup},
        {"Graphic_Folder", "2952", "2953", ui::plFolder},
        {"Graphic_Ext", "2954", "2955", ui::plText},
        {"Graphic_Remove", "2956", "2957", ui::plYesNo},
        {"Ini", "2960", "2961", ui::plGroup},
        {"Ini_Folder", "2962", "2963", ui::plFolder},
        {"Ini_Ext", "2964", "2965", ui::plText},
        {"Ini_Remove", "2966", "2967", ui::plYesNo},
        {"Field", "2970", "2971", ui::plGroup},
    };
    for (const Row& r : rows) {
        ui::PropertyItem& p = d.AddRow(QLatin1String(r.key), QLatin1String(r.caption), QLatin1String(r.description), r.kind);
        // Only the protocol row is a file row, so only it gets the .txt filter.
        if (r.kind == ui::plFile) {
            p.SetFileFilter(QStringLiteral("(*.txt)|*.txt"));
            p.SetFileDialogKind(2);
        }
    }
    // The host grid's columns are read by name through dispatch calls, with Item taking 0-based
    // indexes.
    rt::Variant cols = com::Get(addin::AddInState().SSDBGrid, QStringLiteral("Columns"));
    const int n = com::Get(cols, QStringLiteral("Count")).ToLong();
    for (int i = 0; i < n; ++i) {
        rt::Variant col = com::Get(cols, QStringLiteral("Item"), {rt::Variant(i)});
        const QString name = com::Get(col, QStringLiteral("Name")).ToString();
        const QString caption = com::Get(col, QStringLiteral("Caption")).ToString();
        // Columns "filename" and "programnumber", in any letter case, become key columns with a
        // key mark; every column row gets a button that leads to ErpConfigRowButton.
        const bool keyColumn =
            rt::TextEqual(name, QStringLiteral("filename")) || rt::TextEqual(name, QStringLiteral("programnumber"));
        ui::PropertyItem& p = d.PropertiesList1->Add(QStringLiteral("Field_") + name, caption,
                                                     keyColumn ? ui::plKeyColumn : ui::plText, QString(), caption);
        p.SetKeyMark(keyColumn);
        p.SetButton(true);
    }
}

void ErpConfigRowButton(frmErpConfig& d, ui::PropertyItem& row) {
    if (!row.Key().startsWith(QLatin1String("Field_"), Qt::CaseInsensitive)) return;
    // Reads the dialog's current, unsaved row values; a missing row yields an empty string.
    auto value = [&](const char* key) {
        ui::PropertyItem* p = d.PropertiesList1->Find(QLatin1String(key));
        return p ? rt::CStr(p->Value()) : QString();
    };
    frmErpIni viewer(&d);
    try {
        // With Ini_Folder "D:\orders" and Ini_Ext "ini" the pattern is "D:\orders\*.ini"; if
        // resolving fails the viewer still opens, with no file and an empty grid.
        viewer.SetFile(value("Ini_Folder") + QStringLiteral("\\*.") + value("Ini_Ext"));
    } catch (...) {}
    viewer.SetValue(rt::CStr(row.Value()));
    viewer.ShowModal(&d);
    // Only a confirmed choice gives a nonzero RetVal; cancelling keeps the row's mapping.
    if (viewer.RetVal()) row.SetValue(viewer.Value());
}

} // namespace Dornik
