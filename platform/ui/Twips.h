#pragma once
// The suite stores positions and sizes in twips (1/1440 inch). Qt works in
// device-independent pixels at 96 dpi, so a pixel is 15 twips everywhere;
// every conversion of the suite goes through these two functions.
namespace ui {

constexpr double kTwipsPerPixel = 15.0;

inline double PixelsToTwips(int px) { return px * kTwipsPerPixel; }
// Nearest whole pixel.
int TwipsToPixels(double twips);

} // namespace ui
