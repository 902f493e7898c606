// The settings screen in the home shell: its rows in demo mode and for a
// signed-in user, the profile rows, the name dialog, the sign-out steps, the
// export, the Alice row and the preference tiles.
#include "features/about/about_screen.h"
#include "features/calendar/accounts/calendar_settings_screen.h"
#include "features/settings/settings_tiles.h"
#include "l10n/l10n.h"
#include "layout_check.h"
#include "models/profile.h"
#include "settings_harness.h"
#include "state/alice_providers.h"
#include "state/calendar_view_state.h"
#include "state/table_providers.h"
#include "widgets/navigator.h"
#include "widgets/switch_box.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QLineEdit>
#include <QMenu>
#include <QRadioButton>
#include <QTabBar>
#include <QToolButton>

using features::ListRow;
using settings_testing::SettingsHarness;

namespace {

// A plain enum, so the names convert to the int that openTab() and widget() take. The values must
// follow the order of the tabs.
enum Tab { general = 0, calendar = 1, notifications = 2, account = 3 };

// Rows without an object name are left out and so are hidden ones, which lets a test compare the
// whole list and notice a row that should not be there.
std::vector<QString> rowNames(QWidget* tab) {
  std::vector<QString> names;
  for (ListRow* row : tab->findChildren<ListRow*>()) {
    if (!row->isHidden() && !row->objectName().isEmpty()) names.push_back(row->objectName());
  }
  return names;
}

// The texts come back as the actions hold them, so an "&" in a name is still doubled here.
QStringList menuTexts(QToolButton* button) {
  QStringList texts;
  for (QAction* action : button->menu()->actions()) texts << action->text();
  return texts;
}

// Matches the whole text, doubled "&" included, and returns null when the menu has no such entry.
QAction* menuEntry(QToolButton* button, const QString& text) {
  for (QAction* action : button->menu()->actions()) {
    if (action->text() == text) return action;
  }
  return nullptr;
}

// The id is fixed to "u1", the user whom the harness signs in outside demo mode, so the screen
// takes the profile for the user's own. An empty optional leaves that field unset.
std::shared_ptr<const models::Profile> profileOf(const QString& name,
                                                 std::optional<QString> nickname,
                                                 std::optional<QString> phone,
                                                 std::optional<QString> yandexId) {
  models::Profile p;
  p.id = QStringLiteral("u1");
  p.displayName = name;
  p.nickname = std::move(nickname);
  p.phone = std::move(phone);
  p.yandexId = std::move(yandexId);
  return std::make_shared<const models::Profile>(p);
}

}  // namespace

TEST(SettingsScreenTest, DemoShowsTheCardAndNeitherAliceNorExport) {
  SettingsHarness s({.demo = true});
  ASSERT_NE(s.screen(), nullptr);
  QTabBar* bar = s.screen()->tabs()->tabBar();
  ASSERT_EQ(bar->count(), 4);
  EXPECT_EQ(bar->tabText(0), "Общие");
  EXPECT_EQ(bar->tabText(3), "Аккаунт");
  EXPECT_EQ(s.screen()->tabs()->currentIndex(), 0);
  // With scroll buttons a narrow window can still reach the last tab.
  EXPECT_TRUE(bar->usesScrollButtons());

  QWidget* first = s.screen()->tabs()->widget(general);
  EXPECT_NE(s.find<QWidget>("demoCard", first), nullptr);
  EXPECT_EQ(s.find<QWidget>("aliceTile", first), nullptr);
  EXPECT_NE(s.find("appearanceRow", first), nullptr);
  s.openTab(account);
  // The whole list is compared, so this also proves that demo mode has no profile rows and no
  // export row.
  EXPECT_EQ(rowNames(s.screen()->tabs()->widget(account)),
            (std::vector<QString>{"aboutRow", "signOutRow"}));
  EXPECT_EQ(s.find("aboutRow")->subtitle(), "Версия 1.8.1, что нового, связаться с нами");
}

