/*
 * Yorvane's main window: a grid of machines read from Yorvane.txt, whose current row decides where
 * and how the job's NC files are sent. Form_Load translates the form and restores the window
 * position, the grid layout and the last selected row from Yorvane.ini. Form_Unload writes them
 * back, calls EndProgram and queues the application's quit. Command1(0) runs Export, which checks
 * the job, the source and the destination, works out every target name, then copies each file
 * and/or runs the machine's program call, setting Program().exitCode. The window closes only when
 * Export returns true.
 */
#include "dnc/Yorvane/frmMain.h"

#include <QCoreApplication>
#include <QHeaderView>
#include <QMenuBar>
#include <QScrollBar>
#include <QTableView>
#include <QTimer>

#include "dnc/Yorvane/YorvaneMain.h"
#include "dnc/Yorvane/YorvaneRecord.h"
#include "dnc/Yorvane/mdlMarbrin.h"
#include "dnc/Yorvane/mdlWinApi.h"
#include "lib/ExitCodes.h"
#include "lib/TrappedError.h"
#include "lib/clsFso.h"
#include "lib/clsResStrs.h"
#include "lib/mdlForm.h"
#include "lib/mdlIniFile.h"
#include "lib/mdlProperties.h"
#include "lib/mdlPublic.h"
#include "lib/mdlString.h"
#include "platform/fs/PathText.h"
#include "platform/help/Help.h"
#include "platform/process/Process.h"
#include "platform/rt/App.h"
#include "platform/rt/Error.h"
#include "platform/rt/Prompter.h"
#include "platform/rt/Text.h"
#include "platform/ui/Twips.h"

