#pragma once
// The upload of the reminder list for push delivery. The reminder upload
// itself joins this interface together with the reminder record; the shared
// state only needs to hand the service on.

namespace services {

class PushService {
 public:
  virtual ~PushService() = default;
};

}  // namespace services
