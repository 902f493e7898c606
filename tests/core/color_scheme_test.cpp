/*
 * Checks the generated and the branded colour schemes, and the HCT functions beneath them, against
 * fixed figures. Roles are read through member pointers, so kRoles, kRoleNames and the reference
 * rows are tied together by index alone. Generated colours are compared with closeTo, which
 * forgives one step per channel, while the brand's fixed colours and the fallbacks must match
 * exactly. The Hct tests work below the schemes: one compares colour appearance and the solver
 * with known values, the other checks properties of readable text colours on real scheme surfaces.
 */
#include "core/color_scheme.h"
#include "core/color_scheme_hct.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <string>

using namespace core;

namespace {

// The roles in the order of the reference rows below.
constexpr QRgb ColorScheme::*kRoles[] = {
    &ColorScheme::primary,
    &ColorScheme::onPrimary,
    &ColorScheme::primaryContainer,
    &ColorScheme::onPrimaryContainer,
    &ColorScheme::inversePrimary,
    &ColorScheme::secondary,
    &ColorScheme::onSecondary,
    &ColorScheme::secondaryContainer,
    &ColorScheme::onSecondaryContainer,
    &ColorScheme::tertiary,
    &ColorScheme::onTertiary,
    &ColorScheme::tertiaryContainer,
    &ColorScheme::onTertiaryContainer,
    &ColorScheme::error,
    &ColorScheme::onError,
    &ColorScheme::errorContainer,
    &ColorScheme::onErrorContainer,
    &ColorScheme::surface,
    &ColorScheme::onSurface,
    &ColorScheme::onSurfaceVariant,
    &ColorScheme::surfaceDim,
    &ColorScheme::surfaceBright,
    &ColorScheme::surfaceContainerLowest,
    &ColorScheme::surfaceContainerLow,
    &ColorScheme::surfaceContainer,
    &ColorScheme::surfaceContainerHigh,
    &ColorScheme::surfaceContainerHighest,
    &ColorScheme::inverseSurface,
    &ColorScheme::onInverseSurface,
    &ColorScheme::outline,
    &ColorScheme::outlineVariant,
    &ColorScheme::shadow,
    &ColorScheme::scrim,
    &ColorScheme::surfaceTint,
};
// Used only to name a role in a failure message. The entries must follow the order of kRoles: a
// swapped pair would still compile and pass, but would blame the wrong role.
constexpr const char* kRoleNames[] = {
    "primary",
    "onPrimary",
    "primaryContainer",
    "onPrimaryContainer",
    "inversePrimary",
    "secondary",
    "onSecondary",
    "secondaryContainer",
    "onSecondaryContainer",
    "tertiary",
    "onTertiary",
    "tertiaryContainer",
    "onTertiaryContainer",
    "error",
    "onError",
    "errorContainer",
    "onErrorContainer",
    "surface",
    "onSurface",
    "onSurfaceVariant",
    "surfaceDim",
    "surfaceBright",
    "surfaceContainerLowest",
    "surfaceContainerLow",
    "surfaceContainer",
    "surfaceContainerHigh",
    "surfaceContainerHighest",
    "inverseSurface",
    "onInverseSurface",
    "outline",
    "outlineVariant",
    "shadow",
    "scrim",
    "surfaceTint",
};
constexpr std::size_t kRoleCount = std::size(kRoles);
// Guards the number of names, not their order. A role added to kRoles also lengthens the reference
// rows, since their array takes its size from kRoleCount.
static_assert(std::size(kRoleNames) == kRoleCount);

// One expected scheme. A row with too many colours does not compile; one with too few is filled up
// with zeros, whose alpha of 0 closeTo rejects against an opaque colour.
struct Reference {
  QRgb seed;
  Brightness brightness;
  std::array<QRgb, kRoleCount> roles;
};

// Tonal-spot schemes at standard contrast, produced once with the public
// reference implementation of the HCT colour system and kept as figures.
// clang-format off
const Reference kReferences[] = {
    {0xFF5B52D9, Brightness::light, {0xFF5B5891, 0xFFFFFFFF, 0xFFE3DFFF, 0xFF434078, 0xFFC4C0FF, 0xFF5E5C71, 0xFFFFFFFF, 0xFFE3E0F9, 0xFF464559, 0xFF7A5367, 0xFFFFFFFF, 0xFFFFD8EA, 0xFF603B4F, 0xFFBA1A1A, 0xFFFFFFFF, 0xFFFFDAD6, 0xFF93000A, 0xFFFCF8FF, 0xFF1C1B21, 0xFF47464F, 0xFFDCD8E0, 0xFFFCF8FF, 0xFFFFFFFF, 0xFFF6F2FA, 0xFFF0ECF4, 0xFFEBE7EF, 0xFFE5E1E9, 0xFF313036, 0xFFF3EFF7, 0xFF787680, 0xFFC8C5D0, 0xFF000000, 0xFF000000, 0xFF5B5891}},
    {0xFF5B52D9, Brightness::dark, {0xFFC4C0FF, 0xFF2C2960, 0xFF434078, 0xFFE3DFFF, 0xFF5B5891, 0xFFC7C4DC, 0xFF302E42, 0xFF464559, 0xFFE3E0F9, 0xFFEAB9D1, 0xFF472638, 0xFF603B4F, 0xFFFFD8EA, 0xFFFFB4AB, 0xFF690005, 0xFF93000A, 0xFFFFDAD6, 0xFF131318, 0xFFE5E1E9, 0xFFC8C5D0, 0xFF131318, 0xFF39383F, 0xFF0E0E13, 0xFF1C1B21, 0xFF201F25, 0xFF2A292F, 0xFF35343A, 0xFFE5E1E9, 0xFF313036, 0xFF928F99, 0xFF47464F, 0xFF000000, 0xFF000000, 0xFFC4C0FF}},
    {0xFF5B52DA, Brightness::light, {0xFF5B5891, 0xFFFFFFFF, 0xFFE3DFFF, 0xFF434078, 0xFFC4C0FF, 0xFF5E5C71, 0xFFFFFFFF, 0xFFE3E0F9, 0xFF464559, 0xFF7A5367, 0xFFFFFFFF, 0xFFFFD8EA, 0xFF603B4F, 0xFFBA1A1A, 0xFFFFFFFF, 0xFFFFDAD6, 0xFF93000A, 0xFFFCF8FF, 0xFF1C1B21, 0xFF47464F, 0xFFDCD8E0, 0xFFFCF8FF, 0xFFFFFFFF, 0xFFF6F2FA, 0xFFF0ECF4, 0xFFEBE7EF, 0xFFE5E1E9, 0xFF313036, 0xFFF3EFF7, 0xFF787680, 0xFFC8C5D0, 0xFF000000, 0xFF000000, 0xFF5B5891}},
    {0xFF5B52DA, Brightness::dark, {0xFFC4C0FF, 0xFF2C2960, 0xFF434078, 0xFFE3DFFF, 0xFF5B5891, 0xFFC7C4DC, 0xFF302E42, 0xFF464559, 0xFFE3E0F9, 0xFFEAB9D1, 0xFF472638, 0xFF603B4F, 0xFFFFD8EA, 0xFFFFB4AB, 0xFF690005, 0xFF93000A, 0xFFFFDAD6, 0xFF131318, 0xFFE5E1E9, 0xFFC8C5D0, 0xFF131318, 0xFF39383F, 0xFF0E0E13, 0xFF1C1B21, 0xFF201F25, 0xFF2A292F, 0xFF35343A, 0xFFE5E1E9, 0xFF313036, 0xFF928F99, 0xFF47464F, 0xFF000000, 0xFF000000, 0xFFC4C0FF}},
    {0xFF4285F4, Brightness::light, {0xFF445E91, 0xFFFFFFFF, 0xFFD8E2FF, 0xFF2B4678, 0xFFADC6FF, 0xFF575E71, 0xFFFFFFFF, 0xFFDBE2F9, 0xFF3F4759, 0xFF715573, 0xFFFFFFFF, 0xFFFBD7FC, 0xFF583E5B, 0xFFBA1A1A, 0xFFFFFFFF, 0xFFFFDAD6, 0xFF93000A, 0xFFF9F9FF, 0xFF1A1B20, 0xFF44474F, 0xFFD9D9E0, 0xFFF9F9FF, 0xFFFFFFFF, 0xFFF3F3FA, 0xFFEDEDF4, 0xFFE8E7EE, 0xFFE2E2E9, 0xFF2F3036, 0xFFF0F0F7, 0xFF74777F, 0xFFC4C6D0, 0xFF000000, 0xFF000000, 0xFF445E91}},
    {0xFF4285F4, Brightness::dark, {0xFFADC6FF, 0xFF102F60, 0xFF2B4678, 0xFFD8E2FF, 0xFF445E91, 0xFFBFC6DC, 0xFF293041, 0xFF3F4759, 0xFFDBE2F9, 0xFFDEBCDF, 0xFF402843, 0xFF583E5B, 0xFFFBD7FC, 0xFFFFB4AB, 0xFF690005, 0xFF93000A, 0xFFFFDAD6, 0xFF111318, 0xFFE2E2E9, 0xFFC4C6D0, 0xFF111318, 0xFF37393E, 0xFF0C0E13, 0xFF1A1B20, 0xFF1E1F25, 0xFF282A2F, 0xFF33353A, 0xFFE2E2E9, 0xFF2F3036, 0xFF8E9099, 0xFF44474F, 0xFF000000, 0xFF000000, 0xFFADC6FF}},
    {0xFFE53935, Brightness::light, {0xFF904A44, 0xFFFFFFFF, 0xFFFFDAD6, 0xFF73332E, 0xFFFFB4AC, 0xFF775653, 0xFFFFFFFF, 0xFFFFDAD6, 0xFF5D3F3C, 0xFF715B2E, 0xFFFFFFFF, 0xFFFEDFA6, 0xFF584419, 0xFFBA1A1A, 0xFFFFFFFF, 0xFFFFDAD6, 0xFF93000A, 0xFFFFF8F7, 0xFF231918, 0xFF534341, 0xFFE8D6D4, 0xFFFFF8F7, 0xFFFFFFFF, 0xFFFFF0EE, 0xFFFCEAE7, 0xFFF6E4E2, 0xFFF1DEDC, 0xFF392E2D, 0xFFFFEDEA, 0xFF857371, 0xFFD8C2BF, 0xFF000000, 0xFF000000, 0xFF904A44}},
    {0xFFE53935, Brightness::dark, {0xFFFFB4AC, 0xFF561E1A, 0xFF73332E, 0xFFFFDAD6, 0xFF904A44, 0xFFE7BDB8, 0xFF442927, 0xFF5D3F3C, 0xFFFFDAD6, 0xFFE0C38C, 0xFF3F2E04, 0xFF584419, 0xFFFEDFA6, 0xFFFFB4AB, 0xFF690005, 0xFF93000A, 0xFFFFDAD6, 0xFF1A1110, 0xFFF1DEDC, 0xFFD8C2BF, 0xFF1A1110, 0xFF423735, 0xFF140C0B, 0xFF231918, 0xFF271D1C, 0xFF322826, 0xFF3D3231, 0xFFF1DEDC, 0xFF392E2D, 0xFFA08C8A, 0xFF534341, 0xFF000000, 0xFF000000, 0xFFFFB4AC}},
    {0xFF009688, Brightness::light, {0xFF006A60, 0xFFFFFFFF, 0xFF9EF2E4, 0xFF005048, 0xFF82D5C8, 0xFF4A635F, 0xFFFFFFFF, 0xFFCCE8E2, 0xFF334B47, 0xFF456179, 0xFFFFFFFF, 0xFFCCE5FF, 0xFF2D4961, 0xFFBA1A1A, 0xFFFFFFFF, 0xFFFFDAD6, 0xFF93000A, 0xFFF4FBF8, 0xFF161D1C, 0xFF3F4947, 0xFFD5DBD9, 0xFFF4FBF8, 0xFFFFFFFF, 0xFFEFF5F2, 0xFFE9EFED, 0xFFE3EAE7, 0xFFDDE4E1, 0xFF2B3230, 0xFFECF2EF, 0xFF6F7977, 0xFFBEC9C6, 0xFF000000, 0xFF000000, 0xFF006A60}},
    {0xFF009688, Brightness::dark, {0xFF82D5C8, 0xFF003731, 0xFF005048, 0xFF9EF2E4, 0xFF006A60, 0xFFB1CCC6, 0xFF1C3531, 0xFF334B47, 0xFFCCE8E2, 0xFFADCAE6, 0xFF153349, 0xFF2D4961, 0xFFCCE5FF, 0xFFFFB4AB, 0xFF690005, 0xFF93000A, 0xFFFFDAD6, 0xFF0E1513, 0xFFDDE4E1, 0xFFBEC9C6, 0xFF0E1513, 0xFF343B39, 0xFF090F0E, 0xFF161D1C, 0xFF1A2120, 0xFF252B2A, 0xFF303635, 0xFFDDE4E1, 0xFF2B3230, 0xFF899390, 0xFF3F4947, 0xFF000000, 0xFF000000, 0xFF82D5C8}},
    {0xFFFFEB3B, Brightness::light, {0xFF685F12, 0xFFFFFFFF, 0xFFF1E48A, 0xFF4F4800, 0xFFD4C871, 0xFF645F41, 0xFFFFFFFF, 0xFFEBE3BD, 0xFF4B472B, 0xFF406652, 0xFFFFFFFF, 0xFFC2ECD3, 0xFF294E3B, 0xFFBA1A1A, 0xFFFFFFFF, 0xFFFFDAD6, 0xFF93000A, 0xFFFFF9EB, 0xFF1D1C13, 0xFF4A473A, 0xFFDFDACC, 0xFFFFF9EB, 0xFFFFFFFF, 0xFFF9F3E5, 0xFFF3EEE0, 0xFFEDE8DA, 0xFFE7E2D5, 0xFF323027, 0xFFF6F0E3, 0xFF7B7768, 0xFFCBC6B5, 0xFF000000, 0xFF000000, 0xFF685F12}},
    {0xFFFFEB3B, Brightness::dark, {0xFFD4C871, 0xFF363100, 0xFF4F4800, 0xFFF1E48A, 0xFF685F12, 0xFFCEC7A3, 0xFF343117, 0xFF4B472B, 0xFFEBE3BD, 0xFFA7D0B7, 0xFF103726, 0xFF294E3B, 0xFFC2ECD3, 0xFFFFB4AB, 0xFF690005, 0xFF93000A, 0xFFFFDAD6, 0xFF15130C, 0xFFE7E2D5, 0xFFCBC6B5, 0xFF15130C, 0xFF3B3930, 0xFF0F0E07, 0xFF1D1C13, 0xFF212017, 0xFF2C2A21, 0xFF37352C, 0xFFE7E2D5, 0xFF323027, 0xFF959181, 0xFF4A473A, 0xFF000000, 0xFF000000, 0xFFD4C871}},
    {0xFF000000, Brightness::light, {0xFF8C4A60, 0xFFFFFFFF, 0xFFFFD9E2, 0xFF703348, 0xFFFFB1C8, 0xFF74565F, 0xFFFFFFFF, 0xFFFFD9E2, 0xFF5A3F47, 0xFF7C5635, 0xFFFFFFFF, 0xFFFFDCC1, 0xFF623F20, 0xFFBA1A1A, 0xFFFFFFFF, 0xFFFFDAD6, 0xFF93000A, 0xFFFFF8F8, 0xFF22191C, 0xFF514347, 0xFFE6D6D9, 0xFFFFF8F8, 0xFFFFFFFF, 0xFFFFF0F2, 0xFFFAEAED, 0xFFF5E4E7, 0xFFEFDFE1, 0xFF372E30, 0xFFFDEDEF, 0xFF837377, 0xFFD5C2C6, 0xFF000000, 0xFF000000, 0xFF8C4A60}},
    {0xFF000000, Brightness::dark, {0xFFFFB1C8, 0xFF541D32, 0xFF703348, 0xFFFFD9E2, 0xFF8C4A60, 0xFFE3BDC6, 0xFF422931, 0xFF5A3F47, 0xFFFFD9E2, 0xFFEFBD94, 0xFF48290B, 0xFF623F20, 0xFFFFDCC1, 0xFFFFB4AB, 0xFF690005, 0xFF93000A, 0xFFFFDAD6, 0xFF191113, 0xFFEFDFE1, 0xFFD5C2C6, 0xFF191113, 0xFF413739, 0xFF140C0E, 0xFF22191C, 0xFF261D20, 0xFF31282A, 0xFF3C3235, 0xFFEFDFE1, 0xFF372E30, 0xFF9E8C90, 0xFF514347, 0xFF000000, 0xFF000000, 0xFFFFB1C8}},
    {0xFF00FF00, Brightness::light, {0xFF406836, 0xFFFFFFFF, 0xFFC0EFB0, 0xFF285020, 0xFFA5D395, 0xFF54634D, 0xFFFFFFFF, 0xFFD7E8CD, 0xFF3C4B37, 0xFF386568, 0xFFFFFFFF, 0xFFBCEBEE, 0xFF1E4D50, 0xFFBA1A1A, 0xFFFFFFFF, 0xFFFFDAD6, 0xFF93000A, 0xFFF8FBF1, 0xFF191D17, 0xFF43483F, 0xFFD8DBD2, 0xFFF8FBF1, 0xFFFFFFFF, 0xFFF2F5EB, 0xFFECEFE5, 0xFFE6E9E0, 0xFFE1E4DA, 0xFF2E322B, 0xFFEFF2E8, 0xFF73796E, 0xFFC3C8BC, 0xFF000000, 0xFF000000, 0xFF406836}},
    {0xFF00FF00, Brightness::dark, {0xFFA5D395, 0xFF11380B, 0xFF285020, 0xFFC0EFB0, 0xFF406836, 0xFFBBCBB2, 0xFF263422, 0xFF3C4B37, 0xFFD7E8CD, 0xFFA0CFD2, 0xFF003739, 0xFF1E4D50, 0xFFBCEBEE, 0xFFFFB4AB, 0xFF690005, 0xFF93000A, 0xFFFFDAD6, 0xFF11140F, 0xFFE1E4DA, 0xFFC3C8BC, 0xFF11140F, 0xFF363A34, 0xFF0C0F0A, 0xFF191D17, 0xFF1D211B, 0xFF272B25, 0xFF32362F, 0xFFE1E4DA, 0xFF2E322B, 0xFF8D9387, 0xFF43483F, 0xFF000000, 0xFF000000, 0xFFA5D395}},
};
// clang-format on

std::string hex(QRgb c) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%08X", c);
  return buf;
}

