/*
 * Measures the whole window, not the widget, so a narrow panel takes the size class of the window
 * around it.
 */
#include "widgets/screen_size_of.h"

#include "widgets/metrics.h"

#include <QWidget>

namespace widgets {

core::ScreenSize screenSizeOf(const QWidget* widget) {
  const QWidget* window = widget->window();
  const QWidget* measured = window ? window : widget;
  return Metrics::of(measured).screenSize(measured->width());
}

bool isCompact(const QWidget* widget) { return screenSizeOf(widget) == core::ScreenSize::compact; }

}  // namespace widgets
