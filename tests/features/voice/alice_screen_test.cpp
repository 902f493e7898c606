// The Alice screen over the demo repository and scripted statuses: its three
// states, the status card, unlinking, the two settings and the English line.

#include "features/voice/alice_screen.h"
#include "../voice_harness.h"
#include "features/common/settings_rows.h"
#include "l10n/l10n.h"
#include "layout_check.h"
#include "state/alice_providers.h"
#include "state/settings_notifier.h"
#include "support/scoped_local_zone.h"
#include "widgets/empty_state.h"
#include "widgets/metrics.h"

#include <QLabel>
#include <QMenu>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

namespace alice_screen_test {

namespace {

using features::AliceScreen;
using voice_testing::VoiceHarness;

// Ties the voice harness to one Alice screen. The screen pointer stays null until open() runs, so
// find() and label() must come after it. A test scripts status() first, then opens, then calls
// load() to let the answer in.
struct AliceHarness {
  explicit AliceHarness(VoiceHarness::Options options = {}) : v(options) {}

  // Stops after a flush and does not move the clock, so a test can still see the loading state
  // before it calls load().
  AliceScreen* open() {
    screen = new AliceScreen(v.container(), v.root());
    screen->resize(800, 1400);
    screen->show();
    v.h->flush();
    return screen;
  }
  void load() { v.h->advance(100); }
  // Returns the first match that is not hidden, or null, so a null result covers both a widget
  // that was never built and one that was put away. isHidden() looks at the widget's own flag: a
  // child of a hidden panel would still be found.
  template <typename T = QWidget>
  T* find(const QString& name) const {
    for (T* each : screen->findChildren<T*>(name)) {
      if (!each->isHidden()) return each;
    }
    return nullptr;
  }
  // A missing label and an empty one both give an empty string. The case "linked without dates"
  // expects "" and so passes with either.
  QString label(const QString& name) const {
    auto* found = find<QLabel>(name);
    return found ? found->text() : QString();
  }
  widgets::Route* dialog() const { return widgets::ModalLayer::of(v.root())->top(); }
  // Looks for the button inside the top dialog, not on the whole screen. A failed ASSERT leaves
  // this helper alone; the calling test runs on.
  void press(const QString& button) {
    ASSERT_NE(dialog(), nullptr);
    auto* b = dialog()->findChild<QPushButton*>(button);
    ASSERT_NE(b, nullptr);
    b->click();
    v.h->flush();
  }
  // A reference into the repository, so a change is seen at the next read. Tests that change it
  // before open() invalidate aliceStatusProvider as well, so that an answer read earlier is not
  // used.
  models::AliceStatus& status() { return v.h->repo().aliceStatus; }

