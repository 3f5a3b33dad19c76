#pragma once
// The tree control: nodes by unique key (compared without regard to case)
// with text, picture key, back colour, expanded state, a number of flags and
// a carried value; a collection in the order the nodes were added, a
// selection list in selection order, the focused node, drop highlight, hit
// test, first visible row and drag image. Nodes live in the control's own
// model, so tens of thousands stay fast; with drawing off (Redraw(false)) the
// view is reset once when drawing resumes.
//
// Scripts: `drag SSTree1 <from> <to>` (entries from 1, or shown texts) and
// `key SSTree1 Delete` reach the events below as the mouse and keyboard do.
#include <QColor>
#include <QHash>
#include <QPixmap>
#include <QTreeView>
#include <QVariant>
#include <vector>

#include "platform/rt/Text.h"
#include "platform/ui/Control.h"

namespace ui {

class SSTree;
class TreeModel;

// A picture collection by key (the tree's pictures).
class ImageList : public QObject, public Control {
    Q_OBJECT
public:
    ImageList(QWidget* form, const QString& name, int index = -1);
    int ImageWidth() const { return w_; }
    int ImageHeight() const { return h_; }
    void SetImageSize(int w, int h) {
        w_ = w;
        h_ = h;
    }
    // Error 35602 for a key that exists.
    void Add(const QString& key, const QPixmap& picture);
    bool Exists(const QString& key) const;
    QPixmap Picture(const QString& key) const; // null when missing
    int Count() const { return static_cast<int>(keys_.size()); }
    void Clear();

private:
    int w_ = 16, h_ = 16;
    std::vector<QString> keys_;
    QHash<QString, QPixmap> pics_;
};

// A handle of one node; stays valid until the node is removed (a handle of a
// removed node raises error 91 on use).
class SSNode {
public:
    SSNode() = default;
    bool IsNull() const { return tree_ == nullptr; }
    explicit operator bool() const { return tree_ != nullptr; }
    bool operator==(const SSNode& o) const { return tree_ == o.tree_ && id_ == o.id_; }

    QString Key() const;
    QString Text() const;
    void SetText(const QString& t) const;
    int Level() const; // 1 = top
    SSNode Parent() const;
    int Children() const;
    SSNode Child(int i) const; // 0-based
    int Index() const;         // position in the collection, from 1
    bool Expanded() const;
    void SetExpanded(bool on) const;
    QString Image() const;
    void SetImage(const QString& key) const;
    QColor BackColor() const;
    void SetBackColor(const QColor& c) const;
    int Flags() const;
    void SetFlags(int f) const;
    QVariant Value() const;
    void SetValue(const QVariant& v) const;
    bool Selected() const;
    void SetSelected(bool on) const;

private:
    friend class SSTree;
    SSNode(SSTree* t, int id) : tree_(t), id_(id) {}
    SSTree* tree_ = nullptr;
    int id_ = -1;
};

class SSTree : public QTreeView, public Control {
    Q_OBJECT
public:
    SSTree(QWidget* form, const QString& name, int index = -1);
    ~SSTree() override;

    // ---- nodes ---------------------------------------------------------------
    // A top node (empty parent key) or the last child of the node of that key.
    // Error 35602 for a key in use, 35601 for a parent that is missing.
    SSNode Add(const QString& parentKey, const QString& key, const QString& text, const QString& image = {});
    int Count() const;
    SSNode Item(int position) const;       // from 1; error 35600 out of range
    SSNode Find(const QString& key) const; // error 35601 when missing
    bool Exists(const QString& key) const;
    // Removes the node at that position with its whole subtree.
    void Remove(int position);
    void Remove(const SSNode& node);
    void Clear();
    // Moves a node with its subtree to the end of another node's children
    // (null: to the top level), or before a sibling with before set; error 5
    // when the target is inside the moved subtree.
    void Move(const SSNode& node, const SSNode& newParent, const SSNode& before = {});

