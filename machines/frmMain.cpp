/*
 * Main window that shows mdlMachine's dictionary as a tree of module, version, machine and field
 * nodes, lets the user filter, remove and mark versions for merging, and applies those marks to
 * the job database. Form_Load prepares resources, bars and images, then a single-shot timer
 * triggers the first DataLoad. Each load rebuilds the tree, and NodesSufix derives images, colours
 * and padded column texts from node flags. Version nodes carry flagReg, flagDb, flagMerge1,
 * flagMerge2 and flagSufix bits; a module node holds the merge count in Flags and the merge
 * target's machine key in Value. Run turns these into update requests, after an optional SQLite
 * backup.
 */
#include "machines/frmMain.h"

#include <sqlite3.h>

#include <QApplication>
#include <QCursor>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QFontDatabase>
#include <QMainWindow>
#include <QProgressBar>
#include <QShortcut>
#include <QVBoxLayout>
#include <functional>

#include "lib/TrappedError.h"
#include "lib/clsFso.h"
#include "lib/clsPicClip.h"
#include "lib/clsResStrs.h"
#include "lib/mdlDockStudioXP.h"
#include "lib/mdlForm.h"
#include "lib/mdlMain.h"
#include "lib/mdlProperties.h"
#include "platform/dao/Dao.h"
#include "platform/fs/HostPath.h"
#include "platform/help/Help.h"
#include "platform/rt/Error.h"
#include "platform/rt/Prompter.h"
#include "platform/rt/Text.h"
#include "platform/ui/DockStudio.h"
#include "platform/ui/PictureClip.h"
#include "platform/ui/Tree.h"

namespace machines {

using ui::SSNode;

namespace {
// Entry items with these names are never shown as field lines under a machine node; Key, Flag,
// Modul and Version are used by DataLoad to build the node keys and images instead.
const QString kReserved[] = {"Key", "Flag", "Modul", "Directory", "Version", "TorvoEnv", "TorvoExe", "TorvoPath"};

bool isReserved(const QString& name) {
    for (const QString& r : kReserved)
        if (rt::TextEqual(r, name)) return true;
    return false;
}

// Drawing off for the scope, on again however it ends.
struct NoRedraw {
    ui::SSTree& t;
    // The state before the guard is restored rather than plain true, so nesting works:
    // NodesSufix's guard inside DataLoad's leaves drawing off until DataLoad's own guard ends.
    bool was;
    explicit NoRedraw(ui::SSTree& tree) : t(tree), was(tree.Redraw()) { t.SetRedraw(false); }
    ~NoRedraw() { t.SetRedraw(was); }
};

// Shared resource strings, filled by Form_Load from the resource file before any caption, status
// or column text is built.
clsResStrs& res() { return clsResStrs::Shared(); }

// A strip cell with its background colour (the cell's top-left pixel) clear.
QPixmap cellPicture(clsPicClip& pic, int cell) {
    QPixmap p = pic.GraphicCell(static_cast<int16_t>(cell));
    // A missing cell is passed back null, so callers get an empty picture rather than a masked
    // one.
    if (p.isNull()) return p;
    const QColor bg = p.toImage().pixelColor(0, 0);
    // MaskInColor makes every pixel of exactly the background colour transparent, including any
    // inside the drawing itself.
    p.setMask(p.createMaskFromColor(bg, Qt::MaskInColor));
    return p;
}

// Lower-case names that take the control's own key for their text.
const QStringList kStandardNames = {"exit",         "help",          "save",           "print",        "refresh", "requery",
                                    "movefirst",    "movelast",      "movenext",       "moveprevious", "find",    "filter",
                                    "filterremove", "sortascending", "sortdescending", "popupmenu"};
} // namespace

// With truncation on, the result is exactly width characters long: FixedWidth("abc", 5) gives "abc
// " and FixedWidth("abcdef", 3) gives "abc". Applying it twice at the same width changes nothing,
// which NodesSufix relies on.
QString FixedWidth(const QString& text, int width) {
    if (width < 0) return {};
    return text.leftJustified(width, u' ', true);
}

namespace {
// A field node's text as the tree shows it, at its full width at once: the
// suffix pass then leaves it as it is.
QString fieldLine(const QString& name, const QString& value) {
    constexpr int kName = 23, kLine = 200;
    QString s;
    // Reserving the larger of the final line and the untruncated text avoids reallocations while
    // the pieces are appended.
    s.reserve(std::max<qsizetype>(kLine, kName + 3 + value.size()));
    s.append(QStringView(name).left(kName));
    // The name has already been cut to 23 characters, so this only pads it. For name "Speed" and
    // value "12", the result is "Speed", 18 spaces, " = 12", then spaces up to 200.
    s.resize(kName, u' ');
    s.append(QLatin1StringView(" = "));
    s.append(value);
    // Padding or cutting to 200 matches the width NodesSufix gives level-4 nodes, so that pass
    // leaves the text untouched.
    if (s.size() < kLine)
        s.resize(kLine, u' ');
    else
        s.truncate(kLine);
    return s;
}
} // namespace

// Single-character parts get a leading space so that versions line up in the fixed-pitch tree:
// "1.10.3" becomes " 1.10. 3". Empty parts stay empty.
QString VersionFormat(const QString& text) {
    if (text.isEmpty()) return {};
    QStringList parts = text.split(u'.');
    for (QString& p : parts)
        if (p.size() == 1) p.prepend(u' ');
    return parts.join(u'.');
}

// Gives the text after the last backslash: "Mod\1.2\K7" gives "K7", and text without a backslash
// comes back whole.
QString KeyLastPart(const QString& text) {
    if (text.isEmpty()) return {};
    return text.split(u'\\').last();
}

frmMain::frmMain() : ui::Form(QStringLiteral("frmMain")) {
    resize(900, 620);
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    DockStudio1 = new ui::DockStudio(this, QStringLiteral("DockStudio1"));
    lay->addWidget(DockStudio1);
    // Created with the form as parent; fitTree later moves it into the bars' central area.
    TreeView1 = new ui::SSTree(this, QStringLiteral("TreeView1"));
    ImageList1 = new ui::ImageList(this, QStringLiteral("ImageList1"));
    PictureClip1 = new ui::PictureClip(this, QStringLiteral("PictureClip1"));
    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    // Single-shot, so the first data load happens once, after Form_Load starts the timer.
    Timer1->setSingleShot(true);
    connect(Timer1, &QTimer::timeout, this, [this] { Timer1_Timer(); });
    connect(DockStudio1, &ui::DockStudio::CommandClick, this, [this](ui::DsCommand* c) {
        // Text-box commands such as Filter are skipped here because their edits arrive through
        // CommandChange instead.
        if (c->Type() != ui::dsCmdTextBox) CommandClick(c->Name());
    });
    connect(DockStudio1, &ui::DockStudio::CommandChange, this, [this](ui::DsCommand* c) { onCommandChange(c); });
    connect(DockStudio1, &ui::DockStudio::ClientAreaChange, this, [this] { fitTree(); });
    connect(TreeView1, &ui::SSTree::MouseDown, this, [this](int button, int, QPoint) { onTreeMouseDown(button); });
    // Ctrl+Alt+F4 closes and forgets the layout (the window sees it before its controls).
    auto* reset = new QShortcut(QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_F4), this);
    reset->setContext(Qt::WindowShortcut);
    connect(reset, &QShortcut::activated, this, [this] {
        // Set before Unload so that Form_Unload deletes the layout files instead of saving the
        // current layout.
        resetLayout_ = true;
        Unload();
    });
}

