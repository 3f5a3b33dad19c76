#pragma once
// A property list whose items form a tree: every item has a key (found in
// constant time, without regard to case), a caption, a value type (8 text,
// 11 yes/no, 105 one of its choices), a value, a description, a kind code of
// the program's, an object tag and the flags visible, expanded, selected.
// An item added under a parent becomes that parent's first child.
//
// PropertyTreeModel holds the items without any painting, so the programs'
// list logic runs and is tested headless; PropertyTreeList shows a model in
// two columns "name" and "value" and turns the user's gestures into the
// model's notifications. Positions count from 1 in display (pre-)order.
#include <QHash>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/rt/Variant.h"
#include "platform/ui/Control.h"

class QTreeWidget;
class QTreeWidgetItem;

namespace ui {

class PropertyTreeModel;

enum PropertyValueType : int { ptText = 8, ptYesNo = 11, ptChoice = 105 };

class PropertyNode {
public:
    const QString& Key() const { return key_; }
    const QString& Caption() const { return caption_; }
    void SetCaption(const QString& c);
    int ValueType() const { return valueType_; }
    const rt::Variant& Value() const { return value_; }
    // From code: raises no value-change notification.
    void SetValue(const rt::Variant& v);
    const QString& Description() const { return description_; }
    void SetDescription(const QString& d);
    int Kind() const { return kind_; }
    PropertyNode* Parent() const; // nullptr for a top-level item
    int ChildCount() const { return static_cast<int>(children_.size()); }
    PropertyNode& Child(int i) const; // from 0; error 9 out of range

    struct Choice {
        QString text;
        int16_t value;
    };
    const std::vector<Choice>& Choices() const { return choices_; }
    void AddChoice(const QString& text, int16_t value);
    // The display text of the value: a choice's text, "X"/"-" (the list's
    // yes/no texts) or the text.
    QString ValueText() const;

    const rt::ObjectPtr& Tag() const { return tag_; }
    void SetTag(rt::ObjectPtr t) { tag_ = std::move(t); }

    bool Visible() const { return visible_; }
    void SetVisible(bool b);
    bool Expanded() const { return expanded_; }
    void SetExpanded(bool b);
    bool Selected() const;
    // True when every parent is expanded and the item itself is visible.
    bool OnView() const;

private:
    friend class PropertyTreeModel;
    friend class PropertyTreeList;
    PropertyTreeModel* model_ = nullptr;
    PropertyNode* parent_ = nullptr;
    std::vector<std::unique_ptr<PropertyNode>> children_;
    QString key_, caption_, description_;
    int valueType_ = ptText;
    int kind_ = 0;
    rt::Variant value_;
    std::vector<Choice> choices_;
    rt::ObjectPtr tag_;
    bool visible_ = true, expanded_ = true;
    int pos_ = 0;                     // display position, valid while the order is
    QTreeWidgetItem* view_ = nullptr; // owned by the view
};

class PropertyTreeModel {
public:
    PropertyTreeModel();
    ~PropertyTreeModel();
    PropertyTreeModel(const PropertyTreeModel&) = delete;
    PropertyTreeModel& operator=(const PropertyTreeModel&) = delete;

    // Error 457 for a key the list holds, error 35601 for a parent key it
    // lacks. Without a parent the item goes last, with one it goes first.
    PropertyNode& Add(const QString& key, const QString& caption, int valueType, const rt::Variant& value,
                      const QString& description, int kind, const QString& parentKey = {});
    void Clear();
    int Count() const { return static_cast<int>(byKey_.size()); }
    PropertyNode& Item(int position) const; // from 1; error 9 out of range
    PropertyNode* Find(const QString& key) const;
    PropertyNode& Item(const QString& key) const; // error 35601 for a missing key
    int Position(const PropertyNode& n) const;
    // Removes the item with its children.
    void Remove(PropertyNode& n);
    void Remove(int position) { Remove(Item(position)); }
    void Remove(const QString& key) { Remove(Item(key)); }
    int TopCount() const { return root_.ChildCount(); }
    PropertyNode& Top(int i) const { return root_.Child(i); }
    // Moves an item under a new parent (first child); nullptr = top level.
    void Move(PropertyNode& n, PropertyNode* newParent);

    PropertyNode* Selected() const { return selected_; }
    // From code: raises no selection notification.
    void Select(PropertyNode* n);

