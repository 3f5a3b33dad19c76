/*
 * Keeps a tree of keyed property items and shows it in a two-column tree widget. PropertyNode
 * holds one item's data and reports each change to its owning PropertyTreeModel. The model owns
 * the nodes through their parents' children vectors, indexes them by rt::TextKey, and builds
 * 1-based pre-order positions lazily. PropertyTreeList is the model's listener: it mirrors nodes
 * into QTreeWidgetItems, either one at a time or by a full rebuild once marked dirty. It also
 * sends clicks, keys, drags and script verbs back through the model's User* calls, while syncing_
 * keeps the widget's own signals from echoing back.
 */
#include "platform/ui/PropertyTree.h"

#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "platform/rt/Error.h"
#include "platform/rt/Text.h"
#include "platform/ui/FormScript.h"
#include "platform/ui/Twips.h"

namespace ui {

namespace {
// Raised by Add for a missing parent key and by Item(key) for a missing key.
constexpr int errElementNotFound = 35601;

// Reads back the node pointer that makeItem stored as a quintptr in column 0's UserRole data; a
// null item gives nullptr. The pointer is only meaningful while the view is not dirty, which is
// why callers go through nodeOf.
PropertyNode* nodeData(QTreeWidgetItem* it) {
    return it ? reinterpret_cast<PropertyNode*>(it->data(0, Qt::UserRole).value<quintptr>()) : nullptr;
}
} // namespace

// ---- items ------------------------------------------------------------------------------

void PropertyNode::SetCaption(const QString& c) {
    caption_ = c;
    // Only a node linked to a model notifies; Add sets fields before model_, so a new node raises
    // nothing.
    if (model_) model_->changed(*this);
}

void PropertyNode::SetValue(const rt::Variant& v) {
    // Normalizes by value type. Yes/no stores a bool, with empty or null becoming false. A choice
    // keeps empty, null or an empty string as "no choice" and converts anything else with ToInt to
    // an Integer. Text stores null as an empty string and anything else as its ToString.
    if (valueType_ == ptYesNo)
        value_ = rt::Variant(v.IsEmpty() || v.IsNull() ? false : v.ToBool());
    else if (valueType_ == ptChoice)
        value_ = v.IsEmpty() || v.IsNull() || (v.IsString() && v.RawString().isEmpty()) ? v : rt::Variant::Integer(v.ToInt());
    else
        value_ = v.IsNull() ? rt::Variant(QString()) : rt::Variant(v.ToString());
    if (model_) model_->changed(*this);
}

void PropertyNode::SetDescription(const QString& d) {
    description_ = d;
    if (model_) model_->changed(*this);
}

// Hides the model's internal root, so a top-level node, whose parent_ is root_, reports nullptr.
PropertyNode* PropertyNode::Parent() const { return parent_ && parent_->model_ && parent_ != &model_->root_ ? parent_ : nullptr; }

PropertyNode& PropertyNode::Child(int i) const {
    // Raises rt::errSubscript for i == ChildCount() or a negative i instead of reading past the
    // vector.
    if (i < 0 || i >= ChildCount()) rt::Raise(rt::errSubscript);
    return *children_[static_cast<size_t>(i)];
}

void PropertyNode::AddChoice(const QString& text, int16_t value) {
    choices_.push_back({text, value});
    if (model_) model_->changed(*this);
}

QString PropertyNode::ValueText() const {
    if (valueType_ == ptYesNo) {
        const bool on = !value_.IsEmpty() && !value_.IsNull() && value_.ToBool();
        // A node without a model falls back to fixed "X"/"-"; a linked node uses the model's
        // yesText/noText.
        return model_ ? (on ? model_->yesText : model_->noText) : (on ? QStringLiteral("X") : QStringLiteral("-"));
    }
    if (valueType_ == ptChoice && !value_.IsEmpty() && !value_.IsNull()) {
        // An empty-string choice value means no choice and shows nothing. Otherwise the first
        // choice with an equal value wins; with no match, control falls through and, for example,
        // value 7 shows the text of 7.
        if (value_.IsString() && value_.RawString().isEmpty()) return {};
        const int16_t v = value_.ToInt();
        for (const Choice& c : choices_)
            if (c.value == v) return c.text;
    }
    return value_.IsEmpty() || value_.IsNull() ? QString() : value_.ToString();
}

void PropertyNode::SetVisible(bool b) {
    // Unchanged values return early so no nodeChanged reaches the view.
    if (visible_ == b) return;
    visible_ = b;
    if (model_) model_->changed(*this);
}

void PropertyNode::SetExpanded(bool b) {
    if (expanded_ == b) return;
    expanded_ = b;
    if (model_) model_->changed(*this);
}

// The selection lives in the model as one pointer, so at most one node per model reports Selected.
bool PropertyNode::Selected() const { return model_ && model_->selected_ == this; }

bool PropertyNode::OnView() const {
    if (!visible_) return false;
    // Walks up with Parent(), which stops below root_, so the root's own flags are never
    // consulted.
    for (const PropertyNode* p = Parent(); p; p = p->Parent())
        if (!p->expanded_ || !p->visible_) return false;
    return true;
}

// ---- model ------------------------------------------------------------------------------

PropertyTreeModel::PropertyTreeModel() { root_.model_ = this; }
// root_ owns every node through unique_ptr children, so destroying the model frees them all.
PropertyTreeModel::~PropertyTreeModel() = default;

PropertyNode& PropertyTreeModel::Add(const QString& key, const QString& caption, int valueType, const rt::Variant& value,
                                     const QString& description, int kind, const QString& parentKey) {
    // Lookups use the normalized key, while key_ keeps the caller's spelling.
    const QString k = rt::TextKey(key);
    if (byKey_.contains(k)) rt::Raise(rt::errKeyExists);
    PropertyNode* parent = &root_;
    if (!parentKey.isEmpty()) {
        parent = Find(parentKey);
        if (!parent) rt::Raise(errElementNotFound, QStringLiteral("Element not found: %1").arg(parentKey));
    }
    auto n = std::make_unique<PropertyNode>();
    PropertyNode* raw = n.get();
    raw->key_ = key;
    raw->caption_ = caption;
    raw->valueType_ = valueType;
    raw->description_ = description;
    raw->kind_ = kind;
    raw->parent_ = parent;
    // Runs after valueType_ is set, since SetValue normalizes by type, and before model_ is set,
    // so no nodeChanged fires for a node the view has not yet seen.
    raw->SetValue(value); // model not set yet: no notification
    raw->model_ = this;
    // Top-level nodes append while children are inserted first. For example, adding B then C under
    // A gives the display order A, C, B.
    if (parent == &root_)
        parent->children_.push_back(std::move(n));
    else
        parent->children_.insert(parent->children_.begin(), std::move(n));
    byKey_.insert(k, raw);
    orderValid_ = false;
    // The listener hears of the node only after it is in both the tree and byKey_.
    if (listener_) listener_->nodeAdded(*raw);
    return *raw;
}

void PropertyTreeModel::Clear() {
    // The view is notified before the nodes are freed and again afterwards, so it ends up rebuilt
    // from the empty tree.
    if (listener_) listener_->structureChanged();
    selected_ = nullptr;
    root_.children_.clear();
    byKey_.clear();
    order_.clear();
    // An empty order is already correct, so no recount is needed.
    orderValid_ = true;
    tag.clear();
    if (listener_) listener_->structureChanged();
}

// Builds the pre-order with an explicit stack, pushing children in reverse so the first child pops
// first. For example, top items A (children C, B) and D give order A, C, B, D, and pos_ becomes 1
// to 4.
void PropertyTreeModel::order() const {
    if (orderValid_) return;
    order_.clear();
    order_.reserve(static_cast<size_t>(byKey_.size()));
    std::vector<const PropertyNode*> stack;
    for (auto it = root_.children_.rbegin(); it != root_.children_.rend(); ++it) stack.push_back(it->get());
    while (!stack.empty()) {
        auto* n = const_cast<PropertyNode*>(stack.back());
        stack.pop_back();
        order_.push_back(n);
        n->pos_ = static_cast<int>(order_.size());
        for (auto it = n->children_.rbegin(); it != n->children_.rend(); ++it) stack.push_back(it->get());
    }
    orderValid_ = true;
}

PropertyNode& PropertyTreeModel::Item(int position) const {
    order();
    // Positions are 1-based: 0 or Count()+1 raise rt::errSubscript.
    if (position < 1 || position > static_cast<int>(order_.size())) rt::Raise(rt::errSubscript);
    return *order_[static_cast<size_t>(position - 1)];
}

// Returns nullptr for an unknown key rather than raising.
PropertyNode* PropertyTreeModel::Find(const QString& key) const { return byKey_.value(rt::TextKey(key), nullptr); }

PropertyNode& PropertyTreeModel::Item(const QString& key) const {
    PropertyNode* n = Find(key);
    if (!n) rt::Raise(errElementNotFound, QStringLiteral("Element not found: %1").arg(key));
    return *n;
}

int PropertyTreeModel::Position(const PropertyNode& n) const {
    // Refreshes the order first, so pos_ is current.
    order();
    return n.pos_;
}

void PropertyTreeModel::unlink(PropertyNode& n) {
    // Recurses so every descendant leaves byKey_ and the selection before erase frees them,
    // leaving no stale pointers in either.
    for (auto& c : n.children_) unlink(*c);
    byKey_.remove(rt::TextKey(n.key_));
    if (selected_ == &n) selected_ = nullptr;
}

void PropertyTreeModel::Remove(PropertyNode& n) {
    if (n.model_ != this || &n == &root_) rt::Raise(rt::errInvalidCall);
    // The listener runs while n and its view item still exist, so the view can delete the matching
    // item.
    if (listener_) listener_->nodeRemoving(n);
    unlink(n);
    // A top-level node's parent_ is root_, so sib is always a real children vector.
    auto& sib = n.parent_->children_;
    for (auto it = sib.begin(); it != sib.end(); ++it)
        if (it->get() == &n) {
            sib.erase(it); // deletes n and its children
            break;
        }
    orderValid_ = false;
}

void PropertyTreeModel::Move(PropertyNode& n, PropertyNode* newParent) {
    PropertyNode* to = newParent ? newParent : &root_;
    // Walks from the destination up to root_: moving A under its own grandchild raises instead of
    // cutting the subtree loose.
    for (PropertyNode* p = to; p; p = p->parent_)
        if (p == &n) rt::Raise(rt::errInvalidCall, QStringLiteral("An item cannot go under itself"));
    // Moving to the current parent is a no-op and keeps the node's place among its siblings.
    if (n.parent_ == to) return;
    auto& sib = n.parent_->children_;
    std::unique_ptr<PropertyNode> keep;
    for (auto it = sib.begin(); it != sib.end(); ++it)
        if (it->get() == &n) {
            // keep holds ownership across the erase so the node is not destroyed while being
            // moved.
            keep = std::move(*it);
            sib.erase(it);
            break;
        }
    n.parent_ = to;
    // Same placement rule as Add: last at top level, first under a parent.
    if (to == &root_)
        to->children_.push_back(std::move(keep));
    else
        to->children_.insert(to->children_.begin(), std::move(keep));
    orderValid_ = false;
    // Keys do not change, so byKey_ stays valid; only the order and the view need rebuilding.
    structure();
}

void PropertyTreeModel::Select(PropertyNode* n) {
    selected_ = n;
    // During an update the view is not told; updateEnded restores the current item afterwards.
    if (listener_ && !updates_) listener_->selectionChanged();
}

void PropertyTreeModel::BeginUpdate() { ++updates_; }

void PropertyTreeModel::EndUpdate() {
    // An unbalanced EndUpdate is ignored rather than letting updates_ go negative.
    if (updates_ == 0) return;
    // Only the outermost EndUpdate notifies.
    if (--updates_ == 0 && listener_) listener_->updateEnded();
}

void PropertyTreeModel::structure() {
    if (listener_) listener_->structureChanged();
}

void PropertyTreeModel::changed(PropertyNode& n) {
    // The root has no view item, so its changes are not reported.
    if (listener_ && &n != &root_) listener_->nodeChanged(n);
}

void PropertyTreeModel::UserSelect(PropertyNode& n) {
    Select(&n);
    if (selChange) selChange(n);
}

void PropertyTreeModel::UserSetValue(PropertyNode& n, rt::Variant value) {
    // The handler gets value by reference and may change it. The value is stored only if the node
    // is still the one registered under its key.
    if (valueChange) valueChange(n, value);
    if (Find(n.Key()) == &n) n.SetValue(value);
}

// dragStart and then drop may each cancel. The target's parent, or the target itself when top
// level, becomes the new parent. For example, dropping X on B, a child of A, makes X A's first
// child.
bool PropertyTreeModel::UserDrop(PropertyNode& dragged, PropertyNode& target) {
    if (&dragged == &target) return false;
    bool cancel = false;
    if (dragStart) dragStart(dragged, cancel);
    if (cancel) return false;
    if (drop) drop(dragged, target, cancel);
    if (cancel) return false;
    PropertyNode* parent = target.Parent() ? target.Parent() : &target;
    // Refuses a drop under the dragged node's own subtree with false, where Move would raise.
    for (PropertyNode* p = parent; p; p = p->Parent())
        if (p == &dragged) return false;
    Move(dragged, parent);
    return true;
}

// ---- view -------------------------------------------------------------------------------

PropertyTreeList::PropertyTreeList(QWidget* parent, const QString& name, int index)
    : QWidget(parent), Control(this, ControlKind::Other, name, index) {
    setObjectName(name);
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    tree_ = new QTreeWidget(this);
    tree_->setObjectName(name + QStringLiteral("_tree"));
    tree_->setColumnCount(2);
    // Headers start as the key texts; the column lookups below always compare against headerKeys_,
    // not the shown text.
    tree_->setHeaderLabels({headerKeys_[0], headerKeys_[1]});
    tree_->setUniformRowHeights(true);
    tree_->setAlternatingRowColors(true);
    tree_->setRootIsDecorated(true);
    tree_->setIndentation(14);
    tree_->setSelectionMode(QAbstractItemView::SingleSelection);
    tree_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tree_->header()->setStretchLastSection(true);
    tree_->setColumnWidth(0, 200);
    setFocusProxy(tree_);
    lay->addWidget(tree_);
    // The viewport filter sees mouse presses and releases; the tree filter sees keys.
    tree_->viewport()->installEventFilter(this);
    tree_->installEventFilter(this);
    // The destructor clears this link so the model never calls back into a destroyed view.
    model_.SetListener(this);
    connect(tree_, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* cur, QTreeWidgetItem*) {
        // Ignores current-item changes caused by the view's own clear or setCurrentItem.
        if (syncing_) return;
        if (PropertyNode* n = nodeOf(cur)) model_.UserSelect(*n);
    });
    connect(tree_, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* it, int) {
        if (PropertyNode* n = nodeOf(it)) startEdit(*n);
    });
    // Writes expanded_ directly instead of SetExpanded, so a user's expand or collapse updates the
    // model without a nodeChanged echo.
    auto track = [this](QTreeWidgetItem* it, bool open) {
        if (syncing_) return;
        if (PropertyNode* n = nodeOf(it)) {
            syncing_ = true;
            n->expanded_ = open;
            syncing_ = false;
        }
    };
    connect(tree_, &QTreeWidget::itemExpanded, this, [track](QTreeWidgetItem* it) { track(it, true); });
    connect(tree_, &QTreeWidget::itemCollapsed, this, [track](QTreeWidgetItem* it) { track(it, false); });
}

