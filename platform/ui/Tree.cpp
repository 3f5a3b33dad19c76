/*
 * Implements a picture collection by key and a tree control whose nodes are records in a flat
 * vector indexed by id, shown through a private item model. Each model index carries a node id as
 * its internal id, so the model reads rows, parents and children straight from the records. SSNode
 * handles hold the tree and an id and check on each use that the record is still alive. Freezing
 * the model makes it look empty during bulk work or while drawing is off; thawing resets the view,
 * and the reset handler reapplies stored expansion and selection. The syncing_ flag marks changes
 * the tree pushes into the view, so the view's signals do not write them back.
 */
#include "platform/ui/Tree.h"

#include <QAbstractItemModel>
#include <QDrag>
#include <QDragEnterEvent>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>

#include "platform/rt/Error.h"
#include "platform/rt/Text.h"

namespace ui {

namespace {
const QString kMime = QStringLiteral("application/x-ncsuite-sstree-node");

// Declared noreturn so it can stand in expressions, as the REC macro below uses it.
[[noreturn]] void fail(int n, const QString& what) { throw rt::Error(n, what, QStringLiteral("SSTree")); }

// The key codes the tree's key event hands on (Windows virtual keys).
int keyCodeOf(int key) {
    if (key >= Qt::Key_A && key <= Qt::Key_Z) return key; // same codes 65..90
    if (key >= Qt::Key_0 && key <= Qt::Key_9) return key;
    // Function keys map onto one run of codes: F1 gives 112, F5 gives 116.
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24) return 112 + (key - Qt::Key_F1);
    switch (key) {
    case Qt::Key_Backspace: return 8;
    case Qt::Key_Tab: return 9;
    case Qt::Key_Return:
    case Qt::Key_Enter: return 13;
    case Qt::Key_Escape: return 27;
    case Qt::Key_Space: return 32;
    case Qt::Key_PageUp: return 33;
    case Qt::Key_PageDown: return 34;
    case Qt::Key_End: return 35;
    case Qt::Key_Home: return 36;
    case Qt::Key_Left: return 37;
    case Qt::Key_Up: return 38;
    case Qt::Key_Right: return 39;
    case Qt::Key_Down: return 40;
    case Qt::Key_Insert: return 45;
    case Qt::Key_Delete: return 46;
    // A key outside the table yields 0, which keyPressEvent reads as no code, so no KeyDown is
    // raised for it.
    default: return 0;
    }
}
} // namespace

// ---- ImageList ----------------------------------------------------------------------

ImageList::ImageList(QWidget* form, const QString& name, int index)
    : QObject(form), Control(this, ControlKind::Other, name, index) {}

void ImageList::Add(const QString& key, const QPixmap& picture) {
    // Lookup goes through rt::TextKey while keys_ keeps the key exactly as given.
    const QString k = rt::TextKey(key);
    // The duplicate check comes before any insert, so a failing Add leaves both containers
    // unchanged.
    if (pics_.contains(k)) throw rt::Error(35602, QStringLiteral("Key is not unique in collection"), QStringLiteral("ImageList"));
    keys_.push_back(key);
    pics_.insert(k, picture);
}

bool ImageList::Exists(const QString& key) const { return pics_.contains(rt::TextKey(key)); }

// A missing key gives a default-constructed QPixmap through value().
QPixmap ImageList::Picture(const QString& key) const { return pics_.value(rt::TextKey(key)); }

void ImageList::Clear() {
    keys_.clear();
    pics_.clear();
}

// ---- model ----------------------------------------------------------------------------

