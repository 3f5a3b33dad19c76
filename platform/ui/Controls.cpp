/*
 * Implements the concrete controls, each one a Qt widget, action or object combined with Control,
 * with the runtime's property rules. Values, key codes and colors are exchanged as numbers, bad
 * arguments raise numbered errors, and text counts line breaks as CR LF. TextBox hides a one-line
 * or a multi-line editor behind one interface and translates positions between the two. ComboBox
 * routes its edit field's keys through KeyDown, KeyPress and KeyUp signals whose handlers may
 * change or cancel the key, and its simple style is housed with a permanent list in a wrapper
 * widget.
 */
#include "platform/ui/Controls.h"

#include <QColor>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QPalette>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QVBoxLayout>

#include "platform/rt/Error.h"
#include "platform/ui/Form.h"
#include "platform/ui/FormScript.h"
#include "platform/ui/Twips.h"

namespace ui {

Label::Label(QWidget* parent, const QString& name, int index) : QLabel(parent), Control(this, ControlKind::Label, name, index) {}

TextBox::TextBox(QWidget* parent, const QString& name, int index, bool multiLine)
    : QWidget(parent), Control(this, ControlKind::TextBox, name, index) {
    // The editor fills the control with no margins, so the control's geometry is the editor's;
    // only one of line_ and plain_ is ever created.
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    if (multiLine) {
        plain_ = new QPlainTextEdit(this);
        lay->addWidget(plain_);
        connect(plain_, &QPlainTextEdit::textChanged, this, &TextBox::Change);
    } else {
        line_ = new QLineEdit(this);
        lay->addWidget(line_);
        connect(line_, &QLineEdit::textChanged, this, &TextBox::Change);
    }
    setFocusProxy(Editor());
}

QWidget* TextBox::Editor() const { return line_ ? static_cast<QWidget*>(line_) : plain_; }

// The editor keeps one character for a line break, the Windows control two
// (CR LF): Text and the selection count the control's way.
namespace {
// Each block before docPos adds one character to the control's count. For example, in "ab\ncd"
// document position 3 (the c) lies in block 1, so it becomes text position 4 in "ab\r\ncd".
int textPosition(const QPlainTextEdit& e, int docPos) { return docPos + e.document()->findBlock(docPos).blockNumber(); }
int documentPosition(const QPlainTextEdit& e, int textPos) {
    int breaks = 0;
    for (QTextBlock b = e.document()->begin(); b.isValid(); b = b.next(), ++breaks) {
        // start is the line's first position in the control's count and len is its length without
        // the break. For "ab\r\ncd", text position 3 (between CR and LF) passes 3 <= 0+2+1 and
        // maps to document position 2, the end of line one. Positions past the text clamp to the
        // end of the last line.
        const int start = b.position() + breaks, len = b.length() - 1;
        // Inside the line, or between its CR and LF: the line's end.
        if (textPos <= start + len + 1 || !b.next().isValid()) return b.position() + qMin(qMax(textPos - start, 0), len);
    }
    return 0;
}
} // namespace

QString TextBox::Text() const {
    if (line_) return line_->text();
    // Only the multi-line editor holds line breaks; returning them as CR LF keeps lengths in line
    // with SelStart and SelLength.
    return plain_->toPlainText().replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
}
void TextBox::SetText(const QString& t) {
    if (line_)
        line_->setText(t);
    else
        plain_->setPlainText(t);
}
int TextBox::SelStart() const {
    if (line_) return line_->hasSelectedText() ? line_->selectionStart() : line_->cursorPosition();
    return textPosition(*plain_, plain_->textCursor().selectionStart());
}
int TextBox::SelLength() const {
    if (line_) return line_->hasSelectedText() ? line_->selectionLength() : 0;
    QTextCursor c = plain_->textCursor();
    // Both ends are converted, so a selected line break counts as two characters.
    return textPosition(*plain_, c.selectionEnd()) - textPosition(*plain_, c.selectionStart());
}
QString TextBox::SelText() const { return Text().mid(SelStart(), SelLength()); }
void TextBox::SetSelStart(int s) {
    if (s < 0) RaiseInvalidValue();
    // A start past the end goes to the end of the text instead of raising an error.
    s = qMin(s, static_cast<int>(Text().size()));
    if (line_)
        line_->setCursorPosition(s);
    else {
        QTextCursor c = plain_->textCursor();
        // Moving the cursor in the default mode drops any selection.
        c.setPosition(documentPosition(*plain_, s));
        plain_->setTextCursor(c);
    }
}
void TextBox::SetSelLength(int n) {
    if (n < 0) RaiseInvalidValue();
    int s = SelStart();
    // The length is cut to what remains after the current start: in a 10-character text with the
    // start at 7, a length of 5 selects 3.
    n = qMin(n, static_cast<int>(Text().size()) - s);
    if (line_)
        line_->setSelection(s, n);
    else {
        QTextCursor c = plain_->textCursor();
        c.setPosition(documentPosition(*plain_, s));
        // The anchor stays at the start and the cursor moves to the end, so the selection runs
        // forward.
        c.setPosition(documentPosition(*plain_, s + n), QTextCursor::KeepAnchor);
        plain_->setTextCursor(c);
    }
}
void TextBox::SetSelText(const QString& t) {
    // The text replaces the current selection, or goes in at the cursor when nothing is selected.
    if (line_)
        line_->insert(t);
    else
        plain_->textCursor().insertText(t);
}
bool TextBox::Locked() const { return line_ ? line_->isReadOnly() : plain_->isReadOnly(); }
void TextBox::SetLocked(bool b) {
    if (line_)
        line_->setReadOnly(b);
    else
        plain_->setReadOnly(b);
}

CommandButton::CommandButton(QWidget* parent, const QString& name, int index)
    : QPushButton(parent), Control(this, ControlKind::CommandButton, name, index) {
    // Without auto-default, a button that takes focus does not become the default; only SetDefault
    // makes it one.
    setAutoDefault(false);
}
void CommandButton::SetDefault(bool b) {
    setDefault(b);
    // The form records the button too; false clears the form's default button.
    if (auto* f = ParentForm()) f->SetDefaultButton(b ? this : nullptr);
}
void CommandButton::SetCancel(bool b) {
    if (auto* f = ParentForm()) f->SetCancelButton(b ? this : nullptr);
}

CheckBox::CheckBox(QWidget* parent, const QString& name, int index)
    : QCheckBox(parent), Control(this, ControlKind::CheckBox, name, index) {}
int CheckBox::Value() const {
    switch (checkState()) {
    case Qt::Checked: return 1;
    case Qt::PartiallyChecked: return 2;
    default: return 0;
    }
}
void CheckBox::SetValue(int v) {
    if (v < 0 || v > 2) RaiseInvalidValue();
    // A value of 2 makes the box tristate first; values 0 and 1 leave the tristate setting as it
    // was.
    if (v == 2) setTristate(true);
    setCheckState(v == 1 ? Qt::Checked : v == 2 ? Qt::PartiallyChecked : Qt::Unchecked);
}

OptionButton::OptionButton(QWidget* parent, const QString& name, int index)
    : QRadioButton(parent), Control(this, ControlKind::OptionButton, name, index) {}

Frame::Frame(QWidget* parent, const QString& name, int index)
    : QGroupBox(parent), Control(this, ControlKind::Frame, name, index) {}

ListBox::ListBox(QWidget* parent, const QString& name, int index)
    : QListWidget(parent), Control(this, ControlKind::ListBox, name, index) {}
void ListBox::AddItem(const QString& text, int index) {
    // An index outside the list, -1 included, appends; otherwise the new item goes before the one
    // at that index.
    if (index < 0 || index >= count())
        addItem(text);
    else
        insertItem(index, text);
}
void ListBox::RemoveItem(int index) {
    // An index outside the list raises error 5 rather than doing nothing.
    if (index < 0 || index >= count()) rt::Raise(5);
    delete takeItem(index);
}
QString ListBox::List(int i) const {
    auto* it = item(i);
    // A missing item reads as an empty string, and no error is raised.
    return it ? it->text() : QString();
}
QString ListBox::Text() const { return currentRow() >= 0 ? List(currentRow()) : QString(); }
int ListBox::ItemData(int i) const {
    auto* it = item(i);
    if (!it) rt::Raise(381, QStringLiteral("Invalid property array index"));
    return it->data(Qt::UserRole).toInt();
}
void ListBox::SetItemData(int i, int v) {
    auto* it = item(i);
    if (!it) rt::Raise(381, QStringLiteral("Invalid property array index"));
    it->setData(Qt::UserRole, v);
}
bool ListBox::Selected(int i) const {
    auto* it = item(i);
    // An index with no item reads as unselected, and SetSelected ignores it.
    return it && it->isSelected();
}
void ListBox::SetSelected(int i, bool b) {
    if (auto* it = item(i)) it->setSelected(b);
}

int ShiftState(Qt::KeyboardModifiers mods) {
    return (mods & Qt::ShiftModifier ? 1 : 0) | (mods & Qt::ControlModifier ? 2 : 0) | (mods & Qt::AltModifier ? 4 : 0);
}

int KeyCodeOf(int k) {
    // Translates Qt key codes into the Windows virtual-key numbers that KeyDown and KeyUp carry.
    // An untranslated key gives 0, and the event filter raises no key-code event for it.
    switch (k) {
    case Qt::Key_Backspace: return 8;
    case Qt::Key_Tab: return 9;
    case Qt::Key_Return:
    case Qt::Key_Enter: return 13;
    case Qt::Key_Shift: return 16;
    case Qt::Key_Control: return 17;
    case Qt::Key_Alt: return 18;
    case Qt::Key_Escape: return 27;
    case Qt::Key_Space: return 32;
    case Qt::Key_PageUp: return 33;
    case Qt::Key_PageDown: return 34;
    case Qt::Key_End: return 35;
    case Qt::Key_Home: return 36;
    case Qt::Key_Left: return 37;
    case Qt::Key_Up: return 38;
    case Qt::Key_Right: return 39;
    case Qt::Key_Down: return 40;
    case Qt::Key_Insert: return 45;
    case Qt::Key_Delete: return 46;
    default: break;
    }
    // Qt's codes for digits and letters equal their uppercase characters, which are also the
    // virtual-key numbers, so they pass through unchanged.
    if ((k >= Qt::Key_0 && k <= Qt::Key_9) || (k >= Qt::Key_A && k <= Qt::Key_Z)) return k;
    // Function keys are contiguous, so F1 gives 112 and F5 gives 116.
    if (k >= Qt::Key_F1 && k <= Qt::Key_F24) return 112 + (k - Qt::Key_F1);
    return 0;
}

ComboBox::ComboBox(QWidget* parent, const QString& name, int index, int style)
    : QComboBox(parent), Control(this, ControlKind::ComboBox, name, index), style_(style) {
    // Only the drop-down list style lacks an edit field. For it lineEdit() is null, so the
    // selection members return 0 or do nothing.
    setEditable(style != vbComboDropdownList);
    // NoInsert keeps confirmed typed text from becoming a new list item.
    setInsertPolicy(QComboBox::NoInsert);
    if (QLineEdit* e = lineEdit()) {
        // Typing fills in nothing by itself; a window's own search does.
        setCompleter(nullptr);
        e->installEventFilter(this);
    }
    if (style == vbComboSimple) {
        // The simple style puts the combo box and a permanent list view into a wrapper in the
        // original parent. The wrapper, not the combo box, is the child of that parent, so the
        // position properties below act on it.
        box_ = new QWidget(parent);
        auto* lay = new QVBoxLayout(box_);
        lay->setContentsMargins(0, 0, 0, 0);
        lay->setSpacing(0);
        setParent(box_);
        // No arrow: the list is always there.
        setStyleSheet(
            QStringLiteral("QComboBox { padding-right: 2px; } QComboBox::drop-down { width: 0px; border: none; } "
                           "QComboBox::down-arrow { image: none; width: 0px; height: 0px; }"));
        auto* view = new QListView(box_);
        // The view shares the combo box's model, so every item shows in both.
        view->setModel(model());
        view->setEditTriggers(QAbstractItemView::NoEditTriggers);
        // A click into the list is a click into the combo box.
        view->setFocusPolicy(Qt::ClickFocus);
        view->setFocusProxy(this);
        view->setObjectName(name + QStringLiteral(".List"));
        list_ = view;
        lay->addWidget(this);
        lay->addWidget(view, 1);
        // The index is mirrored in one direction: a new current index marks that row and scrolls
        // to it, while -1 only clears the mark.
        connect(this, &QComboBox::currentIndexChanged, view, [this, view](int i) {
            view->setCurrentIndex(model()->index(i, 0));
            if (i >= 0) view->scrollTo(model()->index(i, 0));
        });
        // A click in the list selects the row and emits Click directly.
        connect(view, &QAbstractItemView::clicked, this, [this](const QModelIndex& i) {
            setCurrentIndex(i.row());
            emit Click();
        });
        // A child created inside an already visible parent stays hidden until it is shown.
        box_->show();
    }
    // Only a choice the user makes emits Click through activated; setCurrentIndex called from code
    // does not.
    connect(this, &QComboBox::activated, this, [this] { emit Click(); });
}

void ComboBox::showPopup() {
    if (style_ != vbComboSimple) QComboBox::showPopup();
}

// For the simple style, position and size belong to the wrapper and are plain pixels converted to
// twips. They bypass the design geometry that other controls keep.
double ComboBox::Top() const { return box_ ? PixelsToTwips(box_->y()) : Control::Top(); }
double ComboBox::Left() const { return box_ ? PixelsToTwips(box_->x()) : Control::Left(); }
double ComboBox::Width() const { return box_ ? PixelsToTwips(box_->width()) : Control::Width(); }
double ComboBox::Height() const { return box_ ? PixelsToTwips(box_->height()) : Control::Height(); }
void ComboBox::SetTop(double t) {
    if (!box_) return Control::SetTop(t);
    box_->move(box_->x(), TwipsToPixels(t));
}
void ComboBox::SetLeft(double t) {
    if (!box_) return Control::SetLeft(t);
    box_->move(TwipsToPixels(t), box_->y());
}
void ComboBox::SetWidth(double t) {
    if (!box_) return Control::SetWidth(t);
    box_->resize(TwipsToPixels(t), box_->height());
}
void ComboBox::SetHeight(double t) {
    if (!box_) return Control::SetHeight(t);
    box_->resize(box_->width(), TwipsToPixels(t));
}

int ComboBox::SelStart() const {
    QLineEdit* e = lineEdit();
    if (!e) return 0;
    return e->hasSelectedText() ? e->selectionStart() : e->cursorPosition();
}
int ComboBox::SelLength() const {
    QLineEdit* e = lineEdit();
    return e && e->hasSelectedText() ? e->selectionLength() : 0;
}
void ComboBox::SetSelStart(int start) {
    if (QLineEdit* e = lineEdit()) e->setCursorPosition(std::clamp(start, 0, static_cast<int>(e->text().size())));
}
void ComboBox::SetSelLength(int length) {
    QLineEdit* e = lineEdit();
    if (!e) return;
    const int start = SelStart();
    // The clamp works like TextBox's, except that a zero length just puts the cursor at the start.
    const int n = std::clamp(length, 0, static_cast<int>(e->text().size()) - start);
    if (n == 0)
        e->setCursorPosition(start);
    else
        e->setSelection(start, n);
}

int ComboBox::FindString(const QString& text) const {
    // Returns the first item that begins with the text, ignoring case. An empty text matches the
    // first item, and no match gives -1.
    for (int i = 0; i < count(); ++i)
        if (itemText(i).startsWith(text, Qt::CaseInsensitive)) return i;
    return -1;
}
int ComboBox::FindStringExact(const QString& text) const {
    for (int i = 0; i < count(); ++i)
        if (itemText(i).compare(text, Qt::CaseInsensitive) == 0) return i;
    return -1;
}

bool ComboBox::eventFilter(QObject* o, QEvent* e) {
    // Only key presses and releases in the edit field are handled here; everything else gets the
    // combo box's own filtering.
    if (o != lineEdit() || (e->type() != QEvent::KeyPress && e->type() != QEvent::KeyRelease))
        return QComboBox::eventFilter(o, e);
    auto* k = static_cast<QKeyEvent*>(e);
    const int shift = ShiftState(k->modifiers());
    int code = KeyCodeOf(k->key());
    if (e->type() == QEvent::KeyRelease) {
        // Handlers get the code by pointer and may set it to 0 to swallow the key.
        if (code) emit KeyUp(&code, shift);
        // A release is eaten only when a handler cleared a code that was non-zero to begin with;
        // an untranslated key always passes on.
        return code == 0 && KeyCodeOf(k->key()) != 0;
    }
    if (code) {
        emit KeyDown(&code, shift);
        // A cleared KeyDown eats the press, so neither KeyPress nor the editor sees it.
        if (code == 0) return true;
    }
    // Backspace, Enter and Escape give 8, 13 and 27. Any other key counts only when it produces
    // one printable character without Ctrl or Alt, so Ctrl+C raises no KeyPress.
    int ascii = 0;
    if (k->key() == Qt::Key_Backspace)
        ascii = 8;
    else if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter)
        ascii = 13;
    else if (k->key() == Qt::Key_Escape)
        ascii = 27;
    else if (!(k->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) && k->text().size() == 1 && k->text()[0].isPrint())
        ascii = k->text()[0].unicode();
    if (ascii) {
        const int before = ascii;
        emit KeyPress(&ascii);
        if (ascii == 0) return true;
        // An unchanged character goes on to the editor as usual. A handler's change to a character
        // below 32 is swallowed and nothing is typed.
        if (ascii != before) {
            // A changed character is typed in place of the pressed one.
            if (ascii >= 32) lineEdit()->insert(QString(QChar(ascii)));
            return true;
        }
    }
    return QComboBox::eventFilter(o, e);
}

