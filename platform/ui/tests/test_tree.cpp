// The tree control: nodes by key in a collection, removal with subtrees,
// moves, the selection list, drawing off and on with large trees, the view
// it feeds, and the mouse, key and drag events as window scripts send them.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QVBoxLayout>

#include "platform/rt/Error.h"
#include "platform/rt/Prompter.h"
#include "platform/testkit/TestKit.h"
#include "platform/ui/Form.h"
#include "platform/ui/FormScript.h"
#include "platform/ui/Tree.h"

using namespace ui;

namespace {

// Runs f and returns the number of the rt::Error it throws, or 0 if it returns normally; any other
// exception type passes through to the test.
int errorOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const rt::Error& e) { return e.Number(); }
    return 0;
}

// Walks the collection by its 1-based positions, 1 through Count inclusive, so the list shows the
// order nodes were added in, not the tree's order.
QStringList keysInOrder(const SSTree& t) {
    QStringList out;
    for (int i = 1; i <= t.Count(); ++i) out << t.Item(i).Key();
    return out;
}

// Module A with versions 1 and 2, module B with version 1, a machine below A\1.
void fill(SSTree& t) {
    t.Add({}, "A", "A");
    t.Add("A", "A\\1", "1");
    t.Add({}, "B", "B");
    // A\2 comes after B, so in the collection it is fourth, while in the tree it is A's second
    // child.
    t.Add("A", "A\\2", "2");
    t.Add("A\\1", "A\\1\\m", "m");
    t.Add("B", "B\\1", "1");
}

} // namespace

TEST(SSTree, NodesByKeyInTheCollectionOrderWithLevelsAndParents) {
    QWidget host;
    SSTree t(&host, "TreeView1");
    fill(t);
    EXPECT_EQ(keysInOrder(t), QStringList({"A", "A\\1", "B", "A\\2", "A\\1\\m", "B\\1"}));
    SSNode m = t.Find("a\\1\\M"); // keys ignore case
    EXPECT_EQ(m.Key(), "A\\1\\m");
    // Levels count from 1 at the top: A is 1, A\1 is 2, A\1\m is 3.
    EXPECT_EQ(m.Level(), 3);
    EXPECT_EQ(m.Parent().Key(), "A\\1");
    EXPECT_EQ(m.Parent().Parent().Key(), "A");
    // The parent of a top-level node is a null handle, not an error.
    EXPECT_TRUE(m.Parent().Parent().Parent().IsNull());
    // Only direct children count: A\1 and A\2, not A\1\m below A\1.
    EXPECT_EQ(t.Find("A").Children(), 2);
    // Child is 0-based, unlike Item, so Child(1) is the second child, A\2.
    EXPECT_EQ(t.Find("A").Child(1).Key(), "A\\2");
    // Index is the 1-based position in the collection; A\1\m was the fifth node added.
    EXPECT_EQ(m.Index(), 5);

    struct Case {
        const char* what;
        std::function<void()> f;
        int error;
    };
    // Each case gives the call and the error number it must raise: 35602 for a key already used
    // (case ignored, so "a" clashes with "A"), 35601 for an unknown key or parent, 35603 for an
    // empty key, and 35600 for a position outside 1..Count.
    const Case cases[] = {
        {"key in use", [&] { t.Add({}, "a", "again"); }, 35602},
        {"missing parent", [&] { t.Add("Z", "Z\\1", "x"); }, 35601},
        {"empty key", [&] { t.Add({}, "", "x"); }, 35603},
        {"missing key", [&] { t.Find("C"); }, 35601},
        {"position 0", [&] { t.Item(0); }, 35600},
        {"position past the end", [&] { t.Item(7); }, 35600},
    };
    // The streamed name tells which case failed, since the loop alone would not.
    for (const Case& c : cases) EXPECT_EQ(errorOf(c.f), c.error) << c.what;
    EXPECT_EQ(t.Count(), 6); // nothing half-added
}

