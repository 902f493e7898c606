/*
 * Times how long a week of event columns takes to go from changed rows to pixels. One function
 * builds a provider container on a virtual clock and in-memory services, signs in, shows a 7-day
 * view and then repeats one cycle: swap the rows behind the events provider, invalidate it, render
 * the current page into an image. The provider reads its rows through a shared pointer, so
 * assigning through that pointer is how a run changes its input. The sign-in and the first layout
 * have to come before the loop, which reuses the page found there.
 */
#include "week_view_bench.h"

#include "data/memory_repository.h"
#include "features/calendar/time_grid/time_grid_pager.h"
#include "features/calendar/time_grid/time_grid_view.h"
#include "platform/memory_preferences_store.h"
#include "platform/provider_binding.h"
#include "platform/virtual_clock.h"
#include "services/demo_auth_service.h"
#include "state/calendar_view_state.h"
#include "state/root_providers.h"
#include "state/session_providers.h"
#include "state/table_providers.h"
#include "widgets/theme.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QTimeZone>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace calendar_bench {

namespace {

// Odd, so that the sorted times have one middle value.
constexpr int kRuns = 15;

// The same rows as new records: every occurrence and every day changes.
data::Rows<models::CalendarEvent> copied(const data::Rows<models::CalendarEvent>& events) {
  data::Rows<models::CalendarEvent> out;
  out.reserve(events.size());
  for (const auto& e : events) out.push_back(std::make_shared<const models::CalendarEvent>(*e));
  return out;
}

}  // namespace

double weekViewMs(const data::Rows<models::CalendarEvent>& events, QDate week) {
  widgets::Theme theme;
  theme.setAnimationsEnabled(false);
  theme.apply({});

  auto clock = std::make_shared<platform::VirtualClock>(
      QDateTime(week.addDays(1), QTime(9, 0), QTimeZone::utc()));
  auto timers = std::make_shared<platform::VirtualTimerFactory>(*clock);
  auto auth = std::make_shared<services::DemoAuthService>();
  auto repository = std::make_shared<data::MemoryRepository>(clock);
  // Shared with the provider's lambda below, which hands out whatever this holds when it is
  // evaluated.
  auto current = std::make_shared<data::Rows<models::CalendarEvent>>(events);
  platform::ProviderContainer container(
      {
          state::prefsProvider.overrideWithValue(
              std::make_shared<platform::MemoryPreferencesStore>()),
          state::clockProvider.overrideWithValue(std::shared_ptr<platform::Clock>(clock)),
          state::timerFactoryProvider.overrideWithValue(
              std::shared_ptr<platform::TimerFactory>(timers)),
          state::authServiceProvider.overrideWithValue(
              std::shared_ptr<services::AuthService>(auth)),
          state::repositoryFactoryProvider.overrideWithValue([repository](const QString&) {
            return std::shared_ptr<data::AppRepository>(repository);
          }),
          state::isDemoProvider.overrideWithValue(true),
          state::calendarEventsProvider.overrideWith(
              [current](platform::Ref&) { return *current; }),
      },
      timers.get());
  QCoro::Task<void> signIn =
      auth->verifyPhoneCode(QStringLiteral("+79990000000"), QStringLiteral("1234"));
  clock->flush();
  container.notifier(state::focusedDayProvider).set(week);

  // Declared after the container and before the view: the view goes first, then its parent window,
  // then the container both use.
  QWidget window;
  window.resize(1280, 800);
  platform::attachContainer(&window, &container);
  features::calendar::TimeGridView view(container, 7, &window);
  view.resize(window.size());
  window.show();
  for (int i = 0; i < 10; ++i) QCoreApplication::processEvents();

  auto* pager = view.columnsPager();
  QWidget* page = pager->pageWidget(pager->page());
  QImage image(page->size(), QImage::Format_ARGB32_Premultiplied);
  // Two sets, taken in turn: runs 0, 1, 2 use sets 0, 1, 0, so each run's records differ by
  // address from those of the run before.
  const data::Rows<models::CalendarEvent> copies[] = {copied(events), copied(events)};
  std::vector<double> times;
  for (int i = 0; i <= kRuns; ++i) {
    *current = copies[i % 2];
    // Started after the assignment above, so copying the rows is not counted.
    QElapsedTimer timer;
    timer.start();
    // The change reaches the days in view, which lay their columns out.
    container.invalidate(state::calendarEventsProvider);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    page->render(&painter);
    painter.end();
    const double ms = static_cast<double>(timer.nsecsElapsed()) / 1e6;
    if (i > 0) times.push_back(ms);  // the first run warms caches
  }
  std::sort(times.begin(), times.end());
  // With 15 kept times this is index 7, the eighth smallest.
  return times[times.size() / 2];
}

}  // namespace calendar_bench
