#pragma once
// Chat attachments both ways. A picked file is read for sending. Received
// ones have download addresses, signed and short-lived: each is kept 2400 s
// on the container's clock, keyed by the signed-in user and the attachment,
// and the whole cache is dropped when the user changes, so one user's signed
// addresses never serve the next. Files open only through the URL opener
// (web, mail and phone links); pictures load only through the picture
// fetcher (no Authorization header, size cap).

#include "models/chat.h"
#include "platform/file_dialogs.h"
#include "platform/future_family.h"
#include "platform/providers.h"

#include <QDateTime>
#include <QHash>
#include <QString>
#include <QUrl>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace features::projects {

// The picked file as it is sent: its name without any folder, and its bytes
// (read from its path when the dialog gave none). Nothing when it is larger
// than maxBytes, by the size the dialog reported or by what is read, or when
// it cannot be read.
std::optional<models::OutgoingFile> readOutgoingFile(const platform::PickedFile& picked,
                                                     qint64 maxBytes);

inline constexpr qint64 kChatUrlLifetimeSeconds = 2400;

class ChatUrlCache {
 public:
  // The address fetched for the user less than 2400 s before now.
  std::optional<QUrl> fresh(const QString& userId, const QString& attachmentId,
                            const QDateTime& now) const;
  void store(const QString& userId, const QString& attachmentId, QUrl url, QDateTime fetchedAt);
  void forget(const QString& userId, const QString& attachmentId);
  qsizetype size() const { return entries_.size(); }

 private:
  struct Entry {
    QUrl url;
    QDateTime fetchedAt;
  };
  QHash<QString, Entry> entries_;
};

// A new, empty cache for every signed-in user (and none shared across them).
extern const platform::Provider<std::shared_ptr<ChatUrlCache>> chatUrlCacheProvider;

// The attachment's address, from the cache or asked of the repository (and
// then kept). Throws what the repository throws.
QCoro::Task<QUrl> chatAttachmentUrl(platform::ProviderContainer* container,
                                    models::ChatAttachment attachment);

// Drops the kept address of the attachment and asks for a new one: the
// service may retire a signed address before the cache would.
void renewChatAttachmentUrl(platform::ProviderContainer& container,
                            const models::ChatAttachment& attachment);

// The same as an auto-disposing family keyed by the attachment (two are the
// same key when their ids are): freed when nothing watches it.
class ChatAttachmentUrlFamily {
 public:
  platform::FutureProvider<QUrl> operator()(const models::ChatAttachment& attachment) const;
};
extern const ChatAttachmentUrlFamily chatAttachmentUrlProvider;

// Opens the attachment in the program the desktop registers for it; any
// failure shows "Не удалось открыть файл: {error}" while context exists.
QCoro::Task<void> openChatFile(QWidget* context, platform::ProviderContainer* container,
                               models::ChatAttachment attachment);

}  // namespace features::projects