// Our solver finds the exact answer of the colour equations while the figures
// came from an iterative one: one step of an 8-bit channel is the tolerance.
bool closeTo(QRgb a, QRgb b) {
  // Alpha must agree exactly; only red, green and blue have room. 0xFF5B5891 and 0xFF5C5790 are
  // close, one step apart in each channel, while 0xFF5D5891 is not, being two steps away in red.
  // The channel values are ints, so a negative difference does not wrap before std::abs.
  return qAlpha(a) == qAlpha(b) && std::abs(qRed(a) - qRed(b)) <= 1 &&
         std::abs(qGreen(a) - qGreen(b)) <= 1 && std::abs(qBlue(a) - qBlue(b)) <= 1;
}

}  // namespace

// Builds the scheme for each seed and brightness of the table and checks it role by role. Two
// limits work together: no single channel may be off by more than one, and nearly all colours must
// be exact, so a model that is slightly wrong everywhere still fails.
TEST(ColorScheme, GeneratedSchemesMatchTheReference) {
  int exact = 0;
  int total = 0;
  for (const Reference& ref : kReferences) {
    const ColorScheme s = generatedColorScheme(ref.seed, ref.brightness);
    EXPECT_EQ(s.brightness, ref.brightness);
    for (std::size_t i = 0; i < kRoleCount; ++i) {
      const QRgb got = s.*kRoles[i];
      ++total;
      if (got == ref.roles[i]) ++exact;
      EXPECT_TRUE(closeTo(got, ref.roles[i]))
          << "seed " << hex(ref.seed) << (ref.brightness == Brightness::dark ? " dark " : " light ")
          << kRoleNames[i] << ": got " << hex(got) << ", want " << hex(ref.roles[i]);
    }
  }
  // Off-by-one channels are rare; many would mean a drifting model.
  EXPECT_GE(exact * 100, total * 95) << exact << " of " << total << " exact";
}

