/*
 * Builds and runs the export window: a settings list plus OK and cancel buttons that gather the
 * target database, export name, machine, machine set, graphic extensions and copy flags, then call
 * DbExport. Form_Load must run first, because it fills Values() with the settings file and
 * recordset options that every later query and save uses, and only then builds the list. A
 * database change reloads the machines and rechecks the name, and a machine change enables or
 * disables the folder options. A name change presets and locks the machine when the target already
 * holds that name. OK checks the choices, saves them and closes the window only when the export
 * succeeds.
 */
#include "addins/export/frmMain.h"

#include <QSet>

#include "addins/export/DbExport.h"
#include "addins/export/mdlMain.h"
#include "lib/IFace.h"
#include "lib/TrappedError.h"
#include "lib/clsFso.h"
#include "lib/mdlExport.h"
#include "lib/mdlForm.h"
#include "lib/mdlIniFile.h"
#include "lib/mdlNewValue.h"
#include "lib/mdlProperties.h"
#include "lib/mdlPublic.h"
#include "platform/com/Dispatch.h"
#include "platform/dao/Dao.h"
#include "platform/rt/Error.h"
#include "platform/rt/Prompter.h"
#include "platform/rt/Text.h"
#include "platform/ui/Controls.h"
#include "platform/ui/PropertiesList.h"

