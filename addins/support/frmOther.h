#pragma once
// The referral window (a case handed to a colleague by mail) and the time
// booking window (minutes per user and case, closing the case).
#include <QMap>
#include <cstdint>

#include "platform/rt/Variant.h"
#include "platform/ui/Controls.h"
#include "platform/ui/DropDown.h"
#include "platform/ui/Form.h"
#include "platform/ui/Grid.h"

namespace Kivrano {

// Opens a mail item to the colleague by the class OutlookClassName of
// Kivrano.cfg and shows it (the mail server submits it there); false after
// its error box. The recipient must be exactly one address.
bool OutlookAppDocumentOpen(const QString& supportId, const QString& to, const QString& body);

class frmReferTo : public ui::Form {
    Q_OBJECT
public:
    frmReferTo();
    int32_t RetVal = 0;

    QMap<int, ui::TextBox*> Text1;
    QMap<int, ui::Label*> Label1;
    QMap<int, ui::Frame*> Frame1;
    QMap<int, ui::CommandButton*> Command1;
    QMap<int, ui::SSDBCombo*> SSDBCombo1;
    ui::CommandButton* OKButton = nullptr;
    ui::CommandButton* CancelButton = nullptr;

    void Form_Load() override;
    void Form_Activate() override;
    void Form_Unload(int& cancel) override;
    void Command1_Click(int index);
    void Text1_KeyDown(int index, int keyCode, int shift);
    void FillEmail(const QString& search);
    void SSDBCombo1_Click(int index);
    void OKButton_Click();
    void CancelButton_Click();

private:
    void mark(int label, bool ok);
    QString cell(const QString& column) const;
    rt::Variant grid_;
};

class frmTimeTable : public ui::Form {
    Q_OBJECT
public:
    frmTimeTable();
    int32_t RetVal = 1; // closed without a booking

    QMap<int, ui::TextBox*> Text1;
    QMap<int, ui::Label*> Label1;
    QMap<int, ui::Frame*> Frame1;
    QMap<int, ui::CommandButton*> Command1;
    QMap<int, ui::CheckBox*> Check1;
    ui::SSDBGrid* SSDBGrid1 = nullptr;
    ui::CommandButton* OKButton = nullptr;
    ui::CommandButton* CancelButton = nullptr;

    void Form_Load() override;
    void Form_Activate() override;
    void Form_Unload(int& cancel) override;
    void Command1_Click(int index);
    void Text1_KeyDown(int index, int keyCode, int shift);
    void FillTimeTable();
    bool TimeTableUpdate();
    // Count, add or insert, and the removal of an emptied row in one
    // transaction on one connection; errors reach the caller.
    void TimeTableAddMinutes(const QString& file, const QString& user, int16_t minutes);
    void OKButton_Click();
    void CancelButton_Click();

private:
    void mark(int label, bool ok);
    rt::Variant grid_;
};

} // namespace Kivrano
