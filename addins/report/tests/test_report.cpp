// The report engine over a current-schema and an old-schema database:
// pages and text report byte for byte, lock and unlock, bad input.
#include "ReportFixture.h"

#include "addins/report/dlgDialogs.h"
#include "platform/ui/Controls.h"

namespace {
// The report files use CR LF line ends. This turns each LF in a literal into CR LF so that
// expectations can be written with plain \n.
QByteArray crlf(const char* text) { return QByteArray(text).replace("\n", "\r\n"); }
} // namespace

class ReportRun : public ReportFixture {};

TEST_F(ReportRun, SummaryTextReportAndDetailPagesOverBothSchemas) {
    OpenHost(QStringLiteral("A100"));
    // Report answers 1 for a finished run. Boxes() gathers any message box texts to explain a
    // failure.
    ASSERT_EQ(Wistral::Report(Wistral::ModeReport), 1) << Boxes().join(u'\n').toStdString();
    EXPECT_TRUE(prompter->shown.isEmpty()) << Boxes().join(u'\n').toStdString();

    const QByteArray summary = Temp(QStringLiteral("Report.html"));
    const QString url = QStringLiteral("file://") + dir.File(QStringLiteral("d/Temp/"));
    // The title and h1 are the filter condition with the host record's Machine put in. Each
    // database gets its own h2 with its file path and its own table; the header cells carry the
    // German column captions.
    QByteArray expected = crlf(
        "<html>\n<head>\n<font face=\"Arial\">\n<title>Machine='M1'</title>\n</font>\n</head>\n<body>\n\n"
        "<h1>Machine='M1'</h1>\n\n"
        "<p></p>\n\n<h2>Jobs - (D:\\Marbrin\\Jobs.mdb)</h2>\n\n<p></p>\n\n<table border=\"1\" width=\"100%\">\n\n"
        "<tr>\n\n<th>Datei</th>\n<th>Maschine</th>\n<th>Bezeichnung</th>\n</tr>\n\n");
    expected += crlf("<tr>\n\n<td><a href=\"") +
                QUrl::fromLocalFile(dir.File(QStringLiteral("d/Temp/Report_Jobs_A100.html"))).toEncoded() +
                crlf("\">A100</a></td>\n<td>M1</td>\n<td>Plate &lt;b&gt;1&lt;/b&gt;</td>\n</tr>\n\n");
    expected += crlf("<tr>\n\n<td><a href=\"") +
                QUrl::fromLocalFile(dir.File(QStringLiteral("d/Temp/Report_Jobs_A102.html"))).toEncoded() +
                crlf("\">A102</a></td>\n<td>M1</td>\n<td>&nbsp;</td>\n</tr>\n\n</table>\n\n");
    // The old-schema database Alt gets a section of its own after Jobs, with the same three
    // captions.
    expected += crlf(
        "<p></p>\n\n<h2>Alt - (D:\\Old\\Jobs35.mdb)</h2>\n\n<p></p>\n\n<table border=\"1\" width=\"100%\">\n\n"
        "<tr>\n\n<th>Datei</th>\n<th>Maschine</th>\n<th>Bezeichnung</th>\n</tr>\n\n");
    expected += crlf("<tr>\n\n<td><a href=\"") +
                QUrl::fromLocalFile(dir.File(QStringLiteral("d/Temp/Report_Alt_A100.html"))).toEncoded() +
                crlf("\">A100</a></td>\n<td>M1</td>\n<td>Old plate</td>\n</tr>\n\n</table>\n\n\n</body>\n</html>\n");
    EXPECT_EQ(summary.toStdString(), expected.toStdString());

    // The text report cuts and pads each value to a fixed width with | between columns: Filename
    // 6, Machine 4, Name 10. "Plate <b>1</b>" becomes "Plate <b>1", its first 10 characters,
    // unescaped, and A102's empty Name is 10 spaces.
    EXPECT_EQ(Txt().toStdString(), crlf("\nMachine='M1'\n....................\n\n\n\n====================\n"
                                        "Jobs - (D:\\Marbrin\\Jobs.mdb)\n\nFilena|Mach|Name      \n--------------------\n"
                                        "A100  |M1  |Plate <b>1\nA102  |M1  |          \n\n\n\n====================\n"
                                        "Alt - (D:\\Old\\Jobs35.mdb)\n\nFilena|Mach|Name      \n--------------------\n"
                                        "A100  |M1  |Old plate \n")
                                       .toStdString());

    // An old-schema record's detail page holds only the notice that version 3.5 is not supported,
    // written in single-byte text.
    EXPECT_EQ(Temp(QStringLiteral("Report_Alt_A100.html")).toStdString(),
              crlf("<html>\n<head>\n<font face=\"Arial\">\n<title>Alt_A100</title>\n</font>\n</head>\n<body>\n\n"
                   "<h1>Datenbank: Alt</h1>\n\n<p></p>\n\n<h2>Datei = A100</h2>\n\n<p></p>\n\n<p></p>\n\n"
                   "<p>Version MARBRIN 3.5 wird nicht unterst\xfctzt!</p>\n\n</body>\n</html>\n")
                  .toStdString());

    // visible columns only; equal positions in grid order
    const QByteArray detail = Temp(QStringLiteral("Report_Jobs_A100.html"));
    // In the detail page each visible column is a row with its caption in a th and its value in a
    // td, in position order.
    EXPECT_TRUE(detail.startsWith(crlf("<html>\n<head>\n<font face=\"Arial\">\n<title>Jobs_A100</title>\n")));
    EXPECT_TRUE(detail.contains(
        crlf("<table border=\"1\" width=\"100%\">\n\n<tr>\n\n<th>Datei</th>\n<td>A100</td>\n</tr>\n\n"
             "<tr>\n\n<th>Programm</th>\n<td>A100</td>\n</tr>\n\n<tr>\n\n<th>Maschine</th>\n<td>M1</td>\n</tr>\n\n"
             "<tr>\n\n<th>Bezeichnung</th>\n<td>Plate &lt;b&gt;1&lt;/b&gt;</td>\n</tr>\n\n"
             "<tr>\n\n<th>Kommentar</th>\n<td>&nbsp;</td>\n</tr>\n\n")))
        << detail.toStdString();
    EXPECT_FALSE(detail.contains("Archiv"));
    EXPECT_TRUE(detail.endsWith(crlf("\n</body>\n</html>\n")));
}

