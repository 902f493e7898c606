// The task list with 10,000 tasks (a quarter of them subtasks, three
// projects, due dates over two months, some done), offscreen at 1280 × 800:
// - filter + tree + grouping: buildTaskTree, groupByDay and the list's rows;
// - list first paint: a TaskListView built and grabbed, grouping on;
// - board first paint: the same in the board view;
// - scroll frame: the list scrolled by a page, then rendered;
// - a 2 M title elided to a row's width, by the kit and by Qt alone.
// Each is run 15 times after one warm-up; the medians are printed, and the
// last line is the larger first paint.
#include "data/memory_repository.h"
#include "features/tasks/task_filter_state.h"
#include "features/tasks/task_list_rows.h"
#include "features/tasks/task_list_view.h"
#include "platform/memory_preferences_store.h"
#include "platform/provider_binding.h"
#include "platform/virtual_clock.h"
#include "services/demo_auth_service.h"
#include "state/root_providers.h"
#include "state/session_providers.h"
#include "state/settings_notifier.h"
#include "state/table_providers.h"
#include "widgets/elided_label.h"
#include "widgets/theme.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QListView>
#include <QRandomGenerator>
#include <QScrollBar>
#include <QTimeZone>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

using models::Task;

// With 10,000 tasks, makeTasks builds 7,500 top-level tasks and 2,500 subtasks.
constexpr int kTasks = 10'000;
constexpr int kRuns = 15;
const QString kUser = QStringLiteral("demo-user");

// The generator has a fixed seed and the dates hang on the passed time, so the same `now` gives
// the same rows on every launch and results stay comparable. Flags and projects follow from the
// index by remainders, which mixes them without more random draws.
data::Rows<Task> makeTasks(const QDateTime& now) {
  QRandomGenerator random(28);
  const QString projects[] = {QStringLiteral("p1"), QStringLiteral("p2"), QStringLiteral("p3")};
  data::Rows<Task> out;
  out.reserve(kTasks);
  // Tasks 0 to 7,499 are roots, and tasks 7,500 to 9,999 draw a parent from below `roots`. A
  // parent therefore exists, comes earlier in the list and is never a subtask itself, so the tree
  // is two levels deep.
  const int roots = kTasks * 3 / 4;
  for (int i = 0; i < kTasks; ++i) {
    Task t;
    t.id = QStringLiteral("task-%1").arg(i);
    t.ownerId = kUser;
    t.title = QStringLiteral("Задача номер %1: проверить, позвонить, купить").arg(i);
    if (i >= roots) t.parentId = QStringLiteral("task-%1").arg(random.bounded(roots));
    if (i % 4 != 0) t.projectId = projects[i % 3];
    if (i % 3 != 0) {
      // The draw covers 60 days in seconds and is shifted back by 7, so due times run from a week
      // before `now` to just under 53 days after it. A draw of 0 is a week overdue; a draw of
      // 604,800 is due exactly now.
      t.dueAt = now.addSecs(qint64(random.bounded(60 * 24 * 3600)) - 7 * 24 * 3600);
      t.dueAllDay = i % 5 == 0;
    }
    t.isDone = i % 7 == 0;
    if (t.isDone) t.doneAt = now.addSecs(-qint64(i));
    t.urgency = i % 2 ? 3 : 1;
    t.importance = i % 3 ? 1 : 3;
    t.position = i;
    if (i % 11 == 0) t.notes = QStringLiteral("…");
    out.push_back(std::make_shared<const Task>(std::move(t)));
  }
  return out;
}

