/*
 * Turns designer twips into whole pixels and places a widget by them through SetDesignGeometry.
 */
#include "platform/ui/Twips.h"

#include <QWidget>
#include <cmath>

#include "platform/ui/CaptionFit.h"

namespace ui {

// std::lround rounds halves away from zero; for example, 1140 twips gives 76 pixels.
int TwipsToPixels(double twips) { return static_cast<int>(std::lround(twips / kTwipsPerPixel)); }

void PlaceTwips(QWidget* w, double left, double top, double width, double height) {
    SetDesignGeometry(w, QRect(TwipsToPixels(left), TwipsToPixels(top), TwipsToPixels(width), TwipsToPixels(height)));
}

} // namespace ui
