#pragma once
// The application's lifecycle notifications as a stream: the window came
// back (resumed), went out of sight (hidden) or the system is about to
// suspend the application (paused). The shell feeds an AppLifecycle from the
// toolkit's application-state changes; owners of unsaved state listen.

#include "platform/stream.h"

namespace platform {

enum class LifecycleEvent { resumed, hidden, paused };

class AppLifecycle {
 public:
  Stream<LifecycleEvent> events() const { return events_.stream(); }
  void notify(LifecycleEvent event) { events_.add(event); }

 private:
  EventStreamController<LifecycleEvent> events_;
};

}  // namespace platform
