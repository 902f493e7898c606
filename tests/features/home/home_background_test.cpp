// The home shell's background work for its user, in virtual time: the
// reminder schedule (debounced, capped, hourly, on a zone change), the
// notifications for chat mentions, and the nickname offer once per profile
// and device.
#include "features/home/home_background.h"
#include "features/account/nickname_dialog.h"
#include "features/home/home_shell.h"
#include "services/reminders.h"
#include "support/scoped_local_zone.h"
#include "ui_harness.h"
#include "widgets/modal_layer.h"

#include <gtest/gtest.h>

#include <QPushButton>

#include <functional>

using platform::RecordingNotificationBackend;
using shell::testing::UiHarness;

namespace {

// Reminder and message times are counted from this moment, at which the shell starts. It is in
// UTC, so a test that changes the local zone does not move it.
const QDateTime kStart(QDate(2026, 3, 10), QTime(9, 0), QTimeZone::utc());

// Task i is due i + 1 hours after kStart, moved by shiftMinutes: with no shift the first is due at
// 10:00, with a shift of 9 at 10:09. The ids do not depend on the shift, so a later list changes
// the same tasks and adds none.
data::Rows<models::Task> tasksWithReminders(int count, int shiftMinutes = 0) {
  data::Rows<models::Task> rows;
  for (int i = 0; i < count; ++i) {
    models::Task t;
    t.id = QStringLiteral("t%1").arg(i);
    t.ownerId = QStringLiteral("u1");
    t.title = QStringLiteral("Задача %1").arg(i);
    t.remindAt = kStart.addSecs(3600 * (i + 1) + 60 * shiftMinutes);
    rows.push_back(std::make_shared<const models::Task>(std::move(t)));
  }
  return rows;
}

// Without a nickname argument the profile has none, which is the state in which the shell offers
// one.
std::shared_ptr<const models::Profile> profile(const QString& id, const QString& name,
                                               std::optional<QString> nickname = std::nullopt) {
  models::Profile p;
  p.id = id;
  p.displayName = name;
  p.nickname = std::move(nickname);
  return std::make_shared<const models::Profile>(std::move(p));
}

// Written a minute after the shell starts, unless told otherwise.
std::shared_ptr<const models::ChatMessage> message(const QString& id, const QString& author,
                                                   QStringList mentions, bool deleted = false,
                                                   QDateTime createdAt = kStart.addSecs(60)) {
  models::ChatMessage m;
  m.id = id;
  m.projectId = QStringLiteral("p1");
  m.authorId = author;
  m.body = QStringLiteral("<b>@ivan</b> глянь & ответь");
  m.mentions = std::move(mentions);
  m.createdAt = createdAt;
  // A deleted message stays in the table as a row with deletedAt set, so the shell has to tell it
  // apart itself.
  if (deleted) m.deletedAt = createdAt;
  return std::make_shared<const models::ChatMessage>(std::move(m));
}

// The backend records other kinds of calls too; only notifications shown at once are wanted here.
std::vector<RecordingNotificationBackend::Call> shown(const UiHarness& h) {
  std::vector<RecordingNotificationBackend::Call> out;
  for (const auto& call : h.notificationBackend->calls()) {
    if (call.kind == RecordingNotificationBackend::Call::show) out.push_back(call);
  }
  return out;
}

// Looks only at the topmost layer. The result is null both when no layer is open and when the top
// one holds something else.
features::NicknameDialog* openDialog(UiHarness& h) {
  widgets::ModalLayer* layer = widgets::ModalLayer::of(h.app.get());
  return layer->count() > 0 ? layer->top()->findChild<features::NicknameDialog*>() : nullptr;
}

}  // namespace

TEST(HomeBackgroundTest, ChangesInABurstScheduleOnceTwoSecondsAfterTheLastAndHourly) {
  UiHarness h({.user = QStringLiteral("u1")});
  h.advance(5000);  // initialised, the first schedule found no task list
  EXPECT_EQ(h.push->starts, 1);
  EXPECT_TRUE(h.push->uploads.empty());

  // Ten lists, 100 ms apart: each comes well within two seconds of the one before and so puts the
  // schedule off again.
  for (int i = 0; i < 10; ++i) {
    h.repo().tasks.add(tasksWithReminders(75, i));
    h.advance(100);
  }
  // The loop has already advanced 100 ms past the last list, so 1899 ms more makes 1999 and the
  // next single millisecond completes the two seconds.
  h.advance(1899);
  EXPECT_TRUE(h.push->uploads.empty());
  h.advance(1);
  ASSERT_EQ(h.push->uploads.size(), 1u);
  // The last burst's list: every reminder uploaded, the first 60 on the desktop.
  EXPECT_EQ(h.push->uploads[0].size(), 75u);
  // The last list was shifted by 9 minutes, so its first reminder is at 10:09; an upload made from
  // any earlier list would show an earlier time.
  EXPECT_EQ(h.push->uploads[0].front().at, kStart.addSecs(3600 + 60 * 9));
  for (int turn = 0; turn < 100; ++turn) h.flush();  // the schedule goes one by one
  EXPECT_EQ(h.notificationBackend->pending().size(), 60u);

  // No list changes during this hour, so the second upload can only come from the hourly run.
  h.advance(3600 * 1000);
  EXPECT_EQ(h.push->uploads.size(), 2u);
}

