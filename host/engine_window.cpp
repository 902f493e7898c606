/*
 * Ties the engine's life to a native window. onCreate makes the engine and its view controller,
 * then registers the plugins and asks for the first frame; handleMessage passes messages through
 * the engine before the base class; onDestroy or the destructor ends it. The view controller is
 * null before creation and after failure or release, so message handling tests it first.
 */
#include "engine_window.h"

#include <cstdio>

#include "native_plugins.h"

namespace host {

EngineWindow::EngineWindow(const EngineProject& project) : project_(project) {}

// Virtual calls from the base destructor no longer reach this class's onDestroy, so the release
// cannot be left to it.
EngineWindow::~EngineWindow() {
  // The engine ends with its view controller, before the native window goes.
  viewController_.reset();
}

bool EngineWindow::onCreate() {
  if (!Win32Window::onCreate()) {
    return false;
  }
  const RECT frame = clientArea();
  // Ends an earlier engine first; the next reset alone would create the new one while the old
  // still existed.
  viewController_.reset();
  viewController_.reset(dbe_view_controller_create(
      frame.right - frame.left, frame.bottom - frame.top, project_.createEngine()));
  if (!viewController_) {
    std::fputs("Failed to create view controller.\n", stderr);
    return false;
  }
  dbe_engine* engine = dbe_view_controller_engine(viewController_.get());
  dbe_view* view = dbe_view_controller_view(viewController_.get());
  HWND content = view != nullptr ? dbe_view_native_window(view) : nullptr;
  if (engine == nullptr || content == nullptr) {
    viewController_.reset();
    return false;
  }
  registerNativePlugins(engine);
  setChildContent(content);
  // Hidden until the application has drawn something, so the user never
  // sees an empty frame.
  dbe_engine_on_next_frame(
      engine, [](void* window) { static_cast<EngineWindow*>(window)->show(); }, this);
  dbe_view_controller_force_redraw(viewController_.get());
  return true;
}

void EngineWindow::onDestroy() {
  // reset() empties the pointer before it destroys the controller, so messages arriving during the
  // teardown bypass the engine.
  if (viewController_) {
    viewController_.reset();
  }
  Win32Window::onDestroy();
}

LRESULT EngineWindow::handleMessage(HWND window, UINT message, WPARAM wparam,
                                    LPARAM lparam) noexcept {
  if (viewController_) {
    LRESULT result = 0;
    if (dbe_view_controller_offer_message(viewController_.get(), window, message, wparam, lparam,
                                          &result)) {
      return result;
    }
  }
  // Tested again because handling the offered message may have released the controller.
  if (message == WM_FONTCHANGE && viewController_) {
    dbe_engine_reload_system_fonts(dbe_view_controller_engine(viewController_.get()));
  }
  return Win32Window::handleMessage(window, message, wparam, lparam);
}

}  // namespace host
