/*
 * Declares three forms built on ui::Form: a find box and an options box that each keep a reference
 * to a Session and a pointer to the Box1 window they act on, and an about box that takes only its
 * owning widget. The controls are public pointers under their designer names. The inline handlers
 * either unload the form or enable Text1 exactly while Check3's value is 1.
 */
#pragma once
// Dostwin's dialogs: find (Such_box), options (Prop_box) and the about box
// (Info_box), laid out in twips as designed.
#include "compare/Session.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Form.h"

namespace dostwin {

class Box1;

class Such_box : public ui::Form {
    Q_OBJECT
public:
    Such_box(Session& ss, Box1* window);
    void Command1_Click(); // find next
    void Command2_Click() { Unload(); }
    ui::Frame* Frame1;
    ui::TextBox* Text1;
    ui::CommandButton* Command1;
    ui::CommandButton* Command2;

private:
    // Only a reference is kept, so the Session passed to the constructor must outlive the dialog.
    Session& ss_;
    Box1* w_;
};

class Prop_box : public ui::Form {
    Q_OBJECT
public:
    Prop_box(Session& ss, Box1* window);
    void Check3_Click() { Text1->setEnabled(Check3->Value() == 1); }
    void Combo1_Click();
    void Command1_Click(); // OK
    void Command2_Click(); // Save
    void Command3_Click() { Unload(); }
    ui::CheckBox* Check1;
    ui::CheckBox* Check2;
    ui::CheckBox* Check3;
    ui::TextBox* Text1;
    ui::CheckBox* Check4;
    ui::ComboBox* Combo1;
    ui::Label* Label1;
    ui::CommandButton* Command1;
    ui::CommandButton* Command2;
    ui::CommandButton* Command3;

private:
    void take();
    Session& ss_;
    Box1* w_;
};

class Info_box : public ui::Form {
    Q_OBJECT
public:
    explicit Info_box(QWidget* owner);
    ui::Label* Picture1;
    ui::Label* Label5;
    ui::Label* Label4;
    ui::CommandButton* Command1;
};

} // namespace dostwin
