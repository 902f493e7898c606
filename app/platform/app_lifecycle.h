#pragma once
// The application's lifecycle as the data layer needs it: resumed (the app is
// in front again: sync now), hidden (no window of the app can be seen) and
// paused (the app is suspended or about to quit: write what is in memory).
// Events arrive on the event loop, once per change of state.

#include "platform/stream.h"

#include <QObject>

#include <optional>

namespace platform {

enum class LifecycleEvent { resumed, hidden, paused };

class AppLifecycle {
 public:
  virtual ~AppLifecycle() = default;
  virtual Stream<LifecycleEvent> events() const = 0;
};

// Follows QGuiApplication's application state (and its windows' visibility).
class QtAppLifecycle final : public QObject, public AppLifecycle {
 public:
  QtAppLifecycle();
  Stream<LifecycleEvent> events() const override { return events_.stream(); }

  // The event a Qt state stands for, if any: an inactive app counts as hidden
  // only when none of its windows is visible (minimised, hidden).
  static std::optional<LifecycleEvent> eventFor(Qt::ApplicationState state, bool anyWindowVisible);
  // What the application's signals call; public for tests.
  void handleState(Qt::ApplicationState state, bool anyWindowVisible);
  void handleQuit();

 private:
  EventStreamController<LifecycleEvent> events_;
  std::optional<LifecycleEvent> last_;
};

// The test double: send() delivers an event to the listeners.
class FakeAppLifecycle final : public AppLifecycle {
 public:
  Stream<LifecycleEvent> events() const override { return events_.stream(); }
  void send(LifecycleEvent event) { events_.add(event); }

 private:
  EventStreamController<LifecycleEvent> events_;
};

}  // namespace platform
