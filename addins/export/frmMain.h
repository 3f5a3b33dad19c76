#pragma once
// The export window: the settings list of target database, export name,
// machine, options, the selected files and the job's values; OK saves the
// settings to [Config] and exports, closing only on success.
#include <QString>

#include "platform/rt/Variant.h"
#include "platform/ui/Form.h"

namespace ui {
class CommandButton;
class PropertiesList;
class PropertyItem;
} // namespace ui

namespace Norvik {

class frmMain : public ui::Form {
public:
    frmMain();

    ui::PropertiesList* PropertiesList1;
    ui::CommandButton* Command1[2];

    void IDsXpPropertiesListLoad();
    void PropertiesList1_Change(ui::PropertyItem& item);
    void PropertiesList1_ItemAction(ui::PropertyItem& item);
    void Command1_Click(int index);

    QString GetTargetDatabase() const;
    QString GetNewTargetName(const QString& name) const;
    void CheckTargetFilename(const QString& name);

protected:
    void Form_Load() override;
    void Form_Resize() override;
    void Form_Unload(int& cancel) override;

private:
    ui::PropertyItem& item(const QString& key) const;
    void databaseChanged();
    void machineChanged(const QString& machine);
};

} // namespace Norvik
