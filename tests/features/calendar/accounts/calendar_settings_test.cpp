// The calendars screen and the outside calendar forms against the server
// repository over the service's test double, in virtual time.

#include "../../../e2e/sync_container.h"
#include "../../../e2e/sync_harness.h"
#include "../../../state/harness.h"
#include "features/calendar/accounts/calendar_account_forms.h"
#include "features/calendar/accounts/calendar_settings_screen.h"
#include "layout_check.h"
#include "platform/notifications/recording_notification_backend.h"
#include "platform/provider_binding.h"
#include "platform/url_opener.h"
#include "services/notification_service.h"
#include "state/derived_providers.h"
#include "state/root_providers.h"
#include "state/session_providers.h"
#include "widgets/message_host.h"
#include "widgets/modal_layer.h"
#include "widgets/section_header.h"
#include "widgets/ui_helpers.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QUuid>

#include <gmock/gmock.h>

namespace {

using data::Json;
using e2e::kUser;
using models::CalendarProvider;

// Where the CalDAV form posts a new account, and where a test makes the service refuse one.
const QString kAccounts = QStringLiteral("/caldav/accounts");

// Runs the calendar screens over a real repository talking to the service's test double. SetUp
// only seeds rows; each test calls build() itself, so it can first add accounts or change what the
// service offers. Forms opened through show() report their result in answer, and messages are read
// from host.
class CalendarScreensTest : public e2e::SyncTest {
 protected:
  void SetUp() override {
    e2e::SyncTest::SetUp();
    // A fatal assertion in the base SetUp returns from that function alone, so it has to be looked
    // for here before seeding.
    if (HasFatalFailure()) return;
    // c1 is the default calendar and c2 is not, which decides whether their dialogs offer
    // deletion. The one event belongs to c2, so hiding c2 empties the list of visible events.
    seed(QStringLiteral("calendars"), {{"id", "c1"},
                                       {"owner_id", kUser.toStdString()},
                                       {"name", "Личный"},
                                       {"is_visible", true},
                                       {"is_default", true}});
    seed(QStringLiteral("calendars"), {{"id", "c2"},
                                       {"owner_id", kUser.toStdString()},
                                       {"name", "Работа"},
                                       {"is_visible", true}});
    seed(QStringLiteral("events"), {{"id", "e1"},
                                    {"owner_id", kUser.toStdString()},
                                    {"calendar_id", "c2"},
                                    {"title", "Встреча"},
                                    {"starts_at", "2026-03-03T10:00:00.000Z"},
                                    {"ends_at", "2026-03-03T11:00:00.000Z"}});
  }

  // The container and a window with a message host; zone is what the
  // operating system reports ("UTC" leaves the service as it starts).
  void build(QByteArray zone = "Europe/Moscow") {
    // Comes first because the container below is built over *repo.
    open();
    settle();
    services::NotificationService::Options options;
    // Captures the zone by value, because the service keeps the callback after build() has
    // returned.
    options.systemZoneId = [zone] { return zone; };
    notifications = std::make_shared<services::NotificationService>(
        std::make_unique<platform::RecordingNotificationBackend>(), time, options);
    // Without init() the service does not take up the reported zone, and the forms then send no
    // "timezone" at all.
    if (zone != "UTC") run(notifications->init());
    // The recording opener stands in for the system browser, so a test can read which pages would
    // have been opened and make an opening fail.
    container = e2e::containerOver(
        *repo, time, timers,
        {state::urlOpenerProvider.overrideWithValue(std::shared_ptr<platform::UrlOpener>(opener)),
         state::notificationServiceProvider.overrideWithValue(notifications)});
    window = std::make_unique<QWidget>();
    window->resize(900, 700);
    platform::attachContainer(window.get(), container.get());
    // Owned by the window as its Qt child, so the pointer is good until window.reset().
    host = new widgets::MessageHost(window.get(), container->read(state::timerFactoryProvider));
    // The tests read isVisible(), which is false for children of a window that is not shown.
    window->show();
    pump();
  }

  void TearDown() override {
    // The widgets use the container and the container uses the repository, so they go in that
    // order, and the base class ends the rest last.
    window.reset();
    container.reset();
    e2e::SyncTest::TearDown();
  }

  void pump() {
    settle();
    // Handling one event may queue others, such as a layout after a change of text, so the loop is
    // turned several times.
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  }

