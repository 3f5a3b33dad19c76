#pragma once
// Base of every window of the suite: design name, caption, window state and
// placement in twips, the form events, modal and modeless show.
#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <optional>

class QMenuBar;
class QEventLoop;

namespace ui {

class Control;
class CommandButton;

enum WindowStateCode : int { vbNormal = 0, vbMinimized = 1, vbMaximized = 2 };
// Unload modes handed to Form_QueryUnload.
enum UnloadMode : int { vbFormControlMenu = 0, vbFormCode = 1, vbAppWindows = 2, vbAppTaskManager = 3, vbFormOwner = 5 };
enum MousePointerCode : int { vbDefault = 0, vbHourglass = 11 };

class Form : public QWidget {
    Q_OBJECT
public:
    explicit Form(const QString& name, QWidget* parent = nullptr);
    ~Form() override;

    const QString& Name() const { return name_; }
    QString Caption() const { return windowTitle(); }
    void SetCaption(const QString& c) { setWindowTitle(c); }

    // 0 normal, 1 minimised, 2 maximised; other values raise error 380.
    int WindowState() const;
    void SetWindowState(int state);

    // Outer placement in twips (the normal placement while minimised or
    // maximised; where the code placed it while it was never shown on a
    // screen someone sees), client size in twips. Widths are the design widths: what
    // captions widened the window by (ui::FitCaptions) is not counted.
    double Top() const;
    double Left() const;
    double Width() const;
    double Height() const;
    void SetTop(double twips);
    void SetLeft(double twips);
    void SetWidth(double twips);
    void SetHeight(double twips);
    double ScaleWidth() const;
    double ScaleHeight() const;
    // A fixed-size window takes no stored size.
    bool Sizable() const { return sizable_; }
    void SetSizable(bool b);

    int HelpContextID() const { return helpContext_; }
    void SetHelpContextID(int id) { helpContext_ = id; }

    // Loads (Form_Load once) and shows. Modal shows return after the window
    // was unloaded.
    void Load();
    bool Loaded() const { return loaded_; }
    void ShowModeless(QWidget* owner = nullptr);
    void ShowModal(QWidget* owner = nullptr);
    // Unload from code: Form_QueryUnload (mode vbFormCode) and Form_Unload,
    // either may cancel; true when the window was unloaded.
    bool Unload();

    int MousePointer() const { return pointer_; }
    void SetMousePointer(int code); // 0 default, 11 hourglass
    void SetStayOnTop(bool on);
    bool StayOnTop() const;
    // A disabled close box refuses the user's close (the code can unload).
    void SetCloseBoxEnabled(bool on);
    bool CloseBoxEnabled() const { return closeBox_; }

    // Controls in design (creation) order.
    const QList<Control*>& Controls() const { return controls_; }
    Control* FindControl(const QString& name, int index = -1) const;
    // The control that holds the window's focus (or held it last), nullptr
    // when none of the window's controls does.
    Control* ActiveControl() const;
    QString ActiveControlName() const;
    void AddControl(Control* c);
    void RemoveControl(Control* c);
    // The window's menu bar, created on first use.
    QMenuBar* MenuBar();

    // Window scripts: "close" as by the close box; "end" hides the window and
    // ends its modal show without asking it (a failed script ends the run);
    // "busy" prints 1 while the close box is disabled (the window works and
    // ends by itself).
    Q_INVOKABLE QStringList UiScript(const QString& verb, const QString& item, const QStringList& args);
    // Captions wider than their controls (ui::CaptionMisfits), asked by name
    // so that tests reach the forms of every copy of the layer.
    Q_INVOKABLE QStringList CaptionMisfits() const;

    void SetDefaultButton(CommandButton* b) { defaultButton_ = b; }
    void SetCancelButton(CommandButton* b) { cancelButton_ = b; }

protected:
    virtual void Form_Load() {}
    virtual void Form_Activate() {}
    virtual void Form_Resize() {}
    virtual void Form_QueryUnload(int& cancel, int unloadMode) {}
    virtual void Form_Unload(int& cancel) {}

    void closeEvent(QCloseEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void changeEvent(QEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    bool event(QEvent* e) override;

private:
    bool tryUnload(int mode);
    void applyPendingOuter();
    void fitCaptions();
    QString name_;
    QSize pendingOuter_{-1, -1}; // outer pixels set while the frame was unknown (-1: none)
    int captionExtra_ = 0;       // pixels the captions widened the window by
    bool fitting_ = false;
    QList<Control*> controls_;
    QMenuBar* menuBar_ = nullptr;
    CommandButton* defaultButton_ = nullptr;
    CommandButton* cancelButton_ = nullptr;
    QEventLoop* modalLoop_ = nullptr;
    int helpContext_ = 0;
    int pointer_ = vbDefault;
    bool loaded_ = false;
    bool unloading_ = false;
    bool closeBox_ = true;
    bool sizable_ = true;
    bool placedOnScreen_ = false;     // shown on a screen someone sees (not offscreen)
    std::optional<int> codePlace_[2]; // left and top pixels the code set
};

// The hourglass for a scope, the default pointer again at every exit.
class BusyPointer {
public:
    explicit BusyPointer(Form& f) : f_(f) { f_.SetMousePointer(vbHourglass); }
    ~BusyPointer() { f_.SetMousePointer(vbDefault); }
    BusyPointer(const BusyPointer&) = delete;
    BusyPointer& operator=(const BusyPointer&) = delete;

private:
    Form& f_;
};

} // namespace ui
