/*
 * Shows a fixed-size picker of machine names read from the MACHINE table of the given job
 * database. Form_Load sets the texts from resource keys, restores the position, fills the list and
 * preselects the machine given through SetMachine, or else the first entry. OK stores the combo
 * text and closes with RetVal true only when that text is not empty; Cancel closes with RetVal
 * left false. The caller reads Machine and RetVal after ShowModal returns.
 */
#include "lib/frmErpMachine.h"

#include <QGridLayout>

#include "lib/TrappedError.h"
#include "lib/clsResStrs.h"
#include "lib/mdlForm.h"
#include "lib/mdlProperties.h"
#include "platform/rt/Variant.h"
#include "platform/ui/Controls.h"
#include "platform/ui/DropDown.h"

frmErpMachine::frmErpMachine(dao::DatabasePtr db, QWidget* owner)
    : ui::Form(QStringLiteral("frmErpMachine"), owner), db_(std::move(db)) {
    SetSizable(false);
    auto* lay = new QGridLayout(this);
    lay->setContentsMargins(10, 10, 10, 10);
    lay->setHorizontalSpacing(8);
    lay->setVerticalSpacing(10);
    SSDBCombo1 = new ui::SSDBCombo(this, QStringLiteral("SSDBCombo1"));
    SSDBCombo1->setMinimumWidth(240);
    lay->addWidget(SSDBCombo1, 0, 0, 1, 2);
    for (int i = 0; i < 2; ++i) {
        Command1[i] = new ui::CommandButton(this, QStringLiteral("Command1"), i);
        Command1[i]->setMinimumWidth(100);
        lay->addWidget(Command1[i], 1, i);
        QObject::connect(Command1[i], &QPushButton::clicked, this, [this, i] { Command1_Click(i); });
    }
    // OK is the default button and Cancel the cancel button, so Enter confirms and Escape closes.
    Command1[0]->SetDefault(true);
    Command1[1]->SetCancel(true);
    setFixedSize(280, 90);
}

void frmErpMachine::Form_Load() {
    try {
        clsResStrs& res = clsResStrs::Shared();
        SetCaption(res.Item(QStringLiteral("2830")));
        Command1[0]->SetCaption(res.Item(QStringLiteral("62")));
        Command1[1]->SetCaption(res.Item(QStringLiteral("63")));
        mdlForm::LoadFormPosition(*this);
        fillList();
        // A preset machine is shown as text even when it is not in the list.
        if (!machine_.isEmpty())
            SSDBCombo1->SetText(machine_);
        else if (SSDBCombo1->Rows() > 0)
            SSDBCombo1->setCurrentIndex(0);
    } catch (const std::exception& e) { lib::ShowTrappedError(e, QStringLiteral("Form_Load")); }
}

void frmErpMachine::fillList() {
    SSDBCombo1->RemoveAll();
    // Without a database the list stays empty.
    if (!db_) return;
    auto rs = db_->OpenRecordset(QStringLiteral("SELECT machine FROM MACHINE ORDER BY machine"), dao::dbOpenForwardOnly,
                                 mdlProperties::GetOpenRecordsetOptions());
    while (!rs->EOF_()) {
        // A null machine value is added as an empty entry.
        SSDBCombo1->AddItem(rt::CStr(rt::Nz(rs->Fields(0).Value())));
        rs->MoveNext();
    }
    rs->Close();
}

void frmErpMachine::Command1_Click(int index) {
    try {
        if (index == 0) {
            machine_ = SSDBCombo1->Text();
            // With empty text the dialog simply stays open, and RetVal stays false.
            if (machine_.isEmpty()) return;
            retVal_ = true;
            Unload();
        } else {
            Unload();
        }
    } catch (const std::exception& e) { lib::ShowTrappedError(e, QStringLiteral("Command1_Click")); }
}

void frmErpMachine::Form_Unload(int&) {
    try {
        mdlForm::SaveFormPosition(*this);
    } catch (const std::exception& e) { lib::ShowTrappedError(e, QStringLiteral("Form_Unload")); }
}