frmMain::~frmMain() = default;

void frmMain::fitTree() {
    // The tree lives in the bars' free area, which follows every resize.
    QWidget* client = DockStudio1->Frame() ? DockStudio1->Frame()->centralWidget() : nullptr;
    // The tree is reparented only when the central widget changes; it reuses an existing layout or
    // makes one. Without a frame, the tree stays where it is.
    if (client && TreeView1->parentWidget() != client) {
        TreeView1->setParent(client);
        auto* l = client->layout() ? client->layout() : new QVBoxLayout(client);
        l->setContentsMargins(0, 0, 0, 0);
        l->addWidget(TreeView1);
        TreeView1->show();
    }
}

// ---- start-up -------------------------------------------------------------------------

void frmMain::Form_Load() {
    // The tree is placed first so that later failures still leave it in the bars' area.
    fitTree();
    try {
        namespace P = mdlProperties;
        mdlMachine::ReadSettings();
        P::UseManagerConfigAsHostIniFile();
        mdlMain::AddInStartUp(P::GetFso());
        // If any check fails, the window stays without data: the timer is never started, so no
        // load runs.
        if (!P::CheckIniFile() || !P::CheckCountryCode() || !P::CheckDlrFile() || !P::CheckResourceFile() ||
            !P::CheckPictureFile())
            return;
        // Kept for Form_Unload; if it stays empty, nothing is saved on close.
        layoutPath_ = P::GetLayoutPath();
        res().Load(P::ResourceFile());
        SetHelpContextID(1010);
        // The picture strip must be loaded before CommandBarLoad and the image list, because both
        // cut their icons from it through cellPicture.
        pic_ = std::make_unique<clsPicClip>(*PictureClip1);
        pic_->Load(P::PictureFile(), 24);
        mdlForm::LoadFormPosition(*this);
        mdlForm::TranslateFormLauncher(*this);
        SetCaption(res().Msg(QStringLiteral("frmMain.Caption"), mdlMachine::Program().dbName));
        mdlDockStudioXP::IDsXpInitialize(*DockStudio1);
        CommandBarLoad();
        ImageList1->SetImageSize(24, 24);
        // These keys are the image names that DataLoad and NodesSufix assign to module and version
        // nodes.
        const std::pair<const char*, int> pics[] = {{"M", 30}, {"REG", 31}, {"DB", 32}, {"REGDB", 33}};
        for (const auto& [key, cell] : pics) ImageList1->Add(QString::fromLatin1(key), cellPicture(*pic_, cell));
        // Fixed pitch: the padded node texts form columns.
        QFont mono(QStringLiteral("Lucida Console"));
        mono.setStyleHint(QFont::Monospace);
        mono.setFixedPitch(true);
        mono.setFamilies({QStringLiteral("Lucida Console"), QStringLiteral("DejaVu Sans Mono"), QStringLiteral("Liberation Mono"),
                          QStringLiteral("monospace")});
        TreeView1->setFont(mono);
        TreeView1->setStyleSheet(QStringLiteral("QTreeView { background-color: rgb(236, 233, 216); }"));
        TreeView1->SetImageList(ImageList1);
        TreeView1->SetMultiSelect(true);
        // Started last, with a 100 ms delay, so the first DataLoad runs only after Form_Load has
        // returned and the event loop is running.
        Timer1->stop();
        Timer1->setInterval(100);
        Timer1->start();
    } catch (const std::exception& e) { lib::ShowTrappedError(e, QStringLiteral("Form_Load")); }
}

