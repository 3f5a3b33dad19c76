/*
 * Edits user groups and per-group action rights stored in an Access-style database through DAO.
 * The left tree holds groups (kind 1), each with its users (kind 0). The right tree holds
 * categories (kind 1), their actions (kind 2) and hidden yes/no relation items (kind 0).
 * PropertiesListsLoad builds both trees from the tables and keeps each group's rights in clsGroups
 * tags on the right tree's nodes, keyed by group caption. Selecting a group copies its tag values
 * into the right tree, and edits there write back into the tags. PropertiesListsSave rewrites the
 * tables in one transaction. The flags loading_, modified_ and loaded_ coordinate these steps.
 */
#include "rights/frmMain.h"

#include <QBitmap>
#include <QCursor>
#include <QMainWindow>
#include <QVBoxLayout>

#include "lib/TrappedError.h"
#include "lib/clsFso.h"
#include "lib/clsPicClip.h"
#include "lib/clsResStrs.h"
#include "lib/mdlComDlg32.h"
#include "lib/mdlDockStudioXP.h"
#include "lib/mdlForm.h"
#include "lib/mdlIniFile.h"
#include "lib/mdlProperties.h"
#include "lib/mdlPropertiesAddIn.h"
#include "lib/mdlPublicAddIn.h"
#include "platform/dao/Dao.h"
#include "platform/fs/HostPath.h"
#include "platform/help/Help.h"
#include "platform/rt/App.h"
#include "platform/rt/Error.h"
#include "platform/rt/Prompter.h"
#include "platform/rt/Text.h"
#include "platform/ui/DockStudio.h"
#include "platform/ui/PropertyTree.h"
#include "platform/ui/Splitter.h"
#include "rights/Hobrisk.h"
#include "rights/frmAction.h"
#include "rights/frmUser.h"