// The first case has no profile at all and the second has one with empty fields; both must read
// the same, so an empty name counts as not given. The third has every field set.
TEST(SettingsScreenTest, ProfileRowsFollowTheProfile) {
  struct Case {
    std::shared_ptr<const models::Profile> profile;
    QString name, nickname;
    std::optional<QString> phone;
    QString yandex;
  } cases[] = {
      {nullptr, "Не указано", "Не задан: вас нельзя упомянуть в чате", std::nullopt,
       "Не подключён"},
      {profileOf("", std::nullopt, std::nullopt, std::nullopt), "Не указано",
       "Не задан: вас нельзя упомянуть в чате", std::nullopt, "Не подключён"},
      {profileOf("Анна & <b>Ко</b>", "anna", "79161234567", "y-1"), "Анна & <b>Ко</b>", "@anna",
       models::formatPhone("79161234567"), "Подключён"},
  };
  for (const Case& c : cases) {
    SettingsHarness s;
    // Without a profile nothing is emitted, so the rows have to manage before the table has
    // delivered anything.
    if (c.profile) s.h->repo().profiles.add({c.profile});
    s.h->flush();
    ListRow* name = s.find("nameRow");
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->subtitle(), c.name);
    // A QLabel guesses the format by default and would render "<b>Ко</b>" in bold. Plain text
    // shows the name just as it was typed.
    EXPECT_EQ(name->findChild<QLabel*>("rowSubtitle")->textFormat(), Qt::PlainText);
    EXPECT_EQ(s.find("nicknameRow")->subtitle(), c.nickname);
    ListRow* phone = s.find("phoneRow");
    // Without a number the row must be missing altogether, not shown with an empty subtitle.
    EXPECT_EQ(phone != nullptr, c.phone.has_value());
    if (phone) {
      EXPECT_EQ(phone->subtitle(), *c.phone);
    }
    EXPECT_EQ(s.find("yandexRow")->subtitle(), c.yandex);
  }
}

// The dialog is opened twice, first cancelled and then saved. The repository records each name it
// is sent, so an empty list after the first round proves that cancelling sends nothing.
TEST(SettingsScreenTest, NameDialogSendsOnlyWhatWasSaved) {
  SettingsHarness s;
  s.h->repo().profiles.add({profileOf("Анна", std::nullopt, std::nullopt, std::nullopt)});
  s.h->flush();
  s.find("nameRow")->click();
  s.h->flush();
  ASSERT_EQ(s.openDialogs(), 1);
  auto* field = s.topDialog()->findChild<QLineEdit*>("promptField");
  ASSERT_NE(field, nullptr);
  EXPECT_EQ(field->text(), "Анна");
  s.press("cancelButton");
  // Gives a late write the time to arrive before its absence is checked.
  s.h->advance(100);
  EXPECT_TRUE(s.h->repo().displayNames.empty());

  s.find("nameRow")->click();
  s.h->flush();
  // The field is looked up again, because the earlier pointer belonged to the dialog that was
  // cancelled.
  s.topDialog()->findChild<QLineEdit*>("promptField")->setText("  Анна К. ");
  s.press("actionButton");
  s.h->advance(100);
  // The spaces at both ends are still there: the screen passes the typed text on without trimming
  // it.
  EXPECT_EQ(s.h->repo().displayNames, std::vector<QString>{"  Анна К. "});
  EXPECT_EQ(s.message(), "");
}

TEST(SettingsScreenTest, NicknameRowOpensTheNicknameDialog) {
  SettingsHarness s;
  s.find("nicknameRow")->click();
  s.h->flush();
  ASSERT_NE(s.topDialog(), nullptr);
  EXPECT_NE(s.topDialog()->findChild<QWidget*>("nicknameField"), nullptr);
}

