// Projects, members, invitations and chat of the demo. The demo checks no
// roles: the one local user may do everything.

#include "data/demo_seed.h"
#include "data/memory_repository.h"
#include "l10n/l10n.h"

#include <QRegularExpression>
#include <QUuid>

namespace data {

namespace {

// A row that the operation needs is gone (another screen deleted it).
[[noreturn]] void missingRow() { throw AppException(l10n::tr("Запись не найдена или нет прав")); }

}  // namespace

// A missing creation time is what marks a project as new. Only then is its owner entered as a
// member, so saving an existing project again leaves the membership rows and their roles alone.
QCoro::Task<void> MemoryRepository::saveProject(models::Project project) {
  const bool isNew = !project.createdAt;
  if (isNew) project.createdAt = now();
  // The id and owner are copied out because the project is moved into the table before the
  // membership row is built.
  const QString id = project.id;
  const QString owner = project.ownerId;
  projects_.put(std::move(project));
  if (isNew) members_.put({id, owner, models::ProjectRole::owner});
  co_return;
}

// Clears the rows that belong to the project, table by table, and the project itself last, so no
// remaining row refers to a project that is already gone. An unknown id matches nothing and raises
// no error.
QCoro::Task<void> MemoryRepository::deleteProject(QString projectId) {
  tasks_.removeWhere([&](const models::Task& t) { return t.projectId == projectId; });
  // Deleted tasks live outside the task table and must be cleared separately, or they could still
  // be listed for a project that no longer exists. The archive has no stream, so a plain erase is
  // enough.
  std::erase_if(archive_, [&](const auto& t) { return t->projectId == projectId; });
  events_.removeWhere([&](const models::CalendarEvent& e) { return e.projectId == projectId; });
  notes_.removeWhere([&](const models::Note& n) { return n.projectId == projectId; });
  chatMessages_.removeWhere([&](const models::ChatMessage& m) { return m.projectId == projectId; });
  chatAttachments_.removeWhere(
      [&](const models::ChatAttachment& a) { return a.projectId == projectId; });
  members_.removeWhere([&](const models::ProjectMember& m) { return m.projectId == projectId; });
  projects_.removeWhere([&](const models::Project& p) { return p.id == projectId; });
  co_return;
}

QCoro::Task<void> MemoryRepository::saveBoardColumns(QString projectId,
                                                     std::vector<models::BoardColumn> columns) {
  const models::Project* project = projects_.find(projectId);
  if (!project) missingRow();
  // The stored row is not edited in place: a changed copy goes through put, which is how watchers
  // learn of the change.
  projects_.put(project->copyWith({.boardColumns = models::valueOf(std::move(columns))}));
  co_return;
}

QCoro::Task<void> MemoryRepository::setMemberRole(QString projectId, QString userId,
                                                  models::ProjectRole role) {
  // Membership is keyed by project and user, so this replaces the existing role. For a user who is
  // not yet a member it adds one.
  members_.put({std::move(projectId), std::move(userId), role});
  co_return;
}

QCoro::Task<void> MemoryRepository::removeMember(QString projectId, QString userId) {
  members_.removeWhere([&](const models::ProjectMember& m) {
    return m.projectId == projectId && m.userId == userId;
  });
  co_return;
}

// Gives "pending" when no profile has the number, "member" when its holder already belongs to the
// project, and "invited" otherwise. In the last case the person joins at once with the given role,
// as there is no invitation to accept here.
QCoro::Task<QString> MemoryRepository::inviteByPhone(QString projectId, QString phone,
                                                     models::ProjectRole role) {
  // A number matches however either side writes it ("+7…", "8…", digits alone).
  const std::optional<QString> number = models::normalizePhone(phone);
  if (!number) throw AppException(l10n::tr("Некорректный номер телефона"));
  const models::Profile* invitee = nullptr;
  for (const auto& p : profiles_.rows()) {
    // A stored number that cannot be normalized yields an empty optional, which never equals the
    // valid number being sought.
    if (p->phone && models::normalizePhone(*p->phone) == number) {
      invitee = p.get();
      break;
    }
  }
  if (!invitee) co_return QStringLiteral("pending");
  if (members_.find(projectId + u'/' + invitee->id)) co_return QStringLiteral("member");
  members_.put({projectId, invitee->id, role});
  co_return QStringLiteral("invited");
}

QCoro::Task<QString> MemoryRepository::createInviteCode(QString /*projectId*/,
                                                        models::ProjectRole /*role*/) {
  // The Id128 form is 32 hexadecimal digits without braces or hyphens, so a UUID starting
  // 3f2504e04f89 gives "3F2504E04F". The code is not stored, and joinByCode refuses every code.
  co_return QUuid::createUuid().toString(QUuid::Id128).left(10).toUpper();
}

QCoro::Task<QString> MemoryRepository::joinByCode(QString /*code*/) {
  throw AppException(l10n::tr("В демо-режиме коды приглашений не работают"));
  co_return QString();
}

platform::Stream<TableRows<models::ProjectInvite>> MemoryRepository::watchInvites() {
  // Emits one empty list, so a listener gets an answer instead of waiting for a first value.
  return detail::singleValueStream(guard_.get(), TableRows<models::ProjectInvite>{});
}

QCoro::Task<std::optional<QString>> MemoryRepository::answerInvite(QString /*inviteId*/,
                                                                   bool /*accept*/) {
  throw AppException(l10n::tr("Приглашение не найдено"));
  co_return std::nullopt;
}

// ---- chat ----

QStringList MemoryRepository::mentionsIn(const QString& projectId, const QString& text) const {
  // Sets make the lookups below independent of member count and merge repeated mentions. Handles
  // are lowercased, so "Anna" and "anna" count as one. Only members of this project can match, and
  // the ids come out in profile order. An author who mentions their own nickname is included.
  QSet<QString> members;
  for (const auto& m : members_.rows()) {
    if (m->projectId == projectId) members.insert(m->userId);
  }
  QSet<QString> handles;
  auto matches = models::mentionPattern().globalMatch(text);
  while (matches.hasNext()) handles.insert(matches.next().captured(1).toLower());
  QStringList ids;
  for (const auto& p : profiles_.rows()) {
    if (members.contains(p->id) && p->nickname && handles.contains(*p->nickname) &&
        !ids.contains(p->id)) {
      ids.push_back(p->id);
    }
  }
  return ids;
}

QCoro::Task<void> MemoryRepository::sendChatMessage(QString projectId, QString text,
                                                    std::vector<models::OutgoingFile> files) {
  const QString body = models::trimText(text);
  if (body.isEmpty() && files.empty()) throw AppException(l10n::tr("Пустое сообщение"));
  // All sizes are checked before anything is stored, so one oversized file rejects the whole
  // message and leaves no part of it behind. A file of exactly the limit passes.
  for (const auto& file : files) {
    if (file.bytes.size() > maxFileBytes) {
      throw AppException(l10n::tr("Файл больше {n} МБ", {{QStringLiteral("n"), 20}}));
    }
  }
  // The id is made ahead of the message, because the attachment rows need it and are stored first.
  // When the message appears, its files are already there.
  const QString messageId = newId();
  for (auto& file : files) {
    models::ChatAttachment a;
    a.id = newId();
    a.messageId = messageId;
    a.projectId = projectId;
    a.fileName = file.fileName;
    a.sizeBytes = file.bytes.size();
    a.mimeType = file.mimeType;
    attachmentBytes_.insert(a.id, std::move(file.bytes));
    chatAttachments_.put(std::move(a));
  }
  models::ChatMessage m;
  m.id = messageId;
  m.projectId = projectId;
  m.authorId = demoUserId;
  m.body = body;
  m.mentions = mentionsIn(projectId, text);
  m.createdAt = now();
  m.kind = models::ChatMessageKind::text;
  chatMessages_.put(std::move(m));
  co_return;
}

QCoro::Task<void> MemoryRepository::editChatMessage(QString messageId, QString text) {
  const models::ChatMessage* message = chatMessages_.find(messageId);
  if (!message) missingRow();
  // Mentions are worked out again from the new text, so a name edited out is no longer mentioned.
  // The arguments are evaluated before put runs, so the pointer is read while the old row is still
  // in place.
  chatMessages_.put(
      message->copyWith(models::trimText(text), mentionsIn(message->projectId, text), now()));
  co_return;
}

// The message row stays in the table with its text and mentions emptied and the current time
// recorded, while its attachments are removed outright.
QCoro::Task<void> MemoryRepository::deleteChatMessage(QString messageId) {
  const models::ChatMessage* message = chatMessages_.find(messageId);
  if (!message) missingRow();
  const models::ChatMessage kept = *message;
  // The predicate also drops the bytes of each row it selects, because the ids are no longer
  // available once the rows are gone.
  chatAttachments_.removeWhere([&](const models::ChatAttachment& a) {
    if (a.messageId != messageId) return false;
    attachmentBytes_.remove(a.id);
    return true;
  });
  chatMessages_.put(kept.copyWith(QString(), {}, std::nullopt, now()));
  co_return;
}

QCoro::Task<bool> MemoryRepository::loadOlderChatMessages(QString /*projectId*/) {
  // The whole history is already in the table, so there is never an older page to fetch.
  co_return false;
}

QCoro::Task<QUrl> MemoryRepository::chatAttachmentUrl(models::ChatAttachment attachment) {
  co_return dataUrl(attachment.id, attachment.mimeType);
}

}  // namespace data
