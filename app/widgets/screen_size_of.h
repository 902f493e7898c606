#pragma once
// The size class of the window a widget sits in.

#include "core/screen_size.h"

class QWidget;

namespace widgets {

// By the width of the widget's top-level window (the widget itself when it has
// none yet).
core::ScreenSize screenSizeOf(const QWidget* widget);
bool isCompact(const QWidget* widget);

}  // namespace widgets