// Three paths: with 3 unsent changes the user says no; with none the user says yes and is signed
// out; with 3 the user says yes but deleting the local data fails, and the user stays signed in.
TEST(SettingsScreenTest, SignOutAsksThenRunsItsStepsInOrder) {
  struct Case {
    int pending;
    bool yes;
    std::optional<QString> forgetFailure;
    bool signedOut;
  } cases[] = {
      {3, false, std::nullopt, false},
      {0, true, std::nullopt, true},
      {3, true, QStringLiteral("Очередь правок не удалена"), false},
  };
  for (const Case& c : cases) {
    SettingsHarness s;
    s.h->repo().syncStatus.add(data::SyncStatus{true, c.pending});
    // -1 stands for "forget never ran". The hook stores how many cancellations there were at the
    // moment the local data was being deleted, which turns the order of the two steps into a
    // number that can be compared.
    int cancelsBeforeForget = -1;
    s.h->repo().onForget = [&] { cancelsBeforeForget = s.cancelCalls(); };
    s.h->repo().forgetFailure = c.forgetFailure;
    s.h->flush();
    s.openTab(account);
    s.find("signOutRow")->click();
    s.h->flush();
    ASSERT_EQ(s.openDialogs(), 1);
    QStringList texts;
    for (QLabel* label : s.topDialog()->findChildren<QLabel*>()) texts << label->text();
    EXPECT_EQ(texts.contains("Выйти из аккаунта?"), true);
    const QString named =
        "Неотправленные изменения (3) ещё не дошли до сервера и пропадут при выходе.";
    EXPECT_EQ(texts.contains(named), c.pending == 3) << c.pending;
    // The filter looks for part of the text, so a warning with a wrong count, such as "(0)" when
    // nothing is pending, would be caught as well.
    EXPECT_EQ(texts.filter("Неотправленные").size(), c.pending == 3 ? 1 : 0);

    // Read once the dialog is open, so cancellations made while the app started do not count.
    const int cancelsBefore = s.cancelCalls();
    s.press(c.yes ? "actionButton" : "cancelButton");
    s.h->advance(100);
    EXPECT_EQ(s.h->auth->userId().has_value(), !c.signedOut);
    // After a refusal neither step may have run, and the checks below apply only to a confirmed
    // sign-out.
    if (!c.yes) {
      EXPECT_EQ(s.h->repo().forgetCount, 0);
      EXPECT_EQ(s.cancelCalls(), cancelsBefore);
      continue;
    }
    // Notifications were cancelled before the local data went.
    EXPECT_EQ(cancelsBeforeForget, cancelsBefore + 1);
    EXPECT_EQ(s.h->made.front()->forgetCount, 1);
    if (c.forgetFailure) {
      EXPECT_EQ(s.message(), *c.forgetFailure);
      // When the deletion fails the settings screen stays, so the message has a place to show and
      // the user can try again.
      EXPECT_NE(s.screen(), nullptr);
    } else {
      EXPECT_EQ(s.screen(), nullptr);  // the sign-in screen replaced the shell
    }
  }
}

// "opened" says whether the address was handed to the opener, not whether a browser came up. The
// http and file addresses are refused before that, so nothing is recorded. In the last case the
// https address is handed over and the opener reports failure, so there is both a record and a
// message.
TEST(SettingsScreenTest, ExportOpensOnlyAnHttpsAddress) {
  struct Case {
    QUrl address;
    bool browserOpens;
    bool opened;
    QString message;
  } cases[] = {
      {QUrl("https://daybern.ru/export/abc.json"), true, true, ""},
      {QUrl("http://daybern.ru/export/abc.json"), true, false, "Не удалось открыть ссылку"},
      {QUrl("file:///etc/passwd"), true, false, "Не удалось открыть ссылку"},
      {QUrl("https://daybern.ru/export/abc.json"), false, true, "Не удалось открыть ссылку"},
  };
  for (const Case& c : cases) {
    SettingsHarness s;
    s.h->repo().exportAddress = c.address;
    // Set before the click, since this is the result the opener gives when the address arrives.
    s.h->urlOpener->setResult(c.browserOpens);
    s.openTab(account);
    ListRow* row = s.find("exportRow");
    ASSERT_NE(row, nullptr);
    row->click();
    s.h->advance(100);
    // One request in each case: the address is judged only after the server has answered.
    EXPECT_EQ(s.h->repo().exportCount, 1);
    EXPECT_EQ(!s.h->urlOpener->opened().empty(), c.opened) << c.address.toString().toStdString();
    EXPECT_EQ(s.message(), c.message) << c.address.toString().toStdString();
  }
}

