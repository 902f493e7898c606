/*
 * Turns a stored seed number into a full set of interface colours. appColorScheme passes the
 * number through validSeed, generatedColorScheme takes the seed's hue and reads six tonal palettes
 * at tones chosen for light or dark, and applyBrandRoles then overwrites part of the result for
 * the brand seed. The overwrite has to come last because generation assigns every colour role.
 * Nothing is cached here, so each call computes the scheme anew.
 */
#include "core/color_scheme.h"

#include "core/color_scheme_hct.h"

#include <cmath>

namespace core {
namespace {

// fmod keeps the sign of its argument, so a negative rest is lifted by one turn: -30 gives 330,
// and 410 gives 50.
double sanitizeDegrees(double degrees) {
  double d = std::fmod(degrees, 360.0);
  if (d < 0) d += 360.0;
  return d;
}

// The brand's own roles: indigo primary on slightly violet surfaces.
void applyBrandRoles(ColorScheme& s) {
  if (s.brightness == Brightness::light) {
    s.primary = 0xFF5B52D9;
    s.onPrimary = 0xFFFFFFFF;
    s.surface = 0xFFFCFBFF;
    s.onSurface = 0xFF15151D;
    s.surfaceContainerLowest = 0xFFFFFFFF;
    s.surfaceContainerLow = 0xFFF7F6FF;
    s.surfaceContainer = 0xFFF0EEFF;
    s.surfaceContainerHigh = 0xFFEAE8F9;
    s.surfaceContainerHighest = 0xFFE4E2F3;
    s.surfaceDim = 0xFFDDDBEC;
    s.surfaceBright = 0xFFFCFBFF;
    s.inverseSurface = 0xFF2A2A33;
  } else {
    // primary and onPrimary stay as generated here, at tones 80 and 20; the light branch replaces
    // both.
    s.surface = 0xFF15151D;
    s.surfaceContainerLowest = 0xFF101016;
    s.surfaceContainerLow = 0xFF1B1B24;
    s.surfaceContainer = 0xFF1F1F29;
    s.surfaceContainerHigh = 0xFF292934;
    s.surfaceContainerHighest = 0xFF34343F;
    s.surfaceDim = 0xFF15151D;
    s.surfaceBright = 0xFF3A3A46;
  }
}

}  // namespace

QRgb validSeed(qint64 argb) {
  // Checked before the cast, which would drop the high bits and let 0x1FF5B52D9 through as the
  // brand colour.
  if (argb < 0 || argb > 0xFFFFFFFFLL) return kBrandSeed;
  const auto value = static_cast<QRgb>(argb);
  if (qAlpha(value) == 0) return kBrandSeed;
  // A half-transparent 0x805B52D9 becomes 0xFF5B52D9, which equals kBrandSeed and so gets the
  // brand roles too.
  return value | 0xFF000000u;
}

ColorScheme generatedColorScheme(QRgb seed, Brightness brightness) {
  // The seed's chroma and lightness are ignored: two seeds of the same hue give the same scheme.
  const double hue = hct::cam16Of(seed).hue;
  const hct::TonalPalette primary(hue, 36.0);
  const hct::TonalPalette secondary(hue, 16.0);
  const hct::TonalPalette tertiary(sanitizeDegrees(hue + 60.0), 24.0);
  const hct::TonalPalette neutral(hue, 6.0);
  const hct::TonalPalette neutralVariant(hue, 8.0);
  const hct::TonalPalette errorPalette(25.0, 84.0);

  const bool dark = brightness == Brightness::dark;
  // Tones per role: {light, dark}. Accents sit at 40/80 with their "on" colour
  // at the far end, containers at 90/30 with text at 30/90.
  auto pick = [dark](double light, double darkTone) { return dark ? darkTone : light; };

  ColorScheme s;
  s.brightness = brightness;
  auto accent = [&](const hct::TonalPalette& p, QRgb& role, QRgb& on, QRgb& container,
                    QRgb& onContainer) {
    role = p.tone(pick(40, 80));
    on = p.tone(pick(100, 20));
    container = p.tone(pick(90, 30));
    onContainer = p.tone(pick(30, 90));
  };
  accent(primary, s.primary, s.onPrimary, s.primaryContainer, s.onPrimaryContainer);
  accent(secondary, s.secondary, s.onSecondary, s.secondaryContainer, s.onSecondaryContainer);
  accent(tertiary, s.tertiary, s.onTertiary, s.tertiaryContainer, s.onTertiaryContainer);
  accent(errorPalette, s.error, s.onError, s.errorContainer, s.onErrorContainer);
  // The tones of primary swapped, which makes this the primary of the opposite brightness.
  s.inversePrimary = primary.tone(pick(80, 40));

  s.surface = neutral.tone(pick(98, 6));
  s.onSurface = neutral.tone(pick(10, 90));
  s.onSurfaceVariant = neutralVariant.tone(pick(30, 80));
  s.surfaceDim = neutral.tone(pick(87, 6));
  s.surfaceBright = neutral.tone(pick(98, 24));
  s.surfaceContainerLowest = neutral.tone(pick(100, 4));
  s.surfaceContainerLow = neutral.tone(pick(96, 10));
  s.surfaceContainer = neutral.tone(pick(94, 12));
  s.surfaceContainerHigh = neutral.tone(pick(92, 17));
  s.surfaceContainerHighest = neutral.tone(pick(90, 22));
  s.inverseSurface = neutral.tone(pick(20, 90));
  s.onInverseSurface = neutral.tone(pick(95, 20));
  s.outline = neutralVariant.tone(pick(50, 60));
  s.outlineVariant = neutralVariant.tone(pick(80, 30));
  // Tone 0 is black whatever the palette's hue.
  s.shadow = neutral.tone(0);
  s.scrim = neutral.tone(0);
  s.surfaceTint = s.primary;
  return s;
}

ColorScheme appColorScheme(qint64 seed, Brightness brightness) {
  const QRgb valid = validSeed(seed);
  ColorScheme s = generatedColorScheme(valid, brightness);
  if (valid == kBrandSeed) applyBrandRoles(s);
  return s;
}

}  // namespace core
