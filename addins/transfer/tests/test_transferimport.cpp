// The import over a real job database and real source and job folders:
// the four job rows and the stamp, the command file byte for byte, the
// numbering, the error mark and the guards on names from the transfer rows.
#include "TransferFixture.h"

#include "platform/ui/DockStudio.h"

using Selvath::frmErp;

// Drives the transfer window's import over transfer rows and source files that the fixture writes,
// then checks the job database, the job folders, the command files and the message boxes shown.
// Each test arranges rows with Transfer and files with Source, opens the host, loads frmErp,
// imports, and reads the results back through Value, Bytes and Folders. The Import helper selects
// grid rows and queues the prompter's answers before ErpImport runs, because the import raises its
// boxes during that call. The table-driven tests clear tables and the prompter's record of shown
// boxes between cases, so that keys and box counts start fresh.
class TransferImport : public TransferFixture {
public:
    // Loads the window and imports the listed rows (all, or the selected),
    // answering the further boxes with OK.
    bool Import(frmErp& f, const QList<int>& select = {}, int boxes = 0) {
        // Rows are selected by their bookmarks; an empty list leaves no selection, and the tests
        // then expect every listed group to be imported.
        for (int r : select) f.SSDBGrid1->SelBookmarks().Add(f.SSDBGrid1->RowBookmark(r));
        // A selection brings one question, answered Yes, ahead of any other box, so its answer is
        // queued first.
        if (!select.isEmpty()) prompter->QueueMsgBox(rt::vbYes);
        // `boxes` counts the further boxes the import is expected to raise, such as a stop or an
        // error report; each is answered OK.
        for (int i = 0; i < boxes; ++i) prompter->QueueMsgBox(rt::vbOK);
        return f.ErpImport();
    }
};

// Three transfer rows of one group: numbers 5 and 3, and one row with neither number nor upper
// file. They make one job, 4711_B_1, and its command file lists the rows ordered by number, with
// null shown as 0 or as an empty field.
TEST_F(TransferImport, AContourGroupBecomesAJobWithItsFilesAndCommandFile) {
    // The Row keeps its fields between Transfer calls, so each later row changes only what it sets
    // and stays in the same default group.
    Row r;
    r.number = 5;
    r.oben = "b.dxf";
    r.unten = "sub\\u.dxf";
    r.parameter = "p.par";
    Transfer(r);
    r.number = 3;
    r.oben = "a.dxf";
    r.unten = rt::Variant::Null();
    r.parameter = rt::Variant::Null();
    Transfer(r);
    // A row with no number and no upper file still belongs to the group; it becomes the "0;;;"
    // line of the command file.
    r.number = rt::Variant::Null();
    r.oben = rt::Variant::Null();
    Transfer(r);
    Source("a.dxf", "A");
    Source("b.dxf", "B");
    Source("sub/u.dxf", "U");
    Source("p.par", "P");
    OpenHost();
    frmErp f;
    f.Load();
    // All three rows of the group are listed as one grid row.
    ASSERT_EQ(f.SSDBGrid1->Rows(), 1);
    // The grid columns, in order, are GruppeID, PDMID, Objekt, Version, Modus, Name, the key and
    // the machine. The key 4711_B_1 joins object 4711, version B and Modus 1.
    EXPECT_EQ(RowText(*f.SSDBGrid1, 0), "7|P7|4711|B|1|Ann|4711_B_1|M1");
    // On failure the message lists every box shown.
    ASSERT_TRUE(Import(f)) << Boxes().join('\n').toStdString();
    EXPECT_TRUE(Boxes().isEmpty()) << Boxes().join('\n').toStdString();
    const QString F = "4711_B_1";
    // The Data row takes its part, order, name and machine from the grid row and "tester" as
    // programmer. Here the program number equals the key and DataType is 0.
    EXPECT_EQ(Value("SELECT PartNumber || '|' || OrderNumber || '|' || Name || '|' || Author || '|' || Programmer || '|' || "
                    "Machine || '|' || ProgramNumber || '|' || DataType FROM Data WHERE Filename = ?",
                    {F}),
              "7|P7|4711|Ann|tester|M1|4711_B_1|0");
    // Extra stores version B in Text01 and Modus 1 in Integer01. Integer02 is the mark: 0 here,
    // while the error cases expect 2.
    EXPECT_EQ(Value("SELECT Text01 || '|' || Integer01 || '|' || Integer02 FROM Extra WHERE Filename = ?", {F}), "B|1|0");
    EXPECT_EQ(Value("SELECT Count(*) FROM Electrode WHERE Filename = ?", {F}), "1");
    EXPECT_EQ(Value("SELECT Count(*) FROM Nest WHERE Filename = ?", {F}), "1");
    // All three transfer rows, including the one without a number, get the job key in MarbrinID
    // and an import date.
    EXPECT_EQ(Value("SELECT Count(*) FROM transfer WHERE MarbrinID = ? AND DatumImport IS NOT NULL", {F}), "3");
    // Folders gives the job folder J and the NC folder N for a key.
    const auto [J, N] = Folders(F);
    ASSERT_FALSE(J.isEmpty());
    EXPECT_EQ(Bytes(J + "\\" + F + ".cmd"),
              QByteArray("[Parameter]\r\ncmd=1\r\nDirNc=") + N.toLatin1() + "\r\n0;;;\r\n3;a.dxf;;\r\n5;b.dxf;u.dxf;p.par\r\n");
    // The lower file lands in the job folder under its bare name.
    EXPECT_EQ(Bytes(J + "\\u.dxf"), "U");
    EXPECT_TRUE(QFileInfo(Host(N)).isDir());
    // copy mode: the sources stay
    EXPECT_EQ(Bytes("D:\\Pdm\\a.dxf"), "A");
    f.Unload();
}

