#pragma once
// The unread chat messages of each of a list of projects, followed while the
// project is in the list: a project that joins it starts at 0 until its count
// arrives, one that leaves it is no longer followed and counts 0 again.

#include "data/app_repository.h"
#include "models/project.h"
#include "platform/providers.h"
#include "platform/subscription.h"

#include <QString>

#include <functional>
#include <map>

namespace features::common {

class UnreadCounts {
 public:
  // onChanged: called after a followed project's count has changed.
  UnreadCounts(platform::ProviderContainer& container, std::function<void()> onChanged);
  UnreadCounts(const UnreadCounts&) = delete;
  UnreadCounts& operator=(const UnreadCounts&) = delete;

  void follow(const data::Rows<models::Project>& projects);
  int of(const QString& projectId) const;

 private:
  platform::ProviderContainer& container_;
  std::function<void()> onChanged_;
  std::map<QString, platform::Subscription> subscriptions_;
  std::map<QString, int> counts_;
};

}  // namespace features::common
