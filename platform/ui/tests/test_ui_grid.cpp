// The data grid: add-item rows, bookmarks, selection order, edits with their
// events, bound mode over a record source, drop-down columns, hit tests.
#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>

#include "platform/rt/Error.h"
#include "platform/testkit/TestKit.h"
#include "platform/ui/DropDown.h"
#include "platform/ui/Form.h"
#include "platform/ui/Grid.h"
#include "platform/ui/RecordSource.h"
#include "platform/ui/Twips.h"

using namespace ui;

namespace {

// Fixture: a form holding a grid with the columns Key, Title and Path, and a scripted prompter;
// TearDown fails the test if any prompt came up with no queued answer and lists their texts.
struct GridFixture : ::testing::Test {
    Form form{QStringLiteral("frmMain")};
    SSDBGrid* grid = new SSDBGrid(&form, QStringLiteral("SSDBGrid1"));
    testkit::ScriptedPrompterScope prompter;

    void SetUp() override {
        form.resize(480, 300);
        grid->setGeometry(0, 0, 480, 300);
        for (const char* n : {"Key", "Title", "Path"}) {
            Column& c = grid->Columns().Add();
            c.SetName(QString::fromLatin1(n));
            c.SetCaption(QString::fromLatin1(n));
        }
    }
    void fill(int n) {
        // Row i is "K<i>\tTitle <i>\t/p/<i>", with a tab between fields; for example, row 2 holds
        // K2, Title 2 and /p/2.
        for (int i = 0; i < n; ++i) grid->AddItem(QStringLiteral("K%1\tTitle %1\t/p/%1").arg(i));
    }
    void TearDown() override { EXPECT_TRUE(prompter->unexpected.isEmpty()) << prompter->unexpected.join(", ").toStdString(); }
};

TEST_F(GridFixture, LinesSplitAtTheSeparatorWithDelimitersAndMissingFields) {
    // Only two fields are given, so the missing Path reads as empty text.
    grid->AddItem(QStringLiteral("A\tB"));
    grid->SetFieldDelimiter(QStringLiteral(","));
    // Split at tabs into ",x", "y," and ",z,". Only ",z," has the "," delimiter on both sides, so
    // only it loses the delimiters and becomes "z".
    grid->AddItem(QStringLiteral(",x\ty,\t,z,"));
    // With ";" as the separator and no delimiter, "1;2;3" gives three plain fields.
    grid->SetFieldSeparator(QStringLiteral(";"));
    grid->SetFieldDelimiter({});
    grid->AddItem(QStringLiteral("1;2;3"));
    ASSERT_EQ(grid->Rows(), 3);
    Column& path = grid->Columns().Item(QStringLiteral("path")); // names without case
    EXPECT_EQ(path.CellText(grid->AddItemBookmark(0)), QString());
    EXPECT_EQ(grid->Columns()[0].CellText(grid->AddItemBookmark(1)), ",x"); // half-delimited stays
    EXPECT_EQ(grid->Columns()[1].CellText(grid->AddItemBookmark(1)), "y,");
    EXPECT_EQ(path.CellText(grid->AddItemBookmark(1)), "z");
    EXPECT_EQ(path.CellValue(grid->AddItemBookmark(2)).ToString(), "3");
    EXPECT_THROW(grid->Columns().Item(QStringLiteral("Nope")), rt::Error);
}

// bm3 names K3 at row 3. Inserting NEW at row 0 moves K3 to row 4, and removing row 2 (K1) moves
// it back to row 3, so the bookmark must follow its row rather than its position.
TEST_F(GridFixture, BookmarksStayWithTheirRowsThroughInsertsAndDeletes) {
    fill(5);
    rt::Variant bm3 = grid->AddItemBookmark(3);
    grid->AddItem(QStringLiteral("NEW\tnew\tn"), 0);
    grid->RemoveItem(2); // was K1
    EXPECT_EQ(grid->AddItemRowIndex(bm3), 3);
    EXPECT_EQ(grid->Columns()[0].CellText(bm3), "K3");
    EXPECT_EQ(grid->Columns()[0].CellText(grid->AddItemBookmark(0)), "NEW");
    // An unknown bookmark gives row index -1, and a row past the end gives a Null bookmark.
    EXPECT_EQ(grid->AddItemRowIndex(rt::Variant(987654LL)), -1);
    EXPECT_TRUE(grid->AddItemBookmark(99).IsNull());
}

TEST_F(GridFixture, MovesAreClampedAndReportRunningPastTheEnd) {
    fill(4);
    grid->MoveFirst();
    EXPECT_EQ(grid->Row(), 0);
    // MoveRecords returns true only when the move runs past an end, and it clamps there: from row
    // 2, +5 stops at the last row, 3, and -10 stops at row 0.
    EXPECT_FALSE(grid->MoveRecords(2));
    EXPECT_EQ(grid->Row(), 2);
    EXPECT_TRUE(grid->MoveRecords(5));
    EXPECT_EQ(grid->Row(), 3);
    grid->MoveRecords(-10);
    EXPECT_EQ(grid->Row(), 0);
    grid->MovePrevious();
    EXPECT_EQ(grid->Row(), 0);
    grid->MoveLast();
    // MoveLast makes row 3 current, and Column::Value reads the current row.
    EXPECT_EQ(grid->Columns()[1].Value().ToString(), "Title 3");
}

TEST_F(GridFixture, SelectedRowsKeepSelectionOrderAndRowSelectorClicks) {
    fill(6);
    grid->SelBookmarks().Add(grid->AddItemBookmark(4));
    grid->SelBookmarks().Add(grid->AddItemBookmark(1));
    ASSERT_EQ(grid->SelBookmarks().Count(), 2);
    // SelBookmarks keeps the order in which bookmarks were added, so Item(0) is the first one
    // added (row 4), not the lowest row; Item at Count raises rt::Error.
    EXPECT_EQ(grid->AddItemRowIndex(grid->SelBookmarks().Item(0)), 4);
    EXPECT_TRUE(grid->RowSelected(1));
    EXPECT_THROW(grid->SelBookmarks().Item(2), rt::Error);
    grid->SelBookmarks().RemoveAll();
    EXPECT_FALSE(grid->RowSelected(1));

    form.show();
    QSignalSpy sel(grid, &SSDBGrid::SelChange);
    // A click on the row selector of row 2 (the header's own click signal).
    emit grid->View()->verticalHeader()->sectionClicked(2);
    ASSERT_EQ(sel.count(), 1);
    // A row-selector click raises SelChange once with kind ssSelChangeRows, makes that row the
    // only one selected and makes it current.
    EXPECT_EQ(sel.at(0).at(0).toInt(), ssSelChangeRows);
    EXPECT_EQ(grid->SelBookmarks().Count(), 1);
    EXPECT_EQ(grid->Row(), 2);
    testkit::SaveScreenshot(&form, QStringLiteral("ui_grid_selection"));
}

TEST_F(GridFixture, SelectionStaysOnItsRowsWhenRowsMoveAndMatchesBookmarksByText) {
    fill(6);
    const rt::Variant k1 = grid->AddItemBookmark(1), k4 = grid->AddItemBookmark(4);
    grid->SelBookmarks().Add(k4);
    grid->SelBookmarks().Add(k1);
    grid->SelBookmarks().Add(k1);                    // twice: selected once
    grid->SelBookmarks().Add(rt::Variant(987654LL)); // names no row
    grid->SelBookmarks().Add(rt::Variant(QStringLiteral("987654")));
    grid->SelBookmarks().Add(rt::Variant(k1.ToString())); // the text of a bookmark is the bookmark
    // Of the six adds, the second k1 and k1's text name a row already selected, and "987654" is
    // the text of 987654, so three entries remain: k4, k1 and 987654, kept even though it names no
    // row.
    ASSERT_EQ(grid->SelBookmarks().Count(), 3);
    auto selected = [&] {
        QStringList keys;
        for (int r = 0; r < grid->Rows(); ++r)
            if (grid->RowSelected(r)) keys << grid->Columns()[0].CellText(grid->AddItemBookmark(r));
        return keys;
    };
    EXPECT_EQ(selected(), (QStringList{"K1", "K4"}));
    grid->AddItem(QStringLiteral("NEW	n	n"), 0);
    // After NEW is inserted at row 0, the rows read NEW, K0, K1, K2, ..., so row 3 is K2.
    grid->RemoveItem(3); // K2
    EXPECT_EQ(selected(), (QStringList{"K1", "K4"}));
    EXPECT_TRUE(grid->SelBookmarks().Contains(rt::Variant(k4.ToString()))); // the text of a bookmark is the bookmark
    EXPECT_TRUE(grid->SelBookmarks().Contains(rt::Variant(QStringLiteral("987654"))));
    // Remove takes a position in the list: with k4, k1 and 987654 in that order, Remove(1) drops
    // k1, and the next Remove(1) drops 987654.
    grid->SelBookmarks().Remove(1);
    EXPECT_EQ(selected(), QStringList{"K4"});
    EXPECT_TRUE(grid->SelBookmarks().Contains(rt::Variant(987654LL)));
    grid->SelBookmarks().Remove(1);
    EXPECT_FALSE(grid->SelBookmarks().Contains(rt::Variant(987654LL)));
    ASSERT_EQ(grid->SelBookmarks().Count(), 1);
    // A Null bookmark raises rt::Error and leaves the list unchanged.
    EXPECT_THROW(grid->SelBookmarks().Add(rt::Variant::Null()), rt::Error);
    EXPECT_EQ(grid->SelBookmarks().Count(), 1);
    // After rows moved, a row selected is still found before a second add.
    grid->AddItem(QStringLiteral("TOP\tt\tt"), 0);
    // k4 is still the only entry, so adding it again after TOP has shifted the rows leaves the
    // count at 1.
    grid->SelBookmarks().Add(k4);
    EXPECT_EQ(grid->SelBookmarks().Count(), 1);
    grid->RemoveAll();
    EXPECT_EQ(grid->SelBookmarks().Count(), 0);
}

TEST_F(GridFixture, EditsRunBeforeUpdateWithCancelAndAfterUpdate) {
    fill(3);
    grid->MoveFirst();
    int before = 0, after = 0;
    bool refuse = true;
    // BeforeUpdate gets a cancel pointer; setting it to 1 refuses the write and also the move that
    // tried to commit it.
    QObject::connect(grid, &SSDBGrid::BeforeUpdate, [&](int* cancel) {
        ++before;
        if (refuse) *cancel = 1;
    });
    QObject::connect(grid, &SSDBGrid::AfterUpdate, [&](int*) { ++after; });
    grid->Columns()[1].SetValue(QStringLiteral("Changed"));
    EXPECT_TRUE(grid->DataChanged());
    EXPECT_EQ(grid->Columns()[1].Value().ToString(), "Changed");
    EXPECT_EQ(grid->Columns()[1].CellText(grid->AddItemBookmark(0)), "Changed"); // edited row shows the buffer
    grid->MoveNext();                                                            // refused: the edit stays on its row
    EXPECT_EQ(grid->Row(), 0);
    EXPECT_EQ(before, 1);
    EXPECT_EQ(after, 0);
    refuse = false;
    // With the update accepted, the move completes to row 1, AfterUpdate fires once, DataChanged
    // clears, and the edit stays written to row 0.
    grid->MoveNext();
    EXPECT_EQ(grid->Row(), 1);
    EXPECT_EQ(after, 1);
    EXPECT_FALSE(grid->DataChanged());
    EXPECT_EQ(grid->Columns()[1].CellText(grid->AddItemBookmark(0)), "Changed");

    grid->Columns()[1].SetValue(QStringLiteral("Dropped"));
    // CancelUpdate drops the buffered edit, so Value reads row 1's stored title again.
    grid->CancelUpdate();
    EXPECT_EQ(grid->Columns()[1].Value().ToString(), "Title 1");

    // AddNew adds a pending row (Rows goes from 3 to 4) that CancelUpdate removes; the second
    // AddNew is committed by Update as row 3.
    grid->AddNew();
    EXPECT_TRUE(grid->IsAddItem());
    EXPECT_EQ(grid->Rows(), 4);
    grid->CancelUpdate(); // the new row goes away again
    EXPECT_EQ(grid->Rows(), 3);
    grid->AddNew();
    grid->Columns()[0].SetValue(QStringLiteral("K9"));
    EXPECT_TRUE(grid->Update());
    EXPECT_FALSE(grid->IsAddItem());
    EXPECT_EQ(grid->Columns()[0].CellText(grid->AddItemBookmark(3)), "K9");
}

TEST_F(GridFixture, DeleteSelectedAsksUnlessTheHandlerTurnsThePromptOff) {
    fill(5);
    grid->SelBookmarks().Add(grid->AddItemBookmark(3));
    grid->SelBookmarks().Add(grid->AddItemBookmark(1));
    prompter->QueueMsgBox(rt::vbNo);
    grid->DeleteSelected();
    ASSERT_EQ(prompter->shown.size(), 1);
    // The low three bits of the style hold the button set; the prompt must offer Yes and No, and
    // answering No keeps all five rows.
    EXPECT_EQ(prompter->shown[0].style & 7, rt::vbYesNo);
    EXPECT_EQ(grid->Rows(), 5);

    int afterDeletes = 0;
    // Setting the prompt flag to 0 in BeforeDelete skips the question. Rows 1 and 3 (K1, K3) are
    // then deleted, AfterDelete fires once for both, and the selection is emptied.
    QObject::connect(grid, &SSDBGrid::BeforeDelete, [](int*, int* prompt) { *prompt = 0; });
    QObject::connect(grid, &SSDBGrid::AfterDelete, [&](int*) { ++afterDeletes; });
    grid->DeleteSelected();
    EXPECT_EQ(prompter->shown.size(), 1);
    EXPECT_EQ(grid->Rows(), 3);
    EXPECT_EQ(afterDeletes, 1);
    EXPECT_EQ(grid->SelBookmarks().Count(), 0);
    QStringList keys;
    for (int i = 0; i < grid->Rows(); ++i) keys << grid->Columns()[0].CellText(grid->AddItemBookmark(i));
    EXPECT_EQ(keys, (QStringList{"K0", "K2", "K4"}));
}

TEST_F(GridFixture, ActiveCellTextAndSelection) {
    fill(2);
    grid->MoveFirst();
    grid->SetCol(1);
    EXPECT_EQ(grid->Text(), "Title 0");
    // SelStart, SelLength and SelText work on the current cell (row 0, column 1); replacing
    // "Title" with "Name" gives "Name 0" with the caret after the new text, at 4.
    grid->SetSelStart(0);
    grid->SetSelLength(5);
    EXPECT_EQ(grid->SelText(), "Title");
    grid->SetSelText(QStringLiteral("Name"));
    EXPECT_EQ(grid->Text(), "Name 0");
    EXPECT_EQ(grid->SelStart(), 4);
    // Column -1 means no current cell, so Text is empty.
    grid->SetCol(-1);
    EXPECT_EQ(grid->Text(), QString());
}

// The window closes while a cell is being edited: the grid goes with its open
// editor (under the sanitizers this once read the half-destroyed view).
TEST(GridEditor, GridDestroyedWithAnOpenEditorAndEditorTextRead) {
    // Form and grid are created on the heap so that the form can be deleted while the cell editor
    // is still open.
    auto* form = new Form(QStringLiteral("frmMain"));
    auto* grid = new SSDBGrid(form, QStringLiteral("SSDBGrid1"));
    form->resize(320, 160);
    grid->setGeometry(0, 0, 320, 160);
    grid->Columns().Add().SetName(QStringLiteral("Key"));
    grid->AddItem(QStringLiteral("A100"));
    form->show();
    QTableView* v = grid->View();
    // edit opens the view's editor as a QLineEdit child of the view; while it is open, the grid's
    // Text returns the editor's text, not the stored cell.
    v->edit(v->model()->index(0, 0));
    auto* ed = v->findChild<QLineEdit*>();
    ASSERT_NE(ed, nullptr);
    ed->setText(QStringLiteral("B200"));
    EXPECT_EQ(grid->Text(), "B200"); // the open editor's text
    testkit::SaveScreenshot(form, QStringLiteral("ui_grid_open_editor"));
    // Deleting the form with the editor still open is the case under test, and it must complete
    // without touching objects already destroyed.
    delete form;
    // a grid whose editor was closed reads the cell again
    SSDBGrid g(nullptr, QStringLiteral("SSDBGrid2"));
    g.Columns().Add();
    g.AddItem(QStringLiteral("C300"));
    g.SetCol(0);
    g.View()->edit(g.View()->model()->index(0, 0));
    // Deleting the editor widget directly leaves no open editor, so Text falls back to the stored
    // "C300".
    delete g.View()->findChild<QLineEdit*>();
    EXPECT_EQ(g.Text(), "C300");
}

TEST_F(GridFixture, HeaderClicksSelectColumnsAndHitTestFindsThem) {
    fill(3);
    form.show();
    QList<int> kinds;
    QObject::connect(grid, &SSDBGrid::SelChange, [&](int k, int*) { kinds << k; });
    QHeaderView* hh = grid->View()->horizontalHeader();
    // Clicks 5 pixels into the given header section, 5 pixels down, with the given modifiers.
    auto clickHeader = [&](int col, Qt::KeyboardModifiers m) {
        QTest::mouseClick(hh->viewport(), Qt::LeftButton, m, QPoint(hh->sectionViewportPosition(col) + 5, 5));
    };
    // A plain click selects column 1, Ctrl adds column 0, and Ctrl on column 1 again takes it out;
    // each click raises SelChange with kind 1.
    clickHeader(1, Qt::NoModifier);
    clickHeader(0, Qt::ControlModifier);
    EXPECT_TRUE(grid->Columns()[0].Selected());
    EXPECT_TRUE(grid->Columns()[1].Selected());
    clickHeader(1, Qt::ControlModifier);
    EXPECT_FALSE(grid->Columns()[1].Selected());
    EXPECT_EQ(kinds, (QList<int>{1, 1, 1}));

    // Points are mapped into grid coordinates and converted to twips, because WhereIs,
    // ColContaining and RowContaining take twips relative to the grid.
    QPoint inHeader = hh->mapTo(grid, QPoint(hh->sectionViewportPosition(2) + 5, 5));
    EXPECT_EQ(grid->WhereIs(PixelsToTwips(inHeader.x()), PixelsToTwips(inHeader.y())), ssWhereIsColumnHeader);
    EXPECT_EQ(grid->ColContaining(PixelsToTwips(inHeader.x())), 2);
    QTableView* v = grid->View();
    QPoint cell = v->viewport()->mapTo(grid, v->visualRect(v->model()->index(1, 0)).center());
    EXPECT_EQ(grid->WhereIs(PixelsToTwips(cell.x()), PixelsToTwips(cell.y())), ssWhereIsData);
    EXPECT_EQ(grid->RowContaining(PixelsToTwips(cell.y())), 1);
    QPoint sel = v->verticalHeader()->mapTo(grid, QPoint(3, v->verticalHeader()->sectionViewportPosition(1) + 3));
    EXPECT_EQ(grid->WhereIs(PixelsToTwips(sel.x()), PixelsToTwips(sel.y())), ssWhereIsRowSelector);

    QList<double> downs;
    // MouseDown reports the button and the x position in twips; a right press gives button 2 and
    // the cell centre's x in twips.
    QObject::connect(grid, &SSDBGrid::MouseDown, [&](int b, int, double x, double) { downs << b << x; });
    QTest::mousePress(v->viewport(), Qt::RightButton, Qt::NoModifier, v->visualRect(v->model()->index(1, 0)).center());
    ASSERT_EQ(downs.size(), 2);
    EXPECT_EQ(downs[0], 2);
    EXPECT_EQ(downs[1], PixelsToTwips(cell.x()));
    testkit::SaveScreenshot(&form, QStringLiteral("ui_grid_columns"));
}

TEST_F(GridFixture, ColumnWidthsPositionsAndRowHeightInTwips) {
    Column& title = grid->Columns()[1];
    // 2400 twips show as a 160-pixel section, which is 15 twips per pixel; the same ratio turns
    // the 50-pixel resize below into 750 twips.
    title.SetWidth(2400);
    EXPECT_EQ(grid->View()->horizontalHeader()->sectionSize(1), 160);
    EXPECT_EQ(title.Width(), 2400);
    // Setting Title's position to 0 moves it first and shifts Key to position 1.
    title.SetPosition(0);
    EXPECT_EQ(title.Position(), 0);
    EXPECT_EQ(grid->Columns()[0].Position(), 1);
    grid->SetRowHeight(300);
    EXPECT_EQ(grid->RowHeight(), 300);
    // A row height of 300 twips is 20 pixels. VisibleRows counts the whole rows that fit in the
    // grid's 300 pixels after the header and both frame edges, for example (300 - 25 - 2) / 20 =
    // 13.
    EXPECT_EQ(grid->VisibleRows(), (300 - grid->View()->horizontalHeader()->height() - 2 * grid->View()->frameWidth()) / 20);
    double got = 0;
    QObject::connect(grid, &SSDBGrid::ColResize, [&](int col, double w, int*) {
        if (col == 2) got = w;
    });
    // A header resize made through the view still raises ColResize and updates the Column's Width.
    grid->View()->horizontalHeader()->resizeSection(2, 50);
    EXPECT_EQ(got, 750);
    EXPECT_EQ(grid->Columns()[2].Width(), 750);
}

TEST_F(GridFixture, CellButtonClickRaisesBtnClick) {
    fill(2);
    grid->Columns()[2].SetStyle(ssStyleEditButton);
    form.show();
    QSignalSpy btn(grid, &SSDBGrid::BtnClick);
    QTableView* v = grid->View();
    QRect r = v->visualRect(v->model()->index(1, 2));
    // With the edit-button style, a click 4 pixels from the cell's right edge hits the button:
    // BtnClick fires and cell (1, 2) becomes current. A click near the left edge does not raise it
    // again.
    QTest::mouseClick(v->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(r.right() - 4, r.center().y()));
    EXPECT_EQ(btn.count(), 1);
    EXPECT_EQ(grid->Row(), 1);
    EXPECT_EQ(grid->Col(), 2);
    QTest::mouseClick(v->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(r.left() + 4, r.center().y()));
    EXPECT_EQ(btn.count(), 1);
}

TEST_F(GridFixture, DropDownColumnStoresTheHiddenValue) {
    fill(1);
    auto* dd = new SSDBDropDown(&form, QStringLiteral("SSDBDropDown1"));
    dd->SetFieldSeparator(QStringLiteral(";"));
    dd->AddItem(QStringLiteral("0;Word"));
    dd->AddItem(QStringLiteral("1;Excel"));
    // Column 0 holds the stored value, column 1 the shown text, and column 0 is hidden;
    // IsItemInList matches the stored value ("1"), not the shown text ("Excel").
    dd->SetDataFieldList(QStringLiteral("0"));
    dd->SetDisplayColumn(QStringLiteral("1"));
    dd->SetColumnVisible(0, false);
    grid->Columns()[2].SetDropDown(dd);
    EXPECT_TRUE(dd->IsItemInList(QStringLiteral("1")));
    EXPECT_FALSE(dd->IsItemInList(QStringLiteral("Excel")));
    form.show();
    QTableView* v = grid->View();
    QModelIndex idx = v->model()->index(0, 2);
    v->setCurrentIndex(idx);
    v->edit(idx);
    auto* cb = v->findChild<QComboBox*>();
    ASSERT_NE(cb, nullptr);
    cb->setCurrentIndex(1);
    // Commits the combo's choice the way the delegate would when the editor closes; choosing Excel
    // stores its hidden value "1".
    v->itemDelegate()->setModelData(cb, v->model(), idx);
    EXPECT_EQ(grid->Columns()[2].Value().ToString(), "1");
}

TEST(GridBound, RowsComeFromTheRecordSourceAndEditsGoBack) {
    Form form(QStringLiteral("frmBound"));
    SSDBGrid grid(&form, QStringLiteral("SSDBGrid1"));
    MemoryRecordSource rs({QStringLiteral("Filename"), QStringLiteral("Machine")});
    for (int i = 0; i < 4; ++i) rs.AppendRow({QStringLiteral("F%1").arg(i), QStringLiteral("M%1").arg(i % 2)});
    rs.MoveFirst();
    rs.MoveNext();
    // Columns are taken from the source's field names, and the current row starts at the source's
    // current record, which was moved to the second record, hence row 1.
    grid.SetRecordSource(&rs);
    EXPECT_EQ(grid.DataMode(), ssDataModeBound);
    ASSERT_EQ(grid.Columns().Count(), 2);
    EXPECT_EQ(grid.Columns()[1].Name(), "Machine");
    EXPECT_EQ(grid.Rows(), 4);
    EXPECT_EQ(grid.Row(), 1); // the recordset's current record
    EXPECT_EQ(grid.Columns()[0].CellText(grid.RowBookmark(3)), "F3");
    grid.MoveLast();
    EXPECT_EQ(rs.Value(0).ToString(), "F3"); // the grid moves the recordset
    grid.Columns()[1].SetValue(QStringLiteral("M9"));
    EXPECT_TRUE(grid.Update());
    // ValueAt by bookmark shows that Update wrote M9 into record 3 of the source.
    EXPECT_EQ(rs.ValueAt(grid.RowBookmark(3), 1).ToString(), "M9");
    grid.AddNew();
    grid.Columns()[0].SetValue(QStringLiteral("F4"));
    EXPECT_TRUE(grid.Update());
    // AddNew followed by Update appends a record to both the source and the grid, and Bookmark
    // then names the new row.
    EXPECT_EQ(rs.RecordCount(), 5);
    EXPECT_EQ(grid.Rows(), 5);
    EXPECT_EQ(grid.Columns()[0].CellText(grid.Bookmark()), "F4");
}

// A Null column of a bound row: its value stays Null, every text of it is "".
TEST(GridBound, NullCellsReadAsEmptyText) {
    Form form(QStringLiteral("frmBound"));
    SSDBGrid grid(&form, QStringLiteral("SSDBGrid1"));
    MemoryRecordSource rs({QStringLiteral("ActionName"), QStringLiteral("ActionRightType")});
    rs.AppendRow({QStringLiteral("Action_001"), rt::Variant::Null()});
    rs.MoveFirst();
    grid.SetRecordSource(&rs);
    grid.SetRow(0);
    grid.SetCol(1);
    Column& c = grid.Columns()[1];
    const rt::Variant bm = grid.RowBookmark(0);
    EXPECT_TRUE(c.Value().IsNull());
    EXPECT_TRUE(c.CellValue(bm).IsNull());
    const std::pair<const char*, std::function<QString()>> texts[] = {
        {"Text", [&] { return c.Text(); }},
        {"CellText", [&] { return c.CellText(bm); }},
        {"StoredText", [&] { return c.StoredText(bm); }},
        {"grid Text", [&] { return grid.Text(); }},
        {"CellTextAt", [&] { return grid.CellTextAt(0, 1); }},
    };
    // Every text accessor must give empty text for the Null cell; a failure names the accessor
    // through what.
    for (const auto& [what, text] : texts) EXPECT_EQ(text(), QString()) << what;
}

// A record source whose delete of one record fails, as a locked row does.
class RefusingSource : public MemoryRecordSource {
public:
    using MemoryRecordSource::MemoryRecordSource;
    QString refuse;
    void Delete() override {
        // The refusal is raised before the base Delete runs, so a refused record stays in the
        // source.
        if (Value(0).ToString() == refuse) rt::Raise(3260, QStringLiteral("Locked"));
        MemoryRecordSource::Delete();
    }
};

TEST(GridBound, ManyRowsDeleteInOnePassAndAFailingDeleteKeepsGridAndSourceInStep) {
    Form form(QStringLiteral("frmBound"));
    SSDBGrid grid(&form, QStringLiteral("SSDBGrid1"));
    testkit::ScriptedPrompterScope prompter;
    // The prompt flag is set to 0, so DeleteSelected never asks the scripted prompter.
    QObject::connect(&grid, &SSDBGrid::BeforeDelete, [](int*, int* prompt) { *prompt = 0; });
    RefusingSource rs({QStringLiteral("Filename")});
    for (int i = 0; i < 2000; ++i) rs.AppendRow({QStringLiteral("F%1").arg(i)});
    grid.SetRecordSource(&rs);
    ASSERT_EQ(grid.Rows(), 2000);
    // Bookmarks are whole numbers; their text finds the same row.
    EXPECT_EQ(grid.RowIndex(rt::Variant(grid.RowBookmark(7).ToString())), 7);
    // A leading zero makes the text differ, so bookmark text must match exactly and is not
    // compared as a number.
    EXPECT_EQ(grid.RowIndex(rt::Variant(QStringLiteral("0") + grid.RowBookmark(7).ToString())), -1);
    // Rows 0, 2, ..., 1998 (F0, F2, ...) are selected. The 1000 odd rows remain, so row r then
    // holds F(2r + 1): row 999 holds F1999.
    for (int r = 0; r < 2000; r += 2) grid.SelBookmarks().Add(grid.RowBookmark(r));
    grid.SelBookmarks().Add(grid.RowBookmark(0)); // twice: deleted once
    grid.DeleteSelected();
    ASSERT_EQ(grid.Rows(), 1000);
    EXPECT_EQ(rs.RecordCount(), 1000);
    for (int r : {0, 1, 999}) EXPECT_EQ(grid.Columns()[0].CellText(grid.RowBookmark(r)), QStringLiteral("F%1").arg(2 * r + 1));
    EXPECT_EQ(grid.RowIndex(grid.RowBookmark(500)), 500);

    // Rows F1, F3 .. F9 selected; F7 refuses: those after it in the delete
    // order (F9) are gone, F7 and those before it stay.
    rs.refuse = QStringLiteral("F7");
    // Rows 0 to 4 now hold F1, F3, F5, F7 and F9.
    for (int r = 0; r < 5; ++r) grid.SelBookmarks().Add(grid.RowBookmark(r));
    // The delete fails on F7 and the error propagates; grid and source both drop to 999 rows, and
    // the selection is emptied even though the delete did not finish.
    EXPECT_THROW(grid.DeleteSelected(), rt::Error);
    EXPECT_EQ(grid.Rows(), 999);
    EXPECT_EQ(rs.RecordCount(), 999);
    QStringList first;
    for (int r = 0; r < 5; ++r) first << grid.Columns()[0].CellText(grid.RowBookmark(r));
    // With F9 gone, row 4 now holds F11.
    EXPECT_EQ(first, (QStringList{"F1", "F3", "F5", "F7", "F11"}));
    EXPECT_EQ(grid.SelBookmarks().Count(), 0);
    EXPECT_EQ(grid.RowIndex(grid.RowBookmark(4)), 4);
}

TEST(DataCombo, ValueColumnCaptionColumnFreeTextAndBinding) {
    Form form(QStringLiteral("frmMain"));
    SSDBCombo combo(&form, QStringLiteral("SSDBCombo1"), 2);
    combo.SetFieldSeparator(QStringLiteral(";"));
    combo.AddItem(QStringLiteral("0;Job"));
    combo.AddItem(QStringLiteral("3;Nest"));
    combo.SetDataFieldList(QStringLiteral("0"));
    combo.SetDisplayColumn(QStringLiteral("1"));
    // Value matches the value column (column 0), and Text shows the display column, so 3 shows
    // "Nest".
    combo.SetValue(3);
    EXPECT_EQ(combo.Text(), "Nest");
    EXPECT_TRUE(combo.IsItemInList());
    // Free text that matches no item becomes the combo's Value and is reported as not in the list.
    combo.SetText(QStringLiteral("Other"));
    EXPECT_EQ(combo.Value(), "Other");
    EXPECT_FALSE(combo.IsItemInList());

    SSDBCombo list(&form, QStringLiteral("SSDBCombo2"), -1, ssStyleDropDownList);
    list.SetFieldSeparator(QStringLiteral(";"));
    list.AddItem(QStringLiteral("A;Alpha"));
    list.SetDisplayColumn(QStringLiteral("1"));
    // A drop-down list combo raises rt::Error for text that is not in its list.
    EXPECT_THROW(list.SetText(QStringLiteral("Free")), rt::Error);

    MemoryRecordSource rs({QStringLiteral("DataType")});
    rs.AppendRow({0});
    // Binding to the DataType field loads the record's 0, so the combo shows "Job"; WriteBack then
    // stores the current value 3 into the record.
    combo.SetDataSource(&rs, QStringLiteral("DataType"));
    EXPECT_EQ(combo.Text(), "Job");
    combo.SetValue(3);
    combo.WriteBack();
    EXPECT_EQ(rs.Value(0).ToString(), "3");
}

} // namespace
