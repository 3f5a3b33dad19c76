/*
 * Shows the key=value entries of one INI file in a two-column grid and hands back the entry the
 * user confirms. SetFile turns a backslash pattern into the first matching entry, and Form_Load
 * then sets the caption, restores position and layout, fills the grid through IniFileLoad and
 * preselects the row whose Key equals value_. The first button and a double-click copy the current
 * Key into value_ and set retVal_ to -1, while the second button only unloads. The filling_ flag,
 * shared by IniFileLoad and the RowColChange handler, keeps rows made current during filling out
 * of the selection.
 */
#include "addins/erpfile/frmErpIni.h"

#include <QDir>
#include <QFile>
#include <algorithm>

#include "lib/TrappedError.h"
#include "lib/clsFso.h"
#include "lib/clsResStrs.h"
#include "lib/mdlForm.h"
#include "lib/mdlProperties.h"
#include "lib/mdlPropertiesAddIn.h"
#include "lib/mdlSSDataWidgets.h"
#include "platform/fs/HostPath.h"
#include "platform/rt/Error.h"
#include "platform/rt/Text.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Grid.h"

namespace Dornik {

frmErpIni::frmErpIni(QWidget* owner) : ui::Form(QStringLiteral("frmErpIni"), owner) {
    SSDBGrid1 = new ui::SSDBGrid(this, QStringLiteral("SSDBGrid1"));
    SSDBGrid1->SetDataMode(ui::ssDataModeAddItem);
    for (int i = 0; i < 2; ++i) {
        Command1[i] = new ui::CommandButton(this, QStringLiteral("Command1"), i);
        QObject::connect(Command1[i], &QPushButton::clicked, this, [this, i] { Command1_Click(i); });
    }
    Command1[0]->SetDefault(true);
    Command1[1]->SetCancel(true);
    QObject::connect(SSDBGrid1, &ui::SSDBGrid::DblClick, this, [this] { Command1_Click(0); });
    // Whenever the user moves to a row, its bookmark joins the selection so the current row shows
    // as chosen; this is skipped while IniFileLoad sets rows.
    QObject::connect(SSDBGrid1, &ui::SSDBGrid::RowColChange, this, [this](const rt::Variant&, int) {
        if (filling_) return;
        try {
            const rt::Variant bm = SSDBGrid1->Bookmark();
            if (!bm.IsEmpty() && !SSDBGrid1->SelBookmarks().Contains(bm)) SSDBGrid1->SelBookmarks().Add(bm);
        } catch (...) {}
    });
    resize(520, 420);
}

void frmErpIni::SetFile(const QString& pattern) {
    // For "D:\ini\*.ini", folder is "D:\ini\" and name "*.ini"; without a backslash, at is -1,
    // folder is empty, the whole pattern is the name and the search runs in ".".
    const int at = pattern.lastIndexOf(QLatin1Char('\\'));
    const QString folder = at >= 0 ? pattern.left(at + 1) : QString();
    const QString name = pattern.mid(at + 1);
    file_.clear();
    const QString host = folder.isEmpty() ? QStringLiteral(".") : fs::HostPath(folder);
    QDir dir(host);
    const QStringList found =
        dir.entryList({name}, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
    // The first match in case-insensitive name order wins, and file_ keeps the pattern's folder
    // form rather than the host path; with no match file_ stays empty and the grid later comes up
    // empty.
    if (!found.isEmpty()) file_ = folder + found.first();
}

void frmErpIni::Form_Load() {
    try {
        clsResStrs& res = clsResStrs::Shared();
        SetCaption(res.Msg(QStringLiteral("2925"), file_));
        Command1[0]->SetCaption(res.Item(QStringLiteral("62")));
        Command1[1]->SetCaption(res.Item(QStringLiteral("63")));
        mdlForm::LoadFormPosition(*this);
        IniFileLoad();
        mdlSSDataWidgets::SSDBGridLayoutLoad(*SSDBGrid1, mdlSSDataWidgets::AddInLayout(*SSDBGrid1, mdlProperties::GetIniFile()));
        SSDBGridFindRow(value_, QStringLiteral("Key"));
    } catch (const std::exception& e) { lib::ShowTrappedError(e, QStringLiteral("Form_Load")); }
    Form_Resize();
}

void frmErpIni::IniFileLoad() {
    SSDBGrid1->SetRedraw(false);
    SSDBGrid1->RemoveAll();
    SSDBGrid1->Columns().RemoveAll();
    clsResStrs& res = clsResStrs::Shared();
    ui::Column& k = SSDBGrid1->Columns().Add();
    k.SetName(QStringLiteral("Key"));
    k.SetCaption(res.Item(QStringLiteral("2926")));
    k.SetWidth(3000);
    ui::Column& v = SSDBGrid1->Columns().Add();
    v.SetName(QStringLiteral("Val"));
    v.SetCaption(res.Item(QStringLiteral("2927")));
    v.SetWidth(3600);
    k.SetLocked(true);
    v.SetLocked(true);
    std::vector<std::pair<QString, QString>> rows;
    if (!file_.isEmpty() && mdlProperties::GetFso().FileExists(file_)) {
        QFile f(fs::HostPath(file_));
        // An open failure is raised here and ends up in Form_Load's handler, which leaves the grid
        // with its columns but no rows.
        if (!f.open(QIODevice::ReadOnly)) rt::Raise(rt::errPermissionDenied, QStringLiteral("Permission denied: %1").arg(file_));
        const QString text = rt::FromAnsi(f.readAll());
        QString section;
        for (QString line : text.split(QLatin1Char('\n'))) {
            if (line.endsWith(QLatin1Char('\r'))) line.chop(1);
            // Blanks only: tabs stay.
            while (line.startsWith(QLatin1Char(' '))) line.remove(0, 1);
            while (line.endsWith(QLatin1Char(' '))) line.chop(1);
            if (line.isEmpty()) continue;
            // A header line is kept whole, brackets included, so "Port" under "[Com]" becomes
            // "[Com]Port"; entries before any header get the bare key.
            if (line.startsWith(QLatin1Char('['))) {
                section = line;
                continue;
            }
            // Splitting at the first '=' turns "a=b=c" into key "a" and value "b=c"; blanks around
            // '=' stay, lines without '=' are dropped, and duplicate keys all get a row.
            const int eq = line.indexOf(QLatin1Char('='));
            if (eq < 0) continue;
            rows.emplace_back(section + line.left(eq), line.mid(eq + 1));
        }
    }
    // Stable, by character code: upper case before lower case, equal texts keep their order.
    std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    // Cell by cell, so that a TAB in a value stays in its cell.
    filling_ = true;
    // The guard clears filling_ even when a grid call throws part-way through the loop.
    struct Filled {
        bool& f;
        ~Filled() { f = false; }
    } filled{filling_};
    for (const auto& r : rows) {
        SSDBGrid1->AddItem(QString());
        // The new row is made current so that the column SetValue calls write into it, and Update
        // commits them.
        SSDBGrid1->SetRow(SSDBGrid1->Rows() - 1);
        k.SetValue(r.first);
        v.SetValue(r.second);
        SSDBGrid1->Update();
    }
    // The first row becomes current and the selection is cleared, so nothing looks chosen until
    // SSDBGridFindRow runs.
    if (SSDBGrid1->Rows() > 0) SSDBGrid1->SetRow(0);
    SSDBGrid1->SelBookmarks().RemoveAll();
    SSDBGrid1->SetRedraw(true);
}

// The first row whose cell in the named column equals text under TextEqual becomes current;
// without a match the current row stays, and either way that row is added to the selection; errors
// such as a missing column are swallowed.
void frmErpIni::SSDBGridFindRow(const QString& text, const QString& column) {
    try {
        ui::Column& c = SSDBGrid1->Columns()[column];
        for (int i = 0; i < SSDBGrid1->Rows(); ++i) {
            const rt::Variant bm = SSDBGrid1->RowBookmark(i);
            if (rt::TextEqual(c.CellText(bm), text)) {
                SSDBGrid1->SetBookmark(bm);
                break;
            }
        }
        const rt::Variant bm = SSDBGrid1->Bookmark();
        if (!bm.IsEmpty() && !SSDBGrid1->SelBookmarks().Contains(bm)) SSDBGrid1->SelBookmarks().Add(bm);
    } catch (...) {}
}

void frmErpIni::Command1_Click(int index) {
    try {
        // A choice needs at least one row and a current row; -1 is what callers test as confirmed,
        // so cancelling or an empty grid leaves retVal_ 0 and value_ as given.
        if (index == 0 && SSDBGrid1->Rows() > 0 && SSDBGrid1->Row() >= 0) {
            value_ = SSDBGrid1->Columns()[QStringLiteral("Key")].Text();
            retVal_ = -1;
        }
        Unload();
    } catch (const std::exception& e) { lib::ShowTrappedError(e, QStringLiteral("Command1_Click")); }
}

void frmErpIni::Form_Resize() {
    try {
        const int w = width(), h = height();
        const int bh = 30;
        SSDBGrid1->setGeometry(0, 0, w, h - bh);
        // The grid fills everything above a 30-pixel strip; w - w / 2 gives the second button the
        // odd pixel, e.g. w = 521 makes them 260 and 261 wide.
        Command1[0]->setGeometry(0, h - bh, w / 2, bh);
        Command1[1]->setGeometry(w / 2, h - bh, w - w / 2, bh);
    } catch (...) {}
}

void frmErpIni::Form_Unload(int&) {
    try {
        mdlForm::SaveFormPosition(*this);
        // Saves to the same add-in layout entry that Form_Load read.
        mdlSSDataWidgets::SSDBGridLayoutSave(*SSDBGrid1, mdlSSDataWidgets::AddInLayout(*SSDBGrid1, mdlProperties::GetIniFile()));
    } catch (const std::exception& e) { lib::ShowTrappedError(e, QStringLiteral("Form_Unload")); }
}

} // namespace Dornik
