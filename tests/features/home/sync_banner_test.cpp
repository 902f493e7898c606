// The sync banner above the navigator, in virtual time: what it shows for
// sequences of sync statuses, what signing out ends, and the messages of
// rejected changes.
#include "features/home/sync_banner.h"
#include "layout_check.h"
#include "ui_harness.h"
#include "widgets/message_host.h"
#include "widgets/navigator.h"

#include <gtest/gtest.h>
#include <QCursor>

using features::SyncBanner;
using shell::testing::UiHarness;

namespace {

const QString kOffline = "Нет сети — изменения сохранятся и отправятся позже";
const QString kSending = "Отправка изменений…";
const QString kFailing = "Синхронизация не удаётся. Ошибка сервера (500)";
const core::ErrorReason kServerError{core::ErrorKind::ServerStatus, {{"code", 500}}};
const QString kDiskFull =
    "Не удаётся сохранить изменения на диск: No space left on device. Они не потеряны, пока "
    "программа открыта";

const QString kCopyOwed =
    "Не удаётся сохранить на диск копию данных для работы без сети: No space left on device. "
    "Ваши изменения не потеряны";

SyncBanner* bannerOf(UiHarness& h) { return h.app->findChild<SyncBanner*>(); }

}  // namespace

TEST(SyncBannerTest, StatusSequences) {
  struct Step {
    std::optional<data::SyncStatus> status;  // nothing: only time passes
    qint64 advanceMs;
    QString text;  // empty: no bar
    QString pill;
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
  };
  const std::vector<Case> cases = {
      {"offline, nothing unsent", {{data::SyncStatus{false, 0}, 0, kOffline, ""}}},
      {"offline, two unsent", {{data::SyncStatus{false, 2}, 0, kOffline, "Не отправлено: 2"}}},
      {"online, pending for 3 s",
       {{data::SyncStatus{true, 1}, 2999, "", ""},
        {std::nullopt, 1, kSending, "Не отправлено: 1"},
        {data::SyncStatus{true, 2}, 5000, kSending, "Не отправлено: 2"},
        {data::SyncStatus{true, 0}, 0, "", ""}}},
      {"sent within 3 s",
       {{data::SyncStatus{true, 1}, 2000, "", ""}, {data::SyncStatus{true, 0}, 5000, "", ""}}},
      {"back online with 5",
       {{data::SyncStatus{false, 5}, 0, kOffline, "Не отправлено: 5"},
        {data::SyncStatus{true, 5}, 2999, "", ""},
        {std::nullopt, 1, kSending, "Не отправлено: 5"}}},
      // Changes that live in memory only are said at once, before the network,
      // and the bar goes with the first write the disk takes.
      {"the disk refuses a write, then takes one",
       {{data::SyncStatus{true, 2, "No space left on device"}, 0, kDiskFull, "Не отправлено: 2"},
        {data::SyncStatus{false, 2, "No space left on device"}, 0, kDiskFull, "Не отправлено: 2"},
        {data::SyncStatus{false, 2}, 0, kOffline, "Не отправлено: 2"},
        {data::SyncStatus{true, 0, "No space left on device"}, 0, kDiskFull, ""},
        {data::SyncStatus{true, 0}, 0, "", ""}}},
      // The changes reach the disk before the offline copy does: the bar says
      // what is still owed, and goes once that is written too.
      {"the offline copy is owed after the changes are written",
       {{data::SyncStatus{false, 1, "No space left on device"}, 0, kDiskFull, "Не отправлено: 1"},
        {data::SyncStatus{false, 1, "No space left on device", std::nullopt,
                          data::SyncStatus::Owed::snapshot},
         0, kCopyOwed, "Не отправлено: 1"},
        {data::SyncStatus{false, 1}, 0, kOffline, "Не отправлено: 1"}}},
      // The server answers, but its changes do not come through: said at once,
      // after a missing network, and gone with the first pull that works.
      {"sync fails, then goes through",
       {{data::SyncStatus{true, 0, "", kServerError}, 0, kFailing, ""},
        {data::SyncStatus{false, 1, "", kServerError}, 0, kOffline, "Не отправлено: 1"},
        {data::SyncStatus{true, 1, "", kServerError}, 0, kFailing, "Не отправлено: 1"},
        {data::SyncStatus{true, 0}, 0, "", ""}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UiHarness h({.user = QStringLiteral("u1")});
    SyncBanner* banner = bannerOf(h);
    ASSERT_NE(banner, nullptr);
    EXPECT_FALSE(banner->shown());
    int i = 0;
    for (const Step& step : c.steps) {
      SCOPED_TRACE(i++);
      if (step.status) h.repo().syncStatus.add(*step.status);
      h.advance(step.advanceMs);
      EXPECT_EQ(banner->shown(), !step.text.isEmpty());
      EXPECT_EQ(banner->text(), step.text);
      EXPECT_EQ(banner->pillText(), step.pill);
      EXPECT_EQ(banner->height() > 0, !step.text.isEmpty());
    }
  }
}

TEST(SyncBannerTest, SigningOutEndsTheStretchOfUnsentChanges) {
  UiHarness h({.user = QStringLiteral("u1")});
  SyncBanner* banner = bannerOf(h);
  h.repo().syncStatus.add({true, 3});
  h.advance(1000);
  h.auth->signIn(std::nullopt);
  h.flush();
  h.advance(5000);
  EXPECT_FALSE(banner->shown());
  // Signed out, nothing shows whatever the last repository said.
  h.made.back()->syncStatus.add({false, 4});
  h.flush();
  EXPECT_FALSE(banner->shown());

  h.auth->signIn(QStringLiteral("u2"));
  h.flush();
  h.repo().syncStatus.add({true, 2});
  h.flush();
  EXPECT_FALSE(banner->shown());  // the first user's timer set nothing
  h.advance(3000);
  EXPECT_EQ(banner->text(), kSending);
}

TEST(SyncBannerTest, ARejectedChangeShowsOneMessage) {
  UiHarness h({.user = QStringLiteral("u1")});
  h.flush();
  h.repo().syncErrors.add({data::SyncError::Kind::changeNotSaved, data::RecordKind::task,
                           "<b>x</b>", core::textReason("нет доступа")});
  h.flush();
  EXPECT_EQ(h.app->messageHost()->text(), "Изменение задачи «<b>x</b>» не сохранено: нет доступа");
  EXPECT_FALSE(bannerOf(h)->shown());
}

// The repository's text is the same for every rejection with the same server
// error: each one is still a change the user lost, so each one is shown.
TEST(SyncBannerTest, TwoEqualRejectionsInARowShowTwoMessages) {
  UiHarness h({.user = QStringLiteral("u1")});
  h.flush();
  const QString text = "Изменение не сохранено: нет доступа";
  const data::SyncError refused{data::SyncError::Kind::changeNotSaved, data::RecordKind::other, "",
                                core::textReason("нет доступа")};
  h.repo().syncErrors.add(refused);
  h.flush();
  EXPECT_EQ(h.app->messageHost()->text(), text);
  h.advance(widgets::MessageHost::kShowMs + 1000);
  ASSERT_FALSE(h.app->messageHost()->isShowing());
  h.repo().syncErrors.add(refused);
  h.flush();
  EXPECT_EQ(h.app->messageHost()->text(), text);
}

// Every bar with its pill fits a narrow and a wide window, in both themes
// and languages.
TEST(SyncBannerTest, BothBarsAreSoundNarrowAndWideInBothThemesAndLanguages) {
  for (auto scheme :
       {platform::ColorSchemePreference::light, platform::ColorSchemePreference::dark})
    for (bool english : {false, true})
      for (int width : {360, 900}) {
        SCOPED_TRACE(QStringLiteral("%1 px, %2, %3")
                         .arg(width)
                         .arg(scheme == platform::ColorSchemePreference::dark ? "dark" : "light")
                         .arg(english ? "English" : "Russian")
                         .toStdString());
        UiHarness h({.user = QStringLiteral("u1"), .size = QSize(width, 600), .scheme = scheme});
        if (english) h.setSetting("app.language", models::Json("en"));
        h.flush();
        h.repo().syncStatus.add({false, 2});
        h.flush();
        ASSERT_TRUE(bannerOf(h)->shown());
        testing_layout::expectSound(bannerOf(h), QStringLiteral("offline"));
        h.repo().syncStatus.add({true, 2});
        h.advance(3000);
        ASSERT_TRUE(bannerOf(h)->shown());
        testing_layout::expectSound(bannerOf(h), QStringLiteral("sending"));
        h.repo().syncStatus.add({true, 2, "No space left on device"});
        h.flush();
        ASSERT_TRUE(bannerOf(h)->shown());
        testing_layout::expectSound(bannerOf(h), QStringLiteral("disk"));
        if (english) {
          EXPECT_EQ(bannerOf(h)->text(),
                    "Cannot save the changes to disk: No space left on device. They are not lost "
                    "while the program is open");
        }
        h.repo().syncStatus.add(
            {true, 2, "", core::ErrorReason{core::ErrorKind::UnreadableAnswer, {}}});
        h.flush();
        ASSERT_TRUE(bannerOf(h)->shown());
        testing_layout::expectSound(bannerOf(h), QStringLiteral("failing"));
        if (english) {
          EXPECT_EQ(bannerOf(h)->text(),
                    "Sync is failing. The server sent an answer that couldn’t be read");
        }
      }
}

// The bar comes over the page's top at once; the page moves down to make its
// room only once the pointer is off it, so a click aimed at a control under
// the pointer never meets another one. Hidden, the bar is hidden to
// assistive tools too.
TEST(SyncBannerTest, ThePageKeepsItsPlaceUnderThePointer) {
  UiHarness h({.user = QStringLiteral("u1")});
  SyncBanner* banner = bannerOf(h);
  QWidget* page = h.app->navigator();
  const auto pageTop = [&] { return page->mapTo(h.app.get(), QPoint(0, 0)).y(); };
  const int top = pageTop();
  EXPECT_FALSE(banner->isVisible());
  EXPECT_FALSE(banner->bar()->isVisible());

  const QPoint onPage = page->mapToGlobal(page->rect().center());
  QCursor::setPos(onPage);
  h.repo().syncStatus.add({false, 1});
  h.flush();
  ASSERT_TRUE(banner->shown());
  EXPECT_TRUE(banner->bar()->isVisible());
  EXPECT_EQ(banner->mapTo(h.app.get(), QPoint(0, 0)).y(), top);  // over the page's top
  EXPECT_GT(banner->height(), 0);
  h.advance(2000);
  EXPECT_EQ(pageTop(), top);

  // The pointer leaves the window: the room follows.
  QCursor::setPos(h.app->mapToGlobal(QPoint(-50, -50)));
  h.advance(SyncBanner::pointerCheckMs);
  EXPECT_EQ(pageTop(), top + banner->height());

  // Back on the page, the bar goes at once and its room waits.
  QCursor::setPos(onPage);
  const int shifted = pageTop();
  h.repo().syncStatus.add({true, 0});
  h.flush();
  EXPECT_FALSE(banner->shown());
  EXPECT_FALSE(banner->isVisible());
  h.advance(2000);
  EXPECT_EQ(pageTop(), shifted);

  // Out of the window, the page takes the room back.
  QCursor::setPos(h.app->mapToGlobal(QPoint(-50, -50)));
  h.advance(SyncBanner::pointerCheckMs);
  EXPECT_EQ(pageTop(), top);
}