TEST_F(ReportRun, MultiLineValuesAndCharactersOutsideTheCodePage) {
    Exec(dbName, QStringLiteral("UPDATE NCDATA SET DataComment = ?, Name = ? WHERE Filename = 'A100'"),
         {QStringLiteral("one\r\ntwo"), QStringLiteral("\u20ac \u0141x")});
    // The third settings text sets the text report columns as name=width;separator. Filename=5
    // with no separator gives "A100 ", and DataComment=8;| gives "one two " followed by |. Name=4
    // gives the last 4 characters in the expected line.
    Settings(QStringLiteral("[Filter]\n$(Filename)='@(Filename)'\n"), QStringLiteral("Jobs=") + dbName + u'\n',
             QStringLiteral("Filename=5;\nDataComment=8;|\nName=4;\n"));
    OpenHost(QStringLiteral("A100"));
    ASSERT_EQ(Wistral::Report(Wistral::ModeReport), 1) << Boxes().join(u'\n').toStdString();
    const QByteArray detail = Temp(QStringLiteral("Report_Jobs_A100.html"));
    // The detail page turns the CR LF in a value into <br>. The summary keeps the break inside the
    // cell, and the text report turns it into a space.
    EXPECT_TRUE(detail.contains("<td>one<br>two</td>")) << detail.toStdString();
    // the euro sign is in Windows-1252, the L with stroke is not
    EXPECT_TRUE(detail.contains("<td>\x80 &#321;x</td>")) << detail.toStdString();
    EXPECT_TRUE(Temp(QStringLiteral("Report.html")).contains(crlf("<td>one\ntwo</td>")));
    // The L with stroke, which has no single byte, becomes ? in the text report but &#321; in the
    // HTML page.
    EXPECT_TRUE(Txt().endsWith(crlf("A100 one two |\x80 ?x\n"))) << Txt().toStdString();
}

