#pragma once
// The comparison window: both files side by side on aligned rows, one scroll
// bar for both panes, toolbar commands, Edit and Save as per pane, NC mode.
#include <QPointer>

#include "compare/Session.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Form.h"
#include "platform/ui/RichTextBox.h"
#include "platform/ui/ScrollBar.h"
#include "platform/ui/Toolbar.h"

namespace dostwin {

class Prop_box;

// Positions of the resize layout, in twips.
struct PaneLayout {
    int paneWidth = 0;   // PW
    int paneHeight = 0;  // PH
    int rightColumn = 0; // X2
};
// For an outer size at least 6000 x 6000 and the content top.
PaneLayout LayoutFor(double outerHeight, double outerWidth, int contentTop);

class Box1 : public ui::Form {
    Q_OBJECT
public:
    explicit Box1(Session& ss);
    ~Box1() override;

    void LayoutWindow();
    void SetupToolbar();
    void Form_Resize() override;
    void Scroll_Bar(int iVal);
    void CompareFiles();
    void GotoDifference(int direction);
    void SelectFont();
    void ShowSplash();
    // Toolbar command by key; other keys do nothing.
    void Toolbar1_ButtonClick(const QString& key);
    void OpenFiles();
    void ExitProgram();
    int ContentTop() const { return contentTop_; }
    const PaneLayout& CurrentLayout() const { return layout_; }

    ui::Toolbar* Toolbar1;
    ui::CheckBox* Check1;
    ui::TextBox* Text5;
    ui::CommandButton* Command1;
    ui::CommandButton* Command2;
    ui::CommandButton* Command3;
    ui::CommandButton* Command4;
    ui::TextBox* Text3;
    ui::TextBox* Text4;
    ui::RichTextBox* Text1;
    ui::RichTextBox* Text2;
    ui::VScrollBar* VScroll1;
    ui::StatusBar* StatusBar1;
    ui::Timer* Timer1;

    void Command1_Click() { toggleEdit(0); }
    void Command2_Click() { toggleEdit(1); }
    void Command3_Click() { saveAs(0); }
    void Command4_Click() { saveAs(1); }
    void Check1_Click();
    void Text_DblClick(int pane);

protected:
    void Form_Unload(int& cancel) override;

private:
    void toggleEdit(int pane);
    void saveAs(int pane);
    void paneScrolled(int pane, int row);
    void applyPaneFont();
    Session& ss_;
    int contentTop_ = 1080;
    PaneLayout layout_;
    bool syncing_ = false;
    bool settingsWritten_ = false;
    QPointer<Prop_box> props_;
    QPointer<ui::Form> splash_;
};

} // namespace dostwin
