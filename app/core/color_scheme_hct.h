#pragma once
// The HCT colour space: hue and chroma of CAM16 (the CIE colour appearance
// model as revised in 2016) with the tone of CIE L*, under the standard
// viewing conditions of sRGB on a mid-grey background. Tone alone decides
// contrast, so palettes built at fixed tones keep their contrast for any hue.

#include <QRgb>

namespace core::hct {

struct Cam16 {
  double hue = 0;     // degrees, 0 <= hue < 360
  double chroma = 0;  // CAM16 C
  double j = 0;       // lightness J
};

// The appearance of an sRGB colour (alpha is ignored).
Cam16 cam16Of(QRgb argb);
// CIE L* of an sRGB colour, 0..100.
double toneOf(QRgb argb);

// The sRGB colour with the hue, the chroma and the tone given; when the chroma
// is out of the sRGB gamut at that hue and tone, the most chromatic colour that
// is in it. The result is opaque.
QRgb solve(double hue, double chroma, double tone);

// The colours of one hue and chroma at every tone.
class TonalPalette {
 public:
  TonalPalette(double hue, double chroma) : hue_(hue), chroma_(chroma) {}
  QRgb tone(double t) const { return solve(hue_, chroma_, t); }
  double hue() const { return hue_; }
  double chroma() const { return chroma_; }

 private:
  double hue_;
  double chroma_;
};

// The contrast ratio of two colours as the web's accessibility rules count
// it, 1 to 21 (alpha is ignored).
double contrastRatio(QRgb a, QRgb b);

// A colour to draw text of `color` in on `surface`: the colour itself when it
// has `ratio` against the surface, otherwise the nearest tone of its own
// tonal palette that has (lighter on a dark surface, darker on a light one;
// at worst the palette's end). Keeps the colour's alpha.
QRgb readableOn(QRgb color, QRgb surface, double ratio = 4.5);

}  // namespace core::hct
