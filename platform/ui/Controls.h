#pragma once
// The standard controls of the suite's windows, each a Qt widget that carries
// its design name and control-array index (Control).
#include <cstdint>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QTimer>

#include "platform/rt/Variant.h"
#include "platform/ui/Control.h"

class QAbstractItemView;
class QLineEdit;
class QPlainTextEdit;
class QMenu;

namespace ui {

class Label : public QLabel, public Control {
    Q_OBJECT
public:
    Label(QWidget* parent, const QString& name, int index = -1);
    bool HasCaption() const override { return true; }
    QString Caption() const override { return text(); }
    void SetCaption(const QString& t) override { setText(t); }
    // Text colour as the runtime's RGB value (red in the low byte).
    int32_t ForeColor() const;
    void SetForeColor(int32_t rgb);
};

// Single-line (QLineEdit) or multi-line (QPlainTextEdit) text box. A
// multi-line box gives its line breaks as CR LF, and counts them as two
// characters in the selection, as the Windows control does; LF or CR set
// alone also breaks the line.
class TextBox : public QWidget, public Control {
    Q_OBJECT
public:
    TextBox(QWidget* parent, const QString& name, int index = -1, bool multiLine = false);
    QString Text() const;
    void SetText(const QString& t);
    // 0-based start, as the runtime's SelStart.
    int SelStart() const;
    int SelLength() const;
    QString SelText() const;
    void SetSelStart(int s);
    void SetSelLength(int n);
    void SetSelText(const QString& t);
    bool Locked() const;
    void SetLocked(bool b);
    bool MultiLine() const { return plain_ != nullptr; }
    QWidget* Editor() const;
signals:
    void Change();

private:
    QLineEdit* line_ = nullptr;
    QPlainTextEdit* plain_ = nullptr;
};

class CommandButton : public QPushButton, public Control {
    Q_OBJECT
public:
    CommandButton(QWidget* parent, const QString& name, int index = -1);
    bool HasCaption() const override { return true; }
    QString Caption() const override { return text(); }
    void SetCaption(const QString& t) override { setText(t); }
    // Enter / Escape of the window click this button.
    void SetDefault(bool b);
    void SetCancel(bool b);
};

class CheckBox : public QCheckBox, public Control {
    Q_OBJECT
public:
    CheckBox(QWidget* parent, const QString& name, int index = -1);
    bool HasCaption() const override { return true; }
    QString Caption() const override { return text(); }
    void SetCaption(const QString& t) override { setText(t); }
    // 0 unchecked, 1 checked, 2 grayed.
    int Value() const;
    void SetValue(int v);
};

class OptionButton : public QRadioButton, public Control {
    Q_OBJECT
public:
    OptionButton(QWidget* parent, const QString& name, int index = -1);
    bool HasCaption() const override { return true; }
    QString Caption() const override { return text(); }
    void SetCaption(const QString& t) override { setText(t); }
    bool Value() const { return isChecked(); }
    void SetValue(bool b) { setChecked(b); }
};

class Frame : public QGroupBox, public Control {
    Q_OBJECT
public:
    Frame(QWidget* parent, const QString& name, int index = -1);
    bool HasCaption() const override { return true; }
    QString Caption() const override { return title(); }
    void SetCaption(const QString& t) override { setTitle(t); }
    int32_t ForeColor() const;
    void SetForeColor(int32_t rgb);
    int32_t BackColor() const;
    void SetBackColor(int32_t rgb);
};

// The runtime's RGB(r, g, b) value.
constexpr int32_t RGB(int r, int g, int b) { return r | (g << 8) | (b << 16); }

// List items with an optional number each (ItemData); indices from 0, -1 for none.
class ListBox : public QListWidget, public Control {
    Q_OBJECT
public:
    ListBox(QWidget* parent, const QString& name, int index = -1);
    void AddItem(const QString& text, int index = -1);
    void RemoveItem(int index);
    void Clear() { clear(); }
    int ListCount() const { return count(); }
    int ListIndex() const { return currentRow(); }
    void SetListIndex(int i) { setCurrentRow(i); }
    QString List(int i) const;
    QString Text() const;
    int ItemData(int i) const;
    void SetItemData(int i, int v);
    bool Selected(int i) const;
    void SetSelected(int i, bool b);
};

enum ComboStyle : int { vbComboDropdown = 0, vbComboSimple = 1, vbComboDropdownList = 2 };

// The runtime's shift state of key events: 1 Shift, 2 Ctrl, 4 Alt.
int ShiftState(Qt::KeyboardModifiers mods);
// The runtime's key code of a Qt key (Left 37, Home 36, Delete 46, ...;
// letters and digits as their upper-case character); 0 for none.
int KeyCodeOf(int qtKey);

// With the simple style the list stays shown below the edit field (both in
// one box that the control's place and size apply to).
class ComboBox : public QComboBox, public Control {
    Q_OBJECT
public:
    ComboBox(QWidget* parent, const QString& name, int index = -1, int style = vbComboDropdown);
    int Style() const { return style_; }
    // The widget that holds edit field and list (the combo itself unless simple).
    QWidget* Box() const { return box_ ? box_ : const_cast<ComboBox*>(this); }
    QAbstractItemView* SimpleList() const { return list_; }
    double Top() const override;
    double Left() const override;
    double Width() const override;
    double Height() const override;
    void SetTop(double twips) override;
    void SetLeft(double twips) override;
    void SetWidth(double twips) override;
    void SetHeight(double twips) override;
    // The edit field's selection, 0-based; a new start empties the selection.
    int SelStart() const;
    int SelLength() const;
    void SetSelStart(int start);
    void SetSelLength(int length);
    const QString& Tag() const { return tag_; }
    void SetTag(const QString& t) { tag_ = t; }
    // First item from item 0 that begins with (equals) the text, letter case
    // ignored; -1 for none. An empty text finds the first item.
    int FindString(const QString& text) const;
    int FindStringExact(const QString& text) const;
    void showPopup() override;
    void AddItem(const QString& text, int index = -1);
    void RemoveItem(int index) { removeItem(index); }
    void Clear() { clear(); }
    int ListCount() const { return count(); }
    int ListIndex() const { return currentIndex(); }
    void SetListIndex(int i);
    QString List(int i) const { return itemText(i); }
    QString Text() const { return currentText(); }
    // A drop-down list takes only texts of its list (error 383 otherwise).
    void SetText(const QString& t);
    int ItemData(int i) const;
    void SetItemData(int i, int v);

signals:
    // Key events of the edit field; a code set to 0 swallows the key.
    void KeyDown(int* keyCode, int shift);
    void KeyPress(int* keyAscii);
    void KeyUp(int* keyCode, int shift);
    // An item picked from the list by the user.
    void Click();

protected:
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    int style_;
    QWidget* box_ = nullptr;
    QAbstractItemView* list_ = nullptr;
    QString tag_;
};

// A menu item; a top-level item of the window's menu bar when it has no
// parent item. Items with children open a submenu.
class MenuItem : public QAction, public Control {
    Q_OBJECT
public:
    MenuItem(QWidget* form, const QString& name, int index = -1, MenuItem* parentItem = nullptr);
    bool HasCaption() const override { return true; }
    QString Caption() const override { return text(); }
    void SetCaption(const QString& t) override;
    QMenu* SubMenu();
    double Top() const override;

private:
    MenuItem* parentItem_;
    QMenu* sub_ = nullptr;
};

// Status bar with numbered text panes (1-based, as the runtime's Panels).
class StatusBar : public QStatusBar, public Control {
    Q_OBJECT
public:
    StatusBar(QWidget* parent, const QString& name, int index = -1);
    void AddPanel(const QString& text = {});
    int PanelCount() const { return static_cast<int>(panels_.size()); }
    QString PanelText(int i) const;
    void SetPanelText(int i, const QString& t);
    QString SimpleText() const { return currentMessage(); }
    void SetSimpleText(const QString& t) { showMessage(t); }
    // Window scripts: `print StatusBar1` (the panes joined by "|", or the
    // simple text) and `print StatusBar1:<pane>`.
    Q_INVOKABLE QStringList UiScript(const QString& verb, const QString& item, const QStringList& args);

private:
    QList<QLabel*> panels_;
};

class ProgressBar : public QProgressBar, public Control {
    Q_OBJECT
public:
    ProgressBar(QWidget* parent, const QString& name, int index = -1);
    int Min() const { return minimum(); }
    int Max() const { return maximum(); }
    int Value() const { return value(); }
    void SetMin(int v) { setMinimum(v); }
    void SetMax(int v) { setMaximum(v); }
    // Outside Min..Max raises error 380.
    void SetValue(int v);
};

// The runtime's timer: Interval in milliseconds, Enabled starts and stops
// it; a one-shot timer disables itself after its event.
class Timer : public QObject, public Control {
    Q_OBJECT
public:
    Timer(QObject* parent, const QString& name, int index = -1, bool oneShot = false);
    int Interval() const { return interval_; }
    void SetInterval(int ms);
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool b);
    bool OneShot() const { return oneShot_; }
signals:
    void Tick(); // the control's Timer event
private:
    void restart();
    QTimer timer_;
    int interval_ = 0;
    bool enabled_ = true;
    bool oneShot_;
};

} // namespace ui