// Either flag is enough to show the row: forAll opens it in the second case and isTester in the
// third. With neither there is no row, and linked only decides which subtitle it has.
TEST(SettingsScreenTest, AliceRowOnlyWhenOpenToTheUser) {
  struct Case {
    bool forAll, isTester, linked;
    std::optional<QString> subtitle;
  } cases[] = {
      {false, false, false, std::nullopt},
      {true, false, false, "Задачи, события и распорядок голосом через Алису"},
      {false, true, true, "Подключена"},
  };
  for (const Case& c : cases) {
    SettingsHarness s;
    s.h->repo().aliceStatus.forAll = c.forAll;
    s.h->repo().aliceStatus.isTester = c.isTester;
    s.h->repo().aliceStatus.linked = c.linked;
    // The screen asked once while the harness opened it; ask again with this case's answer.
    s.h->container->invalidate(state::aliceStatusProvider);
    // A flush lets no time pass, so the new answer is still on its way for the next check;
    // advance() below lets it arrive.
    s.h->flush();
    // While loading the row takes no space.
    EXPECT_EQ(s.find("aliceRow"), nullptr);
    s.h->advance(100);
    ListRow* row = s.find("aliceRow");
    EXPECT_EQ(row != nullptr, c.subtitle.has_value());
    if (!row) continue;
    EXPECT_EQ(row->subtitle(), *c.subtitle);
    row->click();
    s.h->flush();
    // Depth 1 means that a single page was pushed, not the same page twice.
    EXPECT_EQ(s.h->app->navigator()->depth(), 1);
    EXPECT_NE(s.find<QWidget>("aliceScreen"), nullptr);
  }
}

// Goes to English twice and once back to Russian. The tile is looked up again after each flush
// that follows a change, since a new language rebuilds the rows and the old pointer may no longer
// be the visible tile.
TEST(SettingsScreenTest, LanguageTileWritesTheLanguage) {
  SettingsHarness s;
  auto* tile = s.find<features::detail::LanguageTile>("languageTile");
  ASSERT_NE(tile, nullptr);
  EXPECT_EQ(tile->choice()->selected(), 0);
  tile->choice()->buttons()[1]->click();
  // Read before the flush: the click has to write the setting at once.
  EXPECT_EQ(s.setting("app.language"), models::Json("en"));
  s.h->flush();
  // The setting and the global language are put back separately, so the second half starts from
  // Russian as the first did.
  l10n::setAppLanguage(l10n::AppLanguage::ru);
  s.h->container->notifier(state::settingsProvider).set("app.language", std::nullopt);
  s.h->flush();
  tile = s.find<features::detail::LanguageTile>("languageTile");
  ASSERT_NE(tile, nullptr);
  tile->choice()->buttons()[1]->click();
  s.h->flush();
  tile = s.find<features::detail::LanguageTile>("languageTile");
  ASSERT_NE(tile, nullptr);
  EXPECT_EQ(tile->choice()->selected(), 1);
  tile->choice()->buttons()[0]->click();
  // Russian is the default, so choosing it removes the key instead of storing a value.
  EXPECT_EQ(s.setting("app.language"), std::nullopt);
  s.h->flush();
  // The global language outlives this harness, and the tests that follow compare Russian texts.
  l10n::setAppLanguage(l10n::AppLanguage::ru);
}

TEST(SettingsScreenTest, DefaultModeTileSetsTheModeAndTheCalendar) {
  SettingsHarness s;
  s.openTab(calendar);
  auto* tile = s.find<features::detail::CalendarDefaultModeTile>("calendarDefaultModeTile");
  ASSERT_NE(tile, nullptr);
  EXPECT_EQ(tile->row()->subtitle(), "Последний использованный");
  EXPECT_EQ(menuTexts(tile->menuButton()),
            (QStringList{"Последний использованный", "Месяц", "Дни", "Лента"}));
  EXPECT_TRUE(menuEntry(tile->menuButton(), "Последний использованный")->isChecked());

  // Starts the calendar from another mode, so that the change to the feed below can be seen.
  s.h->container->notifier(state::calendarModeProvider).set(state::CalendarMode::days);
  menuEntry(tile->menuButton(), "Лента")->trigger();
  s.h->flush();
  EXPECT_EQ(s.setting("calendar.defaultMode"), models::Json("feed"));
  // Choosing a default also switches the calendar right away, not just at the next start.
  EXPECT_EQ(s.h->container->read(state::calendarModeProvider), state::CalendarMode::feed);
  EXPECT_EQ(tile->row()->subtitle(), "Лента");
  EXPECT_TRUE(menuEntry(tile->menuButton(), "Лента")->isChecked());

  menuEntry(tile->menuButton(), "Последний использованный")->trigger();
  s.h->flush();
  EXPECT_EQ(s.setting("calendar.defaultMode"), std::nullopt);
  // Going back to the last used mode clears the setting but must not move the calendar, so the
  // feed stays.
  EXPECT_EQ(s.h->container->read(state::calendarModeProvider), state::CalendarMode::feed);
}

