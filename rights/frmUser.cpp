/*
 * Runs a fixed-size dialog that edits a user name and a password, with one label and text box per
 * field and two buttons. The caller sets user_ and password_ before showing it; Form_Load restores
 * the saved position, translates the captions, fills both boxes from those values and runs the
 * enable check. Form_Activate selects the whole password when a name is preset. The first button
 * copies the trimmed texts back and sets retVal_ before unloading, the second only unloads, and
 * Form_Unload saves the position.
 */
#include "rights/frmUser.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>

#include "lib/TrappedError.h"
#include "lib/mdlForm.h"
#include "platform/ui/Controls.h"

namespace rights {

frmUser::frmUser(QWidget* owner) : ui::Form(QStringLiteral("frmUser"), owner) {
    SetSizable(false);
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(12, 12, 12, 12);
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(8);
    // Index 0 is the name row and index 1 the password row; each box passes its own index to
    // Text1_Change.
    for (int i = 0; i < 2; ++i) {
        Label1[i] = new ui::Label(this, QStringLiteral("Label1"), i);
        Text1[i] = new ui::TextBox(this, QStringLiteral("Text1"), i);
        Text1[i]->setMinimumWidth(220);
        grid->addWidget(Label1[i], i, 0);
        grid->addWidget(Text1[i], i, 1);
        connect(Text1[i], &ui::TextBox::Change, this, [this, i] { Text1_Change(i); });
    }
    // The password never shows.
    if (auto* e = qobject_cast<QLineEdit*>(Text1[1]->Editor())) e->setEchoMode(QLineEdit::Password);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    for (int i = 0; i < 2; ++i) {
        Command1[i] = new ui::CommandButton(this, QStringLiteral("Command1"), i);
        Command1[i]->setMinimumWidth(90);
        buttons->addWidget(Command1[i]);
        connect(Command1[i], &QPushButton::clicked, this, [this, i] { Command1_Click(i); });
    }
    // The first button is the default and the second the cancel button.
    Command1[0]->SetDefault(true);
    Command1[1]->SetCancel(true);
    grid->addLayout(buttons, 2, 0, 1, 2);
    // The tab order is set on the inner editors, since they take the focus: name, password, OK,
    // Cancel.
    setTabOrder(Text1[0]->Editor(), Text1[1]->Editor());
    setTabOrder(Text1[1]->Editor(), Command1[0]);
    setTabOrder(Command1[0], Command1[1]);
    // The dialog is at least 340 pixels wide, takes its height from the layout, and cannot be
    // resized.
    setFixedSize(sizeHint().expandedTo(QSize(340, 0)));
}

void frmUser::Form_Load() {
    try {
        // retVal_ is reset on each load, so closing in any way other than through OK reports
        // false.
        retVal_ = false;
        mdlForm::LoadFormPosition(*this, {}, {true, true});
        mdlForm::TranslateFormNamed(*this);
        Text1[0]->SetText(user_);
        Text1[1]->SetText(password_);
        QApplication::processEvents();
        // This sets the button's state even when filling the boxes raised no Change.
        Text1_Change(0);
    } catch (const std::exception& e) { lib::ShowTrappedError(e, QStringLiteral("Form_Load")); }
}

void frmUser::Form_Activate() {
    try {
        // Without a preset name the focus stays where the tab order puts it; with one, the whole
        // password is selected so that typing replaces it.
        if (user_.isEmpty()) return;
        Text1[1]->setFocus();
        Text1[1]->SetSelStart(0);
        Text1[1]->SetSelLength(static_cast<int>(Text1[1]->Text().size()));
    } catch (...) {}
}

void frmUser::Text1_Change(int) {
    try {
        // Both fields must hold text that is not blank; a name of "  " keeps OK disabled.
        Command1[0]->setEnabled(!Text1[0]->Text().trimmed().isEmpty() && !Text1[1]->Text().trimmed().isEmpty());
    } catch (...) {}
}

void frmUser::Command1_Click(int index) {
    try {
        if (index == 0) {
            // Command1_Click is public, so a call while OK is disabled must not accept the input.
            if (!Command1[0]->isEnabled()) return;
            // The stored values are trimmed, so " bob " comes back as "bob".
            user_ = Text1[0]->Text().trimmed();
            password_ = Text1[1]->Text().trimmed();
            retVal_ = true;
        }
        // Both buttons close the dialog; only index 0 sets retVal_.
        Unload();
    } catch (const std::exception& e) { lib::ShowTrappedError(e, QStringLiteral("Command1_Click")); }
}

void frmUser::Form_Unload(int&) {
    try {
        mdlForm::SaveFormPosition(*this, {}, mdlForm::PlacementStore::Layout, {true, true});
    } catch (const std::exception& e) { lib::ShowTrappedError(e, QStringLiteral("Form_Unload")); }
}

} // namespace rights