  // Shows widget as the screen's forms are shown; answers through *answer.
  template <typename W>
  W* show(W* widget) {
    // Replaces the outcome of the form shown before. From here on closed() and closedWithTrue()
    // speak of this form, not of dialogs it opens itself.
    answer = testing_support::start(widgets::showEditor(window.get(), widget, 520));
    pump();
    return widget;
  }

  // Finds the button by object name at any depth. The assertion ends only this helper: after a
  // missing button the test itself goes on. click() does nothing on a disabled button.
  void click(QWidget* parent, const char* name) {
    auto* button = parent->findChild<QAbstractButton*>(QString::fromLatin1(name));
    ASSERT_NE(button, nullptr) << name;
    button->click();
    pump();
  }

  // Sets the text without pumping; the click that normally follows does that.
  void type(QWidget* parent, const char* name, const QString& text) {
    auto* field = parent->findChild<QLineEdit*>(QString::fromLatin1(name));
    ASSERT_NE(field, nullptr) << name;
    field->setText(text);
  }

  // Empty when nothing is showing, so a test can wait for a message or check that none came.
  QString message() const { return host->isShowing() ? host->text() : QString(); }
  // Peels the result layer by layer: a form was shown, it has ended, it gave a value, and that
  // value is true. A dismissed form ends without one, so this is false while closed() is true.
  bool closedWithTrue() const {
    return answer && answer->done && answer->value && *answer->value &&
           std::any_cast<bool>(**answer->value);
  }
  bool closed() const { return answer && answer->done; }

  // The POST requests recorded for this path since the last clearRequests().
  QList<fake::RecordedRequest> posts(const QString& path) const {
    return service.requestsTo(QStringLiteral("POST"), path);
  }