void ComboBox::AddItem(const QString& text, int index) {
    if (index < 0 || index >= count())
        addItem(text);
    else
        insertItem(index, text);
}
void ComboBox::SetListIndex(int i) {
    // -1 is allowed and selects nothing; any other index outside the list raises error 380.
    if (i < -1 || i >= count()) RaiseInvalidValue();
    setCurrentIndex(i);
    // No item: the edit field is empty too, as the runtime's combo box has it.
    if (i < 0 && lineEdit()) lineEdit()->clear();
}
void ComboBox::SetText(const QString& t) {
    // MatchFixedString compares whole strings and ignores case, so "ABC" finds the item "abc".
    int i = findText(t, Qt::MatchFixedString);
    if (style_ == vbComboDropdownList) {
        // The drop-down list style can only show its own items. An unknown text raises error 383,
        // while an empty text with no match clears the selection.
        if (i < 0 && !t.isEmpty()) rt::Raise(383, QStringLiteral("'Text' property is read-only"));
        setCurrentIndex(i);
        return;
    }
    if (i >= 0) setCurrentIndex(i);
    // The edit field gets the text as given, so its case replaces that of a matched item.
    setEditText(t);
}
int ComboBox::ItemData(int i) const {
    if (i < 0 || i >= count()) rt::Raise(381, QStringLiteral("Invalid property array index"));
    return itemData(i).toInt();
}
void ComboBox::SetItemData(int i, int v) {
    if (i < 0 || i >= count()) rt::Raise(381, QStringLiteral("Invalid property array index"));
    setItemData(i, v);
}

