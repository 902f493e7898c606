/*
 * Builds the in-memory server tables and the groups they are walked in. Each table gets its name,
 * its key function and its converters, and all_ then points to these members in the fixed order.
 * The constructor reads the table rules to fill the groups for whole replacement and for a
 * project's delete. Later lookups check a name against the rules and let byName turn it into a
 * table, so both sides must spell the names alike.
 */
#include "data/table_caches.h"

#include "data/table_rules.h"

namespace data {

namespace {

template <typename T>
QString idOf(const T& record) {
  return record.id;
}

}  // namespace

// Project p1 and user u1 give "p1:u1". The members rule splits the key at the colon and expects
// exactly two parts, so a new format must be carried over there.
QString memberKey(const models::ProjectMember& member) {
  return member.projectId + QLatin1Char(':') + member.userId;
}

// Members are initialised in the order the class declares them, so all_ is filled before the body
// calls byName, which walks it.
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
            // An empty function counts as false. A given clock is read anew for each row
            // converted, not once at construction.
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
           &chatMessages, &chatAttachments, &invites} {
  for (const TableRule& rule : tableRules()) {
    if (rule.whole) whole_.push_back(byName(rule.table));
  }
  // A project's delete touches its tables in the order its rules take them.
  if (const TableRule* rule = ruleOfDeleted(QStringLiteral("projects"))) {
    // Calling take.table only picks the member; no row is removed here.
    for (const Take& take : rule->takes) project_.push_back(&take.table(*this));
  }
}

TableCacheBase* TableCaches::byName(const QString& name) const {
  for (TableCacheBase* table : all_) {
    if (table->name() == name) return table;
  }
  return nullptr;
}

bool TableCaches::isOfflineTable(const QString& name) {
  const TableRule* rule = ruleOf(name);
  return rule && rule->queued;
}

// The table itself comes first, then its companions. An unknown or unqueued name gives an empty
// list, so publishOffline does nothing for it.
std::vector<TableCacheBase*> TableCaches::withAttachments(const QString& offlineTable) const {
  const TableRule* rule = ruleOf(offlineTable);
  if (!rule || !rule->queued) return {};
  std::vector<TableCacheBase*> tables{byName(rule->table)};
  for (const QString& companion : rule->companions) tables.push_back(byName(companion));
  return tables;
}

void TableCaches::publishOffline(const QString& offlineTable) {
  for (TableCacheBase* table : withAttachments(offlineTable)) table->publish();
}

void TableCaches::closeAll() {
  for (TableCacheBase* table : all_) table->close();
}

}  // namespace data
