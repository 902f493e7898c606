// What each table's rules declare and what a delete driven by them takes.
#include "data/table_rules.h"

#include "support/printers.h"

#include <gtest/gtest.h>

namespace data {
namespace table_rules_test {

// Keeps the order of the pointers it is given, so a comparison with another list checks the order
// of the tables as well as their names.
QStringList names(const std::vector<TableCacheBase*>& tables) {
  QStringList out;
  for (const TableCacheBase* table : tables) out << table->name();
  return out;
}

template <typename T>
QStringList keys(const TableCache<T>& table) {
  QStringList out;
  for (const QString& key : table.keys()) out << key;
  return out;
}

// Lets a test compare what takenFrom returns without depending on the order in which the rows were
// taken.
QSet<QString> set(const QStringList& list) { return {list.begin(), list.end()}; }

// Two projects; p1 holds a task tree with attachments, a note with one, a
// chat message with one, members and two events (one the user's own).
struct Tables : TableCaches {
  // Each table also holds a row that a delete of p1 must leave alone, such as t4 of p2 or t5 of no
  // project, so a cascade that reaches too far fails a test just as one that stops short does.
  Tables() {
    // A membership has no id of its own: its key joins the project and the user, so the first row
    // here is "p1:me".
    members.putJson(Json::parse(R"([{"project_id":"p1","user_id":"me","role":"editor"},
      {"project_id":"p1","user_id":"u2","role":"owner"},
      {"project_id":"p2","user_id":"me","role":"owner"}])"));
    projects.putJson(Json::parse(R"([{"id":"p1","owner_id":"u2","name":"Дача"},
      {"id":"p2","owner_id":"me","name":"Дом"}])"));
    // t1, t2 and t3 form a chain of parents three levels deep, so deleting t2 shows both that the
    // cascade goes down to t3 and that it does not climb to t1.
    tasks.putJson(Json::parse(R"([{"id":"t1","owner_id":"u2","project_id":"p1"},
      {"id":"t2","owner_id":"u2","project_id":"p1","parent_id":"t1"},
      {"id":"t3","owner_id":"u2","project_id":"p1","parent_id":"t2"},
      {"id":"t4","owner_id":"me","project_id":"p2"},
      {"id":"t5","owner_id":"me"}])"));
    taskAttachments.putJson(Json::parse(R"([
      {"id":"ta2","task_id":"t2","owner_id":"u2","file_name":"a.pdf"},
      {"id":"ta4","task_id":"t4","owner_id":"me","file_name":"b.pdf"}])"));
    notes.putJson(Json::parse(R"([{"id":"n1","owner_id":"u2","project_id":"p1"},
      {"id":"n2","owner_id":"me"}])"));
    attachments.putJson(Json::parse(R"([
      {"id":"a1","note_id":"n1","owner_id":"u2","storage_path":"x","file_name":"x.png"},
      {"id":"a2","note_id":"n2","owner_id":"me","storage_path":"y","file_name":"y.png"}])"));
    // Only c2 has an account_id, and that is what makes writesOutside answer true for its events
    // and false for those of c1.
    calendars.putJson(Json::parse(R"([{"id":"c1","owner_id":"me","name":"Мой"},
      {"id":"c2","owner_id":"me","name":"Почта","account_id":"acc"}])"));
    // e1 and e2 share the calendar and the project and differ in the owner, so only ownership can
    // explain why a delete of p1 takes e1 and leaves e2.
    events.putJson(Json::parse(R"([
      {"id":"e1","calendar_id":"c1","owner_id":"u2","project_id":"p1","title":"их",
       "starts_at":"2026-12-18T07:00:00Z","ends_at":"2026-12-18T08:00:00Z"},
      {"id":"e2","calendar_id":"c1","owner_id":"me","project_id":"p1","title":"моё",
       "starts_at":"2026-12-18T07:00:00Z","ends_at":"2026-12-18T08:00:00Z"},
      {"id":"e3","calendar_id":"c2","owner_id":"me","title":"личное",
       "starts_at":"2026-12-18T07:00:00Z","ends_at":"2026-12-18T08:00:00Z"}])"));
    chatMessages.putJson(Json::parse(R"([
      {"id":"m1","project_id":"p1","author_id":"u2","kind":"text","body":"привет",
       "created_at":"2026-12-03T09:00:00Z"},
      {"id":"m2","project_id":"p2","author_id":"me","kind":"text","body":"дом",
       "created_at":"2026-12-03T09:00:00Z"}])"));
    chatAttachments.putJson(Json::parse(R"([
      {"id":"ca1","message_id":"m1","project_id":"p1","file_name":"f.png"},
      {"id":"ca2","message_id":"m2","project_id":"p2","file_name":"g.png"}])"));
  }

