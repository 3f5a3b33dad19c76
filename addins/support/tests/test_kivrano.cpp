// The support case add-in on real parts: a job database file with the host
// grid, support and customer databases through the SQLite ODBC driver, the
// case window offscreen.
#include "KivranoFixture.h"

#include <QApplication>

#include "addins/support/frmOther.h"
#include "lib/mdlIniFile.h"
#include "platform/testkit/SmtpReceiver.h"
#include "platform/rt/Text.h"
#include "platform/ui/Control.h"
#include "platform/testkit/BuildPaths.h"

namespace Kivrano {
QString GetGuidString();
}

namespace {

using namespace kivtest;
using Kivrano::Cfg;
using Kivrano::CfgManager;
using Kivrano::GetCfgFile;
using Kivrano::GetIniFile;

// Expected ValInt results: ties round to the even integer (12.5 gives 12, 13.5 gives 14), text
// gives 0 rather than the default, an empty or missing key gives the default, and 70000, beyond
// int16, gives 0 while ValLng still reads it.
TEST(KivranoSettings, ValIntWindowChoiceAndGuidText) {
    testkit::TempDir dir;
    const QString ini = dir.WriteAnsi(QStringLiteral("k.cfg"), QStringLiteral("[cfg]\nA=12.5\nB=13.5\nC=abc\nD=\nE=70000\n"));
    Kivrano::clsConfig c;
    c.Init(ini, QStringLiteral("cfg"));
    struct Case {
        const char* key;
        int16_t dflt;
        int16_t expect;
    };
    for (const Case& k :
         {Case{"A", 0, 12}, Case{"B", 0, 14}, Case{"C", 5, 0}, Case{"D", 9, 9}, Case{"Missing", 3, 3}, Case{"E", 1, 0}})
        EXPECT_EQ(c.ValInt(QString::fromLatin1(k.key), k.dflt), k.expect) << k.key;
    EXPECT_EQ(c.ValLng(QStringLiteral("E")), 70000);
    EXPECT_EQ(c.ValStr(QStringLiteral("D"), QStringLiteral("dflt")), QStringLiteral("dflt"));

    struct W {
        const char* word;
        int window;
    };
    // Parameters match ignoring case, but a leading space, an empty word or an unknown word gives
    // window 0.
    for (const W& w : {W{"/referto", 1}, W{"/ReferTo", 1}, W{"/TIMETABLE", 2}, W{" /ReferTo", 0}, W{"", 0}, W{"x", 0}})
        EXPECT_EQ(Kivrano::WindowOfParameter(QString::fromLatin1(w.word)), w.window) << w.word;

    const QString a = Kivrano::GetGuidString(), b = Kivrano::GetGuidString();
    // The GUID text is braced upper-case hex in 8-4-4-4-12 groups, and two calls give different
    // values.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\}$"))
                    .match(a)
                    .hasMatch())
        << a.toStdString();
    EXPECT_NE(a, b);
}