// NumberFormat 000000 and Copy=0 (move). Of the existing jobs, only 000041 is all digits, and the
// new jobs are expected as 000042 and 000043, so the names A-17 and 900x do not change the count.
TEST_F(TransferImport, NumberedStepGroupsGetTheirNumbersAndMovedFiles) {
    Settings("Folder=D:\\Pdm\nNumberFormat=000000\nCopy=0\n");
    Job("000041");
    Job("A-17");
    Job("900x");
    // Two groups: 12 (S2, Modus 2) and 13 (S3, Modus 3), each with one step file numbered 1.
    for (int m : {2, 3}) {
        Row r;
        r.gruppe = 10 + m;
        r.objekt = QString("S%1").arg(m);
        r.modus = m;
        r.number = 1;
        r.step = QString("part%1.stp").arg(m);
        Transfer(r);
        Source(QString("part%1.stp").arg(m), "STEP");
    }
    // A second row of group 13 without a step file; it leaves an empty line in 000043.cmd.
    Row empty;
    empty.gruppe = 13;
    empty.objekt = "S3";
    empty.modus = 3;
    empty.number = 2;
    Transfer(empty);
    OpenHost();
    frmErp f;
    f.Load();
    // The empty row joins group 13, so only two groups are listed.
    ASSERT_EQ(f.SSDBGrid1->Rows(), 2);
    // Modus 3 takes the first machine of kind 3
    EXPECT_EQ(f.SSDBGrid1->Columns()["machine"].CellText(f.SSDBGrid1->RowBookmark(1)), "M3");
    ASSERT_TRUE(Import(f)) << Boxes().join('\n').toStdString();
    const auto [J, N] = Folders("000042");
    // For a step group, cmd carries the Modus (2 here) and the single file line is the step file
    // renamed to the job number.
    EXPECT_EQ(Bytes(J + "\\000042.cmd"), QByteArray("[Parameter]\r\ncmd=2\r\nDirNc=") + N.toLatin1() + "\r\n000042.stp\r\n");
    EXPECT_EQ(Bytes(J + "\\000042.stp"), "STEP");
    // With Copy=0 the source file is gone after the import.
    EXPECT_FALSE(QFile::exists(Host("D:\\Pdm\\part2.stp"))); // moved
    const auto [J3, N3] = Folders("000043");
    EXPECT_EQ(Value("SELECT Machine FROM Data WHERE Filename = '000043'"), "M3");
    // The row without a step file adds the extra "\r\n" after the 000043.stp line.
    EXPECT_EQ(Bytes(J3 + "\\000043.cmd"),
              QByteArray("[Parameter]\r\ncmd=3\r\nDirNc=") + N3.toLatin1() + "\r\n000043.stp\r\n\r\n");
    f.Unload();
}

