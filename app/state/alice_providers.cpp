/*
 * Fetches the assistant status through the account repository and publishes it as a provider
 * watching that repository.
 */
#include "state/alice_providers.h"

#include "state/repository_providers.h"

namespace state {

namespace {

// The by-value pointer keeps the repository alive while the coroutine is suspended.
QCoro::Task<models::AliceStatus> fetchAliceStatus(
    std::shared_ptr<data::AccountRepository> repository) {
  co_return co_await repository->getAliceStatus();
}

}  // namespace

const platform::FutureProvider<models::AliceStatus> aliceStatusProvider =
    platform::futureProvider<models::AliceStatus>(
        QStringLiteral("aliceStatusProvider"),
        [](platform::Ref& ref) { return fetchAliceStatus(ref.watch(accountRepositoryProvider)); });

}  // namespace state