namespace yorvane {

namespace {

const QString kSection = QStringLiteral("frmMain");
// Column names in design order. Each index is the column's default position, and Rename, at index
// 2, becomes the checkbox column.
const QString kColumns[5] = {QStringLiteral("Machine"), QStringLiteral("Destination"), QStringLiteral("Rename"),
                             QStringLiteral("ProgramCall"), QStringLiteral("ProgramWindowStyle")};

QString settingsFile() { return Program().settingsFile; }
// Settings live in Yorvane.ini, whose path Main sets in Program().settingsFile.
QString readSetting(const QString& section, const QString& key) { return mdlIniFile::ReadIni(settingsFile(), section, key); }
void writeSetting(const QString& section, const QString& key, const QString& value) {
    mdlIniFile::WriteIni(settingsFile(), section, key, value);
}
// The value is formatted by rt::CStr as a single-precision Variant.
QString number(double v) { return rt::CStr(rt::Variant::Single(static_cast<float>(v))); }

QString machineListFile() {
    const QString folder = mdlProperties::GetComDocsAddInPath();
    return folder + fs::SeparatorOf(folder) + QStringLiteral("Yorvane.txt");
}

void exportMessage(const QString& key, const QString& arg) {
    // A critical box with the resource message for the key, with arg passed into it.
    rt::MsgBox(clsResStrs::Shared().Msg(key, arg), rt::vbCritical,
               rt::ErrorTitle(lib::ProgramName(), lib::ProgramName(), QStringLiteral("Export")));
}

// One file to send and the name it arrives under.
struct Planned {
    QString file;
    QString target;
};

} // namespace

frmMain::frmMain() : ui::Form(QStringLiteral("frmMain")) {
    SetCaption(QStringLiteral("*frmMain"));
    resize(660, 300);
    SSDBGrid1 = new ui::SSDBGrid(this, QStringLiteral("SSDBGrid1"));
    for (int i = 0; i < 2; ++i) {
        Command1[i] = new ui::CommandButton(this, QStringLiteral("Command1"), i);
        Command1[i]->SetCaption(QStringLiteral("*Command1(%1)").arg(i));
        Command1[i]->resize(110, 28);
        // Both buttons call Command1_Click with their index; 0 is the default button and 1 the
        // cancel button.
        connect(Command1[i], &QPushButton::clicked, this, [this, i] { Command1_Click(i); });
    }
    Command1[0]->SetDefault(true);
    Command1[1]->SetCancel(true);
    mnuFile = new ui::MenuItem(this, QStringLiteral("mnuFile"));
    mnuFile->SetCaption(QStringLiteral("&File"));
    mnuFileItem[0] = new ui::MenuItem(this, QStringLiteral("mnuFileItem"), 0, mnuFile);
    mnuFileItem[0]->SetCaption(QStringLiteral("&Configuration"));
    mnuFileItem[1] = new ui::MenuItem(this, QStringLiteral("mnuFileItem"), 1, mnuFile);
    mnuFileItem[1]->SetCaption(QStringLiteral("&Machine"));
    mnuHelp = new ui::MenuItem(this, QStringLiteral("mnuHelp"));
    mnuHelp->SetCaption(QStringLiteral("&?"));
    mnuHelpItem[0] = new ui::MenuItem(this, QStringLiteral("mnuHelpItem"), 0, mnuHelp);
    mnuHelpItem[0]->SetCaption(QStringLiteral("&Help"));
    for (int i = 0; i < 2; ++i) connect(mnuFileItem[i], &QAction::triggered, this, [this, i] { mnuFileItem_Click(i); });
    connect(mnuHelpItem[0], &QAction::triggered, this, [this] { mnuHelpItem_Click(0); });
}

void frmMain::Form_Load() {
    try {
        mdlForm::TranslateForm(*this);
        SetCaption(clsResStrs::Shared().Msg(QStringLiteral("frmMain.Caption"), Switch(QStringLiteral("fn"))));
        // The Configuration item stays hidden; mnuFileItem_Click acts only on Machine (index 1).
        mnuFileItem[0]->setVisible(false);
        WindowPositionLoad();
        SetWindowOwner(this, FindManagerWindow());
        // The layout is loaded before the list, so the five columns exist and are named before
        // MachineListLoad adds its tab-separated rows.
        GridLayoutLoad();
        MachineListLoad();
    } catch (const std::exception& e) { lib::ShowTrappedError(e, QStringLiteral("Form_Load")); }
}

void frmMain::WindowPositionLoad() {
    // Without Yorvane.ini the design size stays. A window state other than normal skips the
    // coordinates, and a height or width is applied only when positive.
    if (!mdlProperties::GetFso().FileExists(settingsFile())) return;
    SetWindowState(rt::RoundToInt(rt::Val(readSetting(kSection, QStringLiteral("WindowState")))));
    if (WindowState() != ui::vbNormal) return;
    SetTop(rt::Val(readSetting(kSection, QStringLiteral("Top"))));
    SetLeft(rt::Val(readSetting(kSection, QStringLiteral("Left"))));
    const double h = rt::Val(readSetting(kSection, QStringLiteral("Height")));
    const double w = rt::Val(readSetting(kSection, QStringLiteral("Width")));
    if (h > 0) SetHeight(h);
    if (w > 0) SetWidth(w);
}

void frmMain::WindowPositionSave() { mdlForm::SaveFormPosition(*this, settingsFile()); }

void frmMain::GridLayoutLoad() {
    ui::GridColumns& cols = SSDBGrid1->Columns();
    while (cols.Count() < 5) cols.Add();
    for (int i = 0; i < 5; ++i) cols.Item(i).SetName(kColumns[i]);
    cols.Item(2).SetStyle(ui::ssStyleCheckBox);
    const double design[5] = {1300, 2600, 900, 3400, 1400};
    for (int i = 0; i < 5; ++i) cols.Item(i).SetWidth(design[i]);
    QString order[5];
    const double rowHeight = rt::Val(readSetting(kSection, QStringLiteral("SSDBGrid1.RowHeight")));
    if (rowHeight > 0) SSDBGrid1->SetRowHeight(rowHeight);
    clsResStrs& res = clsResStrs::Shared();
    for (int i = 0; i < cols.Count(); ++i) {
        ui::Column& c = cols.Item(i);
        const QString key = QStringLiteral("SSDBGrid1.Columns(%1).").arg(c.Name());
        c.SetCaption(res.Item(QStringLiteral("frmMain.") + key + QStringLiteral("Caption")));
        const double width = rt::Val(readSetting(kSection, key + QStringLiteral("Width")));
        if (width > 0) c.SetWidth(width);
        // A saved Position outside 0..4 raises a subscript error, which Form_Load's catch shows.
        // When two columns share a position, the later one takes the slot.
        const int p = rt::RoundToInt(rt::Val(readSetting(kSection, key + QStringLiteral("Position"))));
        if (p < 0 || p > 4) rt::Raise(rt::errSubscript, QStringLiteral("Subscript out of range"));
        order[p] = c.Name();
    }
    // The reorder runs only when some column claimed position 4; otherwise the design order stays.
    if (!order[4].isEmpty())
        for (int i = 0; i < 5; ++i) cols.Item(order[i]).SetPosition(i);
}

void frmMain::GridLayoutSave() {
    // Row height, then each column's width and position keyed by column name, matching the keys
    // GridLayoutLoad reads.
    writeSetting(kSection, QStringLiteral("SSDBGrid1.RowHeight"), number(SSDBGrid1->RowHeight()));
    ui::GridColumns& cols = SSDBGrid1->Columns();
    for (int i = 0; i < cols.Count(); ++i) {
        ui::Column& c = cols.Item(i);
        const QString key = QStringLiteral("SSDBGrid1.Columns(%1).").arg(c.Name());
        writeSetting(kSection, key + QStringLiteral("Width"), number(c.Width()));
        writeSetting(kSection, key + QStringLiteral("Position"), QString::number(c.Position()));
    }
}

void frmMain::GridPositionSave() {
    try {
        if (SSDBGrid1->Rows() == 0) {
            // An empty grid clears both keys.
            writeSetting(QStringLiteral("DATA"), QStringLiteral("AbsolutePosition"), QString());
            writeSetting(QStringLiteral("DATA"), QStringLiteral("Row"), QString());
            return;
        }
        // Example: selected row 12 with top visible row 8 saves 12 and 4. On load the scroll value
        // 12-4 puts row 8 back at the top.
        const int current = qMax(SSDBGrid1->Row(), 0);
        const int top = qMax(SSDBGrid1->View()->rowAt(0), 0);
        writeSetting(QStringLiteral("DATA"), QStringLiteral("AbsolutePosition"), QString::number(current));
        writeSetting(QStringLiteral("DATA"), QStringLiteral("Row"), QString::number(qMax(current - top, 0)));
    } catch (...) {}
}

void frmMain::MachineListLoad() {
    const QString file = machineListFile();
    try {
        if (!mdlProperties::GetFso().FileExists(file)) return;
    } catch (...) { return; }
    QStringList sections;
    try {
        // Each section of Yorvane.txt becomes one grid row, in the order the section names are
        // returned.
        sections = mdlIniFile::ReadIniSectionNames(file);
    } catch (...) {}
    try {
        SSDBGrid1->SetRedraw(false);
        SSDBGrid1->RemoveAll();
    } catch (...) {}
    for (const QString& name : sections) {
        try {
            QStringList cells;
            cells << name << mdlIniFile::ReadIni(file, name, QStringLiteral("Destination"))
                  << QString::number(rt::RoundToLong(rt::Val(mdlIniFile::ReadIni(file, name, QStringLiteral("Rename")))))
                  << mdlIniFile::ReadIni(file, name, QStringLiteral("ProgramCall"))
                  << mdlIniFile::ReadIni(file, name, QStringLiteral("ProgramWindowStyle"));
            // Tabs are replaced by blanks because the row is passed to AddItem as one tab-joined
            // text.
            for (QString& c : cells) c.replace(u'\t', u' ');
            SSDBGrid1->AddItem(cells.join(u'\t'));
            SSDBGrid1->MoveLast();
        } catch (...) {}
    }
    try {
        const int abs = rt::RoundToInt(rt::Val(readSetting(QStringLiteral("DATA"), QStringLiteral("AbsolutePosition"))));
        const int row = rt::RoundToInt(rt::Val(readSetting(QStringLiteral("DATA"), QStringLiteral("Row"))));
        const int rows = SSDBGrid1->Rows();
        // The selection is restored only when the saved row lies in 0..rows. A saved value equal
        // to rows is clamped to the last row.
        if (rows > 0 && rows >= abs && abs >= 0) {
            SSDBGrid1->MoveFirst();
            SSDBGrid1->SetRow(qMin(abs, rows - 1));
            QTableView* v = SSDBGrid1->View();
            if (v && v->verticalScrollBar()) v->verticalScrollBar()->setValue(qMax(SSDBGrid1->Row() - row, 0));
        }
    } catch (...) {}
    try {
        // Redraw is switched back on even when loading failed, since each step has its own catch.
        SSDBGrid1->SetRedraw(true);
    } catch (...) {}
}

void frmMain::MachineListEdit() {
    proc::OpenFailure failure;
    // Opens Yorvane.txt with its associated program. The grid is reloaded only by Form_Load, so
    // edits show at the next start.
    proc::ShellExecute(QStringLiteral("open"), machineListFile(), QString(), QString(), 1, &failure);
    failure.ShowBox();
}

void frmMain::Form_Resize() {
    try {
        // b is half of the frame's extra width, at least 4 pixels. The grid fills the width above
        // a strip in which the buttons sit left to right, b apart.
        const int b = qMax((frameGeometry().width() - width()) / 2, 4);
        const int bh = Command1[0]->height(), bw = Command1[0]->width();
        const int menu = MenuBar() ? MenuBar()->sizeHint().height() : 0;
        const int innerH = height() - menu;
        SSDBGrid1->setGeometry(0, menu, width(), qMax(innerH - bh - 2 * b, 0));
        for (int i = 0; i < 2; ++i) Command1[i]->move(b + (bw + b) * i, menu + innerH - (bh + b));
    } catch (...) {}
}

void frmMain::Command1_Click(int index) {
    try {
        if (index == 0) {
            // The window closes only after a successful Export; otherwise it stays open.
            if (Export()) Unload();
        } else if (index == 1) {
            Unload();
        }
    } catch (const std::exception& e) { lib::ShowTrappedError(e, QStringLiteral("Command1_Click")); }
}

void frmMain::mnuFileItem_Click(int index) {
    try {
        if (index == 1) MachineListEdit();
    } catch (const std::exception& e) { lib::ShowTrappedError(e, QStringLiteral("mnuFileItem_Click")); }
}

void frmMain::mnuHelpItem_Click(int index) {
    try {
        proc::OpenFailure failure;
        // The help file is looked up on each click, and any open failure is reported by ShowBox
        // afterwards.
        if (index == 0) help::HtmlHelp(GetHelpFile(), 0, {}, &failure);
        failure.ShowBox();
    } catch (const std::exception& e) { lib::ShowTrappedError(e, QStringLiteral("mnuHelpItem_Click")); }
}

void frmMain::Form_QueryUnload(int& cancel, int unloadMode) {
    try {
        // Help windows are closed, and errors are ignored so they never block the unload.
        help::CloseAll();
    } catch (...) {}
}

void frmMain::Form_Unload(int& cancel) {
    try {
        GridPositionSave();
        GridLayoutSave();
        // The settings are saved before EndProgram clears the state.
        WindowPositionSave();
    } catch (const std::exception& e) { lib::ShowTrappedError(e, QStringLiteral("Form_Unload")); }
    EndProgram();
    // The quit is queued on a zero-delay timer, so it runs after this unload has returned.
    QTimer::singleShot(0, qApp, [] { QCoreApplication::quit(); });
}

QString frmMain::CurrentCell(const QString& column) const {
    const int row = SSDBGrid1->Row();
    ui::Column* c = SSDBGrid1->Columns().Find(column);
    // Empty when no row is current or when the grid has no column by that name.
    if (row < 0 || !c) return {};
    return SSDBGrid1->CellTextAt(row, c->Index());
}

bool frmMain::Export() {
    // The last send decides how the program ends.
    int& outcome = Program().exitCode;
    // Every early return below reports exitMissing, unless an error in the catch turns it into
    // exitFailed. Only a complete run sets exitDone.
    outcome = lib::exitMissing;
    try {
        clsFso& fso = mdlProperties::GetFso();
        // Stamping is on when DncDateUpdate in [Configuration] of Yorvane.ini is nonzero.
        const bool stamp = rt::Val(readSetting(QStringLiteral("Configuration"), QStringLiteral("DncDateUpdate"))) != 0;
        const QString fn = Switch(QStringLiteral("fn"));
        const QString f = Switch(QStringLiteral("f"));
        if (SSDBGrid1->Rows() == 0) return false;
        // With no current row, the first machine is used.
        if (SSDBGrid1->Row() < 0) SSDBGrid1->MoveFirst();

        QString destination = CurrentCell(QStringLiteral("Destination"));
        const bool rename = rt::Val(CurrentCell(QStringLiteral("Rename"))) != 0;
        const QString programCall = CurrentCell(QStringLiteral("ProgramCall"));
        const auto style = static_cast<proc::WindowStyle>(GetShellWindowStyle(CurrentCell(QStringLiteral("ProgramWindowStyle"))));

        // An f naming an existing file sends only that file; otherwise the job's own files are
        // sent, and the job must be in the database.
        const bool single = fso.FileExists(f);
        clsRsData record;
        record.Initialize(GetDbNameCurrent(), fn, QString());
        if (!single && !record.JobFound()) {
            // Its file names would be made of empty fields.
            lib::ShowTrappedError(
                rt::Error(rt::errInvalidCall,
                          QStringLiteral("The job '%1' is not in the job database '%2'.").arg(fn, GetDbNameCurrent()),
                          lib::ProgramName()),
                QStringLiteral("Export"));
            return false;
        }
        const QString source = single ? f : record.FullFileNc();
        if (!fso.FileExists(source)) {
            exportMessage(QStringLiteral("MSG(ErrSrcFile)"), source);
            return false;
        }
        // With an empty Destination nothing is copied: each target stays the file's own path, and
        // only the program call runs.
        if (!destination.isEmpty()) {
            // Field macros are expanded with the record's values, and the result must be an
            // existing folder.
            destination = record.ExpandDestination(mdlPublic::StripBackslashes(destination));
            if (!fso.FolderExists(destination)) {
                exportMessage(QStringLiteral("MSG(ErrDstFolder)"), destination);
                return false;
            }
        }

        ClsFiles files;
        QStringList send;
        if (single) {
            auto entry = std::make_shared<clsFile>();
            // An extension-less f is an NC file unless the machine has a data extension.
            const bool isDat = !record.ExtDat().isEmpty() && rt::LCase(fso.GetExtensionName(f)) == rt::LCase(record.ExtDat());
            entry->Initialize(f, true, isDat ? 2 : 1, isDat ? f : QString());
            if (isDat)
                files.AddDatFiles(entry);
            else
                files.AddFile(entry);
            for (const clsFilePtr& e : files) send << e->FullFile();
        } else {
            files.Initialize(record, GetSubFolderCount());
            // Only current entries whose extension matches one of the machine's NC export patterns
            // are sent.
            for (const clsFilePtr& e : files)
                if (e->IsCurrent() &&
                    mdlString::InList(fso.GetExtensionName(e->FullFile()), record.ExtsNcExport(), mdlString::ListMatch::Pattern))
                    send << e->FullFile();
        }

        // Every name is worked out before the first copy, so an unreadable
        // file or one without a program name stops the run with nothing sent.
        QList<Planned> plan;
        for (const QString& file : send) {
            Planned p{file, file};
            if (!destination.isEmpty()) {
                // Example: with rename off, C:\j\A1.nc and destination D:\m give D:\m\A1.nc. With
                // rename on, GetNcProgramName's result replaces "A1". A file without an extension
                // gets none.
                QString name = rename ? GetNcProgramName(file) : fso.GetBaseName(file);
                if (name.isEmpty())
                    rt::Raise(rt::errInvalidCall, QStringLiteral("No NC program name in '%1'.").arg(file), lib::ProgramName());
                name = mdlPublic::EncodeFileNameComponent(name);
                const QString ext = fso.GetExtensionName(file);
                p.target = destination + fs::SeparatorOf(destination) + name + (ext.isEmpty() ? QString() : u'.' + ext);
            }
            plan << p;
        }

        bool sent = false;
        for (const Planned& p : plan) {
            if (!destination.isEmpty()) {
                // Copied whole over the old target: it stays until the new one is complete.
                if (int32_t rc = fso.CopyFile(p.file, p.target, true, 148))
                    rt::Raise(rt::errPathFileAccess,
                              QStringLiteral("'%1' could not be copied to '%2' (%3).").arg(p.file, p.target).arg(rc),
                              lib::ProgramName());
                sent = true;
            }
            if (!programCall.isEmpty()) {
                // The call runs once per file, with $(File) replaced by that file's target and the
                // line then expanded by GetProgramCall. It starts in the machine's window style.
                QString line = record.InsertArgument(programCall, QStringLiteral("$(File)"), p.target);
                line = record.GetProgramCall(line, QString(), false);
                proc::Shell(line, style);
                sent = true;
            }
        }
        // The DNC date is stamped only if something was copied or called and the setting is on. An
        // empty send list still returns true and closes the window.
        if (sent && stamp) UpdateDncDate(fn);
        outcome = lib::exitDone;
        return true;
    } catch (const std::exception& e) {
        lib::ShowTrappedError(e, QStringLiteral("Export"));
        // Any error, even after some files were sent, ends with exitFailed, and the window stays
        // open.
        outcome = lib::exitFailed;
        return false;
    }
}

} // namespace yorvane