    // Views hold their repaint while an update is open (nested).
    void BeginUpdate();
    void EndUpdate();
    bool Updating() const { return updates_ > 0; }

    // Texts of yes/no values, the password character of text values.
    QString yesText = QStringLiteral("X"), noText = QStringLiteral("-");
    QChar passwordChar;
    // The list's own tag text.
    QString tag;

    // Notifications of the user's gestures (the view and window scripts
    // raise them through the User* calls below).
    std::function<void(PropertyNode&)> selChange;
    std::function<void(PropertyNode&, rt::Variant& newValue)> valueChange;
    std::function<void(PropertyNode&, bool& cancel)> dragStart;
    std::function<void(PropertyNode& dragged, PropertyNode& target, bool& cancel)> drop;
    std::function<void(PropertyNode&, QString& text)> displayText;

    // The user selects an item.
    void UserSelect(PropertyNode& n);
    // The user enters a value: the value-change notification may change it,
    // then the item takes it.
    void UserSetValue(PropertyNode& n, rt::Variant value);
    // The user drags an item onto another: a top-level target takes it as
    // its child, any other target's parent does; false when refused.
    bool UserDrop(PropertyNode& dragged, PropertyNode& target);

    // The view's link (one view per model).
    struct Listener {
        virtual ~Listener() = default;
        virtual void structureChanged() = 0;
        virtual void nodeAdded(PropertyNode& n) = 0;
        virtual void nodeRemoving(PropertyNode& n) = 0;
        virtual void nodeChanged(PropertyNode& n) = 0;
        virtual void selectionChanged() = 0;
        virtual void updateEnded() = 0;
    };
    void SetListener(Listener* l) { listener_ = l; }

private:
    friend class PropertyNode;
    friend class PropertyTreeList;
    void order() const;
    void structure();
    void changed(PropertyNode& n);
    void unlink(PropertyNode& n);
    PropertyNode root_;
    QHash<QString, PropertyNode*> byKey_;
    mutable std::vector<PropertyNode*> order_;
    mutable bool orderValid_ = true;
    PropertyNode* selected_ = nullptr;
    Listener* listener_ = nullptr;
    int updates_ = 0;
};

// The list on screen. Window scripts on PropertiesList1:<key>: `select`,
// `type` (text values), `check` 1/0 (yes/no), `choose` <choice text>,
// `drop` <target key>, `print` (the value text as shown).
class PropertyTreeList : public QWidget, public Control, private PropertyTreeModel::Listener {
    Q_OBJECT
public:
    PropertyTreeList(QWidget* parent, const QString& name, int index = -1);
    ~PropertyTreeList() override;

    PropertyTreeModel& Model() { return model_; }
    // Header text by key "name" or "value".
    QString ColumnHeaderText(const QString& key) const;
    void SetColumnHeaderText(const QString& key, const QString& text);
    // Column width by key, in twips.
    double ColumnWidth(const QString& key) const;
    void SetColumnWidth(const QString& key, double twips);
    bool AllowDrag() const { return allowDrag_; }
    void SetAllowDrag(bool b);
    // Brings the item into view.
    void EnsureVisible(PropertyNode& n);
    // Repaints from the model.
    void Refresh();

    Q_INVOKABLE QStringList UiScript(const QString& verb, const QString& item, const QStringList& args);

signals:
    // The right mouse button and its position in the list.
    void MouseUp(int button, int shift, int x, int y);

protected:
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    void structureChanged() override;
    void nodeAdded(PropertyNode& n) override;
    void nodeRemoving(PropertyNode& n) override;
    void nodeChanged(PropertyNode& n) override;
    QTreeWidgetItem* makeItem(PropertyNode& n);
    void forget(PropertyNode& n);
    void selectionChanged() override;
    void updateEnded() override;
    void rebuild();
    void show(PropertyNode& n);
    void startEdit(PropertyNode& n);
    PropertyNode* nodeOf(QTreeWidgetItem* it) const;
    PropertyTreeModel model_;
    QTreeWidget* tree_;
    QString headerKeys_[2] = {QStringLiteral("name"), QStringLiteral("value")};
    bool dirty_ = false, syncing_ = false, allowDrag_ = false;
    PropertyNode* dragged_ = nullptr;
};

} // namespace ui