MenuItem::MenuItem(QWidget* form, const QString& name, int index, MenuItem* parentItem)
    : QAction(form), Control(this, ControlKind::Menu, name, index), parentItem_(parentItem) {
    // A child item joins its parent's submenu, which is created on first use. A top-level item
    // goes to the form's menu bar, and when form is not a Form it joins no menu.
    if (parentItem_)
        parentItem_->SubMenu()->addAction(this);
    else if (auto* f = qobject_cast<Form*>(form))
        f->MenuBar()->addAction(this);
}
void MenuItem::SetCaption(const QString& t) {
    setText(t);
    // A submenu keeps the action's caption as its title.
    if (sub_) sub_->setTitle(t);
}
QMenu* MenuItem::SubMenu() {
    if (!sub_) {
        // The menu has no Qt parent; it is deleted later, once its action is destroyed.
        sub_ = new QMenu(text());
        setMenu(sub_);
        connect(this, &QObject::destroyed, sub_, &QObject::deleteLater);
    }
    return sub_;
}
double MenuItem::Top() const { rt::Raise(rt::errNoSuchMember); }

StatusBar::StatusBar(QWidget* parent, const QString& name, int index)
    : QStatusBar(parent), Control(this, ControlKind::StatusBar, name, index) {
    setSizeGripEnabled(false);
}
void StatusBar::AddPanel(const QString& text) {
    auto* l = new QLabel(text, this);
    panels_.append(l);
    // Each panel is a label with stretch factor 1, so the panels share the bar's width.
    addWidget(l, 1);
}
QString StatusBar::PanelText(int i) const {
    // Panels are numbered from 1; any other number raises error 35600.
    if (i < 1 || i > panels_.size()) rt::Raise(35600, QStringLiteral("Index out of bounds"));
    return panels_[i - 1]->text();
}
void StatusBar::SetPanelText(int i, const QString& t) {
    if (i < 1 || i > panels_.size()) rt::Raise(35600, QStringLiteral("Index out of bounds"));
    panels_[i - 1]->setText(t);
}

