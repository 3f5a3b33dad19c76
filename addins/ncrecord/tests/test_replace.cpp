// The bulk replace window over a real job database and the host grid.
#include <gtest/gtest.h>

#include "PramwellFixture.h"
#include "addins/ncrecord/frmReplace.h"
#include "platform/ui/Controls.h"
#include "platform/ui/DropDown.h"

using Pramwell::frmReplace;

// Tests of the bulk replace window (frmReplace) over five seeded jobs whose Material values
// include mixed case, quotes and one null (J5). SetUp writes the captions and the message texts;
// the Update text's /1 placeholder is filled with the number of matching jobs. Each test sets the
// grid's current column, shows the window, types a criterion into Text1(0) and a new value into
// Text1(1), queues the answer to the question and clicks OK. Listed gathers the values of the
// column list, and Material reads a job's Material with null shown as "<null>".
class Replace : public PramwellFixture {
protected:
    void SetUp() override {
        PramwellFixture::SetUp();
        Settings(
            "[frmReplace]\nCaption=Replace values\nLabel1(0).Caption=Column\nLabel1(1).Caption=Matching\n"
            "Label1(2).Caption=New value\n[MSG]\nQuestion=Replace\nUpdate=/1 jobs change (/1).\n");
        Job("J1", "M1", {{"Material", "S235"}});
        Job("J2", "M1", {{"Material", "s355"}});
        Job("J3", "M1", {{"Material", "AlMg3"}});
        Job("J4", "M1", {{"Material", "it's \"x\""}});
        Job("J5", "M1");
    }
    QStringList Listed(frmReplace& f) {
        QStringList out;
        for (int r = 0; r < f.SSDBCombo1[0]->Rows(); ++r) out << f.SSDBCombo1[0]->List().ValueOf(r);
        return out;
    }
    QString Material(const char* job) { return rt::CStr(mdlPublic::Nz(Value("DATA", job, "Material"), "<null>")); }
};

TEST_F(Replace, ListSkipsKeysAndOpensOnTheCurrentCell) {
    OpenGrid("J2");
    struct Case {
        QString col, chosen, criterion;
    };
    // This is the first grid column other than the two key columns, which the window is expected
    // to choose when no usable column is current.
    const QString first = [&] {
        for (int i = 0; i < grid->Cols(); ++i) {
            QString n = grid->ColumnName(i).toLower();
            if (n != "filename" && n != "programnumber") return grid->ColumnName(i);
        }
        return QString();
    }();
    for (const Case& c :
         {Case{"", first, rt::CStr(mdlPublic::Nz(grid->Column(first)->Value()))},
          Case{"Filename", first, rt::CStr(mdlPublic::Nz(grid->Column(first)->Value()))}, Case{"Material", "Material", "s355"}}) {
        // A column index of -1 leaves the grid without a current column.
        grid->SetCol(c.col.isEmpty() ? -1 : grid->ColumnIndex(c.col));
        frmReplace f;
        f.ShowModeless();
        EXPECT_FALSE(Listed(f).contains("Filename", Qt::CaseInsensitive));
        EXPECT_FALSE(Listed(f).contains("ProgramNumber", Qt::CaseInsensitive));
        EXPECT_EQ(f.SSDBCombo1[0]->Value(), c.chosen) << c.col.toStdString();
        // The criterion starts as the current cell's value of the chosen column; for Material on
        // J2 that is "s355".
        EXPECT_EQ(f.Text1[0]->Text(), c.criterion) << c.col.toStdString();
        if (c.col == "Material") {
            EXPECT_EQ(f.SSDBCombo1[0]->Text(), "Material");
            testkit::SaveScreenshot(&f, "ncrecord_replace");
        }
        f.Unload();
    }
}

