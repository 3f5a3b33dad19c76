/*
 * Declares a dialog whose caller sets the user and password, shows it, and then reads them back
 * together with RetVal.
 */
#pragma once
// The dialog for a user's name and password; the password shows masked.
#include <QString>

#include "platform/ui/Form.h"

namespace ui {
class CommandButton;
class Label;
class TextBox;
} // namespace ui

namespace rights {

class frmUser : public ui::Form {
    Q_OBJECT
public:
    explicit frmUser(QWidget* owner = nullptr);

    const QString& User() const { return user_; }
    void SetUser(const QString& u) { user_ = u; }
    const QString& Password() const { return password_; }
    void SetPassword(const QString& p) { password_ = p; }
    // True only after OK was clicked with both fields filled; the values are trimmed.
    bool RetVal() const { return retVal_; }

    // Index 0 is the name row, index 1 the password row, and for the buttons OK and Cancel.
    ui::Label* Label1[2] = {};
    ui::TextBox* Text1[2] = {};
    ui::CommandButton* Command1[2] = {};

    void Command1_Click(int index);
    void Text1_Change(int index);

protected:
    void Form_Load() override;
    void Form_Activate() override;
    void Form_Unload(int& cancel) override;

private:
    QString user_, password_;
    bool retVal_ = false;
};

} // namespace rights
