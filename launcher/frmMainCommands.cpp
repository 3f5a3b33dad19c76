// The configuration window's command bars and what its commands do.
#include "launcher/frmMain.h"
#include "launcher/mdlMarbrin.h"
#include "lib/TrappedError.h"
#include "lib/clsPicClip.h"
#include "lib/clsSSDBGridOrderBy.h"
#include "lib/mdlDockStudioXP.h"
#include "lib/mdlProperties.h"
#include "lib/mdlSSDataWidgets.h"
#include "platform/fs/HostPath.h"
#include "platform/help/Help.h"
#include "platform/rt/Prompter.h"
#include "platform/ui/DockStudio.h"
#include "platform/ui/Grid.h"

namespace launcher {

namespace {

// One command of the standard layout. Its key serves as the picture key, the command key and the
// toolbar entry. cell picks the icon's cell in the picture clip. group is passed with the key to
// the toolbar's AddCommand.
struct CommandRow {
    const char* key;
    int16_t cell;
    bool group;
};

// In the order they are created and placed on the toolbar.
const CommandRow kCommands[] = {
    {"Help", 0, false},
    {"MoveFirst", 1, true},
    {"MovePreviousPage", 2, false},
    {"MovePrevious", 3, false},
    {"MoveNext", 4, false},
    {"MoveNextPage", 5, false},
    {"MoveLast", 6, false},
    {"RecordsetCopy", 9, true},
    {"RecordsetSave", 8, true},
    {"RecordsetDelete", 7, true},
    {"RecordsetSelectAll", 12, true},
    {"OrderByAsc", 10, true},
    {"OrderByDesc", 11, false},
    {"FilterRemove", 15, true},
    {"Find", 13, true},
    {"FindNext", 14, true},
    {"Restore", 20, true},
    {"Load", 16, true},
    {"Import", 19, false},
    {"Save", 17, false},
    {"AddIn", 22, true},
    {"Machine", 21, false},
    {"Exit", 18, true},
};

// The standard toolbar's name. CommandBarRestore finds the bar by this name, so a layout loaded
// from file must use the same name for Restore to work.
const QString kToolbar = QStringLiteral("tbStandard");

} // namespace

// Builds the command bars from the saved layout or, if that fails to load, from kCommands, and
// returns whether the saved layout was used. Updating is switched off during the build and
// switched on again afterwards, even after an error that ShowTrappedError has shown.
bool frmMain::IDsXpCommandBarLoad() {
    ui::DockStudio& d = *DockStudio1;
    bool loaded = false;
    d.SetUpdating(false);
    try {
        d.SetPictureSize(360, 360);
        d.SetLanguageFile(mdlProperties::DlrFile());
        // A missing or damaged layout file gives the standard bars; the next close replaces it.
        loaded = mdlDockStudioXP::IDsXpCommandBarLoadLayout(d);
        if (!loaded) {
            const QString category = QStringLiteral("catStandard");
            // Each picture is keyed by its command's key. Without a picture clip, every command
            // gets an empty icon.
            for (const CommandRow& c : kCommands)
                d.AddPicture(QString::fromLatin1(c.key), picClip_ ? picClip_->GraphicCellToIcon(c.cell) : QIcon(), c.cell);
            d.AddCategory(category);
            for (const CommandRow& c : kCommands) {
                const QString key = QString::fromLatin1(c.key);
                ui::DsCommand& cmd = d.AddCommand(key, QString(), key, category);
                // Only Find and FindNext get keyboard shortcuts.
                if (key == QLatin1String("Find")) cmd.AddShortcut(2, 70);
                if (key == QLatin1String("FindNext")) cmd.AddShortcut(0, 114);
            }
            ui::DsCommandBar& tb = d.AddToolbar(kToolbar);
            tb.SetDockPosition(ui::dsDockTop);
            // The toolbar's order and groups come straight from kCommands, so reordering the table
            // reorders the toolbar.
            for (const CommandRow& c : kCommands) tb.AddCommand(QString::fromLatin1(c.key), c.group);
            // Two status texts are created and then placed on the status bar in the same order.
            for (const char* k : {"StatusRecord", "StatusRecordSelected"})
                d.AddStatusText(QString::fromLatin1(k), QString()).SetStyle(2);
            ui::DsCommandBar& sb = d.AddStatusBar(QStringLiteral("StatusBar"));
            sb.AddCommand(QStringLiteral("StatusRecord"));
            sb.AddCommand(QStringLiteral("StatusRecordSelected"));
        }
        // Runs on both paths, after a loaded layout as well as after the standard build.
        mdlDockStudioXP::IDsXpLoadNames(d);
    } catch (const std::exception& e) { lib::ShowTrappedError(e, QStringLiteral("IDsXpCommandBarLoad")); }
    // Also reached after a trapped error, so the bars are never left with updating off. If the
    // error came before the layout load finished, the result is false.
    d.SetUpdating(true);
    return loaded;
}

// Docks the standard toolbar at the top again. Does nothing if the current layout has no bar of
// that name.
void frmMain::CommandBarRestore() {
    if (ui::DsCommandBar* bar = DockStudio1->FindBar(kToolbar)) bar->SetDockPosition(ui::dsDockTop);
}

// Dispatches a clicked command by key under a busy pointer. An unknown key does nothing. Any
// exception is shown as a trapped error and not passed on to the caller.
void frmMain::DockStudio1_CommandClick(const QString& key) {
    ui::BusyPointer busy(*this);
    try {
        ui::SSDBGrid& g = *SSDBGrid1;
        // A key's index in this list is the move code passed to SSDBGridMove, so MoveFirst is 0
        // and MoveLast is 5. The order must stay as it is.
        const char* const moves[] = {"MoveFirst", "MovePreviousPage", "MovePrevious", "MoveNext", "MoveNextPage", "MoveLast"};
        for (int code = 0; code < 6; ++code)
            if (key == QLatin1String(moves[code])) {
                mdlSSDataWidgets::SSDBGridMove(g, code);
                return;
            }
        if (key == QLatin1String("RecordsetCopy")) {
            DataCopy();
        } else if (key == QLatin1String("RecordsetSave")) {
            g.Update();
        } else if (key == QLatin1String("RecordsetDelete")) {
            g.DeleteSelected();
        } else if (key == QLatin1String("RecordsetSelectAll")) {
            mdlSSDataWidgets::SSDBGridSelectAll(g);
        } else if (key == QLatin1String("OrderByAsc") || key == QLatin1String("OrderByDesc")) {
            // The direction is set on orderBy_ first, so sortAsc_ and sortText_ hold what orderBy_
            // reports after the change. The grid is then refilled with DataLoad(false).
            sort_ = true;
            orderBy_->SetAsc(key == QLatin1String("OrderByAsc"));
            sortAsc_ = orderBy_->Asc();
            sortText_ = orderBy_->OrderBy();
            DataLoad(false);
        } else if (key == QLatin1String("FilterRemove")) {
            // Clears only the sort state kept here before refilling with DataLoad(false).
            sort_ = false;
            sortText_.clear();
            DataLoad(false);
        } else if (key == QLatin1String("Find")) {
            DataFind(true);
        } else if (key == QLatin1String("FindNext")) {
            DataFind(false);
        } else if (key == QLatin1String("Restore")) {
            CommandBarRestore();
        } else if (key == QLatin1String("Load")) {
            // Differs from the sort and filter paths only in passing true to DataLoad.
            DataLoad(true);
        } else if (key == QLatin1String("Import")) {
            DataImport();
        } else if (key == QLatin1String("Save")) {
            DataSave();
        } else if (key == QLatin1String("AddIn")) {
            mdlMarbrin::ExportToMarbrinAddIns(g, Programs());
        } else if (key == QLatin1String("Machine")) {
            mdlMarbrin::ExportToMarbrinMachine(g, Programs());
        } else if (key == QLatin1String("Exit")) {
            Unload();
        } else if (key == QLatin1String("Help")) {
            // A failure to open help is collected in failure and shown by ShowBox, not thrown.
            proc::OpenFailure failure;
            help::HtmlHelp(fs::HostPath(mdlProperties::HelpFile()), 0, {}, &failure);
            failure.ShowBox();
        }
    } catch (const std::exception& e) { lib::ShowTrappedError(e, QStringLiteral("DockStudio1_CommandClick")); }
}

} // namespace launcher
