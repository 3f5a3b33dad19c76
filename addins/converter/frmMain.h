#pragma once
// The converter window: one check box per target format; the box of the
// source's own format is disabled. OK converts into the checked formats.
#include <QString>
#include <QStringList>

#include "platform/ui/Form.h"

namespace ui {
class CheckBox;
class CommandButton;
} // namespace ui

namespace Ferrant {

// The formats in the order of the window's boxes.
const QStringList& Formats();

class frmMain : public ui::Form {
public:
    frmMain();

    bool RetVal() const { return retVal_; }
    void SetRetVal(bool v) { retVal_ = v; }

    ui::CheckBox* Check1[10];
    ui::CommandButton* Command1[2];

    void Command1_Click(int index);
    // The captions of the enabled, checked boxes joined by ";".
    QString CheckedFormats() const;

protected:
    void Form_Load() override;

private:
    bool retVal_ = false;
};

} // namespace Ferrant