TEST_F(ReportRun, ValuesWithQuotesSelectTheirRecords) {
    // Machine values holding a double quote and a single quote must still select their own record
    // once put into the filter condition.
    Job(dbName, QStringLiteral("Q1"), QStringLiteral("M\"1"), QStringLiteral("dq"));
    Job(dbName, QStringLiteral("Q2"), QStringLiteral("O'Hara"), QStringLiteral("sq"));
    // The doubled quote in this SQL stores the file name Q'2 in the old-schema database, next to a
    // current-schema Q'2 with machine O'Hara.
    Exec(oldDb, QStringLiteral("INSERT INTO NC_DATA (filename, machine, name) VALUES ('Q''2', 'X', 'old q')"));
    Job(dbName, QStringLiteral("Q'2"), QStringLiteral("O'Hara"), QStringLiteral("sq2"));
    for (const char* job : {"Q1", "Q2"}) {
        SCOPED_TRACE(job);
        OpenHost(QString::fromLatin1(job));
        ASSERT_EQ(Wistral::Report(Wistral::ModeReport), 1) << Boxes().join(u'\n').toStdString();
        const QByteArray txt = Txt();
        // The file name appears padded to the 6-character width and followed by |, which shows its
        // record was reported.
        EXPECT_TRUE(txt.contains(QByteArray(job).leftJustified(6, ' ') + "|")) << txt.toStdString();
        // The host database is closed before the next OpenHost opens it on another record.
        hostDb->Close();
    }
    OpenHost(QStringLiteral("Q'2"));
    ASSERT_EQ(Wistral::Report(Wistral::ModeReport), 1);
    // The old-schema record Q'2, with its machine X, is listed in the text report.
    EXPECT_TRUE(Txt().contains("Q'2   |X   |old q")) << Txt().toStdString();
}

TEST_F(ReportRun, LockPrependsEntriesAndSetsArchiveOutsideTheCurrentDatabase) {
    // The host settings name the open database's path in other letter case. A100 in that database
    // keeps DataArchive 0 below, while the old database's A100 is archived.
    HostIni(QStringLiteral("d:\\MARBRIN\\jobs.MDB"));
    OpenHost(QStringLiteral("A100"));
    // There are two lock runs. Each prepends a line ending in "LOCK tester <text>", so the newer
    // entry comes first, and "  x  " is stored trimmed to "x".
    for (const char* text : {"first\r\nline", "  x  "}) {
        OnWindow(QStringLiteral("dlgLock"), [text](ui::Form& f) {
            auto& dlg = static_cast<Wistral::dlgComment&>(f);
            EXPECT_EQ(dlg.Label1->Caption(), QStringLiteral("Machine='M1'"));
            testkit::SaveScreenshot(&f, QStringLiteral("Wistral_dlgLock"));
            dlg.Text1->SetText(QString::fromLatin1(text));
            dlg.OKButton->click();
        });
        Wistral::IFace iface;
        // A parameter with surrounding spaces and in upper case still selects the lock entry.
        iface.SetProperty(QStringLiteral("Parameter"), rt::Variant(QStringLiteral(" -LOCK ")));
        // A confirmed lock answers 2.
        EXPECT_EQ(iface.Run(), 2) << Boxes().join(u'\n').toStdString();
    }
    const QString comment = Value(dbName, QStringLiteral("SELECT DataComment FROM NCDATA WHERE Filename='A100'"));
    const QStringList entries = comment.split(QStringLiteral("\r\n"));
    // a comment of two lines keeps its CR LF break
    ASSERT_EQ(entries.size(), 3) << comment.toStdString();
    EXPECT_TRUE(entries[0].endsWith(QStringLiteral(" LOCK tester x"))) << comment.toStdString();
    EXPECT_TRUE(entries[1].endsWith(QStringLiteral(" LOCK tester first")));
    EXPECT_EQ(entries[2], QStringLiteral("line"));
    EXPECT_EQ(Value(dbName, QStringLiteral("SELECT DataArchive FROM NCDATA WHERE Filename='A100'")), QStringLiteral("0"));
    EXPECT_EQ(Value(dbName, QStringLiteral("SELECT DataComment FROM NCDATA WHERE Filename='A101'")), QString());
    // The old-schema database's A100 gets the same entry prepended to its comment and its archive
    // flag set. A101 there stays unarchived.
    const QString oldComment = Value(oldDb, QStringLiteral("SELECT comment FROM NC_DATA WHERE filename='A100'"));
    EXPECT_TRUE(oldComment.section(QStringLiteral("\r\n"), 0, 0).endsWith(QStringLiteral(" LOCK tester x")))
        << oldComment.toStdString();
    EXPECT_EQ(rt::CBool(rt::Variant(Value(oldDb, QStringLiteral("SELECT archive FROM NC_DATA WHERE filename='A100'")))), true);
    EXPECT_FALSE(rt::CBool(rt::Variant(Value(oldDb, QStringLiteral("SELECT archive FROM NC_DATA WHERE filename='A101'")))));

    // unlock clears the flag again; a cancelled comment changes nothing
    OnWindow(QStringLiteral("dlgUnlock"), [](ui::Form& f) { static_cast<Wistral::dlgComment&>(f).OKButton->click(); });
    // Unlock is run through Report with ModeUnlock and answers 1. The comment is confirmed empty,
    // so the entry is " UNLOCK tester " followed directly by the CR LF.
    EXPECT_EQ(Wistral::Report(Wistral::ModeUnlock), 1);
    EXPECT_FALSE(rt::CBool(rt::Variant(Value(oldDb, QStringLiteral("SELECT archive FROM NC_DATA WHERE filename='A100'")))));
    EXPECT_TRUE(Value(oldDb, QStringLiteral("SELECT comment FROM NC_DATA WHERE filename='A100'"))
                    .contains(QStringLiteral(" UNLOCK tester \r\n")));
    const QString before = Value(dbName, QStringLiteral("SELECT DataComment FROM NCDATA WHERE Filename='A100'"));
    // Closing the lock dialog is a cancel: Run answers 0 and the comment stays as it was.
    OnWindow(QStringLiteral("dlgLock"), [](ui::Form& f) { static_cast<Wistral::dlgComment&>(f).close(); });
    Wistral::IFace iface;
    iface.SetProperty(QStringLiteral("Parameter"), rt::Variant(QStringLiteral("-lock")));
    EXPECT_EQ(iface.Run(), 0);
    EXPECT_EQ(Value(dbName, QStringLiteral("SELECT DataComment FROM NCDATA WHERE Filename='A100'")), before);
    // None of the lock or unlock runs produced the HTML or text report.
    EXPECT_FALSE(QFile::exists(dir.File(QStringLiteral("d/Temp/Report.html"))));
    EXPECT_FALSE(QFile::exists(Host(settingsFolder + QStringLiteral("\\Report.txt"))));
}

