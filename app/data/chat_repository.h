#pragma once
// The projects' chat: messages and attachments of every project the user
// belongs to, newest pages first, older pages on request.
//
// Modes and failures as in data/repository_contract.h; AppRepository is the
// sum of every facet.

#include "data/repository_contract.h"
#include "models/chat.h"
#include "platform/stream.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <optional>
#include <vector>

namespace data {

class ChatRepository {
 public:
  virtual ~ChatRepository() = default;

  // local: the id of the user the repository belongs to (the same for every
  // facet of one repository)
  virtual QString userId() const = 0;

  virtual platform::Stream<TableRows<models::ChatMessage>> watchChatMessages() = 0;        // local
  virtual platform::Stream<TableRows<models::ChatAttachment>> watchChatAttachments() = 0;  // local
  virtual QCoro::Task<void> sendChatMessage(QString projectId, QString text,
                                            std::vector<models::OutgoingFile> files) = 0;  // online
  virtual QCoro::Task<void> editChatMessage(QString messageId, QString text) = 0;          // online
  virtual QCoro::Task<void> deleteChatMessage(QString messageId) = 0;                      // online
  // online: whether still older messages exist
  virtual QCoro::Task<bool> loadOlderChatMessages(QString projectId) = 0;
  virtual QCoro::Task<QUrl> chatAttachmentUrl(models::ChatAttachment attachment) = 0;  // online
};

}  // namespace data