PropertyTreeList::~PropertyTreeList() { model_.SetListener(nullptr); }

// While dirty, items may point at freed nodes, so no node is reported.
PropertyNode* PropertyTreeList::nodeOf(QTreeWidgetItem* it) const { return dirty_ ? nullptr : nodeData(it); }

QString PropertyTreeList::ColumnHeaderText(const QString& key) const {
    // Any key other than "value" under rt::TextEqual maps to column 0.
    const int c = rt::TextEqual(key, headerKeys_[1]) ? 1 : 0;
    return tree_->headerItem()->text(c);
}

void PropertyTreeList::SetColumnHeaderText(const QString& key, const QString& text) {
    const int c = rt::TextEqual(key, headerKeys_[1]) ? 1 : 0;
    tree_->headerItem()->setText(c, text);
}

double PropertyTreeList::ColumnWidth(const QString& key) const {
    return PixelsToTwips(tree_->columnWidth(rt::TextEqual(key, headerKeys_[1]) ? 1 : 0));
}

void PropertyTreeList::SetColumnWidth(const QString& key, double twips) {
    tree_->setColumnWidth(rt::TextEqual(key, headerKeys_[1]) ? 1 : 0, TwipsToPixels(twips));
}

void PropertyTreeList::SetAllowDrag(bool b) { allowDrag_ = b; }

