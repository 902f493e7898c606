// The event sheet over the demo repository behind a recording decorator,
// with calendars, projects and memberships given as table rows: the
// defaults of a new event, the times it shows and stores, who may change
// what, deleting a series' occurrence, and the turn into a task.
#include "features/calendar/editor/event_editor.h"
#include "layout_check.h"
#include "widgets/switch_box.h"

#include "../../../data/run_task.h"
#include "../../../widgets/kit_harness.h"
#include "../refusing_repository.h"
#include "core/local_zone.h"
#include "data/demo_seed.h"
#include "features/common/people_picker.h"
#include "features/tasks/item_kind_switch.h"
#include "features/tasks/level_controls.h"
#include "state/calendar_view_state.h"
#include "state/settings_providers.h"
#include "state/table_providers.h"
#include "support/printers.h"
#include "widgets/content_scroll_area.h"
#include "widgets/modal_layer.h"
#include "widgets/theme.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>

namespace features::calendar::event_editor_test {
namespace {

using widgets::testing::KitHarness;
// The signed-in user of these tests. The helpers below make this id the owner of the calendars,
// the projects and, unless told otherwise, the events; velina stands for the other person wherever
// a right depends on who wrote an event.
const QString me = data::demoUserId;
const QString velina = QStringLiteral("velina");

// Turns plain records into the shared, immutable rows the table providers carry, in the order
// given. The vector is taken by value so that its items can be moved out one by one.
template <typename T>
data::Rows<T> rows(std::vector<T> items) {
  data::Rows<T> out;
  for (T& item : items) out.push_back(std::make_shared<const T>(std::move(item)));
  return out;
}

// The read-only and default flags are set independently, so a calendar can be both at once, as
// "cal-ro" is. An account id marks a calendar of an outside account, which the deletion test tells
// apart by the soft flag.
models::CalendarInfo calendar(QString id, QString name, bool readOnly, bool isDefault = false,
                              std::optional<QString> account = std::nullopt) {
  models::CalendarInfo c;
  c.id = std::move(id);
  c.ownerId = me;
  c.name = std::move(name);
  c.isReadonly = readOnly;
  c.isDefault = isDefault;
  c.accountId = std::move(account);
  c.color = 0xFF1E88E5;
  return c;
}

// The owner is set to the demo user even for projects in which the membership rows make velina the
// owner. What the sheet is expected to allow below follows the membership rows, so a test that
// needs another role has to change those.
models::Project project(QString id, QString name, std::int64_t color) {
  models::Project p;
  p.id = std::move(id);
  p.ownerId = me;
  p.name = std::move(name);
  p.color = color;
  return p;
}

// The read-only calendar comes first and is also marked default, so picking the first row or the
// default without checking for write access would give "cal-ro". Among the writable ones,
// "cal-main" is the first and "cal-work" the default, which keeps those two rules apart as well.
std::vector<models::CalendarInfo> standardCalendars() {
  return {calendar("cal-ro", "Праздники", true, true), calendar("cal-main", "Мой календарь", false),
          calendar("cal-work", "Работа", false, true),
          calendar("cal-remote", "Яндекс", false, false, QStringLiteral("acc-1"))};
}

// A wall-clock time in the application's current zone, so the expectations hold whatever that zone
// is.
QDateTime local(QDate d, int h, int m = 0) {
  return core::LocalZone::current()->at(d, QTime(h, m));
}
// All-day events are stored from UTC midnight to UTC midnight, with the end being the day after
// the last one. 5 to 7 May is therefore written as 5 May to 8 May.
QDateTime utcMidnight(QDate d) { return QDateTime(d, QTime(0, 0), QTimeZone::utc()); }

// An event as the repository would hold it: times in UTC, a creation time, and a 15 minute
// reminder that tests can look for after a save. By default it is the demo user's own, in a
// writable calendar.
models::CalendarEvent stored(QString id, QDateTime start, QDateTime end, bool allDay = false,
                             QString owner = me, QString calendarId = "cal-main") {
  models::CalendarEvent e;
  e.id = std::move(id);
  // Reads e.id and not the parameter, which has been moved from by now.
  e.uid = e.id + "@daybern";
  e.ownerId = std::move(owner);
  e.calendarId = std::move(calendarId);
  e.title = "Встреча";
  e.startsAt = start.toUTC();
  e.endsAt = end.toUTC();
  e.allDay = allDay;
  e.reminderMinutes = 15;
  // A creation time is what sets a stored event apart from one made by newEvent, which leaves it
  // empty. With it the sheet is titled as a change and offers deletion.
  e.createdAt = QDateTime(QDate(2026, 3, 1), QTime(8, 0), QTimeZone::utc());
  return e;
}

// One recorded call of the task editor opener, kept so that tests can check the task handed over
// and whether it was to open for editing.
struct Opened {
  models::Task task;
  bool edit;
};

// A window with the organiser's container; the sheet is opened in it.
struct Sheet {
  // The overrides capture this pointer, so a Sheet must stay where it was built: copying or moving
  // it would leave the callbacks writing into the old object.
  explicit Sheet(std::vector<models::CalendarInfo> calendars = standardCalendars(),
                 std::vector<platform::Override> extra = {}, QSize size = {900, 700})
      : h(size, overrides(std::move(calendars), std::move(extra), this)) {
    // The recording repository is put in place before the provider is read; in the other order the
    // read would happen while no custom repository is set.
    h.custom = repository;
    h.container->read(state::repositoryProvider);
  }

