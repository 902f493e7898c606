#pragma once
// The one picture fetcher of the container's life (note images, chat
// pictures): its own network client on the container's timers, which lets
// the service's own origins through. Tests override it with one whose limits
// suit them.

#include "platform/providers.h"
#include "services/image_fetcher.h"

#include <QList>
#include <QUrl>

#include <memory>

namespace state {

// The service's own origins (its API's), whose pictures are fetched wherever
// they lie; the entry gives the API's in server mode, else there are none.
extern const platform::Provider<QList<QUrl>> pictureServiceOriginsProvider;
extern const platform::Provider<std::shared_ptr<services::ImageFetcher>> imageFetcherProvider;

}  // namespace state