// Pins the colours that the brand seed takes from a fixed table, then checks a sample of its other
// roles against the generator. The two brightnesses differ in what is fixed: primary and onSurface
// are pinned for light, but for dark they must equal the generated ones.
TEST(ColorScheme, BrandSeedUsesTheFixedRoles) {
  const ColorScheme light = appColorScheme(kBrandSeed, Brightness::light);
  EXPECT_EQ(light.primary, 0xFF5B52D9u);
  EXPECT_EQ(light.onPrimary, 0xFFFFFFFFu);
  EXPECT_EQ(light.surface, 0xFFFCFBFFu);
  EXPECT_EQ(light.onSurface, 0xFF15151Du);
  EXPECT_EQ(light.surfaceContainerLowest, 0xFFFFFFFFu);
  EXPECT_EQ(light.surfaceContainerLow, 0xFFF7F6FFu);
  EXPECT_EQ(light.surfaceContainer, 0xFFF0EEFFu);
  EXPECT_EQ(light.surfaceContainerHigh, 0xFFEAE8F9u);
  EXPECT_EQ(light.surfaceContainerHighest, 0xFFE4E2F3u);
  EXPECT_EQ(light.surfaceDim, 0xFFDDDBECu);
  // In the light scheme the bright surface is the plain surface itself; in the dark one the dim
  // surface is.
  EXPECT_EQ(light.surfaceBright, 0xFFFCFBFFu);
  EXPECT_EQ(light.inverseSurface, 0xFF2A2A33u);

  const ColorScheme dark = appColorScheme(kBrandSeed, Brightness::dark);
  EXPECT_EQ(dark.surface, 0xFF15151Du);
  EXPECT_EQ(dark.surfaceContainerLowest, 0xFF101016u);
  EXPECT_EQ(dark.surfaceContainerLow, 0xFF1B1B24u);
  EXPECT_EQ(dark.surfaceContainer, 0xFF1F1F29u);
  EXPECT_EQ(dark.surfaceContainerHigh, 0xFF292934u);
  EXPECT_EQ(dark.surfaceContainerHighest, 0xFF34343Fu);
  EXPECT_EQ(dark.surfaceDim, 0xFF15151Du);
  EXPECT_EQ(dark.surfaceBright, 0xFF3A3A46u);

  // Roles outside the brand's table stay generated, in both brightnesses.
  for (Brightness b : {Brightness::light, Brightness::dark}) {
    const ColorScheme generated = generatedColorScheme(kBrandSeed, b);
    const ColorScheme branded = appColorScheme(kBrandSeed, b);
    EXPECT_EQ(branded.secondary, generated.secondary);
    EXPECT_EQ(branded.primaryContainer, generated.primaryContainer);
    EXPECT_EQ(branded.outline, generated.outline);
    EXPECT_EQ(branded.surfaceTint, generated.surfaceTint);
  }
  EXPECT_EQ(dark.primary, generatedColorScheme(kBrandSeed, Brightness::dark).primary);
  EXPECT_EQ(dark.onSurface, generatedColorScheme(kBrandSeed, Brightness::dark).onSurface);
}

