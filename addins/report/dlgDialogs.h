#pragma once
// The add-in's modal windows: the filter choice, the lock and unlock
// comments and the bulk replace of one column. DlgResult is 2 from the load
// on and 1 only after a confirmation.
#include <QStringList>
#include <cstdint>

#include "platform/rt/Variant.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Form.h"

namespace dao {
class Field;
}

namespace Wistral {

class dlgFilter : public ui::Form {
public:
    dlgFilter();
    int32_t DlgResult = 2;
    QStringList DlgFilters; // the display texts, one per filter
    int16_t DlgFilterIndex = 0;
    ui::ListBox* List1;
    ui::CommandButton *OKButton, *CancelButton;

protected:
    void Form_Load() override;
    void Form_Activate() override;
    void Form_Resize() override;
    void Form_Unload(int& cancel) override;

private:
    void choose();
};

// dlgLock ("Sperren") and dlgUnlock ("Entsperren").
class dlgComment : public ui::Form {
public:
    explicit dlgComment(bool unlock);
    int32_t DlgResult = 2;
    QString DlgTitle, DlgText;
    ui::Label* Label1;
    ui::TextBox* Text1;
    ui::CommandButton *OKButton, *CancelButton;

protected:
    void Form_Load() override;
    void Form_Activate() override;
    void Form_Resize() override;
    void Form_Unload(int& cancel) override;
};

class dlgReplace : public ui::Form {
public:
    dlgReplace();
    int32_t DlgResult = 2;
    ui::Label *Label1, *Label2, *Label3;
    ui::ComboBox* Combo1;
    ui::TextBox *Text1, *Text2;
    ui::CommandButton *OKButton, *CancelButton;
    const QStringList& ColumnNames() const { return names_; }

protected:
    void Form_Load() override;
    void Form_Activate() override;
    void Form_Resize() override;
    void Form_Unload(int& cancel) override;

private:
    void Combo1_Click();
    void OKButton_Click();
    QStringList names_;
    rt::Variant grid_;
};

// The value the job field holds once the replace dialog's text is assigned
// to it: Null for an empty text; a decimal comma of a number field read as
// the point ("12,5"); then converted by the field's type as Jet converts on
// assignment (dao::ConvertForField: whole numbers rounded half to even, a
// text that is no number refused with error 3421).
rt::Variant ReplaceValue(const QString& value, const dao::Field& field);

} // namespace Wistral