QStringList StatusBar::UiScript(const QString& verb, const QString& item, const QStringList&) {
    // A window script may only use "print". An empty item gives the temporary message when there
    // is one or when no panels exist, and otherwise all panel texts joined by "|". A number gives
    // that panel's text.
    if (verb != QLatin1String("print")) return ScriptError(QStringLiteral("only takes print"));
    if (item.isEmpty()) {
        if (panels_.isEmpty() || !currentMessage().isEmpty()) return ScriptOk(currentMessage());
        QStringList t;
        for (QLabel* l : panels_) t << l->text();
        return ScriptOk(t.join(QLatin1Char('|')));
    }
    bool ok = false;
    int i = item.toInt(&ok);
    if (!ok || i < 1 || i > panels_.size()) return ScriptError(QStringLiteral("has no pane %1").arg(item));
    return ScriptOk(panels_[i - 1]->text());
}

ProgressBar::ProgressBar(QWidget* parent, const QString& name, int index)
    : QProgressBar(parent), Control(this, ControlKind::ProgressBar, name, index) {
    // A new bar runs from 0 to 100 and starts at 0; SetValue raises error 380 outside the current
    // range.
    setRange(0, 100);
    setValue(0);
}
void ProgressBar::SetValue(int v) {
    if (v < minimum() || v > maximum()) RaiseInvalidValue();
    setValue(v);
}

