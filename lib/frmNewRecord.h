#pragma once
// The new job record dialog of the add-ins: program number and file name
// with their next free values, data type, machine (machine set preset and
// hidden), address and order number from a folder tree, optionally a copy of
// the record the host grid stands on. OK checks every value and then writes
// the record through the host grid; a failure after the first save removes
// the new job again.
//
// An add-in derives from it for its own settings file, record and file copy.
#include <QStringList>
#include <memory>

#include "lib/clsResStrs.h"
#include "lib/mdlNewRecord.h"
#include "platform/rt/Variant.h"
#include "platform/ui/Form.h"

class clsRsData;
class DataControl;

namespace ui {
class CheckBox;
class CommandButton;
class Frame;
class Label;
class SSDBCombo;
class StatusBar;
class TextBox;
} // namespace ui

class frmNewRecord : public ui::Form {
public:
    explicit frmNewRecord(const QString& name = QStringLiteral("frmMain"), QWidget* parent = nullptr);
    ~frmNewRecord() override;

    bool RetVal = false;

    // Controls by their design names (arrays indexed as designed).
    ui::Frame* Frame1[4] = {};
    ui::CommandButton* Command1[2] = {};
    ui::TextBox* Text1[2] = {};
    ui::Label* Label1[5] = {};
    ui::SSDBCombo* SSDBCombo1[5] = {};
    DataControl* Data1[5] = {};
    ui::CommandButton* Command2[1] = {};
    ui::TextBox* Text2[1] = {};
    ui::Label* Label2[3] = {};
    ui::SSDBCombo* SSDBCombo2[3] = {};
    ui::CheckBox* Check2[4] = {};
    ui::CommandButton* Command3[2] = {};
    ui::StatusBar* StatusBar1 = nullptr;

    // The proposal for one box (column choice 0 both, 1 Filename, 2 ProgramNumber).
    QString GetNewStrValue(const QString& sValue, int iSynchron);
    void Command1_Click(int Index);
    void Command2_Click();
    void Command3_Click(int Index);
    bool DataAdd();
    bool DataCheck();
    void ShowStatus(const QString& text);
    void FillAdresstext();
    void FillOrderNumber();

    // Values read at load.
    bool Synchron() const { return synchron_; }
    int32_t RecordsetOptions() const { return options_; }
    const QString& DbName() const { return dbName_; }
    int32_t SubFolderCount() const { return subFolderCount_; }
    const QString& CountryCode() const { return countryCode_; }
    clsResStrs& ResStrs() { return resStrs_; }

    // Characters a file name may not hold (it becomes a folder and file name).
    static bool IsValidFileName(const QString& name);

protected:
    void Form_Load() override;
    void Form_Activate() override;
    void Form_Resize() override;
    void Form_Unload(int& cancel) override;

    // The add-in's own settings file (captions, root folder, placement):
    // <settings folder>\<add-in>.ini.
    virtual QString SettingsFile() const;
    // The record of the new job's folders (default: the library's record).
    virtual std::unique_ptr<clsRsData> NewRecord() const;
    // Copies the source job's files to the new job; appends every file it
    // created to *created (removed again when the creation fails later).
    virtual void CopyRecordFiles(const QString& sSrcDb, const QString& sSrcFile, const QString& sDstDb, const QString& sDstFile,
                                 QStringList* created);
    // Error box title: "<add-in> / <source> / <procedure>".
    void ShowError(const QString& procedure);

private:
    void buildControls();
    void text1Edited(int index);
    void text2Change();
    bool listCheck(ui::SSDBCombo* list, ui::Label* label);
    bool fail(const QString& key, ui::Label* caption, const QString& arg2, QWidget* focus, bool selectAll);
    bool failButton(const QString& key, ui::CommandButton* caption, const QString& arg2, ui::TextBox* focus, bool selectAll);
    void removeJob(const QString& fileName, const QStringList& created, const QStringList& folders);
    rt::Variant column(const QString& name) const;
    QString columnCaption(const QString& name) const;

    bool synchron_ = false, electrode_ = false;
    QString dbName_, userId_, countryCode_;
    int32_t options_ = 0, subFolderCount_ = 0;
    rt::Variant grid_;
    clsResStrs resStrs_;
    mdlNewRecord::NewRecordFields fields_;
    QString tag_; // the address the order list was last filled for
};