// Returns true only when the saved layout file loaded; otherwise the built-in bars are made.
// Updating is switched back on even after an error, because the catch ends before that call.
bool frmMain::CommandBarLoad() {
    ui::DockStudio& d = *DockStudio1;
    bool fromFile = false;
    d.SetUpdating(false);
    try {
        d.SetPictureSize(360, 360);
        d.SetLanguageFile(mdlProperties::DlrFile());
        const QString file = mdlDockStudioXP::IDsXpLayoutFile(d);
        if (mdlProperties::GetFso().FileExists(file)) {
            try {
                d.LoadLayout(fs::HostPath(file), 0);
                fromFile = true;
            } catch (const std::exception& e) {
                // A damaged layout: the standard bars, replaced at the next close.
                lib::ShowTrappedError(e, QStringLiteral("IDsXpCommandBarLoad"));
                // fromFile stays false, so the built-in bars are built into the cleared studio.
                d.Clear();
            }
        }
        if (!fromFile) {
            struct Cmd {
                const char* key;
                int cell;
                // A negative shift means the command gets no shortcut.
                int shift, code;
            };
            const Cmd cmds[] = {{"Help", 0, -1, 0},        {"NodesExpanded", 5, 2, 13},  {"NodesRemove", 7, 0, 46},
                                {"NodesMerge", 17, 2, 77}, {"NodesMergeAll", 23, 4, 77}, {"Requery", 34, -1, 0},
                                {"Filter", 13, -1, 0},     {"FilterRemove", 18, -1, 0},  {"Run", 29, -1, 0}};
            // Pictures are keyed by command name, which is the picture key that each AddCommand
            // then refers to.
            for (const Cmd& c : cmds) d.AddPicture(QString::fromLatin1(c.key), QIcon(cellPicture(*pic_, c.cell)));
            const QString cat = QStringLiteral("catStandard");
            d.AddCategory(cat);
            for (const Cmd& c : cmds) {
                const QString key = QString::fromLatin1(c.key);
                if (key == QLatin1String("Filter")) {
                    d.AddTextBox(key, {}, cat).SetPictureKey(key);
                    continue;
                }
                ui::DsCommand& cmd = d.AddCommand(key, {}, key, cat);
                if (c.shift >= 0) cmd.AddShortcut(c.shift, c.code);
            }
            // The popup is both a command of popup type and a bar of the same name, whose four
            // commands are shared with the toolbar.
            d.AddCommand(QStringLiteral("PopupMenu"), {}, {}, cat, ui::dsCmdPopup);
            ui::DsCommandBar& pop = d.AddPopup(QStringLiteral("PopupMenu"));
            for (const char* k : {"NodesExpanded", "NodesMerge", "NodesMergeAll", "NodesRemove"})
                pop.AddCommand(QString::fromLatin1(k));
            ui::DsCommandBar& tb = d.AddToolbar(QStringLiteral("tbStandard"));
            tb.SetDockPosition(ui::dsDockTop);
            tb.AddCommand(QStringLiteral("Requery"));
            tb.AddCommand(QStringLiteral("Filter"));
            tb.AddCommand(QStringLiteral("FilterRemove"));
            tb.AddCommand(QStringLiteral("NodesExpanded"), true);
            tb.AddCommand(QStringLiteral("NodesMerge"));
            tb.AddCommand(QStringLiteral("NodesMergeAll"));
            tb.AddCommand(QStringLiteral("NodesRemove"));
            tb.AddCommand(QStringLiteral("Run"), true);
            d.AddStatusText(QStringLiteral("Status"), {});
            d.AddProgress(QStringLiteral("Progress")).SetMax(100);
            ui::DsCommandBar& sb = d.AddStatusBar(QStringLiteral("StatusBar"));
            sb.AddCommand(QStringLiteral("Status"));
            sb.AddCommand(QStringLiteral("Progress"));
        }
        // Runs for file layouts and built-in ones alike, so both get the same standard names.
        mdlDockStudioXP::IDsXpLoadNames(d, {kStandardNames});
    } catch (const std::exception& e) { lib::ShowTrappedError(e, QStringLiteral("IDsXpCommandBarLoad")); }
    d.SetUpdating(true);
    // A maximum of 0 hides the progress bar until Run needs it.
    ProgressInit(0);
    return fromFile;
}

void frmMain::Timer1_Timer() {
    // Stopped first so that CommandClick's isActive check does not run the load a second time.
    Timer1->stop();
    try {
        // true forces the dictionary to be fetched again through mdlMachine::GetDic.
        bool reread = true;
        DataLoad(reread, {});
    } catch (const std::exception& e) { lib::ShowTrappedError(e, QStringLiteral("Timer1_Timer")); }
}

// ---- commands ---------------------------------------------------------------------------

