#pragma once
// The editors of the tables Action and Category: a grid bound to the table
// through a data control, a toolbar of record commands and a status bar;
// the right type dialog of an action.
#include <QString>

#include "platform/rt/Variant.h"
#include "platform/ui/Form.h"

class DataControl;

namespace ui {
class CheckBox;
class CommandButton;
class DockStudio;
class SSDBDropDown;
class SSDBGrid;
} // namespace ui

namespace rights {

class frmRecordEditor : public ui::Form {
    Q_OBJECT
public:
    ui::DockStudio* DockStudio1 = nullptr;
    ui::SSDBGrid* SSDBGrid1 = nullptr;
    DataControl* Data1 = nullptr;

    const QString& DbName() const { return dbName_; }
    void RecordsLoad();
    void RecordNew();
    // The next name after sName that the table does not hold.
    QString GetUniqueName(const QString& sName);
    void StatusBarUpdate();
    void DockStudio1_CommandClick(const QString& key);

protected:
    frmRecordEditor(const QString& name, QWidget* owner, QString table, QString nameField, QString seed);
    void Form_Load() override;
    void Form_Unload(int& cancel) override;
    virtual void loadExtra() {}
    virtual void setupColumns() {}
    virtual bool canAddRecord() { return true; }
    // The value of a new row's column other than the name and Sort.
    virtual rt::Variant newValue(const QString& field, bool hadRows, const rt::Variant& previous);
    virtual QString recordSource() const;
    int16_t editMode_ = 1;
    QString dbName_;
    int32_t options_ = 0;

private:
    void IDsXpCommandBarLoad();
    void fitGrid();
    QString table_, nameField_, seed_;
    int deletePosition_ = 0;
};

class frmAction : public frmRecordEditor {
    Q_OBJECT
public:
    explicit frmAction(QWidget* owner = nullptr);
    DataControl* Data2 = nullptr;
    ui::SSDBDropDown* SSDBDropDown1 = nullptr;
    void CategoryDropDownLoad();
    void SSDBGrid1_BtnClick();

protected:
    void loadExtra() override;
    void setupColumns() override;
    bool canAddRecord() override;
    rt::Variant newValue(const QString& field, bool hadRows, const rt::Variant& previous) override;
    QString recordSource() const override;
};

class frmCategory : public frmRecordEditor {
    Q_OBJECT
public:
    explicit frmCategory(QWidget* owner = nullptr);
};

// The right types of an action ticked one by one: Flag in, Flag out.
class frmActionRightType : public ui::Form {
    Q_OBJECT
public:
    explicit frmActionRightType(QWidget* owner = nullptr);
    int32_t Flag() const { return flag_; }
    void SetFlag(int32_t f) { flag_ = f; }
    bool RetVal() const { return retVal_; }
    // Index = the bit (0, 1, 2, 4, 8).
    ui::CheckBox* Check1(int index) const;
    ui::CommandButton* Command1[2] = {};
    void Command1_Click(int index);

protected:
    void Form_Load() override;
    void Form_Unload(int& cancel) override;

private:
    ui::CheckBox* checks_[5] = {};
    int32_t flag_ = 0;
    bool retVal_ = false;
};

} // namespace rights
