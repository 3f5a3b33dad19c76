/*
 * Runs the configuration window that edits the program list. The window holds a grid with one row
 * per clsProgram record, two hidden drop-downs that supply the ProgramType and WinStyle choices, a
 * command bar and a timer that refreshes the status texts. Form_Load builds the lists and columns,
 * then DataLoad fills the grid from Programs(). Grid edits flow back into Programs() through
 * SSDBGrid1_BeforeUpdate and the delete handlers, and DataSave writes the list to the file.
 * modified_ tracks unsaved edits, and loading_ holds back status refreshes while rows are filled
 * or removed.
 */
#include "launcher/frmMain.h"

#include <QCoreApplication>
#include <QTime>
#include <algorithm>
#include <vector>

#include "launcher/ProgramTypes.h"
#include "launcher/mdlMain.h"
#include "lib/TrappedError.h"
#include "lib/clsPicClip.h"
#include "lib/clsResStrs.h"
#include "lib/clsSSDBGridOrderBy.h"
#include "lib/mdlDockStudioXP.h"
#include "lib/mdlForm.h"
#include "lib/mdlIniFile.h"
#include "lib/mdlProperties.h"
#include "lib/mdlSSDataWidgets.h"
#include "platform/help/Help.h"
#include "platform/rt/Error.h"
#include "platform/rt/Prompter.h"
#include "platform/rt/Text.h"
#include "platform/ui/Controls.h"
#include "platform/ui/DockStudio.h"
#include "platform/ui/DropDown.h"
#include "platform/ui/Grid.h"
#include "platform/ui/PictureClip.h"