TEST_F(ReportRun, FilterChoiceIsRememberedAndNoChoiceIsACancel) {
    // The blank line is skipped and the spaces around the second condition are trimmed, leaving
    // two conditions. The stored ListIndex 7 lies past the end of the list.
    Settings(QStringLiteral("[Filter]\n$(Machine)='@(Machine)'\n\n  $(Filename)='@(Filename)'  \n[dlgFilter]\nListIndex=7\n"));
    OpenHost(QStringLiteral("A100"));
    OnWindow(QStringLiteral("dlgFilter"), [](ui::Form& f) {
        auto& dlg = static_cast<Wistral::dlgFilter&>(f);
        EXPECT_EQ(dlg.List1->ListCount(), 2);
        // The list shows each condition with the column caption for $(Filename) and the record's
        // value for @(Filename). The text report heading below keeps the column name instead.
        EXPECT_EQ(dlg.List1->List(1), QStringLiteral("Datei='A100'"));
        EXPECT_EQ(dlg.List1->ListIndex(), 0); // stored position beyond the list
        testkit::SaveScreenshot(&f, QStringLiteral("Wistral_dlgFilter"));
        dlg.List1->SetListIndex(1);
        dlg.OKButton->click();
    });
    ASSERT_EQ(Wistral::Report(Wistral::ModeReport), 1);
    // The chosen position is written back to [dlgFilter] ListIndex and preselected on the next
    // run.
    EXPECT_EQ(mdlIniFile::ReadIni(ini, QStringLiteral("dlgFilter"), QStringLiteral("ListIndex")), QStringLiteral("1"));
    EXPECT_TRUE(Txt().startsWith(crlf("\nFilename='A100'\n")));

    // confirmed without a selection: nothing deleted, nothing remembered
    const QByteArray old = Txt();
    OnWindow(QStringLiteral("dlgFilter"), [](ui::Form& f) {
        auto& dlg = static_cast<Wistral::dlgFilter&>(f);
        EXPECT_EQ(dlg.List1->ListIndex(), 1);
        dlg.List1->SetListIndex(-1);
        dlg.OKButton->click();
    });
    // OK with nothing chosen counts as a cancel: the answer is 0, the earlier text report stays,
    // and the stored index remains 1.
    EXPECT_EQ(Wistral::Report(Wistral::ModeReport), 0);
    EXPECT_EQ(Txt(), old);
    EXPECT_EQ(mdlIniFile::ReadIni(ini, QStringLiteral("dlgFilter"), QStringLiteral("ListIndex")), QStringLiteral("1"));
}