  // Made once per test and shared with each container that build() creates, so its record spans
  // them.
  std::shared_ptr<platform::RecordingUrlOpener> opener =
      std::make_shared<platform::RecordingUrlOpener>();
  std::shared_ptr<services::NotificationService> notifications;
  std::unique_ptr<platform::ProviderContainer> container;
  // Declared after the container so that it is destroyed before it, even if TearDown did not get
  // to run its resets.
  std::unique_ptr<QWidget> window;
  widgets::MessageHost* host = nullptr;
  // Null until the first show().
  std::shared_ptr<testing_support::Outcome<std::optional<std::any>>> answer;
};

// ---- the CalDAV form -----------------------------------------------------------------------

struct CalDavCase {
  const char* name;
  CalendarProvider provider;
  QString login;
  QString password;
  std::optional<QString> server;  // typed over the prefilled address when given
  // Given to build(). With "UTC" the expected body has no "timezone".
  QByteArray zone;
  bool refused = false;  // the service answers 400
  Json expected;         // the body sent; null: nothing sent
  // The text the user must see. In a refused case it is also what the service is told to answer,
  // so it must pass through unchanged.
  QString message;
};

// Login and password are sent trimmed: " app-pass " goes out as "app-pass". A password of spaces
// is empty after that, so nothing is sent. Bodies are compared whole, which also proves that a
// field is left out, such as "server_url" once the address has been emptied.
TEST_F(CalendarScreensTest, TheCalDavFormSendsWhatWasTyped) {
  const std::vector<CalDavCase> cases = {
      {"yandex, prefilled server", CalendarProvider::yandex, QStringLiteral(" me@yandex.ru "),
       QStringLiteral(" app-pass "), std::nullopt, "Europe/Moscow", false,
       Json{{"provider", "yandex"},
            {"username", "me@yandex.ru"},
            {"password", "app-pass"},
            {"server_url", features::kYandexCalDavServer},
            {"sync_interval_minutes", 30},
            {"two_way", true},
            {"timezone", "Europe/Moscow"}},
       QStringLiteral("Календарь подключён")},
      {"yandex, server emptied, zone UTC", CalendarProvider::yandex, QStringLiteral("me"),
       QStringLiteral("p"), QStringLiteral("  "), "UTC", false,
       Json{{"provider", "yandex"},
            {"username", "me"},
            {"password", "p"},
            {"sync_interval_minutes", 30},
            {"two_way", true}},
       QStringLiteral("Календарь подключён")},
      {"apple sends no server", CalendarProvider::apple, QStringLiteral("me@icloud.com"),
       QStringLiteral("abcd-efgh"), std::nullopt, "Europe/Berlin", false,
       Json{{"provider", "apple"},
            {"username", "me@icloud.com"},
            {"password", "abcd-efgh"},
            {"sync_interval_minutes", 30},
            {"two_way", true},
            {"timezone", "Europe/Berlin"}},
       QStringLiteral("Календарь подключён")},
      {"a password of spaces", CalendarProvider::yandex, QStringLiteral("me"),
       QStringLiteral("   "), std::nullopt, "Europe/Moscow", false, nullptr,
       QStringLiteral("Укажите логин и пароль приложения")},
      {"the service refuses", CalendarProvider::apple, QStringLiteral("me"),
       QStringLiteral("wrong"), std::nullopt, "Europe/Moscow", true,
       Json{{"provider", "apple"},
            {"username", "me"},
            {"password", "wrong"},
            {"sync_interval_minutes", 30},
            {"two_way", true},
            {"timezone", "Europe/Moscow"}},
       QStringLiteral("Неверный пароль приложения")},
  };
  for (const CalDavCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The zone is fixed when the service is built, so each case starts over: window, container,
    // then repository, in the order TearDown uses. The test double lives on, and its recorded
    // requests are cleared instead.
    window.reset();
    container.reset();
    if (repo) repo->dispose();
    repo.reset();
    service.clearRequests();
    build(c.zone);
    auto* form = show(new features::ConnectCalDavForm(*container, c.provider));
    // Apple accounts get no address field, so their cases must leave server unset, or type() below
    // would fail.
    EXPECT_EQ(form->findChild<QLineEdit*>("serverField") != nullptr,
              c.provider == CalendarProvider::yandex);
    EXPECT_EQ(form->findChild<QLineEdit*>("passwordField")->echoMode(), QLineEdit::Password);
    type(form, "loginField", c.login);
    type(form, "passwordField", c.password);
    if (c.server) type(form, "serverField", *c.server);
    // Set up just before the click, so that the refusal meets this form's request.
    if (c.refused) service.failNext(QStringLiteral("POST"), kAccounts, 400, 1, c.message);
    click(form, "submitButton");
    const bool success = !c.refused && !c.expected.is_null();
    // The message comes with the answer; the form closes, or takes input
    // again, on a later turn.
    auto* submit = form->findChild<QPushButton*>("submitButton");
    // On success the submit button is not touched, because the closed form may already have taken
    // it along. On a refusal the button being enabled again is the sign that the form has
    // finished.
    ASSERT_TRUE(testing_support::pumpUntil(
        [&] { return !message().isEmpty() && (success ? closed() : submit->isEnabled()); }));
    EXPECT_EQ(message(), c.message);
    const auto sent = posts(kAccounts);
    if (c.expected.is_null()) {
      EXPECT_TRUE(sent.isEmpty());
    } else {
      // Exactly one request: a submit must not be sent twice.
      ASSERT_EQ(sent.size(), 1);
      EXPECT_EQ(sent.first().json(), c.expected);
    }
    EXPECT_EQ(closedWithTrue(), success);
    if (!success) {
      EXPECT_FALSE(closed());
      // The untrimmed text: trimming applies to what is sent, not to what the field shows.
      EXPECT_EQ(form->findChild<QLineEdit*>("passwordField")->text(), c.password)
          << "the input stays";
      EXPECT_TRUE(form->findChild<QPushButton*>("submitButton")->isEnabled());
    }
  }
}

// ---- the feed form -------------------------------------------------------------------------

TEST_F(CalendarScreensTest, TheFeedFormSendsATrimmedLinkAndTheGoogleName) {
  struct Case {
    // The Google variant differs in one thing, the fixed name it sends along.
    bool google;
    Json expected;
  };
  const Case cases[] = {
      {false, Json{{"url", "https://feed.example/a.ics"},
                   {"sync_interval_minutes", 60},
                   {"timezone", "Europe/Moscow"}}},
      {true, Json{{"url", "https://feed.example/a.ics"},
                  {"name", "Google Календарь"},
                  {"sync_interval_minutes", 60},
                  {"timezone", "Europe/Moscow"}}},
  };
  // Both cases run in the same zone, so one container serves them, and clearing the requests is
  // enough to separate them.
  build();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.google);
    service.clearRequests();
    auto* form = show(new features::ConnectIcsForm(*container, c.google));
    // Blanks and a line end around the link, as copying from a page may leave them.
    type(form, "urlField", QStringLiteral("  https://feed.example/a.ics \n"));
    click(form, "submitButton");
    ASSERT_TRUE(testing_support::pumpUntil([&] { return closed(); }));
    EXPECT_TRUE(closedWithTrue());
    const auto sent = posts(QStringLiteral("/calendar/ics"));
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent.first().json(), c.expected);
    EXPECT_TRUE(opener->opened().empty()) << "the feed link is never opened here";
  }
}