TEST(SSTree, RemovingANodeTakesItsSubtreeAndRenumbersTheCollection) {
    QWidget host;
    SSTree t(&host, "TreeView1");
    fill(t);
    SSNode m = t.Find("A\\1\\m");
    // m is selected first, so the removal below also shows that a removed descendant leaves the
    // selection list.
    m.SetSelected(true);
    SSNode b1 = t.Find("B\\1");
    // Removing A takes A\1, A\2 and A\1\m with it, so B and B\1 move up to positions 1 and 2.
    t.Remove(t.Find("A").Index());
    EXPECT_EQ(keysInOrder(t), QStringList({"B", "B\\1"}));
    EXPECT_FALSE(t.Exists("A\\1\\m"));
    EXPECT_EQ(t.SelectedCount(), 0); // a removed node leaves the selection
    // Using a handle to a removed node raises error 91.
    EXPECT_EQ(errorOf([&] { m.Key(); }), 91);
    EXPECT_EQ(b1.Index(), 2); // handles of other nodes stay valid
    // The view's model drops A's row as well, leaving only B at the top.
    EXPECT_EQ(t.model()->rowCount(), 1);
    t.Add({}, "A", "A again"); // the key is free again
    EXPECT_EQ(t.Find("a").Text(), "A again");
    // Clear empties both the collection and the view's model.
    t.Clear();
    EXPECT_EQ(t.Count(), 0);
    EXPECT_EQ(t.model()->rowCount(), 0);
}

TEST(SSTree, MovesKeepTheSubtreeAndRefuseACycle) {
    QWidget host;
    SSTree t(&host, "TreeView1");
    fill(t);
    // Given only a parent, Move appends A\1 as B's last child; its child m moves with it and stays
    // at level 3.
    t.Move(t.Find("A\\1"), t.Find("B"));
    EXPECT_EQ(t.Find("A\\1\\m").Level(), 3);
    EXPECT_EQ(t.Find("A\\1").Parent().Key(), "B");
    // B already had B\1, so A\1 comes second, at Child(1).
    EXPECT_EQ(t.Find("B").Child(1).Key(), "A\\1");
    // The third argument puts the node before that sibling, so A\1 becomes Child(0).
    t.Move(t.Find("A\\1"), t.Find("B"), t.Find("B\\1")); // before its sibling
    EXPECT_EQ(t.Find("B").Child(0).Key(), "A\\1");
    // An empty parent means the top level; placed before A, B becomes row 0 of the model.
    t.Move(t.Find("B"), {}, t.Find("A")); // to the top, first
    EXPECT_EQ(t.model()->index(0, 0).data().toString(), "B");
    // A\1\m now sits below B, so moving B under it would make a cycle, and Move raises error 5.
    EXPECT_EQ(errorOf([&] { t.Move(t.Find("B"), t.Find("A\\1\\m")); }), 5);
    // The view's model follows every move.
    QModelIndex b = t.model()->index(0, 0);
    // B's row in the model holds A\1 and B\1; A\1, shown by its text "1", comes first.
    EXPECT_EQ(t.model()->rowCount(b), 2);
    EXPECT_EQ(t.model()->index(0, 0, b).data().toString(), "1");
}

TEST(SSTree, SelectionListKeepsTheOrderOfSelectionAcrossRedraws) {
    QWidget host;
    SSTree t(&host, "TreeView1");
    // The test needs three nodes selected at once, so multiple selection is switched on first.
    t.SetMultiSelect(true);
    fill(t);
    t.Find("B\\1").SetSelected(true);
    t.Find("A\\2").SetSelected(true);
    t.Find("A").SetSelected(true);
    // The text changes while drawing is off; the checks after it show that the selection list and
    // the view's selection both survive.
    t.SetRedraw(false);
    t.Find("A\\2").SetText("two");
    t.SetRedraw(true);
    ASSERT_EQ(t.SelectedCount(), 3);
    // SelectedItem is 1-based and follows the order of selection: B\1 comes first, though it is
    // last in the collection.
    EXPECT_EQ(t.SelectedItem(1).Key(), "B\\1");
    EXPECT_EQ(t.SelectedItem(2).Key(), "A\\2");
    EXPECT_EQ(t.selectionModel()->selectedIndexes().size(), 3); // the view shows them
    // Dropping entry 1 (B\1) deselects that node in the view as well, so A\2 and A remain.
    t.RemoveSelected(1);
    EXPECT_EQ(t.SelectedItem(1).Key(), "A\\2");
    EXPECT_FALSE(t.Find("B\\1").Selected());
    EXPECT_EQ(t.selectionModel()->selectedIndexes().size(), 2);
    // A selection made in the view reaches the list.
    t.selectionModel()->select(t.model()->index(1, 0), QItemSelectionModel::Select);
    EXPECT_EQ(t.SelectedCount(), 3);
    EXPECT_EQ(t.SelectedItem(3).Key(), "B");
    t.ClearSelection();
    EXPECT_EQ(t.SelectedCount(), 0);
    EXPECT_TRUE(t.selectionModel()->selectedIndexes().isEmpty());
}

