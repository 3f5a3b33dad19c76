/*
 * Puts the runtime's prompts on screen as Qt dialogs: message boxes, an input box, open, save and
 * folder dialogs, a beep and a font chooser. Every dialog is parented to whichever window is
 * active when it opens. A message box style is a bit field, and the helpers split it into an icon,
 * a button set with result codes, a default button and a modality. The file dialogs share
 * prepare(), which turns a "description|patterns" filter into Qt name filters and a suite path
 * into a host path. A cancelled dialog gives an empty string or false. InstallQtPrompter hands a
 * new instance to rt::SetPrompter.
 */
#include "platform/ui/QtPrompter.h"

#include <QApplication>
#include <QFileDialog>
#include <QFontDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>

#include "platform/fs/HostPath.h"

namespace ui {

namespace {
// QApplication::activeWindow() is null when no window of the application is active, and the
// dialogs then open without a parent.
QWidget* owner() { return QApplication::activeWindow(); }

// Masks the style down to its icon bits and maps each runtime icon constant to a Qt icon. Any
// other combination shows no icon.
QMessageBox::Icon iconOf(int style) {
    switch (style & 0x70) {
    case rt::vbCritical: return QMessageBox::Critical;
    case rt::vbQuestion: return QMessageBox::Question;
    case rt::vbExclamation: return QMessageBox::Warning;
    case rt::vbInformation: return QMessageBox::Information;
    default: return QMessageBox::NoIcon;
    }
}

// Pairs a Qt standard button with the runtime code that MsgBox returns when that button is
// clicked. A list's order is the order that the default-button index counts in.
struct ButtonSpec {
    QMessageBox::StandardButton button;
    int result;
};

// The low three bits of the style pick the button set. Any value not matched here falls back to a
// lone OK button.
QList<ButtonSpec> buttonsOf(int style) {
    using B = QMessageBox;
    switch (style & 7) {
    case rt::vbOKCancel: return {{B::Ok, rt::vbOK}, {B::Cancel, rt::vbCancel}};
    case rt::vbAbortRetryIgnore: return {{B::Abort, rt::vbAbort}, {B::Retry, rt::vbRetry}, {B::Ignore, rt::vbIgnore}};
    case rt::vbYesNoCancel: return {{B::Yes, rt::vbYes}, {B::No, rt::vbNo}, {B::Cancel, rt::vbCancel}};
    case rt::vbYesNo: return {{B::Yes, rt::vbYes}, {B::No, rt::vbNo}};
    case rt::vbRetryCancel: return {{B::Retry, rt::vbRetry}, {B::Cancel, rt::vbCancel}};
    default: return {{B::Ok, rt::vbOK}};
    }
}
} // namespace

int QtPrompter::MsgBox(const QString& prompt, int style, const QString& title) {
    // An empty title shows the application name instead. The box starts with no buttons, so that
    // only the buttons from buttonsOf are added.
    QMessageBox box(iconOf(style), title.isEmpty() ? QApplication::applicationName() : title, prompt, QMessageBox::NoButton,
                    owner());
    const QList<ButtonSpec> specs = buttonsOf(style);
    for (const ButtonSpec& s : specs) box.addButton(s.button);
    // The third-button flag is tested before the second. A default index past the set is ignored:
    // vbYesNo with vbDefaultButton3 gives def 2 against 2 buttons, so no default is set here.
    int def = (style & rt::vbDefaultButton3) ? 2 : (style & rt::vbDefaultButton2) ? 1 : 0;
    if (def < specs.size()) box.setDefaultButton(specs[def].button);
    // A system-modal box blocks every window of the application and stays above other windows.
    if (style & rt::vbSystemModal) {
        box.setWindowModality(Qt::ApplicationModal);
        box.setWindowFlag(Qt::WindowStaysOnTopHint, true);
    }
    box.exec();
    // Finds the clicked button by comparing it with the widget that Qt created for each standard
    // button in the list.
    QAbstractButton* clicked = box.clickedButton();
    for (const ButtonSpec& s : specs)
        if (box.button(s.button) == clicked) return s.result;
    // Closed without a button: the runtime answers Cancel when there is one.
    for (const ButtonSpec& s : specs)
        if (s.result == rt::vbCancel) return rt::vbCancel;
    // With no Cancel in the set, the last button's code is returned. For Yes/No that is vbNo.
    return specs.last().result;
}

QString QtPrompter::InputBox(const QString& prompt, const QString& title, const QString& dflt) {
    bool ok = false;
    QString t = QInputDialog::getText(owner(), title.isEmpty() ? QApplication::applicationName() : title, prompt,
                                      QLineEdit::Normal, dflt, &ok);
    // A cancelled input box returns an empty QString whatever the default text was.
    return ok ? t : QString();
}

// Splits the filter into description and pattern pairs. Semicolons between patterns become spaces,
// and any parenthesised text in the description is replaced by the patterns. "Text
// (*.txt)|*.txt;*.log" gives "Text (*.txt *.log)". A trailing description without patterns is
// dropped, and an empty filter gives an empty list.
QStringList QtNameFilters(const QString& filter) {
    QStringList out;
    const QStringList parts = filter.split(QLatin1Char('|'));
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QString desc = parts[i];
        QString pats = parts[i + 1];
        pats.replace(QLatin1Char(';'), QLatin1Char(' '));
        if (desc.contains(QLatin1Char('(')))
            out << desc.left(desc.indexOf(QLatin1Char('('))).trimmed() + QStringLiteral(" (") + pats + QStringLiteral(")");
        else
            out << desc + QStringLiteral(" (") + pats + QStringLiteral(")");
    }
    return out;
}

