#pragma once
// The support case window: a new case as a DATA row through the host grid,
// with customer, contact, product and environment look-ups over ODBC.
#include <QList>
#include <QMap>
#include <cstdint>

#include "platform/odbc/Odbc.h"
#include "platform/rt/Variant.h"
#include "platform/ui/Controls.h"
#include "platform/ui/DropDown.h"
#include "platform/ui/Form.h"
#include "platform/ui/Line.h"
#include "platform/ui/Splitter.h"

namespace Kivrano {

class frmMain : public ui::Form {
    Q_OBJECT
public:
    frmMain();
    int32_t RetVal = 0;

    QMap<int, ui::TextBox*> Text1;
    QMap<int, ui::Label*> Label1;
    QMap<int, ui::CommandButton*> Command1;
    QMap<int, ui::SSDBCombo*> SSDBCombo1;
    QMap<int, ui::Frame*> Frame1;
    // Separators between the field groups: ids | customer | product |
    // environment | comment.
    QMap<int, ui::Line*> Line1;
    ui::CommandButton* OKButton = nullptr;
    ui::CommandButton* CancelButton = nullptr;
    ui::SSSplitter* SSSplitter1 = nullptr;

    QString GetNewStrMaxValue(int16_t iSynchron, int16_t iAutoValueType, int16_t iLength);

    // Look-ups; each traps its errors with its own error box.
    void FillCompany(const QString& name);
    void FillContact(const QString& code);
    void FillCombo(int index, const QString& table);
    void FillModul();
    void FillPostProcessor(const QString& modul);
    static void SetComboBookmark(ui::SSDBCombo& box);

    void OKButton_Click();
    void CancelButton_Click();
    void Command1_Click(int index);
    void Text1_KeyDown(int index, int keyCode, int shift);
    void SSDBCombo1_Click(int index);
    void Form_Load() override;
    void Form_Activate() override;
    void Form_Unload(int& cancel) override;

    QString GetNewStrValue(const QString& value, int16_t iSynchron);
    QString ConvertKeyValueCase(const QString& value);

private:
    // The query steps and the box rebuild shared by the look-ups; the number
    // of rows loaded.
    int fillBox(int index, const QString& cnnKey, const QString& sql, const QList<odbc::Parameter>& params, bool keyed);
    bool checkCase(const QString& caseNumber);
    bool newContactStep();
    bool runChecks();
    void save();
    void mark(int label, bool ok);
    static QString cell(ui::SSDBCombo* box, int col);

    rt::Variant grid_;
};

} // namespace Kivrano