// The job C_A_1 already exists, and groups A to E give keys A_A_1 to E_A_1. The import stops at C,
// after A and B are done, and leaves D and E unimported.
TEST_F(TransferImport, ATakenNameStopsAtItsGroupAndTheLaterOnesStayListed) {
    Job("C_A_1");
    for (const char* o : {"A", "B", "C", "D", "E"}) {
        Row r;
        // GruppeID takes the letter's character code, so the five rows form five groups.
        r.gruppe = o[0];
        r.objekt = o;
        r.version = "A";
        r.number = 1;
        Transfer(r);
    }
    OpenHost();
    frmErp f;
    f.Load();
    ASSERT_EQ(f.SSDBGrid1->Rows(), 5);
    // All five are selected: the Yes answers the selection question, and the single OK answers the
    // box naming the taken key.
    EXPECT_FALSE(Import(f, {0, 1, 2, 3, 4}, 1));
    // Exactly two boxes: the question and the stop.
    ASSERT_EQ(prompter->shown.size(), 2);
    EXPECT_TRUE(prompter->shown.last().text.contains("C_A_1")) << Boxes().join('\n').toStdString();
    EXPECT_EQ(Value("SELECT Count(*) FROM Data WHERE Filename IN ('A_A_1', 'B_A_1')"), "2");
    EXPECT_EQ(Value("SELECT Count(*) FROM Data WHERE Filename IN ('D_A_1', 'E_A_1')"), "0");
    // the imported groups left the list; it stands on the stopping group
    ASSERT_EQ(f.SSDBGrid1->Rows(), 3);
    EXPECT_EQ(f.SSDBGrid1->Columns()["Filename"].Text(), "C_A_1");
    EXPECT_EQ(RowOf(*f.SSDBGrid1, "D_A_1"), 1);
    // A stopped import leaves RetVal false.
    EXPECT_FALSE(f.RetVal());
    f.Unload();
}