class TreeModel : public QAbstractItemModel {
public:
    explicit TreeModel(SSTree* t) : QAbstractItemModel(t), t_(t) {}

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override {
        // While frozen, index, parent and rowCount report nothing, so the view sees an empty model
        // for as long as the reset stays open.
        if (frozen || column != 0 || row < 0) return {};
        // An invalid parent means the top level; otherwise the parent's internal id is a record id
        // whose kids list supplies the rows.
        const std::vector<int>& list = parent.isValid() ? t_->recs_[parent.internalId()].kids : t_->top_;
        if (row >= static_cast<int>(list.size())) return {};
        // The internal id is the node id: the third top node, with id 7, gets row 2, column 0, id
        // 7.
        return createIndex(row, 0, quintptr(list[row]));
    }
    QModelIndex parent(const QModelIndex& child) const override {
        if (frozen || !child.isValid()) return {};
        int p = t_->recs_[child.internalId()].parent;
        if (p < 0) return {};
        // The parent's row comes from its record's row field, which renumber keeps equal to its
        // place in its own parent's list.
        return createIndex(t_->recs_[p].row, 0, quintptr(p));
    }
    int rowCount(const QModelIndex& parent = {}) const override {
        if (frozen) return 0;
        if (!parent.isValid()) return static_cast<int>(t_->top_.size());
        return static_cast<int>(t_->recs_[parent.internalId()].kids.size());
    }
    int columnCount(const QModelIndex& = {}) const override { return 1; }
    QVariant data(const QModelIndex& i, int role) const override {
        // Guards against ids past the vector and dead records, since the view can ask for indexes
        // it still holds after a removal or Clear.
        if (!i.isValid() || i.internalId() >= t_->recs_.size()) return {};
        const int id = static_cast<int>(i.internalId());
        const SSTree::Rec& r = t_->recs_[id];
        if (!r.alive) return {};
        switch (role) {
        case Qt::DisplayRole: return r.text;
        case Qt::DecorationRole:
            if (t_->images_ && !r.image.isEmpty()) return t_->images_->Picture(r.image);
            return {};
        case Qt::BackgroundRole:
            // The drop highlight overrides both background and foreground with the palette's
            // highlight colours.
            if (id == t_->drop_) return t_->palette().highlight();
            return r.back.isValid() ? QVariant(r.back) : QVariant();
        case Qt::ForegroundRole:
            if (id == t_->drop_) return t_->palette().highlightedText();
            return {};
        default: return {};
        }
    }
    Qt::ItemFlags flags(const QModelIndex& i) const override {
        // The invalid index, the empty area below the rows, still accepts drops.
        if (!i.isValid()) return Qt::ItemIsDropEnabled;
        return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled;
    }
    QStringList mimeTypes() const override { return {kMime}; }
    QMimeData* mimeData(const QModelIndexList& list) const override {
        if (list.isEmpty()) return nullptr;
        auto* m = new QMimeData;
        // The payload is the tree's address and the first node's id, separated by a space;
        // dragged() parses it back and rejects drags from any other tree.
        m->setData(kMime, QByteArray::number(quintptr(t_)) + ' ' + QByteArray::number(list.first().internalId()));
        return m;
    }
    Qt::DropActions supportedDropActions() const override { return Qt::MoveAction | Qt::CopyAction; }

    void freeze() {
        // The guards make repeated freeze or thaw calls no-ops, so only the first freeze opens a
        // reset and only the first thaw closes it.
        if (frozen) return;
        beginResetModel();
        frozen = true;
    }
    void thaw() {
        if (!frozen) return;
        frozen = false;
        endResetModel();
    }
    QModelIndex make(int id) const {
        // Gives an invalid index for id -1, the top-level parent, and for every id while frozen.
        if (frozen || id < 0) return {};
        return createIndex(t_->recs_[id].row, 0, quintptr(id));
    }
    using QAbstractItemModel::beginInsertRows;
    using QAbstractItemModel::beginMoveRows;
    using QAbstractItemModel::beginRemoveRows;
    using QAbstractItemModel::endInsertRows;
    using QAbstractItemModel::endMoveRows;
    using QAbstractItemModel::endRemoveRows;

    // Public so SSTree can skip row insert, remove and move notifications while a reset is open.
    bool frozen = false;

private:
    SSTree* t_;
};

// ---- SSNode ---------------------------------------------------------------------------

#define REC (tree_ ? tree_->rec(id_) : (fail(91, QStringLiteral("Object variable not set")), tree_->rec(id_)))