TEST(SSTree, FiftyThousandNodesWithDrawingOffKeepTheirExpansion) {
    QWidget host;
    // The tree is laid out and shown, so the fill runs against a visible view.
    auto* lay = new QVBoxLayout(&host);
    auto* t = new SSTree(&host, "TreeView1");
    lay->addWidget(t);
    host.resize(400, 300);
    host.show();
    QElapsedTimer clock;
    clock.start();
    t->SetRedraw(false);
    for (int m = 0; m < 500; ++m) {
        const QString mk = QString("M%1").arg(m);
        // Even-numbered modules are expanded while drawing is off; rows 0 and 1 show afterwards
        // that these states were kept.
        t->Add({}, mk, mk).SetExpanded(m % 2 == 0);
        // 500 modules, each with 99 versions, give 500 × 100 = 50,000 nodes; the last one added is
        // M499\98 at position 50000.
        for (int v = 0; v < 99; ++v) t->Add(mk, mk + "\\" + QString::number(v), QString::number(v));
    }
    t->SetRedraw(true);
    const qint64 ms = clock.elapsed();
    EXPECT_EQ(t->Count(), 50000);
    EXPECT_EQ(t->Item(50000).Key(), "M499\\98");
    EXPECT_TRUE(t->isExpanded(t->model()->index(0, 0)));
    EXPECT_FALSE(t->isExpanded(t->model()->index(1, 0)));
    // Positions stay cheap to ask after a removal in the middle.
    t->Remove(t->Find("M250"));
    EXPECT_EQ(t->Find("M251").Index(), 25001);
    // The clock covers only the fill, not the removal.
    EXPECT_LT(ms, 5000) << "filling 50,000 nodes took " << ms << " ms";
}

TEST(SSTree, HitTestFirstVisibleDropHighlightAndDragImage) {
    QWidget host;
    auto* lay = new QVBoxLayout(&host);
    auto* t = new SSTree(&host, "TreeView1");
    lay->addWidget(t);
    ImageList images(&host, "ImageList1");
    QPixmap red(16, 16);
    red.fill(Qt::red);
    images.Add("M", red);
    // Image keys ignore case as tree keys do, so "m" clashes with "M".
    EXPECT_EQ(errorOf([&] { images.Add("m", red); }), 35602);
    t->SetImageList(&images);
    // The fourth argument is the image key, so every node shows the red square.
    for (int i = 0; i < 40; ++i) t->Add({}, QString("N%1").arg(i), QString("Node %1").arg(i), "M");
    host.resize(300, 200);
    host.show();
    // Processing events lets the view lay out its rows before visualRect and HitTest are asked.
    QCoreApplication::processEvents();
    const QRect r = t->visualRect(t->model()->index(2, 0));
    EXPECT_EQ(t->HitTest(r.center()).Key(), "N2");
    EXPECT_EQ(t->FirstVisible().Key(), "N0");
    // 40 rows do not fit into 200 pixels, so there is room to scroll N10 to the top.
    t->SetFirstVisible(t->Find("N10"));
    EXPECT_EQ(t->FirstVisible().Key(), "N10");
    t->SetDropHighlight(t->Find("N11"));
    EXPECT_EQ(t->DropHighlight().Key(), "N11");
    // The drop-highlighted node is painted through the model's background role in the palette's
    // highlight colour.
    EXPECT_EQ(t->model()->index(11, 0).data(Qt::BackgroundRole).value<QBrush>().color(), t->palette().highlight().color());
    QPixmap drag = t->DragImage(t->Find("N3"));
    // Greater than width minus 1 means the image is at least as wide as the 16-pixel picture plus
    // the text.
    EXPECT_GT(drag.width(), 16 + t->fontMetrics().horizontalAdvance("Node 3") - 1);
    EXPECT_EQ(drag.toImage().pixelColor(2, drag.height() / 2), QColor(Qt::red)); // the picture first
    t->Remove(t->Find("N11"));
    // Removing the highlighted node clears the highlight.
    EXPECT_TRUE(t->DropHighlight().IsNull());
}