TEST_F(KivranoTest, LookUpsFillTheBoxesCellByCellAndKeepTheListOnErrors) {
    testkit::ScriptedPrompterScope prompter;
    prompter->AllowUnexpected(true);
    Kivrano::frmMain f;
    // The load must show no box; it fills the user id from the cfg's UserId and chooses the only
    // module by itself.
    f.Load();
    EXPECT_TRUE(prompter->shown.isEmpty()) << prompter->shown.value(0).text.toStdString();
    EXPECT_EQ(f.Text1[1]->Text(), QStringLiteral("mb"));
    EXPECT_EQ(f.SSDBCombo1[5]->Rows(), 2);
    EXPECT_EQ(f.SSDBCombo1[5]->CellText(0, 0), QStringLiteral("T6")); // ORDER BY Name
    EXPECT_EQ(f.SSDBCombo1[6]->Value(), QStringLiteral("Mill"));      // the one module is chosen

    // One match: its Code in box 3 and the contacts without a click. A TAB in
    // a value stays in its cell.
    f.FillCompany(QStringLiteral("mid"));
    ASSERT_EQ(f.SSDBCombo1[3]->Rows(), 1);
    EXPECT_EQ(f.SSDBCombo1[3]->Value(), QStringLiteral("42"));
    EXPECT_EQ(f.SSDBCombo1[3]->CellText(0, 3), QStringLiteral("Werk\t2"));
    EXPECT_EQ(f.SSDBCombo1[3]->CellText(0, 4), QStringLiteral("12345"));
    EXPECT_EQ(f.SSDBCombo1[3]->ColumnCaption(6), QStringLiteral("Telefon"));
    EXPECT_EQ(f.SSDBCombo1[4]->Value(), QStringLiteral("1"));
    EXPECT_EQ(f.SSDBCombo1[4]->CellText(0, 1), QStringLiteral("Schmidt, Eva"));
    // An empty filter lists both customers and leaves no row chosen, shown as row -1.
    f.FillCompany(QString());
    EXPECT_EQ(f.SSDBCombo1[3]->Rows(), 2);
    EXPECT_EQ(f.SSDBCombo1[3]->Row(), -1);

    f.FillPostProcessor(QStringLiteral("Mill"));
    // The first post processor row joins the post's name and its number.
    EXPECT_EQ(f.SSDBCombo1[7]->CellText(0, 1), QStringLiteral("Fanuc 12"));

    // A table without Name: the box keeps its list.
    f.FillCombo(5, QStringLiteral("NoName"));
    // A failing lookup shows one box whose title ends in the method's name, and the list from
    // before survives.
    ASSERT_EQ(prompter->shown.size(), 1);
    EXPECT_TRUE(prompter->shown[0].title.endsWith(QStringLiteral(" / FillCombo"))) << prompter->shown[0].title.toStdString();
    EXPECT_EQ(f.SSDBCombo1[5]->Rows(), 2);
    // No customer database: the box keeps its list, the box shows the driver's message.
    writeFile(GetIniFile(),
              QStringLiteral("[cfg]\r\nCnnStrRoreVurIda=Driver=SQLite3;Database=%1/none.db;PWD=s3cret\r\n").arg(dir_.Path()));
    f.FillCompany(QStringLiteral("x"));
    ASSERT_EQ(prompter->shown.size(), 2);
    EXPECT_TRUE(prompter->shown[1].title.endsWith(QStringLiteral(" / FillCompany")));
    EXPECT_TRUE(prompter->shown[1].text.contains(QStringLiteral("SQLSTATE")));
    // The driver's message is shown, but the password from the connection string must not appear
    // in it.
    EXPECT_FALSE(prompter->shown[1].text.contains(QStringLiteral("s3cret")));
    EXPECT_EQ(f.SSDBCombo1[3]->Rows(), 2);
    // SQL Server through FreeTDS at a closed port of this machine.
    QString tds;
    // Looks for the FreeTDS driver in the usual library folders; the last folder that has it wins,
    // and the block below is skipped if none does.
    for (const char* d : {"/usr/lib/x86_64-linux-gnu/odbc", "/usr/lib/aarch64-linux-gnu/odbc", "/usr/lib/odbc"})
        if (QFile::exists(QString::fromLatin1(d) + QStringLiteral("/libtdsodbc.so")))
            tds = QString::fromLatin1(d) + QStringLiteral("/libtdsodbc.so");
    if (!tds.isEmpty()) {
        int closed = 0;
        {
            // The receiver binds a free port and releases it when the scope ends, leaving a port
            // with nothing listening, so the connection is refused.
            testkit::SmtpReceiver gone; // a port that was free a moment ago
            closed = gone.Port();
        }
        writeFile(GetIniFile(), QStringLiteral("[cfg]\r\nCnnStrRoreVurIda=Driver=%1;Server=127.0.0.1;Port=%2;Database=kunden;"
                                               "TDS_Version=7.4;UID=sa;PWD=s3cret\r\n")
                                    .arg(tds)
                                    .arg(closed));
        f.FillCompany(QStringLiteral("x"));
        ASSERT_EQ(prompter->shown.size(), 3);
        EXPECT_TRUE(prompter->shown[2].title.endsWith(QStringLiteral(" / FillCompany")));
        EXPECT_TRUE(prompter->shown[2].text.contains(QStringLiteral("SQLSTATE"))) << prompter->shown[2].text.toStdString();
        EXPECT_FALSE(prompter->shown[2].text.contains(QStringLiteral("s3cret")));
        EXPECT_EQ(f.SSDBCombo1[3]->Rows(), 2);
    }
    f.show();
    // The saved screenshot is for inspection only; nothing is compared against it.
    testkit::SaveScreenshot(&f, QStringLiteral("Kivrano_frmMain"));
}