TEST_F(ReportRun, BadSettingsStopWithoutLosingTheOldReport) {
    OpenHost(QStringLiteral("A100"));
    ASSERT_EQ(Wistral::Report(Wistral::ModeReport), 1);
    const QByteArray old = Txt();

    // An empty settings text has no [Filter] conditions. The run shows one information box,
    // answers 0 and leaves the earlier report in place.
    Settings(QString());
    prompter->QueueMsgBox(rt::vbOK);
    EXPECT_EQ(Wistral::Report(Wistral::ModeReport), 0);
    ASSERT_EQ(prompter->shown.size(), 1);
    EXPECT_EQ(prompter->shown[0].title, QStringLiteral("Information"));
    EXPECT_EQ(prompter->shown[0].text, QStringLiteral("In der Datei: '") + ini +
                                           QStringLiteral("' existieren keine Filterbedingung in der Sektion [Filter]!"));
    EXPECT_EQ(Txt(), old);

    // a column the grid lacks, a condition the database rejects
    for (const QString& report : {QStringLiteral("NoSuchColumn=3;\n"), QString()}) {
        prompter->shown.clear();
        // One pass keeps a valid filter but names a report column the grid lacks. The other uses
        // the default columns with a condition the database rejects. Both answer -1 with a box
        // titled "Wistral / … / Report".
        Settings(report.isEmpty() ? QStringLiteral("[Filter]\n$(Machine) ==== '@(Machine)'\n")
                                  : QStringLiteral("[Filter]\n$(Machine)='@(Machine)'\n"),
                 {}, report);
        prompter->QueueMsgBox(rt::vbOK);
        EXPECT_EQ(Wistral::Report(Wistral::ModeReport), -1);
        ASSERT_EQ(prompter->shown.size(), 1);
        EXPECT_TRUE(prompter->shown[0].title.startsWith(QStringLiteral("Wistral / "))) << prompter->shown[0].title.toStdString();
        EXPECT_TRUE(prompter->shown[0].title.endsWith(QStringLiteral(" / Report")));
    }
    // a report run answers 0 even after an engine error
    prompter->QueueMsgBox(rt::vbOK);
    // No Parameter is set, and the settings still hold the rejected condition from the loop's last
    // pass, so the one queued OK answers that error box.
    Wistral::IFace iface;
    EXPECT_EQ(iface.Run(), 0);

    // a planted link under the summary page's name is not followed
    Settings(QStringLiteral("[Filter]\n$(Machine)='@(Machine)'\n"));
    const QString victim = dir.Write(QStringLiteral("victim.txt"), "keep");
    QFile::link(victim, dir.File(QStringLiteral("d/Temp/Report_Jobs_A100.html")));
    ASSERT_EQ(Wistral::Report(Wistral::ModeReport), 1);
    // The file the link pointed to keeps its content, and a real HTML page now stands under the
    // page's name.
    EXPECT_EQ(testkit::ReadAll(victim), QByteArray("keep"));
    EXPECT_TRUE(Temp(QStringLiteral("Report_Jobs_A100.html")).startsWith("<html>"));
}

TEST_F(ReportRun, MissingDatabasesAreLeftOutAndNorvikListIsUsedWhenItExists) {
    // The entry whose file does not exist and the line without = are both skipped, so only Jobs is
    // reported.
    Settings(QStringLiteral("[Filter]\n$(Machine)='@(Machine)'\n"),
             QStringLiteral("Gone=D:\\Nowhere\\x.mdb\nnoequals\nJobs=") + dbName + u'\n', {}, QStringLiteral("Norvik=1\n"));
    OpenHost(QStringLiteral("A100"));
    ASSERT_EQ(Wistral::Report(Wistral::ModeReport), 1);
    EXPECT_FALSE(Txt().contains("Gone"));
    EXPECT_TRUE(Txt().contains("Jobs - ("));

    QString norvik = ini;
    // The Norvik settings path is the Wistral settings path with its last folder and file swapped,
    // matched in any letter case. ASSERT_NE makes sure the swap happened.
    norvik.replace(QStringLiteral("\\Wistral\\Wistral.ini"), QStringLiteral("\\Norvik\\Norvik.ini"), Qt::CaseInsensitive);
    ASSERT_NE(norvik, ini);
    QDir().mkpath(QFileInfo(Host(norvik)).absolutePath());
    // Once this file exists, its [Databases] list is used instead of the one in the add-in's
    // settings, so only Old is reported and Jobs disappears.
    mdlIniFile::WriteIni(norvik, QStringLiteral("Databases"), QStringLiteral("Old"), oldDb);
    ASSERT_EQ(Wistral::Report(Wistral::ModeReport), 1);
    EXPECT_TRUE(Txt().contains("Old - (D:\\Old\\Jobs35.mdb)")) << Txt().toStdString();
    EXPECT_FALSE(Txt().contains("Jobs - ("));
}

