#pragma once
// The procedures of the new-record windows (program number, file name, data
// type, machine and machine set of a new job) that every such window
// shares, on a small view of the window's fields. A window fills
// NewRecordFields once its controls exist and calls these from its events.
#include <QString>
#include <cstdint>

#include "platform/dao/Dao.h"
#include "platform/rt/Variant.h"

class DataControl;
class clsResStrs;

namespace ui {
class SSDBCombo;
class StatusBar;
class TextBox;
} // namespace ui

namespace mdlNewRecord {

// [MARBRIN] values of the host settings file that the window reads at load.
struct MarbrinValues {
    bool synchron = false;  // "Synchron": file name and program number are one value
    bool electrode = false; // "ShowElectrode": data type 5 is offered
    QString dbName, userId;
    int32_t options = 0; // "OpenRecordsetOptions", leading number rounded
    QString country;     // "Country" as written
    QString countryCode; // the same formatted "000"
    int32_t subFolderCount = 0;
};
MarbrinValues ReadMarbrin(const QString& hostIniFile);

struct NewRecordFields {
    ui::TextBox* programNumber = nullptr; // Text1(0)
    ui::TextBox* fileName = nullptr;      // Text1(1)
    ui::SSDBCombo* dataType = nullptr;    // value: the type number
    ui::SSDBCombo* machine = nullptr;
    ui::SSDBCombo* machineSet = nullptr;
    ui::StatusBar* statusBar = nullptr;
    MarbrinValues values;
    QString hostIniFile;
};

// Kind: 0 file name and program number as one value, 1 file name, 2 program number.
enum Kind : int { KindBoth = 0, KindFilename = 1, KindProgramNumber = 2 };

// The next value by [MARBRIN] AutoValueType, its length and the key case rule.
QString GetNextValue(const NewRecordFields& f, const QString& text, int kind);
// Index 0 the program number, 1 the file name gets its next value (with
// synchronous numbering both boxes the same); other indexes nothing.
void Command1_Click(const NewRecordFields& f, int Index);
// A box the user typed in: with synchronous numbering the other box follows.
void Text1_Change(const NewRecordFields& f, int Index);
// Focus on the program number box when it is empty, else on the machine list.
void Form_Activate(const NewRecordFields& f);
// Invisible, the record set type, the window's database and options.
void DataControlInit(DataControl& control, int recordsetType, const NewRecordFields& f);
// Rows "<n>;<caption>" for types 0 to 4 (5 with the electrode type) from
// "NcData.DataType(<n>).Caption"; the value is the hidden number column.
void DataTypeComboFill(ui::SSDBCombo& combo, clsResStrs& texts, bool electrode);
// From the host grid's current row, when it has rows: next free file name
// and program number, its data type, machine and machine set; then a data
// type that is not listed becomes 0.
void DataPreset(const NewRecordFields& f, const rt::Variant& grid);
// The first field of the statement's first row as a whole number; the
// values are bound parameters.
int32_t RecordCount(dao::Database& db, const QString& statement, const dao::Params& params, int32_t options);
void StatusBarText(const NewRecordFields& f, const QString& text);

} // namespace mdlNewRecord