  // Runs while the harness member is still being constructed, hence static and given the sheet as
  // a pointer. It may store that pointer in the callbacks but must not use the harness through it.
  static std::vector<platform::Override> overrides(std::vector<models::CalendarInfo> calendars,
                                                   std::vector<platform::Override> extra,
                                                   Sheet* self) {
    using Calendars = platform::AsyncValue<data::TableRows<models::CalendarInfo>>;
    using Projects = platform::AsyncValue<data::TableRows<models::Project>>;
    using Members = platform::AsyncValue<data::TableRows<models::ProjectMember>>;
    // The tables are overridden with values that are already loaded, so the sheet has its
    // calendars, projects and roles from the start and no test has to wait for them.
    std::vector<platform::Override> all = {
        state::calendarsProvider.overrideWithValue(Calendars::data(rows(std::move(calendars)))),
        state::projectsProvider.overrideWithValue(Projects::data(rows<models::Project>({
            project("prj-edit", "Ремонт", 0xFF2E7D32),
            project("prj-view", "Соседи", 0xFF8E24AA),
            project("prj-own", "Дача & сад", 0xFFF9A825),
        }))),
        state::membersProvider.overrideWithValue(Members::data(rows<models::ProjectMember>({
            {"prj-edit", me, models::ProjectRole::editor},
            {"prj-edit", velina, models::ProjectRole::owner},
            {"prj-view", me, models::ProjectRole::viewer},
            {"prj-view", velina, models::ProjectRole::owner},
            {"prj-own", me, models::ProjectRole::owner},
            {"prj-own", velina, models::ProjectRole::editor},
        }))),
        eventWheelProvider.overrideWithValue(
            [self](QWidget*, QDateTime initial, QString title,
                   bool withTime) -> QCoro::Task<std::optional<widgets::WheelPick>> {
              // The lambda is no coroutine itself and just forwards to a static one. Parameters
              // are copied into a coroutine's frame while a lambda's captures are not, so the
              // pointer stays valid even if the closure goes away during a suspension.
              return answerWheel(self, std::move(initial), std::move(title), withTime);
            }),
        taskEditorOpenerProvider.overrideWithValue(
            [self](QWidget*, platform::ProviderContainer&, models::Task task, bool edit) {
              return record(self, std::move(task), edit);
            }),
    };
    // Overrides of a single test come after the common ones.
    for (auto& o : extra) all.push_back(std::move(o));
    return all;
  }

  // Stands in for the date wheel. It notes the title it was called with, adding "+time" when a
  // time was asked for too, so one string checks both arguments.
  static QCoro::Task<std::optional<widgets::WheelPick>> answerWheel(Sheet* self, QDateTime initial,
                                                                    QString title, bool withTime) {
    self->wheelTitles << title + (withTime ? "+time" : "");
    // With no answer set the wheel behaves as if the user had cancelled it.
    if (!self->wheelAnswer) co_return std::nullopt;
    // The answer is computed from the value the wheel was opened with, so a test can shift the
    // current time, for example by one day, without knowing it.
    co_return widgets::WheelPick{self->wheelAnswer(initial)};
  }
  // Takes the place of the real task editor: it records the call and finishes at once, so nothing
  // waits for a second editor to close.
  static QCoro::Task<void> record(Sheet* self, models::Task task, bool edit) {
    self->opened.push_back({std::move(task), edit});
    co_return;
  }

  // Starts the sheet's coroutine without waiting for its end, then runs the event loop until the
  // editor is visible. The kept outcome is what closed() and stillOpen() look at, so they mean
  // something only after this call. A timeout is a non-fatal failure here, which is why callers
  // that use the result assert it first.
  EventEditor* open(models::CalendarEvent event,
                    std::optional<models::EventOccurrence> occurrence = std::nullopt) {
    outcome = testing_support::start(
        openEventEditor(h.window.get(), *h.container, std::move(event), std::move(occurrence)));
    EventEditor* editor = nullptr;
    EXPECT_TRUE(testing_support::pumpUntil([&] {
      editor = h.window->findChild<EventEditor*>();
      return editor && editor->isVisible();
    }));
    return editor;
  }

  // Finds a child of the editor by object name, searching anew on each call because some parts
  // appear only later. Dialogs outside the editor are not reached. Null means the editor or the
  // part is absent, or has another type; tests also use it to show that a part does not exist.
  template <typename W>
  W* part(const char* name) {
    auto* editor = h.window->findChild<EventEditor*>();
    return editor ? editor->findChild<W*>(QString::fromLatin1(name)) : nullptr;
  }
  // Insists on a visible and enabled button, since a mouse event sent to a hidden or disabled one
  // would do nothing and the test would fail later for an unclear reason. A failed assertion
  // leaves this helper but does not end the calling test.
  void click(const char* name) {
    auto* button = part<QAbstractButton>(name);
    ASSERT_TRUE(button) << name;
    ASSERT_TRUE(button->isVisible() && button->isEnabled()) << name;
    // A stretched check box takes clicks on its mark and label only.
    if (qobject_cast<QCheckBox*>(button)) {
      // A simulated mouse click without a position lands in the middle of the widget, which can
      // lie beyond the label of a wide check box. Calling click() toggles it whatever its width.
      button->click();
    } else {
      QTest::mouseClick(button, Qt::LeftButton);
    }
  }
  // Waits for the dialog and presses one of its buttons.
  void answer(const char* dialog, const char* button) {
    QWidget* box = nullptr;
    // The dialog is shown from a coroutine some time after the button that asks for it, so it has
    // to be waited for. It is searched in the window because it is not part of the editor.
    ASSERT_TRUE(testing_support::pumpUntil([&] {
      box = h.window->findChild<QWidget*>(QString::fromLatin1(dialog));
      return box && box->isVisible();
    })) << dialog;
    auto* b = box->findChild<QPushButton*>(QString::fromLatin1(button));
    ASSERT_TRUE(b) << button;
    QTest::mouseClick(b, Qt::LeftButton);
  }
  // Waits for the sheet's coroutine to end and gives false if it does not do so in time.
  bool closed() {
    return testing_support::pumpUntil([&] { return outcome && outcome->done; });
  }
  // Still open once everything queued has run.
  bool stillOpen() {
    settle();
    return outcome && !outcome->done;
  }
  // One handled event can queue another, as when a resumed coroutine posts further work, so
  // several rounds are run. processEvents returns once nothing is pending; it does not wait for
  // timers that are not yet due.
  void settle() {
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  }
  // Messages are shown after queued work has run, hence the settling before the text is read.
  QString message() {
    settle();
    return h.host->text();
  }

