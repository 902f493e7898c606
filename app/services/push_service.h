#pragma once
// The upload of the reminder list for push delivery (the desktop
// notifications themselves are scheduled locally). An upload never fails: a
// failure is logged and the next upload sends the whole list again. The
// other members are the same in every implementation and do nothing yet.

#include <QDateTime>
#include <QString>

#include <qcoro/qcorotask.h>

#include <vector>

namespace services {

// One entry of the push list: what a reminder carries to the server.
struct PushReminder {
  QDateTime at;  // local time; sent as UTC
  QString title;
  QString body;
  QString payload;  // "task:<id>" or "event:<id>", also the entry's key
};

class PushService {
 public:
  virtual ~PushService() = default;

  virtual QCoro::Task<void> uploadReminders(std::vector<PushReminder> reminders) = 0;

  // Completes at once; the home shell awaits it before the first schedule.
  virtual QCoro::Task<void> start() { co_return; }
  virtual bool isSupported() const { return false; }
  virtual bool isEnabled() const { return false; }
  // Asked before the notification permission; false: nothing to enable here.
  virtual bool enable() { return false; }
};

}  // namespace services