// Four lines part the field groups: ids, customer, product, environment
// and, below the last, the comment.
TEST_F(KivranoTest, LinesSeparateTheFieldGroups) {
    testkit::ScriptedPrompterScope prompter;
    prompter->AllowUnexpected(true);
    Kivrano::frmMain f;
    f.Load();
    f.show();
    // Lets the layout settle so that positions and sizes measured below are final.
    QApplication::processEvents();
    ASSERT_EQ(f.Line1.keys(), (QList<int>{0, 1, 2, 3}));
    QWidget* frame = f.Frame1[0];
    // Positions are taken in the frame's coordinates, so widgets nested at different depths can be
    // compared.
    auto top = [frame](QWidget* w) { return w->mapTo(frame, QPoint(0, 0)).y(); };
    auto bottom = [&](QWidget* w) { return top(w) + w->height(); };
    struct Case {
        int line;
        QWidget* above;
        QWidget* below; // nullptr: the frame's end
    } cases[] = {
        {0, f.Text1[1], f.Text1[2]},
        {1, f.SSDBCombo1[4], f.SSDBCombo1[5]},
        {2, f.SSDBCombo1[7], f.SSDBCombo1[10]},
        {3, f.SSDBCombo1[14], nullptr},
    };
    // One grab serves every case; the grab is in device pixels, hence the scaling by
    // devicePixelRatio when sampling.
    const QImage shot = frame->grab().toImage();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        ui::Line* line = f.Line1[c.line];
        EXPECT_EQ(ui::Control::FromObject(line)->Name(), QStringLiteral("Line1"));
        EXPECT_EQ(ui::Control::FromObject(line)->Index(), c.line);
        EXPECT_TRUE(line->isVisible());
        EXPECT_EQ(line->Orientation(), Qt::Horizontal);
        // Each line must sit at or below the bottom of the field above it and end at or above the
        // top of the field below, or the frame's end for the last line.
        EXPECT_GE(top(line), bottom(c.above));
        EXPECT_LE(bottom(line), c.below ? top(c.below) : frame->height());
        // from the labels' left edge to the boxes' right edge
        EXPECT_LE(line->mapTo(frame, QPoint(0, 0)).x(), f.Label1[0]->mapTo(frame, QPoint(0, 0)).x());
        EXPECT_GE(line->mapTo(frame, QPoint(line->width(), 0)).x(),
                  f.SSDBCombo1[14]->mapTo(frame, QPoint(f.SSDBCombo1[14]->width(), 0)).x());
        // drawn in its colour across its middle
        const int32_t rgb = line->BorderColor();
        // Samples the middle of the drawn stroke: half the width across, and half of what is left
        // once the border width is taken from the height.
        const QPoint mid = line->mapTo(frame, QPoint(line->width() / 2, (line->height() - line->BorderWidth()) / 2));
        const QColor drawn = shot.pixelColor(mid * shot.devicePixelRatio());
        EXPECT_EQ(drawn.rgb() & 0xFFFFFF, QColor(rgb & 0xFF, (rgb >> 8) & 0xFF, (rgb >> 16) & 0xFF).rgb() & 0xFFFFFF);
    }
    // a width and colour of its own
    ui::Line& l = *f.Line1[0];
    l.SetBorderColor(ui::RGB(0, 0, 128));
    l.SetBorderWidth(2);
    EXPECT_EQ(l.BorderColor(), ui::RGB(0, 0, 128));
    // A zero width and style 7 are both refused with error 380, and the width set before, 2,
    // stays.
    EXPECT_EQ(testkit::ErrorOf([&] { l.SetBorderWidth(0); }), 380);
    EXPECT_EQ(testkit::ErrorOf([&] { l.SetBorderStyle(7); }), 380);
    EXPECT_EQ(l.BorderWidth(), 2);
}

