#pragma once
// Links that the system hands to the program (the sign-in return link): the
// one it was started with, and those that arrive while it runs. isReturnLink()
// says whether a link is the registered return link; everything else that
// reaches the program through this door is to be ignored.

#include "deep_links_return_link.h"
#include "platform/stream.h"

#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <optional>

namespace platform {

inline constexpr const char* returnLink = DEEP_LINKS_RETURN_LINK;

// The scheme (any case), host and path of the registered return link, with no
// user, password, port or fragment; the query is the caller's business.
bool isReturnLink(const QUrl& link);

class DeepLinkSource {
 public:
  virtual ~DeepLinkSource() = default;
  // The link the program was started with, or nothing.
  virtual QCoro::Task<std::optional<QString>> initialLink() = 0;
  // Links that arrive while the program runs.
  virtual Stream<QString> links() const = 0;
};

// The test double (and the source of a build without the plugin): a scripted
// start-up link and links delivered on demand.
class FakeDeepLinkSource final : public DeepLinkSource {
 public:
  explicit FakeDeepLinkSource(std::optional<QString> initial = std::nullopt)
      : initial_(std::move(initial)) {}
  QCoro::Task<std::optional<QString>> initialLink() override;
  Stream<QString> links() const override { return links_.stream(); }
  void deliver(const QString& link) { links_.add(link); }
  int initialRequests() const { return initialRequests_; }

 private:
  std::optional<QString> initial_;
  EventStreamController<QString> links_;
  int initialRequests_ = 0;
};

}  // namespace platform
