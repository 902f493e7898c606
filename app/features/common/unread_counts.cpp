#include "features/common/unread_counts.h"

#include "state/chat_read_notifier.h"

#include <utility>

namespace features::common {

UnreadCounts::UnreadCounts(platform::ProviderContainer& container, std::function<void()> onChanged)
    : container_(container), onChanged_(std::move(onChanged)) {}

void UnreadCounts::follow(const data::Rows<models::Project>& projects) {
  std::map<QString, platform::Subscription> kept;
  for (const auto& project : projects) {
    const QString id = project->id;
    auto found = subscriptions_.find(id);
    if (found != subscriptions_.end()) {
      kept.emplace(id, std::move(found->second));
      continue;
    }
    counts_[id] = 0;
    kept.emplace(id, container_.listen(state::unreadChatProvider(id),
                                       [this, id](const int& count) {
                                         int& shown = counts_[id];
                                         if (shown == count) return;
                                         shown = count;
                                         onChanged_();
                                       },
                                       {.fireImmediately = true}));
  }
  subscriptions_ = std::move(kept);
  std::erase_if(counts_,
                [this](const auto& entry) { return !subscriptions_.contains(entry.first); });
}

int UnreadCounts::of(const QString& projectId) const {
  auto found = counts_.find(projectId);
  return found == counts_.end() ? 0 : found->second;
}

}  // namespace features::common
