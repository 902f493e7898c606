#pragma once
// The one picture fetcher of the container's life (note images, chat
// pictures): its own network client on the container's timers. Tests
// override it with one whose limits suit them.

#include "platform/providers.h"
#include "services/image_fetcher.h"

#include <memory>

namespace state {

extern const platform::Provider<std::shared_ptr<services::ImageFetcher>> imageFetcherProvider;

}  // namespace state
