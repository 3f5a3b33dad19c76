#pragma once
// The window "SAP - Kopplung": one new job record from the fields (next free
// program number and file name, data type, machine, machine set) and the
// values that [ErpData] of Bellek.ini maps out of an ERP order's two
// exchange files, picked in the coupling window. OK checks the record,
// appends it through the host grid, logs the import and disposes of the
// order's P-file.
#include <QString>

#include "lib/clsResStrs.h"
#include "lib/mdlNewRecord.h"
#include "platform/rt/Variant.h"
#include "platform/ui/Form.h"

class DataControl;

namespace ui {
class CheckBox;
class CommandButton;
class Frame;
class Label;
class SSDBCombo;
class SSDBGrid;
class StatusBar;
class TextBox;
} // namespace ui

namespace Bellek {

// The value a reference "A-File/<section>/<key>[/<separator>]" (or P-File)
// names in the INI file; "" for an empty path, a missing value or another
// number of parts. With a separator: the text after its first occurrence.
QString ResolveReference(const QString& file, const QString& reference);
// The exchange log beside the A-file: the A-file's name with its extension
// replaced by ".log" (the folders are left as they are).
QString ExchangeLogPath(const QString& aFile);
// The program settings file <settings folder>\Bellek.ini.
QString SettingsFile();

class frmMain : public ui::Form {
public:
    frmMain();
    ~frmMain() override;

    bool RetVal = false;
    QString AFile, PFile; // the exchange files of the last confirmed order

    ui::Frame* Frame1[4] = {};
    ui::CommandButton* Command1[2] = {};
    ui::TextBox* Text1[2] = {};
    ui::Label* Label1[5] = {};
    ui::SSDBCombo* SSDBCombo1[5] = {};
    DataControl* Data1[5] = {};
    ui::SSDBGrid* SSDBGrid2 = nullptr;
    ui::CommandButton* Command3[3] = {};
    ui::CheckBox* Check3 = nullptr;
    ui::StatusBar* StatusBar1 = nullptr;

    void Command1_Click(int Index);
    void Command3_Click(int Index);
    bool DataAdd();
    bool DataCheck();
    void ErpGridInit();
    void GridLayoutLoad();
    void ErpGridFill();
    void ErpGridValuesLoad();
    void GridLayoutSave();
    void MoveFiles();
    QString GetNewStrMaxValue(int iSynchron, int iAutoValueType, int iLength);
    const mdlNewRecord::NewRecordFields& Fields() const { return fields_; }

protected:
    void Form_Load() override;
    void Form_Activate() override;
    void Form_Resize() override;
    void Form_Unload(int& cancel) override;

private:
    void buildControls();
    bool fail(const QString& key, const QString& caption, const QString& arg, QWidget* focus, ui::TextBox* select);
    void removeNewJob(const QString& fileName);
    void showError(const QString& procedure);

    mdlNewRecord::NewRecordFields fields_;
    clsResStrs resStrs_;
    rt::Variant grid_;
};

} // namespace Bellek
