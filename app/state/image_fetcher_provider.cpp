#include "state/image_fetcher_provider.h"

#include "state/root_providers.h"

namespace state {

const platform::Provider<std::shared_ptr<services::ImageFetcher>> imageFetcherProvider =
    platform::provider<std::shared_ptr<services::ImageFetcher>>(
        QStringLiteral("imageFetcherProvider"), [](platform::Ref& ref) {
          return std::make_shared<services::ImageFetcher>(ref.read(timerFactoryProvider));
        });

}  // namespace state
