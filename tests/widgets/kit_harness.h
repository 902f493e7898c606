#pragma once
// A window of the organiser for kit tests: the demo providers
// (tests/support/demo_providers.h) attached to a window, and the window's
// message host on the virtual timers.

#include "platform/provider_binding.h"
#include "support/demo_providers.h"
#include "widgets/message_host.h"

#include <QApplication>
#include <QWidget>

#include <memory>
#include <vector>

namespace widgets::testing {

struct KitHarness : testing_support::DemoProviders {
  // extra: further overrides (a test's own table rows or services).
  explicit KitHarness(QSize size = {800, 600}, std::vector<platform::Override> extra = {}) {
    makeContainer(std::move(extra));
    window = std::make_unique<QWidget>();
    window->resize(size);
    platform::attachContainer(window.get(), container.get());
    host = new MessageHost(window.get(), container->read(state::timerFactoryProvider));
    window->show();
    QApplication::setActiveWindow(window.get());
    signIn();
  }

  // The window goes before the last minute of virtual time runs.
  ~KitHarness() { window.reset(); }

  std::unique_ptr<QWidget> window;
  MessageHost* host = nullptr;
};

}  // namespace widgets::testing
