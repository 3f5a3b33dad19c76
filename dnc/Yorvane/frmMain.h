#pragma once
// Yorvane's window: the machine targets of Yorvane.txt in a grid, Send and
// Cancel, the machine list editor and help commands.
#include "platform/ui/Controls.h"
#include "platform/ui/Form.h"
#include "platform/ui/Grid.h"

namespace yorvane {

class frmMain : public ui::Form {
    Q_OBJECT
public:
    frmMain();

    // Sends the job's files (or the one file) to the target of the current
    // row; true when the run ended normally, also when nothing was sent.
    bool Export();

    ui::SSDBGrid* SSDBGrid1;
    ui::CommandButton* Command1[2];
    ui::MenuItem* mnuFile;
    ui::MenuItem* mnuFileItem[2];
    ui::MenuItem* mnuHelp;
    ui::MenuItem* mnuHelpItem[1];

    void Command1_Click(int index);
    void mnuFileItem_Click(int index);
    void mnuHelpItem_Click(int index);

protected:
    void Form_Load() override;
    void Form_Resize() override;
    void Form_QueryUnload(int& cancel, int unloadMode) override;
    void Form_Unload(int& cancel) override;

private:
    void WindowPositionLoad();
    void WindowPositionSave();
    void GridLayoutLoad();
    void GridLayoutSave();
    void GridPositionSave();
    void MachineListLoad();
    void MachineListEdit();
    QString CurrentCell(const QString& column) const;
};

} // namespace yorvane