void frmMain::CommandClick(const QString& key) {
    ui::BusyPointer busy(*this);
    // A command given before the first load (a window script's first step)
    // acts on the loaded tree, not on an empty one.
    if (Timer1->isActive()) Timer1_Timer();
    try {
        auto is = [&](const char* k) { return rt::TextEqual(key, QString::fromLatin1(k)); };
        bool reread = true;
        // Both reload every module and re-read the dictionary, which also drops all remove and
        // merge marks, since DataLoad clears the tree.
        if (is("Requery") || is("FilterRemove"))
            DataLoad(reread, {});
        else if (is("NodesExpanded"))
            NodesExpanded();
        else if (is("NodesRemove"))
            NodesRemove();
        else if (is("NodesMerge"))
            NodesMerge(false);
        else if (is("NodesMergeAll"))
            NodesMerge(true);
        else if (is("Run")) {
            Run();
            // Reloading after Run shows the database as Run left it, whether it finished or
            // stopped early.
            DataLoad(reread, {});
        } else if (is("Help")) {
            const QString base = mdlProperties::GetAddInPath() + QStringLiteral("\\ResHelp\\") + lib::ProgramName() + u'_';
            QString file = base + mdlProperties::CountryCode() + QStringLiteral(".chm");
            // Falls back to the fixed 044 file when no help file exists for the country code; if
            // neither exists, no topic is opened.
            if (!mdlProperties::GetFso().FileExists(file)) file = base + QStringLiteral("044.chm");
            proc::OpenFailure failure;
            if (mdlProperties::GetFso().FileExists(file)) help::ShowTopic(fs::HostPath(file), {}, &failure);
            failure.ShowBox();
        }
    } catch (const std::exception& e) { lib::ShowTrappedError(e, QStringLiteral("DockStudio1_CommandClick")); }
}

void frmMain::onCommandChange(ui::DsCommand* cmd) {
    if (!rt::TextEqual(cmd->Name(), QStringLiteral("Filter"))) return;
    ui::BusyPointer busy(*this);
    try {
        // Filtering reuses the cached dictionary; DataLoad still forces a fetch if none has been
        // loaded yet.
        bool reread = false;
        DataLoad(reread, cmd->Text());
    } catch (const std::exception& e) { lib::ShowTrappedError(e, QStringLiteral("DockStudio1_CommandChange")); }
}

void frmMain::CommandShowPopup() {
    try {
        SSNode f = TreeView1->Focused();
        int level = 0;
        // Uses the focused node if it is selected, else the first selected one (indices start at
        // 1); with no selection, level stays 0 and all four commands are disabled. A selected
        // version (level 2) enables Expanded, Merge and MergeAll but not Remove.
        if (TreeView1->SelectedCount() > 0) level = (f && f.Selected() ? f : TreeView1->SelectedItem(1)).Level();
        ui::DsCommandBar* bar = DockStudio1->FindBar(QStringLiteral("PopupMenu"));
        if (!bar) return;
        for (int i = 0; i < bar->Count(); ++i) {
            ui::DsCommand* c = DockStudio1->FindCommand(bar->CommandKey(i));
            if (!c) continue;
            const QString k = c->Name().toLower();
            if (k == QLatin1String("nodesexpanded"))
                c->SetEnabled(level != 0);
            else if (k == QLatin1String("nodesremove"))
                c->SetEnabled(level == 1);
            else if (k == QLatin1String("nodesmerge") || k == QLatin1String("nodesmergeall"))
                c->SetEnabled(level == 2);
        }
    } catch (const std::exception& e) { lib::ShowTrappedError(e, QStringLiteral("DockStudio1_CommandShowPopup")); }
}

void frmMain::onTreeMouseDown(int button) {
    // Only button value 2 opens the popup; other buttons are ignored.
    if (button != 2) return;
    try {
        if (!DockStudio1->FindBar(QStringLiteral("PopupMenu"))) return;
        // The enable states must be set before the menu is shown.
        CommandShowPopup();
        DockStudio1->ShowPopup(QStringLiteral("PopupMenu"), QCursor::pos());
        // The menu shares its commands with the toolbar, which stays as it was.
        for (const char* k : {"NodesExpanded", "NodesMerge", "NodesMergeAll", "NodesRemove"})
            if (ui::DsCommand* c = DockStudio1->FindCommand(QString::fromLatin1(k))) c->SetEnabled(true);
    } catch (...) {}
}

// ---- the tree -----------------------------------------------------------------------------

void frmMain::StatusSet(const QString& text) {
    try {
        // A layout without a Status command simply shows no status text.
        if (ui::DsCommand* c = DockStudio1->FindCommand(QStringLiteral("Status"))) c->SetText(text);
    } catch (...) {}
}

bool frmMain::NodeExists(const QString& key) const {
    try {
        return TreeView1->Exists(key);
    } catch (...) { return false; }
}

QString frmMain::NodeKeyPart(const SSNode& node) {
    try {
        // Takes the key part at the node's depth: level 2 key "Mod\1.2" gives "1.2". value()
        // yields an empty string when the index is out of range.
        return node.Key().split(u'\\').value(node.Level() - 1);
    } catch (...) { return {}; }
}

int frmMain::NodesCount() const {
    int n = 0;
    try {
        // Counts level-2 (version) nodes; tree items are numbered from 1.
        for (int i = 1; i <= TreeView1->Count(); ++i)
            if (TreeView1->Item(i).Level() == 2) ++n;
    } catch (...) {}
    return n;
}

