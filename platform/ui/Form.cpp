/*
 * Implements the Form window base: a top-level widget that reports and takes its placement in
 * twips, runs the overridable Form_* handlers from Qt's show, close, resize, state and activation
 * events, and keeps a list of registered Control objects. Load runs Form_Load once per load;
 * ShowModal then spins a local event loop that Unload, an accepted close or the "end" script verb
 * quits. A size set before the window manager reported a frame is kept in pendingOuter_ and
 * applied by event() once the frame is known. fitCaptions widens the window for its captions and
 * records the amount in captionExtra_, which Width and ScaleWidth subtract so that they still
 * report the design width.
 */
#include "platform/ui/Form.h"

#include <QCloseEvent>
#include <QEventLoop>
#include <QKeyEvent>
#include <QMenuBar>

#include "platform/rt/Error.h"
#include "platform/ui/CaptionFit.h"
#include "platform/ui/Control.h"
#include "platform/ui/Controls.h"
#include "platform/ui/FormScript.h"
#include "platform/ui/Twips.h"

namespace ui {

// Closing only hides the window; the object and its state survive a close or Unload and can be
// shown again.
Form::Form(const QString& name, QWidget* parent) : QWidget(parent, Qt::Window), name_(name) {
    setObjectName(name);
    setAttribute(Qt::WA_DeleteOnClose, false);
}

// Clears each registered control's back pointer so that none is left pointing at the destroyed
// form.
Form::~Form() {
    for (Control* c : controls_) c->form_ = nullptr;
}

// Minimized is tested first, so a window carrying both flags reports vbMinimized (1).
int Form::WindowState() const {
    Qt::WindowStates s = windowState();
    if (s & Qt::WindowMinimized) return vbMinimized;
    if (s & Qt::WindowMaximized) return vbMaximized;
    return vbNormal;
}

// Each case clears the other state's flag, so minimizing a maximized window leaves it only
// minimized.
void Form::SetWindowState(int state) {
    switch (state) {
    case vbNormal: setWindowState(windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized)); break;
    case vbMinimized: setWindowState((windowState() & ~Qt::WindowMaximized) | Qt::WindowMinimized); break;
    case vbMaximized: setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowMaximized); break;
    default: RaiseInvalidValue();
    }
}

namespace {
[[noreturn]] void cannotPlace() { rt::Raise(384, QStringLiteral("A form can't be moved or sized while minimized or maximized")); }
// Pixel size the window-manager frame adds around the client area; it is empty until a frame was
// reported, which SetWidth, SetHeight and applyPendingOuter test with isNull.
QSize frameExtra(const QWidget* w) { return w->frameGeometry().size() - w->geometry().size(); }
} // namespace

