/*
 * Builds and localizes the command bars of a docking host for the add-ins. The load routine turns
 * updating off and tries the saved layout through IDsXpCommandBarLoadLayout. Failing that, it
 * builds pictures, one category, the commands, one toolbar and an optional status bar from a
 * DsXpBarSpec. After either path succeeds, the name loader reads local texts keyed by the parent
 * form and host names. Updating is switched on again in its own step, so it happens even after an
 * error, while the initialize routine only sets fixed look values.
 */
#include "lib/mdlDockStudioXPAddIn.h"

#include "lib/TrappedError.h"
#include "lib/clsPicClip.h"
#include "lib/clsResStrs.h"
#include "lib/mdlDockStudioXP.h"
#include "lib/mdlForm.h"
#include "lib/mdlPropertiesAddIn.h"
#include "platform/fs/HostPath.h"
#include "platform/ui/DockStudio.h"

namespace mdlDockStudioXP {

// Every key starts with the parent form name and the host name: for form "frmMain" and host "ds1",
// bar "tbTools" is looked up as "frmMain.ds1.CommandBars(tbTools).NameLocal". The prefix lookup
// raises when no form holds the host. Any error stops the loops, leaves names already set in place
// and shows the error box.
void IDsXpLoadNamesAddIn(ui::DockStudio& ds) {
    try {
        clsResStrs& res = clsResStrs::Shared();
        const QString prefix = mdlForm::GetParentFormName(ds) + QLatin1Char('.') + ds.Name();
        auto text = [&](const QString& kind, const QString& name) {
            return res.Item(prefix + QLatin1Char('.') + kind + QLatin1Char('(') + name + QStringLiteral(").NameLocal"));
        };
        for (int i = 0; i < ds.BarCount(); ++i) {
            ui::DsCommandBar& bar = ds.BarAt(i);
            const QString t = text(QStringLiteral("CommandBars"), bar.Name());
            // A bar always gets a local name, its own name when no text exists.
            bar.SetNameLocal(t.isEmpty() ? bar.Name() : t);
        }
        for (int i = 0; i < ds.CategoryCount(); ++i) {
            ui::DsCategory& cat = ds.Category(i);
            const QString t = text(QStringLiteral("Categories"), cat.Name);
            // A category without text keeps whatever NameLocal it already had.
            if (!t.isEmpty()) cat.NameLocal = t;
        }
        for (int i = 0; i < ds.CommandCount(); ++i) {
            ui::DsCommand& cmd = ds.CommandAt(i);
            const int type = cmd.Type();
            // Only buttons, text boxes, status texts and combo boxes take a text; every other
            // command type is skipped.
            if (type != ui::dsCmdButton && type != ui::dsCmdTextBox && type != ui::dsCmdStatusText && type != ui::dsCmdComboBox)
                continue;
            QString t = text(QStringLiteral("Commands"), cmd.Name());
            if (t.isEmpty()) t = cmd.Name();
            // Combo boxes show the text as their label; other commands show it as their caption,
            // except names containing "AddIn_" in any letter case, which keep their caption.
            if (type == ui::dsCmdComboBox) {
                cmd.SetLabel(t);
            } else if (!cmd.Name().contains(QLatin1String("AddIn_"), Qt::CaseInsensitive)) {
                cmd.SetCaption(t);
            }
        }
    } catch (const std::exception& e) { lib::ShowTrappedError(e, QStringLiteral("IDsXpLoadNames")); }
}

void IDsXpInitializeAddIn(ui::DockStudio& ds) {
    ui::DsLook& look = ds.Look();
    look.clientAreaBorder = 2;
    look.recalcLayout = true;
    look.menuAnimation = 1;
    look.paneCaptionStyle = 1;
    look.paneCaptionAlign = 0;
}

// Returns true only when a layout was restored or the table was built; an exception before that
// leaves built false.
bool IDsXpCommandBarLoadAddIn(ui::DockStudio& ds, const DsXpBarSpec& spec) {
    bool built = false;
    try {
        // Updating stays off for the whole build and is turned on again by the second try block,
        // whatever happened here.
        ds.SetUpdating(false);
        ds.SetPictureSize(360, 360);
        ds.SetLanguageFile(mdlProperties::GetDlrFile());
        // A restorable saved layout wins, and the table is then not used at all.
        if (IDsXpCommandBarLoadLayout(ds)) {
            built = true;
        } else {
            clsPicClip strip;
            const QString pictures =
                spec.pictureFile.isEmpty() ? mdlProperties::GetResPicPath() + QStringLiteral("tb_24x24.bmp") : spec.pictureFile;
            // When the picture strip cannot be loaded, the host is not cleared, nothing is built
            // and the result is false.
            if (strip.Load(pictures, 24)) {
                // Clearing first makes the table replace everything the host held; each command's
                // key also serves as its picture key and toolbar entry, so the three loops must
                // walk the same list.
                ds.Clear();
                for (const DsXpCommandSpec& c : spec.commands)
                    ds.AddPicture(c.key, strip.GraphicCellToIcon(static_cast<int16_t>(c.pictureCell)), c.pictureCell);
                ds.AddCategory(spec.category);
                for (const DsXpCommandSpec& c : spec.commands) ds.AddCommand(c.key, QString(), c.key, spec.category);
                ui::DsCommandBar& bar = ds.AddToolbar(spec.toolbar);
                for (const DsXpCommandSpec& c : spec.commands) bar.AddCommand(c.key, c.groupStart);
                // Panes listed in progressPanes become progress commands and the rest empty status
                // texts; names in progressPanes but not in statusPanes are ignored, and the status
                // bar takes the panes in statusPanes order.
                if (!spec.statusPanes.isEmpty()) {
                    for (const QString& p : spec.statusPanes) {
                        if (spec.progressPanes.contains(p))
                            ds.AddProgress(p);
                        else
                            ds.AddStatusText(p, QString());
                    }
                    ui::DsCommandBar& status = ds.AddStatusBar(spec.statusBar);
                    for (const QString& p : spec.statusPanes) status.AddCommand(p);
                }
                built = true;
            }
        }
        if (built) IDsXpLoadNamesAddIn(ds);
    } catch (const std::exception& e) { lib::ShowTrappedError(e, QStringLiteral("IDsXpCommandBarLoad")); }
    // A separate try, so updating is restored even after the build threw; an error here is
    // swallowed.
    try {
        ds.SetUpdating(true);
    } catch (...) {}
    return built;
}

} // namespace mdlDockStudioXP