// Every way the files of a group can fail: the job stays, with the error
// mark naming the file handled last, no command file, and the next group
// is still imported.
TEST_F(TransferImport, FailedFilesGiveTheErrorMarkAndTheImportGoesOn) {
    // fsoActive chooses the file layer through SetFsoActive, and copy becomes the Copy setting.
    // Modus 1 puts the file into the upper-contour field, any other Modus into the step field.
    // commentHas is the text the job's DataComment must contain.
    struct Case {
        const char* name;
        bool fsoActive, copy;
        int modus;
        QList<QPair<QString, QString>> rows; // contour upper file or step file
        QStringList sources;
        const char* commentHas;
    };
    // Missing files under each file layer; names that leave the source folder by "..", by drive or
    // by root, whose mark names only outside.dxf; and two step files in one Modus 4 group, both of
    // which would become the job's .stp, so the second fails.
    const QList<Case> cases = {
        {"missing, scripting mode", true, true, 1, {{"1", "gone.dxf"}}, {}, "D:\\Pdm\\gone.dxf"},
        {"missing, shell mode", false, true, 1, {{"1", "gone.dxf"}}, {}, "D:\\Pdm\\gone.dxf"},
        {"missing, shell mode, move", false, false, 2, {{"1", "gone.stp"}}, {}, "D:\\Pdm\\gone.stp"},
        {"parent folder", true, true, 1, {{"1", "..\\outside.dxf"}}, {}, "outside.dxf"},
        {"drive", true, true, 1, {{"1", "D:\\outside.dxf"}}, {}, "outside.dxf"},
        {"rooted", true, true, 1, {{"1", "\\outside.dxf"}}, {}, "outside.dxf"},
        {"same extension, move",
         true,
         false,
         4,
         {{"1", "one.stp"}, {"2", "two.stp"}},
         {"one.stp", "two.stp"},
         "D:\\Pdm\\two.stp"},
    };
    // A real file outside the source folder, which must stay untouched and must never reach the
    // job folder, whatever the escaping names do.
    dir.Write("d/outside.dxf", "OUT");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The tables are emptied each round because every case uses the same keys.
        Exec("DELETE FROM transfer");
        Exec("DELETE FROM Data");
        Exec("DELETE FROM Extra");
        Settings(QString("Folder=D:\\Pdm\nCopy=%1\n").arg(c.copy ? 1 : 0));
        for (const QString& s : c.sources) Source(s, s.toLatin1());
        for (const auto& [number, file] : c.rows) {
            Row r;
            r.modus = c.modus;
            r.number = number.toInt();
            (c.modus == 1 ? r.oben : r.step) = file;
            Transfer(r);
        }
        // A second group with no files, key 4712_B_1, which must still be imported after the
        // failing one.
        Row next;
        next.gruppe = 8;
        next.objekt = "4712";
        next.number = 1;
        Transfer(next);
        mdlProperties::GetFso().SetFsoActive(c.fsoActive);
        OpenHost();
        frmErp f;
        f.Load();
        // The failing group and the next group are both listed.
        ASSERT_EQ(f.SSDBGrid1->Rows(), 2);
        // With no selection there is no question; the single OK answers the error box, and
        // ErpImport still returns true.
        ASSERT_TRUE(Import(f, {}, 1));
        // The key carries the case's Modus: 4711_B_1, 4711_B_2 or 4711_B_4.
        const QString F = QString("4711_B_%1").arg(c.modus);
        EXPECT_EQ(f.Marked(), QStringList{F});
        ASSERT_FALSE(prompter->shown.isEmpty());
        EXPECT_TRUE(prompter->shown.last().text.contains(F));
        // A failed job gets DataArchive 1 and the error mark 2 in Integer02.
        EXPECT_EQ(Value("SELECT DataArchive FROM Data WHERE Filename = ?", {F}), "1");
        EXPECT_EQ(Value("SELECT Integer02 FROM Extra WHERE Filename = ?", {F}), "2");
        const QString comment = Value("SELECT DataComment FROM Data WHERE Filename = ?", {F});
        EXPECT_TRUE(comment.contains(c.commentHas)) << comment.toStdString();
        // The comment begins with a digit and names the file handled last.
        EXPECT_TRUE(comment.at(0).isDigit()) << comment.toStdString();
        const auto [J, N] = Folders(F);
        EXPECT_FALSE(QFile::exists(Host(J + "\\" + F + ".cmd")));
        // The following group is imported normally, with mark 0.
        EXPECT_EQ(Value("SELECT Integer02 FROM Extra WHERE Filename = '4712_B_1'"), "0");
        EXPECT_EQ(Bytes("D:\\outside.dxf"), "OUT");
        // Only the same-extension case has two sources: the first step file stays in the job
        // folder and the second stays at its source.
        if (c.sources.size() == 2) {
            // the first file of the group is neither replaced nor lost
            EXPECT_EQ(Bytes(J + "\\" + F + ".stp"), "one.stp");
            EXPECT_EQ(Bytes("D:\\Pdm\\two.stp"), "two.stp");
        }
        EXPECT_FALSE(QFile::exists(Host(J + "\\outside.dxf")));
        f.Unload();
        // The shown boxes and the job folders are reset so the next case counts and checks from
        // scratch.
        prompter->shown.clear();
        QDir(Host("D:\\Jobs")).removeRecursively();
    }
}

