#pragma once
// Carries the widgets that exist over to a new look (colour scheme and
// metrics), so that a change of the appearance reaches every screen at once
// and an open screen looks as it would had it been built after the change.
//
// The application's palette, font and style sheet follow by themselves, and
// so does whatever a widget reads from the theme and the metrics when it
// paints or lays out. This pass reaches what widgets were given when they
// were built:
// - sizes, by the ratio of the interface scales: fixed and limit sizes,
//   icon sizes, layout margins, spacing and spacers;
// - fonts set on a widget, by the ratio of the font factors;
// - colours that are roles of the old scheme, which take the same roles of
//   the new one: in palettes set on a widget, in a widget's own style sheet
//   and in the icon pixmaps labels show (icons on buttons and actions follow
//   by themselves, see icons.h).
// A widget that builds its look again on Theme::changed simply overwrites
// these values with the same ones.

#include "core/color_scheme.h"
#include "widgets/metrics.h"

namespace widgets {

struct Look {
  core::ColorScheme scheme;
  Metrics metrics;
};

// Before the new look is installed (the application's metrics, palette, font
// and style sheet still the old ones).
void carryWidgetsOver(const Look& from, const Look& to);

}  // namespace widgets