Timer::Timer(QObject* parent, const QString& name, int index, bool oneShot)
    : QObject(parent), Control(this, ControlKind::Timer, name, index), oneShot_(oneShot) {
    timer_.setParent(this); // so that a window script finds the window's pending timer work
    timer_.setSingleShot(oneShot);
    connect(&timer_, &QTimer::timeout, this, [this] {
        // A one-shot timer counts itself disabled once it fires, so a later SetInterval does not
        // start it again until SetEnabled(true).
        if (oneShot_) enabled_ = false;
        emit Tick();
    });
}
void Timer::SetInterval(int ms) {
    if (ms < 0) RaiseInvalidValue();
    interval_ = ms;
    restart();
}
void Timer::SetEnabled(bool b) {
    enabled_ = b;
    restart();
}
void Timer::restart() {
    timer_.stop();
    // Each change starts counting again from zero; an interval of 0 or a disabled timer leaves it
    // stopped.
    if (enabled_ && interval_ > 0) timer_.start(interval_);
}

} // namespace ui

namespace ui {

namespace {
// Colors are 0x00BBGGRR integers with red in the low byte: 0x0000FF is pure red and 0xFF0000 pure
// blue.
QColor ColorOf(int32_t rgb) { return QColor(rgb & 0xFF, (rgb >> 8) & 0xFF, (rgb >> 16) & 0xFF); }
int32_t RgbOf(const QColor& c) { return RGB(c.red(), c.green(), c.blue()); }
} // namespace

int32_t Label::ForeColor() const { return RgbOf(palette().color(QPalette::WindowText)); }
void Label::SetForeColor(int32_t rgb) {
    QPalette p = palette();
    p.setColor(QPalette::WindowText, ColorOf(rgb));
    setPalette(p);
}

int32_t Frame::ForeColor() const { return RgbOf(palette().color(QPalette::WindowText)); }
void Frame::SetForeColor(int32_t rgb) {
    QPalette p = palette();
    p.setColor(QPalette::WindowText, ColorOf(rgb));
    setPalette(p);
}
int32_t Frame::BackColor() const { return RgbOf(palette().color(QPalette::Window)); }
void Frame::SetBackColor(int32_t rgb) {
    QPalette p = palette();
    p.setColor(QPalette::Window, ColorOf(rgb));
    setPalette(p);
    // Without auto-fill, the palette's Window color would not be painted behind the frame.
    setAutoFillBackground(true);
}

} // namespace ui