    // ---- selection -----------------------------------------------------------
    int SelectedCount() const { return static_cast<int>(selected_.size()); }
    SSNode SelectedItem(int position) const; // from 1
    void RemoveSelected(int position);
    void ClearSelection();
    SSNode Focused() const; // null when none
    void SetFocused(const SSNode& node);
    bool MultiSelect() const { return multi_; }
    void SetMultiSelect(bool on);

    // ---- display -------------------------------------------------------------
    bool Redraw() const { return redraw_; }
    void SetRedraw(bool on);
    void SetImageList(ImageList* list);
    ImageList* Images() const { return images_; }
    SSNode DropHighlight() const;
    void SetDropHighlight(const SSNode& node);
    // The node shown at a point of the tree (its viewport), null when none.
    SSNode HitTest(const QPoint& at) const;
    SSNode FirstVisible() const;
    void SetFirstVisible(const SSNode& node);
    // The node's picture and text as drawn, for a drag cursor.
    QPixmap DragImage(const SSNode& node) const;
    // Accept drops of the tree's own nodes (OLE drag mode on).
    void SetDragEnabled(bool on);
    // The node a drag (mouse or script) carries; null outside a drag.
    SSNode DragNode() const;

    Q_INVOKABLE QStringList UiScript(const QString& verb, const QString& item, const QStringList& args);

signals:
    // button: 1 left, 2 right, 4 middle; shift: 1 Shift, 2 Ctrl, 4 Alt.
    void MouseDown(int button, int shift, QPoint at);
    void MouseUp(int button, int shift, QPoint at);
    void NodeClick(ui::SSNode node);
    // Before the tree's own handling; setting *keyCode to 0 swallows the key.
    void KeyDown(int* keyCode, int shift);
    // *effect: 0 refuse, 1 copy, 2 move (preset 2 over a node, 0 elsewhere).
    void DragOver(ui::SSNode source, ui::SSNode target, QPoint at, int* effect);
    void DragDrop(ui::SSNode source, ui::SSNode target, QPoint at);

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void startDrag(Qt::DropActions actions) override;
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dragMoveEvent(QDragMoveEvent* e) override;
    void dragLeaveEvent(QDragLeaveEvent* e) override;
    void dropEvent(QDropEvent* e) override;

private:
    friend class SSNode;
    friend class TreeModel;
    struct Rec {
        QString key, text, image;
        QColor back;
        QVariant value;
        int flags = 0;
        int parent = -1;
        int row = 0; // among its parent's children
        int level = 1;
        bool expanded = false;
        bool alive = false;
        bool selected = false;
        std::vector<int> kids;
    };
    Rec& rec(int id) const;
    int idOf(const SSNode& n) const;
    SSNode handle(int id) const { return id < 0 ? SSNode() : SSNode(const_cast<SSTree*>(this), id); }
    QModelIndex indexOf(int id) const;
    int idAt(const QModelIndex& i) const;
    void changed(int id);
    void applyExpanded();
    void applySelection();
    void renumber(int parent);
    void removeSubtree(int id);
    void ensurePositions() const;
    void syncFromView();
    void setLevels(int id, int level);
    int dropTarget(const QPoint& at) const;

    TreeModel* model_;
    mutable std::vector<Rec> recs_;
    std::vector<int> top_;
    mutable std::vector<int> order_; // collection order, ids (dead ones dropped lazily)
    mutable std::vector<int> pos_;   // id -> 1-based position, valid unless posDirty_
    mutable bool posDirty_ = false;
    QHash<rt::NoCaseKey, int> byKey_;
    std::vector<int> selected_;
    std::vector<int> free_;
    ImageList* images_ = nullptr;
    int drop_ = -1;
    int drag_ = -1;
    bool redraw_ = true;
    bool pendingReset_ = false;
    bool syncing_ = false;
    bool multi_ = false;
};

} // namespace ui