  // Wraps an in-memory repository and records the saves and deletions passing through it; it can
  // also be told to refuse. This member and the wheel and task records are declared before the
  // harness, so they are built before it and outlive the container whose callbacks use them.
  std::shared_ptr<testing::RefusingRepository> repository =
      std::make_shared<testing::RefusingRepository>(std::make_shared<data::MemoryRepository>());
  // Empty at first, which makes the wheel report a cancel until a test sets it.
  std::function<QDateTime(QDateTime)> wheelAnswer;
  QStringList wheelTitles;
  std::vector<Opened> opened;
  KitHarness h;
  // Null until open() has been called; closed() and stillOpen() check for that.
  std::shared_ptr<testing_support::Outcome<void>> outcome;
};

// The calendar is chosen in steps: the one named in the settings if it can be written to, else the
// writable default, else the first writable one, else none.
TEST(NewEvent, DefaultsOfEachStart) {
  const QDate may5(2026, 5, 5);
  struct Case {
    const char* name;
    std::vector<models::CalendarInfo> calendars;
    std::optional<QString> setting;
    std::optional<QString> scope;
    bool allDay;
    QString calendarId;
  };
  // With the standard calendars and a setting of "cal-ro", the setting is passed over as read-only
  // and so is the default flag on that same calendar, which leaves "cal-work". The result is not
  // "cal-main", although that comes earlier in the list.
  const Case cases[] = {
      {"no writable calendar", {calendar("cal-ro", "Праздники", true, true)}, {}, {}, false, ""},
      {"the setting names a read-only calendar",
       standardCalendars(),
       "cal-ro",
       {},
       false,
       "cal-work"},
      {"the setting names a writable one", standardCalendars(), "cal-main", {}, true, "cal-main"},
      {"no default: the first writable",
       {calendar("a", "А", true), calendar("b", "Б", false)},
       {},
       {},
       true,
       "b"},
      {"a project scope", standardCalendars(), {}, "prj-own", false, "cal-work"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Sheet s(c.calendars, {state::defaultEventCalendarProvider.overrideWithValue(c.setting)});
    // A child container that overrides just the project scope, as a screen showing one project
    // would, while the rest still comes from the sheet's container.
    platform::ProviderContainer scope(*s.h.container,
                                      {state::calendarScopeProvider.overrideWithValue(c.scope)});
    // The same moment, 15:20, is used for both kinds. A timed event gets one hour, to 16:20; an
    // all-day one drops the time and covers 5 May, ending at UTC midnight on 6 May.
    const models::CalendarEvent e = newEvent(scope, local(may5, 15, 20), c.allDay);
    EXPECT_EQ(e.calendarId, c.calendarId);
    EXPECT_EQ(e.ownerId, me);
    EXPECT_FALSE(e.createdAt);
    EXPECT_TRUE(e.uid.endsWith("@daybern"));
    // The uid must not simply repeat the record's id before the "@", unlike in the events built by
    // stored().
    EXPECT_NE(e.uid.section('@', 0, 0), e.id);
    EXPECT_FALSE(e.rrule);
    if (c.allDay) {
      EXPECT_EQ(e.startsAt, utcMidnight(may5));
      EXPECT_EQ(e.endsAt, utcMidnight(may5.addDays(1)));
      // The 15 minute default belongs to timed events; an all-day one starts without a reminder.
      EXPECT_FALSE(e.reminderMinutes);
    } else {
      EXPECT_EQ(e.startsAt, local(may5, 15, 20));
      EXPECT_EQ(e.endsAt, local(may5, 16, 20));
      EXPECT_EQ(e.reminderMinutes, 15);
    }
    EXPECT_EQ(e.projectId, c.scope);
    // An event made inside a project starts with its author as the participant, while a personal
    // one has no participants.
    EXPECT_EQ(e.participants, c.scope ? QStringList{me} : QStringList{});
    // A projectId given wins over the scope.
    EXPECT_EQ(newEvent(scope, local(may5, 9), false, QString("prj-edit")).projectId, "prj-edit");
  }
}

TEST(NewEvent, WithoutACalendarTheSheetShowsTheHintAndSavesNothing) {
  Sheet s({calendar("cal-ro", "Праздники", true, true)});
  // Passes an event without a calendar, as no row is writable here.
  EventEditor* editor = s.open(newEvent(*s.h.container, local(QDate(2026, 5, 5), 10)));
  ASSERT_TRUE(editor);
  EXPECT_EQ(s.part<QLabel>("editorTitle")->text(), "Новое событие");
  EXPECT_TRUE(s.part<QLineEdit>("titleField")->hasFocus());
  auto* box = s.part<QComboBox>("calendarBox");
  // No entry is selected, so the combo box shows its placeholder text instead.
  EXPECT_EQ(box->currentIndex(), -1);
  EXPECT_EQ(box->placeholderText(), "Календарь");
  EXPECT_EQ(box->count(), 0);  // the read-only calendar is not offered
  EXPECT_FALSE(s.part<QToolButton>("deleteButton")->isVisible());
  // A title is filled in first so that the calendar is the one thing missing, and the message is
  // about it.
  s.part<QLineEdit>("titleField")->setText("Обед");
  s.click("saveButton");
  EXPECT_EQ(s.message(), "Выберите календарь");
  EXPECT_TRUE(s.repository->savedEvents.empty());
  EXPECT_TRUE(s.stillOpen());
}

// What the sheet shows and what it stores differ for all-day events: the shown end is the last day
// itself at local midnight, the stored end is UTC midnight of the day after.
TEST(EventSheet, TimesShownAndStored) {
  struct Case {
    const char* name;
    models::CalendarEvent event;
    std::function<void(Sheet&)> act;
    // The shown times are expected in the local zone and the saved ones in UTC.
    QDateTime shownStart, shownEnd;  // after act
    QDateTime savedStart, savedEnd;
    bool savedAllDay;
  };
  const QDate may5(2026, 5, 5);
  const QDate mar12(2026, 3, 12);
  const QDate mar8(2026, 3, 8);  // clocks go forward in New York
  // Makes an action that sets the wheel's answer and then presses a time tile. The answer and the
  // tile name are captured by value because the action runs long after this call has returned.
  // Settling lets the wheel's result reach the sheet.
  const auto pick = [](std::function<QDateTime(QDateTime)> answer, const char* tile) {
    return [answer, tile](Sheet& s) {
      s.wheelAnswer = answer;
      s.click(tile);
      s.settle();
    };
  };
  // A switch to all-day and back gives 09:00 to 10:00, not the former 14:30. The clock change case
  // counts days: 8 March has 23 hours in New York, so keeping the length in hours would move an
  // end of 9 March to 14 March 23:00 and lose a day, where 15 March is right. An end before the
  // start leaves both times alone, while an equal one makes an event of no length.
  const Case cases[] = {
      {"all-day 5 to 7 May unchanged",
       stored("a", utcMidnight(may5), utcMidnight(may5.addDays(3)), true), [](Sheet&) {},
       local(may5, 0), local(may5.addDays(2), 0), utcMidnight(may5), utcMidnight(may5.addDays(3)),
       true},
      {"timed 14:30 to all-day and back", stored("t", local(mar12, 14, 30), local(mar12, 15)),
       [mar12](Sheet& s) {
         // The part is checked to be the kit's own switch, because click() below would accept any
         // check box with that name.
         EXPECT_TRUE(qobject_cast<widgets::SwitchBox*>(
             s.h.window->findChild<QWidget*>(QStringLiteral("allDaySwitch"))));
         s.click("allDaySwitch");
         // While the event is all-day its start sits at local midnight; the morning hours come
         // only with the second switch.
         EXPECT_EQ(s.h.window->findChild<EventEditor*>()->start(), local(mar12, 0));
         s.click("allDaySwitch");
       },
       local(mar12, 9), local(mar12, 10), local(mar12, 9).toUTC(), local(mar12, 10).toUTC(), false},
      {"a new start keeps the length", stored("t", local(mar12, 10), local(mar12, 12)),
       pick([](QDateTime t) { return t.addDays(1); }, "startTile"), local(mar12.addDays(1), 10),
       local(mar12.addDays(1), 12), local(mar12.addDays(1), 10).toUTC(),
       local(mar12.addDays(1), 12).toUTC(), false},
      {"an all-day span across a clock change keeps its days",
       stored("a", utcMidnight(mar8), utcMidnight(mar8.addDays(2)), true),
       pick([](QDateTime) { return local(QDate(2026, 3, 14), 0); }, "startTile"),
       local(QDate(2026, 3, 14), 0), local(QDate(2026, 3, 15), 0), utcMidnight(QDate(2026, 3, 14)),
       utcMidnight(QDate(2026, 3, 16)), true},
      {"an end before the start is refused", stored("t", local(mar12, 10), local(mar12, 12)),
       pick([](QDateTime) { return local(QDate(2026, 3, 12), 9); }, "endTile"), local(mar12, 10),
       local(mar12, 12), local(mar12, 10).toUTC(), local(mar12, 12).toUTC(), false},
      {"an end equal to the start is taken", stored("t", local(mar12, 10), local(mar12, 12)),
       pick([](QDateTime) { return local(QDate(2026, 3, 12), 10); }, "endTile"), local(mar12, 10),
       local(mar12, 10), local(mar12, 10).toUTC(), local(mar12, 10).toUTC(), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new sheet and repository for each case, so that the count of saved events starts at zero.
    Sheet s;
    EventEditor* editor = s.open(c.event);
    ASSERT_TRUE(editor);
    c.act(s);
    EXPECT_EQ(editor->start(), c.shownStart);
    EXPECT_EQ(editor->end(), c.shownEnd);
    s.click("saveButton");
    ASSERT_TRUE(s.closed());
    ASSERT_EQ(s.repository->savedEvents.size(), 1u);
    const models::CalendarEvent& saved = s.repository->savedEvents[0];
    EXPECT_EQ(saved.startsAt, c.savedStart);
    EXPECT_EQ(saved.endsAt, c.savedEnd);
    // Comparing two QDateTime values compares moments, so a local time would pass the checks
    // above. The time spec has to be checked separately to know that UTC is stored.
    EXPECT_EQ(saved.startsAt.timeSpec(), Qt::UTC);
    EXPECT_EQ(saved.allDay, c.savedAllDay);
    EXPECT_EQ(saved.reminderMinutes, 15);  // kept through the all-day switch
  }
}

TEST(EventSheet, TilesWheelAndMessages) {
  Sheet s;
  const QDate may5(2026, 5, 5);
  EventEditor* editor = s.open(stored("a", utcMidnight(may5), utcMidnight(may5.addDays(3)), true));
  ASSERT_TRUE(editor);
  EXPECT_EQ(s.part<QPushButton>("startTile")->text(), "Начало: 5 мая");
  // The stored end is 8 May, and the tile names the last day covered, 7 May.
  EXPECT_EQ(s.part<QPushButton>("endTile")->text(), "Конец: 7 мая");
  s.click("startTile");  // cancelled: nothing changes
  s.settle();
  // The title has no "+time" after it, so the wheel was asked for a date alone.
  EXPECT_EQ(s.wheelTitles, QStringList{"Дата"});
  EXPECT_EQ(editor->start(), local(may5, 0));
  s.click("allDaySwitch");
  // The wheel still has no answer, so this click just records the title and changes nothing. The
  // end shown below, 7 May at 10:00, comes from the switch before it: the days stay, and the hours
  // become 09:00 for the start and 10:00 for the end.
  s.click("endTile");
  s.settle();
  EXPECT_EQ(s.wheelTitles.last(), "Дата и время+time");
  EXPECT_EQ(s.part<QPushButton>("endTile")->text(), "Конец: 7 мая, 10:00");

  // An end before the start says so.
  s.wheelAnswer = [](QDateTime) { return local(QDate(2026, 5, 4), 9); };
  s.click("endTile");
  EXPECT_EQ(s.message(), "Окончание не может быть раньше начала");

  // An empty title is refused; blank as the records read it, U+FEFF included.
  for (const QString& blank : {QStringLiteral("  "), QString(QChar(0xFEFF))}) {
    // QString::trimmed() does not count U+FEFF as white space, so a check built on it alone would
    // let the second title through.
    s.part<QLineEdit>("titleField")->setText(blank);
    s.click("saveButton");
    EXPECT_EQ(s.message(), "Введите название события");
    EXPECT_TRUE(s.repository->savedEvents.empty());
  }
}

TEST(EventSheet, ReminderProjectAndParticipants) {
  Sheet s;
  models::CalendarEvent e =
      stored("t", local(QDate(2026, 3, 12), 10), local(QDate(2026, 3, 12), 11));
  // A value that the reminder box has no entry for. The box then shows "no reminder", but saving
  // without touching it must leave the 45 minutes in place and not write what the box shows.
  e.reminderMinutes = 45;
  EventEditor* editor = s.open(e);
  ASSERT_TRUE(editor);
  auto* reminder = s.part<QComboBox>("reminderBox");
  ASSERT_EQ(reminder->count(), 9);
  EXPECT_EQ(reminder->currentText(), "Без напоминания");
  EXPECT_EQ(reminder->itemText(8), "За неделю");

  // The calendar of an existing event stays; its project can change.
  EXPECT_FALSE(s.part<QComboBox>("calendarBox")->isEnabled());
  auto* projects = s.part<QComboBox>("projectBox");
  ASSERT_TRUE(projects->isVisible());
  ASSERT_TRUE(projects->isEnabled());
  // Personal first, then the projects the user may edit, by name; the
  // viewer's project is not offered.
  QStringList names;
  for (int i = 0; i < projects->count(); ++i) names << projects->itemText(i);
  EXPECT_EQ(names, (QStringList{"Личное событие", "Дача & сад", "Ремонт"}));
  // A personal event has no participant picker; it appears once a project is chosen.
  EXPECT_FALSE(s.part<features::common::PeoplePicker>("participants"));
  // Qt emits activated for a user's choice and not when the index is set from code, so the signal
  // is raised directly with the index found for the project.
  projects->activated(projects->findData(QString("prj-own")));
  s.settle();
  EXPECT_EQ(editor->working().projectId, "prj-own");
  // Moving a personal event into a project makes the user its first participant, as for a new
  // event made in a project.
  EXPECT_EQ(editor->working().participants, QStringList{me});
  // Fetched again, since the earlier lookup found no picker.
  auto* people = s.part<features::common::PeoplePicker>("participants");
  ASSERT_TRUE(people);
  EXPECT_EQ(people->selected(), QStringList{me});
  // The other member's chip adds them.
  for (QAbstractButton* chip : people->chips()) {
    if (chip->objectName() == "person_" + velina) QTest::mouseClick(chip, Qt::LeftButton);
  }
  // The added person goes after those already chosen, and the saved list is checked in that same
  // order.
  EXPECT_EQ(editor->working().participants, (QStringList{me, velina}));

  s.click("saveButton");
  ASSERT_TRUE(s.closed());
  ASSERT_EQ(s.repository->savedEvents.size(), 1u);
  EXPECT_EQ(s.repository->savedEvents[0].reminderMinutes, 45);  // kept as it was
  EXPECT_EQ(s.repository->savedEvents[0].projectId, "prj-own");
  EXPECT_EQ(s.repository->savedEvents[0].participants, (QStringList{me, velina}));
  EXPECT_EQ(s.repository->savedEvents[0].calendarId, "cal-main");
}

// Whether an event can be changed depends on its calendar, its author and the user's role in its
// project. Being allowed to change an event does not include being allowed to delete it.
TEST(EventSheet, WhoMayChangeWhat) {
  struct Case {
    const char* name;
    models::CalendarEvent event;
    bool readOnly;
    QString noticeTitle, noticeText;
    bool calendarShown;
    QString deleteMessage;  // for an editable one: what a delete says
  };
  const QDate d(2026, 3, 12);
  // An event by velina in a calendar that is not among the rows, so the sheet has no calendar to
  // show and hides the box. Only the project differs between the cases built with it.
  auto theirs = [&](std::optional<QString> project) {
    auto e = stored("x", local(d, 10), local(d, 11), false, velina, "cal-velina");
    e.projectId = std::move(project);
    return e;
  };
  // The last case is the mixed one: the user is an editor of "prj-edit" and may change the event,
  // but is neither its author nor an owner or administrator of the project, so deleting is
  // refused.
  const Case cases[] = {
      {"own event in a read-only calendar",
       stored("x", local(d, 10), local(d, 11), false, me, "cal-ro"), true,
       "Календарь только для чтения",
       "Включите двустороннюю синхронизацию в настройках календаря, чтобы изменять события", true,
       ""},
      {"a viewer's project event", theirs("prj-view"), true, "Событие проекта",
       "Изменять его могут участники проекта, кроме наблюдателей", false, ""},
      {"another user's personal event", theirs(std::nullopt), true, "Событие другого пользователя",
       "Изменять его может только автор", false, ""},
      {"an editor and another member's project event", theirs("prj-edit"), false, "", "", false,
       "Удалить событие проекта может автор, владелец или администратор проекта"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Sheet s;
    EventEditor* editor = s.open(c.event);
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->isReadOnly(), c.readOnly);
    EXPECT_EQ(s.part<QLabel>("editorTitle")->text(), c.readOnly ? "Событие" : "Изменить событие");
    EXPECT_EQ(s.part<QWidget>("readOnlyNotice")->isVisible(), c.readOnly);
    if (c.readOnly) {
      EXPECT_EQ(s.part<QLabel>("noticeTitle")->text(), c.noticeTitle);
      EXPECT_EQ(s.part<QLabel>("noticeText")->text(), c.noticeText);
    }
    // Saving, deleting and turning into a task are hidden in a read-only sheet, while the fields
    // stay visible but disabled.
    EXPECT_EQ(s.part<QPushButton>("saveButton")->isVisible(), !c.readOnly);
    EXPECT_EQ(s.part<QToolButton>("deleteButton")->isVisible(), !c.readOnly);
    EXPECT_EQ(s.part<tasks::ItemKindSwitch>("itemKindSwitch")->isVisible(), !c.readOnly);
    EXPECT_EQ(s.part<QLineEdit>("titleField")->isEnabled(), !c.readOnly);
    EXPECT_EQ(s.part<QCheckBox>("allDaySwitch")->isEnabled(), !c.readOnly);
    EXPECT_EQ(s.part<QComboBox>("calendarBox")->isVisibleTo(editor), c.calendarShown);
    if (c.calendarShown) {
      // A stored event's calendar is fixed; its dot keeps the calendar's colour.
      auto* box = s.part<QComboBox>("calendarBox");
      EXPECT_FALSE(box->isEnabled());
      // Qt styles grey out an icon that has no picture of its own for the disabled state.
      // Comparing the centre pixel of both states shows that the colour dot is drawn for each and
      // stays recognisable in the disabled box.
      const QIcon icon = box->itemIcon(box->currentIndex());
      const QSize side = box->iconSize();
      const QImage normal = icon.pixmap(side, 1.0, QIcon::Normal).toImage();
      const QImage disabled = icon.pixmap(side, 1.0, QIcon::Disabled).toImage();
      EXPECT_EQ(disabled.pixelColor(side.width() / 2, side.height() / 2),
                normal.pixelColor(side.width() / 2, side.height() / 2));
    }
    // Another user's event keeps its project.
    if (c.event.ownerId != me) {
      // Changing the project is left to the author, even where an editor may change the rest of
      // the event.
      EXPECT_FALSE(s.part<QComboBox>("projectBox")->isEnabled());
    }
    if (!c.readOnly) {
      // The button is offered although deletion is not allowed here; pressing it explains why and
      // leaves the sheet open, so the edit that follows can still be saved.
      s.click("deleteButton");
      EXPECT_EQ(s.message(), c.deleteMessage);
      EXPECT_TRUE(s.repository->deletedEvents.empty());
      // The edits themselves are stored.
      s.part<QLineEdit>("titleField")->setText("Новое имя");
      s.click("saveButton");
      ASSERT_TRUE(s.closed());
      ASSERT_EQ(s.repository->savedEvents.size(), 1u);
      EXPECT_EQ(s.repository->savedEvents[0].title, "Новое имя");
    }
  }
}

// Weekly from 2 March, so 9 March is the second occurrence and 16 March the third. The sheet is
// opened on the third to tell the occurrence's date from the series' start.
TEST(EventSheet, DeletingASeriesOrOneOfItsOccurrences) {
  const QDate first(2026, 3, 2);
  const QDate third(2026, 3, 16);
  struct Case {
    const char* name;
    QString calendarId;
    const char* button;  // in the choice dialog; null: the sheet closes meanwhile
    // excluded expects one save that adds an exception date. deletedSoft is empty where no
    // deletion is expected and otherwise holds the soft flag it must carry: true for a calendar of
    // an outside account, false for an own one.
    bool excluded;
    std::optional<bool> deletedSoft;
  };
  const Case cases[] = {
      {"only this one", "cal-main", "deleteOneButton", true, {}},
      {"all of an own calendar", "cal-main", "deleteAllButton", false, false},
      {"all of an outside account's calendar", "cal-remote", "deleteAllButton", false, true},
      {"cancel", "cal-main", "cancelButton", false, {}},
      {"the sheet closed while asking", "cal-main", nullptr, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Sheet s;
    models::CalendarEvent series =
        stored("w", local(first, 10), local(first, 11), false, me, c.calendarId);
    series.rrule = "FREQ=WEEKLY";
    // The occurrence refers to its series through a shared pointer, so it gets its own copy of the
    // finished event, rule included.
    auto shared = std::make_shared<const models::CalendarEvent>(series);
    EventEditor* editor =
        s.open(series, models::EventOccurrence{shared, local(third, 10), local(third, 11)});
    ASSERT_TRUE(editor);
    // The series' own times, not the occurrence's.
    EXPECT_EQ(editor->start(), local(first, 10));
    EXPECT_EQ(editor->end(), local(first, 11));
    auto* hint = s.part<QLabel>("repeatHint");
    ASSERT_TRUE(hint);
    EXPECT_EQ(hint->text(), "Изменения применятся ко всем повторениям");
    s.click("deleteButton");
    if (c.button) {
      s.answer("repeatDeleteDialog", c.button);
    } else {
      // Here it is enough that the dialog exists; the sheet is dismissed under it without an
      // answer. The suspended question must then end without saving or deleting anything.
      ASSERT_TRUE(testing_support::pumpUntil(
          [&] { return s.h.window->findChild<QWidget*>("repeatDeleteDialog") != nullptr; }));
      widgets::dismiss(editor);
    }
    s.settle();
    if (c.excluded) {
      ASSERT_EQ(s.repository->savedEvents.size(), 1u);
      // The exception is the occurrence's own start in UTC. Where the clocks change in between it
      // differs in hour from the series' start: in New York 10:00 is 15:00 UTC on 2 March and
      // 14:00 UTC on 16 March.
      EXPECT_EQ(s.repository->savedEvents[0].exdates,
                std::vector<QDateTime>{local(third, 10).toUTC()});
      // The series itself remains and keeps its rule; leaving out one date is a save, not a
      // deletion.
      EXPECT_EQ(s.repository->savedEvents[0].rrule, "FREQ=WEEKLY");
    } else {
      EXPECT_TRUE(s.repository->savedEvents.empty());
    }
    ASSERT_EQ(s.repository->deletedEvents.size(), c.deletedSoft ? 1u : 0u);
    if (c.deletedSoft) {
      EXPECT_EQ(s.repository->deletedEvents[0].soft, *c.deletedSoft);
    }
    // The sheet is expected to stay open after a cancel alone; a completed deletion, an exclusion
    // or a dismissal ends it.
    const bool done = c.excluded || c.deletedSoft || !c.button;
    if (done) {
      EXPECT_TRUE(s.closed());
    } else {
      EXPECT_TRUE(s.stillOpen());
    }
  }
}

TEST(EventSheet, AnAllDayOccurrenceIsExcludedAtItsUtcMidnight) {
  Sheet s;
  const QDate first(2026, 3, 2);
  models::CalendarEvent series =
      stored("w", utcMidnight(first), utcMidnight(first.addDays(1)), true);
  series.rrule = "FREQ=WEEKLY";
  auto shared = std::make_shared<const models::CalendarEvent>(series);
  const QDate third(2026, 3, 16);
  // The occurrence carries local midnights, as the calendar shows them. Converting its start to
  // UTC would give 04:00 on 16 March in New York, which would not match the series' UTC midnights,
  // so the exception has to be made from the date.
  s.open(series, models::EventOccurrence{shared, local(third, 0), local(third.addDays(1), 0)});
  s.click("deleteButton");
  s.answer("repeatDeleteDialog", "deleteOneButton");
  ASSERT_TRUE(s.closed());
  ASSERT_EQ(s.repository->savedEvents.size(), 1u);
  EXPECT_EQ(s.repository->savedEvents[0].exdates, std::vector<QDateTime>{utcMidnight(third)});
}

TEST(EventSheet, ASingleEventIsDeletedAfterAConfirmation) {
  // Declining must leave the event and the sheet as they are. Confirming deletes for good and not
  // softly, as the event lies in a calendar without an account.
  for (bool yes : {false, true}) {
    SCOPED_TRACE(yes);
    Sheet s;
    s.open(stored("x", local(QDate(2026, 3, 12), 10), local(QDate(2026, 3, 12), 11)));
    s.click("deleteButton");
    s.answer("confirmDialog", yes ? "actionButton" : "cancelButton");
    s.settle();
    ASSERT_EQ(s.repository->deletedEvents.size(), yes ? 1u : 0u);
    if (yes) {
      EXPECT_FALSE(s.repository->deletedEvents[0].soft);
    }
    EXPECT_TRUE(yes ? s.closed() : s.stillOpen());
  }
}

TEST(EventSheet, TurningIntoATask) {
  const QDate d(2026, 3, 12);
  // A repeating event is refused.
  {
    Sheet s;
    models::CalendarEvent series = stored("w", local(d, 10), local(d, 11));
    // A task made from the event would have one due time, and the sheet refuses the change for a
    // series before asking anything.
    series.rrule = "FREQ=DAILY";
    s.open(series);
    QTest::mouseClick(s.part<tasks::LevelSegment>("taskSegment"), Qt::LeftButton);
    EXPECT_EQ(s.message(), "Повторяющееся событие нельзя превратить в задачу");
    EXPECT_TRUE(s.opened.empty());
    // The switch still shows the event.
    EXPECT_TRUE(s.part<tasks::LevelSegment>("eventSegment")->isSelected());
    EXPECT_FALSE(s.part<tasks::LevelSegment>("taskSegment")->isSelected());
  }
  // A new one: nothing stored, the task editor opens to edit.
  {
    Sheet s;
    models::CalendarEvent fresh = newEvent(*s.h.container, local(d, 15), false, QString("prj-own"));
    s.open(fresh);
    // The blanks around the title are there to show that they are trimmed on the way into the
    // task.
    s.part<QLineEdit>("titleField")->setText(" Купить краску ");
    QTest::mouseClick(s.part<tasks::LevelSegment>("taskSegment"), Qt::LeftButton);
    ASSERT_TRUE(s.closed());
    s.settle();
    ASSERT_EQ(s.opened.size(), 1u);
    EXPECT_TRUE(s.opened[0].edit);
    EXPECT_EQ(s.opened[0].task.title, "Купить краску");
    // The event's start becomes the task's due time; its end plays no part in what is checked
    // here.
    EXPECT_EQ(s.opened[0].task.dueAt, local(d, 15).toUTC());
    EXPECT_EQ(s.opened[0].task.projectId, "prj-own");
    // newEvent put the user in as the participant of a project event, and the task has that same
    // person as its watcher.
    EXPECT_EQ(s.opened[0].task.watchers, QStringList{me});
    // With no creation time the task editor receives a task that is still new, matching the
    // repository, which has seen no write.
    EXPECT_FALSE(s.opened[0].task.createdAt);
    EXPECT_EQ(s.repository->saves, 0);
    EXPECT_TRUE(s.repository->deletedEvents.empty());
  }
  // A stored one asks with its date in lower case, then stores the task and
  // deletes the event.
  struct Case {
    const char* name;
    models::CalendarEvent event;
    QString date;
    bool yes;
  };
  // The dates are spelled out unless they are near: 11 March reads as "tomorrow", so this case
  // relies on the tests' clock standing at 10 March 2026. An all-day event is named by its date
  // without a time.
  const Case cases[] = {
      {"timed, confirmed", stored("t", local(d, 14, 30), local(d, 15)), "12 марта, 14:30", true},
      {"all-day, declined", stored("a", utcMidnight(d), utcMidnight(d.addDays(1)), true),
       "12 марта", false},
      {"tomorrow", stored("t", local(QDate(2026, 3, 11), 8), local(QDate(2026, 3, 11), 9)),
       "завтра, 08:00", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Sheet s;
    s.open(c.event);
    QTest::mouseClick(s.part<tasks::LevelSegment>("taskSegment"), Qt::LeftButton);
    QWidget* box = nullptr;
    // The dialog is waited for here and not only in answer(), because its texts must be read
    // before a button closes it.
    ASSERT_TRUE(testing_support::pumpUntil([&] {
      box = s.h.window->findChild<QWidget*>("confirmDialog");
      return box && box->isVisible();
    }));
    QStringList texts;
    for (QLabel* label : box->findChildren<QLabel*>()) texts << label->text();
    EXPECT_TRUE(texts.contains("Превратить в задачу?")) << texts.join('|').toStdString();
    EXPECT_TRUE(
        texts.contains("Событие исчезнет из календаря, вместо него появится задача со "
                       "сроком " +
                       c.date + "."))
        << texts.join('|').toStdString();
    EXPECT_EQ(box->findChild<QPushButton*>("actionButton")->text(), "Превратить");
    s.answer("confirmDialog", c.yes ? "actionButton" : "cancelButton");
    EXPECT_TRUE(c.yes ? s.closed() : s.stillOpen());
    // The task editor may be opened after the sheet has ended, so queued work is run before the
    // records are counted.
    s.settle();
    ASSERT_EQ(s.repository->savedTasks.size(), c.yes ? 1u : 0u);
    ASSERT_EQ(s.repository->deletedEvents.size(), c.yes ? 1u : 0u);
    ASSERT_EQ(s.opened.size(), c.yes ? 1u : 0u);
    // For the declined case the three empty records above are the whole check, and the lines below
    // would read past the end of them.
    if (!c.yes) continue;
    EXPECT_EQ(s.repository->deletedEvents[0].event.id, c.event.id);
    EXPECT_EQ(s.repository->savedTasks[0].title, "Встреча");
    EXPECT_TRUE(s.opened[0].edit);
    EXPECT_TRUE(s.opened[0].task.createdAt);  // treated as stored
    // The editor gets the very task that was stored, so editing it further changes that record and
    // does not make a second one.
    EXPECT_EQ(s.opened[0].task.id, s.repository->savedTasks[0].id);
  }
}

TEST(EventSheet, ARefusedSaveKeepsTheSheetAndItsEdits) {
  Sheet s;
  s.open(stored("t", local(QDate(2026, 3, 12), 10), local(QDate(2026, 3, 12), 11)));
  // Refuses a single write: the first save fails and the second, with the same button, goes
  // through.
  s.repository->refuse = 1;
  s.click("saveButton");
  // Refused: the sheet stays with its edits and the button comes back.
  EXPECT_EQ(s.message(), "Отказано: событие");
  EXPECT_TRUE(s.part<QPushButton>("saveButton")->isEnabled());
  EXPECT_TRUE(s.stillOpen());
  s.click("saveButton");
  ASSERT_TRUE(s.closed());
  // The refused attempt is counted as well, so two saves mean that the second press really reached
  // the repository.
  EXPECT_EQ(s.repository->saves, 2);
}

// An event with a place, a description, a project, a participant and a
// repeat, narrow and wide, and one of another's calendar (read-only).
TEST(EventSheet, EditingAndReadOnlyAreSoundNarrowAndWideInBothThemes) {
  for (auto mode : {state::ThemeMode::light, state::ThemeMode::dark}) {
    widgets::Theme theme;
    // Animations are turned off before the theme is applied, so that the layout is not examined
    // halfway through a transition.
    theme.setAnimationsEnabled(false);
    widgets::Theme::Settings settings;
    settings.mode = mode;
    theme.apply(settings);
    const QString suffix = mode == state::ThemeMode::dark ? "dark" : "light";
    for (QSize size : {QSize(420, 860), QSize(1000, 860)}) {
      Sheet s(standardCalendars(), {}, size);
      models::CalendarEvent e =
          stored("t", local(QDate(2026, 3, 12), 14, 30), local(QDate(2026, 3, 12), 16));
      // Markup and an ampersand in the title, and an ampersand in the project's name, would show
      // up as bold text or a lost character wherever they were read as rich text or as a shortcut
      // mark.
      e.title = "Созвон <b>&</b> смета";
      e.location = "Москва, ул. Тверская, 1";
      e.description = "Обсудить плитку и краску.";
      e.projectId = "prj-own";
      e.participants = {me};
      e.rrule = "FREQ=WEEKLY;BYDAY=TH";
      s.open(e);
      s.settle();
      // The name tells the variants apart, for example event_editor_dark_narrow for the 420 pixel
      // window; widths from 600 on count as wide.
      testing_layout::expectSound(
          s.h.window.get(),
          QString("event_editor_%1_%2").arg(suffix).arg(size.width() < 600 ? "narrow" : "wide"));
    }
    Sheet s(standardCalendars(), {}, {1000, 700});
    auto theirs = stored("x", local(QDate(2026, 3, 12), 10), local(QDate(2026, 3, 12), 11), false,
                         velina, "cal-velina");
    s.open(theirs);
    s.settle();
    testing_layout::expectSound(s.h.window.get(), "event_editor_readonly_" + suffix);
  }
}

// The editor's form shows the dialog's card behind it, so the card's
// rounded corners stay round, and scrolls with the theme's thin bar.
TEST(EventSheet, TheCardShowsBehindTheFormAndKeepsItsCorners) {
  widgets::Theme theme;
  theme.setAnimationsEnabled(false);
  theme.apply(widgets::Theme::Settings{});
  // A window 600 pixels high is too low for the whole form, which brings up the scroll bar checked
  // below.
  Sheet s(standardCalendars(), {}, {1000, 600});
  EventEditor* editor =
      s.open(stored("t", local(QDate(2026, 3, 12), 14, 30), local(QDate(2026, 3, 12), 16)));
  ASSERT_TRUE(editor);
  s.settle();
  // The editor's parent is the dialog's card, whose corners are examined.
  QWidget* card = editor->parentWidget();
  auto* scroll = editor->findChild<widgets::ContentScrollArea*>();
  ASSERT_TRUE(scroll);
  EXPECT_TRUE(scroll->verticalScrollBar()->isVisible()) << "the form scrolls in a low window";
  EXPECT_TRUE(scroll->verticalScrollBar()->property("thin").toBool());
  // The whole window is captured, and not the card alone, so that the picture includes the dimmed
  // background around and behind the corners.
  const QImage shot = s.h.window->grab().toImage();
  const QRect box(card->mapTo(s.h.window.get(), QPoint(0, 0)), card->size());
  // Just inside the card's square corner lies the scrim, as just outside.
  for (const QPoint& corner : {box.bottomLeft(), box.bottomRight()}) {
    // Points away from the card, by 3 pixels to the left or to the right. Divided by 3 and negated
    // below it becomes one pixel inwards: at the left corner x + 1 is compared with x - 3, both
    // one row above the bottom edge. A form painting its own square background would give the
    // inner pixel the card's colour.
    const int outward = corner.x() == box.left() ? -3 : 3;
    EXPECT_EQ(shot.pixelColor(corner + QPoint(-outward / 3, -1)),
              shot.pixelColor(corner + QPoint(outward, -1)))
        << "at " << corner.x() << "," << corner.y();
  }
}

}  // namespace
}  // namespace features::calendar::event_editor_test
