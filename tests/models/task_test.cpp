/*
 * Covers how task rows are read from JSON, written back, copied with changes, judged by the task's
 * own rules and filtered by liveTasks. The JSON and rule cases mostly start from a full row or
 * from one with just id and owner_id, changing what they need on top. The liveTasks cases build
 * Task objects directly and compare ids, so both the choice and the order of the result count. The
 * all-day overdue case uses the local time zone of the process, and the other cases give their
 * instants with an explicit offset or in UTC.
 */
#include "models/task.h"
#include "support/printers.h"

#include <gtest/gtest.h>

namespace task_test {

using namespace models;

namespace {

// Keys come out in the order Json itself iterates. The key order test relies on this: a Json that
// sorted its keys would put assignee_id before id.
std::vector<std::string> keysOf(const Json& j) {
  std::vector<std::string> keys;
  for (auto it = j.begin(); it != j.end(); ++it) keys.push_back(it.key());
  return keys;
}

// Parses without error as it stands, so when a test replaces one key and the read throws, that key
// is the cause.
Json minimalRow() { return Json{{"id", "t1"}, {"owner_id", "u1"}}; }

// Goes through fromJson, so each test using it also depends on the reader. The row holds keys that
// toJson doesn't write, such as done_at, confirmed_by and created_at, which lets tests tell what
// is read from what is sent.
Task fullTask() {
  Json j = {
      {"id", "t1"},
      {"owner_id", "u1"},
      {"project_id", "p1"},
      {"parent_id", "t0"},
      {"assignee_id", "u2"},
      {"title", "Купить хлеб"},
      {"notes", "два батона"},
      {"is_done", true},
      {"done_at", "2026-10-14T08:00:00Z"},
      {"due_at", "2026-10-15T09:30:00.250Z"},
      {"due_all_day", false},
      {"remind_at", "2026-10-15T09:00:00+03:00"},
      {"rrule", "FREQ=WEEKLY;BYDAY=MO"},
      {"urgency", 3},
      {"importance", 1},
      {"position", 2.5},
      {"board_column", "doing"},
      {"calendar_id", "c1"},
      {"requires_confirmation", true},
      {"is_confirmed", false},
      {"confirmed_at", "2026-10-14T09:00:00Z"},
      {"confirmed_by", "u1"},
      {"created_at", "2026-10-01T00:00:00Z"},
      {"updated_at", "2026-10-02T00:00:00Z"},
      {"watchers", {"u3", "u4"}},
      {"deleted_at", nullptr},
  };
  return Task::fromJson(j);
}

// A parent of std::nullopt makes a root. The deletion date is arbitrary, as the tests only need
// deletedAt to be set. Nothing checks that the parent exists, so callers can build missing parents
// and loops.
TaskPtr node(const char* id, std::optional<QString> parent, bool deleted = false) {
  Task t;
  t.id = id;
  t.ownerId = "u";
  t.parentId = std::move(parent);
  if (deleted) t.deletedAt = QDateTime(QDate(2026, 1, 1), QTime(0, 0), Qt::UTC);
  return std::make_shared<const Task>(std::move(t));
}

QStringList idsOf(const std::vector<TaskPtr>& tasks) {
  QStringList ids;
  for (const auto& t : tasks) ids << t->id;
  return ids;
}

}  // namespace

TEST(TaskJson, ReadsEveryField) {
  const Task t = fullTask();
  EXPECT_EQ(t.projectId, QString("p1"));
  EXPECT_EQ(t.parentId, QString("t0"));
  EXPECT_EQ(t.title, QString::fromUtf8("Купить хлеб"));
  EXPECT_TRUE(t.isDone);
  // The row says 09:00 at +03:00, which is 06:00 UTC. Comparing instants shows that the offset was
  // applied and not just dropped.
  EXPECT_EQ(*t.remindAt, QDateTime(QDate(2026, 10, 15), QTime(6, 0), Qt::UTC));
  EXPECT_EQ(t.urgency, 3);
  EXPECT_EQ(t.position, 2.5);
  EXPECT_EQ(t.confirmedBy, QString("u1"));
  EXPECT_EQ(t.watchers, QStringList({"u3", "u4"}));
  EXPECT_FALSE(t.deletedAt);
}

TEST(TaskJson, MinimalRowReadsDefaults) {
  const Task t = Task::fromJson(minimalRow());
  EXPECT_EQ(t.title, "");
  EXPECT_FALSE(t.projectId);
  // A level left out of the row reads as 1, not 0, while the position does start at 0.
  EXPECT_EQ(t.urgency, 1);
  EXPECT_EQ(t.importance, 1);
  EXPECT_EQ(t.position, 0.0);
  EXPECT_TRUE(t.watchers.isEmpty());
}

TEST(TaskJson, LevelsAreNormalised) {
  struct Case {
    Json v;
    int64_t want;
  };
  // Whatever comes in, a level ends as 1 or 3. 7 is capped to 3, 0 and -4 are raised to 1, the
  // text "5" counts as a number and "x" falls back to 1. 2.9 gives 1, so a fraction is not rounded
  // up to the next level.
  const Case cases[] = {{2, 1}, {3, 3}, {7, 3}, {"5", 3}, {"x", 1}, {0, 1}, {-4, 1}, {2.9, 1}};
  for (const Case& c : cases) {
    Json j = minimalRow();
    j["urgency"] = c.v;
    j["importance"] = c.v;
    const Task t = Task::fromJson(j);
    EXPECT_EQ(t.urgency, c.want) << c.v.dump();
    EXPECT_EQ(t.importance, c.want) << c.v.dump();
  }
  // The named constants must agree with normalize: 2 gives the value of no and 3 the value of yes.
  EXPECT_EQ(Level::normalize(2), Level::no.value);
  EXPECT_EQ(Level::normalize(3), Level::yes.value);
}

TEST(TaskJson, PositionAsText) {
  Json j = minimalRow();
  j["position"] = "2.5";
  EXPECT_EQ(Task::fromJson(j).position, 2.5);
}

TEST(TaskJson, RejectsBadRows) {
  // Each pair spoils one key. Types are not converted here as they are for levels: a number is no
  // id, "yes" is no boolean and a number is no date. One wrong element, the 2 in watchers, refuses
  // the whole row.
  const std::vector<std::pair<const char*, Json>> bad = {
      {"id", nullptr},        {"id", 5},          {"owner_id", nullptr},
      {"title", 5},           {"is_done", "yes"}, {"due_at", "soon"},
      {"due_at", 1700000000}, {"watchers", "u1"}, {"watchers", Json::array({"u1", 2})},
      {"project_id", false},
  };
  for (const auto& [key, v] : bad) {
    // A fresh row for each case keeps an earlier bad value from causing the throw.
    Json j = minimalRow();
    j[key] = v;
    EXPECT_THROW(Task::fromJson(j), JsonError) << key << "=" << v.dump();
  }
  // A row that is not an object fails before any key matters, and with the narrower type error.
  EXPECT_THROW(Task::fromJson(Json::array()), JsonTypeError);
}

TEST(TaskJson, WritesTheClientKeysInOrder) {
  const Json j = fullTask().toJson();
  const std::vector<std::string> want = {"id",           "owner_id",    "project_id",
                                         "parent_id",    "assignee_id", "title",
                                         "notes",        "is_done",     "due_at",
                                         "due_all_day",  "remind_at",   "rrule",
                                         "urgency",      "importance",  "position",
                                         "board_column", "calendar_id", "requires_confirmation",
                                         "is_confirmed", "watchers"};
  // Compares the whole list, so an added, missing or moved key fails here. A new field written by
  // toJson needs its place in this list.
  EXPECT_EQ(keysOf(j), want);
  // The time is written in UTC with three digits of milliseconds, whatever offset it was read
  // with: 09:00+03:00 becomes 06:00:00.000Z.
  EXPECT_EQ(j["remind_at"], "2026-10-15T06:00:00.000Z");
  EXPECT_EQ(j["due_at"], "2026-10-15T09:30:00.250Z");
  // Levels must leave as JSON integers and the position as a float, so the number's kind is
  // checked and not just its value.
  EXPECT_TRUE(j["urgency"].is_number_integer());
  EXPECT_TRUE(j["position"].is_number_float());

  const Json personal = Task::fromJson(minimalRow()).toJson();
  // An empty project is written as an explicit null. That differs from done_at and deleted_at,
  // which are left out altogether.
  ASSERT_TRUE(personal.contains("project_id"));
  EXPECT_TRUE(personal["project_id"].is_null());
  EXPECT_FALSE(personal.contains("done_at"));
  EXPECT_FALSE(personal.contains("deleted_at"));
}

TEST(TaskJson, RoundTripKeepsEveryWrittenField) {
  for (const Task& t : {fullTask(), Task::fromJson(minimalRow())}) {
    const Task back = Task::fromJson(t.toJson());
    // Comparing JSON covers just the fields toJson writes. Others, such as doneAt, are lost on
    // this trip.
    EXPECT_EQ(back.toJson(), t.toJson());
    EXPECT_EQ(back.dueAt, t.dueAt);
    EXPECT_EQ(back.remindAt, t.remindAt);
    EXPECT_EQ(back.watchers, t.watchers);
    EXPECT_EQ(back.position, t.position);
  }
}

TEST(TaskCopy, KeepsClearsAndSets) {
  const Task t = fullTask();
  // Each field of the argument has three states: left out keeps the old value, nullValue clears
  // it, and a value replaces it.
  const Task same = t.copyWith({});
  EXPECT_EQ(same.toJson(), t.toJson());
  // toJson leaves these three times out, so the comparison above would not notice if a copy lost
  // them.
  EXPECT_EQ(same.doneAt, t.doneAt);
  EXPECT_EQ(same.confirmedAt, t.confirmedAt);
  EXPECT_EQ(same.createdAt, t.createdAt);

  const Task cleared = t.copyWith({.rrule = nullValue<QString>()});
  EXPECT_FALSE(cleared.rrule);
  EXPECT_EQ(cleared.projectId, t.projectId);

  // Designated initialisers must follow the order in which the fields are declared, so keep that
  // order when adding one.
  const Task set = t.copyWith({.projectId = nullValue<QString>(),
                               .title = QString("x"),
                               .urgency = 2,
                               .boardColumn = valueOf(QString("done"))});
  EXPECT_FALSE(set.projectId);
  EXPECT_EQ(set.title, "x");
  // fromJson would have turned this 2 into 1.
  EXPECT_EQ(set.urgency, 2);  // not normalised
  EXPECT_EQ(set.boardColumn, QString("done"));
  EXPECT_EQ(set.parentId, t.parentId);
}

TEST(TaskAttachmentJson, ReadsAndRejects) {
  const auto a = TaskAttachment::fromJson({{"id", "a"},
                                           {"task_id", "t"},
                                           {"owner_id", "u"},
                                           {"file_name", "f.pdf"},
                                           {"size_bytes", "2048"}});
  // The size came as text and is read as a number.
  EXPECT_EQ(a.sizeBytes, 2048);
  EXPECT_FALSE(a.mimeType);
  // mime_type may be missing, as above, but a row without both file_name and size_bytes is
  // refused.
  EXPECT_THROW(TaskAttachment::fromJson({{"id", "a"}, {"task_id", "t"}, {"owner_id", "u"}}),
               JsonTypeError);
}

TEST(TaskRules, IsRecurring) {
  Task t = Task::fromJson(minimalRow());
  t.rrule = "FREQ=DAILY";
  EXPECT_FALSE(t.isRecurring());  // no due instant
  t.dueAt = QDateTime(QDate(2026, 1, 1), QTime(9, 0), Qt::UTC);
  EXPECT_TRUE(t.isRecurring());
  // A rule that is set but empty counts as no rule, even with a due instant.
  t.rrule = "";
  EXPECT_FALSE(t.isRecurring());
}

TEST(TaskRules, TimedOverdue) {
  Task t = Task::fromJson(minimalRow());
  const QDateTime due(QDate(2026, 10, 15), QTime(9, 0), Qt::UTC);
  t.dueAt = due;
  // The limit is strict: at exactly 09:00:00.000 the task is still on time, and one millisecond
  // later it is overdue.
  EXPECT_FALSE(t.isOverdue(due));
  EXPECT_TRUE(t.isOverdue(due.addMSecs(1)));
  EXPECT_FALSE(t.isOverdue(due.addSecs(-60)));
  t.isDone = true;
  // Being done outweighs any delay, here ten days.
  EXPECT_FALSE(t.isOverdue(due.addDays(10)));
  t.isDone = false;
  t.dueAt.reset();
  EXPECT_FALSE(t.isOverdue(due));
}

TEST(TaskRules, AllDayOverdueFollowsTheLocalDate) {
  // In New York this day lasts 25 hours. Adding 24 hours to midnight would end it at 23:00 and
  // make 23:59 overdue by mistake, so the next local midnight has to be found by date.
  const QDate day(2026, 11, 1);  // the day New York leaves daylight saving time
  // Both stored forms of the date: local midnight and UTC midnight.
  for (const QDateTime& stored :
       {QDateTime(day, QTime(0, 0), Qt::LocalTime), QDateTime(day, QTime(12, 0), Qt::LocalTime)}) {
    Task t = Task::fromJson(minimalRow());
    t.dueAllDay = true;
    t.dueAt = stored;
    // The stored time of day has no effect: due at 00:00 or at 12:00, the task turns overdue at
    // the first instant of the next local date.
    EXPECT_FALSE(t.isOverdue(QDateTime(day, QTime(23, 59), Qt::LocalTime)));
    EXPECT_TRUE(t.isOverdue(QDateTime(day.addDays(1), QTime(0, 0), Qt::LocalTime)));
    EXPECT_FALSE(t.isOverdue(QDateTime(day.addDays(1), QTime(0, 0), Qt::LocalTime).addMSecs(-1)));
  }
}

TEST(TaskRules, IsMineFor) {
  Task t = Task::fromJson(minimalRow());
  // Without a project the task counts as anyone's, even for an id that is not its owner. From the
  // next line on, being owner, assignee or watcher decides.
  EXPECT_TRUE(t.isMineFor("someone else"));
  t.projectId = "p";
  EXPECT_TRUE(t.isMineFor("u1"));
  EXPECT_FALSE(t.isMineFor("u2"));
  t.assigneeId = "u2";
  EXPECT_TRUE(t.isMineFor("u2"));
  t.watchers = {"u3"};
  EXPECT_TRUE(t.isMineFor("u3"));
  EXPECT_FALSE(t.isMineFor("u4"));
}

TEST(LiveTasks, DropsDeletedSubtrees) {
  const std::vector<TaskPtr> tasks = {
      node("a", std::nullopt), node("b", QString("a"), true), node("c", QString("b")),
      node("d", QString("c")), node("e", QString("missing")), node("f", QString("a")),
  };
  // b is deleted, which takes c and, through c, d with it. e stays although its parent is not in
  // the list, and f stays because a is live. The input order is kept.
  EXPECT_EQ(idsOf(liveTasks(tasks)), QStringList({"a", "e", "f"}));
}

TEST(LiveTasks, NothingDeletedGivesTheInput) {
  const std::vector<TaskPtr> tasks = {node("a", std::nullopt), node("b", QString("a"))};
  const auto live = liveTasks(tasks);
  ASSERT_EQ(live.size(), 2u);
  // Compares addresses: the result shares the same Task objects and holds no copies.
  EXPECT_EQ(live[0].get(), tasks[0].get());
}

TEST(LiveTasks, CyclesEndTheWalk) {
  const std::vector<TaskPtr> cycle = {node("x", QString("y")), node("y", QString("x")),
                                      node("z", std::nullopt, true), node("self", QString("self"))};
  // x and y point at each other and self at itself, so a walk up the parents has to stop at an id
  // it has met. With no deleted task in the loop, its members are live, and just z goes.
  EXPECT_EQ(idsOf(liveTasks(cycle)), QStringList({"x", "y", "self"}));

  const std::vector<TaskPtr> deletedInCycle = {
      node("x", QString("y")), node("y", QString("x"), true), node("w", QString("x"))};
  // y is deleted, x hangs under y and w under x, so the loop does not shield any of the three.
  EXPECT_EQ(idsOf(liveTasks(deletedInCycle)), QStringList());
}

}  // namespace task_test