void PropertyTreeList::EnsureVisible(PropertyNode& n) {
    // Rebuilds first so view_ is current before scrolling.
    if (dirty_) rebuild();
    if (n.view_) tree_->scrollToItem(n.view_);
}

void PropertyTreeList::Refresh() { rebuild(); }

void PropertyTreeList::show(PropertyNode& n) {
    QTreeWidgetItem* it = n.view_;
    if (!it) return;
    // Every refresh shows every node: only what changed goes to the view
    // (hiding a row builds a persistent index each time, even when hidden).
    if (it->text(0) != n.caption_) it->setText(0, n.caption_);
    QString text = n.ValueText();
    // displayText may alter only the shown text; the stored value stays as is.
    if (model_.displayText) model_.displayText(n, text);
    if (it->text(1) != text) it->setText(1, text);
    if (it->toolTip(0) != n.description_) it->setToolTip(0, n.description_);
    // isHidden equal to visible_ means the row disagrees with the node.
    if (it->isHidden() == n.visible_) it->setHidden(!n.visible_);
    if (it->isExpanded() != n.expanded_) it->setExpanded(n.expanded_);
    // Top-level nodes with a nonzero kind are bolded; this code never removes the bold.
    if (n.kind_ != 0 && n.parent_ == &model_.root_) {
        QFont f = it->font(0);
        if (!f.bold()) {
            f.setBold(true);
            it->setFont(0, f);
        }
    }
}

