#pragma once
// The rich text view of the suite's windows: rows of text, each in a colour
// of its own, shown without wrapping; locked (read-only, caret and selection
// still there) or editable; whole-word find; plain-text contents.
//
// Rows are Qt's blocks: positions here count a line break as one character.
#include <QColor>
#include <QPlainTextEdit>
#include <QStringView>
#include <functional>

#include "platform/ui/Control.h"

namespace ui {

class RichTextBox : public QPlainTextEdit, public Control {
    Q_OBJECT
public:
    RichTextBox(QWidget* parent, const QString& name, int index = -1);

    // Replaces the contents by count rows; rows of one colour in a run are
    // inserted together, so a large text fills in about the time a plain one does.
    void SetRows(int count, const std::function<QStringView(int)>& text, const std::function<QColor(int)>& colour);
    void Clear();
    // Shows a file (a suite path) as plain text, decoded from the ANSI code
    // page; error 53 when it cannot be read, the contents then stay.
    void LoadFile(const QString& path);
    void SetText(const QString& text);
    int RowCount() const;
    QString Text() const { return toPlainText(); }
    // Characters of the text (line breaks counting one).
    int TextLength() const;

    bool Locked() const { return locked_; }
    void SetLocked(bool b);

    // Caret by row (its start; the end of the text for a row past the last).
    void SetCaretRow(int row);
    int CaretRow() const { return textCursor().blockNumber(); }
    int SelStart() const { return textCursor().selectionStart(); }
    int SelLength() const { return textCursor().selectionEnd() - textCursor().selectionStart(); }
    // Caret at start with length characters selected; clamped to the text.
    void SetSelection(int start, int length);

    // The row shown at the top; scrolling by rows, as nothing wraps.
    int TopRow() const;
    void SetTopRow(int row);

    // First whole-word match of word at or after from, case ignored; -1 for none.
    int FindWholeWord(const QString& word, int from) const;

    // Window scripts: `print <pane>` gives the text.
    Q_INVOKABLE QStringList UiScript(const QString& verb, const QString& item, const QStringList& args);

signals:
    void DblClick();
    // The top row changed by the user (wheel, keys, dragging), not by SetTopRow.
    void TopRowScrolled(int row);

protected:
    void mouseDoubleClickEvent(QMouseEvent* e) override;

private:
    bool locked_ = false;
    bool settingTop_ = false;
};

} // namespace ui
