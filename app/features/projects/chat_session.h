#pragma once
// What the chat of one project does, apart from any widget: the files picked
// for the next message, the message being edited, sending (one at a time),
// picking attachments, older history, deleting a message, asking for fresh
// data and moving the read mark. Each operation answers with what the view
// should tell the user; none shows anything itself. A session that goes
// away while an operation waits ends it quietly.
//
//   ChatSession session(container, projectId);
//   auto sending = session.send(composer->rawText());
//   const ChatSession::SendResult result = co_await std::move(sending);

#include "data/chat_repository.h"
#include "models/chat.h"
#include "platform/async.h"
#include "platform/jobs.h"
#include "platform/providers.h"

#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>
#include <vector>

namespace features::projects {

inline constexpr int kChatMaxFiles = 10;

class ChatSession final : public QObject {
  Q_OBJECT

 public:
  ChatSession(platform::ProviderContainer& container, QString projectId, QObject* parent = nullptr);

  const QString& projectId() const { return projectId_; }
  // The files that go with the next new message, at most ten.
  const std::vector<models::OutgoingFile>& pending() const { return pending_; }
  // The own message whose text the composer edits, if any.
  const std::optional<models::ChatMessage>& editing() const { return editing_; }
  bool sending() const { return sending_; }
  // Whether the service may hold older messages than those loaded.
  bool hasMore() const { return hasMore_; }
  bool loadingOlder() const { return loadingOlder_; }

  // Editing drops the files picked for a new message.
  void startEditing(const models::ChatMessage& message);
  void cancelEditing();
  void removePending(std::size_t index);

  struct SendResult {
    enum class Status {
      skipped,  // nothing to send, signed out, or a send already running
      sent,
      failed,
    };
    Status status = Status::skipped;
    bool edit = false;  // it saved the edited message's text
    QString text;       // the text as sent (trimmed)
    std::optional<QString> error;
  };
  // Sends text (trimmed) with the pending files, or saves it as the edited
  // message's text (never empty). A failed new message puts its files back
  // in front of those picked meanwhile; the text is the caller's to restore.
  QCoro::Task<SendResult> send(QString text);
  // Asks for files (pictures only when images) and adds those within the
  // limits; answers with the notice about what was left out, if any.
  QCoro::Task<std::optional<QString>> attach(bool images);
  // Loads the page of history before the oldest loaded message, one at a
  // time; answers with the failure's text, if any.
  QCoro::Task<std::optional<QString>> loadOlder();
  // Deletes the message for everyone; answers with the failure's text, if any.
  QCoro::Task<std::optional<QString>> remove(QString messageId);
  // Asks the repository for fresh data (quietly when signed out).
  void refresh();
  // Moves the read mark to the newest confirmed message: a pending copy
  // carries the device's clock, which may run ahead of the service's.
  void markRead();

 signals:
  // The pending files, the edited message or sending changed.
  void changed();
  // A new message is on its way with the text given to send() and the
  // pending files: the composer can start afresh.
  void messageTaken();
  // Loading older history started or ended.
  void historyChanged();

 private:
  // The signed-in user's repository; null when signed out.
  std::shared_ptr<data::ChatRepository> repository() const;
  // The bodies of send, attach and loadOlder: jobs of the session.
  platform::Work<SendResult> sendJob(QString rawText);
  platform::Work<std::optional<QString>> attachJob(bool images);
  platform::Work<std::optional<QString>> loadOlderJob();

  platform::ProviderContainer& container_;
  QString projectId_;
  std::vector<models::OutgoingFile> pending_;
  std::optional<models::ChatMessage> editing_;
  bool sending_ = false;
  bool hasMore_ = true;
  bool loadingOlder_ = false;
  platform::Jobs jobs_{this};
};

}  // namespace features::projects