// reread is in/out: it is forced true when no dictionary is cached yet, and stays true after a
// fetch. Each call clears the tree, so marks from NodesRemove and NodesMerge are lost.
void frmMain::DataLoad(bool& reread, const QString& filter) {
    ui::SSTree& t = *TreeView1;
    NoRedraw off(t);
    try {
        if (!haveDic_) reread = true;
        if (reread) {
            mdlMachine::GetDic(dic_, cache_);
            haveDic_ = true;
        }
        t.Clear();
        for (int i = 0; i < dic_.Count(); ++i) {
            const mdlMachine::Entry& e = dic_.At(i);
            const QString modul = e.Value(QStringLiteral("Modul"));
            // A non-empty filter keeps only modules whose name matches it under rt::Like with text
            // comparison; an empty filter keeps all.
            if (!filter.isEmpty() && !rt::Like(modul, filter, rt::Compare::Text)) continue;
            const QString version = e.Value(QStringLiteral("Version"));
            // Keys nest by backslash: module "Mod", version "Mod\1.2", machine "Mod\1.2\<Key>",
            // and field "<machine key>\<name>". NodeKeyPart and KeyLastPart depend on this shape.
            const QString vKey = modul + u'\\' + version;
            if (!t.Exists(modul)) t.Add({}, modul, modul, QStringLiteral("M"));
            if (!t.Exists(vKey)) t.Add(modul, vKey, version);
            // Only a Flag value of exactly 1 marks the machine with flagReg and the REG image; any
            // other value gets flagDb and DB.
            const bool fromReg = rt::Val(e.Value(QStringLiteral("Flag"))) == 1;
            const QString mKey = vKey + u'\\' + e.Value(QStringLiteral("Key"));
            t.Add(vKey, mKey, e.Value(QStringLiteral("Machine")), fromReg ? QStringLiteral("REG") : QStringLiteral("DB"))
                .SetFlags(fromReg ? flagReg : flagDb);
            for (const auto& [name, value] : e.Items()) {
                if (isReserved(name)) continue;
                t.Add(mKey, mKey + u'\\' + name, fieldLine(name, value));
            }
        }
        // The full pass (keep false) is needed after a rebuild: it rolls machine flags and keys up
        // into the version nodes.
        NodesSufix(false);
        StatusSet(res().Msg(QStringLiteral("Msg.Count"), NodesCount()));
    } catch (const std::exception& e) { lib::ShowTrappedError(e, QStringLiteral("DataLoad")); }
}

// keep true skips the per-level pass. That pass resets module flags to 0, which would erase the
// merge counts that NodesMerge has just stored. The version pass always runs.
void frmMain::NodesSufix(bool keep) {
    ui::SSTree& t = *TreeView1;
    NoRedraw off(t);
    try {
        const int n = t.Count();
        if (!keep) {
            for (int i = 1; i <= n; ++i) {
                SSNode node = t.Item(i);
                switch (node.Level()) {
                case 1:
                    node.SetBackColor(QColor(236, 233, 216));
                    node.SetText(FixedWidth(node.Text(), 215));
                    // Module flags hold the number of merged versions, so a full pass starts every
                    // module unmerged.
                    node.SetFlags(0);
                    node.SetImage(QStringLiteral("M"));
                    node.SetExpanded(true);
                    break;
                case 3: {
                    const int f = node.Flags();
                    if (f & flagReg)
                        node.SetImage(QStringLiteral("REG"));
                    else if (f & flagDb)
                        node.SetImage(QStringLiteral("DB"));
                    node.SetBackColor(QColor(245, 244, 235));
                    node.SetText(FixedWidth(node.Text(), 205));
                    SSNode v = node.Parent();
                    // The machine's REG/DB bit is ORed into its version. The version's Value
                    // becomes the machine key, which Run later uses as the update key; with
                    // several machines under one version, the last one in tree order wins.
                    v.SetFlags(v.Flags() | f);
                    v.SetValue(node.Key());
                    break;
                }
                case 4:
                    node.SetBackColor(QColor(252, 252, 248));
                    node.SetText(FixedWidth(node.Text(), 200));
                    break;
                default: break;
                }
            }
        }
        for (int i = 1; i <= n; ++i) {
            SSNode v = t.Item(i);
            if (v.Level() != 2) continue;
            SSNode m = v.Parent();
            int f = v.Flags();
            const int c = m.Children();
            const int merged = m.Flags();
            // The suffix mark is set when a module has several versions and not all of them are
            // merged. With 3 versions and 2 merged (flags 2), it is set; with all 3 merged, or
            // with a single version, it is cleared.
            if (c <= 1 || c == merged)
                f &= ~flagSufix;
            else
                f |= flagSufix;
            v.SetFlags(f);
            // A version holding both kinds of machine shows the combined REGDB image.
            if ((f & flagReg) && (f & flagDb))
                v.SetImage(QStringLiteral("REGDB"));
            else if (f & flagReg)
                v.SetImage(QStringLiteral("REG"));
            else if (f & flagDb)
                v.SetImage(QStringLiteral("DB"));
            v.SetBackColor(f & flagMerge1   ? QColor(128, 255, 255)
                           : f & flagMerge2 ? QColor(255, 255, 255)
                                            : QColor(241, 239, 226));
            QString col[5];
            // The version column is rebuilt from the node key each time, not from the current
            // text, so repeated passes do not pile up columns.
            col[0] = FixedWidth(VersionFormat(NodeKeyPart(v)), 50);
            // Values 0 to 9 get a leading space so the flag number stays right-aligned in two
            // characters: 3 prints " 3" and 12 prints "12".
            col[1] = FixedWidth((f < 10 && f >= 0 ? QStringLiteral(" ") : QString()) + QString::number(f), 5);
            col[2] = FixedWidth(f & flagDb ? QString() : res().Item(QStringLiteral("NodeFlag.Add")), 20);
            col[3] = FixedWidth(f & flagMerge1 ? res().Item(QStringLiteral("NodeFlag.Merge1")) : QString(), 20);
            col[4] = FixedWidth(f & flagSufix ? res().Item(QStringLiteral("NodeFlag.Sufix")) : QString(), 20);
            // For versions merged into another, the Delete or Ignore label (chosen by flagDb) and
            // the Merge2 label replace the Add, Merge1 and suffix columns.
            if (f & flagMerge2) {
                col[2] = FixedWidth(
                    res().Item(f & flagDb ? QStringLiteral("NodeFlag.Delete") : QStringLiteral("NodeFlag.Ignore")), 20);
                col[3] = FixedWidth(res().Item(QStringLiteral("NodeFlag.Merge2")), 20);
                col[4] = FixedWidth({}, 20);
            }
            // Five columns (50+5+20+20+20 plus four " | " separators, 127 characters) are padded
            // to 210.
            v.SetText(FixedWidth(QStringList(col, col + 5).join(QStringLiteral(" | ")), 210));
        }
    } catch (const std::exception& e) { lib::ShowTrappedError(e, QStringLiteral("NodesSufix")); }
}

