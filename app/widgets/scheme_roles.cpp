/*
 * Recognises a plain colour as one of a scheme's roles by comparing values, then moves it to
 * another scheme. carryColor asks roleOf for the role in the old scheme and reads the same member
 * from the new one, so no widget has to remember its role. Where roles share a colour, the first
 * in the table wins.
 */
#include "widgets/scheme_roles.h"

#include <algorithm>
#include <array>

namespace widgets {

namespace {

using S = core::ColorScheme;

// Content first: an icon or a text is far more often a role's content colour
// than a surface's.
constexpr std::array<SchemeRole, 34> kRoles = {
    &S::onSurface,
    &S::onSurfaceVariant,
    &S::primary,
    &S::onPrimary,
    &S::secondary,
    &S::onSecondary,
    &S::tertiary,
    &S::onTertiary,
    &S::error,
    &S::onError,
    &S::onPrimaryContainer,
    &S::onSecondaryContainer,
    &S::onTertiaryContainer,
    &S::onErrorContainer,
    &S::outline,
    &S::outlineVariant,
    &S::inversePrimary,
    &S::onInverseSurface,
    &S::primaryContainer,
    &S::secondaryContainer,
    &S::tertiaryContainer,
    &S::errorContainer,
    &S::surface,
    &S::surfaceContainerLowest,
    &S::surfaceContainerLow,
    &S::surfaceContainer,
    &S::surfaceContainerHigh,
    &S::surfaceContainerHighest,
    &S::surfaceDim,
    &S::surfaceBright,
    &S::inverseSurface,
    &S::shadow,
    &S::scrim,
    &S::surfaceTint,
};

}  // namespace

std::optional<RoleTint> roleOf(const QColor& color, const core::ColorScheme& scheme) {
  if (!color.isValid()) return std::nullopt;
  const QRgb rgb = color.rgb() & 0xFFFFFFu;
  for (SchemeRole role : kRoles) {
    const QRgb argb = scheme.*role;
    // Skipping a fully transparent role also keeps the division below from dividing by zero.
    if ((argb & 0xFFFFFFu) != rgb || qAlpha(argb) == 0) continue;
    return RoleTint{role, color.alphaF() / (qAlpha(argb) / 255.0)};
  }
  return std::nullopt;
}

QColor carryColor(const QColor& color, const core::ColorScheme& from, const core::ColorScheme& to) {
  const std::optional<RoleTint> tint = roleOf(color, from);
  if (!tint) return color;
  QColor carried = QColor::fromRgba(to.*(tint->role));
  // The product can pass 1: an opaque colour matched to a role at half opacity gives 2.0, which an
  // opaque new role would carry over unclamped.
  carried.setAlphaF(static_cast<float>(std::clamp(carried.alphaF() * tint->alpha, 0.0, 1.0)));
  return carried;
}

}  // namespace widgets