// REC checks the handle first: a null handle raises error 91, and rec() raises 91 again for a
// removed node.
QString SSNode::Key() const { return REC.key; }
QString SSNode::Text() const { return REC.text; }
void SSNode::SetText(const QString& t) const {
    // The text is stored at once; changed() repaints the row only while drawing is on.
    REC.text = t;
    tree_->changed(id_);
}
int SSNode::Level() const { return REC.level; }
SSNode SSNode::Parent() const { return tree_->handle(REC.parent); }
int SSNode::Children() const { return static_cast<int>(REC.kids.size()); }
SSNode SSNode::Child(int i) const {
    const auto& k = REC.kids;
    // The index is 0-based among the node's own children.
    if (i < 0 || i >= static_cast<int>(k.size())) fail(35600, QStringLiteral("Index out of bounds"));
    return tree_->handle(k[i]);
}
int SSNode::Index() const {
    // Evaluated only to validate the handle before positions are rebuilt.
    REC;
    tree_->ensurePositions();
    return tree_->pos_[id_];
}
bool SSNode::Expanded() const { return REC.expanded; }
void SSNode::SetExpanded(bool on) const {
    // The state is always stored; with drawing off the view is untouched and applyExpanded sets it
    // when the model is thawed.
    REC.expanded = on;
    if (tree_->redraw_) {
        // syncing_ keeps the expanded and collapsed handlers from writing the state back into the
        // record.
        tree_->syncing_ = true;
        tree_->setExpanded(tree_->indexOf(id_), on);
        tree_->syncing_ = false;
    }
}
QString SSNode::Image() const { return REC.image; }
void SSNode::SetImage(const QString& key) const {
    REC.image = key;
    tree_->changed(id_);
}
QColor SSNode::BackColor() const { return REC.back; }
void SSNode::SetBackColor(const QColor& c) const {
    REC.back = c;
    tree_->changed(id_);
}
int SSNode::Flags() const { return REC.flags; }
// Flags and values are not drawn, so setting them triggers no repaint.
void SSNode::SetFlags(int f) const { REC.flags = f; }
QVariant SSNode::Value() const { return REC.value; }
void SSNode::SetValue(const QVariant& v) const { REC.value = v; }
bool SSNode::Selected() const { return REC.selected; }
void SSNode::SetSelected(bool on) const {
    SSTree::Rec& r = REC;
    // Setting the current state again does nothing, so a node never appears twice in the selection
    // list.
    if (r.selected == on) return;
    r.selected = on;
    auto& sel = tree_->selected_;
    if (on) {
        // In single selection, selecting one node first clears every other selected node.
        if (!tree_->multi_) {
            for (int id : sel) tree_->recs_[id].selected = false;
            sel.clear();
        }
        // Appending keeps the list in selection order, the order SelectedItem reports.
        sel.push_back(id_);
    } else
        sel.erase(std::remove(sel.begin(), sel.end(), id_), sel.end());
    tree_->applySelection();
}

#undef REC

// ---- SSTree ---------------------------------------------------------------------------

SSTree::SSTree(QWidget* form, const QString& name, int index)
    : QTreeView(form), Control(this, ControlKind::Other, name, index), model_(new TreeModel(this)) {
    setObjectName(name);
    setModel(model_);
    setHeaderHidden(true);
    setUniformRowHeights(true); // what keeps large trees fast
    setSelectionMode(QAbstractItemView::SingleSelection);
    // Drag and drop stays off until SetDragEnabled turns it on.
    setDragDropMode(QAbstractItemView::NoDragDrop);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    header()->setStretchLastSection(false);
    // Expansion and collapse by the user are recorded in the node's record, unless the tree itself
    // caused them.
    connect(this, &QTreeView::expanded, this, [this](const QModelIndex& i) {
        if (!syncing_ && i.isValid()) recs_[i.internalId()].expanded = true;
    });
    connect(this, &QTreeView::collapsed, this, [this](const QModelIndex& i) {
        if (!syncing_ && i.isValid()) recs_[i.internalId()].expanded = false;
    });
    // Selection changes made in the view are copied back into the records and selected_.
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { syncFromView(); });
    // A reset drops the view's expansion and selection, so both are reapplied from the records
    // after every thaw.
    connect(model_, &QAbstractItemModel::modelReset, this, [this] {
        applyExpanded();
        applySelection();
    });
}

