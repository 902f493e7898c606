#pragma once
// A root view over the demo's data for the screen tests of the kit, with
// the ways into the screens and editors the tests visit.

#include "data/memory_repository.h"
#include "features/calendar/editor/event_editor.h"
#include "features/home/home_navigation.h"
#include "features/home/home_sections.h"
#include "features/home/home_shell.h"
#include "features/notes/note_editor.h"
#include "features/projects/projects_screen.h"
#include "features/settings/appearance_screen.h"
#include "features/tasks/task_editor.h"
#include "platform/async.h"
#include "state/appearance.h"
#include "state/table_providers.h"
#include "ui_harness.h"
#include "widgets/modal_layer.h"
#include "widgets/navigator.h"

#include <gtest/gtest.h>

#include <QImage>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace shell::testing {

using state::Appearance;

// A root view over the demo's data, opened on the given appearance as if it
// had been stored before the start (pictures by area included).
struct Session {
  explicit Session(Appearance appearance, QSize size = QSize(1200, 800),
                   const std::map<QString, QByteArray>& pictures = {}) {
    auto prefs = std::make_shared<platform::MemoryPreferencesStore>();
    for (const auto& [area, bytes] : pictures) {
      prefs->setString(QStringLiteral("appearance.image.") + area,
                       QString::fromLatin1(bytes.toBase64()));
      prefs->setString(QStringLiteral("appearance.imagever.") + area, QStringLiteral("v1"));
      appearance.imageVersions[area] = QStringLiteral("v1");
    }
    const models::Json stored = {{"appearance", appearance.toJson()}};
    prefs->setString(QStringLiteral("settings.v1"), QString::fromStdString(stored.dump()));
    auto clock = std::make_shared<platform::VirtualClock>(
        QDateTime(QDate(2026, 3, 10), QTime(9, 0), QTimeZone::utc()));
    demo = std::make_shared<data::MemoryRepository>(clock);
    UiHarness::Options options;
    options.user = QStringLiteral("demo-user");
    options.demo = true;
    options.size = size;
    options.overrides.push_back(state::prefsProvider.overrideWithValue(prefs));
    options.overrides.push_back(
        state::repositoryFactoryProvider.overrideWithValue([repository = demo](const QString&) {
          return std::shared_ptr<data::AppRepository>(repository);
        }));
    h = std::make_unique<UiHarness>(std::move(options));
    h->advance(1000);
  }

  features::HomeShell& shell() { return *h->app->homeShell(); }
  void select(int section) {
    shell().select(section);
    h->flush();
  }
  void change(const Appearance& appearance) {
    h->setSetting(QStringLiteral("appearance"), appearance.toJson());
    h->flush();
  }
  // The appearance page pushed over the settings section.
  void openAppearancePage() {
    select(features::settingsSection);
    widgets::Navigator::of(&shell())->open(new features::AppearanceScreen(*h->container));
    h->flush();
  }
  // The task editor in edit mode (or in view mode) on the demo's task of that
  // title, by default its first task.
  void openTaskEditor(bool edit = true, const QString& title = {}) {
    const auto tasks = h->container->read(state::tasksProvider).valueOrEmpty();
    const auto found = std::find_if(tasks.begin(), tasks.end(), [&](const auto& task) {
      return title.isEmpty() || task->title == title;
    });
    ASSERT_NE(found, tasks.end()) << title.toStdString();
    platform::spawn(features::tasks::openTaskEditor(&shell(), *h->container, **found, edit),
                    QStringLiteral("test.editor"));
    h->flush();
  }
  void openEventEditor() {
    platform::spawn(features::calendar::openEventEditor(
                        &shell(), *h->container,
                        features::calendar::newEvent(*h->container, h->clock->now().addDays(1))),
                    QStringLiteral("test.event"));
    h->flush();
  }
  // The note editor on the demo's first note, from the notes section.
  void openNoteEditor() {
    select(features::notesSection);
    const auto notes = h->container->read(state::notesProvider).valueOrEmpty();
    ASSERT_FALSE(notes.empty());
    platform::spawn(features::notes::openNoteEditor(&shell(), *h->container, *notes.front()),
                    QStringLiteral("test.note"));
  }
  // The demo's first project, from the projects section.
  void openFirstProject() {
    select(features::projectsSection);
    const auto projects = h->container->read(state::projectsProvider).valueOrEmpty();
    ASSERT_FALSE(projects.empty());
    features::projects::openProject(&shell(), *h->container, projects.front()->id);
    h->flush();
  }
  void openProjectEditor() {
    const auto projects = h->container->read(state::projectsProvider).valueOrEmpty();
    ASSERT_FALSE(projects.empty());
    platform::spawn(
        features::projects::editProject(&shell(), h->container.get(), *projects.front()),
        QStringLiteral("test.project"));
    h->flush();
  }
  void push(QWidget* page) {
    widgets::Navigator::of(&shell())->open(page);
    h->flush();
  }
  void closeDialogs() {
    widgets::ModalLayer::of(h->app.get())->dismissAll();
    h->advance(500);
  }
  QImage grab() {
    h->flush();
    return h->app->grab().toImage();
  }
  template <typename T>
  std::vector<T*> visible() {
    std::vector<T*> found;
    for (T* w : h->app->findChildren<T*>()) {
      if (w->isVisibleTo(h->app.get()) && !w->size().isEmpty()) found.push_back(w);
    }
    return found;
  }

  std::shared_ptr<data::MemoryRepository> demo;
  std::unique_ptr<UiHarness> h;
};

inline Appearance with(std::function<void(Appearance&)> edit) {
  Appearance a;
  edit(a);
  return a;
}

}  // namespace shell::testing
