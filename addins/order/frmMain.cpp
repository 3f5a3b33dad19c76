/*
 * Brekkon's order window lists one program file for each job selected in the host grid and
 * proposes the next free output file name. Form_Load restores the extension, output folder, prefix
 * and digit count from the user ini file, then runs LoadNcFiles and GetNewNcFileName in that
 * order. The user can reorder the list by dragging and remove an entry with Delete. OK writes an
 * order file naming the output file and the listed paths, then starts the generator, and closes
 * with RetVal true only when the generator succeeds. Command1(3) shows or hides rows 0–2, and
 * Form_Resize moves row 3 and the tree to match. Form_Unload saves the same four settings and the
 * window position.
 */
#include "addins/order/frmMain.h"

#include <QDir>
#include <QFileInfo>
#include <QScrollBar>
#include <algorithm>

#include "addins/order/mdlOrderFile.h"
#include "addins/order/mdlWinApi.h"
#include "lib/ClsFiles.h"
#include "lib/IFace.h"
#include "lib/TrappedError.h"
#include "lib/clsFso.h"
#include "lib/clsResStrs.h"
#include "lib/clsRsData.h"
#include "lib/mdlBrowseForFolder.h"
#include "lib/mdlForm.h"
#include "lib/mdlIniFile.h"
#include "lib/mdlProperties.h"
#include "platform/com/Dispatch.h"
#include "platform/fs/HostPath.h"
#include "platform/fs/Platform.h"
#include "platform/rt/Error.h"
#include "platform/ui/Twips.h"
#include "platform/rt/Prompter.h"
#include "platform/rt/Text.h"
#include "platform/ui/Controls.h"