// ---- the Google form -----------------------------------------------------------------------

TEST_F(CalendarScreensTest, GoogleSignInNotOfferedShowsTheCardAndTheSecretLink) {
  // Set before build(), so the form's first question about sign-in already gets this answer.
  service.googleOAuth = false;
  build();
  auto* form = show(new features::ConnectGoogleForm(*container));
  // The form learns from the service whether sign-in is offered, so the card appears some turns
  // after the form does.
  ASSERT_TRUE(testing_support::pumpUntil(
      [&] { return form->findChild<QWidget*>("googleUnavailable")->isVisible(); }));
  EXPECT_FALSE(form->findChild<QWidget*>("googleOffered")->isVisible());
  click(form, "secretLinkEntry");
  // The entry opens the feed form as a new route above the Google form, so it is looked for in the
  // top route.
  auto* feed = widgets::ModalLayer::of(window.get())->top()->findChild<features::ConnectIcsForm*>();
  ASSERT_NE(feed, nullptr);
  type(feed, "urlField", QStringLiteral("https://calendar.google.com/x/basic.ics"));
  click(feed, "submitButton");
  // answer still belongs to the Google form, because the feed form was not opened through show().
  // This wait therefore proves that finishing the inner form also ends the outer one.
  ASSERT_TRUE(testing_support::pumpUntil([&] { return closed(); }));
  EXPECT_TRUE(closedWithTrue()) << "the Google form closes with the feed form";
}

// The connect tiles and the Google form's secret-link entry are as tall as
// their badge and wrapped texts need, at a narrow and a wide width.
TEST_F(CalendarScreensTest, TilesShowTheirBadgesAndWholeTextsNarrowAndWide) {
  service.googleOAuth = false;
  build();
  auto* screen = new features::CalendarSettingsScreen(*container, window.get());
  screen->show();
  for (const int width : {420, 1000}) {
    SCOPED_TRACE(width);
    // Tall enough to leave the height to the contents, so that only the width puts pressure on the
    // texts.
    screen->resize(width, 1600);
    pump();
    const auto tiles = screen->findChildren<features::ProviderTileButton*>();
    // Also keeps the loop below from passing over an empty list.
    ASSERT_EQ(tiles.size(), 4);
    for (auto* tile : tiles) {
      SCOPED_TRACE(tile->objectName().toStdString());
      auto* badge = tile->findChild<features::ProviderIcon*>();
      EXPECT_TRUE(tile->rect().contains(badge->geometry())) << "the badge is whole";
      auto* subtitle = tile->subtitleLabel();
      // heightForWidth() is what the wrapped text needs at the width it was given; a smaller label
      // would cut off its last lines.
      EXPECT_GE(subtitle->height(), subtitle->heightForWidth(subtitle->width()));
    }
    testing_layout::expectSound(screen, QStringLiteral("calendars at %1 px").arg(width));
  }
  // Removed by hand before the form is shown, so that it does not lie in the same window.
  delete screen;

  // The form is laid out inside the window, so its narrow case is made by narrowing the window.
  window->resize(420, 900);
  auto* form = show(new features::ConnectGoogleForm(*container));
  ASSERT_TRUE(testing_support::pumpUntil(
      [&] { return form->findChild<QWidget*>("googleUnavailable")->isVisible(); }));
  // The card has just become visible; another round lets the layout settle before sizes are read.
  pump();
  auto* entry = form->findChild<features::ProviderTileButton*>("secretLinkEntry");
  ASSERT_NE(entry, nullptr);
  EXPECT_TRUE(entry->rect().contains(entry->findChild<features::ProviderIcon*>()->geometry()));
  testing_layout::expectSound(form, QStringLiteral("the Google form at 420 px"));
}

// The card that says sign-in is not offered is as tall as its texts, not as
// the sign-in page it stands in for, in a narrow and a wide window.
TEST_F(CalendarScreensTest, GoogleCardIsAsTallAsItsTextsNarrowAndWide) {
  service.googleOAuth = false;
  build();
  for (const int width : {420, 1600}) {
    SCOPED_TRACE(width);
    window->resize(width, 900);
    auto* form = show(new features::ConnectGoogleForm(*container));
    // The card exists from the start but is hidden until the service answers, so it can be found
    // before the wait.
    auto* card = form->findChild<QWidget*>("googleUnavailable");
    ASSERT_TRUE(testing_support::pumpUntil([&] { return card->isVisible(); }));
    pump();
    // The height the layout asks for at this width, margins included. A card stretched to the size
    // of the other page would be taller.
    EXPECT_EQ(card->height(), card->layout()->totalHeightForWidth(card->width()));
    auto* body = form->findChild<QWidget*>("googleBody");
    EXPECT_EQ(body->height(), card->height()) << "nothing below the card";
    testing_layout::expectSound(form, QStringLiteral("the Google form at %1 px").arg(width));
    // Closes the form and waits for its end, so that the next width starts without an open route.
    widgets::dismiss(form);
    ASSERT_TRUE(testing_support::pumpUntil([&] { return closed(); }));
  }
}

