#pragma once
// Bulk replace: one column of the host grid's jobs set to a new value in
// every job that matches a criterion, after a counted confirmation. The key
// columns Filename and ProgramNumber are never offered.
#include "platform/rt/Variant.h"
#include "platform/ui/Form.h"

namespace ui {
class CommandButton;
class Label;
class SSDBCombo;
class TextBox;
} // namespace ui

namespace Pramwell {

class frmReplace : public ui::Form {
public:
    frmReplace();
    bool RetVal = false;

    ui::Label* Label1[3] = {};
    ui::SSDBCombo* SSDBCombo1[1] = {};
    ui::TextBox* Text1[2] = {};
    ui::CommandButton* CancelButton = nullptr;
    ui::CommandButton* OKButton = nullptr;

    void FillColumns();
    void OKButton_Click();
    void CancelButton_Click();

protected:
    void Form_Load() override;
    void Form_Activate() override;
    void Form_Resize() override;
    void Form_Unload(int& cancel) override;

private:
    rt::Variant grid_;
    QString dbName_;
    int32_t options_ = 0;
};

} // namespace Pramwell
