// The host's top-level window: it runs the engine's view for the project,
// registers the native plugins, lets the engine see every message first and
// shows itself once the first frame is drawn.
#pragma once

#include <memory>

#include "daybern_engine.h"
#include "engine_project.h"
#include "win32_window.h"

namespace host {

class EngineWindow : public Win32Window {
 public:
  explicit EngineWindow(const EngineProject& project);
  ~EngineWindow() override;

 protected:
  LRESULT handleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept override;
  bool onCreate() override;
  void onDestroy() override;

 private:
  struct ViewControllerRelease {
    void operator()(dbe_view_controller* controller) const {
      dbe_view_controller_destroy(controller);
    }
  };

  EngineProject project_;
  std::unique_ptr<dbe_view_controller, ViewControllerRelease> viewController_;
};

}  // namespace host
