#pragma once
// The machine picker of the import add-ins: the machines of the job
// database's MACHINE table in a list; OK with a non-empty machine confirms.
#include <QString>

#include "platform/dao/Dao.h"
#include "platform/ui/Form.h"

namespace ui {
class CommandButton;
class SSDBCombo;
} // namespace ui

class frmErpMachine : public ui::Form {
public:
    // db: the add-in's open job database (nullptr: an empty list).
    explicit frmErpMachine(dao::DatabasePtr db, QWidget* owner = nullptr);

    QString Machine() const { return machine_; }
    void SetMachine(const QString& m) { machine_ = m; }
    bool RetVal() const { return retVal_; }
    void SetRetVal(bool b) { retVal_ = b; }

    ui::SSDBCombo* SSDBCombo1;
    ui::CommandButton* Command1[2];
    void Command1_Click(int index);

protected:
    void Form_Load() override;
    void Form_Unload(int& cancel) override;

private:
    void fillList();
    dao::DatabasePtr db_;
    QString machine_;
    bool retVal_ = false;
};