TEST_F(KivranoTest, SaveWritesTheCaseRowAndRemovesOldBookingsOnlyWhenItSucceeds) {
    testkit::ScriptedPrompterScope prompter;
    prompter->AllowUnexpected(true);
    {
        // Checks that fail only paint their labels.
        Kivrano::frmMain f;
        f.Load();
        fillAll(f, QStringLiteral("K1"));
        // Only spaces in the comment box must fail only the comment check: its label turns red,
        // the customer label does not, nothing is saved and the booking stays.
        f.Text1[15]->SetText(QStringLiteral("   "));
        f.OKButton_Click();
        EXPECT_EQ(f.Label1[15]->ForeColor(), ui::RGB(255, 0, 0));
        EXPECT_NE(f.Label1[3]->ForeColor(), ui::RGB(255, 0, 0));
        EXPECT_EQ(f.RetVal, 0);
        EXPECT_EQ(bookings(QStringLiteral("K1")), 1);
    }
    {
        // The last store refused: no row stays, the old bookings stay.
        Sql(jobs_, QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE ON Extra WHEN NEW.Memo01 IS NOT NULL "
                                  "BEGIN SELECT RAISE(ABORT, 'refused'); END;"));
        Kivrano::frmMain f;
        f.Load();
        fillAll(f, QStringLiteral("K1"));
        f.OKButton_Click();
        EXPECT_EQ(f.RetVal, 0);
        ASSERT_FALSE(prompter->shown.isEmpty());
        EXPECT_TRUE(prompter->shown.last().title.endsWith(QStringLiteral(" / OKButton_Click")));
        EXPECT_EQ(count(QStringLiteral("SELECT Count(*) FROM DATA WHERE Filename = ?"), {QStringLiteral("K1")}), 0);
        EXPECT_EQ(bookings(QStringLiteral("K1")), 1);
        // Dropped so the final save below can succeed on the same job file.
        Sql(jobs_, QStringLiteral("DROP TRIGGER refuse;"));
    }
    Kivrano::frmMain f;
    f.Load();
    fillAll(f, QStringLiteral("K1"));
    f.OKButton_Click();
    EXPECT_EQ(f.RetVal, 1);
    // After a successful save the K1 booking is gone and RetVal is 1.
    EXPECT_EQ(bookings(QStringLiteral("K1")), 0);
    auto rs = db_->OpenRecordset(QStringLiteral("SELECT * FROM NCDATA WHERE Filename = ?"), {QStringLiteral("K1")},
                                 dao::dbOpenSnapshot);
    ASSERT_FALSE(rs->EOF_());
    // Reads a column as text, with NULL becoming an empty string.
    auto v = [&](const char* c) { return rt::CStr(rt::Nz(rs->Fields(QString::fromLatin1(c)).Value())); };
    EXPECT_EQ(v("ProgramNumber"), QStringLiteral("K1"));
    EXPECT_EQ(v("Machine"), QStringLiteral("SUPPORT"));
    EXPECT_EQ(v("Adresstext"), QStringLiteral("Schmidt"));
    EXPECT_EQ(v("ElecDimension"), QStringLiteral("Werk\t2"));
    EXPECT_EQ(v("ElecId"), QStringLiteral("030 1"));
    EXPECT_EQ(v("Name"), QStringLiteral("Schmidt, Eva"));
    EXPECT_EQ(v("Text01"), QStringLiteral("Schmidt"));
    EXPECT_EQ(v("Text06"), QStringLiteral("e@x.org"));
    EXPECT_EQ(v("ElecRefFilename"), QString());
    EXPECT_EQ(v("DrawingNumber"), QStringLiteral("T7"));
    EXPECT_EQ(v("Material"), QStringLiteral("Mill"));
    EXPECT_EQ(v("Integer01"), QStringLiteral("3"));
    EXPECT_EQ(v("MaterialFormat"), QStringLiteral("Heidenhain"));
    EXPECT_EQ(v("OrderNumber"), QStringLiteral("Linux"));
    EXPECT_EQ(v("PartNumber"), QString());                                     // box 11 left empty
    // The comment keeps its CRLF line ends as typed.
    EXPECT_EQ(v("DataComment"), QStringLiteral("Machine stops\r\nat tool 3")); // as the Windows box gives it
    // Memo01 must start with "> ", then a two-digit date and time, then the user id from the cfg.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^> \\d\\d\\.\\d\\d\\.\\d\\d \\d\\d:\\d\\d mb$")).match(v("Memo01")).hasMatch())
        << v("Memo01").toStdString();
}

