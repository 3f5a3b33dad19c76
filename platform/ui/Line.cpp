/*
 * Draws a thin separator across or down its layout cell in a chosen colour, width and style. The
 * setters check and store the border properties and ask for a repaint, and width also asks for a
 * new layout size. paintEvent reads the properties back and centres the stroke in the widget's
 * thickness. The size hints make that thickness the border width plus kMargin on each side, while
 * the long axis expands.
 */
#include "platform/ui/Line.h"

#include <QPainter>
#include <QPen>

namespace ui {

namespace {
constexpr int kMargin = 3; // room above and below (or beside) the line
}

Line::Line(QWidget* parent, const QString& name, int index, Qt::Orientation orientation)
    : QWidget(parent), Control(this, ControlKind::Other, name, index), orientation_(orientation) {
    setFocusPolicy(Qt::NoFocus);
    // Mouse events pass through to whatever lies beneath, so the line never takes clicks.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    if (orientation_ == Qt::Horizontal)
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    else
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
}

int32_t Line::BorderColor() const {
    if (borderColor_ >= 0) return borderColor_;
    const QColor c = palette().color(QPalette::Mid);
    // Packs the palette colour as 0x00BBGGRR, the layout SetBorderColor accepts; red 0x10, green
    // 0x20, blue 0x30 give 0x302010.
    return c.red() | (c.green() << 8) | (c.blue() << 16);
}

void Line::SetBorderColor(int32_t rgb) {
    if (rgb < 0 || rgb > 0xFFFFFF) RaiseInvalidValue();
    borderColor_ = rgb;
    update();
}

void Line::SetBorderWidth(int pixels) {
    if (pixels < 1) RaiseInvalidValue();
    borderWidth_ = pixels;
    // Width is part of the size hints, so the layout must recompute them.
    updateGeometry();
    update();
}

void Line::SetBorderStyle(int style) {
    if (style < lnTransparent || style > lnInsideSolid) RaiseInvalidValue();
    borderStyle_ = style;
    update();
}

QSize Line::sizeHint() const {
    const int thick = borderWidth_ + 2 * kMargin;
    return orientation_ == Qt::Horizontal ? QSize(40, thick) : QSize(thick, 40);
}

QSize Line::minimumSizeHint() const {
    const int thick = borderWidth_ + 2 * kMargin;
    return orientation_ == Qt::Horizontal ? QSize(0, thick) : QSize(thick, 0);
}

void Line::paintEvent(QPaintEvent*) {
    if (borderStyle_ == lnTransparent) return;
    QPainter p(this);
    const int32_t rgb = BorderColor();
    const QColor color(rgb & 0xFF, (rgb >> 8) & 0xFF, (rgb >> 16) & 0xFF);
    const bool across = orientation_ == Qt::Horizontal;
    // Offset that centres the stroke: a horizontal line at its hint height of 1 + 2*3 = 7 with
    // width 1 is drawn at row (7 - 1) / 2 = 3.
    const int at = ((across ? height() : width()) - borderWidth_) / 2;
    // The runtime draws wide lines solid whatever their style.
    if (borderWidth_ > 1 || borderStyle_ == lnSolid || borderStyle_ == lnInsideSolid) {
        p.fillRect(across ? QRect(0, at, width(), borderWidth_) : QRect(at, 0, borderWidth_, height()), color);
        return;
    }
    // Indexed by style. Transparent returned early, and solid, inside-solid and any width above 1
    // took the fill branch, so only width-1 styles 2 to 5 reach this table.
    static const Qt::PenStyle kStyles[] = {Qt::NoPen,   Qt::SolidLine,   Qt::DashLine,
                                           Qt::DotLine, Qt::DashDotLine, Qt::DashDotDotLine};
    QPen pen(color, 1, kStyles[borderStyle_], Qt::FlatCap);
    p.setPen(pen);
    if (across)
        p.drawLine(QPoint(0, at), QPoint(width() - 1, at));
    else
        p.drawLine(QPoint(at, 0), QPoint(at, height() - 1));
}

} // namespace ui
