/*
 * Reads picked files for sending and resolves received attachments to download addresses through a
 * cache kept per user. Both the plain call and the provider family end in lookUp, which answers
 * from the cache or asks the repository and stores the reply. Renewing an address has to clear the
 * cache entry before the provider is invalidated. Opening a file awaits the address first and then
 * hands it to the URL opener.
 */
#include "features/projects/chat_attachments.h"

#include "l10n/l10n.h"
#include "platform/url_opener.h"
#include "state/repository_providers.h"
#include "state/root_providers.h"
#include "state/session_providers.h"
#include "widgets/ui_helpers.h"

#include <QFile>
#include <QFileInfo>
#include <QPointer>

namespace features::projects {

namespace {

// The line break keeps the two parts apart; without it, user "a" with attachment "bc" and user
// "ab" with attachment "c" would share one entry.
QString cacheKey(const QString& userId, const QString& attachmentId) {
  return userId + u'\n' + attachmentId;
}

// The parameters are taken by value because the coroutine holds them across its wait, when a
// caller's references may be gone.
QCoro::Task<QUrl> lookUp(std::shared_ptr<ChatUrlCache> cache,
                         std::shared_ptr<platform::Clock> clock,
                         std::shared_ptr<data::ChatRepository> repository, QString userId,
                         models::ChatAttachment attachment) {
  if (auto hit = cache->fresh(userId, attachment.id, clock->now())) co_return *hit;
  // Copied out first, since the attachment is moved into the request and the id is still needed to
  // store the answer.
  const QString id = attachment.id;
  QCoro::Task<QUrl> asking = repository->chatAttachmentUrl(std::move(attachment));
  QUrl url = co_await std::move(asking);
  // The clock is read again here, so the lifetime counts from the arrival of the address and not
  // from the question. When the repository throws, this line is not reached and nothing is cached.
  cache->store(userId, id, url, clock->now());
  co_return url;
}

// Attachments compare by id; the family's map needs an order as well.
struct AttachmentKey {
  models::ChatAttachment attachment;
  friend bool operator<(const AttachmentKey& a, const AttachmentKey& b) {
    return a.attachment.id < b.attachment.id;
  }
};

// A plain function and not a coroutine: everything needed from ref and key is taken before the
// task is returned, so neither reference is used after a suspension.
QCoro::Task<QUrl> fromRef(platform::Ref& ref, const AttachmentKey& key) {
  const models::ChatAttachment& attachment = key.attachment;
  // Watched, so that another user (or another repository) asks again.
  std::shared_ptr<ChatUrlCache> cache = ref.watch(chatUrlCacheProvider);
  std::shared_ptr<data::ChatRepository> repository = ref.watch(state::chatRepositoryProvider);
  const QString userId = repository->userId();
  return lookUp(std::move(cache), ref.read(state::clockProvider), std::move(repository), userId,
                attachment);
}

}  // namespace

std::optional<models::OutgoingFile> readOutgoingFile(const platform::PickedFile& picked,
                                                     qint64 maxBytes) {
  // A name, never a path.
  const QString name = QFileInfo(picked.name).fileName();
  qint64 size = picked.size;
  // A size of zero or less counts as unknown and is looked up on disk, so that an oversized file
  // is refused before it is read.
  if (size <= 0 && !picked.path.isEmpty()) size = QFileInfo(picked.path).size();
  if (size > maxBytes) return std::nullopt;
  QByteArray bytes = picked.bytes;
  if (bytes.isEmpty() && !picked.path.isEmpty()) {
    QFile file(picked.path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    // One byte more than allowed is requested to detect an excess without loading the whole file:
    // with a limit of 10, a 12-byte file yields 11 bytes and is refused.
    bytes = file.read(maxBytes + 1);
    if (bytes.size() > maxBytes) return std::nullopt;
  }
  return models::OutgoingFile::fromPicked(name, std::move(bytes));
}

std::optional<QUrl> ChatUrlCache::fresh(const QString& userId, const QString& attachmentId,
                                        const QDateTime& now) const {
  const auto it = entries_.constFind(cacheKey(userId, attachmentId));
  if (it == entries_.constEnd()) return std::nullopt;
  // The limit itself is already too old: an address aged 2399 s is served, one aged 2400 s is not.
  // The stale entry stays in the hash until it is overwritten or forgotten.
  if (it->fetchedAt.secsTo(now) >= kChatUrlLifetimeSeconds) return std::nullopt;
  return it->url;
}

void ChatUrlCache::store(const QString& userId, const QString& attachmentId, QUrl url,
                         QDateTime fetchedAt) {
  entries_.insert(cacheKey(userId, attachmentId), Entry{std::move(url), std::move(fetchedAt)});
}

void ChatUrlCache::forget(const QString& userId, const QString& attachmentId) {
  entries_.remove(cacheKey(userId, attachmentId));
}

const platform::Provider<std::shared_ptr<ChatUrlCache>> chatUrlCacheProvider =
    platform::provider<std::shared_ptr<ChatUrlCache>>(
        QStringLiteral("chatUrlCacheProvider"), [](platform::Ref& ref) {
          (void)state::currentUserId(ref);  // a new user starts with nothing
          return std::make_shared<ChatUrlCache>();
        });

// The container is used only before the wait; from then on the coroutine works with the shared
// pointers it took.
QCoro::Task<QUrl> chatAttachmentUrl(platform::ProviderContainer* container,
                                    models::ChatAttachment attachment) {
  std::shared_ptr<ChatUrlCache> cache = container->read(chatUrlCacheProvider);
  std::shared_ptr<data::ChatRepository> repository = container->read(state::chatRepositoryProvider);
  const QString userId = repository->userId();
  QCoro::Task<QUrl> looking = lookUp(std::move(cache), container->read(state::clockProvider),
                                     std::move(repository), userId, std::move(attachment));
  co_return co_await std::move(looking);
}

namespace {
const platform::FutureFamily<AttachmentKey, QUrl> urlFamily =
    platform::futureFamily<AttachmentKey, QUrl>(QStringLiteral("chatAttachmentUrlProvider"),
                                                &fromRef, {.autoDispose = true, .keepMs = 0});
}  // namespace

platform::FutureProvider<QUrl> ChatAttachmentUrlFamily::operator()(
    const models::ChatAttachment& attachment) const {
  return urlFamily(AttachmentKey{attachment});
}

const ChatAttachmentUrlFamily chatAttachmentUrlProvider;

void renewChatAttachmentUrl(platform::ProviderContainer& container,
                            const models::ChatAttachment& attachment) {
  const QString userId = container.read(state::chatRepositoryProvider)->userId();
  // This must come before the invalidation: a provider run again with the old entry still fresh
  // would get the same address back.
  container.read(chatUrlCacheProvider)->forget(userId, attachment.id);
  container.invalidate(chatAttachmentUrlProvider(attachment));
}

QCoro::Task<void> openChatFile(QWidget* context, platform::ProviderContainer* container,
                               models::ChatAttachment attachment) {
  // The widget may be destroyed while the address is awaited; the guard then turns null, fail
  // stays silent and the file is not opened.
  QPointer<QWidget> guard(context);
  auto fail = [&guard](const QString& error) {
    if (guard) {
      widgets::showMessage(guard, l10n::tr("Не удалось открыть файл: {error}", {{"error", error}}));
    }
  };
  QUrl url;
  try {
    QCoro::Task<QUrl> asking = chatAttachmentUrl(container, std::move(attachment));
    url = co_await std::move(asking);
  } catch (...) {
    fail(widgets::errorText(std::current_exception()));
    co_return;
  }
  if (!guard) co_return;
  std::shared_ptr<platform::UrlOpener> opener = container->read(state::urlOpenerProvider);
  if (!opener->open(url)) fail(l10n::tr("нет программы, которая его откроет"));
}

}  // namespace features::projects