  VoiceHarness v;
  AliceScreen* screen = nullptr;
};

// Nothing is scripted here: the status comes from the demo repository itself. The how-to stays
// although both the settings and the unlink button are absent.
TEST(AliceScreen, TheDemoIsInTestingWithoutSettings) {
  AliceHarness a({.demo = true});
  a.open();
  a.load();
  EXPECT_EQ(a.screen->showing(), AliceScreen::Showing::data);
  EXPECT_EQ(a.label("aliceStatusTitle"), QStringLiteral("Функция в проверке"));
  EXPECT_EQ(a.label("aliceStatusText"),
            QStringLiteral("Голосовое управление пока доступно только тестировщикам."));
  EXPECT_EQ(a.find("aliceSettings"), nullptr);
  EXPECT_EQ(a.find("aliceUnlink"), nullptr);
  EXPECT_NE(a.find("aliceHowTo"), nullptr);
  EXPECT_EQ(a.screen->findChildren<features::ListRow*>("aliceExampleGroup").size(), 6);
  EXPECT_EQ(a.find("aliceRussianOnly"), nullptr);
  testing_layout::expectSound(a.screen, QStringLiteral("the demo"));
}

// Two flags drive the screen separately: available decides whether the settings show, linked
// whether unlinking is offered. So an account that is linked while the function is unavailable
// keeps its unlink button under the testing title.
TEST(AliceScreen, TheStatusCardFollowsTheStatus) {
  struct Case {
    const char* name;
    bool available, linked;
    std::optional<QDateTime> linkedAt, lastUsedAt;
    const char* title;
    QString text;
    bool settings, unlink;
  };
  // The harness's now is 10 March 2026, 09:00 UTC; the stamps are the service's, in UTC.
  const ScopedLocalZone moscow("Europe/Moscow");
  // Moscow is three hours ahead of UTC, so 12:00 here must be shown as 15:00.
  const QDateTime linkedAt(QDate(2026, 3, 1), QTime(12, 0), QTimeZone::utc());
  // 21:30 UTC on 9 March is 00:30 on 10 March in Moscow, the same local day as the harness's now.
  // The card must therefore say today; by the UTC date it would be yesterday.
  const QDateTime lastUsedAt(QDate(2026, 3, 9), QTime(21, 30), QTimeZone::utc());
  const std::vector<Case> cases = {
      {"not available but linked", false, true, std::nullopt, std::nullopt, "Функция в проверке",
       "Голосовое управление пока доступно только тестировщикам.", false, true},
      {"available, not linked", true, false, std::nullopt, std::nullopt, "Алиса не подключена",
       "Скажите «Алиса, запусти навык Мой Дайберн» и войдите в навыке через Яндекс ID — как "
       "подключить, см. ниже.",
       true, false},
      {"linked without dates", true, true, std::nullopt, std::nullopt, "Алиса подключена", "", true,
       true},
      {"linked with one date", true, true, linkedAt, std::nullopt, "Алиса подключена",
       "Подключена 1 марта, 15:00", true, true},
      {"linked with both dates", true, true, linkedAt, lastUsedAt, "Алиса подключена",
       "Подключена 1 марта, 15:00\nПоследняя команда Сегодня, 00:30", true, true},
  };
  // Each case gets its own harness, so no status or cached answer is carried over from the case
  // before.
  for (const Case& c : cases) {
    AliceHarness a;
    a.status().available = c.available;
    a.status().linked = c.linked;
    a.status().linkedAt = c.linkedAt;
    a.status().lastUsedAt = c.lastUsedAt;
    a.v.h->container->invalidate(state::aliceStatusProvider);
    a.open();
    // open() has not moved the clock, so the answer is still pending here.
    EXPECT_EQ(a.screen->showing(), AliceScreen::Showing::loading) << c.name;
    a.load();
    EXPECT_EQ(a.label("aliceStatusTitle"), QString::fromUtf8(c.title)) << c.name;
    EXPECT_EQ(a.label("aliceStatusText"), c.text) << c.name;
    EXPECT_EQ(a.find("aliceSettings") != nullptr, c.settings) << c.name;
    EXPECT_EQ(a.find("aliceUnlink") != nullptr, c.unlink) << c.name;
  }
}

TEST(AliceScreen, UnlinkAsksFirstAndReloads) {
  AliceHarness a;
  a.status().available = true;
  a.status().linked = true;
  a.v.h->container->invalidate(state::aliceStatusProvider);
  a.open();
  a.load();
  auto* unlink = a.find<QPushButton>("aliceUnlink");
  ASSERT_NE(unlink, nullptr);
  unlink->click();
  a.v.h->flush();
  ASSERT_NE(a.dialog(), nullptr);
  a.press("cancelButton");
  // Gives a request time to go out, so that the zero below means none was sent and not that it was
  // too early to tell.
  a.v.h->advance(200);
  EXPECT_EQ(a.v.h->repo().unlinkCount, 0) << "cancelling sends nothing";

  a.find<QPushButton>("aliceUnlink")->click();
  a.v.h->flush();
  // Changed before confirming, so that the read which follows the unlink finds an account that is
  // no longer linked.
  a.status().linked = false;
  a.press("actionButton");
  // A shorter wait than load(): the request has been counted and its message shown, while the new
  // status is checked after the further load() below.
  a.v.h->advance(60);
  EXPECT_EQ(a.v.h->repo().unlinkCount, 1);
  EXPECT_EQ(a.v.message(), QStringLiteral("Алиса отвязана"));
  a.load();
  EXPECT_EQ(a.label("aliceStatusTitle"), QStringLiteral("Алиса не подключена"));
  EXPECT_EQ(a.find("aliceUnlink"), nullptr);

  // A failed unlink keeps the card as it is.
  a.status().linked = true;
  a.screen->reload();
  a.load();
  // Set after the reload, so the card shows a linked account before the unlink is refused.
  a.v.h->repo().unlinkFailure = QStringLiteral("Нет связи с сервером");
  a.find<QPushButton>("aliceUnlink")->click();
  a.v.h->flush();
  a.press("actionButton");
  a.v.h->advance(60);
  EXPECT_EQ(a.v.message(), QStringLiteral("Нет связи с сервером"));
  // The title must still be the linked one: a refused unlink may not change the card ahead of the
  // service.
  EXPECT_EQ(a.label("aliceStatusTitle"), QStringLiteral("Алиса подключена"));
}

TEST(AliceScreen, ChoicesWriteTheSettings) {
  AliceHarness a;
  a.status().available = true;
  a.v.h->container->invalidate(state::aliceStatusProvider);
  a.open();
  a.load();
  auto* limit = a.find<features::AliceChoice>("aliceListLimit");
  auto* minutes = a.find<features::AliceChoice>("aliceEventMinutes");
  ASSERT_NE(limit, nullptr);
  ASSERT_NE(minutes, nullptr);
  EXPECT_EQ(limit->text(), QStringLiteral("5"));
  EXPECT_EQ(minutes->text(), QStringLiteral("1 ч"));
  QStringList labels;
  for (QAction* action : minutes->menu()->actions()) {
    // A star marks the checked entry, so one list comparison covers the wording, the order and
    // which entry is selected.
    labels << action->text() + (action->isChecked() ? QStringLiteral("*") : QString());
  }
  EXPECT_EQ(labels, QStringList({"30 мин", "1 ч*", "1 ч 30 мин", "2 ч"}));

  // Goes through the menu as a user would: index 2 is the third entry, which stands for 10. The
  // value must reach both the stored setting and the button's text.
  limit->menu()->actions()[2]->trigger();
  a.v.h->flush();
  EXPECT_EQ(a.v.h->container->read(state::settingProvider(QStringLiteral("alice.listLimit"))),
            models::Json(10));
  EXPECT_EQ(a.find<features::AliceChoice>("aliceListLimit")->text(), QStringLiteral("10"));
  // Skips the menu and passes minutes, though the labels speak of hours: 90 is the entry "1 ч 30
  // мин".
  minutes->choose(90);
  a.v.h->flush();
  EXPECT_EQ(a.find<features::AliceChoice>("aliceEventMinutes")->value(), 90);
}

TEST(AliceScreen, FailureRetryAndReload) {
  AliceHarness a;
  a.v.h->repo().aliceFailure = QStringLiteral("Exception: Нет связи с сервером");
  a.v.h->container->invalidate(state::aliceStatusProvider);
  a.open();
  a.load();
  ASSERT_EQ(a.screen->showing(), AliceScreen::Showing::error);
  EXPECT_EQ(a.screen->errorView()->title(), QStringLiteral("Не удалось загрузить"));
  // The scripted failure starts with "Exception: "; the screen must drop that prefix and show the
  // rest.
  EXPECT_EQ(a.screen->errorView()->body(), QStringLiteral("Нет связи с сервером"));
  // Cleared before the retry is pressed, or the second read would fail like the first.
  a.v.h->repo().aliceFailure.reset();
  a.v.h->repo().aliceStatus.available = true;
  auto* retry = qobject_cast<QPushButton*>(a.screen->errorView()->action());
  ASSERT_NE(retry, nullptr);
  EXPECT_EQ(retry->text(), QStringLiteral("Повторить"));
  retry->click();
  a.load();
  ASSERT_EQ(a.screen->showing(), AliceScreen::Showing::data);
  EXPECT_NE(a.find("aliceSettings"), nullptr);
  // F5 and a pull past the top read the status again.
  a.v.h->repo().aliceStatus.available = false;
  QTest::keyClick(a.screen->list(), Qt::Key_F5);
  a.load();
  EXPECT_EQ(a.label("aliceStatusTitle"), QStringLiteral("Функция в проверке"));
  a.v.h->repo().aliceStatus.available = true;
  a.v.h->repo().aliceStatus.linked = true;
  // An angle delta of 120 is one ordinary wheel notch, and a positive one scrolls up. The list is
  // already at its top, so both notches go past it.
  for (int notch = 0; notch < 2; ++notch) {
    QWheelEvent wheel(QPointF(10, 10), QPointF(10, 10), QPoint(), QPoint(0, 120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(a.screen->list()->viewport(), &wheel);
  }
  a.load();
  EXPECT_EQ(a.label("aliceStatusTitle"), QStringLiteral("Алиса подключена"));
  // A drag down from the top pulls as well: short of its length nothing is read.
  a.v.h->repo().aliceStatus.available = false;
  QWidget* viewport = a.screen->list()->viewport();
  // The pull length goes through the screen's metrics, so the test follows the scale in use and
  // not raw pixels.
  const int pull = widgets::Metrics::of(a.screen).px(64);
  QTest::mousePress(viewport, Qt::LeftButton, {}, QPoint(10, 10));
  // Both moves are measured from the press at y = 10, so they do not add up: the first ends 2
  // pixels short of the length, the second exactly on it, which must be enough.
  for (const int down : {pull - 2, pull}) {
    // The left button is in the set of held buttons, which makes this move a drag; the event's own
    // button is none, as is usual for a move.
    QMouseEvent move(QEvent::MouseMove, QPointF(10, 10 + down),
                     viewport->mapToGlobal(QPointF(10, 10 + down)), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(viewport, &move);
    // Runs while the button is still down, so the test also shows that the read starts when the
    // length is reached and does not wait for the release.
    a.load();
    EXPECT_EQ(a.label("aliceStatusTitle"), down < pull ? QStringLiteral("Алиса подключена")
                                                       : QStringLiteral("Функция в проверке"));
  }
  QTest::mouseRelease(viewport, Qt::LeftButton, {}, QPoint(10, 10 + pull));
}

TEST(AliceScreen, EnglishKeepsThePhrasesInRussian) {
  AliceHarness a;
  a.status().available = true;
  a.v.h->container->invalidate(state::aliceStatusProvider);
  // Set before the screen is built, so that its texts are made in English.
  l10n::setAppLanguage(l10n::AppLanguage::en);
  a.open();
  a.load();
  auto* line = a.find<features::ListRow>("aliceRussianOnly");
  // The language is shared by the whole process, so it goes back before the first ASSERT that
  // could end the test early. The texts already built stay English and are checked below.
  l10n::setAppLanguage(l10n::AppLanguage::ru);
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(line->title(), QStringLiteral("Alice understands Russian only."));
  const auto groups = a.screen->findChildren<features::ListRow*>("aliceExampleGroup");
  ASSERT_EQ(groups.size(), 6);
  EXPECT_EQ(groups[0]->title(), QStringLiteral("Tasks"));
  // The heading is translated, the phrase is not, since it has to be spoken in Russian. The line
  // break at the end shows that the phrases stand one to a line.
  EXPECT_TRUE(groups[0]->subtitle().startsWith(
      QStringLiteral("«Алиса, попроси Мой Дайберн добавить задачу купить хлеб завтра в 10»\n")));
}

}  // namespace

}  // namespace alice_screen_test
