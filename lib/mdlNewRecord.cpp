/*
 * Supports a new-record dialog. ReadMarbrin takes database and numbering settings from the MARBRIN
 * section of an INI file, and the handlers reach the dialog's controls through a NewRecordFields
 * bundle. With synchron set, the program number and file name boxes are kept equal: the next-value
 * button fills both, and editing one copies its text to the other. DataPreset seeds the boxes from
 * the grid's current row through mdlNewValue's next-value logic. The data type combo lists entries
 * 0 to 4, or 0 to 5 when electrodes are shown.
 */
#include "lib/mdlNewRecord.h"

#include <QLineEdit>

#include "lib/DataControl.h"
#include "lib/clsResStrs.h"
#include "lib/mdlIniFile.h"
#include "lib/mdlNewValue.h"
#include "lib/mdlPublic.h"
#include "platform/com/Dispatch.h"
#include "platform/rt/Text.h"
#include "platform/ui/Controls.h"
#include "platform/ui/DropDown.h"

namespace mdlNewRecord {

MarbrinValues ReadMarbrin(const QString& hostIniFile) {
    auto read = [&](const char* key) {
        return mdlIniFile::ReadIni(hostIniFile, QStringLiteral("MARBRIN"), QString::fromLatin1(key));
    };
    MarbrinValues v;
    // Val of a missing key is 0, so absent switches read as false and absent numbers as 0.
    v.synchron = rt::Val(read("Synchron")) != 0;
    v.electrode = rt::Val(read("ShowElectrode")) != 0;
    v.dbName = read("DbName");
    v.options = rt::CLng(rt::Variant(rt::Val(read("OpenRecordsetOptions"))));
    v.userId = read("UserId");
    v.country = read("Country");
    // The country is formatted to three digits: "7" becomes "007", and an empty country "000".
    v.countryCode = rt::Format(rt::Variant(rt::Val(v.country)), QStringLiteral("000"));
    v.subFolderCount = rt::CLng(rt::Variant(rt::Val(read("SubFolderCount"))));
    return v;
}

QString GetNextValue(const NewRecordFields& f, const QString& text, int kind) {
    // Passes the database name, recordset options and INI file, in that order, as the settings of
    // the value generator.
    return mdlNewValue::GetNewStrValue({f.values.dbName, f.values.options, f.hostIniFile}, text, kind);
}

void Command1_Click(const NewRecordFields& f, int Index) {
    // Only index 0 (program number) and index 1 (file name) have boxes; any other index does
    // nothing.
    if (Index < 0 || Index > 1) return;
    ui::TextBox* box = Index == 0 ? f.programNumber : f.fileName;
    ui::TextBox* other = Index == 0 ? f.fileName : f.programNumber;
    // In synchron mode the next value is computed for both kinds at once and copied to the other
    // box.
    const int kind = f.values.synchron ? KindBoth : (Index == 0 ? KindProgramNumber : KindFilename);
    const QString v = GetNextValue(f, box->Text(), kind);
    box->SetText(v);
    if (f.values.synchron) other->SetText(v);
}

void Text1_Change(const NewRecordFields& f, int Index) {
    if (!f.values.synchron || Index < 0 || Index > 1) return;
    ui::TextBox* box = Index == 0 ? f.programNumber : f.fileName;
    ui::TextBox* other = Index == 0 ? f.fileName : f.programNumber;
    other->SetText(box->Text());
}

void Form_Activate(const NewRecordFields& f) {
    // An empty program number gets the focus so it is filled first; otherwise the machine field
    // gets it.
    if (f.programNumber->Text().isEmpty())
        f.programNumber->Editor()->setFocus();
    else
        f.machine->setFocus();
}

void DataControlInit(DataControl& control, int recordsetType, const NewRecordFields& f) {
    control.SetRecordsetType(recordsetType);
    control.SetDatabaseName(f.values.dbName);
    control.SetOptions(f.values.options);
}

void DataTypeComboFill(ui::SSDBCombo& combo, clsResStrs& texts, bool electrode) {
    combo.SetFieldSeparator(QStringLiteral(";"));
    for (int n = 0; n <= (electrode ? 5 : 4); ++n)
        combo.AddItem(QString::number(n) + QLatin1Char(';') + texts.Msg(QStringLiteral("NcData.DataType(%1).Caption").arg(n)));
    combo.SetColumnVisible(0, false);
    combo.SetDataFieldList(QStringLiteral("0"));
    combo.SetDisplayColumn(QStringLiteral("1"));
}

void DataPreset(const NewRecordFields& f, const rt::Variant& grid) {
    // The grid is used only when it is an object with at least one row; otherwise the boxes keep
    // their values.
    const bool hasRows = grid.IsObject() && com::Get(grid, QStringLiteral("Rows")).ToLong() > 0;
    if (hasRows) {
        auto current = [&](const QString& name) {
            const rt::Variant col = com::Get(grid, QStringLiteral("Columns"), {name});
            return rt::CStr(mdlPublic::Nz(com::Get(col, QStringLiteral("Value"))));
        };
        if (f.values.synchron) {
            // In synchron mode both boxes take the next value derived from the row's file name,
            // not its program number.
            f.programNumber->SetText(GetNextValue(f, current(QStringLiteral("Filename")), KindBoth));
            f.fileName->SetText(f.programNumber->Text());
        } else {
            f.programNumber->SetText(GetNextValue(f, current(QStringLiteral("ProgramNumber")), KindProgramNumber));
            f.fileName->SetText(GetNextValue(f, current(QStringLiteral("Filename")), KindFilename));
        }
        f.dataType->SetValue(current(QStringLiteral("DataType")));
        f.machine->SetValue(current(QStringLiteral("Machine")));
        f.machineSet->SetValue(current(QStringLiteral("Machineset")));
    }
    // Runs with or without rows: a data type value not found in the combo's list falls back to
    // "0".
    if (f.dataType->List().FindValue(f.dataType->Value()) < 0) f.dataType->SetValue(QStringLiteral("0"));
}

int32_t RecordCount(dao::Database& db, const QString& statement, const dao::Params& params, int32_t options) {
    return mdlNewValue::GetSqlCount(db, statement, params, options);
}

void StatusBarText(const NewRecordFields& f, const QString& text) { f.statusBar->SetPanelText(1, text); }

} // namespace mdlNewRecord
