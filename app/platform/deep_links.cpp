/*
 * Compares links with the registered one and replays a scripted start-up link.
 */
#include "platform/deep_links.h"

namespace platform {

bool isReturnLink(const QUrl& link) {
  static const QUrl expected(QString::fromLatin1(returnLink));
  if (!link.isValid()) return false;
  // An explicit port fails even if it is the scheme's default: port() is -1 only when none is
  // written.
  return link.scheme().compare(expected.scheme(), Qt::CaseInsensitive) == 0 &&
         link.host() == expected.host() && link.path() == expected.path() &&
         link.userInfo().isEmpty() && link.port() == -1 && !link.hasFragment();
}

QCoro::Task<std::optional<QString>> FakeDeepLinkSource::initialLink() {
  ++initialRequests_;
  co_return initial_;
}

}  // namespace platform
