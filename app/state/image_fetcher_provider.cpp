/*
 * Builds the shared image fetcher from the container's timers and a list of service origins that
 * is empty unless overridden.
 */
#include "state/image_fetcher_provider.h"

#include "state/root_providers.h"

namespace state {

const platform::Provider<QList<QUrl>> pictureServiceOriginsProvider =
    platform::provider<QList<QUrl>>(QStringLiteral("pictureServiceOriginsProvider"),
                                    [](platform::Ref&) { return QList<QUrl>(); });

const platform::Provider<std::shared_ptr<services::ImageFetcher>> imageFetcherProvider =
    platform::provider<std::shared_ptr<services::ImageFetcher>>(
        QStringLiteral("imageFetcherProvider"), [](platform::Ref& ref) {
          // Both inputs are read, not watched, so they are taken once when the fetcher is built
          // and do not cause a rebuild.
          auto fetcher = std::make_shared<services::ImageFetcher>(ref.read(timerFactoryProvider));
          fetcher->setServiceOrigins(ref.read(pictureServiceOriginsProvider));
          return fetcher;
        });

}  // namespace state