TEST_F(KivranoTest, DesignCaptionsWithoutTextsAndARefusedWindowStateIsIgnored) {
    testkit::ScriptedPrompterScope prompter;
    prompter->AllowUnexpected(true);
    // A resource file that does not exist leaves the captions as designed.
    clsResStrs::Shared().Load(dir_.File(QStringLiteral("none.044")));
    // A window state of 7 in the user's layout file must be ignored without a box, and the load
    // must go on.
    writeFile(mdlProperties::GetUserIniFile(), QStringLiteral("[frmMain]\r\nWindowState=7\r\n"));
    Kivrano::frmMain f;
    f.Load();
    EXPECT_EQ(f.windowTitle(), QStringLiteral("*PELMORA"));
    EXPECT_EQ(f.OKButton->Caption(), QStringLiteral("OK"));
    EXPECT_EQ(f.CancelButton->Caption(), QStringLiteral("Abbrechen"));
    EXPECT_EQ(f.SSDBCombo1[5]->Rows(), 2); // the load went on
    EXPECT_TRUE(prompter->shown.isEmpty());
}

TEST_F(KivranoTest, ProposalsAreTheJobDatabasesNextFreeValues) {
    testkit::ScriptedPrompterScope prompter;
    prompter->AllowUnexpected(true);
    const QString fresh = dir_.File(QStringLiteral("fresh.mdb"));
    host::CreateJobDatabase(fresh);
    auto db = dao::DBEngine().OpenDatabase(fresh);
    // Rows used by the proposal cases: A100 is taken only as a program number, so proposals must
    // skip values used in either column.
    for (const auto& [file, number] : {std::pair{"A99", "A99"}, std::pair{"Z1", "A100"}, std::pair{"A9", "A9"}})
        db->Execute(QStringLiteral("INSERT INTO NCDATA (Filename, ProgramNumber, DataType) VALUES (?, ?, 0)"),
                    {QString::fromLatin1(file), QString::fromLatin1(number)});
    auto grid = host::HostGrid::Open(db);
    addin::AddInState().SSDBGrid = rt::Variant(rt::ObjectPtr(grid));
    auto marbrin = [&](const QString& extra) {
        writeFile(GetCfgFile(), QStringLiteral("[MARBRIN]\r\nDbNameCurrent=%1\r\nUserId=mb\r\n").arg(fresh) + extra);
    };
    struct Case {
        const char* current; // the host's current job; null: no grid
        const char* settings;
        const char* proposal;
    };
    // Expected proposals: after A99 comes A101, as A100 is taken; with no grid and length 4 it is
    // 0001; case rule 2 gives lower case a10; AutoValueType 2 gives nothing; AutoValueType 1 gives
    // Z2.
    for (const Case& c :
         {Case{"A99", "", "A101"}, Case{nullptr, "AutoValueNumericLength=4\r\n", "0001"},
          Case{"A9", "KeyValueUpperAndLowerCase=2\r\n", "a10"}, Case{"A9", "AutoValueType=2\r\nAutoValueNumericLength=3\r\n", ""},
          Case{"A9", "AutoValueType=1\r\n", "Z2"}}) {
        marbrin(QString::fromLatin1(c.settings));
        if (c.current) {
            // Moves the grid to the host's current job, then publishes the grid again for the new
            // window.
            grid->SetRow(grid->RowOfBookmark(QString::fromLatin1(c.current)));
            addin::AddInState().SSDBGrid = rt::Variant(rt::ObjectPtr(grid));
        } else {
            addin::AddInState().SSDBGrid = rt::Variant();
        }
        Kivrano::frmMain f;
        f.Load();
        EXPECT_EQ(f.Text1[0]->Text(), QString::fromLatin1(c.proposal)) << c.settings;
        EXPECT_TRUE(prompter->shown.isEmpty()) << prompter->shown.value(0).text.toStdString();
    }
    // The button proposes after the typed number, past every used one.
    marbrin(QString());
    {
        Kivrano::frmMain f;
        f.Load();
        f.Text1[0]->SetText(QStringLiteral("A98"));
        // From a typed A98 the button must skip A99 and A100 to reach A101.
        f.Command1_Click(0);
        EXPECT_EQ(f.Text1[0]->Text(), QStringLiteral("A101"));
    }
    // No proposal rule: the load ends in its error box before the user id and the lists.
    marbrin(QStringLiteral("AutoValueType=3\r\n"));
    Kivrano::frmMain f;
    f.Load();
    ASSERT_EQ(prompter->shown.size(), 1);
    EXPECT_TRUE(prompter->shown[0].title.endsWith(QStringLiteral(" / Form_Load"))) << prompter->shown[0].title.toStdString();
    EXPECT_TRUE(f.Text1[1]->Text().isEmpty());
    EXPECT_EQ(f.SSDBCombo1[5]->Rows(), 0);
    // Cancel still closes it.
    f.CancelButton_Click();
    EXPECT_EQ(f.RetVal, 0);
    // Clears the shared grid before releasing it and closing its database, in the same order as
    // TearDown.
    addin::AddInState().SSDBGrid = rt::Variant();
    grid.reset();
    db->Close();
}

