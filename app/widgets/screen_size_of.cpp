#include "widgets/screen_size_of.h"

#include <QWidget>

namespace widgets {

core::ScreenSize screenSizeOf(const QWidget* widget) {
  const QWidget* window = widget->window();
  return core::screenSizeOf(window ? window->width() : widget->width());
}

bool isCompact(const QWidget* widget) { return screenSizeOf(widget) == core::ScreenSize::compact; }

}  // namespace widgets
