// The in-memory table with its delayed broadcast, and the seed data with its
// dates relative to the day the demo starts.

#include "memory_repository_support.h"

namespace {

using demo_test::current;
using demo_test::Recorder;
using demo_test::settle;

// The smallest row that shows both the key and a change of content.
struct Row {
  QString id;
  int value = 0;
};
using RowTable = data::detail::Table<Row>;

std::vector<int> valuesOf(const data::Rows<Row>& rows) {
  std::vector<int> values;
  for (const auto& r : rows) values.push_back(r->value);
  return values;
}

// put() replaces the row with the same key in place or appends a new one, and removeWhere() drops
// the matching rows; each call publishes a list of its own. Deliveries wait for the event loop, so
// a listener is not called in the middle of a change.
TEST(MemoryTableTest, AWatchYieldsTheCurrentRowsThenLaterChangesOnALaterTurn) {
  RowTable table([](const Row& r) { return r.id; });
  table.put({QStringLiteral("a"), 1});
  table.put({QStringLiteral("b"), 2});
  Recorder<data::Rows<Row>> watch(table.watch());
  EXPECT_TRUE(watch.values.empty());     // never inside the call
  table.put({QStringLiteral("a"), 10});  // replaced in place
  EXPECT_EQ(watch.values.size(), 0u);
  settle();
  ASSERT_EQ(watch.values.size(), 2u);
  // The first list shows 1, not 10: it was taken when the watch began, although it arrived after
  // the second put.
  EXPECT_EQ(valuesOf(watch.values[0]), (std::vector<int>{1, 2}));
  EXPECT_EQ(valuesOf(watch.values[1]), (std::vector<int>{10, 2}));

  table.put({QStringLiteral("c"), 3});                           // a new key goes last
  table.removeWhere([](const Row& r) { return r.value > 99; });  // matches nothing
  settle();
  // The removal without a match published as well: the two lists before, one for the put and one
  // for the removal.
  ASSERT_EQ(watch.values.size(), 4u);
  EXPECT_EQ(valuesOf(watch.values[2]), (std::vector<int>{10, 2, 3}));
  EXPECT_EQ(valuesOf(watch.values[3]), (std::vector<int>{10, 2, 3}));

  // A list already delivered does not change with the table.
  table.removeWhere([](const Row& r) { return r.id == QStringLiteral("b"); });
  settle();
  EXPECT_EQ(valuesOf(watch.values[2]), (std::vector<int>{10, 2, 3}));
  EXPECT_EQ(valuesOf(watch.values.back()), (std::vector<int>{10, 3}));

  // A cancelled watch hears nothing more.
  watch.subscription.cancel();
  table.put({QStringLiteral("d"), 4});
  settle();
  // Two lists, two more and one for the removal of "b"; the last put is not heard.
  EXPECT_EQ(watch.values.size(), 5u);
}

// Memberships are keyed by project and user, so a new role replaces the row in place: there are
// still two, and the changed one is still second.
TEST(MemoryTableTest, MembershipsAreOnePerProjectAndUser) {
  data::MemoryRepository repo;
  settle();
  demo_test::succeed(repo.setMemberRole(QStringLiteral("prj-home"), QStringLiteral("demo-velina"),
                                        models::ProjectRole::admin));
  const auto members = current(repo.watchMembers());
  ASSERT_EQ(members.size(), 2u);
  EXPECT_EQ(members[1]->userId, QStringLiteral("demo-velina"));
  EXPECT_EQ(members[1]->role, models::ProjectRole::admin);
}

// Turns a wall-clock time of the given day into UTC, so that the expected times hold in whatever
// zone the test runs.
QDateTime localAt(QDate date, int h, int m) {
  return models::localDateTime(date, QTime(h, m)).toUTC();
}

struct SeedCase {
  const char* name;
  QDate today;
};

class SeedTest : public ::testing::TestWithParam<SeedCase> {};

// The clock starts at 8:15 local time on the given day, and the expected dates are counted from
// that day with addDays. Adding to the day of the month instead would break at its end: 31 January
// plus five days is 5 February.
TEST_P(SeedTest, DatesFollowTheStartDay) {
  const QDate d = GetParam().today;
  demo_test::DemoFixture f(models::localDateTime(d, QTime(8, 15)).toUTC());
  data::MemoryRepository& repo = f.repo;

  const auto events = current(repo.watchEvents());
  ASSERT_EQ(events.size(), 11u);
  // Finds an event by its title, because the ids are made anew at each start.
  const auto event = [&](const char* title) {
    return *demo_test::rowWhere(events,
                                [&](const auto& e) { return e.title == QString::fromUtf8(title); });
  };
  EXPECT_EQ(event("Планёрка").startsAt, localAt(d, 10, 0));
  EXPECT_EQ(event("Планёрка").calendarId, QStringLiteral("cal-work"));
  EXPECT_EQ(event("Планёрка").rrule, QStringLiteral("FREQ=WEEKLY;BYDAY=MO,WE,FR"));
  EXPECT_EQ(event("Стоматолог").startsAt, localAt(d.addDays(5), 9, 30));
  EXPECT_EQ(event("Стоматолог").reminderMinutes, 15);
  EXPECT_EQ(event("Презентация проекта").endsAt, localAt(d.addDays(2), 17, 0));
  // Forty hours: the evening of day 0 to the morning of day 2.
  EXPECT_EQ(event("Дача").endsAt.toLocalTime().time(), QTime(11, 30));
  EXPECT_EQ(event("Дача").endsAt.toLocalTime().date(), d.addDays(2));
  const auto birthday = event("День рождения мамы");
  EXPECT_TRUE(birthday.allDay);
  // An all-day event runs between midnights in UTC, not in local time, so its date does not shift
  // with the zone. The end is exclusive: one day on day 3 ends at the midnight of day 4.
  EXPECT_EQ(birthday.startsAt, QDateTime(d.addDays(3), QTime(0, 0), Qt::UTC));
  EXPECT_EQ(birthday.endsAt, QDateTime(d.addDays(4), QTime(0, 0), Qt::UTC));
  // 1440 minutes, that is a whole day before.
  EXPECT_EQ(birthday.reminderMinutes, 1440);
  EXPECT_EQ(event("Дежурство по офису").reminderMinutes, std::nullopt);

  const auto tasks = f.tasks();
  ASSERT_EQ(tasks.size(), 12u);
  QStringList order;
  std::vector<double> positions;
  for (const auto& t : tasks) {
    order << t->title;
    positions.push_back(t->position);
  }
  EXPECT_EQ(order.first(), QStringLiteral("Подготовить отчёт"));
  EXPECT_EQ(order[5], QStringLiteral("Купить краску"));
  // The list is in the order of creation, not sorted by position: "Купить краску" is sixth in it
  // and has position 0.
  EXPECT_EQ(positions, (std::vector<double>{1, 2, 3, 4, 5, 0, 6, 7, 8, 9, 10, 11}));
  const QDateTime now = f.clock->now();
  EXPECT_EQ(f.task(QStringLiteral("Выбрать плитку")).dueAt, localAt(d.addDays(7), 18, 0));
  EXPECT_TRUE(f.task(QStringLiteral("Оплатить интернет")).isOverdue(now));
  EXPECT_EQ(f.task(QStringLiteral("Белая, 10 л")).parentId,
            f.task(QStringLiteral("Купить краску")).id);
  EXPECT_EQ(f.task(QStringLiteral("Вызвать электрика")).boardColumn, QStringLiteral("doing"));
  const auto walls = f.task(QStringLiteral("Покрасить стены в спальне"));
  // Done but not yet confirmed, which is a state of its own for tasks that require confirmation.
  EXPECT_TRUE(walls.isDone && walls.requiresConfirmation && !walls.isConfirmed);
  EXPECT_EQ(walls.assigneeId, QStringLiteral("demo-velina"));
  EXPECT_EQ(walls.dueAt, localAt(d, 11, 0));

  const auto chat = f.chat();
  ASSERT_EQ(chat.size(), 3u);
  // The chat begins three hours before the start, at 5:15 for a clock at 8:15; the third message
  // follows 35 minutes after the first, at 5:50.
  EXPECT_EQ(chat[0]->createdAt, now.toLocalTime().addSecs(-10800));
  EXPECT_EQ(chat[2]->createdAt, now.toLocalTime().addSecs(-10800 + 35 * 60));
  EXPECT_EQ(chat[1]->mentions, QStringList{QStringLiteral("demo-velina")});

  const auto notes = current(repo.watchNotes());
  ASSERT_EQ(notes.size(), 2u);
  EXPECT_TRUE(notes[0]->isPinned);
  // Two line breaks make three lines, with none at the end.
  EXPECT_EQ(notes[0]->body.count(u'\n'), 2);
  // Cards and search show the rendered text, never the Markdown itself.
  EXPECT_EQ(notes[0]->plainBody(), QStringLiteral("[x] Калининград, Куршская коса\n"
                                                  "[ ] Алтай — Телецкое озеро\n"
                                                  "[ ] Казань на выходные"));
  EXPECT_FALSE(notes[1]->body.endsWith(u'\n'));
  EXPECT_EQ(notes[1]->projectId, QStringLiteral("prj-home"));
}

// The days are chosen for the borders they cross: from 31 January the next day is already
// February, 27 February 2028 plus two days is the 29th and plus three is 1 March, and 31 December
// leads into the next year.
INSTANTIATE_TEST_SUITE_P(Days, SeedTest,
                         ::testing::Values(SeedCase{"mid-month", QDate(2026, 3, 16)},
                                           SeedCase{"the last day of January", QDate(2026, 1, 31)},
                                           SeedCase{"late February of a leap year",
                                                    QDate(2028, 2, 27)},
                                           SeedCase{"New Year's Eve", QDate(2026, 12, 31)}),
                         [](const auto& info) {
                           // GoogleTest takes just letters, digits and underscores in the names of
                           // parameterized tests, so the rest is dropped: "New Year's Eve" becomes
                           // "NewYearsEve". The results must also differ from one another.
                           return QString::fromUtf8(info.param.name)
                               .replace(QRegularExpression(QStringLiteral("[^A-Za-z]")), QString())
                               .toStdString();
                         });

// Task ids and event uids are new in each repository, so code must look them up. The ids of the
// project, the chat message and the user are fixed and may be relied on.
TEST(SeedIdsTest, EachStartMakesNewIdsButKeepsTheFixedOnes) {
  demo_test::DemoFixture a;
  demo_test::DemoFixture b;
  EXPECT_NE(a.tasks()[0]->id, b.tasks()[0]->id);
  EXPECT_NE(current(a.repo.watchEvents())[0]->uid, current(b.repo.watchEvents())[0]->uid);
  EXPECT_EQ(current(a.repo.watchProjects())[0]->id, QStringLiteral("prj-home"));
  EXPECT_EQ(a.chat()[0]->id, QStringLiteral("chat-1"));
  EXPECT_EQ(a.repo.userId(), QStringLiteral("demo-user"));
}

}  // namespace
