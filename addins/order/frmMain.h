#pragma once
// The machine order window: one NC file of each job selected in the host's
// grid in a tree that the user puts into the machine's order (drag and
// drop, Delete), the file extension, output folder, name prefix and digit
// count in an options panel, the next free order name; OK writes the order
// description file and calls the order generator, closing on its success.
#include <QString>

#include "platform/ui/Form.h"
#include "platform/ui/Tree.h"

namespace ui {
class CommandButton;
class ComboBox;
class Label;
class TextBox;
} // namespace ui

namespace Brekkon {

class frmMain : public ui::Form {
public:
    frmMain();

    bool RetVal() const { return retVal_; }
    void SetRetVal(bool v) { retVal_ = v; }

    ui::Label* Label1[4];
    ui::TextBox* Text1[4];
    ui::ComboBox* Combo1;
    ui::CommandButton* Command1[4];
    ui::SSTree* SSTree1;
    ui::CommandButton* OKButton;
    ui::CommandButton* CancelButton;

    void Command1_Click(int index);
    void OKButton_Click();
    void CancelButton_Click();
    void LoadNcFiles();
    void GetNewNcFileName();
    bool OptionsShown() const { return optionsShown_; }

    // The tree's events.
    void SSTree1_MouseDown(int button, const QPoint& at);
    void SSTree1_DragOver(const ui::SSNode& target);
    void SSTree1_DragDrop(const ui::SSNode& source, const ui::SSNode& target);
    void SSTree1_KeyDown(int& keyCode);

protected:
    void Form_Load() override;
    void Form_Resize() override;
    void Form_Unload(int& cancel) override;

private:
    void showOptions(bool on);
    void addEntry(const QString& path);
    ui::SSNode selectedEntry() const;

    bool retVal_ = false;
    bool optionsShown_ = true;
    double topRow0_ = 0, topRow3_ = 0;
    bool dragging_ = false;
    ui::SSNode dragged_;
    int nextKey_ = 0;
};

} // namespace Brekkon
