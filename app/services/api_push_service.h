#pragma once
// The push service of server mode: PUT /push/reminders with the whole list,
// over the shared REST client. Failures are logged as one line and never
// reach the caller.

#include "data/api_client.h"
#include "services/push_service.h"

namespace services {

// {"reminders": [{"key", "at" (UTC, ISO-8601), "title", "body", "payload"}, ...]}
data::Json pushRemindersBody(const std::vector<PushReminder>& reminders);

class ApiPushService final : public PushService {
 public:
  explicit ApiPushService(data::ApiClient& client) : client_(client) {}

  QCoro::Task<void> uploadReminders(std::vector<PushReminder> reminders) override;

 private:
  data::ApiClient& client_;
};

}  // namespace services