QTreeWidgetItem* PropertyTreeList::makeItem(PropertyNode& n) {
    auto* it = new QTreeWidgetItem;
    // The item is returned detached; once inserted, the tree widget owns it.
    it->setData(0, Qt::UserRole, QVariant::fromValue(reinterpret_cast<quintptr>(&n)));
    n.view_ = it;
    return it;
}

void PropertyTreeList::forget(PropertyNode& n) {
    // Clears view_ down the subtree so no node keeps a pointer to an item about to be deleted.
    n.view_ = nullptr;
    for (auto& c : n.children_) forget(*c);
}

void PropertyTreeList::rebuild() {
    // Tree signals during clear and insertion are ignored and painting waits until the end.
    syncing_ = true;
    tree_->setUpdatesEnabled(false);
    for (auto& c : model_.root_.children_) forget(*c);
    tree_->clear();
    dirty_ = false;
    QList<QTreeWidgetItem*> tops;
    std::vector<std::pair<PropertyNode*, QTreeWidgetItem*>> stack;
    for (auto& c : model_.root_.children_) {
        QTreeWidgetItem* it = makeItem(*c);
        tops.append(it);
        stack.push_back({c.get(), it});
    }
    while (!stack.empty()) {
        auto [n, it] = stack.back();
        stack.pop_back();
        QList<QTreeWidgetItem*> kids;
        for (auto& c : n->children_) {
            QTreeWidgetItem* k = makeItem(*c);
            kids.append(k);
            stack.push_back({c.get(), k});
        }
        // Children are added in children_ order, so the rows match the model's sibling order.
        it->addChildren(kids);
    }
    tree_->addTopLevelItems(tops);
    model_.order();
    // Shown only after all items are attached, so setExpanded and setHidden act on items in the
    // tree.
    for (PropertyNode* n : model_.order_) show(*n);
    if (model_.selected_ && model_.selected_->view_) tree_->setCurrentItem(model_.selected_->view_);
    tree_->setUpdatesEnabled(true);
    syncing_ = false;
}