// ---- node operations ----------------------------------------------------------------------

void frmMain::NodesExpanded() {
    ui::SSTree& t = *TreeView1;
    try {
        SSNode f = t.Focused();
        if (!f) return;
        NoRedraw off(t);
        const int level = f.Level();
        // The focused node's own state picks the direction. Opening expands every node at its
        // level or above; closing collapses its level and deeper. For example, opening from a
        // version shows all machines but no fields.
        const bool open = !f.Expanded();
        for (int i = 1; i <= t.Count(); ++i) {
            SSNode n = t.Item(i);
            n.SetExpanded(open ? n.Level() <= level : n.Level() < level);
        }
    } catch (const std::exception& e) { lib::ShowTrappedError(e, QStringLiteral("NodesExpanded")); }
}

void frmMain::NodesRemove() {
    ui::SSTree& t = *TreeView1;
    NoRedraw off(t);
    try {
        // Walks the selection from its end because removing a module also drops its selected
        // descendants from the selection.
        for (int i = t.SelectedCount(); i >= 1; --i) {
            if (i > t.SelectedCount()) continue; // removed with an earlier module
            SSNode n = t.SelectedItem(i);
            // Only module nodes are removed; Run walks the tree, so their versions are then left
            // out of the requests.
            if (n.Level() == 1) t.Remove(n);
        }
        StatusSet(res().Msg(QStringLiteral("Msg.Count"), NodesCount()));
    } catch (const std::exception& e) { lib::ShowTrappedError(e, QStringLiteral("NodesRemove")); }
}

void frmMain::NodesMerge(bool all) {
    ui::SSTree& t = *TreeView1;
    NoRedraw off(t);
    try {
        auto clearModule = [&](const QString& moduleKey) {
            for (int i = 1; i <= t.Count(); ++i) {
                SSNode v = t.Item(i);
                if (v.Level() != 2 || !rt::TextEqual(v.Parent().Key(), moduleKey)) continue;
                v.SetFlags(v.Flags() & ~(flagMerge1 | flagMerge2));
            }
            SSNode m = t.Find(moduleKey);
            m.SetFlags(0);
            m.SetValue(QString());
        };
        // Merging all clears every mark first. A single merge clears only the module of the first
        // selected version, so marks on other modules remain.
        if (all) {
            for (int i = 1; i <= t.Count(); ++i) {
                SSNode v = t.Item(i);
                if (v.Level() != 2) continue;
                v.SetFlags(v.Flags() & ~(flagMerge1 | flagMerge2));
                v.Parent().SetFlags(0);
                v.Parent().SetValue(QString());
            }
        } else {
            for (int i = 1; i <= t.SelectedCount(); ++i)
                if (t.SelectedItem(i).Level() == 2) {
                    clearModule(t.SelectedItem(i).Parent().Key());
                    break;
                }
        }
        // Non-version nodes are dropped from the selection from its end, so the indices still to
        // be visited stay valid.
        for (int i = t.SelectedCount(); i >= 1; --i)
            if (t.SelectedItem(i).Level() != 2) t.RemoveSelected(i);
        if (t.SelectedCount() >= 2) {
            QStringList versions;
            for (int i = 1; i <= t.SelectedCount(); ++i) {
                SSNode v = t.SelectedItem(i);
                const QString part = NodeKeyPart(v);
                // The same version part selected twice aborts the merge; the handler below shows
                // the error, and marks set so far stay on their nodes.
                if (versions.contains(part))
                    throw rt::Error(457, QStringLiteral("The version '%1' is selected twice").arg(part),
                                    QStringLiteral("Ulvenor"));
                versions << part;
                SSNode m = v.Parent();
                // The first selected version becomes the merge target, and its machine key goes
                // into the module's Value. After the loop, the module's Flags hold the number of
                // selected versions.
                if (i == 1) {
                    v.SetFlags(v.Flags() | flagMerge1);
                    m.SetValue(v.Value());
                } else
                    v.SetFlags(v.Flags() | flagMerge2);
                m.SetFlags(static_cast<int>(versions.size()));
            }
            if (all) {
                for (int i = 1; i <= t.Count(); ++i) {
                    SSNode m = t.Item(i);
                    if (m.Level() != 1 || m.Children() < 1) continue;
                    QStringList list;
                    for (const QString& part : versions)
                        if (NodeExists(m.Key() + u'\\' + part)) list << m.Key() + u'\\' + part;
                    // Merging all copies the pattern to every module that holds at least two of
                    // the selected versions, the first being the first selected. Selecting 1.2
                    // then 1.5 marks 1.2 as target and 1.5 as merged in a module holding 1.2, 1.5
                    // and 2.0. A module with only 1.5 and 2.0 is skipped.
                    if (list.size() < 2 || !rt::TextEqual(KeyLastPart(list.first()), versions.first())) continue;
                    for (int j = 0; j < list.size(); ++j) {
                        SSNode v = t.Find(list[j]);
                        if (j == 0) {
                            v.SetFlags(v.Flags() | flagMerge1);
                            m.SetValue(v.Value());
                        } else
                            v.SetFlags(v.Flags() | flagMerge2);
                    }
                    m.SetFlags(static_cast<int>(list.size()));
                }
            }
        }
        t.ClearSelection();
        // keep true redraws the labels without resetting the merge counts that were just set.
        NodesSufix(true);
    } catch (const std::exception& e) { lib::ShowTrappedError(e, QStringLiteral("NodesMerge")); }
}