namespace Norvik {

namespace {

const QString kConfig = QStringLiteral("Config");

// Any text whose numeric value is nonzero counts as yes, so "1" is yes and "0" or empty text is
// no.
bool yes(const QString& text) { return rt::Val(text) != 0; }

QString expanded(const QString& path) { return mdlProperties::ExpandPathMacros(path); }

// The stem of a Like pattern matches itself only: [ # ? * stand for themselves.
QString escapedPattern(const QString& name) {
    // Drops the last character of the increment pattern, brackets each special character of the
    // rest and appends a star, e.g. a stem A#1 becomes A[#]1*.
    const QString pattern = mdlMain::GetIncrementPattern(name);
    QString stem = pattern.left(pattern.size() - 1), out;
    for (QChar c : stem) {
        if (c == u'[' || c == u'#' || c == u'?' || c == u'*')
            out += u'[' + QString(c) + u']';
        else
            out += c;
    }
    return out + u'*';
}

} // namespace

// Button 0 is OK and the default, button 1 is cancel; both route to Command1_Click with their
// index.
frmMain::frmMain() : ui::Form(QStringLiteral("frmMain")) {
    PropertiesList1 = new ui::PropertiesList(this, QStringLiteral("PropertiesList1"));
    for (int i = 0; i < 2; ++i) {
        Command1[i] = new ui::CommandButton(this, QStringLiteral("Command1"), i);
        Command1[i]->SetCaption(i == 0 ? QStringLiteral("OK") : QStringLiteral("Abbrechen"));
        QObject::connect(Command1[i], &QPushButton::clicked, this, [this, i] { Command1_Click(i); });
    }
    Command1[0]->SetDefault(true);
    Command1[1]->SetCancel(true);
    QFont f(QStringLiteral("Arial"));
    setFont(f);
    QObject::connect(PropertiesList1, &ui::PropertiesList::ValueChanged, this,
                     [this](ui::PropertyItem* p) { PropertiesList1_Change(*p); });
    QObject::connect(PropertiesList1, &ui::PropertiesList::RowButtonClick, this,
                     [this](ui::PropertyItem* p) { PropertiesList1_ItemAction(*p); });
    // Room for the whole list: the design size showed only a few rows.
    SetWidth(7800);
    SetHeight(7200);
}

// A missing key raises, so callers end in their own error box; only the preset helper in the list
// load swallows it.
ui::PropertyItem& frmMain::item(const QString& key) const {
    ui::PropertyItem* p = PropertiesList1->Find(key);
    if (!p) rt::Raise(rt::errInvalidCall, QStringLiteral("The settings list has no item %1").arg(key));
    return *p;
}

// The settings file and recordset options must be stored before the list loads, since the load and
// every change handler query with them; an empty or missing option reads as 0.
void frmMain::Form_Load() {
    try {
        SetCaption(QStringLiteral("Datenexport"));
        AddInValues& v = Values();
        v.settingsFile = mdlMain::GetIniFile();
        v.recordsetOptions =
            rt::RoundToInt(rt::Val(mdlIniFile::ReadIni(v.settingsFile, kConfig, QStringLiteral("OpenRecordsetOptions"))));
        mdlForm::LoadFormPosition(*this, v.settingsFile);
        IDsXpPropertiesListLoad();
    } catch (const std::exception& e) { lib::ShowTrappedError(e, QStringLiteral("Form_Load")); }
}

// The list takes all but a bottom strip of 2*8+26 = 42 pixels, and the buttons sit right-aligned
// in that strip, e.g. a width of 600 puts OK at 364 and cancel at 482.
void frmMain::Form_Resize() {
    try {
        const int m = 8;
        const int bw = 110, bh = 26;
        const int w = width(), h = height();
        PropertiesList1->setGeometry(0, 0, w, h - (2 * m + bh));
        Command1[0]->setGeometry(w - 2 * (bw + m), h - bh - m, bw, bh);
        Command1[1]->setGeometry(w - (bw + m), h - bh - m, bw, bh);
    } catch (...) {}
}

// The window position is saved on every close; errors are ignored so that closing always goes
// through.
void frmMain::Form_Unload(int&) {
    try {
        mdlForm::SaveFormPosition(*this, Values().settingsFile, mdlForm::PlacementStore::AddInSettings);
    } catch (...) {}
}

// The list is built with redraw off; a failure while building shows an error and returns before
// any saved value is preset.
void frmMain::IDsXpPropertiesListLoad() {
    const addin::State& st = addin::AddInState();
    const QString ini = Values().settingsFile;
    clsFso& fso = mdlProperties::GetFso();
    PropertiesList1->SetRedraw(false);
    try {
        PropertiesList1->Clear();
        PropertiesList1->SetYesNoTexts(QStringLiteral("Ja"), QStringLiteral("Nein"));
        PropertiesList1->SetColumnHeading(QStringLiteral("name"), QStringLiteral("Variable"));
        PropertiesList1->SetColumnHeading(QStringLiteral("value"), QStringLiteral("Wert"));
        auto add = [this](const QString& key, const QString& caption, int kind) -> ui::PropertyItem& {
            return PropertiesList1->Add(key, caption, kind, rt::Variant(), QString(), 0, QString(), kind == ui::plGroup);
        };
        add(QStringLiteral("Category_01"), QStringLiteral("Konfiguration"), ui::plGroup);
        ui::PropertyItem& db = add(QStringLiteral("database"), QStringLiteral("Zieldatenbank"), ui::plChoice);
        db.SetHighlight(true);
        // Each key=value entry of the Databases section becomes a choice from its first two parts;
        // entries without = are skipped.
        for (const QString& entry : mdlIniFile::ReadIniSection(ini, QStringLiteral("Databases"))) {
            if (!entry.contains(u'=')) continue;
            const QStringList parts = entry.split(u'=');
            db.AddChoice(parts[0], parts[1]);
        }
        add(QStringLiteral("GraphicExtensions"), QStringLiteral("Grafikdateierweiterungen"), ui::plText);
        add(QStringLiteral("Overwrite"), QStringLiteral("Überschreiben"), ui::plYesNo);
        add(QStringLiteral("Rename"), QStringLiteral("Dateien umbenennen"), ui::plYesNo);
        add(QStringLiteral("SubFolderJob"), QStringLiteral("JOB - Unterverzeichnisse erstellen"), ui::plYesNo);
        add(QStringLiteral("SubFolderNc"), QStringLiteral("NC - Unterverzeichnisse erstellen"), ui::plYesNo);

        add(QStringLiteral("Category_02"), QStringLiteral("Daten"), ui::plGroup);
        auto caption = [&st](const QString& col) {
            return com::Get(com::Get(st.SSDBGrid, QStringLiteral("Columns"), {col}), QStringLiteral("Caption")).ToString();
        };
        ui::PropertyItem& fn = add(QStringLiteral("filename"), caption(QStringLiteral("filename")), ui::plKeyColumn);
        fn.SetHighlight(true);
        fn.SetKeyMark(true);
        fn.SetButton(true);
        add(QStringLiteral("machine"), caption(QStringLiteral("machine")), ui::plChoice).SetHighlight(true);
        // The machine set offers an empty choice and the numbers 1 to 9.
        ui::PropertyItem& set = add(QStringLiteral("machineset"), caption(QStringLiteral("machineset")), ui::plChoice);
        set.AddChoice(QString(), QString());
        for (int i = 1; i <= 9; ++i) set.AddChoice(QString::number(i), QString::number(i));

        add(QStringLiteral("Category_03"), QStringLiteral("Dateien"), ui::plGroup);
        // Each selected file is listed read-only, with its path as key.
        if (st.CSelFiles.IsObject()) {
            const int n = com::Get(st.CSelFiles, QStringLiteral("Count")).ToLong();
            for (int i = 1; i <= n; ++i) {
                const QString path = com::Call(st.CSelFiles, QStringLiteral("Item"), {rt::Variant(i)}).ToString();
                ui::PropertyItem& p = PropertiesList1->Add(path, fso.GetFileName(path), ui::plText, path, QString());
                p.SetEditable(false);
            }
        }
        add(QStringLiteral("Category_04"), QStringLiteral("Vorbelegung"), ui::plGroup);
        const rt::Variant cols = com::Get(st.SSDBGrid, QStringLiteral("Columns"));
        const int n = com::Get(cols, QStringLiteral("Count")).ToLong();
        static const QSet<QString> skip = {QStringLiteral("filename"), QStringLiteral("programnumber"), QStringLiteral("machine"),
                                           QStringLiteral("machineset")};
        // Grid columns are shown read-only as presets, except the name, machine and set columns
        // and any key already in the list.
        for (int i = 0; i < n; ++i) {
            const rt::Variant col = com::Get(st.SSDBGrid, QStringLiteral("Columns"), {rt::Variant(i)});
            const QString name = com::Get(col, QStringLiteral("Name")).ToString().toLower();
            if (skip.contains(name) || PropertiesList1->Find(name)) continue;
            ui::PropertyItem& p = PropertiesList1->Add(name, com::Get(col, QStringLiteral("Caption")).ToString(), ui::plText,
                                                       com::Get(col, QStringLiteral("Text")), QString());
            p.SetEditable(false);
        }
    } catch (const std::exception& e) {
        lib::ShowTrappedError(e, QStringLiteral("IDsXpPropertiesListLoad"));
        PropertiesList1->SetRedraw(true);
        return;
    }
    // Presets go through a helper that ignores a missing item, so one bad key does not stop the
    // others.
    auto set = [this](const QString& key, const rt::Variant& v) {
        try {
            item(key).SetValue(v);
        } catch (...) {}
    };
    auto read = [&ini](const char* key) { return mdlIniFile::ReadIni(ini, kConfig, QString::fromLatin1(key)); };
    const QString machine = read("Machine");
    set(QStringLiteral("database"), read("DbName"));
    set(QStringLiteral("filename"), st.FileName);
    set(QStringLiteral("GraphicExtensions"), read("GraphicExtensions"));
    for (const char* k : {"Overwrite", "Rename", "SubFolderJob", "SubFolderNc"}) set(QString::fromLatin1(k), yes(read(k)));
    // Values set here raise no change: the saved target's machines are loaded
    // once now, then the saved machine is chosen unless an existing export
    // name fixed it, and the folder options follow it.
    if (!GetTargetDatabase().isEmpty()) databaseChanged();
    try {
        ui::PropertyItem& m = item(QStringLiteral("machine"));
        if (m.Editable() && !machine.isEmpty()) {
            m.SetValue(machine);
            machineChanged(machine);
        } else if (m.Chosen() >= 0) {
            machineChanged(rt::CStr(m.Value()));
        }
    } catch (...) {}
    // Redraw is restored both here and on the failure path above.
    PropertiesList1->SetRedraw(true);
}

// Machines come from MACHINE in the current schema and NC_MACHINE in the old one; with no target
// file the list stays empty. The name is rechecked afterwards because the machine choices were
// just replaced.
void frmMain::databaseChanged() {
    try {
        const QString path = expanded(GetTargetDatabase());
        ui::PropertyItem& machine = item(QStringLiteral("machine"));
        machine.ClearChoices();
        // Cleared before the name check, which may preset and lock it.
        machine.SetValue(rt::Variant::Null());
        if (mdlProperties::GetFso().FileExists(path)) {
            auto db = dao::DBEngine().OpenDatabase(path);
            const QString sql = ::mdlExport::TableExists(*db, QStringLiteral("Data"))
                                    ? QStringLiteral("select machine from machine order by machine")
                                    : QStringLiteral("select machine from nc_machine order by machine");
            auto rs = db->OpenRecordset(sql, dao::dbOpenForwardOnly, Values().recordsetOptions);
            for (; !rs->EOF_(); rs->MoveNext()) {
                const rt::Variant v = rs->Fields(0).Value();
                machine.AddChoice(rt::CStr(v), v);
            }
            rs->Close();
            db->Close();
        }
        CheckTargetFilename(rt::CStr(mdlPublic::Nz(item(QStringLiteral("filename")).Value())));
    } catch (const std::exception& e) { lib::ShowTrappedError(e, QStringLiteral("PropertiesList1_Change")); }
}

// The folder options are enabled only when the target has the current schema and the machine's
// DirectoryType is nonzero. A missing file, the old schema or an unknown machine disables them.
// DbExport separately forces renaming when its directory type is 0.
void frmMain::machineChanged(const QString& machine) {
    try {
        const QString path = expanded(GetTargetDatabase());
        bool on = false;
        if (mdlProperties::GetFso().FileExists(path)) {
            auto db = dao::DBEngine().OpenDatabase(path);
            if (::mdlExport::TableExists(*db, QStringLiteral("Data"))) {
                auto rs = db->OpenRecordset(QStringLiteral("SELECT DirectoryType FROM MACHINE WHERE Machine = ?"), {machine},
                                            dao::dbOpenForwardOnly, Values().recordsetOptions);
                if (!rs->EOF_()) on = mdlPublic::Nz(rs->Fields(0).Value(), rt::Variant(0)).ToLong() != 0;
                rs->Close();
            }
            db->Close();
        }
        for (const char* k : {"Rename", "SubFolderJob", "SubFolderNc"}) item(QString::fromLatin1(k)).SetEnabled(on);
    } catch (const std::exception& e) { lib::ShowTrappedError(e, QStringLiteral("PropertiesList1_Change")); }
}

// Only the database, machine and name items react here; other items take effect at OK.
void frmMain::PropertiesList1_Change(ui::PropertyItem& p) {
    if (p.Key() == QLatin1String("database"))
        databaseChanged();
    else if (p.Key() == QLatin1String("machine"))
        machineChanged(rt::CStr(mdlPublic::Nz(p.Value())));
    else if (p.Key() == QLatin1String("filename")) {
        try {
            CheckTargetFilename(rt::CStr(mdlPublic::Nz(p.Value())));
        } catch (const std::exception& e) { lib::ShowTrappedError(e, QStringLiteral("PropertiesList1_Change")); }
    }
}

// Only the name row's button acts: it replaces the name with the next free one and rechecks it.
void frmMain::PropertiesList1_ItemAction(ui::PropertyItem& p) {
    if (p.Key() != QLatin1String("filename")) return;
    try {
        p.SetValue(GetNewTargetName(rt::CStr(mdlPublic::Nz(p.Value()))));
        CheckTargetFilename(rt::CStr(p.Value()));
    } catch (const std::exception& e) { lib::ShowTrappedError(e, QStringLiteral("PropertiesList1_ItemAction")); }
}

// Any failure or a missing item yields empty text, so callers see no target database.
QString frmMain::GetTargetDatabase() const {
    try {
        ui::PropertyItem* p = PropertiesList1->Find(QStringLiteral("database"));
        return p ? rt::CStr(mdlPublic::Nz(p->Value())) : QString();
    } catch (...) { return QString(); }
}

// Without a target file the name is incremented once, unchecked. Otherwise every Filename and
// ProgramNumber matching the escaped stem is collected in lowercase, and the name is incremented
// until the result is free or empty. For example, if the increments give P2, P3 and P4, and p2 and
// P3 exist, P4 is returned.
QString frmMain::GetNewTargetName(const QString& name) const {
    const QString path = expanded(GetTargetDatabase());
    if (!mdlProperties::GetFso().FileExists(path)) return mdlNewValue::IncrementString(name);
    QSet<QString> taken; // case-blind
    {
        auto db = dao::DBEngine().OpenDatabase(path);
        const QString table =
            ::mdlExport::TableExists(*db, QStringLiteral("Data")) ? QStringLiteral("Data") : QStringLiteral("NC_Data");
        const QString pattern = escapedPattern(name);
        auto rs = db->OpenRecordset(
            QStringLiteral("SELECT Filename FROM (SELECT Filename FROM %1 Where Filename like ? union SELECT ProgramNumber as "
                           "filename FROM %1 Where ProgramNumber like ?) Order By Filename")
                .arg(table),
            {pattern, pattern}, dao::dbOpenForwardOnly, Values().recordsetOptions);
        for (; !rs->EOF_(); rs->MoveNext()) taken.insert(rt::CStr(mdlPublic::Nz(rs->Fields(0).Value())).toLower());
        rs->Close();
        db->Close();
    }
    QString next = name;
    do { next = mdlNewValue::IncrementString(next); } while (!next.isEmpty() && taken.contains(next.toLower()));
    return next;
}

// A missing target file changes nothing. An existing name presets the machine from its row, locks
// it and offers the next set above the larger of MachineSet and MachineSetMax, e.g. 2 and 3 give
// 4, with empty values counting as 0. A new name unlocks the machine and selects the empty set
// choice.
void frmMain::CheckTargetFilename(const QString& name) {
    const QString path = expanded(GetTargetDatabase());
    if (!mdlProperties::GetFso().FileExists(path)) return;
    auto db = dao::DBEngine().OpenDatabase(path);
    const QString table =
        ::mdlExport::TableExists(*db, QStringLiteral("Data")) ? QStringLiteral("Data") : QStringLiteral("NC_Data");
    const int32_t options = Values().recordsetOptions;
    auto rs = db->OpenRecordset(QStringLiteral("SELECT Count(*) FROM %1 WHERE Filename = ?").arg(table), {name},
                                dao::dbOpenForwardOnly, options);
    const int count = rs->Fields(0).Value().ToLong();
    rs->Close();
    ui::PropertyItem& machine = item(QStringLiteral("machine"));
    ui::PropertyItem& set = item(QStringLiteral("machineset"));
    if (count != 0) {
        auto row =
            db->OpenRecordset(QStringLiteral("SELECT Machine, MachineSet, MachineSetMax FROM %1 WHERE Filename = ?").arg(table),
                              {name}, dao::dbOpenForwardOnly, options);
        const QString m = rt::CStr(mdlPublic::Nz(row->Fields(0).Value()));
        const QString s1 = rt::CStr(mdlPublic::Nz(row->Fields(1).Value()));
        const QString s2 = rt::CStr(mdlPublic::Nz(row->Fields(2).Value()));
        row->Close();
        const QString s = rt::Val(s2) > rt::Val(s1) ? s2 : s1;
        const QString next = QString::number(static_cast<qint64>(rt::Val(s)) + 1);
        // A value missing from the choice list is set directly, so the row's machine or set still
        // shows.
        if (!machine.ChooseText(m)) machine.SetValue(m);
        machine.SetEditable(false);
        if (!set.ChooseText(next)) set.SetValue(next);
    } else {
        machine.SetEditable(true);
        set.ChooseText(QString());
    }
    db->Close();
}

// Any index other than 0 closes the window without saving.
void frmMain::Command1_Click(int index) {
    try {
        if (index != 0) {
            Unload();
            return;
        }
        // Commit takes over a value still being edited before the items are read.
        PropertiesList1->Commit();
        ui::PropertyItem& db = item(QStringLiteral("database"));
        ui::PropertyItem& fn = item(QStringLiteral("filename"));
        ui::PropertyItem& machine = item(QStringLiteral("machine"));
        ui::PropertyItem& set = item(QStringLiteral("machineset"));
        auto info = [](const QString& text) { rt::MsgBox(text, rt::vbOKOnly | rt::vbInformation); };
        // The checks stop at the first missing choice and show one message; nothing is saved until
        // all of them pass.
        if (db.Chosen() < 0) return info(QStringLiteral("Bitte Exportdatenbank angeben!"));
        const QString name = rt::CStr(mdlPublic::Nz(fn.Value()));
        if (name.isEmpty()) return info(QStringLiteral("Bitte ") + fn.Caption() + QStringLiteral(" angeben!"));
        if (machine.Chosen() < 0) return info(QStringLiteral("Bitte ") + machine.Caption() + QStringLiteral(" angeben!"));
        if (set.Chosen() < 0) return info(QStringLiteral("Bitte ") + set.Caption() + QStringLiteral(" angeben!"));
        // The name becomes folder and file names in the target's folders.
        if (!mdlMain::IsSafeExportName(name))
            return info(QStringLiteral("Der Name \"%1\" ist als Dateiname nicht erlaubt.").arg(name));

        const QString sDb = rt::CStr(db.Value());
        const QString sMachine = rt::CStr(mdlPublic::Nz(machine.Value()));
        const QString sSet = rt::CStr(mdlPublic::Nz(set.Value()));
        const QString sExt = rt::CStr(mdlPublic::Nz(item(QStringLiteral("GraphicExtensions")).Value()));
        const bool overwrite = item(QStringLiteral("Overwrite")).Value().ToBool();
        const bool rename = item(QStringLiteral("Rename")).Value().ToBool();
        // Both subfolder flags follow the enabled state of the job item, because machineChanged
        // switches them together; disabled options are saved and passed as off.
        const bool subEnabled = item(QStringLiteral("SubFolderJob")).Enabled();
        const bool subJob = subEnabled && item(QStringLiteral("SubFolderJob")).Value().ToBool();
        const bool subNc = subEnabled && item(QStringLiteral("SubFolderNc")).Value().ToBool();

        // Settings are saved before the export runs, so they persist even when the export fails; a
        // failed write raises and the export does not start.
        const QString ini = Values().settingsFile;
        auto write = [&ini](const char* key, const QString& value) {
            if (!mdlIniFile::WriteIni(ini, kConfig, QString::fromLatin1(key), value))
                rt::Raise(rt::errPathFileAccess, QStringLiteral("Cannot write the settings file '%1'").arg(ini));
        };
        auto flag = [](bool b) { return b ? QStringLiteral("1") : QStringLiteral("0"); };
        write("DbName", sDb);
        write("Machine", sMachine);
        write("MachineSet", sSet);
        write("GraphicExtensions", sExt);
        write("Overwrite", flag(overwrite));
        write("Rename", flag(rename));
        write("SubFolderJob", flag(subJob));
        write("SubFolderNc", flag(subNc));

        // Subfolder lists come from the host's settings file and are read only for options that
        // are on; an off option passes empty text.
        const QString hostIni = addin::AddInState().IniFile;
        const QString jobSubs =
            subJob ? mdlIniFile::ReadIni(hostIni, QStringLiteral("MARBRIN"), QStringLiteral("SubFolderJob")) : QString();
        const QString ncSubs =
            subNc ? mdlIniFile::ReadIni(hostIni, QStringLiteral("MARBRIN"), QStringLiteral("SubFolderNc")) : QString();
        // The window closes only when DbExport returns true; on false it stays open for another
        // try.
        if (mdlExport::DbExport(sDb, name, sMachine, sSet, sExt, overwrite, rename, jobSubs, ncSubs)) Unload();
    } catch (const std::exception& e) { lib::ShowTrappedError(e, QStringLiteral("Command1_Click")); }
}

} // namespace Norvik
