/*
 * Ties each section index to a label, icons, a background area and a captureless lambda that makes
 * its page. Callers read the table through homeSections() or have makeSectionPage() run one row's
 * factory, so the table is the one place here that picks a screen class. No page is built until a
 * factory is called, and a section's index is simply its row's position.
 */
#include "features/home/home_sections.h"

#include "features/calendar/calendar_screen.h"
#include "features/notes/notes_screen.h"
#include "features/projects/projects_screen.h"
#include "features/settings/settings_screen.h"
#include "features/tasks/tasks_screen.h"
#include "l10n/l10n.h"
#include "widgets/empty_state.h"

#include <iterator>

namespace features {

namespace {

// The sections in section order, each with the page it shows. A feature
// replaces its page.
constexpr HomeSectionInfo kSections[] = {
    {"Календарь", "calendar_today", "calendar_month", "calendar",
     // the user's own calendar (not inside a project)
     [](platform::ProviderContainer& c, QWidget* parent) -> QWidget* {
       return new calendar::CalendarScreen(c, false, parent);
     }},
    {"Задачи", "task_alt", "check_circle", "tasks",
     [](platform::ProviderContainer& c, QWidget* parent) -> QWidget* {
       return new tasks::TasksScreen(c, parent);
     }},
    {"Заметки", "note", "sticky_note_2", "notes",
     [](platform::ProviderContainer& c, QWidget* parent) -> QWidget* {
       return new notes::NotesScreen(c, parent);
     }},
    // the list, or the open project on medium and expanded windows
    {"Проекты", "folder_open", "folder_shared", "projects",
     [](platform::ProviderContainer& c, QWidget* parent) -> QWidget* {
       return new projects::ProjectsScreen(c, parent);
     }},
    {"Настройки", "settings", "settings", "settings",
     [](platform::ProviderContainer& c, QWidget* parent) -> QWidget* {
       return new SettingsScreen(c, parent);
     }},
};
// Catches a row added or removed without changing the count. It can't notice two rows swapped, so
// the order must be kept equal to HomeSection by hand.
static_assert(std::size(kSections) == kHomeSectionCount);

}  // namespace

std::span<const HomeSectionInfo> homeSections() { return kSections; }

QWidget* makeSectionPage(int index, platform::ProviderContainer& container, QWidget* parent) {
  // The index isn't checked here: HomeShell clamps the stored one, and select() turns away
  // anything outside 0 to 4 before a page is made.
  return kSections[index].page(container, parent);
}

QWidget* sectionPlaceholder(int index) {
  const HomeSectionInfo& section = kSections[index];
  auto* page =
      new widgets::EmptyState(QString::fromLatin1(section.selectedIcon), l10n::tr(section.label));
  page->setObjectName(QStringLiteral("sectionPlaceholder"));
  return page;
}

}  // namespace features
