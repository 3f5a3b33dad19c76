#pragma once
// The suite stores positions and sizes in twips (1/1440 inch). Qt works in
// device-independent pixels at 96 dpi, so a pixel is 15 twips everywhere;
// every conversion of the suite goes through these functions.
class QWidget;

namespace ui {

constexpr double kTwipsPerPixel = 15.0;

inline double PixelsToTwips(int px) { return px * kTwipsPerPixel; }
// Nearest whole pixel.
int TwipsToPixels(double twips);
// A widget's geometry given in twips, as the designer stored it.
void PlaceTwips(QWidget* w, double left, double top, double width, double height);

} // namespace ui
