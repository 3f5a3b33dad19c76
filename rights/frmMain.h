#pragma once
// Hobrisk's main window: the groups with their users in the first property
// list, the categories, actions and relation items with the rights of the
// selected group in the second; loads and saves the rights database.
#include <QString>
#include <memory>

#include "platform/rt/Variant.h"
#include "platform/ui/Form.h"
#include "rights/clsRights.h"

class clsPicClip;

namespace ui {
class DockStudio;
class DsCommand;
class PropertyNode;
class PropertyTreeList;
class PropertyTreeModel;
class SSSplitter;
} // namespace ui

class QPixmap;

namespace rights {

// A cell of the picture strip with its background clear.
QPixmap StripCell(clsPicClip& strip, int cell);

class frmMain : public ui::Form {
    Q_OBJECT
public:
    frmMain();
    ~frmMain() override;

    ui::DockStudio* DockStudio1 = nullptr;
    ui::SSSplitter* SSSplitter1 = nullptr;
    ui::PropertyTreeList* PropertiesList1 = nullptr;
    ui::PropertyTreeList* PropertiesList2 = nullptr;

    // [Configuration] DbName with its macros expanded; the let writes it.
    QString DbName();
    void SetDbName(const QString& name);
    int16_t OpenRecordsetOptions() const;
    bool Loading() const { return loading_; }
    void SetLoading(bool b) { loading_ = b; }
    bool Modified() const { return modified_; }
    // False after a load that failed (or before the first): Save refuses.
    bool Loaded() const { return loaded_; }
    const clsActions& Actions() const { return *actions_; }

    void PropertiesListsLoad();
    void PropertiesListsSave();

    void AddGroup();
    void AddUser();
    void RemoveGroupUser();
    void RemoveActionValue();
    void PropertyListItemFind(int16_t iPropertyList, bool bFindNext);
    int16_t PropertyItemTagGroupValue(const QString& sKey, const QString& sGroupName);
    void SetPropertyItemTagGroupValue(const QString& sKey, const QString& sGroupName, int16_t vNewValue);
    void PropertyItemTagGroupRemove(const QString& sKey, const QString& sGroupName);

    void PropertiesList1_SelChange(ui::PropertyNode& item);
    void PropertiesList2_ValueChange(ui::PropertyNode& item, rt::Variant& newValue);
    void DockStudio1_CommandClick(const QString& key);

    // The editors of the action and category tables; the command "Category"
    // follows EditMode.
    void ActionShow();
    void CategoryShow();
    void CategoryCommandEnable();

protected:
    void Form_Load() override;
    void Form_QueryUnload(int& cancel, int unloadMode) override;
    void Form_Unload(int& cancel) override;

private:
    void IDsXpCommandBarLoad();
    void fitSplitter();
    void loadLayout();
    void saveLayout();
    // Offers the save of unsaved list edits (before another load).
    void saveBeforeReload();
    void clearLists();
    // The caption's resource text, or the window's name when it is empty.
    QString caption() const;
    int PropertyListItemIndex(ui::PropertyTreeModel& list, const QString& key);
    QString PropertyItemGroupName(ui::PropertyNode* item);
    void showEditMenu();

    int16_t editMode_ = 0;
    QString dbName_;
    QString findText_;
    bool loading_ = false;
    bool modified_ = false;
    bool loaded_ = false;
    std::unique_ptr<clsActions> actions_;
    std::unique_ptr<clsPicClip> pic_;
};

} // namespace rights