// A window no one saw (the offscreen platform of an unattended run) is where
// the code placed it, not where that platform put it: a saved placement
// keeps the place the user gave it on the desktop.
double Form::Top() const {
    // Index 1 of codePlace_ is the top and index 0 the left, as SetTop and SetLeft store them.
    if (!placedOnScreen_ && codePlace_[1]) return PixelsToTwips(*codePlace_[1]);
    return PixelsToTwips(WindowState() == vbNormal ? pos().y() : normalGeometry().y());
}
double Form::Left() const {
    if (!placedOnScreen_ && codePlace_[0]) return PixelsToTwips(*codePlace_[0]);
    return PixelsToTwips(WindowState() == vbNormal ? pos().x() : normalGeometry().x());
}
double Form::Width() const {
    // Outer width is client plus frame minus the caption widening; for example a 420 px client, 10
    // px frame and 20 px widening give 410 px before conversion to twips.
    int w = WindowState() == vbNormal ? width() : normalGeometry().width();
    return PixelsToTwips(w + frameExtra(this).width() - captionExtra_);
}
double Form::Height() const {
    int h = WindowState() == vbNormal ? height() : normalGeometry().height();
    return PixelsToTwips(h + frameExtra(this).height());
}
void Form::SetTop(double t) {
    if (WindowState() != vbNormal) cannotPlace();
    move(pos().x(), TwipsToPixels(t));
    // Recorded so that Top reports the code's placement on a platform where no one saw the window.
    codePlace_[1] = TwipsToPixels(t);
}
void Form::SetLeft(double t) {
    if (WindowState() != vbNormal) cannotPlace();
    move(TwipsToPixels(t), pos().y());
    codePlace_[0] = TwipsToPixels(t);
}
void Form::SetWidth(double t) {
    if (WindowState() != vbNormal) cannotPlace();
    if (t < 0) RaiseInvalidValue();
    // The inverse of Width: client = outer − frame + caption widening, at least 1 px; 410 px
    // outer, 10 px frame and 20 px widening give a 420 px client.
    resize(qMax(1, TwipsToPixels(t) - frameExtra(this).width() + captionExtra_), height());
    // With no frame known nothing was subtracted, so the outer pixels are kept for
    // applyPendingOuter to correct later.
    if (frameExtra(this).isNull()) pendingOuter_.setWidth(TwipsToPixels(t));
}
void Form::SetHeight(double t) {
    if (WindowState() != vbNormal) cannotPlace();
    if (t < 0) RaiseInvalidValue();
    resize(width(), qMax(1, TwipsToPixels(t) - frameExtra(this).height()));
    if (frameExtra(this).isNull()) pendingOuter_.setHeight(TwipsToPixels(t));
}

// An outer size set before the window had its frame (a saved placement
// applied in Form_Load) took the frame as client area: once the frame is
// known the client shrinks by it, or the window would grow at every start.
void Form::applyPendingOuter() {
    // Both -1 means no size is pending.
    if (pendingOuter_.width() < 0 && pendingOuter_.height() < 0) return;
    const QSize extra = frameExtra(this);
    // Returns without clearing, so the size waits for a later Show, Move or Resize event with a
    // known frame and a normal window state.
    if (extra.isNull() || WindowState() != vbNormal) return;
    // Only the dimensions that were set are recomputed; a pending width of 800 with a 16 px frame
    // and no caption widening gives a 784 px client.
    const int w = pendingOuter_.width() >= 0 ? qMax(1, pendingOuter_.width() - extra.width() + captionExtra_) : width();
    const int h = pendingOuter_.height() >= 0 ? qMax(1, pendingOuter_.height() - extra.height()) : height();
    // Cleared before resizing, so a Resize event the resize sends back into event() finds nothing
    // pending.
    pendingOuter_ = QSize(-1, -1);
    if (QSize(w, h) != size()) resize(w, h);
}
double Form::ScaleWidth() const { return PixelsToTwips(width() - captionExtra_); }
double Form::ScaleHeight() const {
    // The menu bar sits inside the client area, so its height is not part of the scale height;
    // qMax keeps the result at 0 or more.
    int h = height() - (menuBar_ ? menuBar_->height() : 0);
    return PixelsToTwips(qMax(0, h));
}

void Form::SetSizable(bool b) {
    sizable_ = b;
    if (!b)
        setFixedSize(size());
    else {
        setMinimumSize(0, 0);
        setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    }
}

void Form::Load() {
    // Runs Form_Load once per load; after an unload clears loaded_, the next Load runs it again.
    if (loaded_) return;
    loaded_ = true;
    Form_Load();
}

void Form::ShowModeless(QWidget* owner) {
    Load();
    if (!loaded_) return; // Form_Load unloaded it
    // Reparents to the owner's top-level window while keeping the Window flag, so the form stays a
    // separate window owned by the owner.
    if (owner && owner->window() != this) {
        Qt::WindowFlags f = windowFlags();
        setParent(owner->window(), f | Qt::Window);
    }
    show();
}

void Form::ShowModal(QWidget* owner) {
    Load();
    if (!loaded_) return;
    if (owner && owner->window() != this) setParent(owner->window(), windowFlags() | Qt::Window);
    // Blocks input to the other windows until the local loop below is quit by Unload, an accepted
    // close or the "end" script verb.
    setWindowModality(Qt::ApplicationModal);
    show();
    QEventLoop loop;
    modalLoop_ = &loop;
    loop.exec();
    modalLoop_ = nullptr;
    setWindowModality(Qt::NonModal);
}

