#pragma once
// The thirteen server tables the repository keeps in memory, in its fixed
// order (the order of the sync answer and the snapshot), with the groups
// other parts of the repository walk.

#include "data/table_cache.h"
#include "models/calendar.h"
#include "models/chat.h"
#include "models/note.h"
#include "models/profile.h"
#include "models/project.h"
#include "models/task.h"

#include <QDateTime>

#include <functional>
#include <vector>

namespace data {

// A member row's key: project id, ":" and user id.
QString memberKey(const models::ProjectMember& member);

class TableCaches {
 public:
  // now gives the time a chat message without "created_at" is taken as
  // written (local time); by default the system's.
  explicit TableCaches(std::function<QDateTime()> now = {});

  TableCache<models::Profile> profiles;
  TableCache<models::Project> projects;
  TableCache<models::ProjectMember> members;
  TableCache<models::Task> tasks;
  TableCache<models::Note> notes;
  TableCache<models::NoteAttachment> attachments;
  TableCache<models::TaskAttachment> taskAttachments;
  TableCache<models::CalendarAccount> accounts;
  TableCache<models::CalendarInfo> calendars;
  TableCache<models::CalendarEvent> events;
  TableCache<models::ChatMessage> chatMessages;
  TableCache<models::ChatAttachment> chatAttachments;
  TableCache<models::ProjectInvite> invites;

  // Every table in the fixed order.
  const std::vector<TableCacheBase*>& all() const { return all_; }
  std::vector<const TableCacheBase*> allConst() const { return {all_.begin(), all_.end()}; }
  // Replaced whole by every sync answer: profiles, invites.
  const std::vector<TableCacheBase*>& whole() const { return whole_; }
  // What dropping a project touches, in this order: events, projects,
  // members, tasks, task_attachments, notes, attachments, chat_messages,
  // chat_attachments.
  const std::vector<TableCacheBase*>& projectTables() const { return project_; }
  // The table of a name, or null.
  TableCacheBase* byName(const QString& name) const;

  // The tables that take queued changes: tasks, notes and events.
  static bool isOfflineTable(const QString& name);
  // An offline table and the attachment table published with it (tasks
  // with task_attachments, notes with attachments, events alone).
  std::vector<TableCacheBase*> withAttachments(const QString& offlineTable) const;
  // Publishes an offline table together with its attachment table.
  void publishOffline(const QString& offlineTable);

  // Closes every table (no more publishing), in the fixed order.
  void closeAll();

 private:
  std::vector<TableCacheBase*> all_;
  std::vector<TableCacheBase*> whole_;
  std::vector<TableCacheBase*> project_;
};

}  // namespace data
