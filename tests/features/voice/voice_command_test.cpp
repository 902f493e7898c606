// The voice command through the container: the sheet, the service's draft
// and the editor it opens; and the voice switch on the tasks screen.

#include "features/voice/voice_command.h"
#include "../voice_harness.h"
#include "features/calendar/calendar_screen.h"
#include "features/calendar/editor/event_editor.h"
#include "features/common/voice_fab.h"
#include "features/notes/note_editor.h"
#include "features/notes/notes_screen.h"
#include "features/tasks/task_editor_sheet.h"
#include "features/tasks/tasks_screen.h"
#include "widgets/navigator.h"

#include <QLabel>
#include <QPointer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <tuple>
#include <vector>

namespace voice_command_test {

namespace {

using voice_testing::VoiceHarness;

// Starts the command and returns while it is still running; after the flush the sheet should be
// open. The flag turns true when the command ends. It is shared because the running coroutine
// keeps its own copy, so a test may drop the returned pointer. Without a context the root view
// serves as one.
std::shared_ptr<bool> command(VoiceHarness& v, models::VoiceKind kind, QWidget* context = nullptr,
                              std::optional<QString> projectId = std::nullopt) {
  auto done = std::make_shared<bool>(false);
  QCoro::Task<void> running = features::voice::runVoiceCommand(
      context ? context : v.root(), v.container(), kind, std::move(projectId));
  voice_testing::keepVoid(std::move(running), done);
  v.h->flush();
  return done;
}

// Says the words into the open sheet and lets the service answer.
void say(VoiceHarness& v, const QString& words) {
  // The flush lets the sheet take in the words before Done is clicked, and the 200 afterwards
  // covers the service's answer. The same steps serve dictation in the note editor. A failed
  // ASSERT leaves this helper, not the test that called it.
  ASSERT_NE(v.sheet(), nullptr);
  v.backend->hear(words);
  v.h->flush();
  v.click(v.sheet()->doneButton());
  v.h->advance(200);
}

// Searches the whole root view, so it finds an editor whether it opens as a sheet or as a page.
// Null means none is open, which several tests expect.
template <typename T>
T* openEditor(VoiceHarness& v) {
  for (T* each : v.h->app->findChildren<T*>()) {
    if (!each->isHidden()) return each;
  }
  return nullptr;
}

// The owner is "u1", the user that the harness signs in when the demo is off.
std::shared_ptr<const models::Project> project(const char* id, const char* name) {
  models::Project p;
  p.id = QString::fromUtf8(id);
  p.ownerId = QStringLiteral("u1");
  p.name = QString::fromUtf8(name);
  return std::make_shared<const models::Project>(std::move(p));
}

// readOnly matters to the hints: a calendar that cannot be written to must not be offered to the
// speech backend.
std::shared_ptr<const models::CalendarInfo> calendar(const char* id, const char* name,
                                                     bool readOnly) {
  models::CalendarInfo c;
  c.id = QString::fromUtf8(id);
  c.ownerId = QStringLiteral("u1");
  c.name = QString::fromUtf8(name);
  c.isReadonly = readOnly;
  return std::make_shared<const models::CalendarInfo>(std::move(c));
}

TEST(VoiceCommand, TheDemoDraftOpensAnUnsavedTask) {
  VoiceHarness v({.demo = true});
  auto done = command(v, models::VoiceKind::task);
  ASSERT_NE(v.sheet(), nullptr);
  // The demo's projects are the hints.
  ASSERT_EQ(v.backend->listens.size(), 1u);
  EXPECT_FALSE(v.backend->listens[0].phrases.isEmpty());
  // The example sentence must name one of the demo's own projects, not a fixed sample.
  EXPECT_NE(v.sheet()->exampleLabel()->text().indexOf(QStringLiteral("Семейный")), -1);
  // The spaces around the words are deliberate: the title checked below must come out without
  // them.
  say(v, QStringLiteral(" Купить хлеб "));
  auto* editor = openEditor<features::tasks::TaskEditor>(v);
  ASSERT_NE(editor, nullptr);
  EXPECT_TRUE(editor->isNew());
  EXPECT_EQ(editor->workingCopy().title, QStringLiteral("Купить хлеб"));
  // A draft has no creation time: it is open for editing but has not been stored yet.
  EXPECT_FALSE(editor->workingCopy().createdAt.has_value());
  EXPECT_FALSE(*done) << "the command lasts until the editor closes";
  // Closing the editor is what lets the waiting command finish, so the flag is true after the
  // flush.
  widgets::ModalLayer::of(v.root())->dismissAll();
  v.h->flush();
  EXPECT_TRUE(*done);
}

TEST(VoiceCommand, ANoteDraftOpensInTheNoteEditorWhereDictationInserts) {
  VoiceHarness v({.demo = true});
  // The note editor is a page: the command runs from a screen on a navigator.
  auto* screen = new QWidget;
  auto* navigator = new widgets::Navigator(screen, v.root());
  navigator->resize(800, 600);
  navigator->show();
  // Passes the page as the context in place of the root, so that the command can reach the
  // navigator around it.
  auto done = command(v, models::VoiceKind::note, screen);
  say(v, QStringLiteral("Список покупок"));
  auto* editor = openEditor<features::notes::NoteEditor>(v);
  ASSERT_NE(editor, nullptr);
  EXPECT_FALSE(editor->session().saved());
  EXPECT_FALSE(editor->session().note().createdAt.has_value());
  QToolButton* dictation = editor->toolbar()->button(QStringLiteral("Диктовка"));
  ASSERT_NE(dictation, nullptr);
  v.click(dictation);
  // The first listen was the command's own; the second comes from the dictation button and must
  // use the dictation mode.
  ASSERT_EQ(v.backend->listens.size(), 2u);
  EXPECT_EQ(v.backend->listens[1].mode, platform::SpeechListenMode::dictation);
  say(v, QStringLiteral("молоко и хлеб"));
  // Case is ignored, so a capital letter put in on insertion does not fail the test.
  EXPECT_TRUE(editor->current().body.contains(QStringLiteral("молоко и хлеб"), Qt::CaseInsensitive))
      << editor->current().body.toStdString();
  widgets::ModalLayer::of(v.root())->dismissAll();
  v.h->flush();
}

TEST(VoiceCommand, HintsTimeZoneAndTheKindGoToTheirPlaces) {
  VoiceHarness v;
  v.h->repo().projects.add({project("p1", "Дача"), project("p2", "Работа")});
  v.h->repo().calendars.add({calendar("c1", "Личный", false), calendar("c2", "Праздники", true),
                             calendar("c3", "Семья", false)});
  // Lets the added rows reach the providers before the command collects its hints from them.
  v.h->flush();
  // The draft names a calendar but no project and no times, so the project must come from the
  // caller and the start and end must be made up.
  models::VoiceDraft draft;
  draft.kind = models::VoiceKind::event;
  draft.title = QStringLiteral("Встреча");
  draft.calendarId = QStringLiteral("c3");
  v.h->repo().voiceDraft = draft;
  command(v, models::VoiceKind::event, nullptr, QStringLiteral("p2"));
  ASSERT_EQ(v.backend->listens.size(), 1u);
  // Projects come first, then calendars, each in the order they were added. "Праздники" is missing
  // because it is read-only.
  EXPECT_EQ(v.backend->listens[0].phrases, QStringList({"Дача", "Работа", "Личный", "Семья"}));
  EXPECT_NE(v.sheet()->exampleLabel()->text().indexOf(QStringLiteral("Сколково")), -1);
  say(v, QStringLiteral("встреча завтра"));
  ASSERT_EQ(v.h->repo().voiceRequests.size(), 1u);
  EXPECT_EQ(v.h->repo().voiceRequests[0].text, QStringLiteral("встреча завтра"));
  // The kind the user asked for travels as a preference; the kind of the editor follows from the
  // draft that comes back.
  EXPECT_EQ(v.h->repo().voiceRequests[0].prefer, models::VoiceKind::event);
  // The zone comes from the fixed device name in the harness, not from the machine that runs the
  // test.
  EXPECT_EQ(v.h->repo().voiceRequests[0].timeZone, QStringLiteral("Europe/Moscow"));
  auto* editor = openEditor<features::calendar::EventEditor>(v);
  ASSERT_NE(editor, nullptr);
  EXPECT_TRUE(editor->isNew());
  EXPECT_EQ(editor->working().title, QStringLiteral("Встреча"));
  EXPECT_EQ(editor->working().calendarId, QStringLiteral("c3"));
  // The draft left the project empty, so the "p2" given to command() fills it.
  EXPECT_EQ(editor->working().projectId, QStringLiteral("p2"));
  // Neither time was spoken, yet the event must not be empty or run backwards.
  EXPECT_GT(editor->working().endsAt, editor->working().startsAt);
}

TEST(VoiceCommand, WhatTheServiceCannotTurnIntoADraftIsOneMessage) {
  // kind, message, warnings and failure are what the service gives back; shown and opens are what
  // the user gets. Warnings still open the editor, while an unknown kind or a failure does not.
  struct Case {
    const char* name;
    models::VoiceKind kind;
    std::optional<QString> message;
    QStringList warnings;
    std::optional<QString> failure;
    QString shown;
    bool opens;
  };
  // An unknown kind shows the service's message, or a standard text if there is none. Markup in
  // that message comes through unchanged. Two warnings become one line, joined by a full stop and
  // a space, and a failure loses its "Exception: " prefix.
  const std::vector<Case> cases = {
      {"unknown, no message",
       models::VoiceKind::unknown,
       std::nullopt,
       {},
       std::nullopt,
       "Не понял, что добавить. Попробуйте сказать иначе",
       false},
      {"unknown, message",
       models::VoiceKind::unknown,
       "Назовите <i>время</i>",
       {},
       std::nullopt,
       "Назовите <i>время</i>",
       false},
      {"warnings",
       models::VoiceKind::task,
       std::nullopt,
       {"Проект не найден", "Время прошло"},
       std::nullopt,
       "Проект не найден. Время прошло",
       true},
      {"failure",
       models::VoiceKind::task,
       std::nullopt,
       {},
       "Exception: Нет связи с сервером",
       "Нет связи с сервером",
       false},
  };
  for (const Case& c : cases) {
    VoiceHarness v;
    models::VoiceDraft draft;
    draft.kind = c.kind;
    draft.title = QStringLiteral("Отчёт");
    draft.message = c.message;
    draft.warnings = c.warnings;
    v.h->repo().voiceDraft = draft;
    v.h->repo().voiceFailure = c.failure;
    // The user asks for a task in every case; what differs is the answer scripted above.
    command(v, models::VoiceKind::task);
    say(v, QStringLiteral("отчёт"));
    EXPECT_EQ(v.message(), c.shown) << c.name;
    EXPECT_EQ(openEditor<features::tasks::TaskEditor>(v) != nullptr, c.opens) << c.name;
    // Closes the editor that the warnings case leaves open, so its command can end before the
    // harness goes.
    widgets::ModalLayer::of(v.root())->dismissAll();
    v.h->flush();
  }
}

TEST(VoiceCommand, EndsQuietlyWhenTheScreenGoes) {
  VoiceHarness v;
  models::VoiceDraft draft;
  draft.kind = models::VoiceKind::task;
  draft.title = QStringLiteral("Отчёт");
  v.h->repo().voiceDraft = draft;
  // This widget is the command's context. It can be deleted alone while the root view and its
  // message host live on to be checked.
  auto* screen = new QWidget(v.root());
  screen->show();
  auto done = command(v, models::VoiceKind::task, screen);
  v.backend->hear(QStringLiteral("отчёт"));
  v.h->flush();
  // click() flushes but does not move the clock, so the request is out and the answer has not yet
  // come.
  v.click(v.sheet()->doneButton());
  // The answer is on its way when the screen goes.
  delete screen;
  // Longer than the 200 that say() waits, so the late answer has time to arrive and be ignored.
  v.h->advance(500);
  EXPECT_EQ(openEditor<features::tasks::TaskEditor>(v), nullptr);
  EXPECT_EQ(v.message(), QString());

  // Nothing heard: nothing is asked.
  auto silent = command(v, models::VoiceKind::task);
  v.click(v.sheet()->cancelButton());
  EXPECT_TRUE(*silent);
  // The one request is from the first command; the cancelled one has added none.
  EXPECT_EQ(v.h->repo().voiceRequests.size(), 1u);
}

TEST(VoiceSwitch, OffTakesNoSpaceAndOnRunsTheCommand) {
  for (bool on : {false, true}) {
    VoiceHarness v({.voiceSwitch = on});
    auto* screen = new features::tasks::TasksScreen(v.container(), v.root());
    screen->resize(800, 600);
    screen->show();
    v.h->flush();
    features::common::VoiceFab* fab = screen->voiceFab();
    ASSERT_NE(fab, nullptr);
    EXPECT_EQ(fab->objectName(), QStringLiteral("tasks-voice-fab"));
    QWidget* column = fab->parentWidget();
    ASSERT_NE(column, nullptr);
    if (!on) {
      EXPECT_TRUE(fab->isHidden());
      // With the switch off the column is exactly as high as the main button: the hidden voice
      // button leaves no gap or spacing behind.
      EXPECT_EQ(column->height(), screen->newTaskButton()->height());
      // Deleted by hand, so the screen goes before the harness whose container it was given.
      delete screen;
      continue;
    }
    EXPECT_FALSE(fab->isHidden());
    EXPECT_EQ(fab->button()->accessibleName(), QStringLiteral("Добавить голосом"));
    EXPECT_GT(column->height(), screen->newTaskButton()->height());
    // The voice button sits above the main one and must not overlap it.
    EXPECT_LE(fab->geometry().bottom(), screen->newTaskButton()->geometry().top());
    v.click(fab->button());
    ASSERT_NE(v.sheet(), nullptr);
    EXPECT_EQ(v.backend->listens.size(), 1u);
    widgets::ModalLayer::of(v.root())->dismissAll();
    v.h->flush();
    delete screen;
  }
  // The calendar and notes screens carry theirs above their main buttons.
  for (bool on : {false, true}) {
    VoiceHarness v({.voiceSwitch = on});
    auto* calendar = new features::calendar::CalendarScreen(v.container(), false, v.root());
    auto* notes = new features::notes::NotesScreen(v.container(), v.root());
    // One row for each screen, with its voice button, its main button and the name expected, so a
    // single loop checks both.
    const std::vector<std::tuple<QWidget*, features::common::VoiceFab*, QWidget*, QString>> screens{
        {calendar, calendar->voiceFab(), calendar->newEventButton(),
         QStringLiteral("calendar-voice-fab")},
        {notes, notes->voiceFab(), notes->newNoteButton(), QStringLiteral("notes-voice-fab")}};
    for (const auto& [screen, fab, main, tag] : screens) {
      screen->resize(800, 600);
      screen->show();
      v.h->flush();
      ASSERT_NE(fab, nullptr) << tag.toStdString();
      EXPECT_EQ(fab->objectName(), tag);
      EXPECT_EQ(fab->isHidden(), !on) << tag.toStdString();
      if (on) {
        // Both points are mapped to the screen, so the check does not depend on which parent each
        // button has. The lower edge of the voice button may touch the top of the main one but not
        // pass it.
        EXPECT_LE(fab->mapTo(screen, QPoint(0, fab->height())).y(),
                  main->mapTo(screen, QPoint(0, 0)).y())
            << tag.toStdString();
      }
    }
    delete calendar;
    delete notes;
  }
  // A screen without a main button shows no voice button either.
  VoiceHarness v;
  // The guarded pointer turns null when the widget is deleted. That shows that withVoiceFab()
  // disposes of the voice button when there is no main button to join it to.
  QPointer<QWidget> voice = new QWidget;
  EXPECT_EQ(features::common::withVoiceFab(nullptr, voice), nullptr);
  EXPECT_TRUE(voice.isNull());
}

}  // namespace

}  // namespace voice_command_test