TEST(HomeBackgroundTest, AnotherZoneReschedules) {
  // Declared before the harness, so the zone is in place when the shell starts and is given up
  // only after the shell is gone.
  ScopedLocalZone zone("Europe/Moscow");
  UiHarness h({.user = QStringLiteral("u1")});
  h.repo().tasks.add(tasksWithReminders(3));
  h.advance(5000);
  ASSERT_EQ(h.push->uploads.size(), 1u);
  // The tasks stay as they were and only the zone changes; the new schedule waits the same two
  // seconds as one caused by a list.
  core::LocalZone::set(QTimeZone("Asia/Tokyo"));
  h.advance(2000);
  EXPECT_EQ(h.push->uploads.size(), 2u);
}

TEST(HomeBackgroundTest, MentionsNotifyOnlyNewMessagesOfOthersThatMentionTheUser) {
  using Rows = data::Rows<models::ChatMessage>;
  // An hour before the shell starts, while messages made with the default time are written a
  // minute after it.
  const QDateTime before = kStart.addSecs(-3600);
  const Rows atStart = {message("m0", "u2", {"u1"}, false, before),
                        message("m1", "u3", {"u1"}, false, before)};
  struct Case {
    const char* name;
    Rows next;
    bool switchLanguage = false;
    int expected = 0;
  };
  // The silent cases each differ in one respect from the one that notifies: the author is the
  // user, the message is deleted, or it mentions somebody else. The case without new messages
  // repeats the starting list.
  const std::vector<Case> cases = {
      {"present at start", atStart},
      {"new from another member", {atStart[0], atStart[1], message("m2", "u2", {"u1"})}, false, 1},
      {"own, from another device", {atStart[0], message("m2", "u1", {"u1"})}},
      {"deleted", {atStart[0], message("m2", "u2", {"u1"}, true)}},
      {"not mentioning", {atStart[0], message("m2", "u2", {"u3"})}},
      {"after a language switch", {atStart[0], message("m2", "u2", {"u1"})}, true, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new harness for every case, so no notification or known message carries over from the one
    // before.
    UiHarness h({.user = QStringLiteral("u1")});
    models::Project p;
    p.id = "p1";
    p.name = "Ремонт";
    h.repo().projects.add({std::make_shared<const models::Project>(std::move(p))});
    h.repo().profiles.add({profile("u1", "Иван", "ivan"), profile("u2", "Анна")});
    h.repo().chatMessages.add(atStart);
    h.flush();
    if (c.switchLanguage) {
      // Switching the language replaces the shell. The one notification expected afterwards shows
      // that the new shell neither repeats m0, known from before, nor doubles up with the old one.
      h.setSetting("app.language", "en");
      h.flush();
      ASSERT_EQ(h.app->language(), l10n::AppLanguage::en);
    }
    h.repo().chatMessages.add(c.next);
    h.flush();
    const auto calls = shown(h);
    ASSERT_EQ(static_cast<int>(calls.size()), c.expected);
    if (c.expected == 0) continue;
    const platform::Notification& n = calls[0].notification;
    // The notification's id is derived from the message's id, and its payload names the project
    // whose chat it belongs to.
    EXPECT_EQ(n.id, services::reminderId(u"m2"));
    EXPECT_EQ(n.payload, "chat:p1");
    EXPECT_EQ(n.title, c.switchLanguage ? QStringLiteral("Анна in “Ремонт”")
                                        : QStringLiteral("Анна в «Ремонт»"));
  }
}

TEST(HomeBackgroundTest, TheNicknameIsOfferedOncePerProfileAndDevice) {
  // The store plays the device's preferences. It outlives the first harness, which ends with the
  // inner block, and is handed to the second as the next start.
  auto store = std::make_shared<platform::MemoryPreferencesStore>();
  {
    UiHarness h({.user = QStringLiteral("u1"),
                 .overrides = {state::prefsProvider.overrideWithValue(
                     std::shared_ptr<platform::PreferencesStore>(store))}});
    h.repo().profiles.add({profile("u1", "Иван")});
    h.flush();
    features::NicknameDialog* dialog = openDialog(h);
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->onboarding());
    // The offer is recorded while the dialog is still open, so it counts as made however the
    // dialog is closed.
    EXPECT_EQ(store->getBool(features::HomeBackgroundWork::nicknameOfferedKey("u1")), true);
    dialog->closeButton()->click();  // "Позже"
    h.flush();
    EXPECT_EQ(openDialog(h), nullptr);
    // The profile changes but still has no nickname; a new version of the row must not bring the
    // offer back.
    h.repo().profiles.add({profile("u1", "Иван Петров")});
    h.flush();
    EXPECT_EQ(openDialog(h), nullptr);
  }
  // The next start on this device offers nothing to that profile.
  UiHarness again({.user = QStringLiteral("u1"),
                   .overrides = {state::prefsProvider.overrideWithValue(
                       std::shared_ptr<platform::PreferencesStore>(store))}});
  again.repo().profiles.add({profile("u1", "Иван")});
  again.flush();
  EXPECT_EQ(openDialog(again), nullptr);
}
