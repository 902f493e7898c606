#include "state/open_project.h"

#include "state/session_providers.h"

namespace state {

std::optional<QString> OpenProjectNotifier::build(platform::Ref& ref) {
  // Only a change of the user id itself rebuilds (and so resets) the value.
  ref.watch(userIdProvider.select([](const platform::AsyncValue<std::optional<QString>>& id) {
    return id.value() ? *id.value() : std::optional<QString>();
  }));
  return std::nullopt;
}

const platform::NotifierProvider<OpenProjectNotifier> openProjectProvider =
    platform::notifierProvider<OpenProjectNotifier>(QStringLiteral("openProjectProvider"));

}  // namespace state