void PropertyTreeList::structureChanged() {
    // Inside an update only the flag is set; updateEnded rebuilds once.
    if (model_.updates_) {
        dirty_ = true;
        return;
    }
    rebuild();
}

void PropertyTreeList::nodeAdded(PropertyNode& n) {
    // When already dirty, a rebuild is pending anyway, so incremental work would be wasted.
    if (model_.updates_ || dirty_) {
        dirty_ = true;
        return;
    }
    syncing_ = true;
    QTreeWidgetItem* it = makeItem(n);
    // Mirrors Add's placement: top-level items go last, children go first.
    if (n.parent_ == &model_.root_)
        tree_->addTopLevelItem(it);
    else if (n.parent_->view_)
        n.parent_->view_->insertChild(0, it);
    show(n);
    syncing_ = false;
}

void PropertyTreeList::nodeRemoving(PropertyNode& n) {
    // A node without an item forces a rebuild so the view cannot drift from the model.
    if (model_.updates_ || dirty_ || !n.view_) {
        dirty_ = true;
        return;
    }
    syncing_ = true;
    QTreeWidgetItem* it = n.view_;
    // forget runs before delete; deleting the item also deletes its child items.
    forget(n);
    delete it;
    syncing_ = false;
}

void PropertyTreeList::nodeChanged(PropertyNode& n) {
    // Changes made while the view is writing to the model are not echoed back.
    if (model_.updates_ || dirty_ || syncing_) return;
    syncing_ = true;
    show(n);
    syncing_ = false;
}

