#pragma once
// The settings dialog shell of the import add-ins: a command bar and a
// property list over the add-in's own settings file (GetIniFile). The owner
// supplies the rows (and may add commands and a row-button action); the
// shell loads and saves the values by row key "<section>_<key>", opens
// another settings file and keeps its layout.
//
// Values: yes/no rows "-1"/"0" (read: leading number not 0), number rows in
// the invariant form with a blank before a non-negative number, all others
// as text; every listed key is written, empty ones as "key=".
#include <QList>
#include <QString>
#include <functional>

#include "lib/mdlDockStudioXPAddIn.h"
#include "platform/ui/Form.h"

namespace ui {
class DockStudio;
class PropertiesList;
class PropertyItem;
} // namespace ui

class frmErpConfig : public ui::Form {
public:
    struct Spec {
        // Toolbar commands; the shell handles "ErpOpen", "RecordSave", "Exit".
        QList<mdlDockStudioXP::DsXpCommandSpec> commands = DefaultCommands();
        // Adds the rows to the cleared list (drawing is off meanwhile).
        std::function<void(frmErpConfig&)> rowsLoad;
        // The user pressed a row's button.
        std::function<void(frmErpConfig&, ui::PropertyItem&)> rowButton;
        // A command the shell does not handle; true when handled.
        std::function<bool(frmErpConfig&, const QString&)> command;
    };
    static QList<mdlDockStudioXP::DsXpCommandSpec> DefaultCommands();

    explicit frmErpConfig(Spec spec, QWidget* owner = nullptr);

    // 0, or -1 after a save or after another settings file was opened.
    int16_t RetVal() const { return retVal_; }
    void SetRetVal(int16_t v) { retVal_ = v; }

    // A row with its caption (Item) and description (Msg) from resource keys.
    ui::PropertyItem& AddRow(const QString& key, const QString& captionKey, const QString& descriptionKey, int kind);

    void DockStudio1_CommandClick(const QString& key);
    void IDsXpPropertiesListLoad();
    void ValuesLoad();
    void ValuesSave();
    void ErpOpen();

    ui::DockStudio* DockStudio1;
    ui::PropertiesList* PropertiesList1;

protected:
    void Form_Load() override;
    void Form_Unload(int& cancel) override;

private:
    Spec spec_;
    int16_t retVal_ = 0;
};