TEST_F(CalendarScreensTest, GoogleSignInOpensOnlyASecurePage) {
  build();
  auto* form = show(new features::ConnectGoogleForm(*container));
  // The test double's own address is plain http on loopback.
  click(form, "submitButton");
  // Here the service's reply carries its plain http address. The form must turn it down before the
  // opener is called, which is why the opener's record stays empty.
  ASSERT_TRUE(testing_support::pumpUntil([&] { return !message().isEmpty(); }));
  EXPECT_EQ(message(), QStringLiteral("Не удалось открыть страницу входа Google"));
  EXPECT_TRUE(opener->opened().empty());
  EXPECT_FALSE(form->waiting());
  EXPECT_FALSE(form->polling());

  // A page the opener refuses fails the same way.
  opener->setResult(false);
  // An https address this time, so the form's own check lets it through and the failure comes from
  // the opener.
  service.respondNext(QStringLiteral("POST"), QStringLiteral("/google/connect"),
                      {200, R"({"url":"https://accounts.example/o?s=1"})"});
  // Clears the first message. It has the same text as the second, so the wait below would
  // otherwise end at once on the old one.
  host->showMessage(QString());
  click(form, "submitButton");
  ASSERT_TRUE(testing_support::pumpUntil([&] { return !message().isEmpty(); }));
  EXPECT_EQ(message(), QStringLiteral("Не удалось открыть страницу входа Google"));
  EXPECT_FALSE(form->polling());
}

TEST_F(CalendarScreensTest, GoogleWaitsForANewAccountOnly) {
  // Stored before the form opens, so the form knows this account and must not take it for the
  // result of the sign-in.
  seed(QStringLiteral("accounts"), {{"id", "g1"},
                                    {"provider", "google"},
                                    {"username", "me@gmail.com"},
                                    {"sync_interval_minutes", 30},
                                    {"two_way", true}});
  build();
  auto* form = show(new features::ConnectGoogleForm(*container));
  // The service's own reply would be refused for its http address, so an https one is put in its
  // place.
  service.respondNext(QStringLiteral("POST"), QStringLiteral("/google/connect"),
                      {200, R"({"url":"https://accounts.example/o?s=1"})"});
  click(form, "submitButton");
  ASSERT_TRUE(testing_support::pumpUntil([&] { return form->waiting(); }));
  ASSERT_EQ(opener->opened().size(), 1u);
  EXPECT_EQ(opener->opened()[0], QUrl(QStringLiteral("https://accounts.example/o?s=1")));
  EXPECT_TRUE(form->waiting());
  EXPECT_TRUE(form->polling());

  // The known account changes: not a new connection.
  seed(QStringLiteral("accounts"), {{"id", "g1"}, {"sync_interval_minutes", 15}});
  // One interval at a time, so that the form can handle each check before the next is due. The
  // account changed above is seen on the way and must not close the form.
  for (int i = 0; i < 46; ++i) advance(features::ConnectGoogleForm::kPollMs);
  EXPECT_EQ(form->ticks(), 46);
  // After 46 ticks the form gives up asking by itself, yet it stays open.
  EXPECT_FALSE(form->polling());
  EXPECT_FALSE(closed());
  EXPECT_EQ(message(), QString()) << "the periodic checks are silent";
  // Ten more intervals pass and the count stays at 46, so the timer has really stopped.
  advance(10 * features::ConnectGoogleForm::kPollMs);
  EXPECT_EQ(form->ticks(), 46);

  // The button still works after the polling has ended. Unlike the periodic checks, it tells the
  // user when nothing was found.
  click(form, "checkButton");
  ASSERT_TRUE(testing_support::pumpUntil([&] { return !message().isEmpty(); }));
  EXPECT_EQ(
      message(),
      QStringLiteral("Google Календарь ещё не подключён: разрешите доступ в открывшемся окне"));

  // A new id, not a change to g1, is what counts as a connection.
  seed(QStringLiteral("accounts"), {{"id", "g2"},
                                    {"provider", "google"},
                                    {"username", "other@gmail.com"},
                                    {"sync_interval_minutes", 30},
                                    {"two_way", true}});
  click(form, "checkButton");
  ASSERT_TRUE(testing_support::pumpUntil([&] { return closed(); }));
  EXPECT_TRUE(closedWithTrue());
}

// ---- the screen ----------------------------------------------------------------------------

QStringList headers(QWidget* screen) {
  QStringList out;
  // isVisibleTo() asks whether a header is hidden within the screen, whether or not the screen
  // itself is showing. The order is that of the child objects.
  for (auto* header : screen->findChildren<widgets::SectionHeader*>())
    if (header->isVisibleTo(screen)) out << header->title();
  return out;
}

TEST_F(CalendarScreensTest, TheScreenShowsAccountsAsStored) {
  build();
  auto* screen = new features::CalendarSettingsScreen(*container, window.get());
  screen->resize(800, 2000);
  screen->show();
  pump();
  // With no account stored there is no heading for connected calendars; it appears, in first
  // place, once the accounts below arrive.
  EXPECT_EQ(headers(screen), (QStringList{QStringLiteral("Подключить календарь"),
                                          QStringLiteral("Календари Daybern")}));

  seed(QStringLiteral("accounts"), {{"id", "a1"},
                                    {"provider", "yandex"},
                                    {"username", "me"},
                                    {"sync_interval_minutes", 45},
                                    {"two_way", true}});
  seed(QStringLiteral("accounts"), {{"id", "a2"},
                                    {"provider", "ics"},
                                    {"username", "feed"},
                                    {"sync_interval_minutes", 60},
                                    {"two_way", true}});
  // The accounts were added on the service's side, so the repository has to poll before it knows
  // of them.
  advance(60 * 1000);
  pump();
  ASSERT_TRUE(testing_support::pumpUntil(
      [&] { return screen->findChildren<features::calendar_detail::AccountCard*>().size() == 2; }));
  EXPECT_EQ(headers(screen).first(), QStringLiteral("Подключённые календари"));
  struct Case {
    const char* id;
    // The stored 45 minutes is not an entry of the box, which then shows 30. The feed's 60 is an
    // entry and shows as it is.
    int shownMinutes;
    // False for the feed although its row says two_way: a feed can only be loaded, so the card
    // shows a read-only title instead of the switch.
    bool twoWaySwitch;
    QString subtitle;
  };
  const Case cases[] = {
      {"a1", 30, true, QStringLiteral("me · двусторонняя синхронизация")},
      {"a2", 60, false, QStringLiteral("feed · только загрузка")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    features::calendar_detail::AccountCard* card = nullptr;
    for (auto* each : screen->findChildren<features::calendar_detail::AccountCard*>())
      if (each->property("accountId").toString() == QLatin1String(c.id)) card = each;
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->findChild<QComboBox*>("intervalBox")->currentData().toInt(), c.shownMinutes);
    EXPECT_EQ(card->findChild<QCheckBox*>("twoWaySwitch") != nullptr, c.twoWaySwitch);
    EXPECT_EQ(card->findChild<QWidget*>("readOnlyTitle") != nullptr, !c.twoWaySwitch);
    EXPECT_EQ(card->findChild<QLabel*>("accountSubtitle")->text(), c.subtitle);
  }
  // Showing 30 must not write 30 back: the repository still holds 45.
  EXPECT_EQ(e2e::findRow(repo->watchAccounts(), QStringLiteral("a1"))->syncIntervalMinutes, 45)
      << "kept until the user picks an entry";

  // The app password prompt hides what is typed and sends it as typed.
  features::calendar_detail::AccountCard* yandex = nullptr;
  for (auto* each : screen->findChildren<features::calendar_detail::AccountCard*>())
    if (each->property("accountId").toString() == QLatin1String("a1")) yandex = each;
  auto* menu = yandex->findChild<QMenu*>("accountMenu");
  QStringList actions;
  for (QAction* action : menu->actions()) actions << action->text();
  // The order matters below, where the first action is taken to be the change of password.
  EXPECT_EQ(actions, (QStringList{QStringLiteral("Сменить пароль приложения"),
                                  QStringLiteral("Отключить")}));
  menu->actions().first()->trigger();
  pump();
  auto* field = widgets::ModalLayer::of(window.get())->top()->findChild<QLineEdit*>("promptField");
  ASSERT_NE(field, nullptr);
  EXPECT_EQ(field->echoMode(), QLineEdit::Password);
  field->setText(QStringLiteral(" new-pass "));
  QTest::keyClick(field, Qt::Key_Return);
  const QString path = QStringLiteral("/caldav/accounts/a1/password");
  ASSERT_TRUE(testing_support::pumpUntil([&] { return !posts(path).isEmpty(); }));
  // The spaces stay, unlike in the connect form, which trims the password.
  EXPECT_EQ(posts(path).first().json(), (Json{{"password", " new-pass "}}));
}

// A change of the accounts or calendars updates the cards in place: a sync
// under way keeps its disabled button, an open drop-down stays open.
TEST_F(CalendarScreensTest, CardsAreUpdatedInPlaceAndKeepTheirState) {
  using features::calendar_detail::AccountCard;
  // Stored before build(), so the card exists from the start and the later changes have something
  // to update.
  seed(QStringLiteral("accounts"), {{"id", "a1"},
                                    {"provider", "yandex"},
                                    {"username", "me"},
                                    {"sync_interval_minutes", 30},
                                    {"two_way", true}});
  build();
  auto* screen = new features::CalendarSettingsScreen(*container, window.get());
  screen->resize(800, 2000);
  screen->show();
  pump();
  ASSERT_EQ(screen->findChildren<AccountCard*>().size(), 1);
  // A QPointer turns null when its object is deleted. A plain pointer could not tell a kept card
  // from a new one at the same address.
  QPointer<AccountCard> card = screen->findChildren<AccountCard*>().first();
  QPointer<QWidget> ownRow = screen->findChild<features::calendar_detail::CalendarRow*>();
  ASSERT_TRUE(ownRow);

  // Holds back the reply to the next sync, so the card stays in the middle of it while the data
  // changes. It has to be set before the click.
  service.holdNext(QStringLiteral("POST"), QStringLiteral("/caldav/sync"));
  auto* sync = card->findChild<QPushButton*>("syncButton");
  sync->click();
  ASSERT_TRUE(testing_support::pumpUntil([&] { return service.heldCount() == 1; }));
  ASSERT_TRUE(card->syncing());
  auto* interval = card->findChild<QComboBox*>("intervalBox");
  // An open drop-down is lost if its box is rebuilt, so it serves as a second witness that the
  // card was kept.
  interval->showPopup();
  ASSERT_TRUE(interval->view()->isVisible());

  // Another device renames the account's user, adds a calendar to it and
  // renames an own calendar.
  seed(QStringLiteral("accounts"), {{"id", "a1"}, {"username", "me2"}});
  seed(QStringLiteral("calendars"), {{"id", "a1c"},
                                     {"owner_id", kUser.toStdString()},
                                     {"account_id", "a1"},
                                     {"name", "Яндекс: дом"},
                                     {"is_visible", true}});
  seed(QStringLiteral("calendars"), {{"id", "c2"}, {"name", "Работа и дом"}});
  // One poll interval lets the repository fetch the changes. pump() is avoided here because it
  // waits for the repository to settle.
  time.advance(data::ApiRepository::kPollMs);
  auto* subtitle = card->findChild<QLabel*>("accountSubtitle");
  ASSERT_TRUE(testing_support::pumpUntil([&] {
    // card is tested first, because subtitle is its child and would be gone with it.
    return card && subtitle->text() == QStringLiteral("me2 · двусторонняя синхронизация");
  }));
  // The sync is held: the repository does not settle until it is let go.
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  ASSERT_TRUE(card) << "the same card";
  EXPECT_EQ(screen->findChildren<AccountCard*>().size(), 1);
  EXPECT_TRUE(card->syncing());
  EXPECT_FALSE(sync->isEnabled());
  EXPECT_TRUE(interval->view()->isVisible()) << "the drop-down stays open";
  // The calendar added to the account got a row inside the existing card.
  EXPECT_EQ(card->findChildren<features::calendar_detail::CalendarRow*>().size(), 1);
  EXPECT_TRUE(ownRow) << "own calendar rows are kept too";
  QStringList names;
  for (auto* row : screen->findChildren<features::calendar_detail::CalendarRow*>())
    if (row->isVisibleTo(screen)) names << row->findChild<QLabel*>("calendarName")->text();
  // Sorted because the order of the child objects is not what is being checked.
  names.sort();
  EXPECT_EQ(names, (QStringList{"Личный", "Работа и дом", "Яндекс: дом"}));
  interval->hidePopup();

  service.releaseHeld();
  // Once the reply is let go the sync ends and the button must come back, so the update did not
  // cut the card off from its own request.
  ASSERT_TRUE(testing_support::pumpUntil([&] { return !card->syncing(); }));
  EXPECT_TRUE(sync->isEnabled());
}

// Follows an own calendar through the screen: hiding it, which dialogs offer deletion, and
// creating one. Changes are checked at the service, not just on the screen.
TEST_F(CalendarScreensTest, OwnCalendarsAreEditedThroughTheService) {
  build();
  auto* screen = new features::CalendarSettingsScreen(*container, window.get());
  screen->resize(800, 2000);
  screen->show();
  pump();
  // Searches afresh on each call, so no row pointer is kept across updates. Null when no visible
  // row has this id.
  auto rowOf = [&](const QString& id) -> QWidget* {
    for (auto* row : screen->findChildren<features::calendar_detail::CalendarRow*>())
      if (row->property("calendarId").toString() == id && row->isVisibleTo(screen)) return row;
    return nullptr;
  };
  // Call it only while a dialog is open: top() is used without a check.
  auto openDialog = [&]() {
    return widgets::ModalLayer::of(window.get())
        ->top()
        ->findChild<features::calendar_detail::LocalCalendarDialog*>();
  };

  // Unticking hides the calendar's events and stores the flag on the service.
  auto visible = container->listen(state::visibleEventsProvider, [](const auto&) {});
  // The event has to be there first; otherwise an empty list after the click could simply mean
  // that it had not been loaded yet.
  ASSERT_TRUE(testing_support::pumpUntil(
      [&] { return container->read(state::visibleEventsProvider).size() == 1; }));
  ASSERT_NE(rowOf(QStringLiteral("c2")), nullptr);
  rowOf(QStringLiteral("c2"))->findChild<QCheckBox*>("visibleCheck")->click();
  ASSERT_TRUE(testing_support::pumpUntil(
      [&] { return container->read(state::visibleEventsProvider).empty(); }));
  // The default of true makes a missing flag fail the test too: the service must hold an explicit
  // false.
  EXPECT_EQ(
      service.row(QStringLiteral("calendars"), QStringLiteral("c2"))->value("is_visible", true),
      false);

  // Which dialogs offer deletion.
  struct Case {
    const char* id;  // none: the new calendar
    bool deletable;
  };
  // c1 is the default calendar and cannot be deleted, c2 can, and a calendar not yet created has
  // nothing to delete.
  const Case cases[] = {{"c1", false}, {"c2", true}, {nullptr, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id ? c.id : "new");
    pump();
    if (c.id)
      click(rowOf(QString::fromLatin1(c.id)), "editButton");
    else
      click(screen, "newCalendarButton");
    auto* dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->findChild<QPushButton*>("deleteButton") != nullptr, c.deletable);
    // Closes the dialog, so that the next round's openDialog() finds its own.
    click(dialog, "cancelButton");
  }

  // A name of spaces does nothing; a new calendar gets the blue colour.
  click(screen, "newCalendarButton");
  auto* dialog = openDialog();
  EXPECT_EQ(dialog->color(), features::CalendarSettingsScreen::kNewCalendarColor);
  type(dialog, "nameField", QStringLiteral("   "));
  // Unticking c2 has already talked to the service; from here on the record holds what the save
  // button sends.
  service.clearRequests();
  click(dialog, "saveButton");
  EXPECT_TRUE(posts(QStringLiteral("/rows/calendars")).isEmpty());
  // The same dialog, not one opened anew, so the user can go on typing.
  ASSERT_EQ(openDialog(), dialog) << "the dialog stays open";
  type(dialog, "nameField", QStringLiteral("  Спорт "));
  click(dialog, "saveButton");
  // The blank name sent nothing, so the first request found here comes from the second save, with
  // "  Спорт " trimmed to "Спорт".
  ASSERT_TRUE(testing_support::pumpUntil(
      [&] { return !posts(QStringLiteral("/rows/calendars")).isEmpty(); }));
  const Json sent = posts(QStringLiteral("/rows/calendars")).first().json();
  EXPECT_EQ(sent.value("name", ""), "Спорт");
  EXPECT_EQ(sent.value("color", 0LL), features::CalendarSettingsScreen::kNewCalendarColor);
  // The app picks the id itself, as a random UUID. A missing or malformed id parses to a null
  // UUID, whose version is not Random, so that fails as well.
  EXPECT_EQ(QUuid::fromString(QString::fromStdString(sent.value("id", ""))).version(),
            QUuid::Random);
}

}  // namespace
