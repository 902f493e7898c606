#pragma once
// The size class of the window a widget sits in.

#include "core/screen_size.h"

class QWidget;

namespace widgets {

// By the width of the widget's top-level window (the widget itself when it has
// none yet) divided by the interface scale (Metrics::of): at a scale of 1.25 a
// window 1250 pixels wide lays out as 1000 pixels, a medium one.
core::ScreenSize screenSizeOf(const QWidget* widget);
bool isCompact(const QWidget* widget);

}  // namespace widgets
