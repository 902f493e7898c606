#pragma once
// The interface's colour scheme, generated from one seed colour: tonal
// palettes in the HCT colour space (primary at the seed's hue, a quieter
// secondary, a tertiary 60 degrees on, two near-neutrals and a red error
// palette), read at fixed tones for the light and the dark roles. The brand
// seed keeps the brand's own surfaces and primary instead of generated ones.

#include <QRgb>
#include <QtGlobal>

namespace core {

// The brand colour, also the seed of a user who has chosen none.
inline constexpr QRgb kBrandSeed = 0xFF5B52D9;

enum class Brightness { light, dark };

struct ColorScheme {
  Brightness brightness = Brightness::light;
  QRgb primary = 0;
  QRgb onPrimary = 0;
  QRgb primaryContainer = 0;
  QRgb onPrimaryContainer = 0;
  QRgb inversePrimary = 0;
  QRgb secondary = 0;
  QRgb onSecondary = 0;
  QRgb secondaryContainer = 0;
  QRgb onSecondaryContainer = 0;
  QRgb tertiary = 0;
  QRgb onTertiary = 0;
  QRgb tertiaryContainer = 0;
  QRgb onTertiaryContainer = 0;
  QRgb error = 0;
  QRgb onError = 0;
  QRgb errorContainer = 0;
  QRgb onErrorContainer = 0;
  QRgb surface = 0;
  QRgb onSurface = 0;
  QRgb onSurfaceVariant = 0;
  QRgb surfaceDim = 0;
  QRgb surfaceBright = 0;
  QRgb surfaceContainerLowest = 0;
  QRgb surfaceContainerLow = 0;
  QRgb surfaceContainer = 0;
  QRgb surfaceContainerHigh = 0;
  QRgb surfaceContainerHighest = 0;
  QRgb inverseSurface = 0;
  QRgb onInverseSurface = 0;
  QRgb outline = 0;
  QRgb outlineVariant = 0;
  QRgb shadow = 0;
  QRgb scrim = 0;
  QRgb surfaceTint = 0;

  bool operator==(const ColorScheme&) const = default;
};

// The seed a stored value stands for: a 32-bit ARGB value that is not fully
// transparent, made opaque. Anything else (a negative or too large number, a
// transparent colour such as the 0 of an unreadable setting) would paint the
// whole interface black, so it gives the brand seed.
QRgb validSeed(qint64 argb);

// The scheme generated from the seed, without the brand's fixed roles.
ColorScheme generatedColorScheme(QRgb seed, Brightness brightness);

// The scheme the interface uses: generated from validSeed(seed); for exactly
// the brand seed the brand's fixed roles of that brightness replace the
// generated ones.
ColorScheme appColorScheme(qint64 seed, Brightness brightness);

}  // namespace core