// Read-only calendars are offered for tasks but not for events, so "c3" is a valid choice in one
// tile and counts as missing in the other. A stored id that is not among the entries falls back to
// the primary calendar: "c3" for events and "gone" for tasks both end with the primary entry
// checked and the name of "c2" in the subtitle.
TEST(SettingsScreenTest, DefaultCalendarTilesOfferTheRightCalendars) {
  auto calendarOf = [](const char* id, const char* name, bool readonly, bool isDefault,
                       std::optional<QString> account = std::nullopt) {
    models::CalendarInfo c;
    c.id = QString::fromUtf8(id);
    c.name = QString::fromUtf8(name);
    c.isReadonly = readonly;
    c.isDefault = isDefault;
    c.accountId = std::move(account);
    return std::make_shared<const models::CalendarInfo>(c);
  };
  // Three calendars, each with one trait: "c1" is ordinary, "c2" is the default, belongs to an
  // account and has an "&" in its name, and "c3" is read-only.
  const data::Rows<models::CalendarInfo> calendars = {
      calendarOf("c1", "Личный", false, false),
      calendarOf("c2", "Работа & дом", false, true, QStringLiteral("acc1")),
      calendarOf("c3", "Праздники", true, false),
  };
  // The expected texts are written as a menu needs them. A QAction takes a single "&" as the mark
  // of a shortcut letter, so the name with one "&" has to appear as "Работа && дом" in the
  // entries.
  struct Case {
    bool forTasks;
    bool loaded;
    std::optional<QString> chosen;
    QString subtitle;
    QStringList entries;
    QString checked;
  } cases[] = {
      {false, false, std::nullopt, "Основной", {"Основной календарь"}, "Основной календарь"},
      {false,
       true,
       std::nullopt,
       "Работа && дом · Яндекс (основной)",
       {"Основной календарь", "Личный", "Работа && дом · Яндекс"},
       "Основной календарь"},
      {true,
       true,
       std::nullopt,
       "Работа && дом · Яндекс (основной)",
       {"Основной календарь", "Личный", "Работа && дом · Яндекс", "Праздники"},
       "Основной календарь"},
      {true,
       true,
       QStringLiteral("c3"),
       "Праздники",
       {"Основной календарь", "Личный", "Работа && дом · Яндекс", "Праздники"},
       "Праздники"},
      // Read-only for events, and a calendar that is gone: back to the primary one.
      {false,
       true,
       QStringLiteral("c3"),
       "Работа && дом · Яндекс (основной)",
       {"Основной календарь", "Личный", "Работа && дом · Яндекс"},
       "Основной календарь"},
      {true,
       true,
       QStringLiteral("gone"),
       "Работа && дом · Яндекс (основной)",
       {"Основной календарь", "Личный", "Работа && дом · Яндекс", "Праздники"},
       "Основной календарь"},
  };
  for (const Case& c : cases) {
    SettingsHarness s;
    const QString key = c.forTasks ? "tasks.calendar" : "events.calendar";
    // In the case that is not loaded both tables stay silent, so the tile can offer only the
    // primary entry and has no name to put beside it.
    if (c.loaded) {
      models::CalendarAccount account;
      account.id = QStringLiteral("acc1");
      account.provider = QStringLiteral("caldav");
      // "c2" refers to this account by its id; the account is where the suffix after the dot in
      // its label comes from.
      s.h->repo().accounts.add({std::make_shared<const models::CalendarAccount>(account)});
      s.h->repo().calendars.add(calendars);
    }
    // Stored before the tab is opened, so the tile has to show the choice from the start.
    if (c.chosen) s.h->setSetting(key, models::Json(c.chosen->toStdString()));
    s.h->flush();
    s.openTab(calendar);
    auto* tile = s.find<features::detail::DefaultCalendarTile>(c.forTasks ? "taskCalendarTile"
                                                                          : "eventCalendarTile");
    ASSERT_NE(tile, nullptr);
    // The subtitle is plain text: "&" stays single there.
    QString subtitle = c.subtitle;
    subtitle.replace("&&", "&");
    EXPECT_EQ(tile->row()->subtitle(), subtitle) << key.toStdString();
    EXPECT_EQ(menuTexts(tile->menuButton()), c.entries) << key.toStdString();
    EXPECT_TRUE(menuEntry(tile->menuButton(), c.checked)->isChecked());
    // Without calendars the menu has no entry for "c1", and menuEntry() would return null.
    if (!c.loaded) continue;
    menuEntry(tile->menuButton(), "Личный")->trigger();
    EXPECT_EQ(s.setting(key), models::Json("c1"));
    s.h->flush();
    menuEntry(tile->menuButton(), "Основной календарь")->trigger();
    // Choosing the primary entry removes the key, so the tile follows whichever calendar is the
    // default and is not tied to today's.
    EXPECT_EQ(s.setting(key), std::nullopt);
  }
}

