#pragma once
// Every control of a window carries the design name and control-array index
// it had in the designer, so that keys such as "frmMain.Option1(1).Caption"
// and layout sections can be built from it.
#include <QObject>
#include <QString>
#include <Qt>

class QWidget;

namespace ui {

class Form;

enum class ControlKind {
    Label,
    TextBox,
    CommandButton,
    CheckBox,
    OptionButton,
    Frame,
    ListBox,
    ComboBox,
    Menu,
    StatusBar,
    ProgressBar,
    Timer,
    Grid,
    DropDown,
    DataCombo,
    DockStudio,
    PictureClip,
    Other
};

class Control {
public:
    // `self` is the QObject this control is; when it already has a parent
    // inside a Form, the control registers with that form.
    Control(QObject* self, ControlKind kind, const QString& name, int index = -1);
    virtual ~Control();
    Control(const Control&) = delete;
    Control& operator=(const Control&) = delete;

    const QString& Name() const { return name_; }
    // -1 when the control is not a member of a control array.
    int Index() const { return index_; }
    bool HasIndex() const { return index_ >= 0; }
    ControlKind Kind() const { return kind_; }
    QObject* Object() const { return self_; }
    QWidget* Widget() const;
    Form* ParentForm() const { return form_; }

    // Kinds with a caption (label, button, frame, check box, option button,
    // menu item) override these; the others raise error 438.
    virtual bool HasCaption() const { return false; }
    virtual QString Caption() const;
    virtual void SetCaption(const QString& text);

    // Position and size in twips relative to the container; error 438 for a
    // control that has no such property.
    virtual double Top() const;
    virtual double Left() const;
    virtual double Width() const;
    virtual double Height() const;
    virtual void SetTop(double twips);
    virtual void SetLeft(double twips);
    virtual void SetWidth(double twips);
    virtual void SetHeight(double twips);

    // The control behind a QObject (nullptr when it is none).
    static Control* FromObject(QObject* o);

private:
    friend class Form;
    QObject* self_;
    ControlKind kind_;
    QString name_;
    int index_;
    Form* form_ = nullptr;
};

// Error 380: a property set to a value it cannot take.
[[noreturn]] void RaiseInvalidValue();
// The Shift argument of mouse and key events (1 Shift, 2 Ctrl, 4 Alt) and the
// Button argument of mouse events (1 left, 2 right, 4 middle).
int ShiftOf(Qt::KeyboardModifiers m);
int ButtonOf(Qt::MouseButton b);

} // namespace ui