// The seed here is one blue step from 0xFF5B52D9, close enough to show that the brand's table is
// chosen by an exact match and not by nearness. Whole schemes are compared, so a single fixed role
// leaking in would fail.
TEST(ColorScheme, OtherSeedsGetTheGeneratedSchemeUnchanged) {
  for (Brightness b : {Brightness::light, Brightness::dark}) {
    EXPECT_EQ(appColorScheme(0xFF5B52DA, b), generatedColorScheme(0xFF5B52DA, b));
  }
  // The reference table lists 0xFF5B5891 and 0xFFFCF8FF as this seed's light primary and surface,
  // so neither can coincide with the fixed colours even with the one-step tolerance.
  EXPECT_NE(appColorScheme(0xFF5B52DA, Brightness::light).primary, 0xFF5B52D9u);
  EXPECT_NE(appColorScheme(0xFF5B52DA, Brightness::light).surface, 0xFFFCFBFFu);
}

// The bad seeds fail in different ways. 0 and 0x005B52D9 have an alpha of 0; -1 is negative and
// would become opaque white if cut to 32 bits; 0x1FF5B52D9 needs 33 bits and would turn into the
// plausible 0xFF5B52D9. The seed must therefore be checked at its full 64-bit width.
TEST(ColorScheme, InvalidSeedsFallBackToTheBrand) {
  // 0 is what an unreadable colour setting turns into; it must not paint
  // everything black.
  for (qint64 seed : {qint64{0}, qint64{-1}, qint64{0x1FF5B52D9}, qint64{0x005B52D9}}) {
    EXPECT_EQ(validSeed(seed), kBrandSeed) << seed;
    EXPECT_EQ(appColorScheme(seed, Brightness::light),
              appColorScheme(kBrandSeed, Brightness::light))
        << seed;
  }
  // A translucent colour is taken as the opaque one.
  EXPECT_EQ(validSeed(0x804285F4), 0xFF4285F4u);
  // Black with full alpha is not the plain 0 above. Its reference row has primary 0xFF8C4A60 on
  // surface 0xFFFFF8F8, so the scheme must show two distinct colours and a very light surface.
  const ColorScheme s = appColorScheme(0xFF000000, Brightness::light);
  EXPECT_NE(s.primary, s.surface);
  EXPECT_GT(hct::toneOf(s.surface), 95.0);
}