SSTree::~SSTree() = default;

SSTree::Rec& SSTree::rec(int id) const {
    // Out-of-range ids and dead records both raise error 91; the method is const but returns a
    // mutable record because recs_ is mutable.
    if (id < 0 || id >= static_cast<int>(recs_.size()) || !recs_[id].alive)
        fail(91, QStringLiteral("The node was removed from the tree"));
    return recs_[id];
}

int SSTree::idOf(const SSNode& n) const {
    // A null handle fails here too, since its tree pointer is null, before rec() checks that the
    // node is still alive.
    if (n.tree_ != this) fail(35605, QStringLiteral("The node belongs to no node of this tree"));
    rec(n.id_);
    return n.id_;
}

QModelIndex SSTree::indexOf(int id) const { return model_->make(id); }

int SSTree::idAt(const QModelIndex& i) const { return i.isValid() ? static_cast<int>(i.internalId()) : -1; }

void SSTree::changed(int id) {
    if (!redraw_) return;
    QModelIndex i = indexOf(id);
    emit model_->dataChanged(i, i);
}

SSNode SSTree::Add(const QString& parentKey, const QString& key, const QString& text, const QString& image) {
    const rt::NoCaseKey k{key};
    // An empty key raises 35603 before the duplicate check.
    if (key.isEmpty()) fail(35603, QStringLiteral("Invalid key"));
    if (byKey_.contains(k)) fail(35602, QStringLiteral("Key is not unique in collection"));
    int parent = -1;
    if (!parentKey.isEmpty()) {
        auto it = byKey_.constFind(rt::NoCaseKey{parentKey});
        if (it == byKey_.constEnd()) fail(35601, QStringLiteral("Element not found"));
        parent = *it;
    }
    // Ids are never reused: the new id is the vector's size, and removed records stay behind as
    // dead slots.
    const int id = static_cast<int>(recs_.size());
    std::vector<int>& list = parent < 0 ? top_ : recs_[parent].kids;
    const int row = static_cast<int>(list.size());
    // The insert is announced before any change; while frozen the pending reset covers it.
    if (!model_->frozen) model_->beginInsertRows(indexOf(parent), row, row);
    Rec r;
    r.key = key;
    r.text = text;
    r.image = image;
    r.parent = parent;
    r.row = row;
    r.level = parent < 0 ? 1 : recs_[parent].level + 1;
    r.alive = true;
    recs_.push_back(std::move(r));
    (parent < 0 ? top_ : recs_[parent].kids).push_back(id);
    byKey_.insert(k, id);
    order_.push_back(id);
    // With positions valid, the new node simply takes the next position: with four nodes in the
    // collection it gets 5. When dirty, ensurePositions rebuilds all of them later.
    if (!posDirty_) {
        pos_.resize(recs_.size(), 0);
        pos_[id] = static_cast<int>(order_.size());
    }
    if (!model_->frozen) model_->endInsertRows();
    return handle(id);
}

void SSTree::ensurePositions() const {
    // A rebuild runs when marked dirty or when pos_ no longer covers every id.
    if (!posDirty_ && pos_.size() == recs_.size()) return;
    // Dead ids are dropped and the rest numbered from 1: order [3, 5, 8] with 5 dead becomes [3,
    // 8], with pos_[3] = 1 and pos_[8] = 2.
    order_.erase(std::remove_if(order_.begin(), order_.end(), [this](int id) { return !recs_[id].alive; }), order_.end());
    pos_.assign(recs_.size(), 0);
    for (size_t i = 0; i < order_.size(); ++i) pos_[order_[i]] = static_cast<int>(i + 1);
    posDirty_ = false;
}

int SSTree::Count() const {
    ensurePositions();
    // Counts live nodes only, since the rebuild dropped the dead ids.
    return static_cast<int>(order_.size());
}

SSNode SSTree::Item(int position) const {
    ensurePositions();
    if (position < 1 || position > static_cast<int>(order_.size())) fail(35600, QStringLiteral("Index out of bounds"));
    return handle(order_[position - 1]);
}

