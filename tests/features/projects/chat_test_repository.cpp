/*
 * Acts out the service's side of the chat under a test's control. Each operation first records its
 * call, then follows the script the test has set, and the changes it makes to messages go out as a
 * whole new list on the stream that the chat watches. A send publishes a pending copy, waits on a
 * virtual timer, and then either confirms that copy or removes it and throws. Scripted failures
 * are used up by the call that meets them.
 */
#include "chat_test_repository.h"

#include <QBuffer>
#include <QImage>
#include <QUuid>

#include <coroutine>

namespace features::projects::testing {

namespace {

// Suspends the awaiting coroutine until its timer fires. A delay of zero or less does not suspend
// at all, so a send without latency runs straight through.
struct Sleep {
  std::unique_ptr<platform::Timer> timer;
  qint64 ms;
  bool await_ready() const noexcept { return ms <= 0; }
  void await_suspend(std::coroutine_handle<> h) {
    timer->setCallback([h] { h.resume(); });
    timer->start(ms);
  }
  void await_resume() const noexcept {}
};

QByteArray smallPng() {
  QImage image(8, 6, QImage::Format_RGB32);
  image.fill(Qt::darkCyan);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

}  // namespace

// Replaces the row with the same id in its place, or appends a new one. Rows are shared and const,
// so a changed message is a new object and lists published earlier keep their old content.
void ChatTestRepository::addMessage(models::ChatMessage m) {
  Rows<models::ChatMessage> rows = currentMessages();
  bool replaced = false;
  for (auto& row : rows) {
    if (row->id == m.id) {
      row = std::make_shared<const models::ChatMessage>(m);
      replaced = true;
    }
  }
  if (!replaced) rows.push_back(std::make_shared<const models::ChatMessage>(std::move(m)));
  messages.add(std::move(rows));
}

QCoro::Task<void> ChatTestRepository::sendChatMessage(QString projectId, QString text,
                                                      std::vector<models::OutgoingFile> files) {
  sent.push_back({projectId, text, files});
  models::ChatMessage m;
  m.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
  m.projectId = projectId;
  m.authorId = userId();
  m.body = text.trimmed();
  m.createdAt = clock_->now();
  m.pending = true;
  addMessage(m);
  Sleep waiting{timers_->oneShot(), sendLatencyMs};
  co_await std::move(waiting);
  // Read after the wait, so a test can still decide on failure while the send is open. The list is
  // fetched again too, as other messages may have come meanwhile.
  if (failNextSend) {
    const QString error = *failNextSend;
    failNextSend.reset();
    Rows<models::ChatMessage> rows = currentMessages();
    std::erase_if(rows, [&](const auto& row) { return row->id == m.id; });
    messages.add(std::move(rows));
    throw data::AppException(error);
  }
  // The id is unchanged, so this replaces the pending row and does not add a second one.
  m.pending = false;
  addMessage(m);
}

QCoro::Task<void> ChatTestRepository::editChatMessage(QString messageId, QString text) {
  edits.emplace_back(messageId, text);
  for (const auto& row : currentMessages()) {
    if (row->id == messageId) addMessage(row->copyWith(text.trimmed(), {}, clock_->now()));
  }
  co_return;
}

QCoro::Task<void> ChatTestRepository::deleteChatMessage(QString messageId) {
  deletions.push_back(messageId);
  if (refuseNextDelete) {
    const QString error = *refuseNextDelete;
    refuseNextDelete.reset();
    throw data::AppException(error);
  }
  // The row stays in the list as an emptied copy stamped with the current time. An unknown id
  // changes nothing.
  for (const auto& row : currentMessages()) {
    if (row->id == messageId) addMessage(row->copyWith(QString(), {}, std::nullopt, clock_->now()));
  }
  co_return;
}

QCoro::Task<bool> ChatTestRepository::loadOlderChatMessages(QString) {
  ++olderLoads;
  if (olderAnswers.empty()) co_return false;
  const bool more = olderAnswers.front();
  olderAnswers.pop_front();
  co_return more;
}

QCoro::Task<QUrl> ChatTestRepository::chatAttachmentUrl(models::ChatAttachment attachment) {
  urlRequests.push_back(attachment.id);
  if (refusedUrls.contains(attachment.id)) throw data::AppException(QStringLiteral("Нет доступа"));
  // Without a MIME type the attachment gets the plain link, even if its name looks like a
  // picture's.
  if (attachment.mimeType.value_or(QString()).startsWith(QLatin1String("image/"))) {
    static const QByteArray png = smallPng();
    co_return QUrl(QStringLiteral("data:image/png;base64,") + QString::fromLatin1(png.toBase64()));
  }
  co_return QUrl(QStringLiteral("https://files.test/") + attachment.id);
}

}  // namespace features::projects::testing
