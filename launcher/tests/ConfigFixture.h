#pragma once
// The program configuration window opened by Main("/c") on the launcher
// test installation, with the real links in the program-type table and a
// clock the test sets.
#include <QApplication>
#include <QElapsedTimer>

#include "LauncherFixture.h"
#include <QTableView>

#include "launcher/Links.h"
#include "launcher/frmMain.h"
#include "lib/clsResStrs.h"
#include "platform/ui/DockStudio.h"
#include "platform/ui/Grid.h"

class ConfigTest : public LauncherTest {
protected:
    std::unique_ptr<launcher::frmMain> win;
    double now = 0;
    std::function<double()> previousClock;

    void SetUp() override {
        LauncherTest::SetUp();
        launcher::InstallLinks();
        previousClock = launcher::TimeOfDayClock();
        launcher::TimeOfDayClock() = [this] { return now; };
        // no registry: the registry's detectors find nothing
        dir.Write("registry.reg", "REGEDIT4\r\n\r\n");
    }
    void TearDown() override {
        prompter->AllowUnexpected(true); // a test that ends with edits
        closeWindow();
        launcher::TimeOfDayClock() = previousClock;
        LauncherTest::TearDown();
    }
    launcher::frmMain& open() {
        closeWindow();
        launcher::ConfigurationWindow() = [this] {
            win = std::make_unique<launcher::frmMain>();
            win->ShowModeless();
            return true;
        };
        mdlMain::Main("/c");
        EXPECT_TRUE(win != nullptr);
        settle();
        return *win;
    }
    // Unloads as by the close box; the instance is free again.
    void closeWindow() {
        if (win) {
            if (win->Loaded()) win->close();
            win.reset();
        }
        launcher::EndConfigurationRun();
    }
    // Lets the 100 ms status timer run.
    static void settle(int ms = 250) {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    ui::SSDBGrid& grid() { return *win->SSDBGrid1; }
    // The grid's rows as "cell|cell|...".
    QStringList rows() {
        QStringList out;
        ui::SSDBGrid& g = grid();
        for (int r = 0; r < g.Rows(); ++r) {
            QStringList cells;
            for (int c = 0; c < g.Columns().Count(); ++c) cells << g.CellTextAt(r, c);
            out << cells.join('|');
        }
        return out;
    }
    QStringList listKeys() {
        QStringList out;
        for (const auto& p : win->Programs()) out << p->Key();
        return out;
    }
    QString status(const char* key) { return win->DockStudio1->Command(key).Text(); }
    QString programsFile() const { return settingsHost + "/Progams.xml"; }
    void click(const char* command) { win->DockStudio1->ClickCommand(command); }
    // Makes the row current and the only selected row.
    void selectRow(int r) {
        grid().SelBookmarks().RemoveAll();
        grid().SetRow(r);
        grid().SelBookmarks().Add(grid().Bookmark());
    }
    static QString threeRows() {
        return row("Word", "Word", "C:\\Office\\winword.exe \"$(FullFile)\"", 1, "", "Word.Application") +
               row("Excel", "Excel", "C:\\Office\\excel.exe", 3, "Excel", "Excel.Application") +
               row("Acad", "Acad", "D:\\Acad\\acad.exe /p <<VANILLA>> \"$(FullFile)\"", 1, "AutoCAD", "AutoCAD.Application");
    }
};