// Each sound that is tried is played through a notification, so the recorder's show calls count
// the previews. "none" plays nothing and is stored; "chime" and "bell" play twice, but cancelling
// keeps "marimba"; "system" plays once and removes the key, because it is the default.
TEST(SettingsScreenTest, SoundDialogPreviewsAndAnswers) {
  struct Case {
    const char* row;
    const char* key;
    std::vector<const char*> tried;
    const char* button;
    std::optional<models::Json> stored;
    int previews;
  } cases[] = {
      {"eventSoundRow", "notify.eventSound", {"none"}, "doneButton", models::Json("none"), 0},
      {"taskSoundRow",
       "notify.taskSound",
       {"chime", "bell"},
       "cancelButton",
       models::Json("marimba"),
       2},
      {"taskSoundRow", "notify.taskSound", {"system"}, "doneButton", std::nullopt, 1},
  };
  for (const Case& c : cases) {
    SettingsHarness s;
    // Starts from a sound that no case tries, so both a kept and a changed value can be told
    // apart.
    s.h->setSetting(c.key, models::Json("marimba"));
    s.openTab(notifications);
    s.find(c.row)->click();
    s.h->flush();
    ASSERT_EQ(s.openDialogs(), 1);
    ASSERT_NE(s.topDialog()->findChild<QRadioButton*>("sound_marimba"), nullptr);
    EXPECT_TRUE(s.topDialog()->findChild<QRadioButton*>("sound_marimba")->isChecked());
    // Silence has nothing to play, so its line has no play button.
    EXPECT_EQ(s.topDialog()->findChild<QToolButton*>("play_none"), nullptr);
    const int shownBefore = s.shownCalls();
    for (const char* sound : c.tried) {
      s.topDialog()->findChild<QRadioButton*>(QStringLiteral("sound_") + sound)->click();
      s.h->flush();
    }
    // The difference leaves out anything shown before the first sound was tried.
    EXPECT_EQ(s.shownCalls() - shownBefore, c.previews) << c.row;
    s.press(c.button);
    // Checked after the button: trying a sound alone must not decide what is stored, as the
    // cancelled case shows.
    EXPECT_EQ(s.setting(c.key), c.stored) << c.row;
    EXPECT_EQ(s.openDialogs(), 0);
  }
}

TEST(SettingsScreenTest, EventStartSwitchAndNotificationsRow) {
  SettingsHarness s;
  s.openTab(notifications);
  auto* toggle = s.find<QCheckBox>("eventStartSwitch");
  ASSERT_NE(toggle, nullptr);
  EXPECT_TRUE(toggle->isChecked());
  {
    SCOPED_TRACE("a switch, its track filled in the primary colour while on");
    // The lookup by QCheckBox would also accept an ordinary check box, so the cast proves that the
    // switch is the drawn one.
    auto* shown = qobject_cast<widgets::SwitchBox*>(toggle);
    ASSERT_NE(shown, nullptr);
    const QImage picture = shown->grab().toImage();
    // A quarter of the track's width to the left of its centre: on a track 40 wide that is 10 to
    // the left. While the switch is on, this spot shows the bare track and not the knob.
    const QPointF inside = shown->trackRect().center() - QPointF(shown->trackRect().width() / 4, 0);
    EXPECT_EQ(picture.pixelColor(inside.toPoint()).rgb(),
              QColor::fromRgba(widgets::Theme::scheme(shown).primary).rgb());
  }
  toggle->click();
  EXPECT_EQ(s.setting("notify.eventStart"), models::Json(false));
  s.h->flush();
  EXPECT_FALSE(toggle->isChecked());
  toggle->click();
  // On is the default, so turning it back on removes the key, while turning it off above stored an
  // explicit false.
  EXPECT_EQ(s.setting("notify.eventStart"), std::nullopt);
  // Enabling asks for nothing on the desktop and leaves the row as it was.
  s.find<features::detail::NotificationsTile>("notificationsTile")->row()->click();
  s.h->flush();
  EXPECT_EQ(s.message(), "");
}

