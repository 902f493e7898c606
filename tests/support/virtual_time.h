#pragma once
// The virtual time every harness starts at, a Tuesday morning in UTC, and
// the timers that run on it. Declared first (a base), so it outlives what
// the harness builds over it: requests still on their way end on its clock.

#include "platform/virtual_clock.h"

#include <QDateTime>
#include <QTimeZone>

#include <memory>

namespace testing_support {

struct VirtualTime {
  std::shared_ptr<platform::VirtualClock> clock = std::make_shared<platform::VirtualClock>(
      QDateTime(QDate(2026, 3, 10), QTime(9, 0), QTimeZone::utc()));
  std::shared_ptr<platform::VirtualTimerFactory> timers =
      std::make_shared<platform::VirtualTimerFactory>(*clock);
};

}  // namespace testing_support
