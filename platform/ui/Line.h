#pragma once
// The line control: a separator between the field groups of a form, drawn
// in its border colour, width and style. It runs along the cell its layout
// gives it (horizontal or vertical) and takes neither focus nor input.
#include <QWidget>
#include <cstdint>

#include "platform/ui/Control.h"

namespace ui {

enum LineBorderStyle : int {
    lnTransparent = 0,
    lnSolid = 1,
    lnDash = 2,
    lnDot = 3,
    lnDashDot = 4,
    lnDashDotDot = 5,
    lnInsideSolid = 6,
};

class Line : public QWidget, public Control {
    Q_OBJECT
public:
    Line(QWidget* parent, const QString& name, int index = -1, Qt::Orientation orientation = Qt::Horizontal);
    Qt::Orientation Orientation() const { return orientation_; }
    // The runtime's RGB value; until one is set, the shade of the desktop's
    // separators (the palette's mid colour).
    int32_t BorderColor() const;
    void SetBorderColor(int32_t rgb);
    // In pixels, at least 1 (error 380 otherwise).
    int BorderWidth() const { return borderWidth_; }
    void SetBorderWidth(int pixels);
    // lnTransparent .. lnInsideSolid (error 380 otherwise).
    int BorderStyle() const { return borderStyle_; }
    void SetBorderStyle(int style);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    Qt::Orientation orientation_;
    int32_t borderColor_ = -1; // -1: the palette's
    int borderWidth_ = 1;
    int borderStyle_ = lnSolid;
};

} // namespace ui