namespace Brekkon {

namespace {

const QString kSection = QStringLiteral("frmMain");
// The same keys serve load and unload. The fourth stores Combo1's list index, not its text.
const QString kKeys[4] = {QStringLiteral("Text1(0).Text"), QStringLiteral("Text1(1).Text"), QStringLiteral("Text1(2).Text"),
                          QStringLiteral("Combo1.ListIndex")};

// Twips of the design; the window is larger than the designer's so that
// the tree shows a useful number of programs.
constexpr double kM = 120, kRowH = 345, kLabelW = 1455, kTextLeft = 1560;
// The rows lie 450 twips apart; row 3 moves to row 0's top while the options are hidden.
constexpr double kRowTop[4] = {120, 570, 1020, 1470};

// Sets a control's position and size in twips.
void place(ui::Control* c, double left, double top, double width, double height) {
    c->SetLeft(left);
    c->SetTop(top);
    c->SetWidth(width);
    c->SetHeight(height);
}

// The wildcard test of the file list: "*" any text, "?" one character.
bool wildMatch(QStringView text, QStringView pattern) {
    // star remembers the last '*' seen and mark the text position it stands for. On a mismatch the
    // star takes one more character and matching resumes after it. For "ab.nc" against "*.nc", '.'
    // fails at 'a' and at 'b', then matches at index 2, and ".nc" ends both strings. Comparison is
    // case-sensitive, so callers lower both sides.
    qsizetype t = 0, p = 0, star = -1, mark = 0;
    while (t < text.size()) {
        if (p < pattern.size() && (pattern[p] == u'?' || pattern[p] == text[t])) {
            ++t;
            ++p;
        } else if (p < pattern.size() && pattern[p] == u'*') {
            star = p++;
            mark = t;
        } else if (star >= 0) {
            p = star + 1;
            t = ++mark;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == u'*') ++p;
    return p == pattern.size();
}

bool allDigits(QStringView s) {
    // An empty string does not count as digits.
    return !s.isEmpty() && std::all_of(s.begin(), s.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

clsResStrs& res() { return clsResStrs::Shared(); }

} // namespace

// Builds four rows of label, text box and button, together with the digit combo, the program tree
// and OK/Cancel, all placed in twips.
frmMain::frmMain() : ui::Form(QStringLiteral("frmMain")) {
    for (int i = 0; i < 4; ++i) {
        Label1[i] = new ui::Label(this, QStringLiteral("Label1"), i);
        Text1[i] = new ui::TextBox(this, QStringLiteral("Text1"), i);
        Command1[i] = new ui::CommandButton(this, QStringLiteral("Command1"), i);
        // Command1(3) toggles the options and starts as ">>", matching the hidden state Form_Load
        // sets.
        Command1[i]->SetCaption(i == 3 ? QStringLiteral(">>") : QStringLiteral("..."));
        Label1[i]->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        // Each button is routed to Command1_Click with its row index.
        QObject::connect(Command1[i], &QPushButton::clicked, this, [this, i] { Command1_Click(i); });
    }
    // Index -1 marks a single control, not part of a control array.
    Combo1 = new ui::ComboBox(this, QStringLiteral("Combo1"), -1, ui::vbComboDropdownList);
    SSTree1 = new ui::SSTree(this, QStringLiteral("SSTree1"));
    OKButton = new ui::CommandButton(this, QStringLiteral("OKButton"));
    OKButton->SetCaption(QStringLiteral("OK"));
    OKButton->SetDefault(true);
    CancelButton = new ui::CommandButton(this, QStringLiteral("CancelButton"));
    CancelButton->SetCaption(QStringLiteral("Abbrechen"));
    CancelButton->SetCancel(true);
    QObject::connect(OKButton, &QPushButton::clicked, this, [this] { OKButton_Click(); });
    QObject::connect(CancelButton, &QPushButton::clicked, this, [this] { CancelButton_Click(); });

    for (int i = 0; i < 4; ++i) {
        place(Label1[i], kM, kRowTop[i], kLabelW, kRowH);
        // Row 1 holds the folder and is wider; Form_Resize later stretches it up to the buttons.
        place(Text1[i], kTextLeft, kRowTop[i], i == 1 ? 3015 : 975, kRowH);
        place(Command1[i], 4440, kRowTop[i], 495, kRowH);
    }
    place(Combo1, 2640, kRowTop[2], 630, kRowH);
    place(SSTree1, kM, kRowTop[3] + kRowH + kM, 4815, 3375);
    place(OKButton, kM, 5040, 1215, 375);
    place(CancelButton, 1560, 5040, 1215, 375);

    SSTree1->SetDragEnabled(true);
    SSTree1->setRootIsDecorated(false); // a flat list of programs
    QObject::connect(SSTree1, &ui::SSTree::MouseDown, this,
                     [this](int button, int, QPoint at) { SSTree1_MouseDown(button, at); });
    QObject::connect(SSTree1, &ui::SSTree::DragOver, this,
                     [this](ui::SSNode, ui::SSNode target, QPoint, int*) { SSTree1_DragOver(target); });
    QObject::connect(SSTree1, &ui::SSTree::DragDrop, this,
                     [this](ui::SSNode source, ui::SSNode target, QPoint) { SSTree1_DragDrop(source, target); });
    // The key code is passed by pointer, so the handler can set it to 0.
    QObject::connect(SSTree1, &ui::SSTree::KeyDown, this, [this](int* code, int) { SSTree1_KeyDown(*code); });

    resize(ui::TwipsToPixels(6600), ui::TwipsToPixels(6900));
    setMinimumSize(ui::TwipsToPixels(5040), ui::TwipsToPixels(4200));
}

// ---- load, layout, unload ------------------------------------------------------------

void frmMain::Form_Load() {
    try {
        // The design tops of rows 0 and 3 are taken before anything moves, since Form_Resize
        // places row 3 at one of them.
        topRow0_ = Label1[0]->Top();
        topRow3_ = Label1[3]->Top();
        // Options start hidden and are shown only when no user ini file exists yet.
        showOptions(false);
        res().Load(mdlProperties::GetResourceFile());
        mdlForm::TranslateForm(*this);
        Combo1->Clear();
        // The list holds "1" to "9", the digit counts for the proposed name.
        for (int i = 1; i <= 9; ++i) Combo1->AddItem(QString::number(i));
        Combo1->SetListIndex(-1); // the list's first item is not a choice yet
        const QString layout = mdlProperties::GetUserIniFile();
        if (mdlProperties::GetFso().FileExists(layout)) {
            for (int i = 0; i < 3; ++i) Text1[i]->SetText(mdlIniFile::ReadIni(layout, kSection, kKeys[i]));
            Combo1->SetListIndex(rt::RoundToInt(rt::Val(mdlIniFile::ReadIni(layout, kSection, kKeys[3]))));
        } else {
            showOptions(true);
        }
        // Defaults fill any setting left empty: extension "lst", the Temp folder, prefix "A" and
        // list index 1, which is two digits.
        if (Text1[0]->Text().isEmpty()) Text1[0]->SetText(QStringLiteral("lst"));
        if (Text1[1]->Text().isEmpty()) Text1[1]->SetText(fs::Environ(QStringLiteral("Temp")));
        if (Text1[2]->Text().isEmpty()) Text1[2]->SetText(QStringLiteral("A"));
        if (Combo1->ListIndex() < 0) Combo1->SetListIndex(1);
        mdlForm::LoadFormPosition(*this);
        // The list is loaded first, then the name is proposed.
        LoadNcFiles();
        GetNewNcFileName();
    } catch (const std::exception& e) { lib::ShowTrappedError(e, QStringLiteral("Form_Load")); }
}

void frmMain::Form_Resize() {
    // Each step runs on its own and swallows its errors, so one failed step does not stop the
    // later ones.
    const double w = ScaleWidth(), h = ScaleHeight();
    auto step = [](auto&& f) {
        try {
            f();
        } catch (...) {}
    };
    step([&] {
        // Buttons align to the right edge with a margin of kM.
        const double left = w - (Command1[0]->Width() + kM);
        for (ui::CommandButton* b : Command1) b->SetLeft(left);
    });
    step([&] { Text1[1]->SetWidth(Command1[0]->Left() - (Text1[1]->Left() + kM)); });
    step([&] {
        // While the options are hidden, row 3 takes row 0's place at the top.
        const double top = optionsShown_ ? topRow3_ : topRow0_;
        Label1[3]->SetTop(top);
        Text1[3]->SetTop(top);
        Command1[3]->SetTop(top);
    });
    step([&] {
        // The tree fills from below row 3 down to just above the OK row.
        SSTree1->SetTop(Label1[3]->Top() + Label1[3]->Height() + kM);
        SSTree1->SetWidth(w - 2 * kM);
        SSTree1->SetHeight(h - (SSTree1->Top() + OKButton->Height() + 2 * kM));
    });
    step([&] {
        OKButton->SetTop(h - (OKButton->Height() + kM));
        CancelButton->SetTop(OKButton->Top());
    });
}

// Settings are written even after a cancel, so the next Form_Load restores them.
void frmMain::Form_Unload(int&) {
    try {
        mdlForm::SaveFormPosition(*this);
        const QString layout = mdlProperties::GetUserIniFile();
        for (int i = 0; i < 3; ++i) mdlIniFile::WriteIni(layout, kSection, kKeys[i], Text1[i]->Text());
        mdlIniFile::WriteIni(layout, kSection, kKeys[3], QString::number(Combo1->ListIndex()));
    } catch (const std::exception& e) { lib::ShowTrappedError(e, QStringLiteral("Form_Unload")); }
}

// Only rows 0–2 and the combo change visibility; row 3 stays visible and shows the button caption
// for the other state.
void frmMain::showOptions(bool on) {
    optionsShown_ = on;
    for (int i = 0; i < 3; ++i) {
        Label1[i]->setVisible(on);
        Text1[i]->setVisible(on);
        Command1[i]->setVisible(on);
    }
    Combo1->setVisible(on);
    Command1[3]->SetCaption(on ? QStringLiteral("<<") : QStringLiteral(">>"));
}

// ---- buttons -------------------------------------------------------------------------

void frmMain::Command1_Click(int index) {
    try {
        switch (index) {
        case 0:
            LoadNcFiles();
            GetNewNcFileName();
            break;
        case 1: {
            const QString folder = mdlBrowseForFolder::BrowseForFolder(Label1[1]->Caption(), Text1[1]->Text());
            if (!folder.isEmpty()) {
                Text1[1]->SetText(folder);
                GetNewNcFileName();
            }
            break;
        }
        case 2: GetNewNcFileName(); break;
        case 3:
            showOptions(!optionsShown_);
            Form_Resize();
            break;
        default: break;
        }
    } catch (const std::exception& e) { lib::ShowTrappedError(e, QStringLiteral("Command1_Click")); }
}

void frmMain::CancelButton_Click() {
    try {
        retVal_ = false;
        Unload();
    } catch (const std::exception& e) { lib::ShowTrappedError(e, QStringLiteral("CancelButton_Click")); }
}

void frmMain::OKButton_Click() {
    const QString ext = Text1[0]->Text().trimmed();
    const QString folder = Text1[1]->Text().trimmed();
    const QString name = Text1[3]->Text().trimmed();
    const int n = SSTree1->Count();
    // Any empty setting or an empty list stops here with an information box, before any file is
    // written.
    if (ext.isEmpty() || folder.isEmpty() || name.isEmpty() || n == 0) {
        rt::MsgBox(res().Msg(QStringLiteral("MSG(CheckParameter)")), rt::vbInformation | rt::vbOKOnly,
                   res().Msg(QStringLiteral("MSG(Information)")));
        return;
    }
    QString path;
    try {
        path = mdlOrderFile::GetOrderFilePath();
        clsFso& fso = mdlProperties::GetFso();
        if (!fso.FolderExists(folder)) {
            fso.CreateFolder(folder, true);
            // Creation is checked again, and a folder still missing raises errPathNotFound.
            if (!fso.FolderExists(folder))
                rt::Raise(rt::errPathNotFound, QStringLiteral("Cannot create the output folder %1").arg(folder));
        }
        QStringList programs;
        // Tree items are 1-based, and each item's value holds the full path added by addEntry.
        for (int i = 1; i <= n; ++i) programs << SSTree1->Item(i).Value().toString();
        // The output file is name.ext inside the output folder, for example A13.lst.
        mdlOrderFile::WriteOrderFile(path, fso.BuildPath(folder, name + u'.' + ext), programs);
    } catch (const std::exception& e) {
        lib::ShowTrappedError(e, QStringLiteral("OKButton_Click"));
        return;
    }
    bool boxShown = false;
    // RunGenerate reports whether it already showed its own box, so a second message appears only
    // when it did not.
    if (mdlWinApi::RunGenerate(path, &boxShown)) {
        retVal_ = true;
        Unload();
    } else if (!boxShown) {
        // The generator refused the order: say so, the user may change it and try again.
        rt::MsgBox(res().Msg(QStringLiteral("MSG(GenerateFailed)"), path), rt::vbExclamation | rt::vbOKOnly,
                   res().Msg(QStringLiteral("MSG(Information)")));
    }
}

// ---- the program list ----------------------------------------------------------------

void frmMain::addEntry(const QString& path) {
    // Keys E1, E2… come from a counter that is never reset, so they stay distinct across reloads.
    // The text is the file name and the value the full path.
    ui::SSNode node = SSTree1->Add(QString(), QStringLiteral("E%1").arg(++nextKey_), mdlProperties::GetFso().GetFileName(path));
    node.SetValue(path);
}

void frmMain::LoadNcFiles() {
    ui::BusyPointer busy(*this);
    try {
        // Each job's files are searched to this depth of subfolders.
        const int32_t depth = mdlProperties::GetSubFolderCount();
        // For an extension "LST" the pattern becomes "*.lst"; names are lowered too, so the match
        // ignores case.
        const QString pattern = (QStringLiteral("*.") + Text1[0]->Text()).toLower();
        SSTree1->Clear();
        const rt::Variant grid = addin::AddInState().SSDBGrid;
        const rt::Variant sel = com::Get(grid, QStringLiteral("SelBookmarks"));
        // A grid with rows but no selection gets its current row selected, but only in DataMode 0
        // or 2, so the current job is still listed.
        if (com::Get(grid, QStringLiteral("Rows")).ToLong() > 0 && com::Get(sel, QStringLiteral("Count")).ToLong() == 0) {
            const int mode = com::Get(grid, QStringLiteral("DataMode")).ToLong();
            if (mode == 0 || mode == 2) com::Call(sel, QStringLiteral("Add"), {com::Get(grid, QStringLiteral("Bookmark"))});
        }
        const int count = com::Get(sel, QStringLiteral("Count")).ToLong();
        // With nothing selected the list stays empty.
        if (count == 0) return;
        const rt::Variant column = com::Get(grid, QStringLiteral("Columns"), {QStringLiteral("filename")});
        const QString db = mdlProperties::GetDbNameCurrent();
        clsRsData::Batch batch;
        SSTree1->SetRedraw(false);
        // Redraw is switched back on when this guard goes out of scope, whether the loop ends or
        // throws.
        struct RedrawOn {
            ui::SSTree* t;
            ~RedrawOn() { t->SetRedraw(true); }
        } redrawOn{SSTree1};
        for (int i = 0; i < count; ++i) {
            const rt::Variant bm = com::Get(grid, QStringLiteral("SelBookmarks"), {rt::Variant(i)});
            // The job is the text of the filename cell in the selected row.
            const QString job = com::Call(column, QStringLiteral("CellText"), {bm}).ToString();
            clsRsData rs;
            rs.Initialize(db, job, QString());
            ClsFiles files;
            files.Initialize(rs, depth);
            for (const clsFilePtr& f : files) {
                const QString path = f->FullFile();
                if (wildMatch(mdlProperties::GetFso().GetFileName(path).toLower(), pattern)) {
                    addEntry(path);
                    // Only the first matching file of each job is listed.
                    break;
                }
            }
        }
    } catch (const std::exception& e) { lib::ShowTrappedError(e, QStringLiteral("LoadNcFiles")); }
}

void frmMain::GetNewNcFileName() {
    try {
        const QString ext = Text1[0]->Text().trimmed();
        const QString folder = Text1[1]->Text().trimmed();
        const QString prefix = Text1[2]->Text().trimmed();
        // The digit count n is taken from the combo's text.
        int n = rt::RoundToInt(rt::Val(Combo1->Text()));
        if (ext.isEmpty() || folder.isEmpty() || prefix.isEmpty() || n <= 0) {
            // Any missing input clears the proposed name.
            Text1[3]->SetText(QString());
            return;
        }
        const QString host = fs::HostPath(folder);
        QStringList names;
        // A missing output folder leaves names empty, so numbering starts at 1.
        if (!host.isEmpty() && QFileInfo(host).isDir()) {
            QDir dir(host);
            if (!QFileInfo(host).isReadable() || !QFileInfo(host).isExecutable())
                rt::Raise(rt::errPathFileAccess, QStringLiteral("Path/File access error: %1").arg(folder));
            names = dir.entryList(QDir::Files | QDir::Hidden | QDir::System);
        }
        const QString pre = prefix.toLower(), tail = u'.' + ext.toLower();
        qint64 last = 0;
        for (;;) {
            bool found = false;
            qint64 highest = 0;
            for (const QString& file : names) {
                const QString f = file.toLower();
                // Only names of exactly prefix, n characters and .ext qualify. For prefix "A", n=2
                // and ext "lst", both a07.lst and A12.LST count, and the highest is 12.
                if (f.size() != pre.size() + n + tail.size() || !f.startsWith(pre) || !f.endsWith(tail)) continue;
                const QStringView digits = QStringView(f).mid(pre.size(), n);
                if (!allDigits(digits)) continue;
                found = true;
                highest = std::max(highest, digits.toLongLong());
            }
            last = found ? highest : 0;
            // All nines: the numbers of this width are used up, go one wider.
            if (found && QString::number(last) == QString(n, u'9')) {
                ++n;
                continue;
            }
            break;
        }
        // The number is zero-padded to n digits, so 12 gives A13 and 0 with n=3 gives A001.
        Text1[3]->SetText(prefix + QStringLiteral("%1").arg(last + 1, n, 10, QLatin1Char('0')));
    } catch (const std::exception& e) { lib::ShowTrappedError(e, QStringLiteral("GetNewNcFileName")); }
}

// ---- tree events ---------------------------------------------------------------------

ui::SSNode frmMain::selectedEntry() const { return SSTree1->SelectedCount() > 0 ? SSTree1->SelectedItem(1) : ui::SSNode(); }

// The node under the mouse is selected so a drag starts from it, and it is remembered as dragged_.
// Errors in either step are ignored.
void frmMain::SSTree1_MouseDown(int, const QPoint& at) {
    try {
        if (ui::SSNode n = SSTree1->HitTest(at)) n.SetSelected(true);
    } catch (...) {}
    try {
        dragged_ = selectedEntry();
    } catch (...) {}
}

// Hovering over the last visible entry scrolls down one row, and hovering over the first visible
// entry scrolls up one when there are entries above it.
void frmMain::SSTree1_DragOver(const ui::SSNode& target) {
    try {
        dragging_ = true;
        if (!target) return;
        const QRect view = SSTree1->viewport()->rect();
        const ui::SSNode first = SSTree1->FirstVisible();
        // The last visible entry is found by a hit test just inside the viewport's bottom-left
        // corner. If the list ends above that point, the last item is used instead.
        ui::SSNode lastVisible = SSTree1->HitTest(QPoint(view.left() + 1, view.bottom() - 1));
        if (!lastVisible && SSTree1->Count() > 0) lastVisible = SSTree1->Item(SSTree1->Count());
        if (target == lastVisible && first && first.Index() < SSTree1->Count()) {
            SSTree1->SetFirstVisible(SSTree1->Item(first.Index() + 1));
        } else if (target == first && first.Index() > 1) {
            SSTree1->SetFirstVisible(SSTree1->Item(first.Index() - 1));
        }
    } catch (...) {}
}

// The nodes stay in place and only their text and value move. Dropping entry p=4 on q=2 copies
// item 3 into 4 and item 2 into 3, then writes the dragged entry into 2 and selects it.
void frmMain::SSTree1_DragDrop(const ui::SSNode& source, const ui::SSNode& target) {
    try {
        if (source) dragged_ = source;
        const ui::SSNode e = dragged_;
        const ui::SSNode t = target;
        if (t) {
            // A drop with a target but nothing dragged raises error 91.
            if (!e) rt::Raise(91, QStringLiteral("Object variable or With block variable not set"));
            // A drop on an entry with the same text changes nothing.
            if (t.Text() != e.Text()) {
                const QString text = e.Text();
                const QVariant value = e.Value();
                const int p = e.Index(), q = t.Index();
                if (q < p) {
                    for (int j = p; j >= q + 1; --j) {
                        ui::SSNode to = SSTree1->Item(j), from = SSTree1->Item(j - 1);
                        to.SetText(from.Text());
                        to.SetValue(from.Value());
                    }
                } else {
                    for (int j = p; j <= q - 1; ++j) {
                        ui::SSNode to = SSTree1->Item(j), from = SSTree1->Item(j + 1);
                        to.SetText(from.Text());
                        to.SetValue(from.Value());
                    }
                }
                ui::SSNode at = SSTree1->Item(q);
                at.SetText(text);
                at.SetValue(value);
                SSTree1->ClearSelection();
                at.SetSelected(true);
                dragged_ = at;
            }
        }
    } catch (const std::exception& ex) { lib::ShowTrappedError(ex, QStringLiteral("SSTree1_DragDrop")); }
    // The highlight and the dragging flag are reset even after an error.
    SSTree1->SetDropHighlight({});
    dragging_ = false;
}

void frmMain::SSTree1_KeyDown(int& keyCode) {
    // Key code 46 is the Delete key; other keys pass through untouched.
    if (keyCode != 46) return;
    try {
        const ui::SSNode sel = selectedEntry();
        if (!sel) return;
        // Setting the code to 0 consumes the key.
        keyCode = 0;
        const int p = sel.Index();
        SSTree1->ClearSelection();
        SSTree1->Remove(p);
        QStringList paths;
        // The remaining paths are read in order, then re-added with fresh keys after Clear.
        for (int i = 1; i <= SSTree1->Count(); ++i) paths << SSTree1->Item(i).Value().toString();
        SSTree1->Clear();
        dragged_ = {};
        for (const QString& path : paths) addEntry(path);
        // The entry now at the removed position is selected, or the last entry if the removed one
        // was last.
        if (SSTree1->Count() > 0) SSTree1->Item(std::min(p, SSTree1->Count())).SetSelected(true);
    } catch (const std::exception& e) { lib::ShowTrappedError(e, QStringLiteral("SSTree1_KeyDown")); }
}

} // namespace Brekkon