// Takes a copy, so sorting leaves the caller's order alone. It needs at least one value. For 15
// values it returns index 7, the true middle; for an even count it would return the upper of the
// two middle values.
double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// Returns the median time of `run` in milliseconds. `prepare` is called before the timer starts in
// every round, so setup and teardown put there are not counted; pass {} when there is none.
double measure(const std::function<void()>& prepare, const std::function<void()>& run) {
  std::vector<double> times;
  for (int i = 0; i <= kRuns; ++i) {
    if (prepare) prepare();
    QElapsedTimer timer;
    timer.start();
    run();
    const double ms = static_cast<double>(timer.nsecsElapsed()) / 1e6;
    if (i > 0) times.push_back(ms);  // the first run warms caches
  }
  return median(times);
}

}  // namespace

int main(int argc, char** argv) {
  // The platform plugin is chosen when QApplication is constructed, so this has to come first. A
  // value already in the environment wins, which allows a run on a real display.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  widgets::Theme theme;
  theme.setAnimationsEnabled(false);
  theme.apply({});

  // Time starts at a fixed moment instead of today's date, so due dates and day groups fall the
  // same way whenever the benchmark is run.
  auto clock = std::make_shared<platform::VirtualClock>(
      QDateTime(QDate(2026, 3, 10), QTime(9, 0), QTimeZone::utc()));
  auto timers = std::make_shared<platform::VirtualTimerFactory>(*clock);
  auto auth = std::make_shared<services::DemoAuthService>();
  auto repository = std::make_shared<data::MemoryRepository>(clock);
  const data::Rows<Task> tasks = makeTasks(clock->now());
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
            // The user id is ignored: whichever user is asked for, the factory hands out this one
            // repository.
            return std::shared_ptr<data::AppRepository>(repository);
          }),
          state::isDemoProvider.overrideWithValue(true),
          state::tasksProvider.overrideWith([tasks](platform::Ref&) {
            // The views get the generated rows here as data that is already loaded. They are the
            // same rows the rule timings below use directly, so both measure one data set.
            return platform::AsyncValue<data::TableRows<Task>>::data(tasks);
          }),
      },
      timers.get());
  QCoro::Task<void> signIn =
      auth->verifyPhoneCode(QStringLiteral("+79990000000"), QStringLiteral("1234"));
  clock->flush();
  container.notifier(state::settingsProvider)
      .set(QStringLiteral("tasks.groupByDay"), models::Json(true));
  clock->flush();

  QWidget window;
  window.resize(1280, 800);
  platform::attachContainer(&window, &container);
  window.show();

  // Filter, tree, grouping and the list's rows.
  const features::tasks::TaskFilter filter = container.read(features::tasks::taskFilterProvider);
  const auto scope = features::tasks::taskScope(std::nullopt, false, kUser);
  // Times the whole path from raw tasks to list rows. `input.tree` is only a pointer, so the tree
  // must stay alive until buildListRows returns.
  const double rulesMs = measure({}, [&] {
    const features::tasks::TaskTree tree = features::tasks::buildTaskTree(tasks, filter, scope);
    features::tasks::ListRowsInput input;
    input.tree = &tree;
    input.groupByDay = true;
    input.now = clock->now();
    const auto rows = features::tasks::buildListRows(input);
    if (rows.empty()) std::printf("no rows\n");
  });

  {
    // This tree is built once, outside the timers, so grouping and row building are timed without
    // the cost of the tree.
    const features::tasks::TaskTree tree = features::tasks::buildTaskTree(tasks, filter, scope);
    const double treeMs =
        measure({}, [&] { features::tasks::buildTaskTree(tasks, filter, scope); });
    const double groupMs =
        measure({}, [&] { features::tasks::groupByDay(tree.active, clock->now()); });
    const double factsMs = measure({}, [&] {
      // A new source is made in every run, so no run can profit from what an earlier source object
      // held.
      features::tasks::FactsSource facts(container);
      for (const auto& t : tasks) facts.factsOf(t);
    });
    const double rowsMs = measure({}, [&] {
      features::tasks::ListRowsInput input;
      input.tree = &tree;
      input.groupByDay = true;
      input.now = clock->now();
      features::tasks::buildListRows(input);
    });
    std::printf("tree_ms: %.2f\ngroup_ms: %.2f\nfacts_ms: %.2f\nrows_ms: %.2f\n", treeMs, groupMs,
                factsMs, rowsMs);
  }

  auto firstPaint = [&](const char* view) {
    // The list view is selected by clearing the setting, any other view by storing its name. This
    // happens before a view is built, so the first one already starts in the right mode.
    container.notifier(state::settingsProvider)
        .set(QStringLiteral("tasks.view"), std::string(view) == "list"
                                               ? std::nullopt
                                               : std::optional<models::Json>(models::Json(view)));
    clock->flush();
    // Held outside the timed part so that `prepare` can destroy the previous view untimed. The
    // last view goes away when firstPaint returns.
    std::unique_ptr<features::tasks::TaskListView> list;
    return measure([&] { list.reset(); },
                   [&] {
                     list = std::make_unique<features::tasks::TaskListView>(container, std::nullopt,
                                                                            false, true, &window);
                     list->resize(1280, 800);
                     list->show();
                     // grab() renders the widget at once, without waiting for the event loop, so
                     // layout and painting fall inside the measured time.
                     const QPixmap frame = list->grab();
                     if (frame.isNull()) std::printf("no frame\n");
                   });
  };
  const double listMs = firstPaint("list");
  const double boardMs = firstPaint("board");

  // firstPaint("board") left the board selected; the scroll measurement needs the list again.
  container.notifier(state::settingsProvider).set(QStringLiteral("tasks.view"), std::nullopt);
  clock->flush();
  // Declared after `window`, its parent, so it is destroyed first and detaches itself. In the
  // opposite order the window would try to delete an object on the stack.
  features::tasks::TaskListView list(container, std::nullopt, false, true, &window);
  list.resize(1280, 800);
  list.show();
  list.grab();
  // The rest of the rows are laid out in batches on later turns.
  for (int i = 0; i < 10'000; ++i) QCoreApplication::processEvents();
  QScrollBar* bar = list.list()->verticalScrollBar();
  const double scrollMs = measure({}, [&] {
    // Moves one viewport height per run and returns to the top once the end would be reached. With
    // a height of 700 and a maximum of 2,000 the positions go 0, 700, 1,400, 0.
    int next = bar->value() + list.list()->viewport()->height();
    if (next >= bar->maximum()) next = 0;
    bar->setValue(next);
    list.list()->viewport()->grab();
  });

  // A title a member stored, as long as the answer cap lets through in part.
  const QString hugeTitle = QStringLiteral("Задача без конца ").repeated(120'000);
  const QFontMetricsF titleMetrics(QApplication::font());
  QString elided;
  // The title is 17 characters repeated 120,000 times, or 2,040,000 in all, cut to a width of 600.
  const double elideMs = measure(
      {}, [&] { elided = widgets::elidedText(titleMetrics, hugeTitle, Qt::ElideRight, 600); });
  std::vector<double> qtTimes;
  // Qt's own eliding is timed directly, not through measure: three runs with no warm-up, so the
  // first one counts too and the median is the second smallest.
  for (int i = 0; i < 3; ++i) {
    QElapsedTimer timer;
    timer.start();
    elided = titleMetrics.elidedText(hugeTitle, Qt::ElideRight, 600);
    qtTimes.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
  }

  std::printf("elide_2m_title_ms: %.3f\nqt_elide_2m_title_ms: %.1f\n", elideMs, median(qtTimes));
  std::printf("rows: %d\n", list.listModel()->rowCount());
  std::printf("filter_tree_grouping_ms: %.2f\n", rulesMs);
  std::printf("list_first_paint_ms: %.2f\n", listMs);
  std::printf("board_first_paint_ms: %.2f\n", boardMs);
  std::printf("scroll_frame_ms: %.2f\n", scrollMs);
  std::printf("first_paint_ms: %.1f\n", std::max(listMs, boardMs));
  return 0;
}