SSNode SSTree::Find(const QString& key) const {
    auto it = byKey_.constFind(rt::NoCaseKey{key});
    if (it == byKey_.constEnd()) fail(35601, QStringLiteral("Element not found"));
    return handle(*it);
}

bool SSTree::Exists(const QString& key) const { return byKey_.contains(rt::NoCaseKey{key}); }

void SSTree::renumber(int parent) {
    std::vector<int>& list = parent < 0 ? top_ : recs_[parent].kids;
    // After an erase or insert every child's row must equal its place in the list, or parent() and
    // make() give wrong rows.
    for (size_t i = 0; i < list.size(); ++i) recs_[list[i]].row = static_cast<int>(i);
}

void SSTree::removeSubtree(int id) {
    Rec& r = recs_[id];
    // Children are removed first; each record keeps its slot but is marked dead, so old handles to
    // it raise error 91.
    for (int k : r.kids) removeSubtree(k);
    byKey_.remove(rt::NoCaseKey{r.key});
    if (r.selected) selected_.erase(std::remove(selected_.begin(), selected_.end(), id), selected_.end());
    if (drop_ == id) drop_ = -1;
    r.alive = false;
    // Kids and value are released to free memory held by the dead slot.
    r.kids.clear();
    r.kids.shrink_to_fit();
    r.value = QVariant();
}

// Going through Item raises 35600 for a position out of range.
void SSTree::Remove(int position) { Remove(Item(position)); }

void SSTree::Remove(const SSNode& node) {
    const int id = idOf(node);
    const int parent = recs_[id].parent;
    const int row = recs_[id].row;
    if (!model_->frozen) model_->beginRemoveRows(indexOf(parent), row, row);
    std::vector<int>& list = parent < 0 ? top_ : recs_[parent].kids;
    list.erase(list.begin() + row);
    renumber(parent);
    // Keeps selection signals the view raises while rows go away from reaching syncFromView while
    // records are half removed.
    syncing_ = true;
    removeSubtree(id);
    // order_ still holds the dead ids; positions are rebuilt on next use.
    posDirty_ = true;
    if (!model_->frozen) model_->endRemoveRows();
    syncing_ = false;
}

void SSTree::Clear() {
    const bool live = !model_->frozen;
    // All data is dropped inside one model reset; when already frozen, the reset pending until
    // thaw covers it.
    if (live) model_->freeze();
    // Emptying recs_ makes ids start again from 0 for the next Add.
    recs_.clear();
    top_.clear();
    order_.clear();
    pos_.clear();
    posDirty_ = false;
    byKey_.clear();
    selected_.clear();
    drop_ = -1;
    drag_ = -1;
    if (live) model_->thaw();
}

void SSTree::setLevels(int id, int level) {
    recs_[id].level = level;
    for (int k : recs_[id].kids) setLevels(k, level + 1);
}

void SSTree::Move(const SSNode& node, const SSNode& newParent, const SSNode& before) {
    const int id = idOf(node);
    const int np = newParent ? idOf(newParent) : -1;
    // Walks from the new parent up to the root; meeting the moved node means the target lies in
    // its own subtree.
    for (int p = np; p >= 0; p = recs_[p].parent)
        if (p == id) fail(5, QStringLiteral("A node cannot move below itself"));
    const int oldParent = recs_[id].parent;
    const int oldRow = recs_[id].row;
    std::vector<int>& target = np < 0 ? top_ : recs_[np].kids;
    // Without before, the node goes after all of the new parent's children.
    int destRow = static_cast<int>(target.size());
    if (before) {
        const int b = idOf(before);
        if (recs_[b].parent != np) fail(5, QStringLiteral("The node to move before has another parent"));
        destRow = recs_[b].row;
    }
    // Moving a node to its own row, or just before its next sibling, changes nothing: row 2 before
    // the sibling at row 3 gives destRow 3.
    if (oldParent == np && (destRow == oldRow || destRow == oldRow + 1)) return;
    const bool live = !model_->frozen;
    // Qt takes the destination row as counted before the removal, which is what destRow holds.
    if (live) model_->beginMoveRows(indexOf(oldParent), oldRow, oldRow, indexOf(np), destRow);
    std::vector<int>& from = oldParent < 0 ? top_ : recs_[oldParent].kids;
    from.erase(from.begin() + oldRow);
    int insertAt = destRow;
    // Within one parent, rows after the old one shift down on erase: moving row 1 before row 4
    // gives destRow 4 but insertAt 3.
    if (oldParent == np && destRow > oldRow) --insertAt;
    std::vector<int>& to = np < 0 ? top_ : recs_[np].kids;
    to.insert(to.begin() + insertAt, id);
    recs_[id].parent = np;
    renumber(oldParent);
    if (oldParent != np) renumber(np);
    // Levels are recomputed for the whole moved subtree.
    setLevels(id, np < 0 ? 1 : recs_[np].level + 1);
    if (live) model_->endMoveRows();
}

