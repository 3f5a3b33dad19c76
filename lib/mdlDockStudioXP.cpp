/*
 * Applies localized resource strings to a docking window's command bars, categories, commands and
 * panes. It also sets the window's fixed look and saves or loads its layout in a per-form file
 * under the layout path. Resource keys are built from the parent form name and the control name. A
 * missing string mostly falls back to the item's own name.
 */
#include "lib/mdlDockStudioXP.h"

#include <QWidget>

#include "lib/TrappedError.h"
#include "lib/clsFso.h"
#include "lib/clsResStrs.h"
#include "lib/mdlForm.h"
#include "lib/mdlProperties.h"
#include "platform/fs/HostPath.h"
#include "platform/rt/Error.h"
#include "platform/ui/DockStudio.h"

namespace mdlDockStudioXP {

void IDsXpLoadNames(ui::DockStudio& ds, const LoadNamesOptions& options) {
    // An exception stops naming at the item where it occurred and is shown in the trapped-error
    // box; later items keep their texts.
    try {
        clsResStrs& res = clsResStrs::Shared();
        const QString control = ds.Name();
        const QString prefix = mdlForm::GetParentFormName(ds) + QLatin1Char('.') + control;
        for (int i = 0; i < ds.BarCount(); ++i) {
            ui::DsCommandBar& bar = ds.BarAt(i);
            // With form frmMain, control DS1 and bar Std the key is
            // "frmMain.DS1.CommandBars(Std).NameLocal".
            QString t = res.Item(prefix + QStringLiteral(".CommandBars(") + bar.Name() + QStringLiteral(").NameLocal"));
            bar.SetNameLocal(t.isEmpty() ? bar.Name() : t);
        }
        for (int i = 0; i < ds.CategoryCount(); ++i) {
            ui::DsCategory& cat = ds.Category(i);
            const QString key = prefix + QStringLiteral(".Categories(") + cat.Name + QStringLiteral(").NameLocal");
            // A category keeps its current local name when no string exists, unlike bars and
            // panes, which fall back to their names.
            if (!res.Item(key).isEmpty()) cat.NameLocal = res.Item(key);
        }
        for (int i = 0; i < ds.CommandCount(); ++i) {
            ui::DsCommand& cmd = ds.CommandAt(i);
            const bool ownRule = !options.standardNames.isEmpty() || options.formPrefix;
            // Under an own rule, caption kinds and popups are handled here and skip the switch;
            // add-in commands are left untouched.
            if (ownRule && (cmd.Type() == 0 || cmd.Type() == 4 || cmd.Type() == 7 || cmd.Type() == ui::dsCmdPopup)) {
                if (cmd.Name().contains(QLatin1String("AddIn_"), Qt::CaseInsensitive)) continue;
                // Names listed in standardNames, compared lower-case, use the control-only key;
                // all others use the form-prefixed key.
                const QString head = options.standardNames.contains(cmd.Name().toLower()) ? control : prefix;
                QString t = res.Item(head + QStringLiteral(".Commands(") + cmd.Name() + QStringLiteral(").NameLocal"));
                if (t.isEmpty()) t = cmd.Name();
                cmd.SetCaption(t);
                cmd.SetNameLocal(t);
                continue;
            }
            switch (cmd.Type()) {
            case 1:
            case 2: {
                QString t = res.Item(prefix + QStringLiteral(".Commands(") + cmd.Name() + QStringLiteral(").NameLocal"));
                cmd.SetLabel(t.isEmpty() ? cmd.Name() : t);
                break;
            }
            case 0:
            case 4:
            case 7: {
                // Without an own rule these types use the control-only key; popups and other types
                // reach default and keep their captions.
                QString t = res.Item(control + QStringLiteral(".Commands(") + cmd.Name() + QStringLiteral(").NameLocal"));
                if (t.isEmpty()) t = cmd.Name();
                if (cmd.Name().contains(QLatin1String("AddIn_"), Qt::CaseInsensitive)) break;
                cmd.SetCaption(t);
                cmd.SetNameLocal(t);
                break;
            }
            default: break;
            }
        }
        for (int i = 0; i < ds.PaneCount(); ++i) {
            ui::DsPane& pane = ds.PaneAt(i);
            // Pane captions are keyed by the pane name alone, with no form or control prefix.
            QString t = res.Item(pane.Name + QStringLiteral(".Caption"));
            pane.Caption = t.isEmpty() ? pane.Name : t;
        }
    } catch (const std::exception& e) { lib::ShowTrappedError(e, QStringLiteral("IDsXpLoadNames")); }
}

void IDsXpInitialize(ui::DockStudio& ds) {
    ui::DsLook& look = ds.Look();
    look.clientAreaBorder = 2;
    look.recalcLayout = true;
    look.menuAnimation = 1;
    look.paneCaptionStyle = 1;
    look.paneCaptionAlign = 0;
    look.paneTabStyle = 2;
}

QString IDsXpLayoutFile(ui::DockStudio& ds) {
    return mdlProperties::GetLayoutPath() + mdlForm::GetParentFormName(ds) + QStringLiteral(".dsl");
}

void IDsXpCommandBarSave(ui::DockStudio& ds) {
    try {
        ds.SaveLayout(fs::HostPath(IDsXpLayoutFile(ds)), 0, 0xFFF, 0, 0);
    } catch (const std::exception& e) { lib::ShowTrappedError(e, QStringLiteral("IDsXpCommandBarSave")); }
}

bool IDsXpCommandBarLoadLayout(ui::DockStudio& ds) {
    try {
        const QString file = IDsXpLayoutFile(ds);
        if (!mdlProperties::GetFso().FileExists(file)) return false;
        ds.LoadLayout(fs::HostPath(file), 0);
        return true;
    } catch (const std::exception&) {
        return false; // the window builds its defaults
    }
}

void IDsXpClientAreaFit(ui::DockStudio& ds, ui::Control& ctl) {
    // Each setter has its own try, so a failure on one edge still lets the others apply.
    try {
        ctl.SetTop(ds.ClientTop());
    } catch (...) {}
    try {
        ctl.SetLeft(ds.ClientLeft());
    } catch (...) {}
    try {
        ctl.SetHeight(ds.ClientHeight());
    } catch (...) {}
    try {
        ctl.SetWidth(ds.ClientWidth());
    } catch (...) {}
    // Raised so the fitted control lies above its sibling widgets.
    if (QWidget* w = ctl.Widget()) w->raise();
}

} // namespace mdlDockStudioXP
