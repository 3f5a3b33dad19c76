// Grid helpers: moves, select all / current, layout save and load, and the
// header-click sort.
#include <QImage>
#include <QPainter>

#include "UiFixture.h"
#include "lib/DaoRecordSource.h"
#include "lib/clsPicClip.h"
#include "lib/clsSSDBGridOrderBy.h"
#include "lib/mdlIniFile.h"
#include "lib/mdlSSDataWidgets.h"
#include "platform/rt/Error.h"
#include "platform/ui/Form.h"
#include "platform/ui/Grid.h"
#include "platform/ui/RecordSource.h"

using namespace ui;
namespace sw = mdlSSDataWidgets;

namespace {

// Fixture with a form frmMain holding the grid SSDBGrid1, sized 400 by 200, with three columns
// whose indexes 0, 1 and 2 are Title, Key and Path. The form member is declared before the grid,
// so it is built first and can be passed to the grid's constructor. The layout tests show that the
// grid's settings section is named from both, as frmMain.SSDBGrid1.
class GridTest : public UiFixture {
protected:
    Form form{"frmMain"};
    SSDBGrid* grid = new SSDBGrid(&form, "SSDBGrid1");
    void SetUp() override {
        UiFixture::SetUp();
        grid->resize(400, 200);
        // The base SetUp runs first; the columns are then added in a fixed order that the
        // index-based checks below depend on.
        for (const char* n : {"Title", "Key", "Path"}) grid->Columns().Add().SetName(n);
    }
    void fill(int n) {
        // Each row is one tab-separated line filling the three columns in order, so row 3 reads
        // T3, K3, P3.
        for (int i = 0; i < n; ++i) grid->AddItem(QString("T%1\tK%1\tP%1").arg(i));
    }
    // Reads the raw settings file text, so the exact spacing and CRLF line ends that a save writes
    // can be compared.
    QString section() { return testkit::ReadAnsi(Host(userIni)); }
};

TEST_F(GridTest, MoveCodesOnRowsAndOnAnEmptyGrid) {
    // On a grid with no rows, every code from -1 to 6 leaves the current row at -1.
    for (int code = -1; code <= 6; ++code) sw::SSDBGridMove(*grid, code); // no rows: nothing
    EXPECT_EQ(grid->Row(), -1);
    fill(20);
    grid->SetRowHeight(300); // 20 px rows
    // The expected rows below are computed from the page size, not fixed. With 20 rows (0 to 19)
    // and, say, a page of 8, PreviousPage from 18 lands on 10 and NextPage from 1 lands on 9. The
    // next NextPage gives min(19, 17) = 17, and the last one clamps at 19.
    const int page = grid->VisibleRows();
    ASSERT_GT(page, 1);
    struct Step {
        int code;
        int row;
    } steps[] = {
        {sw::MoveLast, 19},
        {sw::MovePrevious, 18},
        {sw::MovePreviousPage, 18 - page},
        {sw::MoveFirst, 0},
        {sw::MovePrevious, 0},
        {sw::MoveNext, 1},
        {sw::MoveNextPage, 1 + page},
        {sw::MoveNextPage, qMin(19, 1 + 2 * page)},
        {sw::MoveNextPage, 19},
        {7, 19},
    };
    // MovePrevious on row 0 stays at 0, NextPage near the end clamps at the last row, and code 7
    // leaves row 19 unchanged.
    for (const Step& s : steps) {
        sw::SSDBGridMove(*grid, s.code);
        EXPECT_EQ(grid->Row(), s.row) << "code " << s.code;
    }
    // With a height of 0 the page size is 0, and a page move then steps one row, so PreviousPage
    // from 19 gives 18.
    grid->resize(400, 0); // no visible rows: pages move by one
    EXPECT_EQ(grid->VisibleRows(), 0);
    sw::SSDBGridMove(*grid, sw::MovePreviousPage);
    EXPECT_EQ(grid->Row(), 18);
    // No move in this test, including those on the empty grid, showed a prompt.
    EXPECT_TRUE(prompter->shown.isEmpty());
}

TEST_F(GridTest, SelectAllAndSelectCurrentInAddItemMode) {
    fill(4);
    EXPECT_EQ(grid->Row(), 0); // the first row is current after the fill
    grid->SetRow(2);
    // SelectCurrent adds the current row's bookmark only when nothing is selected yet, so the
    // second call on row 3 still leaves the single bookmark for row 2.
    sw::SSDBGridSelectCurrent(*grid);
    ASSERT_EQ(grid->SelBookmarks().Count(), 1);
    EXPECT_EQ(grid->AddItemRowIndex(grid->SelBookmarks().Item(0)), 2);
    grid->SetRow(3);
    sw::SSDBGridSelectCurrent(*grid); // a selection exists: unchanged
    EXPECT_EQ(grid->SelBookmarks().Count(), 1);
    // SelectAll keeps the existing bookmark first and appends the other rows from row 0 on,
    // skipping row 2. Item 0 is therefore row 2 and item 1 is row 0.
    sw::SSDBGridSelectAll(*grid);
    ASSERT_EQ(grid->SelBookmarks().Count(), 4); // the selected row once
    EXPECT_EQ(grid->AddItemRowIndex(grid->SelBookmarks().Item(0)), 2);
    EXPECT_EQ(grid->AddItemRowIndex(grid->SelBookmarks().Item(1)), 0);
    sw::SSDBGridSelectAll(*grid); // again: nothing more
    EXPECT_EQ(grid->SelBookmarks().Count(), 4);
    // Redraw is on again after SelectAll returns.
    EXPECT_TRUE(grid->Redraw());
}

TEST_F(GridTest, SelectAllInBoundModeTakesEveryRecordFromTheFirst) {
    MemoryRecordSource rs({"Filename"});
    for (int i = 0; i < 5; ++i) rs.AppendRow({QString("F%1").arg(i)});
    grid->Columns().RemoveAll();
    grid->SetRecordSource(&rs);
    rs.MoveFirst();
    rs.MoveNext();
    rs.MoveNext(); // the current record is the third
    // Given the recordset, SelectAll walks it from the first record even though the third is
    // current. Item 0 therefore shows F0, and the recordset ends at EOF.
    sw::SSDBGridSelectAll(*grid, &rs);
    ASSERT_EQ(grid->SelBookmarks().Count(), 5);
    EXPECT_EQ(grid->Columns()[0].CellText(grid->SelBookmarks().Item(0)), "F0");
    EXPECT_TRUE(rs.EOF_());
    grid->SelBookmarks().RemoveAll();
    grid->SelBookmarks().Add(grid->RowBookmark(3));
    // Without a recordset it takes the grid's rows; row 3, already selected, is not added twice,
    // so the count is 5.
    sw::SSDBGridSelectAll(*grid); // bound, but no recordset: the grid's rows
    EXPECT_EQ(grid->SelBookmarks().Count(), 5);
    // A second walk of the recordset adds no duplicates either.
    sw::SSDBGridSelectAll(*grid, &rs);
    EXPECT_EQ(grid->SelBookmarks().Count(), 5);
}

TEST_F(GridTest, LayoutSaveWritesStrFormAndLoadRestoresIt) {
    grid->SetRowHeight(255);
    grid->Columns()[0].SetWidth(1500);
    grid->Columns()[1].SetWidth(2400);
    grid->Columns()[2].SetWidth(900);
    // Save writes the row height and each column width, keyed by column name, under
    // [frmMain.SSDBGrid1]. Numbers are in Str form with a blank in the sign position, as
    // LayoutNumber shows.
    sw::SSDBGridLayoutSave(*grid);
    EXPECT_EQ(section(),
              "[frmMain.SSDBGrid1]\r\nRowHeight= 255\r\nColumns(Title).Width= 1500\r\n"
              "Columns(Key).Width= 2400\r\nColumns(Path).Width= 900\r\n");
    EXPECT_EQ(mdlIniFile::ReadIni(userIni, "frmMain.SSDBGrid1", "RowHeight"), "255"); // blanks stripped on read

    // Change the grid, then plant bad entries: a zero width for Key, a non-number for Path and a
    // width for a column that does not exist.
    grid->SetRowHeight(450);
    grid->Columns()[0].SetWidth(600);
    mdlIniFile::WriteIni(userIni, "frmMain.SSDBGrid1", "Columns(Key).Width", " 0");
    mdlIniFile::WriteIni(userIni, "frmMain.SSDBGrid1", "Columns(Path).Width", "wide");
    mdlIniFile::WriteIni(userIni, "frmMain.SSDBGrid1", "Columns(Gone).Width", " 3000");
    grid->Columns()[1].SetWidth(1200);
    grid->Columns()[2].SetWidth(1350);
    // Load restores RowHeight 255 and Title 1500 from the file. It skips the zero and non-numeric
    // widths, so Key and Path keep 1200 and 1350, and it ignores Gone without error.
    sw::SSDBGridLayoutLoad(*grid);
    EXPECT_EQ(grid->RowHeight(), 255);
    EXPECT_EQ(grid->Columns()[0].Width(), 1500);
    EXPECT_EQ(grid->Columns()[1].Width(), 1200); // 0 ignored
    EXPECT_EQ(grid->Columns()[2].Width(), 1350); // not a number ignored
    // LayoutNumber gives a positive number a leading blank and drops the zero before the point; a
    // negative number starts with its minus sign.
    EXPECT_EQ(sw::LayoutNumber(0.5), " .5");
    EXPECT_EQ(sw::LayoutNumber(-2.25), "-2.25");
}

TEST_F(GridTest, LayoutLoadWithoutFileOrSectionChangesNothing) {
    grid->SetRowHeight(300);
    sw::SSDBGridLayoutLoad(*grid);
    // Load changes nothing when the settings file is missing, nor when the file only has a section
    // for another form.
    mdlIniFile::WriteIni(userIni, "frmOther.SSDBGrid1", "RowHeight", " 600");
    sw::SSDBGridLayoutLoad(*grid);
    EXPECT_EQ(grid->RowHeight(), 300);
}

TEST_F(GridTest, AddInLayoutKeepsColumnOrderAndSkipsUnknownColumns) {
    const QString file = layoutDir + "Dornik.ini";
    // AddInLayout targets the given file, with the form name as section and the grid name plus a
    // dot as key prefix, so keys read SSDBGrid1.ColPosition.
    sw::GridLayout l = sw::AddInLayout(*grid, file);
    EXPECT_EQ(l.section, "frmMain");
    EXPECT_EQ(l.keyPrefix, "SSDBGrid1.");
    grid->Columns()[2].SetPosition(0); // Path, Title, Key
    // Save with this layout writes the column names in display order, joined by semicolons.
    sw::SSDBGridLayoutSave(*grid, l);
    EXPECT_EQ(mdlIniFile::ReadIni(file, "frmMain", "SSDBGrid1.ColPosition"), "Path;Title;Key");
    mdlIniFile::WriteIni(file, "frmMain", "SSDBGrid1.ColPosition", "Key;Nope;Title");
    // Load gives each known name its index in the list. Key goes to 0, and Nope is skipped but
    // keeps its slot, so Title goes to 2.
    sw::SSDBGridLayoutLoad(*grid, l);
    EXPECT_EQ(grid->Columns()["Key"].Position(), 0);
    EXPECT_EQ(grid->Columns()["Title"].Position(), 2);
}

TEST_F(GridTest, BoundToARealDaoRecordsetWithTheSelectAllFix) {
    dao::Engine engine;
    auto db = engine.CreateDatabase(dir.File("jobs.db"));
    db->Execute("CREATE TABLE DATA (Filename TEXT COLLATE NOCASE, Machine TEXT)");
    for (int i = 0; i < 4; ++i) db->Execute(QString("INSERT INTO DATA VALUES ('A%1', 'M%2')").arg(i).arg(i % 2));
    // Rows come back sorted A0 to A3, with Machine M0 or M1 by i % 2, so row 3 (A3) reads M1.
    DaoRecordSource src(db->OpenRecordset("SELECT Filename, Machine FROM DATA ORDER BY Filename"));
    grid->Columns().RemoveAll();
    grid->SetRecordSource(&src);
    ASSERT_EQ(grid->Rows(), 4);
    EXPECT_EQ(grid->Columns()["Machine"].CellText(grid->RowBookmark(3)), "M1");
    // Moving the grid's row moves the recordset, yet SelectAll still starts from the first record,
    // so item 0 is A0.
    grid->SetRow(2); // the recordset follows the grid
    sw::SSDBGridSelectAll(*grid, &src);
    ASSERT_EQ(grid->SelBookmarks().Count(), 4);
    EXPECT_EQ(grid->Columns()["Filename"].CellText(grid->SelBookmarks().Item(0)), "A0");
    grid->MoveFirst();
    // Editing the first row and calling Update writes through the record source to the table, as
    // the direct query then shows.
    grid->Columns()["Machine"].SetValue("M7");
    EXPECT_TRUE(grid->Update());
    EXPECT_EQ(db->OpenRecordset("SELECT Machine FROM DATA WHERE Filename = 'A0'")->Fields(0).Value().ToString(), "M7");
}

TEST_F(GridTest, DaoBookmarksAreRowNumbersAndSelectAllThenDeleteEmptiesTheTable) {
    dao::Engine engine;
    auto db = engine.CreateDatabase(dir.File("jobs.db"));
    db->Execute("CREATE TABLE DATA (Filename TEXT COLLATE NOCASE, Machine TEXT)");
    // A recursive query inserts 300 rows, A000 to A299 zero-padded to three digits, with Machine
    // M0, M1 or M2.
    db->Execute(
        "WITH RECURSIVE k(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM k WHERE i < 299) "
        "INSERT INTO DATA SELECT printf('A%03d', i), 'M' || (i % 3) FROM k");
    DaoRecordSource src(db->OpenRecordset("SELECT Filename, Machine FROM DATA ORDER BY Filename"));
    src.MoveFirst();
    src.MoveNext();
    // The bookmark of the second record is not a string, but setting its text form finds the same
    // record, A001.
    const rt::Variant bm = src.Bookmark();
    EXPECT_FALSE(bm.IsString());
    src.MoveFirst();
    src.SetBookmark(rt::Variant(bm.ToString())); // its text is the same bookmark
    EXPECT_EQ(src.Value(0).ToString(), "A001");
    // Non-numeric text, an empty Variant and a number past the last row each raise errBookmark;
    // ADD_FAILURE runs only if one of them is accepted.
    for (const rt::Variant& bad : {rt::Variant("zz"), rt::Variant(), rt::Variant(987654)}) {
        try {
            src.SetBookmark(bad);
            ADD_FAILURE() << "took " << bad.ToString().toStdString();
        } catch (const rt::Error& e) { EXPECT_EQ(e.Number(), dao::errBookmark); }
    }
    grid->Columns().RemoveAll();
    grid->SetRecordSource(&src);
    sw::SSDBGridSelectAll(*grid, &src);
    ASSERT_EQ(grid->SelBookmarks().Count(), 300);
    EXPECT_TRUE(grid->RowSelected(299));
    // The handler clears the prompt flag before the delete, which then removes all 300 selected
    // rows from the grid and the table.
    QObject::connect(grid, &SSDBGrid::BeforeDelete, [](int*, int* prompt) { *prompt = 0; });
    grid->DeleteSelected();
    EXPECT_EQ(grid->Rows(), 0);
    // With no rows left, the current row becomes -1.
    EXPECT_EQ(grid->Row(), -1);
    EXPECT_EQ(db->OpenRecordset("SELECT COUNT(*) FROM DATA")->Fields(0).Value().ToLong(), 0);
}

// Fixture that also binds a clsSSDBGridOrderBy to the grid, using a picture strip of 25 tiles of
// 24 by 24 pixels built in SetUp. pics is declared before order, so it exists when order is
// constructed with its address.
class OrderByTest : public GridTest {
protected:
    clsPicClip pics;
    clsSSDBGridOrderBy order{&pics};
    void SetUp() override {
        GridTest::SetUp();
        QImage strip(25 * 24, 24, QImage::Format_RGB32);
        strip.fill(Qt::white);
        QPainter p(&strip);
        // Only tiles 23 and 24 get a mark, a green and a red 12 by 12 square at the tile centre.
        // BindingAddsTheArrowStyles checks that the desc style's picture is the red one.
        p.fillRect(23 * 24 + 6, 6, 12, 12, Qt::darkGreen);
        p.fillRect(24 * 24 + 6, 6, 12, 12, Qt::darkRed);
        p.end();
        strip.save(dir.File("tb_24x24.bmp"), "BMP");
        ASSERT_TRUE(pics.Load(dir.File("tb_24x24.bmp"), 24));
        // Binding happens after the strip is loaded, since the style sets it adds take their
        // pictures from the strip.
        order.SetSSDBGrid(grid);
    }
    // Sets a column's selection and raises SelChange with the column kind; the order object
    // rebuilds its list only on this kind.
    void select(const char* name, bool on) {
        grid->Columns()[name].SetSelected(on);
        int cancel = 0;
        emit grid->SelChange(ssSelChangeColumns, &cancel);
    }
    // Returns the head style set name of each column in column order, empty where a column has
    // none.
    QStringList styles() {
        QStringList s;
        for (int i = 0; i < grid->Columns().Count(); ++i) s << grid->Columns()[i].HeadStyleSet();
        return s;
    }
};

TEST_F(OrderByTest, BindingAddsTheArrowStyles) {
    // Binding adds exactly two style sets with ASC first, and the by-name lookup finds desc in
    // lower case.
    ASSERT_EQ(grid->StyleSets().Count(), 2);
    EXPECT_EQ(grid->StyleSets().Item(0).Name, "ASC");
    EXPECT_EQ(grid->StyleSets().Item(1).AlignmentPicture, 1);
    EXPECT_EQ(grid->StyleSets().Item("desc").Picture.pixmap(24, 24).toImage().pixelColor(12, 12), QColor(Qt::darkRed));
}

TEST_F(OrderByTest, SelectionOrderBecomesTheSortTextInAddItemMode) {
    fill(3);
    // Asc starts false; with no selected column and Col -1, the sort text is empty.
    EXPECT_FALSE(order.Asc());
    grid->SetCol(-1);
    EXPECT_EQ(order.OrderBy(), ""); // nothing selected, no current column
    select("Title", true);
    select("Key", true);
    // Columns sort in the order they were selected and get the DESC head style; deselecting Title
    // drops both its name and its style.
    EXPECT_EQ(order.OrderBy(), "Title,Key");
    EXPECT_EQ(styles(), (QStringList{"DESC", "DESC", ""}));
    select("Title", false);
    EXPECT_EQ(order.OrderBy(), "Key");
    EXPECT_EQ(styles(), (QStringList{"", "DESC", ""}));
    select("Key", false);
    grid->SetCol(2);
    order.SetAsc(true);
    // With no selection, the current column, Path, is the sort column, now shown with ASC.
    EXPECT_EQ(order.OrderBy(), "Path"); // the current column
    EXPECT_EQ(styles(), (QStringList{"", "", "ASC"}));
    // SetOrderBy takes comma-separated names and sets the styles. An unknown name throws, but the
    // names before it are kept, so Key stays and the earlier Title is gone.
    order.SetOrderBy("Key,Title");
    EXPECT_EQ(order.SortColumns(), (QStringList{"Key", "Title"}));
    EXPECT_EQ(styles(), (QStringList{"ASC", "ASC", ""}));
    EXPECT_THROW(order.SetOrderBy("Key,Nope"), rt::Error);
    EXPECT_EQ(order.SortColumns(), QStringList{"Key"}); // names before the bad one stay
}

TEST_F(OrderByTest, BoundModeGivesAnOrderByColumnListAndReadsItBack) {
    MemoryRecordSource rs({"Title", "Key", "Path"});
    rs.AppendRow({"a", "b", "c"});
    grid->SetRecordSource(&rs);
    select("Title", true);
    select("Key", true);
    order.SetAsc(true);
    const QString text = order.OrderBy();
    // Bound to a record source, the text becomes bracketed names with their direction, joined by a
    // comma and a blank.
    EXPECT_EQ(text, "[Title] ASC, [Key] ASC");
    // An empty text clears the list and every head style; setting the bound text back parses it
    // into the same two names.
    order.SetOrderBy({});
    EXPECT_TRUE(order.SortColumns().isEmpty());
    EXPECT_EQ(styles(), (QStringList{"", "", ""}));
    order.SetOrderBy(text);
    EXPECT_EQ(order.SortColumns(), (QStringList{"Title", "Key"}));
    form.resize(400, 200);
    form.show();
    // A screenshot of the shown form is saved under this name.
    testkit::SaveScreenshot(&form, "lib_grid_orderby");
}

TEST_F(OrderByTest, OnlyColumnSelectionChangesFeedTheList) {
    fill(2);
    grid->Columns()["Title"].SetSelected(true);
    int cancel = 0;
    // A row-kind change is ignored even with Title selected; the column-kind change then picks
    // Title up.
    emit grid->SelChange(ssSelChangeRows, &cancel); // another kind: ignored
    EXPECT_TRUE(order.SortColumns().isEmpty());
    emit grid->SelChange(ssSelChangeColumns, &cancel);
    EXPECT_EQ(order.SortColumns(), QStringList{"Title"});
}

} // namespace