// ---- selection --------------------------------------------------------------------------

SSNode SSTree::SelectedItem(int position) const {
    // Positions count from 1 in selection order.
    if (position < 1 || position > SelectedCount()) fail(35600, QStringLiteral("Index out of bounds"));
    return handle(selected_[position - 1]);
}

void SSTree::RemoveSelected(int position) {
    if (position < 1 || position > SelectedCount()) fail(35600, QStringLiteral("Index out of bounds"));
    recs_[selected_[position - 1]].selected = false;
    selected_.erase(selected_.begin() + (position - 1));
    applySelection();
}

void SSTree::ClearSelection() {
    for (int id : selected_) recs_[id].selected = false;
    selected_.clear();
    applySelection();
}

SSNode SSTree::Focused() const {
    // Reads the view's current index, which may point at no live record.
    QModelIndex i = currentIndex();
    int id = idAt(i);
    if (id < 0 || id >= static_cast<int>(recs_.size()) || !recs_[id].alive) return {};
    return handle(id);
}

void SSTree::SetFocused(const SSNode& node) {
    syncing_ = true;
    // NoUpdate moves the focus without touching the selection; a null handle clears the current
    // index.
    selectionModel()->setCurrentIndex(node ? indexOf(idOf(node)) : QModelIndex(), QItemSelectionModel::NoUpdate);
    syncing_ = false;
}

