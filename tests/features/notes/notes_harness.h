/*
 * Builds a real window over the demo data and gives the widget tests the steps to drive it. The
 * constructor loads the tables, empties the notes and adds the viewer's project, so each test
 * starts from a known state. From there notes go in through add(), buttons are pressed with
 * click(), widgets are found by name with shown(), and stored() reads the result back from the
 * provider. Repository calls are only started, so settle() has to run before their effect on
 * tables and widgets can be checked.
 */
#pragma once
// A window of the organiser for the notes screens: the demo repository
// without its notes, a second project in which the demo user is a viewer,
// scripted file dialogs, a recording URL opener and virtual time, with a
// navigator filling the window for the editor's page.

#include "../../widgets/kit_harness.h"
#include "data/demo_seed.h"
#include "l10n/l10n.h"
#include "platform/file_dialogs.h"
#include "platform/url_opener.h"
#include "state/table_providers.h"
#include "widgets/modal_layer.h"
#include "widgets/navigator.h"
#include "widgets/theme.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QTest>
#include <QUuid>
#include <QVBoxLayout>

namespace features::notes::testing {

using testing_support::start;

// Listed as the first base of NotesWindow, so the fakes exist when KitHarness's arguments are
// built from them. The concrete types are kept here for scripting and inspection.
struct NotesFacilities {
  std::shared_ptr<platform::ScriptedFileDialogs> dialogs =
      std::make_shared<platform::ScriptedFileDialogs>();
  std::shared_ptr<platform::RecordingUrlOpener> opener =
      std::make_shared<platform::RecordingUrlOpener>();
};

struct NotesWindow : NotesFacilities, widgets::testing::KitHarness {
  explicit NotesWindow(QSize size = {1000, 760})
      : KitHarness(size, {state::fileDialogsProvider.overrideWithValue(
                              std::shared_ptr<platform::FileDialogs>(dialogs)),
                          state::urlOpenerProvider.overrideWithValue(
                              std::shared_ptr<platform::UrlOpener>(opener))}) {
    root = new QWidget;
    navigator = new widgets::Navigator(root, window.get());
    auto* layout = new QVBoxLayout(window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(navigator);
    // The tables must be loaded before the loop below: an unloaded one reads as empty, and no demo
    // note would be deleted.
    container->read(state::notesProvider);
    container->read(state::projectsProvider);
    container->read(state::membersProvider);
    container->read(state::attachmentsProvider);
    settle();
    for (const auto& n : container->read(state::notesProvider).valueOrEmpty()) {
      start(repository->deleteNote(n->id));
    }
    // Another user owns the project, so the demo user's rights in it come from the viewer role set
    // below. The "&" in the name shows whether widgets escape it.
    models::Project viewed;
    viewed.id = viewerProject;
    viewed.ownerId = QStringLiteral("someone");
    viewed.name = QStringLiteral("Чужой & проект");
    start(repository->saveProject(viewed));
    start(repository->setMemberRole(viewerProject, data::demoUserId, models::ProjectRole::viewer));
    settle();
  }

  // Events can start asynchronous work and finished work can post events, so the two are pumped in
  // turn. Six rounds is a fixed bound, not a check that nothing is left.
  void settle() {
    for (int i = 0; i < 6; ++i) {
      QApplication::processEvents();
      flush();
    }
  }
  // The assertions matter because QAbstractButton::click() does nothing on a disabled button and
  // still fires on a hidden one. A failed ASSERT leaves only this function; the calling test
  // carries on.
  void click(QAbstractButton* button) {
    ASSERT_TRUE(button);
    ASSERT_TRUE(button->isVisible() && button->isEnabled()) << button->objectName().toStdString();
    button->click();
    settle();
  }
  // The child of that name that shows (old parts go on a later turn).
  template <typename T = QWidget>
  T* shown(const char* name, QWidget* under = nullptr) const {
    if (!under) under = window.get();
    for (T* w : under->findChildren<T*>(QString::fromLatin1(name))) {
      if (w->isVisible()) return w;
    }
    return nullptr;
  }
  widgets::Route* topDialog() const { return widgets::ModalLayer::of(window.get())->top(); }

  std::optional<models::Note> stored(const QString& id) const {
    for (const auto& n : container->read(state::notesProvider).valueOrEmpty()) {
      if (n->id == id) return *n;
    }
    return std::nullopt;
  }
  // Needs an id, by which the saved note is looked up again. Returns the stored copy, with the
  // stamps the save gave it. Passing a changed copy of a stored note saves the edit.
  models::Note add(models::Note n) {
    if (n.ownerId.isEmpty()) n.ownerId = data::demoUserId;
    start(repository->saveNote(n));
    settle();
    return *stored(n.id);
  }
  // Only builds the value; nothing is saved and no time is set. Without a project the note is a
  // personal one.
  static models::Note note(const char* id, QString title, QString body = {},
                           std::optional<QString> project = std::nullopt) {
    models::Note n;
    n.id = QString::fromLatin1(id);
    n.ownerId = data::demoUserId;
    n.title = std::move(title);
    n.body = std::move(body);
    n.projectId = std::move(project);
    return n;
  }

  // Has to be the id of a project the demo repository already holds.
  const QString homeProject = QStringLiteral("prj-home");
  const QString viewerProject = QStringLiteral("px");
  QWidget* root = nullptr;
  widgets::Navigator* navigator = nullptr;
};

// Animations are switched off before the theme is applied, so the mode is set with that already in
// force.
struct ThemeOn {
  explicit ThemeOn(state::ThemeMode mode) {
    theme.setAnimationsEnabled(false);
    widgets::Theme::Settings settings;
    settings.mode = mode;
    theme.apply(settings);
  }
  widgets::Theme theme;
};

}  // namespace features::notes::testing