// ---- the run --------------------------------------------------------------------------------

QString frmMain::BackupName(const QString& dbName, const QDateTime& at) {
    clsFso& fso = mdlProperties::GetFso();
    rt::Collection parts = fso.GetFileParts(dbName);
    // Builds "<Filename>_BackUp_<yyyyMMdd_HHmmss>.<Extension>" in the database's own folder; the
    // timestamp is to the second.
    return fso.BuildPath(parts.Item(QStringLiteral("Folder")).ToString(),
                         parts.Item(QStringLiteral("Filename")).ToString() + QStringLiteral("_BackUp_") +
                             at.toString(QStringLiteral("yyyyMMdd_HHmmss")) + u'.' +
                             parts.Item(QStringLiteral("Extension")).ToString());
}

bool frmMain::BackupDatabase(const QString& dbName, const QString& target) {
    const QString src = fs::HostPath(dbName);
    const QString dst = fs::HostPath(target);
    // The copy is first written to a side file and renamed only after it checks out, so a failed
    // copy never takes the backup's name.
    const QString tmp = dst + QStringLiteral(".ncsuite-tmp");
    QString why;
    sqlite3* from = nullptr;
    sqlite3* to = nullptr;
    qint64 expected = -1;
    // Each step runs only if the one before succeeded, so why holds the first failure. Both
    // handles are closed below on every path.
    if (src.isEmpty() || dst.isEmpty() || !QFileInfo(src).isFile())
        why = QStringLiteral("The database '%1' does not exist").arg(dbName);
    else if (sqlite3_open_v2(src.toUtf8().constData(), &from, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
        why = QString::fromUtf8(sqlite3_errmsg(from));
    else {
        // Any leftover side file is removed so the backup writes into a fresh database.
        QFile::remove(tmp);
        // Waits up to 5000 ms for other connections to release the source before the copy fails as
        // busy.
        sqlite3_busy_timeout(from, 5000);
        if (sqlite3_open_v2(tmp.toUtf8().constData(), &to, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK)
            why = QString::fromUtf8(sqlite3_errmsg(to));
        else {
            // One step: the source stays read-locked for the whole copy, so
            // no other program's write can tear it.
            sqlite3_backup* b = sqlite3_backup_init(to, "main", from, "main");
            if (!b)
                why = QString::fromUtf8(sqlite3_errmsg(to));
            else {
                const int rc = sqlite3_backup_step(b, -1);
                // The page count is read before sqlite3_backup_finish, which frees the backup
                // object.
                const qint64 pages = sqlite3_backup_pagecount(b);
                sqlite3_backup_finish(b);
                if (rc != SQLITE_DONE)
                    why = QString::fromUtf8(sqlite3_errstr(rc));
                else {
                    sqlite3_stmt* st = nullptr;
                    qint64 pageSize = 0;
                    if (sqlite3_prepare_v2(to, "PRAGMA page_size", -1, &st, nullptr) == SQLITE_OK &&
                        sqlite3_step(st) == SQLITE_ROW)
                        pageSize = sqlite3_column_int64(st, 0);
                    sqlite3_finalize(st);
                    // Expected file size is the copied pages times the destination page size: 120
                    // pages of 4096 bytes must give 491,520 bytes. A failed page-size query leaves
                    // 0, which the size check below rejects.
                    expected = pages * pageSize;
                }
            }
        }
    }
    if (to) sqlite3_close(to);
    if (from) sqlite3_close(from);
    if (why.isEmpty() && (expected <= 0 || QFileInfo(tmp).size() != expected))
        why = QStringLiteral("The copy '%1' does not match the database's size").arg(target);
    if (why.isEmpty()) {
        // QFile::rename does not overwrite an existing file, so the old target has to be removed
        // first.
        QFile::remove(dst); // a backup of the same second is replaced
        if (!QFile::rename(tmp, dst)) why = QStringLiteral("The copy '%1' could not be written").arg(target);
    }
    if (!why.isEmpty()) {
        QFile::remove(tmp);
        lib::ShowTrappedError(rt::Error(75, why, QStringLiteral("Ulvenor")), QStringLiteral("Run"));
        return false;
    }
    return true;
}

void frmMain::Run() {
    ui::SSTree& t = *TreeView1;
    try {
        std::vector<mdlMachine::UpdateRequest> requests;
        QHash<QString, int> seen;
        for (int i = 1; i <= t.Count(); ++i) {
            SSNode m = t.Item(i);
            if (m.Level() != 1) continue;
            std::vector<SSNode> versions;
            for (int j = 1; j <= t.Count(); ++j) {
                SSNode v = t.Item(j);
                if (v.Level() != 2 || !rt::TextEqual(v.Parent().Key(), m.Key())) continue;
                // The merge target is moved to the front, so each module's target is updated
                // before the versions merged into it.
                if ((v.Flags() & flagMerge1) && !versions.empty())
                    versions.insert(versions.begin(), v);
                else
                    versions.push_back(v);
            }
            for (const SSNode& v : versions) {
                mdlMachine::UpdateRequest r;
                // The update key is the last part of the machine key that NodesSufix stored on the
                // version. keyMerge comes from the key NodesMerge stored on the module, and is
                // empty for unmerged modules.
                r.key = KeyLastPart(v.Value().toString());
                r.flag = v.Flags();
                r.keyMerge = KeyLastPart(m.Value().toString());
                const QString k = rt::TextKey(r.key);
                // Requests are de-duplicated by rt::TextKey of the key: a later request replaces
                // an earlier one but keeps its position.
                if (seen.contains(k))
                    requests[seen[k]] = r;
                else {
                    seen.insert(k, static_cast<int>(requests.size()));
                    requests.push_back(r);
                }
            }
        }
        if (requests.empty()) return;
        const QString db = mdlMachine::Program().dbName;
        const QString backup = BackupName(db, QDateTime::currentDateTime());
        const int answer =
            rt::MsgBox(res().Msg(QStringLiteral("Msg.DbBackup"), db, backup),
                       rt::vbYesNoCancel | rt::vbQuestion | rt::vbDefaultButton2, res().Item(QStringLiteral("Msg.Question")));
        // Cancel stops everything, No runs without a backup, and Yes runs only if the backup
        // succeeds. The second button is the default.
        if (answer == rt::vbCancel) return;
        if (answer == rt::vbYes) {
            // Idle connections are closed before the database file is copied.
            dao::CloseIdleConnections();
            if (!BackupDatabase(db, backup)) return;
        }
        ProgressInit(static_cast<int>(requests.size()));
        for (const mdlMachine::UpdateRequest& r : requests) {
            const mdlMachine::Entry& e = dic_.Item(r.key);
            ProgressStep(e.Value(QStringLiteral("Modul")) + QStringLiteral(" (") + e.Value(QStringLiteral("Version")) + u')', -1);
            // The first failed update stops the run and leaves the progress bar showing;
            // CommandClick still reloads afterwards.
            if (!mdlMachine::MachineUpdate(dic_, r)) return;
        }
        ProgressInit(0);
    } catch (const std::exception& e) { lib::ShowTrappedError(e, QStringLiteral("Run")); }
}

void frmMain::ProgressInit(int maximum) {
    try {
        ui::DsCommand* c = DockStudio1->FindCommand(QStringLiteral("Progress"));
        if (!c) return;
        if (auto* bar = DockStudio1->findChild<QProgressBar*>(QStringLiteral("Progress"))) {
            // The bar gets at least 40 pixels, or two thirds of the studio's width: 600 at a width
            // of 900. A maximum of 0 hides it.
            bar->setFixedWidth(std::max(40, DockStudio1->width() * 2 / 3));
            bar->setVisible(maximum != 0);
            bar->setFormat(QString());
            bar->setTextVisible(true);
        }
        c->SetText({});
        c->SetValue(0);
        c->SetMax(maximum);
    } catch (...) {}
}

void frmMain::ProgressStep(const QString& text, int value) {
    try {
        ui::DsCommand* c = DockStudio1->FindCommand(QStringLiteral("Progress"));
        if (!c) return;
        c->SetText(text);
        if (auto* bar = DockStudio1->findChild<QProgressBar*>(QStringLiteral("Progress"))) bar->setFormat(text);
        // -1 advances by one and wraps to 0 past the maximum (with maximum 3, value 3 goes to 0);
        // any other value is applied only if it does not exceed the maximum.
        if (value == -1)
            c->SetValue(c->Value() + 1 > c->Max() ? 0 : c->Value() + 1);
        else if (value <= c->Max())
            c->SetValue(value);
    } catch (...) {}
}

// ---- closing ---------------------------------------------------------------------------------

void frmMain::Form_QueryUnload(int&, int) {
    try {
        help::CloseAll();
    } catch (...) {}
}

void frmMain::Form_Unload(int&) {
    try {
        // A reset deletes the layout files and skips saving. Otherwise, the bars and window
        // position are saved only when the layout folder exists or can be created.
        if (resetLayout_)
            mdlMain::DeleteLayoutFiles();
        else if (!layoutPath_.isEmpty() && mdlProperties::GetFso().CreateFolder(layoutPath_, true)) {
            mdlDockStudioXP::IDsXpCommandBarSave(*DockStudio1);
            mdlForm::SaveFormPosition(*this);
        }
    } catch (const std::exception& e) { lib::ShowTrappedError(e, QStringLiteral("Form_Unload")); }
    // The picture clip is released even when saving failed, because the catch ends before this
    // line.
    pic_.reset();
}

} // namespace machines
