#pragma once
// The five sections of the home shell and the page each one shows.
//
// A feature plugs its screen in with one line: the page of its section's
// entry in the table of sections (home_sections.cpp) makes the screen, e.g.
// for the tasks section
//   [](platform::ProviderContainer& c, QWidget* parent) -> QWidget* {
//     return new TasksScreen(c, parent);
//   },
// The shell builds a page the first time its section is selected, puts it
// under the section's background and keeps it alive while other sections are
// shown.

#include "platform/providers.h"

#include <QString>

#include <span>

class QWidget;

namespace features {

enum HomeSection : int {
  calendarSection = 0,
  tasksSection = 1,
  notesSection = 2,
  projectsSection = 3,
  settingsSection = 4,
};
inline constexpr int kHomeSectionCount = 5;

using SectionPageFactory = QWidget* (*)(platform::ProviderContainer& container, QWidget* parent);

struct HomeSectionInfo {
  const char* label;         // a Russian source text, shown through l10n::tr
  const char* icon;          // the glyph of the destination
  const char* selectedIcon;  // the glyph while it is the selected section
  const char* area;          // the background area of the section's page
  SectionPageFactory page;   // makes the section's page
};

// In section order: calendar, tasks, notes, projects, settings.
std::span<const HomeSectionInfo> homeSections();

// The page of section index (0 to 4), made by the section's factory under
// parent (where it stays: moving a built page restyles every widget in it).
QWidget* makeSectionPage(int index, platform::ProviderContainer& container, QWidget* parent);

// The stand-in of a section whose screen is not there yet: the section's
// icon and label.
QWidget* sectionPlaceholder(int index);

}  // namespace features
