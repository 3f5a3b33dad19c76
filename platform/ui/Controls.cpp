#include "platform/ui/Controls.h"

#include <QColor>
#include <QLineEdit>
#include <QPalette>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QVBoxLayout>

#include "platform/rt/Error.h"
#include "platform/ui/Form.h"
#include "platform/ui/FormScript.h"

namespace ui {

namespace {
[[noreturn]] void invalidValue() { rt::Raise(380, QStringLiteral("Invalid property value")); }
} // namespace

Label::Label(QWidget* parent, const QString& name, int index) : QLabel(parent), Control(this, ControlKind::Label, name, index) {}

TextBox::TextBox(QWidget* parent, const QString& name, int index, bool multiLine)
    : QWidget(parent), Control(this, ControlKind::TextBox, name, index) {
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
QString TextBox::Text() const { return line_ ? line_->text() : plain_->toPlainText(); }
void TextBox::SetText(const QString& t) {
    if (line_)
        line_->setText(t);
    else
        plain_->setPlainText(t);
}
int TextBox::SelStart() const {
    if (line_) return line_->hasSelectedText() ? line_->selectionStart() : line_->cursorPosition();
    return plain_->textCursor().selectionStart();
}
int TextBox::SelLength() const {
    if (line_) return line_->hasSelectedText() ? line_->selectionLength() : 0;
    QTextCursor c = plain_->textCursor();
    return c.selectionEnd() - c.selectionStart();
}
QString TextBox::SelText() const { return Text().mid(SelStart(), SelLength()); }
void TextBox::SetSelStart(int s) {
    if (s < 0) invalidValue();
    s = qMin(s, static_cast<int>(Text().size()));
    if (line_)
        line_->setCursorPosition(s);
    else {
        QTextCursor c = plain_->textCursor();
        c.setPosition(s);
        plain_->setTextCursor(c);
    }
}
void TextBox::SetSelLength(int n) {
    if (n < 0) invalidValue();
    int s = SelStart();
    n = qMin(n, static_cast<int>(Text().size()) - s);
    if (line_)
        line_->setSelection(s, n);
    else {
        QTextCursor c = plain_->textCursor();
        c.setPosition(s);
        c.setPosition(s + n, QTextCursor::KeepAnchor);
        plain_->setTextCursor(c);
    }
}
void TextBox::SetSelText(const QString& t) {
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
    setAutoDefault(false);
}
void CommandButton::SetDefault(bool b) {
    setDefault(b);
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
    if (v < 0 || v > 2) invalidValue();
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
    if (index < 0 || index >= count())
        addItem(text);
    else
        insertItem(index, text);
}
void ListBox::RemoveItem(int index) {
    if (index < 0 || index >= count()) rt::Raise(5);
    delete takeItem(index);
}
QString ListBox::List(int i) const {
    auto* it = item(i);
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
    return it && it->isSelected();
}
void ListBox::SetSelected(int i, bool b) {
    if (auto* it = item(i)) it->setSelected(b);
}

ComboBox::ComboBox(QWidget* parent, const QString& name, int index, int style)
    : QComboBox(parent), Control(this, ControlKind::ComboBox, name, index), style_(style) {
    setEditable(style != vbComboDropdownList);
    setInsertPolicy(QComboBox::NoInsert);
}
void ComboBox::AddItem(const QString& text, int index) {
    if (index < 0 || index >= count())
        addItem(text);
    else
        insertItem(index, text);
}
void ComboBox::SetListIndex(int i) {
    if (i < -1 || i >= count()) invalidValue();
    setCurrentIndex(i);
}
void ComboBox::SetText(const QString& t) {
    int i = findText(t, Qt::MatchFixedString);
    if (style_ == vbComboDropdownList) {
        if (i < 0 && !t.isEmpty()) rt::Raise(383, QStringLiteral("'Text' property is read-only"));
        setCurrentIndex(i);
        return;
    }
    if (i >= 0) setCurrentIndex(i);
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
    if (parentItem_)
        parentItem_->SubMenu()->addAction(this);
    else if (auto* f = qobject_cast<Form*>(form))
        f->MenuBar()->addAction(this);
}
void MenuItem::SetCaption(const QString& t) {
    setText(t);
    if (sub_) sub_->setTitle(t);
}
QMenu* MenuItem::SubMenu() {
    if (!sub_) {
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
    addWidget(l, 1);
}
QString StatusBar::PanelText(int i) const {
    if (i < 1 || i > panels_.size()) rt::Raise(35600, QStringLiteral("Index out of bounds"));
    return panels_[i - 1]->text();
}
void StatusBar::SetPanelText(int i, const QString& t) {
    if (i < 1 || i > panels_.size()) rt::Raise(35600, QStringLiteral("Index out of bounds"));
    panels_[i - 1]->setText(t);
}

QStringList StatusBar::UiScript(const QString& verb, const QString& item, const QStringList&) {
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
    setRange(0, 100);
    setValue(0);
}
void ProgressBar::SetValue(int v) {
    if (v < minimum() || v > maximum()) invalidValue();
    setValue(v);
}

Timer::Timer(QObject* parent, const QString& name, int index, bool oneShot)
    : QObject(parent), Control(this, ControlKind::Timer, name, index), oneShot_(oneShot) {
    timer_.setSingleShot(oneShot);
    connect(&timer_, &QTimer::timeout, this, [this] {
        if (oneShot_) enabled_ = false;
        emit Tick();
    });
}
void Timer::SetInterval(int ms) {
    if (ms < 0) invalidValue();
    interval_ = ms;
    restart();
}
void Timer::SetEnabled(bool b) {
    enabled_ = b;
    restart();
}
void Timer::restart() {
    timer_.stop();
    if (enabled_ && interval_ > 0) timer_.start(interval_);
}

} // namespace ui

namespace ui {

namespace {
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
    setAutoFillBackground(true);
}

} // namespace ui
