// The repository's thirteen tables: their fixed order, keys and groups.
#include "data/table_caches.h"

#include "support/printers.h"

#include <gtest/gtest.h>

namespace data {
namespace {

// Names in the order given, so the comparisons below fail on a changed order as well as on a
// missing table.
QStringList names(const std::vector<TableCacheBase*>& tables) {
  QStringList out;
  for (const TableCacheBase* table : tables) out << table->name();
  return out;
}

TEST(TableCachesTest, FixedOrderAndGroups) {
  TableCaches caches;
  EXPECT_EQ(names(caches.all()),
            (QStringList{"profiles", "projects", "members", "tasks", "notes", "attachments",
                         "task_attachments", "accounts", "calendars", "events", "chat_messages",
                         "chat_attachments", "invites"}));
  EXPECT_EQ(names(caches.whole()), (QStringList{"profiles", "invites"}));
  // This group has an order of its own: events comes first here, but tenth in all().
  EXPECT_EQ(names(caches.projectTables()),
            (QStringList{"events", "projects", "members", "tasks", "task_attachments", "notes",
                         "attachments", "chat_messages", "chat_attachments"}));
  // The attachment table of tasks is task_attachments, while that of notes is plain attachments. A
  // table without one, such as events, comes back alone.
  EXPECT_EQ(names(caches.withAttachments("tasks")), (QStringList{"tasks", "task_attachments"}));
  EXPECT_EQ(names(caches.withAttachments("notes")), (QStringList{"notes", "attachments"}));
  EXPECT_EQ(names(caches.withAttachments("events")), QStringList{"events"});
  EXPECT_TRUE(TableCaches::isOfflineTable("events"));
  EXPECT_FALSE(TableCaches::isOfflineTable("projects"));
  // Compares addresses: the lookup must return the member itself, not an equal table.
  EXPECT_EQ(caches.byName("chat_messages"), &caches.chatMessages);
}

TEST(TableCachesTest, MemberKeyComesFromTheRecord) {
  TableCaches caches;
  // The key is built as project_id:user_id, here "p1:u2", and the row's own id plays no part in
  // it.
  caches.members.putJson(
      Json::parse(R"([{"id":"ignored","project_id":"p1","user_id":"u2","role":"editor"}])"));
  EXPECT_TRUE(caches.members.contains("p1:u2"));
  EXPECT_FALSE(caches.members.contains("ignored"));
}

TEST(TableCachesTest, ReadersOfRealRecordsSkipRejectedRows) {
  TableCaches caches;
  // t2 has no owner_id and is skipped. t3 lacks just the title and is kept, so a missing title
  // does not reject a task.
  caches.tasks.putJson(Json::parse(
      R"([{"id":"t1","owner_id":"u1","title":"a"},{"id":"t2"},{"id":"t3","owner_id":"u1"}])"));
  EXPECT_EQ(caches.tasks.keys(), (std::vector<QString>{"t1", "t3"}));
  EXPECT_EQ(caches.tasks.get("t1")->title, "a");
}

TEST(TableCachesTest, PublishOfflineTakesTheAttachmentTableAlong) {
  TableCaches caches;
  // No rows were put, yet both task tables become loaded: an empty table counts as loaded once
  // published. The attachments table goes with notes, so it stays unloaded.
  caches.publishOffline("tasks");
  EXPECT_TRUE(caches.tasks.loaded() && caches.taskAttachments.loaded());
  EXPECT_FALSE(caches.attachments.loaded());
  caches.closeAll();
  EXPECT_TRUE(caches.invites.closed());
}

}  // namespace
}  // namespace data