namespace rights {

namespace {
// The shared resource strings that supply every caption, description and message below.
clsResStrs& res() { return clsResStrs::Shared(); }
namespace P = mdlProperties;

// The two built-in groups: loading always adds them first, and RemoveGroupUser refuses to remove
// either.
const QString kAdmin = QStringLiteral("Admin");
const QString kGast = QStringLiteral("Gast");

// Columns the schema lets be Null read as empty text (the action editor
// itself stores a new action without a right type).
QString NullToEmpty(const rt::Variant& v) { return v.IsNull() ? QString() : v.ToString(); }

// Null becomes empty text before the numeric read, so a Null right type or right gives rt::Val of
// empty text; a stored 9 gives 9.
int16_t leadingInt16(const rt::Variant& v) { return rt::RoundToInt(rt::Val(NullToEmpty(v))); }

// A resource text, or for an untranslated program the item's key.
QString orKey(const QString& text, const QString& key) { return text.isEmpty() ? key : text; }

// Empty when the node has no tag or its tag is not a clsGroups, so callers treat such nodes as
// having value 0 for every group.
std::shared_ptr<clsGroups> groupsOf(const ui::PropertyNode& n) { return std::dynamic_pointer_cast<clsGroups>(n.Tag()); }

// The main window's command table.
struct MainCommand {
    // The command name; it also keys the command's picture and, through IDsXpLoadNames, its
    // translated caption.
    const char* key;
    // Index of the command's picture in the 24x24 picture strip.
    int cell;
    // Passed unchanged to AddShortcut; a command whose code is 0 gets no shortcut.
    int shift, code; // code 0: no shortcut
};
// The array's order is the order in which pictures and commands are added when no saved bar layout
// is used.
const MainCommand kCommands[] = {{"Open", 10, 0, 0},     {"Save", 11, 0, 0},    {"Exit", 12, 0, 0},  {"Group", 15, 0, 0},
                                 {"User", 16, 0, 0},     {"Remove", 17, 0, 46}, {"Find", 20, 2, 70}, {"FindNext", 21, 0, 114},
                                 {"Category", 13, 0, 0}, {"Action", 14, 0, 0},  {"Help", 22, 0, 112}};
} // namespace

// A null picture, from a cell the strip cannot cut, is returned without a mask.
QPixmap StripCell(clsPicClip& strip, int cell) {
    QPixmap p = strip.GraphicCell(static_cast<int16_t>(cell));
    if (p.isNull()) return p;
    // The cell's top-left pixel is its background.
    p.setMask(p.createMaskFromColor(p.toImage().pixelColor(0, 0), Qt::MaskInColor));
    return p;
}

// The splitter starts as a child of the form; fitSplitter later moves it into the dock studio's
// client area.
frmMain::frmMain() : ui::Form(QStringLiteral("frmMain")), actions_(std::make_unique<clsActions>()) {
    resize(860, 600);
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    DockStudio1 = new ui::DockStudio(this, QStringLiteral("DockStudio1"));
    lay->addWidget(DockStudio1);
    SSSplitter1 = new ui::SSSplitter(this, QStringLiteral("SSSplitter1"), {{QStringLiteral("Pane A"), QStringLiteral("Pane B")}});
    PropertiesList1 = new ui::PropertyTreeList(SSSplitter1, QStringLiteral("PropertiesList1"));
    PropertiesList2 = new ui::PropertyTreeList(SSSplitter1, QStringLiteral("PropertiesList2"));
    SSSplitter1->Panes(QStringLiteral("Pane A")).SetControl(PropertiesList1);
    SSSplitter1->Panes(QStringLiteral("Pane B")).SetControl(PropertiesList2);
    // Initial pane widths; loadLayout may replace the width of Pane A with the saved one.
    SSSplitter1->Panes(QStringLiteral("Pane A")).SetWidth(4500);
    SSSplitter1->Panes(QStringLiteral("Pane B")).SetWidth(8400);
    PropertiesList1->SetAllowDrag(true);
    // The dock frame may not exist yet; the ClientAreaChange connection below repeats the move
    // once it does.
    fitSplitter();

    connect(DockStudio1, &ui::DockStudio::CommandClick, this, [this](ui::DsCommand* c) { DockStudio1_CommandClick(c->Name()); });
    connect(DockStudio1, &ui::DockStudio::ClientAreaChange, this, [this] { fitSplitter(); });

    ui::PropertyTreeModel& l1 = PropertiesList1->Model();
    ui::PropertyTreeModel& l2 = PropertiesList2->Model();
    l1.selChange = [this](ui::PropertyNode& n) { PropertiesList1_SelChange(n); };
    // A password typed in the list is an edit like any other.
    l1.valueChange = [this](ui::PropertyNode& n, rt::Variant& v) {
        // Only user nodes (kind 0) carry a value, their password, so only these edits mark the
        // data as modified.
        if (n.Kind() == 0 && v != n.Value()) modified_ = true;
    };
    // Each shown value becomes as many asterisks as it has characters, so passwords are masked but
    // their length still shows.
    l1.displayText = [](ui::PropertyNode&, QString& t) { t = QString(t.size(), u'*'); };
    // The Admin group item itself can never be dragged.
    l1.dragStart = [](ui::PropertyNode& n, bool& cancel) {
        if (rt::TextEqual(n.Key(), QStringLiteral("[Admin]"))) cancel = true;
    };
    l1.drop = [this](ui::PropertyNode& dragged, ui::PropertyNode& target, bool& cancel) {
        try {
            // A drop on a user counts as a drop on that user's group.
            ui::PropertyNode* group = target.Parent() ? target.Parent() : &target;
            // Only users move, and only into groups other than Admin.
            if (rt::TextEqual(group->Key(), QStringLiteral("[Admin]")) || dragged.Kind() != 0) cancel = true;
            // A drop inside the user's own group is not a change.
            if (!cancel && dragged.Parent() != group) modified_ = true;
            // Shows the rights of the target's group in the right tree.
            PropertiesList1_SelChange(target);
        } catch (...) {}
    };
    l2.valueChange = [this](ui::PropertyNode& n, rt::Variant& v) { PropertiesList2_ValueChange(n, v); };
    // A right-button release (button 2) over either tree opens the Edit menu as a context menu.
    connect(PropertiesList1, &ui::PropertyTreeList::MouseUp, this, [this](int button, int, int, int) {
        if (button == 2) showEditMenu();
    });
    connect(PropertiesList2, &ui::PropertyTreeList::MouseUp, this, [this](int button, int, int, int) {
        if (button == 2) showEditMenu();
    });
}

frmMain::~frmMain() = default;

// The parent check makes repeated ClientAreaChange calls do nothing once the splitter sits in the
// client area; an existing client layout is reused.
void frmMain::fitSplitter() {
    QWidget* client = DockStudio1->Frame() ? DockStudio1->Frame()->centralWidget() : nullptr;
    if (client && SSSplitter1->parentWidget() != client) {
        SSSplitter1->setParent(client);
        auto* l = client->layout() ? client->layout() : new QVBoxLayout(client);
        l->setContentsMargins(0, 0, 0, 0);
        l->addWidget(SSSplitter1);
        SSSplitter1->show();
    }
}

void frmMain::showEditMenu() {
    try {
        // The popup is shown only when an mnuEdit bar exists, whether it was built or restored
        // from a saved layout.
        if (DockStudio1->FindBar(QStringLiteral("mnuEdit"))) DockStudio1->ShowPopup(QStringLiteral("mnuEdit"), QCursor::pos());
    } catch (...) {}
}

// ---- settings -----------------------------------------------------------------------------

QString frmMain::DbName() {
    // The setting is read again on every call, so dbName_ always holds the value last read, with
    // its path macros expanded.
    dbName_ = P::ExpandPathMacros(ReadSetting(QStringLiteral("DbName")));
    return dbName_;
}

void frmMain::SetDbName(const QString& name) {
    dbName_ = name;
    mdlIniFile::WriteIni(GetIniFile(), QStringLiteral("Configuration"), QStringLiteral("DbName"), name);
}

// The options value is passed to every OpenRecordset and Execute call of loading and saving.
int16_t frmMain::OpenRecordsetOptions() const {
    return rt::RoundToInt(rt::Val(ReadSetting(QStringLiteral("OpenRecordsetOptions"))));
}

// ---- window events --------------------------------------------------------------------------

void frmMain::Form_Load() {
    // Order matters: bars must exist before CategoryCommandEnable can find the Category command,
    // and the caption and translation come before the lists are filled.
    try {
        // editMode_ decides whether the Category editor may be opened; only 1 enables it.
        editMode_ = rt::CInt(rt::Variant(ReadSetting(QStringLiteral("EditMode"))));
        SetCaption(caption());
        mdlDockStudioXP::IDsXpInitialize(*DockStudio1);
        loadLayout();
        mdlForm::TranslateFormNamed(*this);
        IDsXpCommandBarLoad();
        CategoryCommandEnable();
        PropertiesListsLoad();
    } catch (const std::exception& e) { lib::ShowTrappedError(e, QStringLiteral("Form_Load")); }
}

// Pending edits are offered for saving before closing; each step has its own try, so a failed save
// still closes the help windows.
void frmMain::Form_QueryUnload(int&, int) {
    try {
        if (modified_) PropertiesListsSave();
    } catch (...) {}
    try {
        help::CloseAll();
    } catch (...) {}
}

void frmMain::Form_Unload(int&) {
    try {
        // A fresh clsActions replaces the one filled by the last load.
        actions_ = std::make_unique<clsActions>();
        mdlDockStudioXP::IDsXpCommandBarSave(*DockStudio1);
        saveLayout();
    } catch (const std::exception& e) { lib::ShowTrappedError(e, QStringLiteral("Form_Unload")); }
}

// Splitter and column widths are restored only for a normal window with an existing user ini;
// values of 0 or less keep the widths set in the constructor.
void frmMain::loadLayout() {
    const mdlForm::PlacementOptions opts{true, true};
    mdlForm::LoadFormPosition(*this, {}, opts);
    const QString file = P::GetUserIniFile();
    if (WindowState() != ui::vbNormal || !P::GetFso().FileExists(file)) return;
    auto number = [&](const QString& key) { return rt::Val(mdlIniFile::ReadIni(file, Name(), key)); };
    if (double v = number(QStringLiteral("Splitter")); v > 0) SSSplitter1->Panes(QStringLiteral("Pane A")).SetWidth(v);
    for (ui::PropertyTreeList* l : {PropertiesList1, PropertiesList2})
        if (double v = number(l->Name() + QStringLiteral(".ColumnHeaders(name).Width")); v > 0)
            l->SetColumnWidth(QStringLiteral("name"), v);
}

// For a maximized or minimized window only the placement is saved, so the widths stored from the
// last normal window stay. Widths are rounded to whole numbers.
void frmMain::saveLayout() {
    mdlForm::SaveFormPosition(*this, {}, mdlForm::PlacementStore::Layout, {true, true});
    if (WindowState() != ui::vbNormal) return;
    const QString file = P::GetUserIniFile();
    auto write = [&](const QString& key, double v) { mdlIniFile::WriteIni(file, Name(), key, QString::number(qRound(v))); };
    write(QStringLiteral("Splitter"), SSSplitter1->Panes(QStringLiteral("Pane A")).Width());
    for (ui::PropertyTreeList* l : {PropertiesList1, PropertiesList2})
        write(l->Name() + QStringLiteral(".ColumnHeaders(name).Width"), l->ColumnWidth(QStringLiteral("name")));
}

// ---- command bars ---------------------------------------------------------------------------

void frmMain::IDsXpCommandBarLoad() {
    // Updating stays off while the bars are built and is switched back on at every exit, including
    // the early return and a caught exception.
    ui::DockStudio& d = *DockStudio1;
    d.SetUpdating(false);
    try {
        const QString file = mdlDockStudioXP::IDsXpLayoutFile(d);
        d.SetPictureSize(360, 360);
        d.SetLanguageFile(P::GetDlrFile());
        bool restored = false;
        // A saved layout takes precedence; the bars are built from kCommands only when there is no
        // layout file or loading it failed.
        if (P::GetFso().FileExists(file)) {
            try {
                d.LoadLayout(fs::HostPath(file), 0);
                restored = true;
            } catch (const std::exception&) {
                // A damaged layout: the built bars, replaced at the next close.
                d.Clear();
            }
        }
        if (!restored) {
            pic_ = std::make_unique<clsPicClip>();
            // Without the picture strip no bars are built at all.
            if (!pic_->Load(GetPicturePath() + QStringLiteral("\\tb_24x24.bmp"), 24)) {
                d.SetUpdating(true);
                return;
            }
            // Each picture is keyed by its command name and carries its strip cell index.
            for (const MainCommand& c : kCommands)
                d.AddPicture(QString::fromLatin1(c.key), QIcon(StripCell(*pic_, c.cell)), c.cell);
            const QString cat = QStringLiteral("catToolbar");
            d.AddCategory(cat);
            for (const MainCommand& c : kCommands) {
                const QString key = QString::fromLatin1(c.key);
                ui::DsCommand& cmd = d.AddCommand(key, {}, key, cat);
                // Only commands with a nonzero code get a shortcut.
                if (c.code) cmd.AddShortcut(c.shift, c.code);
            }
            // Each popup menu with its entries; the flag beside each entry is passed as
            // AddCommand's second argument.
            const std::pair<const char*, QList<std::pair<const char*, bool>>> menus[] = {
                {"mnuFile", {{"Open", false}, {"Save", false}, {"Exit", true}}},
                {"mnuEdit", {{"Group", false}, {"User", false}, {"Remove", true}, {"Find", true}, {"FindNext", false}}},
                {"mnuExtras", {{"Category", false}, {"Action", false}}},
                {"mnuHelp", {{"Help", false}}}};
            for (const auto& [name, entries] : menus) {
                // Each menu is a popup command plus a popup bar of the same name; the menu bar
                // then lists these popup commands in array order.
                d.AddCommand(QString::fromLatin1(name), {}, {}, cat, ui::dsCmdPopup);
                ui::DsCommandBar& pop = d.AddPopup(QString::fromLatin1(name));
                for (const auto& [key, group] : entries) pop.AddCommand(QString::fromLatin1(key), group);
            }
            ui::DsCommandBar& menu = d.AddMenuBar(QStringLiteral("menu"));
            menu.SetDockPosition(ui::dsDockLeft);
            for (const auto& m : menus) menu.AddCommand(QString::fromLatin1(m.first));
            ui::DsCommandBar& tb = d.AddToolbar(QStringLiteral("toolbar"));
            tb.SetDockPosition(ui::dsDockTop);
            // The toolbar's entries with the same flag as in the menus.
            const std::pair<const char*, bool> items[] = {{"Open", false},     {"Save", false},  {"Group", true},
                                                          {"User", false},     {"Remove", true}, {"Find", true},
                                                          {"FindNext", false}, {"Help", true},   {"Exit", true}};
            for (const auto& [key, group] : items) tb.AddCommand(QString::fromLatin1(key), group);
            mdlDockStudioXP::LoadNamesOptions names;
            names.formPrefix = true;
            // Captions come from the language file, looked up with the form's name as prefix.
            mdlDockStudioXP::IDsXpLoadNames(d, names);
        }
    } catch (const std::exception& e) { lib::ShowTrappedError(e, QStringLiteral("IDsXpCommandBarLoad")); }
    d.SetUpdating(true);
}

void frmMain::CategoryCommandEnable() {
    try {
        // The command may be missing, for example in a restored layout; any error here is ignored.
        if (ui::DsCommand* c = DockStudio1->FindCommand(QStringLiteral("Category"))) c->SetEnabled(editMode_ == 1);
    } catch (...) {}
}

void frmMain::DockStudio1_CommandClick(const QString& key) {
    try {
        auto is = [&](const char* k) { return rt::TextEqual(key, QString::fromLatin1(k)); };
        // Remove, Find and FindNext act on the left tree when it has the focus, and otherwise on
        // the right tree.
        const bool firstList = ActiveControlName() == QLatin1String("PropertiesList1");
        if (is("Open")) {
            // Pending edits are offered for saving first. If the dialog is cancelled, the current
            // database and trees stay as they are.
            if (modified_) PropertiesListsSave();
            const QString chosen =
                mdlComDlg32::ComDlg32ShowOpen({}, QStringLiteral("(mdb) |*.mdb"), {}, DbName(), QStringLiteral("mdb"), 4096);
            if (!chosen.isEmpty()) {
                SetDbName(chosen);
                PropertiesListsLoad();
            }
        } else if (is("Save")) {
            PropertiesListsSave();
        } else if (is("Exit")) {
            Unload();
        } else if (is("Group")) {
            AddGroup();
        } else if (is("User")) {
            AddUser();
        } else if (is("Remove")) {
            if (firstList)
                RemoveGroupUser();
            else
                RemoveActionValue();
        } else if (is("Find")) {
            PropertyListItemFind(firstList ? 0 : 1, false);
        } else if (is("FindNext")) {
            PropertyListItemFind(firstList ? 0 : 1, true);
        } else if (is("Action")) {
            ActionShow();
        } else if (is("Category")) {
            CategoryShow();
        } else if (is("Help")) {
            proc::OpenFailure failure;
            if (!rt::App().helpFile.isEmpty()) help::ShowTopic(rt::App().helpFile, {}, &failure);
            failure.ShowBox();
        }
    } catch (const std::exception& e) { lib::ShowTrappedError(e, QStringLiteral("DockStudio1_CommandClick")); }
}

// ---- load and save ---------------------------------------------------------------------------

QString frmMain::caption() const { return orKey(res().Msg(QStringLiteral("frmMain.Caption")), Name()); }

// Also replaces actions_, so the right types of the previous database are not used for the next
// one.
void frmMain::clearLists() {
    for (ui::PropertyTreeList* l : {PropertiesList1, PropertiesList2}) l->Model().Clear();
    actions_ = std::make_unique<clsActions>();
}

void frmMain::PropertiesListsLoad() {
    const QString db = DbName();
    // With no database file, the trees keep their previous content. A nonempty name gets an error
    // message; an empty name returns silently.
    if (!P::GetFso().FileExists(db)) {
        // Empty lists alone would not say why nothing can be edited.
        if (!db.isEmpty()) {
            const QString what = db + QStringLiteral(" ([Configuration] DbName of Hobrisk.ini)");
            lib::ShowTrappedError(rt::Error(rt::errFileNotFound, rt::DescriptionNaming(rt::errFileNotFound, what)),
                                  QStringLiteral("PropertiesListsLoad"));
        }
        return;
    }
    ui::PropertyTreeModel& l1 = PropertiesList1->Model();
    ui::PropertyTreeModel& l2 = PropertiesList2->Model();
    {
        // The busy pointer lasts only for the filling block and ends before EndUpdate runs.
        ui::BusyPointer busy(*this);
        // loading_ makes PropertiesList1_SelChange ignore the selection changes that adding and
        // selecting items cause.
        loading_ = true;
        l1.BeginUpdate();
        l2.BeginUpdate();
        try {
            // loaded_ becomes true only after every step below has succeeded; PropertiesListsSave
            // writes nothing while it is false.
            loaded_ = false;
            const int opts = OpenRecordsetOptions();
            dao::DatabasePtr d = dao::DBEngine().OpenDatabase(db);
            SetCaption(caption() + QStringLiteral(" - [") + db + QStringLiteral("]"));
            clearLists();
            l1.passwordChar = u'*';
            l2.yesText = QStringLiteral("X");
            l2.noText = QStringLiteral("-");
            // Runs f once per row of a forward-only recordset and then closes the recordset.
            auto each = [&](const QString& sql, const std::function<void(dao::Recordset&)>& f) {
                dao::RecordsetPtr rs = d->OpenRecordset(sql, dao::dbOpenForwardOnly, opts);
                while (!rs->EOF_()) {
                    f(*rs);
                    rs->MoveNext();
                }
                rs->Close();
            };
            // actions_ maps each action name to its right-type bits; later steps use bit 8 to find
            // actions that have relation items.
            each(QStringLiteral("SELECT ActionName, ActionRightType from [Action]"),
                 [&](dao::Recordset& r) { actions_->Add(NullToEmpty(r.Fields(0).Value()), leadingInt16(r.Fields(1).Value())); });
            // Categories become top items keyed by their bracketed name, which keeps their keys
            // apart from the plain action keys.
            each(QStringLiteral("SELECT CategoryName from [Category] Order By Sort"), [&](dao::Recordset& r) {
                const QString name = NullToEmpty(r.Fields(0).Value());
                QString caption = res().Item(QStringLiteral("Category(") + name + QStringLiteral(").Caption"));
                if (caption.isEmpty()) caption = name;
                const QString key = QLatin1Char('[') + name + QLatin1Char(']');
                l2.Add(key, caption, ui::ptText, QString(),
                       orKey(res().Item(QStringLiteral("Category(") + name + QStringLiteral(").Description")), key), 1);
            });
            // The text for choice 0, which every action offers.
            const QString zero = res().Item(QStringLiteral("ActionRightType(0)"));
            each(QStringLiteral(
                     "SELECT CategoryName, ActionName, ActionRightType from [Action] Order By CategoryName ASC, Sort DESC"),
                 [&](dao::Recordset& r) {
                     const QString category = QLatin1Char('[') + NullToEmpty(r.Fields(0).Value()) + QLatin1Char(']');
                     const QString name = NullToEmpty(r.Fields(1).Value());
                     const int16_t type = leadingInt16(r.Fields(2).Value());
                     // An action of a category the table lacks, or a second one of a name, has no place.
                     if (!l2.Find(category) || l2.Find(name)) return;
                     QString caption = res().Item(QStringLiteral("Action(") + name + QStringLiteral(").Caption"));
                     if (caption.isEmpty()) caption = name;
                     ui::PropertyNode& a =
                         l2.Add(name, caption, ui::ptChoice, rt::Variant::Integer(0),
                                orKey(res().Item(QStringLiteral("Action(") + name + QStringLiteral(").Description")), name), 2,
                                category);
                     // The choices are 0 plus each of the bits 1, 2, 4 and 8 set in the right
                     // type; a type of 9 gives the choices 0, 1 and 8.
                     a.AddChoice(zero, 0);
                     for (int16_t bit : {1, 2, 4, 8})
                         if (mdlPublic::IsBitSet(type, bit, mdlPublic::BitArgs::False))
                             a.AddChoice(res().Item(QStringLiteral("ActionRightType(%1)").arg(bit)), bit);
                 });
            // A group already present is skipped, so Admin and Gast rows from the table do not add
            // them twice. Admin and Gast get their own descriptions; every other group gets the
            // shared new-group text.
            auto addGroup = [&](const QString& name) {
                if (l1.Find(QLatin1Char('[') + name + QLatin1Char(']'))) return;
                const QString desc = rt::TextEqual(name, kAdmin) || rt::TextEqual(name, kGast)
                                         ? res().Item(QStringLiteral("Group(") + name + QStringLiteral(").Description"))
                                         : res().Item(QStringLiteral("Group(New).Description"));
                const QString key = QLatin1Char('[') + name + QLatin1Char(']');
                l1.Add(key, name, ui::ptText, QString(), orKey(desc, key), 1);
            };
            addGroup(kAdmin);
            addGroup(kGast);
            each(QStringLiteral("SELECT GroupName from [Group] Order By GroupName"),
                 [&](dao::Recordset& r) { addGroup(NullToEmpty(r.Fields(0).Value())); });
            // Relation items: per group from the last, so they show in group order.
            std::vector<ui::PropertyNode*> relationActions;
            for (int i = 1; i <= l2.Count(); ++i) {
                ui::PropertyNode& a = l2.Item(i);
                if (a.Kind() != 2) continue;
                // Actions start collapsed; PropertiesList1_SelChange expands those whose value is
                // 8.
                a.SetExpanded(false);
                if (actions_->IsItem(a.Key()) && mdlPublic::IsBitSet(actions_->Item(a.Key()).Value, 8, mdlPublic::BitArgs::False))
                    relationActions.push_back(&a);
            }
            // For an action A and the groups Admin and Gast, this adds the children "A;Admin" and
            // "A;Gast", each captioned with its group name.
            for (int g = l1.TopCount() - 1; g >= 0; --g) {
                const QString group = l1.Top(g).Caption();
                for (ui::PropertyNode* a : relationActions)
                    l2.Add(a->Key() + u';' + group, group, ui::ptYesNo, false, QString(), 0, a->Key()).SetVisible(false);
            }
            each(QStringLiteral(
                     "SELECT GroupName, UserName, UserPassword from [GroupUsers] Order By GroupName ASC, UserName DESC"),
                 [&](dao::Recordset& r) {
                     const QString group = QLatin1Char('[') + NullToEmpty(r.Fields(0).Value()) + QLatin1Char(']');
                     const QString user = NullToEmpty(r.Fields(1).Value());
                     const rt::Variant pw = r.Fields(2).Value();
                     // A user in two groups stays in the first (by name).
                     if (!l1.Find(group) || l1.Find(user)) return;
                     l1.Add(user, user, ui::ptText, NullToEmpty(pw),
                            orKey(res().Item(QStringLiteral("User(New).Description")), user), 0, group);
                 });
            // Rights of actions, groups or relation items the lists lack are dropped.
            each(QStringLiteral("SELECT Groupname, ActionName, ActionRight from [GroupRights] Order By ActionName, GroupName"),
                 [&](dao::Recordset& r) {
                     const QString group = NullToEmpty(r.Fields(0).Value()), action = NullToEmpty(r.Fields(1).Value());
                     const int16_t v = leadingInt16(r.Fields(2).Value());
                     ui::PropertyNode* a = l2.Find(action);
                     if (!a || a->Kind() != 2 || !l1.Find(QLatin1Char('[') + group + QLatin1Char(']'))) return;
                     // Rights are kept in the action node's clsGroups tag under the group's name.
                     SetPropertyItemTagGroupValue(action, group, v);
                 });
            each(QStringLiteral(
                     "SELECT GroupName, ActionName, GroupNameAction from [GroupRightsRelations] Order By ActionName, GroupName"),
                 [&](dao::Recordset& r) {
                     const QString group = NullToEmpty(r.Fields(0).Value());
                     const QString key = NullToEmpty(r.Fields(1).Value()) + u';' + NullToEmpty(r.Fields(2).Value());
                     if (!l2.Find(key) || !l1.Find(QLatin1Char('[') + group + QLatin1Char(']'))) return;
                     // A stored relation becomes value 1 in the relation item's tag for the row's
                     // group.
                     SetPropertyItemTagGroupValue(key, group, 1);
                 });
            d->Close();
            loading_ = false;
            // Clearing the shown group name keeps the next call of PropertiesList1_SelChange from
            // stopping early on the group shown before the load.
            l2.tag.clear();
            if (l1.Count() > 0) {
                // loading_ is already false here, so the first group's rights are shown in the
                // right tree.
                l1.Select(&l1.Item(1));
                PropertiesList1_SelChange(l1.Item(1));
            }
            if (l2.Count() > 0) l2.Select(&l2.Item(1));
            loaded_ = true;
        } catch (const std::exception& e) {
            lib::ShowTrappedError(e, QStringLiteral("PropertiesListsLoad"));
            // Half-filled lists must never be saved over the database.
            try {
                clearLists();
            } catch (...) {}
        }
    }
    try {
        l1.EndUpdate();
        l2.EndUpdate();
    } catch (...) {}
    // These flags are reset after a failed load too; a freshly loaded tree always counts as
    // unchanged.
    loading_ = false;
    modified_ = false;
}

// Writes only when the file exists, the last load succeeded and the user confirms. Every statement
// runs inside one transaction, so any failure rolls back all of them.
void frmMain::PropertiesListsSave() {
    const QString db = DbName();
    if (!P::GetFso().FileExists(db)) return;
    if (!loaded_) return; // nothing of a failed load is written
    if (rt::MsgBox(res().Msg(QStringLiteral("MSG(SaveChanges)")), rt::vbYesNo | rt::vbQuestion,
                   res().Msg(QStringLiteral("MSG(Question)"))) == rt::vbNo)
        return;
    ui::BusyPointer busy(*this);
    dao::Engine& engine = dao::DBEngine();
    bool inTrans = false;
    try {
        const int opts = OpenRecordsetOptions();
        dao::DatabasePtr d = engine.OpenDatabase(db);
        engine.BeginTrans();
        inTrans = true;
        d->Execute(QStringLiteral("DELETE FROM [Group]"), opts);
        ui::PropertyTreeModel& l1 = PropertiesList1->Model();
        ui::PropertyTreeModel& l2 = PropertiesList2->Model();
        // Kind 1 nodes of the left tree are groups and kind 0 nodes are users; kind 2 nodes of the
        // right tree are actions.
        std::vector<ui::PropertyNode*> groups, users, actions;
        for (int i = 1; i <= l1.Count(); ++i) {
            ui::PropertyNode& n = l1.Item(i);
            if (n.Kind() == 1)
                groups.push_back(&n);
            else if (n.Kind() == 0)
                users.push_back(&n);
        }
        for (int i = 1; i <= l2.Count(); ++i)
            if (l2.Item(i).Kind() == 2) actions.push_back(&l2.Item(i));
        for (ui::PropertyNode* g : groups)
            d->Execute(QStringLiteral("INSERT INTO [Group] (GroupName) VALUES (?)"), {g->Caption()}, opts);
        // One rights row per group and action, with 0 when there is no stored value: 3 groups and
        // 10 actions write 30 rows.
        for (ui::PropertyNode* g : groups) {
            const QString name = g->Caption();
            for (ui::PropertyNode* a : actions) {
                const auto tag = groupsOf(*a);
                const int16_t v = tag ? tag->Value(name) : int16_t(0);
                d->Execute(QStringLiteral("INSERT INTO GroupRights (GroupName, ActionName, ActionRight) VALUES (?, ?, ?)"),
                           {name, a->Key(), rt::Variant::Integer(v)}, opts);
                // Relation rows are written only for actions whose right for this group is 8.
                if (v != 8) continue;
                for (int c = 0; c < a->ChildCount(); ++c) {
                    ui::PropertyNode& r = a->Child(c);
                    const auto rt = groupsOf(r);
                    // The relation item's caption, a group name, is stored as GroupNameAction, but
                    // only where its tag for this group is nonzero.
                    if (rt && rt->Value(name) != 0)
                        d->Execute(
                            QStringLiteral(
                                "INSERT INTO GroupRightsRelations (GroupName, ActionName, GroupNameAction) VALUES (?, ?, ?)"),
                            {name, a->Key(), r.Caption()}, opts);
                }
            }
        }
        // A user is stored under its parent's caption, or under empty text when it has no parent.
        for (ui::PropertyNode* u : users) {
            ui::PropertyNode* parent = u->Parent();
            d->Execute(QStringLiteral("INSERT INTO GroupUsers (GroupName, UserName, UserPassword) VALUES (?, ?, ?)"),
                       {parent ? parent->Caption() : QString(), u->Key(), u->Value().ToString()}, opts);
        }
        engine.CommitTrans();
        // Cleared before Close, so an error in Close does not roll back a committed transaction.
        inTrans = false;
        d->Close();
        // modified_ is cleared only after a successful commit, so a failed save keeps the edits
        // marked as unsaved.
        modified_ = false;
    } catch (const std::exception& e) {
        if (inTrans) {
            try {
                engine.Rollback();
            } catch (...) {}
        }
        lib::ShowTrappedError(e, QStringLiteral("PropertiesListsSave"));
    }
}

// ---- tags ----------------------------------------------------------------------------------

int16_t frmMain::PropertyItemTagGroupValue(const QString& sKey, const QString& sGroupName) {
    // Gives 0 for an unknown key, a node without a tag, or any error.
    try {
        ui::PropertyNode* n = PropertiesList2->Model().Find(sKey);
        if (!n) return 0;
        const auto tag = groupsOf(*n);
        return tag ? tag->Value(sGroupName) : int16_t(0);
    } catch (...) { return 0; }
}

// Creates the node's tag on first use. Unlike the Find-based helpers, this uses Item, so the key
// is expected to exist.
void frmMain::SetPropertyItemTagGroupValue(const QString& sKey, const QString& sGroupName, int16_t vNewValue) {
    ui::PropertyNode& n = PropertiesList2->Model().Item(sKey);
    auto tag = groupsOf(n);
    if (!tag) {
        tag = std::make_shared<clsGroups>();
        n.SetTag(tag);
    }
    tag->SetValue(sGroupName, vNewValue);
}

// An unknown key or a node without a tag is ignored.
void frmMain::PropertyItemTagGroupRemove(const QString& sKey, const QString& sGroupName) {
    try {
        if (ui::PropertyNode* n = PropertiesList2->Model().Find(sKey))
            if (const auto tag = groupsOf(*n)) tag->Remove(sGroupName);
    } catch (...) {}
}

// Positions start at 1, so 0 means the key is absent and callers test for a result greater than 0.
int frmMain::PropertyListItemIndex(ui::PropertyTreeModel& list, const QString& key) {
    try {
        ui::PropertyNode* n = list.Find(key);
        return n ? list.Position(*n) : 0;
    } catch (...) { return 0; }
}

// A group gives its own caption and a user gives its parent's; empty for no item, an empty left
// tree or a top item without a parent.
QString frmMain::PropertyItemGroupName(ui::PropertyNode* item) {
    if (PropertiesList1->Model().Count() == 0 || !item) return {};
    if (item->Kind() == 1) return item->Caption();
    return item->Parent() ? item->Parent()->Caption() : QString();
}

// ---- editing -------------------------------------------------------------------------------

void frmMain::AddGroup() {
    ui::PropertyTreeModel& l1 = PropertiesList1->Model();
    ui::PropertyTreeModel& l2 = PropertiesList2->Model();
    // A group can be added only once a database has been loaded into the left tree.
    if (l1.Count() == 0) return;
    const QString name =
        rt::InputBox(res().Item(QStringLiteral("MSG.(Group_02)")), res().Msg(QStringLiteral("MSG.(Group_01)"), QString()));
    if (name.isEmpty()) return;
    // The data counts as modified as soon as a name is entered, even when it turns out to be a
    // duplicate.
    modified_ = true;
    l1.BeginUpdate();
    l2.BeginUpdate();
    try {
        const QString key = QLatin1Char('[') + name + QLatin1Char(']');
        // An existing group is selected and reported instead of being added a second time.
        if (PropertyListItemIndex(l1, key) > 0) {
            l1.Select(l1.Find(key));
            rt::MsgBox(res().Msg(QStringLiteral("MSG.(Group_03)"), name), rt::vbInformation | rt::vbOKOnly,
                       res().Item(QStringLiteral("MSG.(Information)")));
        } else {
            // As in PropertiesListsLoad, the new group gets a hidden relation child under every
            // action with bit 8, so relations to it can be set.
            std::vector<ui::PropertyNode*> targets;
            for (int i = 1; i <= l2.Count(); ++i) {
                ui::PropertyNode& a = l2.Item(i);
                if (a.Kind() == 2 && actions_->IsItem(a.Key()) &&
                    mdlPublic::IsBitSet(actions_->Item(a.Key()).Value, 8, mdlPublic::BitArgs::False))
                    targets.push_back(&a);
            }
            for (ui::PropertyNode* a : targets)
                l2.Add(a->Key() + u';' + name, name, ui::ptYesNo, false, QString(), 0, a->Key()).SetVisible(false);
            l1.Select(
                &l1.Add(key, name, ui::ptText, QString(), orKey(res().Item(QStringLiteral("Group(New).Description")), key), 1));
        }
    } catch (const std::exception& e) { lib::ShowTrappedError(e, QStringLiteral("AddGroup")); }
    l1.EndUpdate();
    l2.EndUpdate();
}

void frmMain::AddUser() {
    try {
        ui::PropertyTreeModel& l1 = PropertiesList1->Model();
        // Requires loaded data, tested here on the right tree.
        if (PropertiesList2->Model().Count() == 0) return;
        modified_ = true;
        ui::PropertyNode* s = l1.Selected();
        if (!s) rt::Raise(rt::errObjectNotSet);
        frmUser dlg(this);
        // With a user selected, the dialog starts with that user's name and password.
        if (s->Parent()) {
            dlg.SetUser(s->Caption());
            dlg.SetPassword(s->Value().ToString());
        }
        dlg.ShowModal(this);
        if (!dlg.RetVal()) return;
        const QString name = dlg.User(), password = dlg.Password();
        // A name that already exists anywhere in the tree only gets its password changed; the user
        // is not moved to another group.
        if (PropertyListItemIndex(l1, name) > 0) {
            ui::PropertyNode* u = l1.Find(name);
            l1.Select(u);
            u->SetValue(password);
            return;
        }
        // A user goes under the group of the selection, also when a user is selected.
        ui::PropertyNode* cur = l1.Selected() ? l1.Selected() : s;
        ui::PropertyNode* group = cur->Kind() == 1 ? cur : cur->Parent();
        if (!group) rt::Raise(rt::errObjectNotSet);
        ui::PropertyNode& u = l1.Add(name, name, ui::ptText, QString(),
                                     orKey(res().Item(QStringLiteral("User(New).Description")), name), 0, group->Key());
        u.SetValue(password);
        l1.Select(&u);
    } catch (const std::exception& e) { lib::ShowTrappedError(e, QStringLiteral("AddUser")); }
}

void frmMain::RemoveGroupUser() {
    ui::PropertyTreeModel& l1 = PropertiesList1->Model();
    ui::PropertyTreeModel& l2 = PropertiesList2->Model();
    // loading_ suppresses selection-change handling while items disappear; it is cleared again
    // before the final refresh.
    loading_ = true;
    l1.BeginUpdate();
    l2.BeginUpdate();
    bool l2Open = true;
    try {
        ui::PropertyNode* s = l1.Selected();
        if (s) {
            modified_ = true;
            bool done = true;
            // A selected user is removed on its own.
            if (s->Kind() == 0) {
                l1.Remove(l1.Position(*s));
            } else {
                const QString g = s->Caption();
                if (rt::TextEqual(g, kGast) || rt::TextEqual(g, kAdmin)) {
                    rt::MsgBox(res().Msg(QStringLiteral("MSG.(Group_04)"), g), rt::vbInformation | rt::vbOKOnly,
                               res().Item(QStringLiteral("MSG.(Information)")));
                    done = false;
                } else {
                    // Removing a group deletes its name from every action and relation tag, and
                    // deletes the relation items captioned with it.
                    std::vector<ui::PropertyNode*> own;
                    for (int i = 1; i <= l2.Count(); ++i) {
                        ui::PropertyNode& n = l2.Item(i);
                        if ((n.Kind() == 0 || n.Kind() == 2))
                            if (const auto tag = groupsOf(n)) tag->Remove(g);
                        if (n.Kind() == 0 && rt::TextEqual(n.Caption(), g)) own.push_back(&n);
                    }
                    for (ui::PropertyNode* n : own) l2.Remove(*n);
                    l2.EndUpdate();
                    // The right tree's update already ended here, so l2Open keeps EndUpdate from
                    // being called twice.
                    l2Open = false;
                    l1.Remove(QLatin1Char('[') + g + QLatin1Char(']'));
                }
            }
            if (done) {
                loading_ = false;
                // The selection after the removal: the item now at the removed place.
                if (!l1.Selected() && l1.Count() > 0) l1.Select(&l1.Item(1));
                if (l1.Selected()) PropertiesList1_SelChange(*l1.Selected());
            }
        }
    } catch (const std::exception& e) { lib::ShowTrappedError(e, QStringLiteral("RemoveGroupUser")); }
    loading_ = false;
    l1.EndUpdate();
    if (l2Open) l2.EndUpdate();
}

void frmMain::PropertiesList1_SelChange(ui::PropertyNode& item) {
    // Skipped while the trees are being filled or changed in bulk.
    if (loading_) return;
    ui::PropertyTreeModel& l2 = PropertiesList2->Model();
    const QString g = PropertyItemGroupName(&item);
    // Nothing to do when the same nonempty group is already shown; an empty group name is always
    // shown again.
    if (rt::TextEqual(l2.tag, g) && !l2.tag.isEmpty()) return;
    l2.tag = g;
    loading_ = true;
    {
        ui::BusyPointer busy(*this);
        l2.BeginUpdate();
        try {
            // The value header keeps its first word and gets the group appended: "Value - [Admin]"
            // becomes "Value - [Gast]" for Gast.
            const QString header = PropertiesList2->ColumnHeaderText(QStringLiteral("value"));
            const qsizetype blank = header.indexOf(u' ');
            PropertiesList2->SetColumnHeaderText(QStringLiteral("value"), (blank < 0 ? header : header.left(blank)) +
                                                                              QStringLiteral(" - [") + g + QStringLiteral("]"));
            for (int i = 1; i <= l2.Count(); ++i) {
                ui::PropertyNode& a = l2.Item(i);
                if (a.Kind() != 2) continue;
                const auto tag = groupsOf(a);
                // Missing tags show as 0; relation children are shown and expanded only when the
                // action's value for the group is 8.
                const int16_t v = tag ? tag->Value(g) : int16_t(0);
                a.SetValue(rt::Variant::Integer(v));
                for (int c = 0; c < a.ChildCount(); ++c) {
                    ui::PropertyNode& r = a.Child(c);
                    const auto rtag = groupsOf(r);
                    r.SetVisible(v == 8);
                    r.SetValue(rtag && rtag->Value(g) != 0);
                }
                a.SetExpanded(v == 8);
            }
        } catch (const std::exception& e) { lib::ShowTrappedError(e, QStringLiteral("PropertiesList1_SelChange")); }
        try {
            l2.EndUpdate();
        } catch (...) {}
    }
    loading_ = false;
}

void frmMain::PropertiesList2_ValueChange(ui::PropertyNode& item, rt::Variant& newValue) {
    // Changes always apply to the group selected in the left tree.
    const QString g = PropertyItemGroupName(PropertiesList1->Model().Selected());
    if (newValue == item.Value()) return;
    modified_ = true;
    // Setting an action resets all its relation children: with 8, only the child captioned with
    // the current group is ticked (tag 1) and the others get 0; any other value clears and hides
    // them all.
    if (item.Kind() == 2) {
        const int16_t v = newValue.ToInt();
        SetPropertyItemTagGroupValue(item.Key(), g, v);
        for (int c = 0; c < item.ChildCount(); ++c) {
            ui::PropertyNode& r = item.Child(c);
            const bool own = v == 8 && rt::TextEqual(r.Caption(), g);
            SetPropertyItemTagGroupValue(r.Key(), g, own ? 1 : 0);
            r.SetVisible(v == 8);
            r.SetValue(own);
        }
        item.SetExpanded(v == 8);
    } else if (item.Kind() == 0) {
        // A ticked relation item is stored as -1 and an unticked one as 0; saving writes a
        // relation row for any nonzero value.
        SetPropertyItemTagGroupValue(item.Key(), g, newValue.ToBool() ? int16_t(-1) : int16_t(0));
    }
}

void frmMain::RemoveActionValue() {
    try {
        ui::PropertyNode* s = PropertiesList2->Model().Selected();
        if (!s) rt::Raise(rt::errObjectNotSet);
        // An action resets to 0 and a relation item to false; a category keeps its value.
        rt::Variant n = s->Kind() == 1 ? rt::Variant(QString()) : s->Kind() == 2 ? rt::Variant::Integer(0) : rt::Variant(false);
        if (s->Kind() == 1) return; // a heading holds no value
        // The change goes through the value handler first, so the tags follow before the node
        // shows the new value.
        PropertiesList2_ValueChange(*s, n);
        s->SetValue(n);
    } catch (const std::exception& e) { lib::ShowTrappedError(e, QStringLiteral("RemoveActionValue")); }
}

void frmMain::PropertyListItemFind(int16_t iPropertyList, bool bFindNext) {
    ui::PropertyTreeList* list = iPropertyList == 0 ? PropertiesList1 : PropertiesList2;
    ui::PropertyTreeModel& l = list->Model();
    if (l.Count() == 0) return;
    // Find asks for text, starting with the last one, and searches from the selected item.
    // FindNext reuses that text, starts after the selection and does nothing when no text was
    // entered before.
    if (!bFindNext) {
        findText_ =
            rt::InputBox(res().Item(QStringLiteral("MSG.(Find_02)")), res().Msg(QStringLiteral("MSG.(Find_01)")), findText_);
        if (findText_.isEmpty()) return;
    } else if (findText_.isEmpty()) {
        return;
    }
    if (!l.Selected()) rt::Raise(rt::errObjectNotSet);
    int start = l.Position(*l.Selected()) + (bFindNext ? 1 : 0);
    // With 10 items and item 10 selected, FindNext starts over at 1.
    if (start > l.Count()) start = 1;
    auto test = [&](int pos) {
        ui::PropertyNode& n = l.Item(pos);
        // The caption is matched as a pattern, ignoring case; a hit is selected, its parent
        // expanded if needed, and scrolled into view.
        if (!rt::Like(n.Caption(), findText_, rt::Compare::Text)) return false;
        l.Select(&n);
        if (!n.OnView() && n.Parent()) n.Parent()->SetExpanded(true);
        list->EnsureVisible(n);
        return true;
    };
    for (int p = start; p <= l.Count(); ++p)
        if (test(p)) return;
    // The second pass wraps around from the top and ends at the start position.
    for (int p = 1; p <= start; ++p)
        if (test(p)) return;
}

// The editors are followed by a reload, which would discard unsaved edits, so these are offered
// for saving first.
void frmMain::saveBeforeReload() {
    if (modified_) PropertiesListsSave();
}

void frmMain::ActionShow() {
    try {
        saveBeforeReload();
        {
            // The editor is destroyed before the reload, which then picks up the changed actions.
            frmAction editor(this);
            editor.ShowModal(this);
        }
        PropertiesListsLoad();
    } catch (const std::exception& e) { lib::ShowTrappedError(e, QStringLiteral("ActionShow")); }
}

void frmMain::CategoryShow() {
    try {
        saveBeforeReload();
        {
            // The editor is destroyed before the reload, which then picks up the changed
            // categories.
            frmCategory editor(this);
            editor.ShowModal(this);
        }
        PropertiesListsLoad();
    } catch (const std::exception& e) { lib::ShowTrappedError(e, QStringLiteral("CategoryShow")); }
}

} // namespace rights