namespace {
// A window with a tree that reorders its nodes by drag and drop and removes
// the selected one with Delete, as the order window does.
class frmTree : public Form {
public:
    frmTree() : Form("frmTree") {
        auto* lay = new QVBoxLayout(this);
        SSTree1 = new SSTree(this, "SSTree1");
        lay->addWidget(SSTree1);
        SSTree1->SetDragEnabled(true);
        for (const char* k : {"P1", "P2", "P3"}) SSTree1->Add({}, k, k);
        // Records each "source>target" pair, with "-" over empty space, and sets the effect to 0
        // to refuse a drop of a node onto itself.
        connect(SSTree1, &SSTree::DragOver, this, [this](SSNode src, SSNode target, QPoint, int* effect) {
            overs << src.Key() + ">" + (target ? target.Key() : QString("-"));
            if (target == src) *effect = 0;
        });
        // Drops move the dragged node to the top level before the target, so P3 dropped on P1
        // gives P3, P1, P2.
        connect(SSTree1, &SSTree::DragDrop, this, [this](SSNode src, SSNode target, QPoint) {
            drops << src.Key() + ">" + target.Key();
            SSTree1->Move(src, {}, target);
        });
        // 46 is the code the script's Delete key arrives with; the focused node is removed and the
        // code is cleared to 0.
        connect(SSTree1, &SSTree::KeyDown, this, [this](int* code, int shift) {
            keys << *code;
            if (*code == 46 && SSTree1->Focused()) {
                SSTree1->Remove(SSTree1->Focused());
                *code = 0;
            }
        });
        // Records button numbers; the script's select is expected to arrive as button 1.
        connect(SSTree1, &SSTree::MouseDown, this, [this](int button, int, QPoint) { buttons << button; });
        resize(240, 160);
    }
    SSTree* SSTree1;
    QStringList overs, drops;
    QList<int> keys, buttons;
};
} // namespace

TEST(SSTree, ScriptsDragAndPressKeysThroughTheTreesEvents) {
    testkit::TempDir dir;
    // The script drags row 3 onto row 1, selects row 2, presses Delete and prints the keys of the
    // first two rows into the log.
    qputenv("NCSUITE_UI_SCRIPT", QFile::encodeName(dir.Write("script.txt",
                                                             "drag SSTree1 3 1\n"
                                                             "select SSTree1 2\n"
                                                             "key SSTree1 Delete\n"
                                                             "print SSTree1:1\n"
                                                             "print SSTree1:2\n")));
    qputenv("NCSUITE_UI_LOG", QFile::encodeName(dir.File("ui.log")));
    InstallPrompter();
    frmTree f;
    f.ShowModal();
    const QString log = QString::fromUtf8(testkit::ReadAll(dir.File("ui.log")));
    // The prompter and both variables are reset, so later tests do not run the script.
    rt::SetPrompter(nullptr);
    qunsetenv("NCSUITE_UI_SCRIPT");
    qunsetenv("NCSUITE_UI_LOG");
    // P3 dropped before P1 gives P3, P1, P2; the second entry (P1) is deleted.
    EXPECT_EQ(keysInOrder(*f.SSTree1), QStringList({"P2", "P3"})) << log.toStdString();
    EXPECT_TRUE(log.contains("SSTree1:1=P3")) << log.toStdString();
    EXPECT_TRUE(log.contains("SSTree1:2=P2")) << log.toStdString();
    // These checks show that each step went through the form's handlers, not only that the end
    // state is right.
    EXPECT_TRUE(f.keys.contains(46));
    EXPECT_EQ(f.drops, QStringList({"P3>P1"}));
    EXPECT_TRUE(f.overs.contains("P3>P1"));
    EXPECT_TRUE(f.buttons.contains(1)); // the select was a left click
    testkit::SaveScreenshot(&f, "ui_tree");
}