TEST_F(ReportRun, PagesOfAnEarlierRunAreReplacedWhole) {
    OpenHost(QStringLiteral("A100"));
    ASSERT_EQ(Wistral::Report(Wistral::ModeReport), 1);
    const QByteArray summary = Temp(QStringLiteral("Report.html"));
    const QByteArray a100 = Temp(QStringLiteral("Report_Jobs_A100.html"));
    const QByteArray a102 = Temp(QStringLiteral("Report_Jobs_A102.html"));

    // a longer old page, one under the name in other letter case, one of a
    // record that is not reported again
    dir.Write(QStringLiteral("d/Temp/Report_Jobs_A100.html"), QByteArray(20000, 'x'));
    QFile::remove(dir.File(QStringLiteral("d/Temp/Report_Jobs_A102.html")));
    dir.Write(QStringLiteral("d/Temp/report_jobs_a102.HTML"), "old");
    dir.Write(QStringLiteral("d/Temp/Report_Jobs_A101.html"), "stays");
    ASSERT_EQ(Wistral::Report(Wistral::ModeReport), 1) << Boxes().join(u'\n').toStdString();
    // The 20000-byte old page is replaced by the new, shorter content, with no tail left over. The
    // page under the other-case name gives way to one under the expected name.
    EXPECT_EQ(Temp(QStringLiteral("Report_Jobs_A100.html")), a100);
    EXPECT_EQ(Temp(QStringLiteral("Report_Jobs_A102.html")), a102);
    EXPECT_FALSE(QFile::exists(dir.File(QStringLiteral("d/Temp/report_jobs_a102.HTML"))));
    // A101 is not reported again, so its old page stays untouched.
    EXPECT_EQ(Temp(QStringLiteral("Report_Jobs_A101.html")), QByteArray("stays"));
    EXPECT_EQ(Temp(QStringLiteral("Report.html")), summary); // links name the pages as written
}

TEST_F(ReportRun, AnErrorLeavesTheOutputWrittenSoFar) {
    OpenHost(QStringLiteral("A100"));
    Settings(QStringLiteral("[Filter]\n$(Machine)='@(Machine)'\n"), QStringLiteral("Jobs=") + dbName + u'\n');
    ASSERT_EQ(Wistral::Report(Wistral::ModeReport), 1);
    const QByteArray summary = Temp(QStringLiteral("Report.html"));
    const QByteArray txt = Txt();
    const QByteArray a102 = Temp(QStringLiteral("Report_Jobs_A102.html"));

    // a damaged second database ends the run after the first one's pages
    dir.Write(QStringLiteral("d/Marbrin/Damaged.mdb"), QByteArray(4096, 'z'));
    Settings(QStringLiteral("[Filter]\n$(Machine)='@(Machine)'\n"),
             QStringLiteral("Jobs=") + dbName + QStringLiteral("\nDamaged=D:\\Marbrin\\Damaged.mdb\n"));
    prompter->QueueMsgBox(rt::vbOK);
    ASSERT_EQ(Wistral::Report(Wistral::ModeReport), -1);
    ASSERT_EQ(prompter->shown.size(), 1);
    EXPECT_TRUE(prompter->shown[0].title.endsWith(QStringLiteral(" / Report"))) << prompter->shown[0].title.toStdString();
    // The summary stops just before its closing tags; adding them gives back the earlier full
    // summary. The text report and the first database's pages match the earlier run, so the
    // Damaged entry added nothing to any of them.
    EXPECT_EQ((Temp(QStringLiteral("Report.html")) + crlf("\n</body>\n</html>\n")).toStdString(), summary.toStdString());
    EXPECT_EQ(Txt().toStdString(), txt.toStdString());
    EXPECT_EQ(Temp(QStringLiteral("Report_Jobs_A102.html")), a102);
}