TEST_F(KivranoTest, RunEndsInItsErrorBoxOnBadFileServiceSettingsAndObjectsShareTheirState) {
    testkit::ScriptedPrompterScope prompter;
    prompter->AllowUnexpected(true);
    // A non-numeric FSO Active value must make Run fail in its error box.
    writeFile(GetIniFile(), QStringLiteral("[cfg]\r\n\r\n[FSO]\r\nActive=abc\r\n"));
    {
        auto a = std::make_shared<Kivrano::IFace>();
        auto b = std::make_shared<Kivrano::IFace>();
        // Properties set on either object land in the one shared add-in state.
        a->SetProperty(QStringLiteral("Parameter"), QStringLiteral("/TimeTable"));
        b->SetProperty(QStringLiteral("SSDBGrid"), rt::Variant(rt::ObjectPtr(grid_)));
        EXPECT_EQ(addin::AddInState().Parameter, QStringLiteral("/TimeTable"));
        // No window opens: a modal one would wait here for ever.
        EXPECT_EQ(a->Run(), 0);
        ASSERT_EQ(prompter->shown.size(), 1);
        EXPECT_TRUE(prompter->shown[0].title.endsWith(QStringLiteral(" / CmdRun"))) << prompter->shown[0].title.toStdString();
        // Releasing one object while the other is still alive clears the shared Parameter and
        // grid.
        b.reset();
        EXPECT_TRUE(addin::AddInState().Parameter.isEmpty());
        EXPECT_FALSE(addin::AddInState().SSDBGrid.IsObject());
    }
}

// jobhost init's sample and a case saved by a window script through `jobhost run`.
TEST(KivranoInstallation, SampleCaseThroughJobhostRun) {
    testkit::TempDir dir;
    const QString bin = testkit::BuildDir() + QStringLiteral("/bin/jobhost");
    const QString inst = dir.Path() + QStringLiteral("/inst");
    QProcess init;
    init.start(bin, {QStringLiteral("init"), inst});
    // Creating the installation and running the case each get up to 120 seconds.
    ASSERT_TRUE(init.waitForFinished(120000));
    ASSERT_EQ(init.exitCode(), 0) << init.readAllStandardError().toStdString();
    // The script searches for a customer, prints the contact and post processor boxes, chooses the
    // remaining fields, prints the proposed case number and presses OK.
    const QString script = dir.WriteAnsi(QStringLiteral("case.txt"),
                                         QStringLiteral("type Text1(2) Norden\nclick Command1(2)\nprint SSDBCombo1(4)\n"
                                                        "choose SSDBCombo1(5) Torvo 7\nchoose SSDBCombo1(6) Lathe\n"
                                                        "print SSDBCombo1(7)\nchoose SSDBCombo1(10) Linux\n"
                                                        "type Text1(15) Spindle alarm\nprint Text1(0)\nclick OKButton\n"));
    QProcess run;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("NCSUITE_PLATFORM"), inst + QStringLiteral("/platform.ini"));
    env.insert(QStringLiteral("NCSUITE_UI_SCRIPT"), script);
    env.insert(QStringLiteral("NCSUITE_UI_LOG"), dir.File(QStringLiteral("log.txt")));
    run.setProcessEnvironment(env);
    // The job given to run is A104, so the proposal printed for Text1(0) must be A105.
    run.start(bin, {QStringLiteral("run"), QStringLiteral("Kivrano.IFace"), QStringLiteral("--job"), QStringLiteral("A104")});
    ASSERT_TRUE(run.waitForFinished(120000));
    const QString log = testkit::ReadAnsi(dir.File(QStringLiteral("log.txt")));
    // Exit code 1 is the window's RetVal after a successful OK.
    EXPECT_EQ(run.exitCode(), 1) << log.toStdString() << run.readAllStandardError().toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("SSDBCombo1(4)=Nord, Jan"))) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("SSDBCombo1(7)=LathePost 20"))) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("Text1(0)=A105"))) << log.toStdString();
    sqlite3* db = nullptr;
    // Opens the installation's job file read-only to check the stored row without changing it.
    ASSERT_EQ(
        sqlite3_open_v2((inst + QStringLiteral("/D/Marbrin/Jobs.mdb")).toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr),
        SQLITE_OK);
    sqlite3_stmt* st = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT Adresstext, Memo01 FROM NCDATA WHERE Filename = 'A105'", -1, &st, nullptr),
              SQLITE_OK)
        << sqlite3_errmsg(db);
    ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)), "Norden Tools");
    // Memo01 must end with the sample installation's user id.
    EXPECT_TRUE(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 1))).endsWith(QStringLiteral(" demo")));
    sqlite3_finalize(st);
    sqlite3_close(db);
}