namespace {
void prepare(QFileDialog& d, const rt::FileDialogRequest& r) {
    // The starting folder is a suite path and is converted to a host path. The file name below is
    // passed on unconverted.
    if (!r.initialDir.isEmpty()) d.setDirectory(fs::HostPath(r.initialDir));
    const QStringList filters = QtNameFilters(r.filter);
    if (!filters.isEmpty()) {
        d.setNameFilters(filters);
        // filterIndex counts from 1. Zero, negative or too-large values leave Qt's first filter
        // selected.
        int i = r.filterIndex - 1;
        if (i >= 0 && i < filters.size()) d.selectNameFilter(filters[i]);
    }
    if (!r.fileName.isEmpty()) d.selectFile(r.fileName);
    // Qt appends the default suffix when the typed name has none.
    if (!r.defaultExt.isEmpty()) d.setDefaultSuffix(r.defaultExt);
}
} // namespace

// Accepts exactly one existing file. The path comes back in the dialog's own host form, not
// converted back to a suite path.
QString QtPrompter::OpenFile(const rt::FileDialogRequest& r) {
    QFileDialog d(owner(), r.title);
    d.setAcceptMode(QFileDialog::AcceptOpen);
    d.setFileMode(QFileDialog::ExistingFile);
    prepare(d, r);
    if (d.exec() != QDialog::Accepted || d.selectedFiles().isEmpty()) return {};
    return d.selectedFiles().first();
}

// Same flow as OpenFile, but AnyFile lets the user name a file that does not exist yet.
QString QtPrompter::SaveFile(const rt::FileDialogRequest& r) {
    QFileDialog d(owner(), r.title);
    d.setAcceptMode(QFileDialog::AcceptSave);
    d.setFileMode(QFileDialog::AnyFile);
    prepare(d, r);
    if (d.exec() != QDialog::Accepted || d.selectedFiles().isEmpty()) return {};
    return d.selectedFiles().first();
}

QString QtPrompter::BrowseFolder(const QString& title, const QString& startFolder) {
    QFileDialog d(owner(), title);
    d.setFileMode(QFileDialog::Directory);
    d.setOption(QFileDialog::ShowDirsOnly, true);
    if (!startFolder.isEmpty()) {
        QString host = fs::HostPath(startFolder);
        d.setDirectory(host);
        // Selecting the start folder as well as opening it leaves it highlighted, so accepting at
        // once returns it.
        d.selectFile(host);
    }
    if (d.exec() != QDialog::Accepted || d.selectedFiles().isEmpty()) return {};
    return d.selectedFiles().first();
}

void QtPrompter::Beep() { QApplication::beep(); }

bool QtPrompter::ChooseFont(rt::FontDialogRequest& r) {
    // The preset font comes from the request. A size of 0 or less keeps the default point size of
    // QFont.
    QFont preset(r.name.trimmed());
    if (r.size > 0) preset.setPointSizeF(r.size);
    preset.setBold(r.bold);
    preset.setItalic(r.italic);
    bool ok = false;
    const QFont f = QFontDialog::getFont(&ok, preset, owner(), r.title);
    // On cancel the request is left unchanged. On OK every field is overwritten with the chosen
    // font.
    if (!ok) return false;
    r.name = f.family();
    r.size = f.pointSizeF();
    r.bold = f.bold();
    r.italic = f.italic();
    return true;
}

// Replaces whatever prompter the runtime held with a new QtPrompter that the runtime shares
// ownership of.
void InstallQtPrompter() { rt::SetPrompter(std::make_shared<QtPrompter>()); }

} // namespace ui
