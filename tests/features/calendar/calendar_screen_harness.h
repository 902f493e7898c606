#pragma once
// A window of the organiser for the calendar's screens: the demo repository
// in a provider container with virtual time (10 March 2026, 09:00 UTC),
// helpers to add events and tasks, and an animation driver that tests step
// by hand, so the month pages move only when a test says so.

#include "../../data/run_task.h"
#include "../../widgets/kit_harness.h"
#include "core/local_zone.h"
#include "data/demo_seed.h"
#include "features/calendar/editor/event_editor.h"
#include "features/calendar/time_grid/time_grid_view.h"
#include "state/calendar_view_state.h"
#include "state/table_providers.h"
#include "widgets/theme.h"

#include <QAnimationDriver>
#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QTimeZone>

namespace features::calendar::testing {

// Animations advance only through advanceBy.
class StepAnimationDriver final : public QAnimationDriver {
 public:
  StepAnimationDriver() { install(); }
  ~StepAnimationDriver() override { uninstall(); }
  void advanceBy(qint64 ms) {
    elapsed_ += ms;
    advance();
  }
  qint64 elapsed() const override { return elapsed_; }

 private:
  qint64 elapsed_ = 0;
};

inline QDateTime local(QDate d, int h, int m = 0) {
  return core::LocalZone::current()->at(d, QTime(h, m));
}

// The harness's today in the zone of the run.
inline QDate harnessToday() {
  return core::LocalZone::current()->dateOf(
      QDateTime(QDate(2026, 3, 10), QTime(9, 0), QTimeZone::utc()).toMSecsSinceEpoch());
}

struct CalendarWindow {
  explicit CalendarWindow(QSize size = {900, 700}, std::vector<platform::Override> extra = {})
      : h(size, std::move(extra)) {
    h.container->read(state::repositoryProvider);
    // The tables load as a view would have them: followed from the start.
    warm.push_back(h.container->listen(state::calendarEventsProvider, [](const auto&) {}));
    warm.push_back(h.container->listen(state::tasksProvider, [](const auto&) {}));
    warm.push_back(h.container->listen(state::projectsProvider, [](const auto&) {}));
    settle();
  }

  platform::ProviderContainer& container() { return *h.container; }

  models::CalendarEvent addEvent(const QString& title, QDateTime start, QDateTime end,
                                 std::optional<QString> project = std::nullopt,
                                 bool allDay = false) {
    models::CalendarEvent e = newEvent(container(), start, allDay, project);
    e.title = title;
    if (!allDay) {
      e.startsAt = start.toUTC();
      e.endsAt = end.toUTC();
    } else {
      e.startsAt = QDateTime(start.date(), QTime(0, 0), QTimeZone::utc());
      e.endsAt = QDateTime(end.date(), QTime(0, 0), QTimeZone::utc());
    }
    e.createdAt = start.toUTC();
    testing_support::run(h.repository->saveEvent(e));
    settle();
    return e;
  }

  models::Task addTask(const QString& title, QDateTime due, bool allDay = false,
                       bool done = false) {
    models::Task t;
    t.id = QStringLiteral("t-") + title;
    t.ownerId = data::demoUserId;
    t.title = title;
    t.dueAt = due.toUTC();
    t.dueAllDay = allDay;
    t.isDone = done;
    t.urgency = 1;
    t.importance = 1;
    t.createdAt = due.toUTC();
    testing_support::run(h.repository->saveTask(t));
    settle();
    return t;
  }

  template <typename W>
  W* show(W* widget, QSize size = {}) {
    widget->setParent(h.window.get());
    widget->setGeometry(QRect(QPoint(0, 0), size.isValid() ? size : h.window->size()));
    widget->show();
    settle();
    return widget;
  }

  void resize(QSize size) {
    h.window->resize(size);
    settle();
  }

  void settle() {
    h.flush();
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  }

  // Runs the running animations to their end.
  void animate(qint64 ms = 400) {
    settle();  // an animation starts on the next turn of the loop
    for (qint64 t = 0; t < ms; t += 16) driver.advanceBy(16);
    settle();
  }

  QDate focused() { return container().read(state::focusedDayProvider); }
  void focus(QDate day) {
    container().notifier(state::focusedDayProvider).set(day);
    settle();
  }

  StepAnimationDriver driver;
  widgets::testing::KitHarness h;
  std::vector<platform::Subscription> warm;
};

// The day count of the days mode's body, however the grid is built.
inline int gridDays(const QWidget* body) {
  const auto* grid = qobject_cast<const features::calendar::TimeGridView*>(body);
  return grid ? grid->days() : 0;
}

struct ThemeOn {
  explicit ThemeOn(state::ThemeMode mode) {
    theme.setAnimationsEnabled(false);
    widgets::Theme::Settings settings;
    settings.mode = mode;
    theme.apply(settings);
  }
  widgets::Theme theme;
};

}  // namespace features::calendar::testing
