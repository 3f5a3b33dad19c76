/*
 * Shows text as rows in a QPlainTextEdit, never wrapping and keeping no undo history. SetRows
 * builds a whole new document from row and colour callbacks and inserts consecutive rows of one
 * colour as a single run. Every replacement of the contents reapplies the locked state. Row
 * numbers are Qt blocks, and the top row is the vertical scroll bar's value. settingTop_ keeps
 * programmatic scrolling out of TopRowScrolled.
 */
#include "platform/ui/RichTextBox.h"

#include <QFile>
#include <QPlainTextDocumentLayout>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include "platform/fs/HostPath.h"
#include "platform/rt/Error.h"
#include "platform/rt/Text.h"
#include "platform/ui/FormScript.h"

namespace ui {

RichTextBox::RichTextBox(QWidget* parent, const QString& name, int index)
    : QPlainTextEdit(parent), Control(this, ControlKind::Other, name, index) {
    // Rows of two panes stand side by side: a wrapped row would break the alignment.
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setUndoRedoEnabled(false);
    // valueChanged fires synchronously inside setValue, so the flag set by SetTopRow is still up
    // when this runs.
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int v) {
        if (!settingTop_) emit TopRowScrolled(v);
    });
}

void RichTextBox::SetRows(int count, const std::function<QStringView(int)>& text, const std::function<QColor(int)>& colour) {
    auto* doc = new QTextDocument(this);
    // QPlainTextEdit only accepts a document that has a plain-text layout.
    doc->setDocumentLayout(new QPlainTextDocumentLayout(doc));
    doc->setUndoRedoEnabled(false);
    doc->setDefaultFont(font());
    QTextCursor c(doc);
    c.beginEditBlock();
    QString run;
    QColor runColour;
    // Flushes the buffered run in its colour. It does nothing only before the first row, when no
    // colour is set yet.
    auto put = [&] {
        if (run.isEmpty() && !runColour.isValid()) return;
        QTextCharFormat f;
        f.setForeground(runColour);
        c.insertText(run, f);
        run.clear();
    };
    // Red "a", red "b", blue "c": "a\nb" builds up in red; at "c" it is flushed, a break is
    // inserted, and "c" starts a blue run that the final put writes. That makes two formatted
    // inserts for three rows.
    for (int i = 0; i < count; ++i) {
        const QColor col = colour(i);
        if (i > 0 && col != runColour) {
            put();
            c.insertText(QStringLiteral("\n"));
        } else if (i > 0) {
            run += u'\n';
        }
        runColour = col;
        run += text(i);
    }
    // With count 0 the callbacks are never called, which is why Clear can pass empty functions.
    if (count > 0) put();
    c.endEditBlock();
    setDocument(doc);
    SetLocked(locked_);
}

void RichTextBox::Clear() { SetRows(0, {}, {}); }

void RichTextBox::SetText(const QString& text) {
    setPlainText(text);
    SetLocked(locked_);
}

void RichTextBox::LoadFile(const QString& path) {
    QFile f(fs::HostPath(path));
    // The empty path is tested before the open attempt, and the existing text stays when this
    // raises.
    if (path.isEmpty() || !f.open(QIODevice::ReadOnly)) rt::Raise(53, QStringLiteral("File not found: %1").arg(path));
    SetText(rt::FromAnsi(f.readAll()));
}

// An empty document still has one block, so this returns 0 rather than 1.
int RichTextBox::RowCount() const { return document()->isEmpty() ? 0 : document()->blockCount(); }

// characterCount includes the closing paragraph separator, so "abc" counts 4 and gives 3.
int RichTextBox::TextLength() const { return qMax(0, document()->characterCount() - 1); }

void RichTextBox::SetLocked(bool b) {
    locked_ = b;
    // Unlocking is left to setReadOnly alone. Locking also adds keyboard selection below.
    setReadOnly(b);
    // A locked pane keeps its caret and selection for navigation and find.
    if (b) setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
}

void RichTextBox::SetCaretRow(int row) {
    QTextCursor c(document());
    // A negative row is treated as 0. A row past the last, or any row in an empty text, puts the
    // caret at the end.
    if (row < 0) row = 0;
    if (row >= document()->blockCount() || document()->isEmpty())
        c.movePosition(QTextCursor::End);
    else
        c.setPosition(document()->findBlockByNumber(row).position());
    setTextCursor(c);
}

void RichTextBox::SetSelection(int start, int length) {
    const int n = TextLength();
    // With a length of 10, start 8 and length 5 select 2 characters, and start -3 becomes 0.
    start = qBound(0, start, n);
    length = qBound(0, length, n - start);
    QTextCursor c(document());
    c.setPosition(start);
    c.setPosition(start + length, QTextCursor::KeepAnchor);
    setTextCursor(c);
}

// Without wrapping, each scroll step is one block, so the value is a row number.
int RichTextBox::TopRow() const { return verticalScrollBar()->value(); }

void RichTextBox::SetTopRow(int row) {
    settingTop_ = true;
    verticalScrollBar()->setValue(row);
    settingTop_ = false;
}

int RichTextBox::FindWholeWord(const QString& word, int from) const {
    if (word.isEmpty()) return -1;
    // Without FindCaseSensitively the search ignores case. A negative from starts at 0.
    const QTextCursor c = document()->find(word, qMax(0, from), QTextDocument::FindWholeWords);
    return c.isNull() ? -1 : c.selectionStart();
}

void RichTextBox::mouseDoubleClickEvent(QMouseEvent* e) {
    // The base handler runs first, so the word under the mouse is already selected when DblClick
    // is emitted.
    QPlainTextEdit::mouseDoubleClickEvent(e);
    emit DblClick();
}

// Only a bare "print" is handled. Anything else returns an empty list.
QStringList RichTextBox::UiScript(const QString& verb, const QString& item, const QStringList&) {
    if (verb == QLatin1String("print") && item.isEmpty()) return ScriptOk(toPlainText());
    return {};
}

} // namespace ui