// Works in both directions: first from a colour to its hue, chroma and tone, then from those three
// to a colour. Only the first allows a tight tolerance, since solved colours are rounded to 8-bit
// channels.
TEST(Hct, AppearanceAndSolverMatchTheReference) {
  struct Appearance {
    QRgb argb;
    double hue, chroma, tone;
  };
  // The hues lie between 27 and 289 degrees, away from the wrap at 360, so a plain difference is
  // enough for comparing them. The grey has a chroma of 1.896, not 0, so code that shortcuts grey
  // to zero would fail.
  const Appearance appearances[] = {
      {0xFF0000FF, 282.7882, 87.2307, 32.3026},  {0xFFFF0000, 27.4082, 113.3579, 53.2329},
      {0xFF00FF00, 142.1399, 108.4101, 87.7370}, {0xFF5B52D9, 288.1709, 66.3124, 43.1650},
      {0xFF808080, 209.4938, 1.8960, 53.5850},
  };
  for (const Appearance& a : appearances) {
    const hct::Cam16 cam = hct::cam16Of(a.argb);
    EXPECT_NEAR(cam.hue, a.hue, 1e-3) << hex(a.argb);
    EXPECT_NEAR(cam.chroma, a.chroma, 1e-3) << hex(a.argb);
    EXPECT_NEAR(hct::toneOf(a.argb), a.tone, 1e-3) << hex(a.argb);
  }

  struct Solved {
    double hue, chroma, tone;
    QRgb argb;
  };
  // In gamut, beyond it (the chroma is cut to what fits), grey and extremes.
  const Solved solved[] = {
      {282.8, 200, 50, 0xFF5A64FF},
      {25, 84, 10, 0xFF410002},
      {25, 84, 95, 0xFFFFEDEA},
      {120, 60, 90, 0xFFD6EE5B},
      {200, 30, 70, 0xFF76B6B8},
      {0, 0, 50, 0xFF777777},
      {300, 150, 99, 0xFFFFFBFF},
      // clang-format off
      // Chroma 120 is beyond sRGB at every hue: the gamut's edge, round the circle.
      // (Orange and yellow do not exist at tone 99; there the two solvers pick
      // different near-whites, so those two are not compared.)
      {0, 120, 1, 0xFF0F0004}, {0, 120, 5, 0xFF2B0012}, {0, 120, 50, 0xFFE7007D}, {0, 120, 95, 0xFFFFECF0}, {0, 120, 99, 0xFFFFFBFF}, {45, 120, 1, 0xFF0B0200}, {45, 120, 5, 0xFF230900}, {45, 120, 50, 0xFFC75400}, {45, 120, 95, 0xFFFFEDE6}, {90, 120, 1, 0xFF060300}, {90, 120, 5, 0xFF171000}, {90, 120, 50, 0xFF937300}, {90, 120, 95, 0xFFFFEFCF}, {135, 120, 1, 0xFF010500}, {135, 120, 5, 0xFF061400}, {135, 120, 50, 0xFF458600}, {135, 120, 95, 0xFFD0FFA6}, {135, 120, 99, 0xFFF8FFEA}, {180, 120, 1, 0xFF000503}, {180, 120, 5, 0xFF001410}, {180, 120, 50, 0xFF008673}, {180, 120, 95, 0xFFB7FFEC}, {180, 120, 99, 0xFFF3FFFA}, {225, 120, 1, 0xFF000407}, {225, 120, 5, 0xFF00131B}, {225, 120, 50, 0xFF0082A1}, {225, 120, 95, 0xFFDEF4FF}, {225, 120, 99, 0xFFFAFDFF}, {270, 120, 1, 0xFF000312}, {270, 120, 5, 0xFF000F31}, {270, 120, 50, 0xFF126EFF}, {270, 120, 95, 0xFFEEF0FF}, {270, 120, 99, 0xFFFEFBFF}, {315, 120, 1, 0xFF090014}, {315, 120, 5, 0xFF1F0035}, {315, 120, 50, 0xFFAE31FF}, {315, 120, 95, 0xFFFBECFF}, {315, 120, 99, 0xFFFFFBFF},
      // clang-format on
  };
  for (const Solved& s : solved) {
    const QRgb got = hct::solve(s.hue, s.chroma, s.tone);
    EXPECT_TRUE(closeTo(got, s.argb)) << s.hue << "/" << s.chroma << "/" << s.tone << ": got "
                                      << hex(got) << ", want " << hex(s.argb);
    // Holds even where chroma was cut: lightness must survive. Half a unit leaves room for
    // rounding, as 0xFF777777, the answer for tone 50, has a tone of about 50.03.
    EXPECT_NEAR(hct::toneOf(got), s.tone, 0.5);
  }
  // Tone 0 and tone 100 leave room for one colour each, so hue and chroma must be ignored and the
  // match is exact.
  EXPECT_EQ(hct::solve(120, 40, 0), 0xFF000000u);
  EXPECT_EQ(hct::solve(120, 40, 100), 0xFFFFFFFFu);
}