TEST_F(KivranoTest, FixedWindowsSaveNoSizeAndBadJobDatabaseOrCommentFileLoseNothing) {
    testkit::ScriptedPrompterScope prompter;
    prompter->AllowUnexpected(true);
    {
        Kivrano::frmReferTo f;
        // A window that is not sizable must store its state and position but no height or width on
        // unload.
        f.SetSizable(false);
        f.Load();
        f.Unload();
        const QString layout = mdlProperties::GetUserIniFile();
        auto key = [&](const char* k) {
            return mdlIniFile::ReadIni(layout, QStringLiteral("frmReferTo"), QString::fromLatin1(k));
        };
        EXPECT_EQ(key("WindowState"), QStringLiteral("0"));
        EXPECT_FALSE(key("Left").isEmpty());
        EXPECT_TRUE(key("Height").isEmpty());
        EXPECT_TRUE(key("Width").isEmpty());
    }
    {
        // A missing comment file gives an empty comment, no box.
        writeFile(GetCfgFile(), QStringLiteral("[MARBRIN]\r\nDbNameCurrent=%1\r\nUserId=mb\r\nDefaultDataComment=%2\r\n")
                                    .arg(jobs_, dir_.File(QStringLiteral("none.txt"))));
        Kivrano::frmMain f;
        f.Load();
        EXPECT_TRUE(f.Text1[15]->Text().isEmpty());
        EXPECT_TRUE(prompter->shown.isEmpty()) << prompter->shown.value(0).text.toStdString();
        dir_.WriteAnsi(QStringLiteral("none.txt"), QStringLiteral("Machine:\nFault:"));
        Kivrano::frmMain g;
        g.Load();
        EXPECT_TRUE(g.Text1[15]->Text().startsWith(QStringLiteral("Machine:"))) << g.Text1[15]->Text().toStdString();
    }
    // A missing job database: the load's error box, and Cancel still closes.
    writeFile(GetCfgFile(),
              QStringLiteral("[MARBRIN]\r\nDbNameCurrent=%1\r\nUserId=mb\r\n").arg(dir_.File(QStringLiteral("gone.mdb"))));
    addin::AddInState().SSDBGrid = rt::Variant();
    Kivrano::frmMain f;
    f.Load();
    ASSERT_EQ(prompter->shown.size(), 1);
    EXPECT_TRUE(prompter->shown[0].title.endsWith(QStringLiteral(" / Form_Load")));
    // The failed open must not create the missing job file.
    EXPECT_FALSE(QFile::exists(dir_.File(QStringLiteral("gone.mdb"))));
    // Cancel still closes the window with RetVal 0 after the failed load.
    f.CancelButton_Click();
    EXPECT_EQ(f.RetVal, 0);
}

