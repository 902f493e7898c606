/*
 * Drives a full program window over seeded demo data to a chosen screen and hands back the widget
 * to look at, or null when the way there breaks off. A caller that walks the table builds one
 * window per look, then alternates an entry's open function with closeScreen(). The openers share
 * that window's state: they set providers and settings, select a home section, start editors as
 * background tasks, and let the event loop settle before they look for the result.
 */
#include "screen_table.h"

#include "data/demo_seed.h"
#include "data/memory_repository.h"
#include "features/about/about_screen.h"
#include "features/account/nickname_dialog.h"
#include "features/calendar/editor/event_editor.h"
#include "features/common/settings_rows.h"
#include "features/home/home_background.h"
#include "features/home/home_sections.h"
#include "features/home/home_shell.h"
#include "features/notes/note_editor.h"
#include "features/projects/project_screen.h"
#include "features/projects/projects_screen.h"
#include "features/settings/appearance_screen.h"
#include "features/settings/settings_screen.h"
#include "features/tasks/task_editor.h"
#include "features/tasks/tasks_screen.h"
#include "platform/async.h"
#include "state/calendar_view_state.h"
#include "state/open_project.h"
#include "state/table_providers.h"
#include "widgets/modal_layer.h"
#include "widgets/navigator.h"

#include <QAction>
#include <QApplication>
#include <QTabWidget>

