/*
 * Runs the settings dialog: a command bar over a property list whose rows the owner's Spec
 * supplies, with each row's value kept in the add-in settings file under the section and key taken
 * from its row key. Form_Load sets the caption, position and bars, then builds the rows through
 * IDsXpPropertiesListLoad before ValuesLoad fills them, because values can only be read into rows
 * that exist. Command clicks send the three built-in names to opening another file, saving or
 * closing, and hand any other name to Spec::command. A save or a successful open sets the return
 * value to -1, and unloading keeps the bar layout and window position.
 */
#include "lib/frmErpConfig.h"

#include "lib/TrappedError.h"
#include "lib/clsResStrs.h"
#include "lib/mdlComDlg32.h"
#include "lib/mdlDockStudioXP.h"
#include "lib/mdlForm.h"
#include "lib/mdlIniFile.h"
#include "lib/mdlPropertiesAddIn.h"
#include "platform/rt/Error.h"
#include "platform/rt/Text.h"
#include "platform/rt/Variant.h"
#include "platform/ui/DockStudio.h"
#include "platform/ui/PropertiesList.h"

namespace {

// "<section>_<key>": split at the first "_".
bool splitKey(const QString& rowKey, QString* section, QString* key) {
    // Only the first underscore splits, so "General_Filter_Mode" gives section "General" and key
    // "Filter_Mode"; a key without an underscore is rejected, and its row is skipped on load and
    // on save.
    const int at = rowKey.indexOf(QLatin1Char('_'));
    if (at < 0) return false;
    *section = rowKey.left(at);
    *key = rowKey.mid(at + 1);
    return true;
}

} // namespace

QList<mdlDockStudioXP::DsXpCommandSpec> frmErpConfig::DefaultCommands() {
    // The default bar holds exactly the three names that DockStudio1_CommandClick handles itself.
    return {{QStringLiteral("ErpOpen"), 9, false}, {QStringLiteral("RecordSave"), 3, true}, {QStringLiteral("Exit"), 8, true}};
}

// spec_ is moved in before the connections below, whose lambdas capture this and read spec_ only
// when a signal arrives.
frmErpConfig::frmErpConfig(Spec spec, QWidget* owner) : ui::Form(QStringLiteral("frmErpConfig"), owner), spec_(std::move(spec)) {
    DockStudio1 = new ui::DockStudio(this, QStringLiteral("DockStudio1"));
    PropertiesList1 = new ui::PropertiesList(this, QStringLiteral("PropertiesList1"));
    // Only the command's name is passed on, so dispatch below is by string comparison.
    QObject::connect(DockStudio1, &ui::DockStudio::CommandClick, this,
                     [this](ui::DsCommand* c) { DockStudio1_CommandClick(c->Name()); });
    // The list is fitted again into the dock's client area each time that area changes.
    QObject::connect(DockStudio1, &ui::DockStudio::ClientAreaChange, this,
                     [this] { mdlDockStudioXP::IDsXpClientAreaFit(*DockStudio1, *PropertiesList1); });
    // Both a missing row and an empty rowButton are ignored, and any exception from the owner's
    // action is swallowed, so the dialog stays open with no error shown.
    QObject::connect(PropertiesList1, &ui::PropertiesList::RowButtonClick, this, [this](ui::PropertyItem* p) {
        try {
            if (spec_.rowButton && p) spec_.rowButton(*this, *p);
        } catch (...) {}
    });
    resize(620, 560);
}

// The value starts empty, and the last argument is true only for group rows, which ValuesLoad and
// ValuesSave both skip.
ui::PropertyItem& frmErpConfig::AddRow(const QString& key, const QString& captionKey, const QString& descriptionKey, int kind) {
    clsResStrs& res = clsResStrs::Shared();
    return PropertiesList1->Add(key, res.Item(captionKey), kind, rt::Variant(), res.Msg(descriptionKey), 0, QString(),
                                kind == ui::plGroup);
}

void frmErpConfig::Form_Load() {
    try {
        // The caption names the settings file now in use; ErpOpen sets it again after another file
        // is chosen.
        SetCaption(clsResStrs::Shared().Msg(QStringLiteral("2940"), mdlProperties::GetIniFile()));
        mdlForm::LoadFormPosition(*this);
        mdlDockStudioXP::IDsXpInitializeAddIn(*DockStudio1);
        mdlDockStudioXP::DsXpBarSpec bars;
        bars.commands = spec_.commands;
        mdlDockStudioXP::IDsXpCommandBarLoadAddIn(*DockStudio1, bars);
        // Rows must be built before ValuesLoad, which walks only the rows already in the list.
        IDsXpPropertiesListLoad();
        ValuesLoad();
        // Fitting comes last so the list is placed after the bars have been loaded.
        mdlDockStudioXP::IDsXpClientAreaFit(*DockStudio1, *PropertiesList1);
    } catch (const std::exception& e) { lib::ShowTrappedError(e, QStringLiteral("Form_Load")); }
}

