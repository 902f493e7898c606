/*
 * Feeds the sign-in service's user id into a stream provider and builds the user's repository on
 * top of it. The repository builder watches the id through currentUserId, so a changed id disposes
 * the old repository and runs the builder again. It throws NotSignedInError while the id is still
 * loading as well as when signed out, because currentUserId gives nothing for both.
 */
#include "state/session_providers.h"

#include "l10n/l10n.h"
#include "platform/stream.h"
#include "state/root_providers.h"

namespace state {

NotSignedInError::NotSignedInError()
    : std::runtime_error(l10n::tr("Пользователь не вошёл").toStdString()) {}

namespace {

// The current id followed by the service's changes, as one stream that
// replays its latest value to the provider.
struct UserIdFeed {
  platform::ValueStreamController<std::optional<QString>> ids;
  platform::Subscription changes;
};

platform::Stream<std::optional<QString>> userIds(platform::Ref& ref) {
  const auto auth = ref.watch(authServiceProvider);
  auto feed = std::make_shared<UserIdFeed>();
  feed->ids.add(auth->userId());
  // The feed owns the subscription, so a callback holding the feed strongly would make a cycle;
  // the dispose hook below holds the strong reference.
  std::weak_ptr<UserIdFeed> weak = feed;
  feed->changes = auth->userIdChanges().listen([weak](const std::optional<QString>& id) {
    if (auto alive = weak.lock()) alive->ids.add(id);
  });
  ref.onDispose([feed] { feed->changes.cancel(); });
  return feed->ids.stream();
}

}  // namespace

const platform::StreamProvider<std::optional<QString>> userIdProvider =
    platform::streamProvider<std::optional<QString>>(QStringLiteral("userIdProvider"), userIds);

std::optional<QString> currentUserId(platform::Ref& ref) {
  const auto& value = ref.watch(userIdProvider).value();
  // Two optionals: the outer is empty before the first value, the inner while signed out.
  return value ? *value : std::nullopt;
}

const platform::Provider<std::shared_ptr<data::AppRepository>> repositoryProvider =
    platform::provider<std::shared_ptr<data::AppRepository>>(
        QStringLiteral("repositoryProvider"), [](platform::Ref& ref) {
          const std::optional<QString> userId = currentUserId(ref);
          if (!userId) throw NotSignedInError();
          const RepositoryFactory& factory = ref.watch(repositoryFactoryProvider);
          std::shared_ptr<data::AppRepository> repository = factory(*userId);
          // The old user's repository stops before the next one serves.
          ref.onDispose([repository] { repository->dispose(); });
          return repository;
        });

}  // namespace state
