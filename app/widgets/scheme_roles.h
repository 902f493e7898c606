#pragma once
// The roles of the colour scheme as values: a widget that was given a role's
// colour (an icon's tint, a palette entry, a colour in its style sheet) is
// told apart from one given a fixed colour (a project's, a level's red), so
// that a change of the appearance can give it the same role of the new
// scheme.
//
//   widgets::icon(QStringLiteral("close"), &core::ColorScheme::onSurface);
//   const QColor now = widgets::roleColor(widgets::Theme::scheme(), role);

#include "core/color_scheme.h"

#include <QColor>

#include <optional>

namespace widgets {

using SchemeRole = QRgb core::ColorScheme::*;

// A role at an opacity.
struct RoleTint {
  SchemeRole role = nullptr;
  double alpha = 1.0;
};

// The role whose colour is color's (alpha aside) in scheme, looked up among
// the content roles (the "on" colours, accents, outlines) before the
// surfaces and containers, since two roles may share a colour (white is both
// onPrimary and the lowest container in the light brand scheme); none for a
// colour that is no role's.
std::optional<RoleTint> roleOf(const QColor& color, const core::ColorScheme& scheme);

// color carried from one scheme to the next: a role's colour becomes the same
// role's colour in to (its opacity kept); any other colour stays.
QColor carryColor(const QColor& color, const core::ColorScheme& from, const core::ColorScheme& to);

}  // namespace widgets