// The referral through `jobhost run` on the sample: the registered mail
// server submits to the test's receiver named in [Mail].
TEST(KivranoInstallation, ReferralMailThroughJobhostRun) {
    testkit::TempDir dir;
    testkit::SmtpReceiver rx;
    const QString bin = testkit::BuildDir() + QStringLiteral("/bin/jobhost");
    const QString inst = dir.Path() + QStringLiteral("/inst");
    QProcess init;
    init.start(bin, {QStringLiteral("init"), inst});
    ASSERT_TRUE(init.waitForFinished(120000));
    ASSERT_EQ(init.exitCode(), 0) << init.readAllStandardError().toStdString();
    {
        QFile p(inst + QStringLiteral("/platform.ini"));
        ASSERT_TRUE(p.open(QIODevice::Append));
        // Adds a Mail section naming the test's receiver on the loopback address with no transport
        // security.
        p.write(
            QStringLiteral("\n[Mail]\nServer=127.0.0.1:%1\nSecurity=none\nFrom=support@example.com\n").arg(rx.Port()).toUtf8());
    }
    // The script types a user id, clicks its lookup, prints the looked-up field and presses OK.
    const QString script = dir.WriteAnsi(QStringLiteral("refer.txt"), QStringLiteral("type Text1(1) demo\nclick Command1(1)\n"
                                                                                     "print Text1(3)\nclick OKButton\n"));
    QProcess run;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("NCSUITE_PLATFORM"), inst + QStringLiteral("/platform.ini"));
    env.insert(QStringLiteral("NCSUITE_UI_SCRIPT"), script);
    env.insert(QStringLiteral("NCSUITE_UI_LOG"), dir.File(QStringLiteral("log.txt")));
    run.setProcessEnvironment(env);
    run.start(bin, {QStringLiteral("run"), QStringLiteral("Kivrano.IFace"), QStringLiteral("--job"), QStringLiteral("A101"),
                    QStringLiteral("--parameter"), QStringLiteral("/ReferTo")});
    ASSERT_TRUE(run.waitForFinished(120000));
    const QString log = testkit::ReadAnsi(dir.File(QStringLiteral("log.txt")));
    // Exit code 2 is what this run is expected to return after the referral window's OK.
    EXPECT_EQ(run.exitCode(), 2) << log.toStdString() << run.readAllStandardError().toStdString();
    ASSERT_EQ(rx.Messages().size(), 1) << log.toStdString();
    EXPECT_EQ(rx.Messages()[0].recipients, QStringList{QStringLiteral("demo@example.com")});
    EXPECT_EQ(rx.Messages()[0].Header("Subject"), QByteArray("Pelmora SupportId: A101"));
    // The body is base64-encoded, so it is decoded before its greeting and case line are compared.
    EXPECT_TRUE(
        QByteArray::fromBase64(rx.Messages()[0].Body()).startsWith("Hello Dana,\r\n\r\nplease take over support case A101"))
        << QByteArray::fromBase64(rx.Messages()[0].Body()).constData();
}

// Every caption of the three windows has its English text beside the plugin.
TEST(KivranoTexts, EveryCaptionKeyOfTheWindowsHasAText) {
    clsResStrs texts;
    // Uses the English text file copied beside the built plugin, not one from the source tree.
    ASSERT_TRUE(texts.Load(testkit::BuildDir() + QStringLiteral("/bin/AddIns/Kivrano/ResStr/Kivrano.044")));
    Kivrano::frmMain a;
    Kivrano::frmReferTo b;
    Kivrano::frmTimeTable c;
    for (ui::Form* f : std::initializer_list<ui::Form*>{&a, &b, &c}) {
        EXPECT_FALSE(texts.Item(f->Name() + QStringLiteral(".Caption")).isEmpty()) << f->Name().toStdString();
        for (ui::Control* ctl : f->Controls()) {
            if (!ctl->HasCaption()) continue;
            // The key is form, control, the index in parentheses when the control is part of an
            // array, and ".Caption".
            const QString key = f->Name() + QLatin1Char('.') + ctl->Name() +
                                (ctl->HasIndex() ? QStringLiteral("(%1)").arg(ctl->Index()) : QString()) +
                                QStringLiteral(".Caption");
            bool found = false;
            // Every entry is compared with rt::TextEqual rather than looked up, so a key matches
            // by that comparison instead of by exact text.
            for (const auto& e : texts)
                if (rt::TextEqual(e.Key(), key)) found = true;
            EXPECT_TRUE(found) << key.toStdString();
        }
    }
}

} // namespace