bool Form::tryUnload(int mode) {
    // Returns true without asking the form when it is already being hidden by an unload or is not
    // loaded.
    if (unloading_) return true;
    if (!loaded_) return true;
    int cancel = 0;
    // Form_QueryUnload runs first with the unload mode; any nonzero cancel from it or from
    // Form_Unload keeps the form loaded.
    Form_QueryUnload(cancel, mode);
    if (cancel) return false;
    Form_Unload(cancel);
    if (cancel) return false;
    loaded_ = false;
    return true;
}

bool Form::Unload() {
    if (!tryUnload(vbFormCode)) return false;
    // unloading_ is set around the hide so that a close event arriving meanwhile is accepted
    // without asking the form again.
    unloading_ = true;
    hide();
    unloading_ = false;
    if (modalLoop_) modalLoop_->quit();
    return true;
}

void Form::closeEvent(QCloseEvent* e) {
    if (unloading_) {
        e->accept();
        return;
    }
    // A user's close (mode vbFormControlMenu) is ignored while the close box is disabled or when
    // the form's handlers cancel.
    if (!closeBox_ || !tryUnload(vbFormControlMenu)) {
        e->ignore();
        return;
    }
    e->accept();
    if (modalLoop_) modalLoop_->quit();
}

void Form::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    // The menu bar is a plain child outside any layout, so its geometry is kept at the full width
    // by hand.
    if (menuBar_) menuBar_->setGeometry(0, 0, width(), menuBar_->sizeHint().height());
    if (loaded_) Form_Resize();
    if (isVisible()) fitCaptions();
}

// The window's code lays it out for its design width; the captions then
// widen what they need and the window by as much. When that amount changes,
// the code lays the window out once more for the same design width.
void Form::fitCaptions() {
    // Guards against the resize events that the rounds below cause calling back in.
    if (fitting_) return;
    fitting_ = true;
    // Each round fits the captions to the design width and stops once the widening no longer
    // changes; with design 400 and a first result of 30 the window becomes 430, and the next
    // round, again for 400, breaks when it gets 30.
    for (int round = 0; round < 4; ++round) {
        const int design = width() - captionExtra_;
        const int extra = FitCaptions(this, design);
        if (extra == captionExtra_) break;
        captionExtra_ = extra;
        const int before = width(), w = design + extra;
        // A fixed-size window (equal minimum and maximum) is fixed at the new width; a sizable one
        // has its maximum raised so the resize is not clamped.
        if (minimumWidth() == maximumWidth())
            setFixedWidth(w);
        else {
            if (maximumWidth() < w) setMaximumWidth(w);
            resize(w, height());
        }
        // A resize that leaves the width unchanged sends no resize event, so the form's layout
        // code is run directly.
        if (width() == before && loaded_) Form_Resize();
    }
    fitting_ = false;
}

void Form::changeEvent(QEvent* e) {
    QWidget::changeEvent(e);
    if (e->type() == QEvent::WindowStateChange && loaded_) Form_Resize();
}

bool Form::event(QEvent* e) {
    // Form_Activate runs before Qt handles the activation.
    if (e->type() == QEvent::WindowActivate && loaded_) Form_Activate();
    const bool r = QWidget::event(e);
    // A non-spontaneous Show comes from the program's own show(); a LayoutRequest on a visible
    // window follows a change of its children.
    if ((e->type() == QEvent::Show && !e->spontaneous()) || (e->type() == QEvent::LayoutRequest && isVisible())) fitCaptions();
    // Set at the first show on a platform someone can see and never cleared afterward.
    if (e->type() == QEvent::Show && !placedOnScreen_) placedOnScreen_ = !UnseenPlatform();
    switch (e->type()) {
    case QEvent::Show:
    case QEvent::Move: // a window manager reports the frame when it placed the window
    case QEvent::Resize: applyPendingOuter(); break;
    // Hiding drops a pending size that was never applied.
    case QEvent::Hide: pendingOuter_ = QSize(-1, -1); break;
    default: break;
    }
    return r;
}

