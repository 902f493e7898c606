#include "data/table_caches.h"

namespace data {

namespace {

template <typename T>
QString idOf(const T& record) {
  return record.id;
}

}  // namespace

QString memberKey(const models::ProjectMember& member) {
  return member.projectId + QLatin1Char(':') + member.userId;
}

TableCaches::TableCaches(std::function<QDateTime()> now)
    : profiles(QStringLiteral("profiles"), idOf<models::Profile>, models::Profile::fromJson,
               models::Profile::fromRow),
      projects(QStringLiteral("projects"), idOf<models::Project>, models::Project::fromJson),
      members(QStringLiteral("members"), memberKey, models::ProjectMember::fromJson,
              models::ProjectMember::fromRow),
      tasks(QStringLiteral("tasks"), idOf<models::Task>, models::Task::fromJson,
            models::Task::fromRow),
      notes(QStringLiteral("notes"), idOf<models::Note>, models::Note::fromJson,
            models::Note::fromRow),
      attachments(QStringLiteral("attachments"), idOf<models::NoteAttachment>,
                  models::NoteAttachment::fromJson, models::NoteAttachment::fromRow),
      taskAttachments(QStringLiteral("task_attachments"), idOf<models::TaskAttachment>,
                      models::TaskAttachment::fromJson, models::TaskAttachment::fromRow),
      accounts(QStringLiteral("accounts"), idOf<models::CalendarAccount>,
               models::CalendarAccount::fromJson, models::CalendarAccount::fromRow),
      calendars(QStringLiteral("calendars"), idOf<models::CalendarInfo>,
                models::CalendarInfo::fromJson, models::CalendarInfo::fromRow),
      events(QStringLiteral("events"), idOf<models::CalendarEvent>, models::CalendarEvent::fromJson,
             models::CalendarEvent::fromRow),
      chatMessages(
          QStringLiteral("chat_messages"), idOf<models::ChatMessage>,
          [now](const Json& row) {
            return now ? models::ChatMessage::fromJson(row, now())
                       : models::ChatMessage::fromJson(row);
          },
          [now](const Row& row) {
            return now ? models::ChatMessage::fromRow(row, now())
                       : models::ChatMessage::fromRow(row);
          }),
      chatAttachments(QStringLiteral("chat_attachments"), idOf<models::ChatAttachment>,
                      models::ChatAttachment::fromJson, models::ChatAttachment::fromRow),
      invites(QStringLiteral("invites"), idOf<models::ProjectInvite>,
              models::ProjectInvite::fromJson, models::ProjectInvite::fromRow),
      all_{&profiles,     &projects,        &members,  &tasks,     &notes,
           &attachments,  &taskAttachments, &accounts, &calendars, &events,
           &chatMessages, &chatAttachments, &invites},
      whole_{&profiles, &invites},
      project_{&events, &projects,    &members,      &tasks,          &taskAttachments,
               &notes,  &attachments, &chatMessages, &chatAttachments} {}

TableCacheBase* TableCaches::byName(const QString& name) const {
  for (TableCacheBase* table : all_) {
    if (table->name() == name) return table;
  }
  return nullptr;
}

bool TableCaches::isOfflineTable(const QString& name) {
  return name == QLatin1String("tasks") || name == QLatin1String("notes") ||
         name == QLatin1String("events");
}

std::vector<TableCacheBase*> TableCaches::withAttachments(const QString& offlineTable) const {
  if (offlineTable == QLatin1String("tasks"))
    return {byName(offlineTable), byName(QStringLiteral("task_attachments"))};
  if (offlineTable == QLatin1String("notes"))
    return {byName(offlineTable), byName(QStringLiteral("attachments"))};
  if (offlineTable == QLatin1String("events")) return {byName(offlineTable)};
  return {};
}

void TableCaches::publishOffline(const QString& offlineTable) {
  for (TableCacheBase* table : withAttachments(offlineTable)) table->publish();
}

void TableCaches::closeAll() {
  for (TableCacheBase* table : all_) table->close();
}

}  // namespace data
