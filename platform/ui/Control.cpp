/*
 * Implements the part every window control shares. The constructor names the Qt object after its
 * design name and array index and marks it with the "uiControl" property that CaptionFit and
 * window scripts look for. It then registers the control with the nearest enclosing Form, and the
 * destructor unregisters it. The position properties convert twips to and from the pixel design
 * geometry that CaptionFit keeps, so code reads back what it placed and not the wider geometry a
 * caption stretch shows. A member the control kind lacks raises the no-such-member error.
 */
#include "platform/ui/Control.h"

#include <QWidget>

#include "platform/rt/Error.h"
#include "platform/ui/CaptionFit.h"
#include "platform/ui/Form.h"
#include "platform/ui/Twips.h"

namespace ui {

namespace {
[[noreturn]] void noMember() { rt::Raise(rt::errNoSuchMember); }
} // namespace

Control::Control(QObject* self, ControlKind kind, const QString& name, int index)
    : self_(self), kind_(kind), name_(name), index_(index) {
    if (self_) {
        // With an index the name reads like "Option1(1)"; an index of -1 leaves the bare name.
        self_->setObjectName(index_ >= 0 ? name_ + QStringLiteral("(%1)").arg(index_) : name_);
        // Window scripts find controls by this mark and the name, also in another copy of the layer.
        self_->setProperty("uiControl", true);
        // Only the nearest Form ancestor takes the control in; a control whose parent chain holds
        // no Form is not registered here.
        for (QObject* p = self_->parent(); p; p = p->parent()) {
            if (auto* f = qobject_cast<Form*>(p)) {
                f->AddControl(this);
                break;
            }
        }
    }
}

Control::~Control() {
    // form_ stays null when no form took the control, and then nothing is unregistered.
    if (form_) form_->RemoveControl(this);
}

QWidget* Control::Widget() const { return qobject_cast<QWidget*>(self_); }

QString Control::Caption() const { noMember(); }
void Control::SetCaption(const QString&) { noMember(); }

// Placement is in design geometry: what a caption widened is shown wider
// (CaptionFit), the code reads and writes what it placed.
double Control::Top() const {
    if (auto* w = Widget()) return PixelsToTwips(DesignGeometry(w).y());
    noMember();
}
double Control::Left() const {
    if (auto* w = Widget()) return PixelsToTwips(DesignGeometry(w).x());
    noMember();
}
double Control::Width() const {
    if (auto* w = Widget()) return PixelsToTwips(DesignGeometry(w).width());
    noMember();
}
double Control::Height() const {
    if (auto* w = Widget()) return PixelsToTwips(DesignGeometry(w).height());
    noMember();
}
void Control::SetTop(double t) {
    auto* w = Widget();
    if (!w) noMember();
    // Each setter starts from the design geometry, changes one edge and passes the result to
    // SetDesignGeometry. A vertical change keeps the shown stretch; a change of x or width posts a
    // layout request so the next fit stretches it again.
    QRect r = DesignGeometry(w);
    r.moveTop(TwipsToPixels(t));
    SetDesignGeometry(w, r);
}
void Control::SetLeft(double t) {
    auto* w = Widget();
    if (!w) noMember();
    QRect r = DesignGeometry(w);
    r.moveLeft(TwipsToPixels(t));
    SetDesignGeometry(w, r);
}
void Control::SetWidth(double t) {
    auto* w = Widget();
    if (!w) noMember();
    // A negative size raises error 380 before anything moves; zero is accepted.
    if (t < 0) RaiseInvalidValue();
    QRect r = DesignGeometry(w);
    r.setWidth(TwipsToPixels(t));
    SetDesignGeometry(w, r);
}
void Control::SetHeight(double t) {
    auto* w = Widget();
    if (!w) noMember();
    if (t < 0) RaiseInvalidValue();
    QRect r = DesignGeometry(w);
    r.setHeight(TwipsToPixels(t));
    SetDesignGeometry(w, r);
}

// This works because each control class derives from both a Qt class and Control; an object that
// is no Control gives nullptr.
Control* Control::FromObject(QObject* o) { return dynamic_cast<Control*>(o); }

void RaiseInvalidValue() { rt::Raise(380, QStringLiteral("Invalid property value")); }

int ShiftOf(Qt::KeyboardModifiers m) {
    // Each modifier is one bit, so Shift+Ctrl gives 3 and all three together give 7.
    return (m & Qt::ShiftModifier ? 1 : 0) | (m & Qt::ControlModifier ? 2 : 0) | (m & Qt::AltModifier ? 4 : 0);
}

int ButtonOf(Qt::MouseButton b) {
    switch (b) {
    case Qt::LeftButton: return 1;
    case Qt::RightButton: return 2;
    case Qt::MiddleButton: return 4;
    default: return 0;
    }
}

} // namespace ui