namespace screens {

namespace {

using shell::testing::UiHarness;

// The harness's own start, so the seed is dated like everything on screen.
const QDateTime kStart(QDate(2026, 3, 10), QTime(9, 0), QTimeZone::utc());

// Work done in flush() can post events whose handlers start more work, so one pass may not be
// enough. The number of rounds is fixed: a chain longer than five would still be running when the
// caller looks.
void settle(UiHarness& h) {
  for (int i = 0; i < 5; ++i) {
    h.flush();
    QApplication::processEvents();
  }
}

// Returns the whole window, not the section's page, so the shell around the section is looked at
// too. Null without a home shell, which calendarIn, tasksAs and settingsRow pass on.
QWidget* section(UiHarness& h, features::HomeSection which) {
  if (!h.app->homeShell()) return nullptr;
  h.app->homeShell()->select(which);
  settle(h);
  return h.app.get();
}

// The mode is set before the section is selected, so the settling in section() covers both
// changes.
QWidget* calendarIn(UiHarness& h, state::CalendarMode mode) {
  h.container->notifier(state::calendarModeProvider).set(mode);
  return section(h, features::calendarSection);
}

// The setting stays in the window for later screens, which is why the task editor and archive
// entries ask for "list" again instead of taking what the matrix entry left.
QWidget* tasksAs(UiHarness& h, const char* view) {
  h.setSetting(QStringLiteral("tasks.view"), models::Json(view));
  return section(h, features::tasksSection);
}

// Callers name T themselves, as it cannot be deduced from a lambda passed for a std::function. The
// returned pointer shares ownership, so the row stays alive while an editor opens on it.
template <typename T>
std::shared_ptr<const T> firstOf(UiHarness& h, const state::TableProvider<T>& rows,
                                 const std::function<bool(const T&)>& wanted) {
  for (const auto& row : h.container->read(rows).valueOrEmpty())
    if (wanted(*row)) return row;
  return nullptr;
}

// The frontmost dialog or sheet; null when none opened.
QWidget* frontmost(UiHarness& h) {
  widgets::ModalLayer* layer = widgets::ModalLayer::of(h.app.get());
  // The layer can exist with nothing on it, so its count is asked as well.
  return layer && layer->count() > 0 ? static_cast<QWidget*>(layer->top()) : nullptr;
}

// The window once a widget of type T shows in it; null when none does.
template <typename T>
QWidget* windowShowing(UiHarness& h, const char* name = nullptr) {
  // isVisible() is false when any ancestor is hidden, so a page that exists but is not on show
  // does not count.
  for (T* each : h.app->findChildren<T*>())
    if (each->isVisible() && (!name || each->objectName() == QLatin1String(name)))
      return h.app.get();
  return nullptr;
}

QWidget* settingsRow(UiHarness& h, const char* row) {
  if (!section(h, features::settingsSection)) return nullptr;
  for (auto* each : h.app->findChildren<features::ListRow*>(QString::fromLatin1(row)))
    if (!each->isHidden()) {
      // Leaves the loop right after the click, since settling may rebuild the page and the
      // remaining pointers in the list may no longer hold.
      each->click();
      settle(h);
      return h.app.get();
    }
  return nullptr;
}

}  // namespace

QString Look::name() const {
  return QStringLiteral("%1_%2_%3")
      .arg(dark ? "dark" : "light", english ? "en" : "ru", width < 600 ? "narrow" : "wide");
}

// Width changes fastest, then language, then theme: light_ru_narrow, light_ru_wide,
// light_en_narrow, and so on to dark_en_wide.
std::vector<Look> looks() {
  std::vector<Look> out;
  for (bool dark : {false, true})
    for (bool english : {false, true})
      for (int width : {400, 1280}) out.push_back({dark, english, width});
  return out;
}

std::unique_ptr<UiHarness> demoWindow(const Look& look) {
  // The repository goes into the harness's options and so must exist before the harness does; it
  // gets a clock made here.
  auto seedClock = std::make_shared<platform::VirtualClock>(kStart);
  auto repository = std::make_shared<data::MemoryRepository>(seedClock);
  auto h = std::make_unique<UiHarness>(UiHarness::Options{
      .user = data::demoUserId,
      .demo = true,
      .size = QSize(look.width, look.width < 600 ? 820 : 800),
      .scheme = look.dark ? platform::ColorSchemePreference::dark
                          : platform::ColorSchemePreference::light,
      .overrides = {state::repositoryFactoryProvider.overrideWithValue(
          [repository](const QString&) {
            // Whatever user id is asked for, the same repository is returned, so changes made in
            // the window survive a second call of the factory.
            return std::shared_ptr<data::AppRepository>(repository);
          })},
  });
  // A Russian look sets nothing and keeps the language the program starts with.
  if (look.english) h->setSetting(QStringLiteral("app.language"), models::Json("en"));
  settle(*h);
  return h;
}

const std::vector<Screen>& screenTable() {
  using state::CalendarMode;
  // Built once and never changed, so callers may keep pointers to its entries for the whole run.
  static const std::vector<Screen> table = {
      {"calendar_month", [](UiHarness& h) { return calendarIn(h, CalendarMode::month); }},
      {"calendar_days", [](UiHarness& h) { return calendarIn(h, CalendarMode::days); }},
      {"calendar_feed", [](UiHarness& h) { return calendarIn(h, CalendarMode::feed); }},
      {"event_editor",
       [](UiHarness& h) -> QWidget* {
         if (!calendarIn(h, CalendarMode::month)) return nullptr;
         // A repeating event, so the editor opens with a recurrence rule to show.
         auto event = firstOf<models::CalendarEvent>(
             h, state::eventsProvider, [](const auto& e) { return e.rrule.has_value(); });
         if (!event) return nullptr;
         // Spawned and not waited for, because the lines below need the editor still open.
         platform::spawn(features::calendar::openEventEditor(h.app.get(), *h.container, *event),
                         QStringLiteral("screens"));
         settle(h);
         return frontmost(h);
       }},
      {"tasks_list", [](UiHarness& h) { return tasksAs(h, "list"); }},
      {"tasks_board", [](UiHarness& h) { return tasksAs(h, "board"); }},
      {"tasks_matrix", [](UiHarness& h) { return tasksAs(h, "matrix"); }},
      {"task_editor",
       [](UiHarness& h) -> QWidget* {
         if (!tasksAs(h, "list")) return nullptr;
         // Skips subtasks and project tasks and wants a due date, so the editor opens on a
         // top-level task with its date filled in.
         auto task = firstOf<models::Task>(h, state::tasksProvider, [](const auto& t) {
           return !t.parentId && !t.projectId && t.dueAt.has_value();
         });
         if (!task) return nullptr;
         platform::spawn(features::tasks::openTaskEditor(h.app.get(), *h.container, *task),
                         QStringLiteral("screens"));
         settle(h);
         return frontmost(h);
       }},
      {"task_archive",
       [](UiHarness& h) -> QWidget* {
         if (!tasksAs(h, "list")) return nullptr;
         auto* screen = h.app->findChild<features::tasks::TasksScreen*>();
         if (!screen) return nullptr;
         // Triggering the action has the effect of choosing it, without first finding the control
         // that offers it.
         screen->archiveAction()->trigger();
         settle(h);
         return windowShowing<QWidget>(h, "taskArchive");
       }},
      {"notes", [](UiHarness& h) { return section(h, features::notesSection); }},
      {"note",
       [](UiHarness& h) -> QWidget* {
         if (!section(h, features::notesSection)) return nullptr;
         auto note = firstOf<models::Note>(h, state::notesProvider,
                                           [](const auto& n) { return n.isPinned; });
         if (!note) return nullptr;
         // The note opens as a page in the navigator and not on the modal layer, so the result is
         // looked for with windowShowing() and not frontmost().
         platform::spawn(features::notes::openNoteEditor(h.app->navigator(), *h.container, *note),
                         QStringLiteral("screens"));
         settle(h);
         return windowShowing<features::notes::NoteEditor>(h);
       }},
      {"projects", [](UiHarness& h) { return section(h, features::projectsSection); }},
      {"project",
       [](UiHarness& h) -> QWidget* {
         if (!section(h, features::projectsSection)) return nullptr;
         auto project =
             firstOf<models::Project>(h, state::projectsProvider, [](const auto&) { return true; });
         if (!project) return nullptr;
         // From inside the navigator, as the projects list opens it.
         features::projects::openProject(h.app->homeShell(), *h.container, project->id);
         settle(h);
         return windowShowing<features::projects::ProjectScreen>(h);
       }},
      {"settings", [](UiHarness& h) { return section(h, features::settingsSection); }},
      {"appearance",
       [](UiHarness& h) {
         // The row's click alone is not taken as success: the appearance screen must also be
         // visible.
         return settingsRow(h, "appearanceRow") ? windowShowing<features::AppearanceScreen>(h)
                                                : nullptr;
       }},
      {"about",
       [](UiHarness& h) {
         return settingsRow(h, "aboutRow") ? windowShowing<features::AboutScreen>(h) : nullptr;
       }},
      {"nickname_dialog",
       [](UiHarness& h) -> QWidget* {
         if (!section(h, features::settingsSection)) return nullptr;
         platform::spawn(features::showNicknameDialog(h.app.get()), QStringLiteral("screens"));
         settle(h);
         return frontmost(h);
       }},
      {"sign_in",
       [](UiHarness& h) -> QWidget* {
         // Signing in as nobody signs the demo user out. closeScreen() does not sign in again, so
         // an entry placed after this one would run signed out.
         h.auth->signIn(std::nullopt);
         settle(h);
         return h.app->loginScreen() ? h.app.get() : nullptr;
       }},
  };
  return table;
}

// Dialogs go first and are settled, so that the tasks waiting on them can finish while the pages
// beneath still exist. The calendar mode and the task view are left as they are.
void closeScreen(UiHarness& h) {
  if (widgets::ModalLayer* layer = widgets::ModalLayer::of(h.app.get())) layer->dismissAll();
  settle(h);
  if (widgets::Navigator* navigator = h.app->navigator()) navigator->clear();
  h.container->notifier(state::openProjectProvider).set(std::nullopt);
  settle(h);
}

}  // namespace screens