  // Deletes one row as the user "me". The name is the one the service uses, not the cache's:
  // "project_members" finds the rule of the members table. A name without a rule fails the test
  // and gives an empty Cascade, so the null rule is not dereferenced.
  Cascade erase(const QString& deletedAs, const QString& key) {
    const TableRule* rule = ruleOfDeleted(deletedAs);
    EXPECT_NE(rule, nullptr) << deletedAs.toStdString();
    return rule ? deleteRows(*this, *rule, {key}, QStringLiteral("me")) : Cascade{};
  }
};

TEST(TableRules, EveryTableHasItsRulesInTheFixedOrder) {
  TableCaches caches;
  QStringList ruled;
  for (const TableRule& rule : tableRules()) ruled << rule.table;
  // Compared as ordered lists: a table without a rule, a rule too many or two rules swapped each
  // fail here.
  EXPECT_EQ(ruled, names(caches.all()));
  // The service deletes under its own names; a table it never deletes row
  // by row has none, and a cache's own name is not one.
  const std::vector<std::pair<QString, QString>> deletions = {
      {"projects", "projects"},
      {"project_members", "members"},
      {"tasks", "tasks"},
      {"task_attachments", "task_attachments"},
      {"notes", "notes"},
      {"note_attachments", "attachments"},
      {"calendar_accounts", "accounts"},
      {"calendars", "calendars"},
      {"events", "events"}};
  for (const auto& [deletedAs, table] : deletions) {
    const TableRule* rule = ruleOfDeleted(deletedAs);
    ASSERT_NE(rule, nullptr) << deletedAs.toStdString();
    EXPECT_EQ(rule->table, table);
  }
  for (const char* none : {"members", "attachments", "accounts", "chat_messages",
                           "chat_attachments", "profiles", "invites", ""})
    EXPECT_EQ(ruleOfDeleted(QString::fromLatin1(none)), nullptr) << none;
}

TEST(TableRules, AProjectsDeleteTakesItsRowsButTheUsersOwnEvents) {
  Tables tables;
  const Cascade cascade = tables.erase("projects", "p1");
  EXPECT_EQ(keys(tables.projects), QStringList{"p2"});
  EXPECT_EQ(keys(tables.members), QStringList{"p2:me"});
  EXPECT_EQ(keys(tables.tasks), (QStringList{"t4", "t5"}));
  EXPECT_EQ(keys(tables.taskAttachments), QStringList{"ta4"});
  EXPECT_EQ(keys(tables.notes), QStringList{"n2"});
  EXPECT_EQ(keys(tables.attachments), QStringList{"a2"});
  EXPECT_EQ(keys(tables.chatMessages), QStringList{"m2"});
  EXPECT_EQ(keys(tables.chatAttachments), QStringList{"ca2"});
  // The user's own event of the project is in the user's own calendar too.
  EXPECT_EQ(keys(tables.events), (QStringList{"e2", "e3"}));
  // The touched tables are expected in the order of projectTables(), not just as the same set.
  EXPECT_EQ(names(cascade.touched), names(tables.projectTables()));
  EXPECT_EQ(cascade.takenFrom("tasks"), set({"t1", "t2", "t3"}));
}

// The same kind of delete has two outcomes, decided by the user in the key: another member leaving
// changes one row, while the user's own membership going means the whole project goes from this
// device.
TEST(TableRules, AMembershipTakesItsProjectOnlyWhenItIsTheUsers) {
  {
    Tables tables;
    const Cascade cascade = tables.erase("project_members", "p1:u2");
    EXPECT_EQ(keys(tables.members), (QStringList{"p1:me", "p2:me"}));
    EXPECT_EQ(keys(tables.projects), (QStringList{"p1", "p2"}));
    EXPECT_EQ(names(cascade.touched), QStringList{"members"});
  }
  {
    Tables tables;
    const Cascade cascade = tables.erase("project_members", "p1:me");
    EXPECT_EQ(keys(tables.members), QStringList{"p2:me"});
    EXPECT_EQ(keys(tables.projects), QStringList{"p2"});
    EXPECT_EQ(keys(tables.tasks), (QStringList{"t4", "t5"}));
    // The tables are those of a project's delete, but members moves to the front because the
    // delete began there.
    QStringList touched = names(tables.projectTables());
    touched.removeOne("members");
    touched.prepend("members");
    EXPECT_EQ(names(cascade.touched), touched);
  }
}

TEST(TableRules, ADeleteTakesWhatHangsOnTheRow) {
  struct Case {
    const char* deletedAs;
    const char* key;
    QStringList touched;
  };
  // The table of the deleted row comes first in each list, followed by the one whose rows hang on
  // it.
  const std::vector<Case> cases = {
      {"tasks", "t2", {"tasks", "task_attachments"}}, {"notes", "n1", {"notes", "attachments"}},
      {"calendars", "c1", {"calendars", "events"}},   {"events", "e3", {"events"}},
      {"note_attachments", "a2", {"attachments"}},
  };
  for (const Case& c : cases) {
    // Fresh tables for each case, since an erase changes them and a later case would start from
    // what an earlier one left.
    Tables tables;
    EXPECT_EQ(names(tables.erase(c.deletedAs, c.key).touched), c.touched) << c.deletedAs;
  }
  // From here the deletes share one set of tables and add up; each starts from a different table,
  // so the earlier ones do not disturb the later checks.
  Tables tables;
  // A task takes its subtree, at every depth, and their attachments; the
  // root counts as taken whether the table held it or not.
  EXPECT_EQ(tables.erase("tasks", "t2").takenFrom("tasks"), set({"t2", "t3"}));
  EXPECT_EQ(keys(tables.tasks), (QStringList{"t1", "t4", "t5"}));
  EXPECT_EQ(keys(tables.taskAttachments), QStringList{"ta4"});
  tables.erase("notes", "n1");
  EXPECT_EQ(keys(tables.attachments), QStringList{"a2"});
  tables.erase("calendars", "c1");
  // The calendar's delete takes e2 although the user owns it, unlike the project's delete, which
  // leaves that event in place.
  EXPECT_EQ(keys(tables.events), QStringList{"e3"});
  EXPECT_EQ(tables.erase("tasks", "gone").takenFrom("tasks"), set({"gone"}));
}

TEST(TableRules, AMessageMarkedDeletedStaysAndTakesItsAttachments) {
  Tables tables;
  const TableRule& rule = *ruleOf("chat_messages");
  // The last argument marks the message as deleted instead of removing it: m1 stays in its table,
  // and chat_messages is therefore not among the touched tables, but ca1, which hangs on m1, still
  // goes.
  const Cascade cascade = deleteRows(tables, rule, {"m1"}, "me", true);
  EXPECT_EQ(keys(tables.chatMessages), (QStringList{"m1", "m2"}));
  EXPECT_EQ(keys(tables.chatAttachments), QStringList{"ca2"});
  EXPECT_EQ(names(cascade.touched), QStringList{"chat_attachments"});
}

TEST(TableRules, AFullPageKeepsTheMessagesStillBeingSent) {
  Tables tables;
  models::ChatMessage sending = *tables.chatMessages.get("m2");
  // With an id of its own the copy becomes a third row beside m1 and m2; under the old id it would
  // share m2's key.
  sending.id = "local";
  sending.pending = true;
  tables.chatMessages.putAll({sending}, false);
  // Must run before the clear: it picks out the pending rows while the table still holds them and
  // returns the function that puts them back. Here that is "local" alone, so m1 and m2 stay gone.
  const auto putBack = ruleOf("chat_messages")->keepOnFull(tables);
  tables.chatMessages.clear();
  putBack();
  EXPECT_EQ(keys(tables.chatMessages), QStringList{"local"});
  for (const TableRule& rule : tableRules())
    EXPECT_EQ(bool(rule.keepOnFull), rule.table == "chat_messages") << rule.table.toStdString();
}

TEST(TableRules, QueuedTablesLayTheirChangesOverTheRow) {
  QStringList queued;
  for (const TableRule& rule : tableRules()) {
    if (rule.queued) queued << rule.table;
  }
  EXPECT_EQ(queued, (QStringList{"tasks", "notes", "events"}));

  const TableRule& tasks = *ruleOf("tasks");
  const Json at = "2026-12-17T10:00:00.000Z";
  const Json earlier = "2026-12-01T09:00:00.000Z";
  struct Case {
    const char* name;
    // Empty when the change creates the row, so there is no earlier state to compare with.
    std::optional<Json> before;
    Json change;
    Json doneAt;  // null: none; "keep": not set by the overlay
  };
  // The time of completion follows the step from not done to done. A row done since the 1st and
  // marked done again on the 17th keeps the 1st, undoing it leaves null, and a change of the title
  // alone does not touch it.
  const std::vector<Case> cases = {
      {"done now", Json{{"is_done", false}}, Json{{"is_done", true}}, at},
      {"a new row done", std::nullopt, Json{{"is_done", true}}, at},
      {"done again keeps the first time", Json{{"is_done", true}, {"done_at", earlier}},
       Json{{"is_done", true}}, earlier},
      {"undone", Json{{"is_done", true}, {"done_at", earlier}}, Json{{"is_done", false}}, nullptr},
      {"another field", Json{{"is_done", true}, {"done_at", earlier}}, Json{{"title", "x"}},
       "keep"},
  };
  for (const Case& c : cases) {
    // The overlay expects the row with the change already laid over it, so the fields are merged
    // first; a new row starts from an empty object.
    Json row = c.before.value_or(Json::object());
    for (const auto& [key, value] : c.change.items()) row[key] = value;
    tasks.overlay(c.before, c.change, row, at);
    if (c.doneAt == "keep") {
      // Reads the row before the change, so a case marked "keep" must have one. An absent done_at
      // counts as null on both sides.
      EXPECT_EQ(row.value("done_at", Json()), c.before->value("done_at", Json())) << c.name;
    } else {
      // Indexing adds a missing key as null, so a done_at that was removed and one set to null
      // both count as none.
      EXPECT_EQ(row["done_at"], c.doneAt) << c.name;
    }
  }
  EXPECT_FALSE(ruleOf("notes")->overlay);
  EXPECT_FALSE(ruleOf("events")->overlay);
}

// A change is quiet when deleted_at is its one field, whether it is set (archived) or null
// (restored). A title beside it, or no field at all, makes the change an ordinary one.
TEST(TableRules, OnlyAnArchivingOfATaskIsQuiet) {
  const TableRule& tasks = *ruleOf("tasks");
  EXPECT_TRUE(tasks.quiet(Json{{"deleted_at", "2026-12-17T10:00:00Z"}}));
  EXPECT_TRUE(tasks.quiet(Json{{"deleted_at", nullptr}}));
  EXPECT_FALSE(tasks.quiet(Json{{"deleted_at", nullptr}, {"title", "x"}}));
  EXPECT_FALSE(tasks.quiet(Json::object()));
  // The same change that is quiet for a task is not quiet for a note.
  EXPECT_FALSE(ruleOf("notes")->quiet(Json{{"deleted_at", nullptr}}));
}

// The answer comes from looking up the event's calendar in the tables, so the calendars must be
// loaded first. A calendar that is not found, or a null calendar_id, counts as not outside.
TEST(TableRules, AnEventOfAnOutsideCalendarIsWrittenOn) {
  Tables tables;
  const TableRule& events = *ruleOf("events");
  EXPECT_TRUE(events.writesOutside(tables, Json{{"calendar_id", "c2"}}));
  EXPECT_FALSE(events.writesOutside(tables, Json{{"calendar_id", "c1"}}));
  EXPECT_FALSE(events.writesOutside(tables, Json{{"calendar_id", "unknown"}}));
  EXPECT_FALSE(events.writesOutside(tables, Json{{"calendar_id", nullptr}}));
  EXPECT_FALSE(ruleOf("tasks")->writesOutside);
}

}  // namespace table_rules_test
}  // namespace data