// A file of the same name left in the job folder is overwritten by the import's copy, and the job
// gets mark 0.
TEST_F(TransferImport, AFileLeftInTheJobFolderFromBeforeIsReplaced) {
    Row r;
    r.number = 1;
    r.oben = "a.dxf";
    Transfer(r);
    Source("a.dxf", "NEW");
    // the job's folders, read while a job of that name exists for a moment
    Job("4711_B_1");
    const auto [J, N] = Folders("4711_B_1");
    // With the Data and Extra rows gone, the key is free for the import again, while the folder
    // paths read before stay known.
    Exec("DELETE FROM Data");
    Exec("DELETE FROM Extra");
    ASSERT_FALSE(J.isEmpty());
    // The job folder is created by hand, and the stale file "OLD" is written into it.
    QDir().mkpath(Host(J));
    {
        QFile old(Host(J + "\\a.dxf"));
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("OLD");
    }
    ASSERT_EQ(Bytes(J + "\\a.dxf"), "OLD");
    OpenHost();
    frmErp f;
    f.Load();
    ASSERT_TRUE(Import(f));
    EXPECT_EQ(Bytes(J + "\\a.dxf"), "NEW");
    EXPECT_EQ(Value("SELECT Integer02 FROM Extra WHERE Filename = '4711_B_1'"), "0");
    f.Unload();
}

// Each case makes the import refuse before writing: a missing source folder, a Modus of 70000
// (more than 16 bits hold), and an object whose key would contain folder separators. The box must
// name the reason, and Data, Extra and MarbrinID must stay empty.
TEST_F(TransferImport, BadInputStopsBeforeAnythingIsWritten) {
    struct Case {
        const char* name;
        // arrange runs after the default row is written and before the host opens, so it can
        // change the setting or the transfer table.
        std::function<void(TransferImport&)> arrange;
        const char* boxHas;
    };
    const QList<Case> cases = {
        {"missing source folder", [](TransferImport& t) { t.Set("Folder", "D:\\NoSuch"); }, "D:\\NoSuch"},
        {"Modus beyond 16 bits",
         [](TransferImport& t) {
             t.Exec("DELETE FROM transfer");
             // The row is replaced by one written in SQL, since its Modus of 70000 exceeds 16
             // bits.
             t.Exec(
                 "INSERT INTO transfer (GruppeID, Objekt, Version, Modus, GruppeUebertragen) VALUES (7, '4711', 'B', "
                 "70000, 1)");
         },
         "Overflow"},
        {"folder separator in the key", [](TransferImport& t) { t.Exec("UPDATE transfer SET Objekt = '..\\..\\x'"); },
         "..\\..\\x_B_1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Exec("DELETE FROM transfer");
        Settings("Folder=D:\\Pdm\nCopy=1\n");
        Row r;
        r.number = 1;
        Transfer(r);
        c.arrange(*this);
        OpenHost();
        frmErp f;
        f.Load();
        ASSERT_EQ(f.SSDBGrid1->Rows(), 1);
        // The import returns false, and its one box is answered OK.
        EXPECT_FALSE(Import(f, {}, 1));
        ASSERT_FALSE(prompter->shown.isEmpty());
        EXPECT_TRUE(prompter->shown.last().text.contains(c.boxHas)) << Boxes().join('\n').toStdString();
        EXPECT_EQ(Value("SELECT Count(*) FROM Data"), "0");
        EXPECT_EQ(Value("SELECT Count(*) FROM Extra"), "0");
        EXPECT_EQ(Value("SELECT Count(*) FROM transfer WHERE MarbrinID IS NOT NULL"), "0");
        f.Unload();
        prompter->shown.clear();
    }
}