void Form::keyPressEvent(QKeyEvent* e) {
    // Escape clicks the enabled cancel button and Return or Enter the enabled default button;
    // every other key takes the normal route.
    if (e->key() == Qt::Key_Escape && cancelButton_ && cancelButton_->isEnabled()) {
        cancelButton_->click();
        return;
    }
    if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && defaultButton_ && defaultButton_->isEnabled()) {
        defaultButton_->click();
        return;
    }
    QWidget::keyPressEvent(e);
}

void Form::SetMousePointer(int code) {
    pointer_ = code;
    // Any code but the hourglass restores the default cursor, while pointer_ keeps the code as
    // given.
    if (code == vbHourglass)
        setCursor(Qt::WaitCursor);
    else
        unsetCursor();
}

void Form::SetStayOnTop(bool on) {
    bool vis = isVisible();
    setWindowFlag(Qt::WindowStaysOnTopHint, on);
    // Changing window flags hides a visible widget in Qt, so it is shown again.
    if (vis) show();
}

bool Form::StayOnTop() const { return windowFlags().testFlag(Qt::WindowStaysOnTopHint); }

void Form::SetCloseBoxEnabled(bool on) {
    closeBox_ = on;
    bool vis = isVisible();
    setWindowFlag(Qt::WindowCloseButtonHint, on);
    if (vis) show();
}

Control* Form::ActiveControl() const {
    // Walks from the focused widget up to the form and returns the first ancestor registered here,
    // so a widget nested inside a control maps to that control.
    for (QWidget* w = focusWidget(); w && w != this; w = w->parentWidget())
        if (Control* c = Control::FromObject(w); c && controls_.contains(c)) return c;
    return nullptr;
}

QString Form::ActiveControlName() const {
    const Control* c = ActiveControl();
    return c ? c->Name() : QString();
}

Control* Form::FindControl(const QString& name, int index) const {
    for (Control* c : controls_)
        if (c->Name().compare(name, Qt::CaseInsensitive) == 0 && c->Index() == index) return c;
    return nullptr;
}

void Form::AddControl(Control* c) {
    // Null and already registered controls are ignored; one registered on another form is moved
    // from it.
    if (!c || controls_.contains(c)) return;
    if (c->form_ && c->form_ != this) c->form_->RemoveControl(c);
    c->form_ = this;
    controls_.append(c);
}

void Form::RemoveControl(Control* c) {
    controls_.removeAll(c);
    if (c->form_ == this) c->form_ = nullptr;
}

// An empty list tells the script driver that the form has no handling of its own for the verb.
QStringList Form::UiScript(const QString& verb, const QString&, const QStringList&) {
    if (verb == QLatin1String("close")) {
        if (!closeBox_) return {QStringLiteral("error"), QStringLiteral("the close box of %1 is disabled").arg(name_)};
        // Goes through closeEvent, so Form_QueryUnload and Form_Unload can still refuse.
        close();
        return {QStringLiteral("ok")};
    }
    if (verb == QLatin1String("busy")) return {QStringLiteral("ok"), closeBox_ ? QStringLiteral("0") : QStringLiteral("1")};
    if (verb == QLatin1String("end")) {
        // Clears loaded_ without running Form_QueryUnload or Form_Unload.
        loaded_ = false;
        unloading_ = true;
        hide();
        unloading_ = false;
        if (modalLoop_) modalLoop_->quit();
        return {QStringLiteral("ok")};
    }
    return {};
}

QStringList Form::CaptionMisfits() const { return ui::CaptionMisfits(this); }

QMenuBar* Form::MenuBar() {
    if (!menuBar_) {
        // Created on first use; resizeEvent keeps its width matched to the window afterward.
        menuBar_ = new QMenuBar(this);
        menuBar_->setGeometry(0, 0, width(), menuBar_->sizeHint().height());
    }
    return menuBar_;
}

} // namespace ui