void PropertyTreeList::selectionChanged() {
    // A stale view waits for the rebuild, which restores the selection.
    if (dirty_) return;
    syncing_ = true;
    PropertyNode* n = model_.selected_;
    tree_->setCurrentItem(n ? n->view_ : nullptr);
    syncing_ = false;
}

// Reshows every node because nodeChanged and selectionChanged were suppressed during the update.
void PropertyTreeList::updateEnded() {
    if (dirty_) {
        rebuild();
        return;
    }
    syncing_ = true;
    model_.order();
    for (PropertyNode* n : model_.order_) show(*n);
    if (model_.selected_ && model_.selected_->view_) tree_->setCurrentItem(model_.selected_->view_);
    syncing_ = false;
}

void PropertyTreeList::startEdit(PropertyNode& n) {
    if (!n.view_) return;
    if (n.valueType_ == ptYesNo) {
        // Yes/no toggles at once with no editor: empty or null becomes true, anything else is
        // negated.
        model_.UserSetValue(n, rt::Variant(!(n.value_.IsEmpty() || n.value_.IsNull()) ? !n.value_.ToBool() : true));
        return;
    }
    if (n.kind_ != 0 && n.parent_ == &model_.root_ && n.valueType_ == ptText) return; // headings take no value
    QTreeWidgetItem* it = n.view_;
    // The callbacks capture the key, not the node, and look it up again, so they do nothing if the
    // node was removed meanwhile.
    const QString key = n.key_;
    // Queued so the editor is not removed, and deleted, inside its own signal handler.
    auto done = [this, it] {
        QMetaObject::invokeMethod(
            this, [this, it] { tree_->removeItemWidget(it, 1); }, Qt::QueuedConnection);
    };
    if (n.valueType_ == ptChoice) {
        auto* combo = new QComboBox;
        for (const auto& c : n.choices_) combo->addItem(c.text, static_cast<int>(c.value));
        // Preselects by matching the display text; with no match the index is -1.
        combo->setCurrentIndex(combo->findText(n.ValueText()));
        tree_->setItemWidget(it, 1, combo);
        connect(combo, &QComboBox::activated, this, [this, key, combo, done](int i) {
            if (PropertyNode* m = model_.Find(key))
                model_.UserSetValue(*m, rt::Variant::Integer(static_cast<int16_t>(combo->itemData(i).toInt())));
            done();
        });
        combo->setFocus();
        combo->showPopup();
        return;
    }
    auto* edit = new QLineEdit;
    // Any set passwordChar turns on password echo; the character itself is not used here.
    if (!model_.passwordChar.isNull()) edit->setEchoMode(QLineEdit::Password);
    edit->setText(n.value_.ToString());
    tree_->setItemWidget(it, 1, edit);
    connect(edit, &QLineEdit::editingFinished, this, [this, key, edit, done] {
        // Only a changed text goes through UserSetValue, so leaving the editor untouched raises no
        // valueChange.
        if (PropertyNode* m = model_.Find(key); m && edit->text() != m->value_.ToString())
            model_.UserSetValue(*m, rt::Variant(edit->text()));
        done();
    });
    edit->setFocus();
    edit->selectAll();
}

