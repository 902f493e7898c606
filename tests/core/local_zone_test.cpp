/*
 * Checks the app's notion of local time against Qt's zone data: offsets, the way from date and
 * time to an instant and back, and the times a clock change skips or repeats. It then follows a
 * zone change from its source through LocalZone to the listeners, and compares overdue tasks under
 * both notions of local time. The current zone and the TZ variable belong to the whole process, so
 * tests that change them put them back at the end.
 */
#include "core/local_zone.h"

#include "models/task.h"

#include "platform/zone_source.h"
#include "support/printers.h"
#include "support/scoped_local_zone.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>

using core::LocalZone;

namespace {

// Chosen for their differences: Lord Howe shifts by half an hour, Chatham's offset includes 45
// minutes, Sao Paulo used to change its clocks at midnight, and UTC has no changes.
const char* const kZones[] = {"Europe/Moscow",  "Europe/Berlin",       "America/New_York",
                              "Europe/Dublin",  "Australia/Lord_Howe", "Pacific/Chatham",
                              "Asia/Jerusalem", "America/Sao_Paulo",   "UTC"};

// Goes through Qt alone, so the range limits do not depend on the class being tested.
qint64 ms(QDate d, QTime t, const QTimeZone& zone) {
  return QDateTime(d, t, zone).toMSecsSinceEpoch();
}

}  // namespace

TEST(LocalZone, OffsetsMatchTheZoneInsideAndOutsideItsTable) {
  // A fixed seed makes a failure repeat with the same instants.
  QRandomGenerator rng(1909);
  for (const char* id : kZones) {
    const QTimeZone zone(id);
    ASSERT_TRUE(zone.isValid()) << id;
    const LocalZone local(zone);
    // 1800 to 2300: the table's years and both sides of it.
    const qint64 lo = ms(QDate(1800, 1, 1), QTime(0, 0), QTimeZone::utc());
    const qint64 hi = ms(QDate(2300, 1, 1), QTime(0, 0), QTimeZone::utc());
    for (int i = 0; i < 20000; ++i) {
      // The factor is below 1, so the instant stays before hi. Five centuries are about 1.6e13 ms,
      // well within what a double holds exactly.
      const qint64 at = lo + qint64(rng.generateDouble() * double(hi - lo));
      ASSERT_EQ(local.offsetAt(at), zone.offsetFromUtc(QDateTime::fromMSecsSinceEpoch(at, Qt::UTC)))
          << id << ' ' << at;
    }
    // Every change of the table, to the millisecond.
    for (const auto& t : zone.transitions(QDateTime(QDate(1900, 1, 1), QTime(0, 0), Qt::UTC),
                                          QDateTime(QDate(2100, 1, 1), QTime(0, 0), Qt::UTC))) {
      const qint64 at = t.atUtc.toMSecsSinceEpoch();
      // The instant of the change already has the new offset, and the millisecond before it still
      // has the old one. Random samples would hardly ever hit this edge.
      ASSERT_EQ(local.offsetAt(at), t.offsetFromUtc) << id << ' ' << at;
      ASSERT_EQ(local.offsetAt(at - 1),
                zone.offsetFromUtc(QDateTime::fromMSecsSinceEpoch(at - 1, Qt::UTC)))
          << id << ' ' << at;
    }
  }
}

TEST(LocalZone, FieldsAndInstantsRoundTripAndCarryTheZone) {
  for (const char* id : kZones) {
    const LocalZone local{QTimeZone(id)};
    for (QDate day(2017, 1, 1); day < QDate(2026, 1, 1); day = day.addDays(1)) {
      for (const QTime time : {QTime(0, 0), QTime(2, 30), QTime(12, 15, 30), QTime(23, 59, 59)}) {
        const QDateTime t = local.at(day, time);
        ASSERT_EQ(t.timeSpec(), Qt::TimeZone);
        ASSERT_EQ(t.timeZone(), local.timeZone());
        // The date must come out the same from the bare instant as from the zoned value.
        ASSERT_EQ(local.dateOf(t.toMSecsSinceEpoch()), t.date()) << id;
        // A time the clock skips moves on; every other one reads back as given.
        if (t.time() != time) {
          // A skipped time moves forward within the same day by no more than an hour: in Berlin
          // 02:30 becomes 03:30.
          ASSERT_EQ(t.date(), day) << id;
          ASSERT_GT(t.time(), time) << id << ' ' << day.toString(Qt::ISODate).toStdString();
          ASSERT_LE(time.secsTo(t.time()), 3600) << id;
        }
      }
    }
  }
}