// The criterion " S* " is trimmed and matches S235 and s355 regardless of case, so the count is 2.
// Answering No changes nothing but still closes with RetVal true.
TEST_F(Replace, CountedConfirmationThenUpdate) {
    OpenGrid("J1");
    grid->SetCol(grid->ColumnIndex("Material"));
    for (int answer : {rt::vbNo, rt::vbYes}) {
        frmReplace f;
        f.ShowModeless();
        f.Text1[0]->SetText(" S* ");
        f.Text1[1]->SetText(" Steel ");
        prompter->QueueMsgBox(answer);
        f.OKButton_Click();
        EXPECT_TRUE(f.RetVal);
        EXPECT_EQ(prompter->shown.back().text, "2 jobs change (2).");
        EXPECT_EQ(prompter->shown.back().title, "Replace");
        const QString s = answer == rt::vbYes ? "Steel" : "";
        EXPECT_EQ(Material("J1"), answer == rt::vbYes ? "Steel" : "S235");
        EXPECT_EQ(Material("J2"), answer == rt::vbYes ? "Steel" : "s355");
        EXPECT_EQ(Material("J3"), "AlMg3");
    }
}

// Quotes match and are stored as typed. An empty criterion matches only the null J5, and an empty
// new value stores null.
TEST_F(Replace, QuotesMatchAndStoreAsTypedEmptyMeansNull) {
    OpenGrid("J1");
    grid->SetCol(grid->ColumnIndex("Material"));
    {
        frmReplace f;
        f.ShowModeless();
        f.Text1[0]->SetText("it's \"x\"");
        f.Text1[1]->SetText("O'Brien \"y\"");
        prompter->QueueMsgBox(rt::vbYes);
        f.OKButton_Click();
        EXPECT_EQ(Material("J4"), "O'Brien \"y\"");
    }
    {
        frmReplace f;
        f.ShowModeless();
        f.Text1[0]->SetText("");
        f.Text1[1]->SetText("Unknown");
        prompter->QueueMsgBox(rt::vbYes);
        f.OKButton_Click();
        EXPECT_EQ(prompter->shown.back().text, "1 jobs change (1).");
        EXPECT_EQ(Material("J5"), "Unknown");
    }
    {
        frmReplace f;
        f.ShowModeless();
        f.Text1[0]->SetText("AlMg3");
        f.Text1[1]->SetText("");
        prompter->QueueMsgBox(rt::vbYes);
        f.OKButton_Click();
        EXPECT_EQ(Material("J3"), "<null>");
    }
    // no match: no box, closed with RetVal
    const int shown = static_cast<int>(prompter->shown.size());
    frmReplace f;
    f.ShowModeless();
    f.Text1[0]->SetText("nothing*");
    f.OKButton_Click();
    EXPECT_TRUE(f.RetVal);
    EXPECT_EQ(prompter->shown.size(), shown);
}

// The new value as the column's type takes it (Jet's conversion on
// assignment); one the column cannot hold is refused with error 3421 before
// the question, and no job changes.
TEST_F(Replace, NewValuesAreConvertedByTheColumnTypeOrRefused) {
    {
        auto db = dao::DBEngine().OpenDatabase(dbName);
        db->Execute(QStringLiteral("UPDATE DATA SET DataType = 1"));
        db->Close();
    }
    OpenGrid("J1");
    grid->SetCol(grid->ColumnIndex("DataType"));
    struct Case {
        const char *typed, *stored;
        int error;
    } const cases[] = {
        {"3.5", "4", 0}, {"2.5", "2", 0}, {"abc", "2", 3421}, {"40000", "2", 3421}, {"7", "7", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        frmReplace f;
        f.ShowModeless();
        ASSERT_EQ(f.SSDBCombo1[0]->Value(), "DataType");
        // "*" matches every job, so J1 and J5 both take each stored value.
        f.Text1[0]->SetText("*");
        f.Text1[1]->SetText(c.typed);
        const size_t shown = prompter->shown.size();
        // A refusal shows an error box, which takes OK; otherwise the question is answered Yes.
        prompter->QueueMsgBox(c.error ? rt::vbOK : rt::vbYes);
        f.OKButton_Click();
        ASSERT_EQ(prompter->shown.size(), shown + 1);
        if (c.error)
            EXPECT_TRUE(prompter->shown.back().text.startsWith(QString::number(c.error) + "\r\n"))
                << prompter->shown.back().text.toStdString();
        else
            EXPECT_EQ(prompter->shown.back().title, "Replace");
        EXPECT_EQ(f.RetVal, c.error == 0);
        for (const char* job : {"J1", "J5"})
            EXPECT_EQ(rt::CStr(mdlPublic::Nz(Value("DATA", job, "DataType"), "<null>")), c.stored) << job;
        f.Unload();
    }
}