TEST(SettingsScreenTest, CalendarSyncRowOpensTheCalendarsScreen) {
  SettingsHarness s;
  s.openTab(calendar);
  s.find("calendarSyncRow")->click();
  s.h->flush();
  ASSERT_EQ(s.h->app->navigator()->depth(), 1);
  QWidget* page = s.h->app->navigator()->currentPage();
  ASSERT_NE(qobject_cast<features::CalendarSettingsScreen*>(page), nullptr);
  // The search starts at the new page, because the pages underneath are still in the widget tree
  // and may have a title of the same name.
  EXPECT_EQ(s.find<QLabel>("screenTitle", page)->text(), "Календари");
}

namespace about_screen_test {

// Every item of every earlier release, opened, at a narrow and a wide width
// and in both languages: whole, one under the other.
TEST(AboutEarlierVersions, EachReleaseShowsWholeWhenOpened) {
  for (const bool english : {false, true}) {
    // The narrow width makes the texts wrap over many lines and the wide one hardly at all, so a
    // height worked out for the wrong width shows up in one of the two.
    for (const int width : {420, 1600}) {
      SCOPED_TRACE(QStringLiteral("%1 %2").arg(english ? "en" : "ru").arg(width).toStdString());
      settings_testing::SettingsHarness s({.size = QSize(width, 800)});
      if (english) s.h->setSetting(QStringLiteral("app.language"), models::Json("en"));
      s.h->flush();
      s.openTab(3);
      features::ListRow* row = s.find("aboutRow");
      ASSERT_NE(row, nullptr);
      row->click();
      s.h->flush();
      auto* about = s.h->app->findChild<features::AboutScreen*>();
      ASSERT_NE(about, nullptr);
      s.find("earlierVersionsTile", about)->click();
      s.h->flush();
      // Wrapped labels get their height only after their width is known, so the pending layout
      // events have to be delivered before anything is measured.
      QApplication::processEvents();
      auto* earlier = about->findChild<QWidget*>(QStringLiteral("earlierVersions"));
      ASSERT_NE(earlier, nullptr);
      ASSERT_TRUE(earlier->isVisible());
      // The section must be at least as tall as its contents need at the width it really has, or
      // the last items would be cut off.
      EXPECT_GE(earlier->height(), earlier->heightForWidth(earlier->width()));
      const QList<QLabel*> items = earlier->findChildren<QLabel*>(QStringLiteral("releaseItem"));
      // Keeps the loop below from passing on an empty or nearly empty list.
      ASSERT_GT(items.size(), 40);
      // One above the top edge, so a first item that starts at 0 passes.
      int lastBottom = -1;
      for (QLabel* item : items) {
        // The position is mapped into the section, since items of different releases may have
        // different parents and their own coordinates could not be compared.
        const QRect r(item->mapTo(earlier, QPoint(0, 0)), item->size());
        EXPECT_GE(item->height(), item->heightForWidth(item->width()))
            << item->text().toStdString();
        // QRect::bottom() is top + height - 1. An item at 0 with a height of 20 ends at 19, so the
        // next may start at 19 or lower down, while 18 fails as an overlap. This relies on the
        // labels being listed in the order in which they stand on the page.
        EXPECT_GE(r.top(), lastBottom) << item->text().toStdString();
        EXPECT_LE(r.bottom(), earlier->height()) << item->text().toStdString();
        lastBottom = r.bottom();
      }
      EXPECT_TRUE(testing_layout::layoutSound(earlier));
    }
  }
}

}  // namespace about_screen_test