TEST(LocalZone, SkippedAndRepeatedTimesResolveOneWay) {
  // Skipped times move on by the length of the gap, so Lord Howe turns 02:15 into 02:45 where the
  // others add an hour. Repeated times read back as asked, and the check below tells which of the
  // two instants was taken.
  struct Case {
    const char* zone;
    QDate day;
    QTime asked;
    QTime shown;  // what the result reads
    bool repeated;
  } cases[] = {
      {"America/New_York", {2024, 3, 10}, {2, 30}, {3, 30}, false},
      {"Europe/Berlin", {2024, 3, 31}, {2, 30}, {3, 30}, false},
      {"Europe/Dublin", {2024, 3, 31}, {1, 30}, {2, 30}, false},
      {"Australia/Lord_Howe", {2024, 10, 6}, {2, 15}, {2, 45}, false},
      {"Pacific/Chatham", {2024, 9, 29}, {3, 0}, {4, 0}, false},
      {"America/New_York", {2024, 11, 3}, {1, 30}, {1, 30}, true},
      {"Europe/Berlin", {2024, 10, 27}, {2, 30}, {2, 30}, true},
      {"Europe/Dublin", {2024, 10, 27}, {1, 30}, {1, 30}, true},
      {"Australia/Lord_Howe", {2024, 4, 7}, {1, 45}, {1, 45}, true},
      {"Pacific/Chatham", {2024, 4, 7}, {3, 15}, {3, 15}, true},
  };
  for (const Case& c : cases) {
    const LocalZone local{QTimeZone(c.zone)};
    const QDateTime t = local.at(c.day, c.asked);
    EXPECT_EQ(t.date(), c.day) << c.zone;
    EXPECT_EQ(t.time(), c.shown) << c.zone;
    if (c.repeated) {
      // The first of the two instants: the same fields came round again later.
      const int shift = local.offsetAt(t.toMSecsSinceEpoch()) -
                        local.offsetAt(t.toMSecsSinceEpoch() + 6 * 3600'000);
      // Offsets are in seconds. Had the later instant been chosen, the clocks would already have
      // gone back, both offsets would be equal and the shift 0. For Lord Howe it is 1800, and half
      // an hour after the first 01:45 the clock reads 01:45 again.
      ASSERT_GT(shift, 0) << c.zone;
      EXPECT_EQ(local.fromMs(t.toMSecsSinceEpoch() + shift * 1000).time(), c.shown) << c.zone;
    }
  }
}

TEST(LocalZone, FollowsItsSourceAndReportsEachChangeOnce) {
  const QTimeZone saved = LocalZone::current()->timeZone();
  platform::FakeZoneSource source{QTimeZone("Pacific/Chatham")};
  std::vector<QByteArray> reported;
  auto listening =
      LocalZone::changes().listen([&](const QTimeZone& z) { reported.push_back(z.id()); });
  {
    // Following adopts the source's zone at once, which is the first change reported, and lasts as
    // long as the returned object. The listener is registered beforehand so that it hears this one
    // too.
    auto following = LocalZone::follow(source);
    EXPECT_EQ(LocalZone::current()->timeZone().id(), "Pacific/Chatham");
    const auto held = LocalZone::current();
    source.set(QTimeZone("Europe/Dublin"));
    // Setting the same zone again must not produce a second report.
    source.set(QTimeZone("Europe/Dublin"));
    EXPECT_EQ(LocalZone::current()->timeZone().id(), "Europe/Dublin");
    // A computation that holds the zone keeps it to its end.
    EXPECT_EQ(held->timeZone().id(), "Pacific/Chatham");
    // An unknown zone is refused: the current one stays and nothing is reported.
    EXPECT_FALSE(LocalZone::set(QTimeZone("No/Such_Zone")));
  }
  source.set(QTimeZone("Asia/Tokyo"));  // no longer followed
  EXPECT_EQ(LocalZone::current()->timeZone().id(), "Europe/Dublin");
  // The listener is still registered, so putting the old zone back is reported as well and ends
  // the expected list.
  LocalZone::set(saved);
  const std::vector<QByteArray> expected = {"Pacific/Chatham", "Europe/Dublin", saved.id()};
  EXPECT_EQ(reported, expected);
}

TEST(SystemZoneSource, ReadsTheZoneAgainOnResume) {
  const QByteArray savedTz = qgetenv("TZ");
  platform::FakeAppLifecycle lifecycle;
  // Built before TZ is changed, so it starts with the old zone and has a difference to find on
  // resume.
  platform::SystemZoneSource source(lifecycle.events());
  std::vector<QByteArray> reported;
  auto listening = source.changes().listen([&](const QTimeZone& z) { reported.push_back(z.id()); });
  qputenv("TZ", "Australia/Lord_Howe");
  EXPECT_TRUE(reported.empty());  // nothing looks before the app comes back
  lifecycle.send(platform::LifecycleEvent::hidden);
  lifecycle.send(platform::LifecycleEvent::resumed);
  // The second resume reads the same zone and reports nothing, leaving one entry below.
  lifecycle.send(platform::LifecycleEvent::resumed);
  EXPECT_EQ(reported, std::vector<QByteArray>{"Australia/Lord_Howe"});
  EXPECT_EQ(source.zone().id(), "Australia/Lord_Howe");

  // The time-date service's word on the system bus: only its zone counts.
  qputenv("TZ", "Pacific/Chatham");
  const auto busSays = [&](const char* interfaceName, const QVariantMap& changed,
                           const QStringList& invalidated) {
    // Calls the slot by name with the arguments the bus signal would carry, so no bus is needed.
    // On the same thread it runs at once, and the checks can follow directly.
    QMetaObject::invokeMethod(&source, "timedatePropertiesChanged",
                              Q_ARG(QString, QString::fromLatin1(interfaceName)),
                              Q_ARG(QVariantMap, changed), Q_ARG(QStringList, invalidated));
  };
  // TZ already names Chatham here, so a needless reread would show up as a second report. Neither
  // another property of the right interface nor the zone property of a different one may cause it.
  busSays("org.freedesktop.timedate1", {{QStringLiteral("NTP"), true}}, {});
  busSays("org.example.other", {{QStringLiteral("Timezone"), QStringLiteral("UTC")}}, {});
  EXPECT_EQ(reported.size(), 1u);
  // The property is only listed as invalidated, without a value; that is enough to make the source
  // read the zone again.
  busSays("org.freedesktop.timedate1", {}, {QStringLiteral("Timezone")});
  qputenv("TZ", savedTz);
  EXPECT_EQ(reported, (std::vector<QByteArray>{"Australia/Lord_Howe", "Pacific/Chatham"}));
}

// The zone is the local calendar a task's rules are given: an all-day task
// falls overdue at the same instant as through Qt's local time, on every day
// of a year, the days the clocks change included (in Santiago at midnight).
TEST(LocalZone, TellsATaskOverdueAsQtsLocalTimeDoes) {
  const LocalZone zone(QTimeZone::systemTimeZone());
  models::Task task;
  task.dueAllDay = true;
  for (QDate day(2026, 1, 1); day.year() == 2026; day = day.addDays(1)) {
    // Three ways a due date may be stored: local midnight, midnight UTC, which can fall on another
    // local date, and late evening local time.
    for (const QDateTime& stored :
         {models::localDateTime(day, QTime(0, 0)), QDateTime(day, QTime(0, 0), Qt::UTC),
          models::localDateTime(day, QTime(23, 30))}) {
      task.dueAt = stored;
      const QDateTime next = models::localDateTime(day.addDays(1), QTime(0, 0));
      // The instants sit around the next local midnight, one millisecond before, exactly on it and
      // an hour after, plus the stored time itself.
      for (const QDateTime& now : {next.addMSecs(-1), next, next.addSecs(3600), stored}) {
        ASSERT_EQ(task.isOverdue(now.toUTC(), zone), task.isOverdue(now.toUTC()))
            << stored.toString(Qt::ISODateWithMs).toStdString() << " at "
            << now.toString(Qt::ISODateWithMs).toStdString();
      }
    }
  }
  task.dueAllDay = false;
  // With a time of day the limit is strict: a task is not overdue at its due instant, but is one
  // millisecond later.
  task.dueAt = QDateTime(QDate(2026, 3, 29), QTime(1, 30), Qt::UTC);
  EXPECT_FALSE(task.isOverdue(*task.dueAt, zone));
  EXPECT_TRUE(task.isOverdue(task.dueAt->addMSecs(1), zone));
  task.isDone = true;
  // Being done outweighs the date, even three days late.
  EXPECT_FALSE(task.isOverdue(task.dueAt->addDays(3), zone));
}
