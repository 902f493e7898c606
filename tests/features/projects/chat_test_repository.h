#pragma once
// The demo repository with a chat of the test's own: the chat tables are
// value streams the test fills (messages of any author, attachments), and
// the chat operations are recorded and scripted: a send can be held open and
// then fail, a delete refused, older history answers from a queue, attachment addresses are
// counted (pictures get a data: address of a small PNG, other files an
// https address). Everything else passes through to the demo repository.

#include "data/app_exception.h"
#include "platform/clock.h"
#include "platform/stream.h"
#include "support/forwarding_repository.h"

#include <QCoro/QCoroTask>
#include <QSet>

#include <deque>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace features::projects::testing {

using data::Rows;
using data::TableRows;

class ChatTestRepository final : public testing_support::ForwardingRepository {
 public:
  ChatTestRepository(std::shared_ptr<data::AppRepository> inner,
                     std::shared_ptr<platform::Clock> clock,
                     std::shared_ptr<platform::TimerFactory> timers)
      : ForwardingRepository(std::move(inner)),
        clock_(std::move(clock)),
        timers_(std::move(timers)) {}

  platform::ValueStreamController<TableRows<models::ChatMessage>> messages{
      Rows<models::ChatMessage>{}};
  platform::ValueStreamController<TableRows<models::ChatAttachment>> attachments{
      Rows<models::ChatAttachment>{}};

  // The profiles the test knows (the demo repository's are not used).
  platform::ValueStreamController<TableRows<models::Profile>> profiles{Rows<models::Profile>{}};

  int refreshes = 0;
  std::vector<QString> urlRequests;  // attachment ids, in order
  QSet<QString> refusedUrls;         // these addresses fail
  struct Sent {
    QString projectId;
    QString text;
    std::vector<models::OutgoingFile> files;
  };
  std::vector<Sent> sent;
  std::vector<std::pair<QString, QString>> edits;
  std::vector<QString> deletions;
  int olderLoads = 0;
  std::deque<bool> olderAnswers;  // empty: false
  // The next send fails with this text, after sendLatencyMs of virtual time.
  std::optional<QString> failNextSend;
  qint64 sendLatencyMs = 0;
  // The next delete is refused with this text.
  std::optional<QString> refuseNextDelete;

  // Newest first or in any order: the chat provider sorts.
  void setMessages(Rows<models::ChatMessage> rows) { messages.add(std::move(rows)); }
  void addMessage(models::ChatMessage m);
  Rows<models::ChatMessage> currentMessages() const {
    return messages.value().value_or(Rows<models::ChatMessage>{});
  }

  QCoro::Task<void> refreshNow() override {
    ++refreshes;
    return inner_->refreshNow();
  }
  platform::Stream<TableRows<models::Profile>> watchProfiles() override {
    return profiles.stream();
  }
  platform::Stream<TableRows<models::ChatMessage>> watchChatMessages() override {
    return messages.stream();
  }
  platform::Stream<TableRows<models::ChatAttachment>> watchChatAttachments() override {
    return attachments.stream();
  }
  QCoro::Task<void> sendChatMessage(QString projectId, QString text,
                                    std::vector<models::OutgoingFile> files) override;
  QCoro::Task<void> editChatMessage(QString messageId, QString text) override;
  QCoro::Task<void> deleteChatMessage(QString messageId) override;
  QCoro::Task<bool> loadOlderChatMessages(QString projectId) override;
  QCoro::Task<QUrl> chatAttachmentUrl(models::ChatAttachment attachment) override;

 private:
  std::shared_ptr<platform::Clock> clock_;
  std::shared_ptr<platform::TimerFactory> timers_;
};

}  // namespace features::projects::testing