void SSTree::SetMultiSelect(bool on) {
    multi_ = on;
    setSelectionMode(on ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
}

void SSTree::syncFromView() {
    if (syncing_ || model_->frozen) return;
    // Rebuilds selected_ from the view while keeping its order: ids still selected keep their
    // places and new ones are appended, so [4, 9] with the view showing 9 and 2 becomes [9, 2].
    const QModelIndexList now = selectionModel()->selectedIndexes();
    std::vector<char> in(recs_.size(), 0);
    for (const QModelIndex& i : now)
        if (i.isValid()) in[i.internalId()] = 1;
    std::vector<int> kept;
    for (int id : selected_)
        if (in[id])
            kept.push_back(id);
        else
            recs_[id].selected = false;
    for (const QModelIndex& i : now) {
        const int id = static_cast<int>(i.internalId());
        if (!recs_[id].selected) {
            recs_[id].selected = true;
            kept.push_back(id);
        }
    }
    selected_ = std::move(kept);
}

void SSTree::applySelection() {
    // Skipped while frozen or not drawing; the reset on thaw applies the selection instead.
    if (model_->frozen || !redraw_) return;
    syncing_ = true;
    QItemSelection s;
    for (int id : selected_) {
        QModelIndex i = indexOf(id);
        s.select(i, i);
    }
    // ClearAndSelect replaces whatever the view had with exactly the ids in selected_.
    selectionModel()->select(s, QItemSelectionModel::ClearAndSelect);
    syncing_ = false;
}

void SSTree::applyExpanded() {
    syncing_ = true;
    for (size_t id = 0; id < recs_.size(); ++id) {
        const Rec& r = recs_[id];
        // Dead slots are skipped, and only nodes with children are expanded in the view.
        if (r.alive && r.expanded && !r.kids.empty()) setExpanded(indexOf(static_cast<int>(id)), true);
    }
    syncing_ = false;
}

// ---- display ----------------------------------------------------------------------------

void SSTree::SetRedraw(bool on) {
    // Setting the current state again does nothing, so freeze and thaw are each called once per
    // change.
    if (on == redraw_) return;
    redraw_ = on;
    if (on) {
        model_->thaw(); // the reset applies expansion and selection
        viewport()->update();
    } else
        model_->freeze();
}

void SSTree::SetImageList(ImageList* list) {
    images_ = list;
    // The icon size follows the image list's size; a null list leaves the previous icon size.
    if (list) setIconSize(QSize(list->ImageWidth(), list->ImageHeight()));
    viewport()->update();
}

// drop_ of -1 gives a null handle.
SSNode SSTree::DropHighlight() const { return handle(drop_); }

void SSTree::SetDropHighlight(const SSNode& node) {
    const int id = node ? idOf(node) : -1;
    if (id == drop_) return;
    const int old = drop_;
    drop_ = id;
    // Only the old and new rows are repainted, the old one only while it is still a live record.
    if (old >= 0 && old < static_cast<int>(recs_.size()) && recs_[old].alive) changed(old);
    if (id >= 0) changed(id);
}

SSNode SSTree::HitTest(const QPoint& at) const {
    // indexAt takes viewport coordinates.
    int id = idAt(indexAt(at));
    return id >= 0 && recs_[id].alive ? handle(id) : SSNode();
}

// The point (1, 1) lies just inside the viewport's top-left corner, on the topmost row shown.
SSNode SSTree::FirstVisible() const { return HitTest(QPoint(1, 1)); }

void SSTree::SetFirstVisible(const SSNode& node) { scrollTo(indexOf(idOf(node)), QAbstractItemView::PositionAtTop); }

QPixmap SSTree::DragImage(const SSNode& node) const {
    const Rec& r = rec(idOf(node));
    const QFontMetrics fm(font());
    QPixmap pic = images_ && !r.image.isEmpty() ? images_->Picture(r.image) : QPixmap();
    const int gap = pic.isNull() ? 0 : pic.width() + 4;
    // Width is picture width plus 4, text advance plus 4; height is the taller of font and picture
    // plus 2. A 16 by 16 picture, text 50 wide and font height 14 give 74 by 18.
    QPixmap out(gap + fm.horizontalAdvance(r.text) + 4, std::max(fm.height(), pic.isNull() ? 0 : pic.height()) + 2);
    out.fill(Qt::transparent);
    QPainter p(&out);
    if (!pic.isNull()) p.drawPixmap(0, (out.height() - pic.height()) / 2, pic);
    p.setFont(font());
    p.setPen(palette().color(QPalette::Text));
    p.drawText(QRect(gap, 0, out.width() - gap, out.height()), Qt::AlignVCenter | Qt::AlignLeft, r.text);
    return out;
}

void SSTree::SetDragEnabled(bool on) {
    setDragEnabled(on);
    setAcceptDrops(on);
    viewport()->setAcceptDrops(on);
    setDropIndicatorShown(false); // the drop highlight shows the target
    setDragDropMode(on ? QAbstractItemView::DragDrop : QAbstractItemView::NoDragDrop);
}

SSNode SSTree::DragNode() const {
    // drag_ is set only while a drag runs, so outside one this gives a null handle.
    return drag_ >= 0 && drag_ < static_cast<int>(recs_.size()) && recs_[drag_].alive ? handle(drag_) : SSNode();
}

QStringList SSTree::UiScript(const QString&, const QString&, const QStringList&) { return {}; }

// ---- events ------------------------------------------------------------------------------

void SSTree::mousePressEvent(QMouseEvent* e) {
    const QPoint at = e->position().toPoint();
    // MouseDown comes before the default handling and NodeClick after it, so the click handler
    // already sees the new current row.
    emit MouseDown(ButtonOf(e->button()), ShiftOf(e->modifiers()), at);
    QTreeView::mousePressEvent(e);
    // Only the left button raises NodeClick, and only over a node.
    if (e->button() == Qt::LeftButton)
        if (SSNode n = HitTest(at)) emit NodeClick(n);
}

void SSTree::mouseReleaseEvent(QMouseEvent* e) {
    QTreeView::mouseReleaseEvent(e);
    emit MouseUp(ButtonOf(e->button()), ShiftOf(e->modifiers()), e->position().toPoint());
}

void SSTree::keyPressEvent(QKeyEvent* e) {
    int code = keyCodeOf(e->key());
    if (code) {
        // The handler may change the code; when it sets 0, the key is consumed and the view never
        // sees it.
        emit KeyDown(&code, ShiftOf(e->modifiers()));
        if (!code) {
            e->accept();
            return;
        }
    }
    QTreeView::keyPressEvent(e);
}

void SSTree::startDrag(Qt::DropActions actions) {
    // Only the current node is dragged, whatever else is selected.
    const int id = idAt(currentIndex());
    if (id < 0) return;
    drag_ = id;
    auto* drag = new QDrag(this);
    drag->setMimeData(model_->mimeData({currentIndex()}));
    drag->setPixmap(DragImage(handle(id)));
    // exec blocks until the drag ends; drag_ stays set during it so DragNode works, and is cleared
    // with the highlight afterwards.
    drag->exec(actions, Qt::MoveAction);
    drag_ = -1;
    SetDropHighlight({});
}

namespace {
// The node a drag carries when it comes from this tree.
int dragged(const QMimeData* m, const SSTree* t) {
    // Gives -1 for another format, a malformed payload or another tree's address.
    if (!m || !m->hasFormat(kMime)) return -1;
    const QList<QByteArray> parts = m->data(kMime).split(' ');
    if (parts.size() != 2 || parts[0].toULongLong() != quintptr(t)) return -1;
    return parts[1].toInt();
}
} // namespace

// Gives -1 over the empty area below the rows.
int SSTree::dropTarget(const QPoint& at) const { return idAt(indexAt(at)); }

void SSTree::dragEnterEvent(QDragEnterEvent* e) {
    const int src = dragged(e->mimeData(), this);
    if (src < 0 || src >= static_cast<int>(recs_.size()) || !recs_[src].alive) {
        e->ignore();
        return;
    }
    // Entering records the source so DragNode reports it for drags that reach this tree.
    drag_ = src;
    e->acceptProposedAction();
}

void SSTree::dragMoveEvent(QDragMoveEvent* e) {
    const int src = dragged(e->mimeData(), this);
    if (src < 0 || src >= static_cast<int>(recs_.size()) || !recs_[src].alive) {
        e->ignore();
        return;
    }
    const QPoint at = e->position().toPoint();
    const int target = dropTarget(at);
    int effect = target >= 0 ? 2 : 0;
    emit DragOver(handle(src), handle(target), at, &effect);
    // The highlight follows the target only while the handler leaves a nonzero effect; effect 1
    // becomes a copy and any other nonzero value a move.
    SetDropHighlight(target >= 0 && recs_[target].alive && effect ? handle(target) : SSNode());
    if (effect) {
        e->setDropAction(effect == 1 ? Qt::CopyAction : Qt::MoveAction);
        e->accept();
    } else
        e->ignore();
}

void SSTree::dragLeaveEvent(QDragLeaveEvent* e) {
    // Leaving clears the highlight but keeps drag_, since the drag itself is still running.
    SetDropHighlight({});
    e->accept();
}

void SSTree::dropEvent(QDropEvent* e) {
    const int src = dragged(e->mimeData(), this);
    if (src < 0 || src >= static_cast<int>(recs_.size()) || !recs_[src].alive) {
        e->ignore();
        return;
    }
    const QPoint at = e->position().toPoint();
    const int target = dropTarget(at);
    SetDropHighlight({});
    // The tree moves nothing itself: the window decides in DragDrop.
    e->setDropAction(Qt::IgnoreAction);
    e->accept();
    // The target is null when dropped below the rows; drag_ is cleared only after the signal, so
    // the handler can still read DragNode.
    emit DragDrop(handle(src), handle(target), at);
    drag_ = -1;
}

} // namespace ui