void frmErpConfig::IDsXpPropertiesListLoad() {
    // Drawing is switched on again after the catch, so a throwing rowsLoad does not leave the list
    // frozen.
    PropertiesList1->SetRedraw(false);
    try {
        PropertiesList1->Clear();
        if (spec_.rowsLoad) spec_.rowsLoad(*this);
    } catch (const std::exception& e) { lib::ShowTrappedError(e, QStringLiteral("IDsXpPropertiesListLoad")); }
    PropertiesList1->SetRedraw(true);
}

void frmErpConfig::ValuesLoad() {
    PropertiesList1->SetRedraw(false);
    try {
        // The file name is read once; each non-group row is then looked up in it by its split key.
        const QString file = mdlProperties::GetIniFile();
        for (int i = 0; i < PropertiesList1->Count(); ++i) {
            ui::PropertyItem& p = PropertiesList1->Item(i);
            QString section, key;
            if (p.IsGroup() || !splitKey(p.Key(), &section, &key)) continue;
            const QString v = mdlIniFile::ReadIni(file, section, key);
            // Yes/no rows become true for any non-zero leading number ("-1" gives true, "0" or an
            // empty entry gives false); number rows take Val, so an empty entry gives 0; all other
            // rows keep the raw text.
            if (p.Kind() == ui::plYesNo)
                p.SetValue(rt::Val(v) != 0);
            else if (p.Kind() == ui::plNumber)
                p.SetValue(rt::Val(v));
            else
                p.SetValue(v);
        }
    } catch (const std::exception& e) { lib::ShowTrappedError(e, QStringLiteral("ValuesLoad")); }
    PropertiesList1->SetRedraw(true);
}

void frmErpConfig::ValuesSave() {
    PropertiesList1->SetRedraw(false);
    try {
        // Commit comes first so a value still being edited in a row is part of what is written.
        PropertiesList1->Commit();
        const QString file = mdlProperties::GetIniFile();
        for (int i = 0; i < PropertiesList1->Count(); ++i) {
            ui::PropertyItem& p = PropertiesList1->Item(i);
            QString section, key;
            if (p.IsGroup() || !splitKey(p.Key(), &section, &key)) continue;
            QString v;
            // Yes/no rows are stored as "-1" or "0", number rows through rt::Str of the double,
            // and every other row as its text.
            if (p.Kind() == ui::plYesNo)
                v = p.Value().ToBool() ? QStringLiteral("-1") : QStringLiteral("0");
            else if (p.Kind() == ui::plNumber)
                v = rt::Str(p.Value().ToDouble());
            else
                v = rt::CStr(p.Value());
            // A failed write raises; the loop stops at that row, rows before it are already
            // written, and because the error is shown here rather than rethrown, the RecordSave
            // branch still sets the return value.
            if (!mdlIniFile::WriteIni(file, section, key, v))
                rt::Raise(rt::errPathFileAccess, QStringLiteral("Path/File access error: %1").arg(file));
        }
    } catch (const std::exception& e) { lib::ShowTrappedError(e, QStringLiteral("ValuesSave")); }
    PropertiesList1->SetRedraw(true);
}

void frmErpConfig::ErpOpen() {
    clsResStrs& res = clsResStrs::Shared();
    // The open dialog starts at the current settings file with "ini" as the default extension.
    const QString f = mdlComDlg32::ComDlg32ShowOpen(res.Msg(QStringLiteral("1230"), QStringLiteral("ini")),
                                                    res.Msg(QStringLiteral("1231"), QStringLiteral("ini"), QStringLiteral("*")),
                                                    QString(), mdlProperties::GetIniFile(), QStringLiteral("ini"), 0);
    // A cancelled dialog returns an empty name, which leaves the file, caption and return value
    // unchanged.
    if (f.isEmpty()) return;
    // The new file becomes the add-in's settings file before ValuesLoad, so the existing rows are
    // refilled from it without being rebuilt.
    mdlProperties::SetIniFile(f);
    SetCaption(res.Msg(QStringLiteral("2940"), f));
    ValuesLoad();
    retVal_ = -1;
}

// Built-in names win; any other name goes to spec_.command when one is set, and its bool result is
// not used here.
void frmErpConfig::DockStudio1_CommandClick(const QString& key) {
    try {
        if (key == QLatin1String("ErpOpen")) {
            ErpOpen();
        } else if (key == QLatin1String("RecordSave")) {
            ValuesSave();
            retVal_ = -1;
        } else if (key == QLatin1String("Exit")) {
            Unload();
        } else if (spec_.command) {
            spec_.command(*this, key);
        }
    } catch (const std::exception& e) { lib::ShowTrappedError(e, QStringLiteral("DockStudio1_CommandClick")); }
}

// The cancel flag is never set, so unloading always proceeds after the bar layout and position are
// stored.
void frmErpConfig::Form_Unload(int&) {
    try {
        mdlDockStudioXP::IDsXpCommandBarSave(*DockStudio1);
        mdlForm::SaveFormPosition(*this);
    } catch (const std::exception& e) { lib::ShowTrappedError(e, QStringLiteral("Form_Unload")); }
}