// Text in a project's colour: on the surfaces it is drawn on, light and dark,
// for the picker's colours, the demo's dark green and the extremes.
TEST(Hct, ReadableToneMeetsTheRatioInTheColoursOwnPalette) {
  // Fifteen colours against two brightnesses, two seeds and two surfaces make 120 pairs. Black and
  // white are each readable already in one brightness and need a change in the other.
  const QRgb colours[] = {0xFF2E7D32, 0xFF3949AB, 0xFF1E88E5, 0xFF00897B, 0xFF43A047,
                          0xFFF9A825, 0xFFFB8C00, 0xFFE53935, 0xFFD81B60, 0xFF8E24AA,
                          0xFF6D4C41, 0xFF546E7A, 0xFF000000, 0xFFFFFFFF, 0xFFFFEB3B};
  for (const Brightness brightness : {Brightness::light, Brightness::dark}) {
    // The brand seed brings the fixed surfaces and the green one generated surfaces, so both
    // sources of a scheme are covered.
    for (const qint64 seed : {qint64(kBrandSeed), qint64(0xFF43A047)}) {
      const ColorScheme scheme = appColorScheme(seed, brightness);
      for (const QRgb surface : {scheme.surface, scheme.surfaceContainerLowest}) {
        for (const QRgb colour : colours) {
          const std::string where = hex(colour) + " on " + hex(surface);
          const QRgb readable = hct::readableOn(colour, surface);
          EXPECT_GE(hct::contrastRatio(readable, surface), 4.5) << where;
          // A colour that already passes must come back bit for bit. The rest of the loop is
          // skipped for it, because its tone has not moved and the direction check below would
          // fail on a dark surface.
          if (hct::contrastRatio(colour, surface) >= 4.5) {
            EXPECT_EQ(readable, colour) << where << ": already readable";
            continue;
          }
          // Only the tone moves: a coloured label keeps its hue.
          const hct::Cam16 was = hct::cam16Of(colour);
          const hct::Cam16 now = hct::cam16Of(readable);
          // Near grey the hue means little: one step in one channel can swing it far. A colour
          // pushed close to white or black also loses chroma, so both sides must stand above 10
          // before hues are compared.
          if (was.chroma > 10 && now.chroma > 10) {
            // Measures the shorter way round the circle. Hues of 359 and 2 differ by 357, whose
            // remainder by 360 is -3, so the turn is 3 degrees and not 357.
            const double turn = std::abs(std::remainder(was.hue - now.hue, 360.0));
            EXPECT_LT(turn, 10.0) << where;
          }
          // The nearest such tone: lighter on a dark surface, darker on a light one.
          const bool dark = hct::toneOf(surface) < 50;
          // One comparison serves both cases: on a dark surface "lighter" must be true, on a light
          // one it must be false. With surface 0xFF15151D `dark` is true; with 0xFFFCFBFF it is
          // false.
          EXPECT_EQ(hct::toneOf(readable) > hct::toneOf(colour), dark) << where;
        }
      }
    }
  }
  // Alpha is kept; the known figures of the ratio.
  EXPECT_EQ(qAlpha(hct::readableOn(0x802E7D32, 0xFF121212)), 0x80);
  // White has luminance 1 and black 0; with 0.05 added to each, the ratio is 1.05 / 0.05 = 21, the
  // largest there is. Equal colours give 1, the smallest.
  EXPECT_NEAR(hct::contrastRatio(0xFF000000, 0xFFFFFFFF), 21.0, 1e-9);
  EXPECT_NEAR(hct::contrastRatio(0xFF777777, 0xFF777777), 1.0, 1e-9);
}