bool PropertyTreeList::eventFilter(QObject* o, QEvent* e) {
    if (o == tree_->viewport()) {
        if (e->type() == QEvent::MouseButtonPress) {
            auto* me = static_cast<QMouseEvent*>(e);
            // Only a left press with dragging allowed records a drag source; any other press
            // clears it.
            dragged_ = me->button() == Qt::LeftButton && allowDrag_ ? nodeOf(tree_->itemAt(me->position().toPoint())) : nullptr;
        } else if (e->type() == QEvent::MouseButtonRelease) {
            auto* me = static_cast<QMouseEvent*>(e);
            const QPoint p = me->position().toPoint();
            if (me->button() == Qt::RightButton) {
                // Modifier bits are Shift 1, Ctrl 2, Alt 4; for example, Ctrl+Shift gives 3.
                int shift = (me->modifiers() & Qt::ShiftModifier ? 1 : 0) | (me->modifiers() & Qt::ControlModifier ? 2 : 0) |
                            (me->modifiers() & Qt::AltModifier ? 4 : 0);
                emit MouseUp(2, shift, p.x(), p.y());
            } else if (dragged_) {
                PropertyNode* target = nodeOf(tree_->itemAt(p));
                PropertyNode* from = dragged_;
                dragged_ = nullptr;
                // The drop happens only on a different node; UserDrop may still refuse it.
                if (target && target != from) model_.UserDrop(*from, *target);
            }
        }
    } else if (o == tree_ && e->type() == QEvent::KeyPress) {
        auto* ke = static_cast<QKeyEvent*>(e);
        if (ke->key() == Qt::Key_F2 || ke->key() == Qt::Key_Space) {
            if (PropertyNode* n = nodeOf(tree_->currentItem())) startEdit(*n);
            // F2 and Space are consumed even when no item is current.
            return true;
        }
    }
    return QWidget::eventFilter(o, e);
}

QStringList PropertyTreeList::UiScript(const QString& verb, const QString& item, const QStringList& args) {
    // Brings a stale view up to date unless an update is open.
    if (dirty_ && !model_.Updating()) rebuild();
    PropertyNode* n = model_.Find(item);
    if (!n) return ScriptError(QStringLiteral("has no item '%1'").arg(item));
    if (verb == QLatin1String("select")) {
        tree_->setFocus();
        model_.UserSelect(*n);
        return ScriptOk();
    }
    if (verb == QLatin1String("print")) {
        QString text = n->ValueText();
        if (model_.displayText) model_.displayText(*n, text);
        return ScriptOk(text);
    }
    if (verb == QLatin1String("type")) {
        if (n->valueType_ != ptText) return ScriptError(QStringLiteral("item '%1' takes no text").arg(item));
        model_.UserSetValue(*n, rt::Variant(args.value(0)));
        return ScriptOk();
    }
    if (verb == QLatin1String("check")) {
        if (n->valueType_ != ptYesNo) return ScriptError(QStringLiteral("item '%1' is no yes/no item").arg(item));
        // Any argument other than "1" clears the item.
        model_.UserSetValue(*n, rt::Variant(args.value(0) == QLatin1String("1")));
        return ScriptOk();
    }
    if (verb == QLatin1String("choose")) {
        // Takes the first choice whose text matches under rt::TextEqual.
        for (const auto& c : n->choices_)
            if (rt::TextEqual(c.text, args.value(0))) {
                model_.UserSetValue(*n, rt::Variant::Integer(c.value));
                return ScriptOk();
            }
        return ScriptError(QStringLiteral("item '%1' offers no '%2'").arg(item, args.value(0)));
    }
    if (verb == QLatin1String("drop")) {
        PropertyNode* target = model_.Find(args.value(0));
        if (!target) return ScriptError(QStringLiteral("has no item '%1'").arg(args.value(0)));
        // Reports success even when UserDrop refuses the move.
        model_.UserDrop(*n, *target);
        return ScriptOk();
    }
    // An unknown verb returns an empty list.
    return {};
}

} // namespace ui