namespace launcher {

namespace {

clsResStrs& res() { return clsResStrs::Shared(); }

// The keys offered in the ProgramType drop-down; each is stored as is and shown by its resource
// caption "ProgramType(key).Caption".
const char* const kProgramTypes[] = {"Word",      "Excel",      "AcLt",      "Acad",    "Inventor",
                                     "SolidEdge", "SolidWorks", "MasterCam", "TopSolid"};
// The window style values offered in the WinStyle drop-down, each shown by its caption
// "WinStyle(n).Caption".
const int kWinStyles[] = {0, 1, 2, 3, 4, 6};
// The grid columns in display order; they carry clsProgram property names because DataLoad reads
// each cell through Property(column name).
const char* const kColumns[] = {"Key", "ProgramType", "Path", "WinStyle", "Title", "ClassName"};

// Holds the one configuration window; ReleaseConfigurationWindow destroys it.
std::unique_ptr<frmMain>& configurationWindow() {
    static std::unique_ptr<frmMain> w;
    return w;
}

} // namespace

// A replaceable clock giving seconds since midnight; DataCopy builds the copy's key suffix from
// it.
std::function<double()>& TimeOfDayClock() {
    static std::function<double()> clock = [] { return QTime::currentTime().msecsSinceStartOfDay() / 1000.0; };
    return clock;
}

void InstallConfigurationWindow() {
    // Installs the factory that starts the configuration window; it reports true only when the
    // window loaded and is showing.
    ConfigurationWindow() = [] {
        auto& w = configurationWindow();
        w = std::make_unique<frmMain>();
        // Queued, so quit runs only after Form_Unload has returned to the event loop.
        QObject::connect(w.get(), &frmMain::Unloaded, QCoreApplication::instance(), &QCoreApplication::quit,
                         Qt::QueuedConnection);
        w->ShowModeless();
        return w->Loaded() && w->isVisible();
    };
}

void ReleaseConfigurationWindow() { configurationWindow().reset(); }

frmMain::frmMain() : ui::Form(QStringLiteral("frmMain")) {
    DockStudio1 = new ui::DockStudio(this, QStringLiteral("DockStudio1"));
    SSDBGrid1 = new ui::SSDBGrid(this, QStringLiteral("SSDBGrid1"));
    // Add-item mode: rows are filled and edited through AddItem and the update events rather than
    // a bound data source.
    SSDBGrid1->SetDataMode(ui::ssDataModeAddItem);
    // Two drop-downs under one name with indexes 0 and 1: index 0 serves ProgramType and index 1
    // serves WinStyle. Both stay hidden until a grid column opens them.
    for (int i = 0; i < 2; ++i) {
        SSDBDropDown1[i] = new ui::SSDBDropDown(this, QStringLiteral("SSDBDropDown1"), i);
        SSDBDropDown1[i]->hide();
    }
    TimerIDsXpStaticText = new ui::Timer(this, QStringLiteral("TimerIDsXpStaticText"));
    PictureClip1 = new ui::PictureClip(this, QStringLiteral("PictureClip1"));

    connect(TimerIDsXpStaticText, &ui::Timer::Tick, this, [this] { TimerIDsXpStaticText_Timer(); });
    connect(DockStudio1, &ui::DockStudio::CommandClick, this, [this](ui::DsCommand* c) { DockStudio1_CommandClick(c->Name()); });
    connect(DockStudio1, &ui::DockStudio::ClientAreaChange, this,
            [this] { mdlDockStudioXP::IDsXpClientAreaFit(*DockStudio1, *SSDBGrid1); });
    connect(SSDBGrid1, &ui::SSDBGrid::BeforeUpdate, this, [this](int* cancel) { SSDBGrid1_BeforeUpdate(cancel); });
    connect(SSDBGrid1, &ui::SSDBGrid::AfterUpdate, this, [this](int*) { SSDBGrid1_AfterUpdate(); });
    connect(SSDBGrid1, &ui::SSDBGrid::BeforeDelete, this,
            [this](int* cancel, int* prompt) { SSDBGrid1_BeforeDelete(cancel, prompt); });
    connect(SSDBGrid1, &ui::SSDBGrid::AfterDelete, this, [this](int*) { SSDBGrid1_AfterDelete(); });
    connect(SSDBGrid1, &ui::SSDBGrid::BtnClick, this, [this] { SSDBGrid1_BtnClick(); });
    // A double click starts a new search; errors are swallowed so the click never ends in an error
    // box.
    connect(SSDBGrid1, &ui::SSDBGrid::DblClick, this, [this] {
        try {
            DataFind(true);
        } catch (...) {}
    });
    connect(SSDBGrid1, &ui::SSDBGrid::MouseUp, this,
            [this](int button, int, double x, double y) { SSDBGrid1_MouseUp(button, x, y); });
    connect(SSDBGrid1, &ui::SSDBGrid::ColResize, this,
            [this](int colIndex, double newWidth, int*) { SSDBGrid1_ColResize(colIndex, newWidth); });
    connect(SSDBGrid1, &ui::SSDBGrid::RowColChange, this,
            [this](const rt::Variant& lastRow, int) { SSDBGrid1_RowColChange(lastRow); });
    // Selection changes while rows are filled or removed leave the status texts alone.
    connect(SSDBGrid1, &ui::SSDBGrid::SelChange, this, [this](int, int*) {
        if (!loading_) statusTimerRestart();
    });
    resize(960, 560);
}

frmMain::~frmMain() {
    // The sort object refers to the grid and the pictures.
    orderBy_.reset();
}

// Created on first use; after Form_Unload resets it, the next call yields a new empty list.
clsPrograms& frmMain::Programs() {
    if (!programs_) programs_ = std::make_shared<clsPrograms>();
    return *programs_;
}

// Switching the timer off and on restarts its countdown, so a burst of changes refreshes the
// status texts only once, an interval after the last one.
void frmMain::statusTimerRestart() {
    TimerIDsXpStaticText->SetEnabled(false);
    TimerIDsXpStaticText->SetEnabled(true);
}

// ---- start and end -----------------------------------------------------------------

void frmMain::Form_Load() {
    // Any error skips the remaining set-up steps, but the client-area fit and the status texts
    // below still run.
    try {
        namespace P = mdlProperties;
        SetHelpContextID(1010);
        picClip_ = std::make_unique<clsPicClip>(*PictureClip1);
        picClip_->Load(P::PictureFile(), 24);
        TimerIDsXpStaticText->SetEnabled(false);
        // A timer with no interval set gets 100 ms, so the status refresh still fires.
        if (TimerIDsXpStaticText->Interval() == 0) TimerIDsXpStaticText->SetInterval(100);
        mdlForm::LoadFormPosition(*this);
        // The sort object needs the picture clip, so it is created after picClip_ is loaded.
        orderBy_ = std::make_unique<clsSSDBGridOrderBy>(picClip_.get());
        orderBy_->SetSSDBGrid(SSDBGrid1);
        ProgramTypeListLoad();
        WinStyleListLoad();
        GridColumnsLoad();
        // The saved layout is applied after the columns exist, so it can replace the first-start
        // widths.
        mdlSSDataWidgets::SSDBGridLayoutLoad(*SSDBGrid1);
        // The lists open as wide as their columns, also as the saved layout left them.
        for (const char* name : {"ProgramType", "WinStyle"}) {
            const ui::Column& c = SSDBGrid1->Columns()[QString::fromLatin1(name)];
            SSDBGrid1_ColResize(c.Index(), c.Width());
        }
        mdlForm::TranslateFormLauncher(*this);
        mdlDockStudioXP::IDsXpInitialize(*DockStudio1);
        IDsXpCommandBarLoad();
        DataLoad(true);
        const QString section = lib::ProgramName();
        // When AutoConfig is 1 and the list is still empty, the detectors fill it and the result
        // is saved at once. The flag is then written back as 0, even when the list already had
        // programs, so this happens only once.
        if (rt::Val(mdlIniFile::ReadIni(P::IniFile(), section, QStringLiteral("AutoConfig"))) == 1) {
            if (Programs().Count() == 0) {
                DataImport();
                DataSave();
            }
            mdlIniFile::WriteIni(P::IniFile(), section, QStringLiteral("AutoConfig"), QStringLiteral("0"));
        }
    } catch (const std::exception& e) { lib::ShowTrappedError(e, QStringLiteral("Form_Load")); }
    mdlDockStudioXP::IDsXpClientAreaFit(*DockStudio1, *SSDBGrid1);
    // The window shows its status texts from the start, not the commands' names.
    TimerIDsXpStaticText_Timer();
}

// Closes any help windows, then offers to save unsaved edits. Every failure is swallowed, so
// closing the window is never blocked.
void frmMain::Form_QueryUnload(int&, int) {
    try {
        help::CloseAll();
    } catch (...) {}
    try {
        if (modified_ && rt::MsgBox(res().Msg(QStringLiteral("MSG(RecordsetSave)")), rt::vbYesNo | rt::vbQuestion,
                                    res().Msg(QStringLiteral("MSG(Question)"))) == rt::vbYes)
            DataSave();
    } catch (...) {}
}

// The timer is stopped first, so no status refresh runs against controls that are being torn down.
void frmMain::Form_Unload(int&) {
    TimerIDsXpStaticText->SetEnabled(false);
    try {
        // The sort object goes before the list and the picture clip it refers to.
        orderBy_.reset();
        programs_.reset();
        mdlSSDataWidgets::SSDBGridLayoutSave(*SSDBGrid1);
        mdlDockStudioXP::IDsXpCommandBarSave(*DockStudio1);
        mdlForm::SaveFormPosition(*this);
        picClip_.reset();
    } catch (const std::exception& e) { lib::ShowTrappedError(e, QStringLiteral("Form_Unload")); }
    // Emitted even after a failure, so the queued quit still ends the application.
    emit Unloaded();
}

// ---- lists and columns -------------------------------------------------------------

void frmMain::ProgramTypeListLoad() {
    // Each item is "key;caption" split on ";". For example, "Word" plus its caption gives the item
    // "Word;" followed by that caption.
    ui::SSDBDropDown& d = *SSDBDropDown1[0];
    d.SetFieldSeparator(QStringLiteral(";"));
    d.RemoveAll();
    for (const char* k : kProgramTypes) {
        const QString key = QString::fromLatin1(k);
        d.AddItem(key + u';' + res().Msg(QStringLiteral("ProgramType(") + key + QStringLiteral(").Caption")));
    }
    // Column 0, the key, is what the grid cell stores; column 1, the caption, is what the list
    // shows.
    d.SetDataFieldList(QStringLiteral("0"));
    d.SetDisplayColumn(QStringLiteral("1"));
    d.SetColumnVisible(0, false);
    // Only listed entries can be chosen, so a cell never receives an unknown type or style through
    // the list.
    d.SetAllowFreeText(false);
}

void frmMain::WinStyleListLoad() {
    ui::SSDBDropDown& d = *SSDBDropDown1[1];
    d.SetFieldSeparator(QStringLiteral(";"));
    d.RemoveAll();
    for (int v : kWinStyles) {
        const QString n = QString::number(v);
        d.AddItem(n + u';' + res().Msg(QStringLiteral("WinStyle(") + n + QStringLiteral(").Caption")));
    }
    d.SetDataFieldList(QStringLiteral("0"));
    d.SetDisplayColumn(QStringLiteral("1"));
    d.SetColumnVisible(0, false);
    d.SetAllowFreeText(false);
}

void frmMain::GridColumnsLoad() {
    ui::SSDBGrid& g = *SSDBGrid1;
    // Drawing is suspended while the columns are rebuilt and resumes when off leaves scope.
    ui::RedrawOff off(g);
    g.SetFieldSeparator(QStringLiteral("\t"));
    g.Columns().RemoveAll();
    // Widths for a first start; the user's layout replaces them.
    const double widths[] = {1600, 1500, 3800, 1500, 2100, 2500};
    int i = 0;
    for (const char* name : kColumns) {
        ui::Column& c = g.Columns().Add();
        c.SetName(QString::fromLatin1(name));
        c.SetWidth(widths[i++]);
    }
    g.Columns()[QStringLiteral("ProgramType")].SetDropDown(SSDBDropDown1[0]);
    g.Columns()[QStringLiteral("WinStyle")].SetDropDown(SSDBDropDown1[1]);
    for (const char* name : {"Path", "Title", "ClassName"})
        g.Columns()[QString::fromLatin1(name)].SetStyle(ui::ssStyleEditButton);
}

// ---- the list ----------------------------------------------------------------------

void frmMain::DataLoad(bool reload) {
    try {
        // loading_ keeps the refill from triggering a status refresh for every row added.
        loading_ = true;
        if (reload) Programs().Load(mdlProperties::ProgramsFile());
        // The active sort is applied again, so a reload keeps the order the user chose.
        if (sort_) Programs().Sort(sortText_, sortAsc_);
        {
            ui::SSDBGrid& g = *SSDBGrid1;
            ui::RedrawOff off(g);
            g.RemoveAll();
            g.SetFieldSeparator(QStringLiteral("\t"));
            const int n = g.Columns().Count();
            for (const std::shared_ptr<clsProgram>& p : Programs()) {
                QStringList fields;
                // Each cell is the text of the record's property named like the column, joined
                // with tabs into one AddItem line.
                for (int c = 0; c < n; ++c) fields << rt::CStr(p->Property(g.Columns()[c].Name()));
                g.AddItem(fields.join(g.FieldSeparator()));
            }
        }
        loading_ = false;
        statusTimerRestart();
        // Only a list fresh from the file equals the file: a sort or a removed
        // sort keeps the edits that are still to be saved.
        if (reload) modified_ = false;
    } catch (const std::exception& e) {
        loading_ = false;
        lib::ShowTrappedError(e, QStringLiteral("DataLoad"));
    }
}

void frmMain::DataImport() {
    try {
        // Every detector the program-type table offers, in its import order.
        for (const ProgramType* t : ProgramTypes().Detectors())
            if (t->detect) t->detect(Programs());
        // false: the grid is refilled from the list in memory, which now holds the detected
        // programs; rereading the file would drop them.
        DataLoad(false);
        modified_ = true;
        statusTimerRestart();
    } catch (const std::exception& e) { lib::ShowTrappedError(e, QStringLiteral("DataImport")); }
}

void frmMain::DataSave() {
    try {
        // Commits a row still being edited, so it passes through BeforeUpdate into the list before
        // the list is written.
        SSDBGrid1->Update();
        // A refused write (a damaged file, or a list another user saved since
        // it was read) keeps the edits marked as unsaved.
        if (Programs().Save(mdlProperties::ProgramsFile())) modified_ = false;
    } catch (const std::exception& e) { lib::ShowTrappedError(e, QStringLiteral("DataSave")); }
}

// Copies the edited row into the program list before the grid accepts it. An empty key, or a key
// another record already has, is refused. A renamed row replaces its old record, and an unchanged
// key (in any case) updates the stored record in place.
void frmMain::SSDBGrid1_BeforeUpdate(int* cancel) {
    ui::SSDBGrid& g = *SSDBGrid1;
    const ui::GridColumns& cols = g.Columns();
    // Refusing also cancels the grid edit, so the row shows its stored values again.
    auto refuse = [&] {
        *cancel = 1;
        g.CancelUpdate();
    };
    // The key the row had before this edit; it is empty for a new row or a row stored without a
    // key.
    const QString oldKey = cols[QStringLiteral("Key")].StoredText(g.Bookmark());
    auto p = std::make_shared<clsProgram>();
    p->SetKey(cols[QStringLiteral("Key")].Text());
    p->SetProgramType(cols[QStringLiteral("ProgramType")].Text());
    p->SetPath(cols[QStringLiteral("Path")].Text());
    try {
        p->SetWinStyle(rt::RoundToInt(rt::Val(cols[QStringLiteral("WinStyle")].Text())));
    } catch (const std::exception& e) {
        // A style beyond 16 bits: the edit stays open for a correction.
        *cancel = 1;
        lib::ShowTrappedError(e, QStringLiteral("SSDBGrid1_BeforeUpdate"));
        return;
    }
    p->SetTitle(cols[QStringLiteral("Title")].Text());
    p->SetClassName(cols[QStringLiteral("ClassName")].Text());
    const QString key = p->Key();
    clsPrograms& list = Programs();
    if (key.isEmpty()) return refuse();
    // A new row must bring a key the list does not hold yet.
    if (g.IsAddItem()) {
        if (list.IsItem(key)) return refuse();
        list.Add(p);
        return;
    }
    // Renamed: the old record is removed by its old key, or by its place when it had none, and the
    // new one is added.
    if (!rt::TextEqual(key, oldKey)) {
        if (list.IsItem(key)) return refuse();
        removeStored(g.Row(), oldKey);
        list.Add(p);
        return;
    }
    // The list holds no record under the old key, for example when the row was stored without one;
    // the edited row is then added as new.
    std::shared_ptr<clsProgram> stored = list.Item(oldKey);
    if (!stored) {
        list.Add(p);
        return;
    }
    // The stored record keeps its key text as stored, and only the other fields take the row's
    // values.
    stored->SetProgramType(p->ProgramType());
    stored->SetPath(p->Path());
    stored->SetWinStyle(p->WinStyle());
    stored->SetTitle(p->Title());
    stored->SetClassName(p->ClassName());
}

// Runs only for edits that BeforeUpdate let through.
void frmMain::SSDBGrid1_AfterUpdate() { modified_ = true; }

void frmMain::SSDBGrid1_BeforeDelete(int* cancel, int* dispPromptMsg) {
    *dispPromptMsg = 0;
    try {
        // Nothing is selected, so there is nothing to delete and the grid is told to cancel.
        const int n = SSDBGrid1->SelBookmarks().Count();
        if (n == 0) {
            *cancel = 1;
            return;
        }
        if (rt::MsgBox(res().Msg(QStringLiteral("MSG(RecordsDelete)"), QString::number(n)), rt::vbYesNo | rt::vbQuestion,
                       res().Item(QStringLiteral("Msg(Question)"))) != rt::vbYes) {
            *cancel = 1;
            return;
        }
        // Set here and cleared in AfterDelete, so the row removal raises no status refreshes.
        loading_ = true;
        deletePosition_ = SSDBGrid1->Row();
        // The records leave the list before the grid drops its rows, while the selected bookmarks
        // can still be read.
        DataRemoveSelected();
    } catch (...) {}
}

void frmMain::SSDBGrid1_AfterDelete() {
    try {
        ui::SSDBGrid& g = *SSDBGrid1;
        // Lands on the row above the first deleted place, kept within the rows left. For example,
        // deleting at row 0 gives -1, which becomes 0; deleting at row 5 with three rows left
        // gives 4, which becomes 2.
        int index = deletePosition_ - 1;
        if (index < 0) index = 0;
        if (index > g.Rows() - 1) index = g.Rows() - 1;
        if (g.Rows() > 0) g.SetRow(index);
    } catch (...) {}
    loading_ = false;
    statusTimerRestart();
}

void frmMain::removeStored(int row, const QString& key) {
    clsPrograms& list = Programs();
    if (!key.isEmpty()) {
        list.Remove(key);
        return;
    }
    // A program without a key is kept by its place, which is its row's place after a refill.
    std::shared_ptr<clsProgram> p = list.Item(rt::Variant(row + 1));
    // A keyless record is removed only when the record at that place really has no key; otherwise
    // the list stays as it is.
    if (p && p->Key().isEmpty()) list.Remove(rt::Variant(row + 1));
}

void frmMain::DataRemoveSelected() {
    ui::SSDBGrid& g = *SSDBGrid1;
    if (g.SelBookmarks().Count() == 0) return;
    const ui::Column& key = g.Columns()[QStringLiteral("Key")];
    // From the last row up, so the places of the rows still to go stay as they are.
    std::vector<std::pair<int, QString>> rows;
    // Each selected row's place and stored key are read before anything is removed.
    for (int i = 0; i < g.SelBookmarks().Count(); ++i) {
        const rt::Variant& bm = g.SelBookmarks().Item(i);
        rows.emplace_back(g.RowIndex(bm), key.StoredText(bm));
    }
    // Sorted by place, highest first.
    std::sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    for (const auto& [row, k] : rows) removeStored(row, k);
    modified_ = true;
}

void frmMain::DataCopy() {
    try {
        ui::SSDBGrid& g = *SSDBGrid1;
        if (g.Rows() == 0) return;
        // Copies the current row into a new row with a changed key. The copy is not committed
        // here; it goes through BeforeUpdate like any other new row.
        const rt::Variant bm = g.Bookmark();
        if (bm.IsEmpty()) return;
        g.AddNew();
        ui::GridColumns& cols = g.Columns();
        // Each cell of the new row takes the value stored in the bookmarked source row.
        for (int c = 0; c < cols.Count(); ++c) cols[c].SetValue(cols[c].CellValue(bm));
        // For example, a copy of "Word" made at 12:30:05.5 gets a key built from "Word", "_" and
        // the text of 45005.5. The suffix keeps the copy from being refused as a duplicate.
        const float seconds = static_cast<float>(TimeOfDayClock()());
        cols[QStringLiteral("Key")].SetValue(cols[QStringLiteral("Key")].CellText(bm) + u'_' +
                                             rt::CStr(rt::Variant::Single(seconds)));
        modified_ = true;
    } catch (...) {}
}

void frmMain::DataFind(bool ask) {
    ui::SSDBGrid& g = *SSDBGrid1;
    // Returns at once when the grid has no rows or columns, or no current column.
    if (g.Rows() == 0 || g.Columns().Count() == 0 || g.Col() < 0) return;
    if (ask) {
        const ui::Column& c = g.Columns()[g.Col()];
        // The prompt proposes the selected text, or else the whole cell text.
        QString dflt = g.SelText();
        if (dflt.isEmpty()) dflt = g.Text();
        const QString answer = rt::InputBox(c.Caption() + u':', res().Item(QStringLiteral("MSG(Find)")), dflt);
        // An empty answer, as from cancelling the box, keeps the previous search.
        if (answer.isEmpty()) return;
        // Column name, caption and text are kept, so DataFind(false) repeats the same search.
        findName_ = c.Name();
        findCaption_ = c.Caption();
        findText_ = answer;
    }
    if (findText_.isEmpty()) return;
    // Row and character position are 1-based for the list search; the grid's 0-based values come
    // back by subtracting 1.
    int32_t row = g.Row() + 1;
    int32_t pos = g.SelStart() + g.SelLength();
    // The search starts behind the current selection. For example, SelStart 5 with SelLength 3
    // gives position 9, the first character after the selection; with no selection at the start of
    // the cell, 0 is passed.
    pos = pos > 0 ? pos + 1 : 0;
    // On a hit, row and pos give the found row and the 1-based start of the match, which are then
    // selected in the grid.
    if (Programs().Find(findName_, findText_, row, pos)) {
        g.SetRow(row - 1);
        if (const ui::Column* c = g.Columns().Find(findName_)) g.SetCol(c->Index());
        g.SetSelStart(pos - 1);
        g.SetSelLength(static_cast<int>(findText_.size()));
        statusTimerRestart();
        return;
    }
    rt::MsgBox(res().Msg(QStringLiteral("MSG(FindErr)"), findCaption_, findText_), rt::vbInformation,
               res().Item(QStringLiteral("MSG(Information)")));
}

// ---- status texts and the other grid events ----------------------------------------

void frmMain::TimerIDsXpStaticText_Timer() {
    // One refresh per restart: the timer switches itself off, so it works as a single delayed
    // shot.
    TimerIDsXpStaticText->SetEnabled(false);
    try {
        ui::SSDBGrid& g = *SSDBGrid1;
        if (ui::DsCommand* c = DockStudio1->FindCommand(QStringLiteral("StatusRecord")))
            c->SetText(res().Msg(QStringLiteral("MSG(StatusRecord)"), QString::number(g.Row() + 1), QString::number(g.Rows())));
        if (ui::DsCommand* c = DockStudio1->FindCommand(QStringLiteral("StatusRecordSelected")))
            c->SetText(res().Msg(QStringLiteral("MSG(StatusRecordSelected)"), QString::number(g.SelBookmarks().Count())));
    } catch (...) {}
}

void frmMain::SSDBGrid1_RowColChange(const rt::Variant& lastRow) {
    if (loading_) return;
    try {
        // A move within the same row changes no status text, so only a row change restarts the
        // timer.
        if (SSDBGrid1->RowIndex(lastRow) != SSDBGrid1->Row()) statusTimerRestart();
    } catch (...) {}
}

void frmMain::SSDBGrid1_ColResize(int colIndex, double newWidth) {
    // The caption column of a column's drop-down follows the column's width.
    try {
        // Only the ProgramType and WinStyle columns have a drop-down; other columns change
        // nothing.
        const QString name = SSDBGrid1->Columns()[colIndex].Name();
        ui::SSDBDropDown* d = rt::TextEqual(name, QStringLiteral("ProgramType")) ? SSDBDropDown1[0]
                              : rt::TextEqual(name, QStringLiteral("WinStyle"))  ? SSDBDropDown1[1]
                                                                                 : nullptr;
        // Only the list's caption column follows the width, since the key column is hidden.
        if (d) d->SetColumnWidth(d->List().displayColumn, newWidth);
    } catch (...) {}
}

void frmMain::SSDBGrid1_MouseUp(int button, double x, double y) {
    // A left click beside the data cells (headers, row selectors, the empty
    // area) commits the row that is being edited.
    try {
        // Commits only when the row holds unsaved changes, so the click goes through BeforeUpdate
        // like any other update.
        if (button == 1 && SSDBGrid1->WhereIs(x, y) != ui::ssWhereIsData && SSDBGrid1->DataChanged()) SSDBGrid1->Update();
    } catch (...) {}
}

} // namespace launcher
