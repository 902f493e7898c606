// The server sign-in against the service's test double over loopback HTTP;
// expiry and refresh run in virtual time.

#include "services/api_auth_service.h"

#include "data/app_exception.h"
#include "data/local_store.h"
#include "data/outbox.h"
#include "data/run_task.h"
#include "fake_service.h"
#include "platform/deep_links.h"
#include "platform/memory_preferences_store.h"
#include "platform/memory_secret_store.h"
#include "platform/url_opener.h"
#include "platform/virtual_clock.h"
#include "support/printers.h"

#include <QCoreApplication>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

namespace api_auth_service_test {

namespace {

using services::ApiAuthService;
using testing_support::pumpUntil;
using testing_support::run;

// Where the client keeps its session among the secrets; the sign-out test reads it to see that the
// entry is gone.
const QString kSessionKey = QString::fromLatin1(data::sessionKey);

// The state that a browser sign-in put in the address it opened.
QString stateOf(const QUrl& address) {
  // Full decoding gives back the bare value, which the tests then paste into links as it is. That
  // works because the state is written in the URL alphabet of Base64.
  return QUrlQuery(address).queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded);
}

// Lets requests that something may have started reach the double.
void settle() {
  // For checks that nothing was sent, where there is no condition to wait for: ten rounds of about
  // 5 ms at most. What must arrive is awaited with pumpUntil() instead.
  for (int i = 0; i < 10; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// Runs the task to its end and gives the message it failed with, or nullopt when it succeeded. An
// exception of another type gives a marker text, so it cannot pass for a success or for an
// expected message.
template <typename T>
std::optional<QString> failureOf(QCoro::Task<T> task) {
  const auto outcome = run(std::move(task));
  if (!outcome.error) return std::nullopt;
  const auto e = outcome.template errorAs<data::AppException>();
  return e ? e->message() : QStringLiteral("<not an AppException>");
}

// Connects a real client and sign-in service to the server double, with virtual time and in-memory
// stores. Members are destroyed from the last declared to the first, so the subscriptions go
// before the service, the service before the client, and the client before the clock and stores it
// was given. Keep that order when adding a member.
class ApiAuthServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The client below is built on the double's address, so the double has to be running first. A
    // failure here ends SetUp, and the test body is then not run.
    ASSERT_NE(service.start(), 0);
    client =
        std::make_unique<data::ApiClient>(service.baseUrl(), &preferences, secrets, time, timers);
    // The double answers over plain HTTP, which the client has to be told to accept.
    client->setAllowLoopbackHttp(true);
    subscriptions.push_back(client->userIdChanges().listen(
        [this](const std::optional<QString>& id) { userEvents.push_back(id); }));
  }

  // Not called from SetUp, so that a test can first put another link source in place. A second
  // call makes a new service and destroys the previous one with its sign-in attempt and error;
  // references to the old one must not be used after that.
  ApiAuthService& makeAuth() {
    auth = std::make_unique<ApiAuthService>(*client, browser, *links, time);
    return *auth;
  }

  // Puts a session straight into the client, past the sign-in service, and drops the event this
  // causes, so userEvents starts with what the test does next.
  void signInAs(const QString& user) {
    client->setSession(service.signIn(user));
    userEvents.clear();
  }

  // The query is appended as it stands, so callers write percent escapes themselves.
  QString link(const QString& query) {
    return QString::fromLatin1(platform::returnLink) + QLatin1Char('?') + query;
  }

  fake::FakeService service;
  platform::VirtualClock time;
  // Built from the clock, so it must be declared after it.
  platform::VirtualTimerFactory timers{time};
  platform::MemorySecretStore secrets;
  platform::MemoryPreferencesStore preferences;
  platform::RecordingUrlOpener browser;
  // Has no start-up link by default; the start-up test replaces it before makeAuth() hands it to
  // the service.
  std::unique_ptr<platform::FakeDeepLinkSource> links =
      std::make_unique<platform::FakeDeepLinkSource>();
  std::unique_ptr<data::ApiClient> client;
  std::unique_ptr<ApiAuthService> auth;
  // The user id after each change, with nullopt for signed out.
  std::vector<std::optional<QString>> userEvents;
  std::vector<platform::Subscription> subscriptions;
};

// Each row delivers one link to a new service and checks the requests sent, the error kept and the
// user left. The server double, client and browser recorder are shared by all rows, so the loop
// resets what the checks depend on.
TEST_F(ApiAuthServiceTest, ReturnLinksTable) {
  struct Case {
    const char* name;
    QString query;                    // after the registered return link
    std::optional<QString> fullLink;  // a whole link instead
    bool signedIn = false;
    // Also sets the total: one request when true, none of any kind when false.
    bool sendsLoginCode = false;
    std::optional<QString> error;
    std::optional<QString> userAfter;
    bool started = true;  // a browser sign-in was started first
    int waitSeconds = 0;  // then this much time passed
  };
  const QString good = QStringLiteral("CODE");  // replaced by a fresh code per case
  // Rows that stop early take the defaults, a started attempt and no waiting. The two timed rows
  // sit on either side of the limit: returnLinkWindowSeconds is still accepted, one second more is
  // not. In the row about one plain line, %0A and %1B become a space each, which gives the two
  // spaces before "next", while the tags stay as literal text.
  const std::vector<Case> cases = {
      {"code",
       QStringLiteral("login_code=CODE&state=STATE"),
       {},
       false,
       true,
       std::nullopt,
       QStringLiteral("link-user")},
      {"error",
       QStringLiteral("login_error=access%20denied&state=STATE"),
       {},
       false,
       false,
       QStringLiteral("Вход через Яндекс не выполнен: access denied"),
       std::nullopt},
      {"both: the error wins, nothing is sent",
       QStringLiteral("login_code=CODE&login_error=cancelled&state=STATE"),
       {},
       false,
       false,
       QStringLiteral("Вход через Яндекс не выполнен: cancelled"),
       std::nullopt},
      {"neither",
       QStringLiteral("state=STATE&code=CODE"),
       {},
       false,
       false,
       std::nullopt,
       std::nullopt},
      {"a foreign scheme",
       {},
       QStringLiteral("evil://auth/return?login_code=CODE&state=STATE"),
       false,
       false,
       std::nullopt,
       std::nullopt},
      {"a web address",
       {},
       QStringLiteral("https://auth/return?login_code=CODE&state=STATE"),
       false,
       false,
       std::nullopt,
       std::nullopt},
      {"a foreign path",
       {},
       QStringLiteral("daybern://auth/other?login_code=CODE&state=STATE"),
       false,
       false,
       std::nullopt,
       std::nullopt},
      {"a foreign host",
       {},
       QStringLiteral("daybern://evil.example/return?login_code=CODE&state=STATE"),
       false,
       false,
       std::nullopt,
       std::nullopt},
      {"a code while signed in",
       QStringLiteral("login_code=CODE&state=STATE"),
       {},
       true,
       false,
       std::nullopt,
       QStringLiteral("someone")},
      {"a code that the server refuses",
       QStringLiteral("login_code=stale&state=STATE"),
       {},
       false,
       true,
       QStringLiteral("Ссылка для входа устарела"),
       std::nullopt},
      {"an error is kept as one plain line",
       QStringLiteral("login_error=%3Cb%3Ebad%3C%2Fb%3E%0A%1Bnext&state=STATE"),
       {},
       false,
       false,
       QStringLiteral("Вход через Яндекс не выполнен: <b>bad</b>  next"),
       std::nullopt},
      {"a code when no sign-in was started",
       QStringLiteral("login_code=CODE&state=STATE"),
       {},
       false,
       false,
       std::nullopt,
       std::nullopt,
       false},
      {"an error when no sign-in was started",
       QStringLiteral("login_error=denied&state=STATE"),
       {},
       false,
       false,
       std::nullopt,
       std::nullopt,
       false},
      {"a code at the end of the ten minutes",
       QStringLiteral("login_code=CODE&state=STATE"),
       {},
       false,
       true,
       std::nullopt,
       QStringLiteral("link-user"),
       true,
       services::returnLinkWindowSeconds},
      {"a code after the ten minutes",
       QStringLiteral("login_code=CODE&state=STATE"),
       {},
       false,
       false,
       std::nullopt,
       std::nullopt,
       true,
       services::returnLinkWindowSeconds + 1},
      // Any web page may open a return link while a sign-in waits: only the
      // one with this attempt's state counts, an error text included.
      {"a code with another state",
       QStringLiteral("login_code=CODE&state=STATEx"),
       {},
       false,
       false,
       std::nullopt,
       std::nullopt},
      {"a code without a state",
       QStringLiteral("login_code=CODE"),
       {},
       false,
       false,
       std::nullopt,
       std::nullopt},
      {"a code with an empty state",
       QStringLiteral("login_code=CODE&state="),
       {},
       false,
       false,
       std::nullopt,
       std::nullopt},
      {"an error with another state",
       QStringLiteral("login_error=denied&state=other"),
       {},
       false,
       false,
       std::nullopt,
       std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The session lives in the client, which outlasts the service of each row, so a user signed in
    // by the row before would still be there.
    client->clearSession();
    if (c.signedIn) signInAs(QStringLiteral("someone"));
    service.clearRequests();
    ApiAuthService& a = makeAuth();
    // Stands in when no attempt gives a state. It is not empty, so these rows differ from the one
    // with an empty state.
    QString state = QStringLiteral("no-attempt");
    if (c.started) {
      ASSERT_EQ(failureOf(a.startYandexLogin()), std::nullopt);
      // The recorder keeps the addresses of earlier rows too; the last one belongs to this
      // attempt.
      state = stateOf(browser.opened().back());
      // The clock advances in milliseconds. The cast comes before the multiplication, so the
      // product is computed in 64 bits.
      time.advance(qint64(c.waitSeconds) * 1000);
    }
    // A valid code is issued even for rows that must be ignored, so a missing sign-in there is the
    // service's own decision and not the server refusing the code.
    const QString code = service.issueLoginCode(QStringLiteral("link-user"));
    QString text = c.fullLink.value_or(link(c.query));
    // The replacement is case-sensitive, so the parameter name login_code is left alone, and the
    // row with "stale" has nothing to replace. Below, STATEx turns into the right state with one
    // letter too many.
    text.replace(good, code);
    text.replace(QStringLiteral("STATE"), state);

    links->deliver(text);
    if (c.sendsLoginCode) {
      // The double counts the request before its answer has reached the client, so the outcome
      // needs a wait of its own.
      ASSERT_TRUE(pumpUntil([&] { return service.count("POST", "/auth/login-code") == 1; }));
      ASSERT_TRUE(pumpUntil([&] { return a.userId() || a.loginError(); }));
    }
    // Gives a request that should not have been made the time to show up before the counts are
    // read.
    settle();
    EXPECT_EQ(service.count("POST", "/auth/login-code"), c.sendsLoginCode ? 1 : 0);
    EXPECT_EQ(service.requests().size(), c.sendsLoginCode ? 1 : 0);
    EXPECT_EQ(a.loginError(), c.error);
    // The row that starts signed in must still have "someone" here: the link's code does not
    // replace the user.
    EXPECT_EQ(a.userId(), c.userAfter);
    if (c.sendsLoginCode) {
      const fake::RecordedRequest r = service.requestsTo("POST", "/auth/login-code")[0];
      EXPECT_FALSE(r.hasHeader("Authorization"));
      // Compared byte for byte. Of the rows that send a code, only the refused one ends without a
      // user, and its link carried "stale" in place of the issued code.
      EXPECT_EQ(r.body, QByteArray("{\"login_code\":\"") +
                            (c.userAfter ? code.toUtf8() : QByteArray("stale")) + "\"}");
    }
  }
}

TEST_F(ApiAuthServiceTest, TheStartUpLinkIsIgnoredAndALinkCodeIsSentAsItCameOnlyOnce) {
  // Nothing here started a browser sign-in: a link that starts the program
  // (any web page may open one) signs nobody in.
  const QString code = service.issueLoginCode(QStringLiteral("early-user"));
  // The source must be replaced before makeAuth(), because the service is given the object that
  // links points to at that moment.
  links =
      std::make_unique<platform::FakeDeepLinkSource>(link(QStringLiteral("login_code=") + code));
  ApiAuthService& a = makeAuth();
  // The service did ask for the start-up link, so the missing request below means that the link
  // was ignored, not that it went unseen.
  EXPECT_EQ(links->initialRequests(), 1);
  settle();
  EXPECT_EQ(service.count("POST", "/auth/login-code"), 0);
  EXPECT_EQ(a.userId(), std::nullopt);

  // Not trimmed: the link's value is the server's own.
  ASSERT_EQ(failureOf(a.startYandexLogin()), std::nullopt);
  const QString state = stateOf(browser.opened().back());
  // Each %20 decodes to one space, so the server should receive the code with a space on either
  // side.
  links->deliver(
      link(QStringLiteral("login_code=%20") + code + QStringLiteral("%20&state=") + state));
  ASSERT_TRUE(pumpUntil([&] { return service.count("POST", "/auth/login-code") == 1; }));
  // The double does not know the code with its spaces, so this sign-in ends in an error.
  ASSERT_TRUE(pumpUntil([&] { return a.loginError().has_value(); }));
  EXPECT_EQ(service.requestsTo("POST", "/auth/login-code")[0].json()["login_code"],
            " " + code.toStdString() + " ");
  // The sign-in took its answer: the same link again is not taken.
  links->deliver(link(QStringLiteral("login_code=") + code + QStringLiteral("&state=") + state));
  settle();
  // The second link has the right state and the code without spaces, yet the count stays at one: a
  // refused answer uses up the attempt just as a good one would.
  EXPECT_EQ(service.count("POST", "/auth/login-code"), 1);
  EXPECT_EQ(a.userId(), std::nullopt);
}

TEST_F(ApiAuthServiceTest, AStrangersLinkLeavesTheAttemptToTheUsersOwnLink) {
  ApiAuthService& a = makeAuth();
  ASSERT_EQ(failureOf(a.startYandexLogin()), std::nullopt);
  const QString first = stateOf(browser.opened().back());
  // Starting again replaces the attempt, so from here on the first state is out of date.
  ASSERT_EQ(failureOf(a.startYandexLogin()), std::nullopt);
  const QString state = stateOf(browser.opened().back());
  // Counts the bytes behind the text, not its characters: 16 bytes are 128 bits and take 22
  // characters of Base64 without padding.
  EXPECT_GE(QByteArray::fromBase64(state.toLatin1(), QByteArray::Base64UrlEncoding).size(), 16);
  EXPECT_NE(state, first) << "each attempt has a state of its own";

  // A page opens the sender's code: with the attempt before's state, or none.
  const QString theirs = service.issueLoginCode(QStringLiteral("stranger"));
  links->deliver(link(QStringLiteral("login_code=") + theirs + QStringLiteral("&state=") + first));
  links->deliver(link(QStringLiteral("login_code=") + theirs));
  settle();
  EXPECT_EQ(service.count("POST", "/auth/login-code"), 0);

  // The two ignored links must not have ended the attempt, so the link with the current state
  // still signs in.
  const QString mine = service.issueLoginCode(QStringLiteral("me"));
  links->deliver(link(QStringLiteral("login_code=") + mine + QStringLiteral("&state=") + state));
  ASSERT_TRUE(pumpUntil([&] { return a.userId().has_value(); }));
  EXPECT_EQ(a.userId(), QStringLiteral("me"));
}

TEST_F(ApiAuthServiceTest, PhoneAndPastedCodesAreTrimmedAndSignIn) {
  ApiAuthService& a = makeAuth();
  // The number is sent as it was typed, leading space included; the trimming shown in this test is
  // that of the codes.
  EXPECT_EQ(failureOf(a.sendPhoneCode(QStringLiteral(" +79990000000"))), std::nullopt);
  EXPECT_EQ(service.requests().last().json(), fake::Json({{"phone", " +79990000000"}}));

  EXPECT_EQ(
      failureOf(a.verifyPhoneCode(QStringLiteral("+79990000000"), QStringLiteral("  123456\n"))),
      std::nullopt);
  const fake::RecordedRequest verify = service.requestsTo("POST", "/auth/phone/verify")[0];
  // Comparing raw bytes also fixes the order of the fields, and shows the code without its spaces
  // and line break.
  EXPECT_EQ(verify.body, QByteArray(R"({"phone":"+79990000000","code":"123456"})"));
  EXPECT_FALSE(verify.hasHeader("Authorization"));
  EXPECT_TRUE(a.userId().has_value());

  // The refusal's text reaches the caller as the message of the failed task.
  EXPECT_EQ(failureOf(a.verifyPhoneCode(QStringLiteral("+79990000000"), QStringLiteral("000000"))),
            QStringLiteral("Неверный код"));

  // The phone sign-in above left a session behind; without this the user checked below could be
  // the earlier one.
  client->clearSession();
  EXPECT_EQ(failureOf(a.completeYandexWithCode(QStringLiteral("\t yandex-code  "))), std::nullopt);
  EXPECT_EQ(service.requestsTo("POST", "/auth/yandex/exchange")[0].json(),
            fake::Json({{"code", "yandex-code"}}));
  EXPECT_EQ(a.userId(), QStringLiteral("yandex-user-") + service.runId());

  // A success answer without a session is a server fault, not a crash.
  client->clearSession();
  // Scripted for one request only: a success status whose body holds no session. The task must
  // fail with that status in its message and leave nobody signed in.
  service.respondNext("POST", "/auth/yandex/exchange", {200, "{\"ok\":true}"});
  EXPECT_EQ(failureOf(a.completeYandexWithCode(QStringLiteral("yandex-code"))),
            QStringLiteral("Ошибка сервера (200)"));
  EXPECT_EQ(a.userId(), std::nullopt);
}

// The answer is a plain yes or no, and a failed request counts as no. Callers that must tell the
// two apart use askPhoneLogin().
TEST_F(ApiAuthServiceTest, PhoneLoginIsOfferedOnlyOnAnExactTrue) {
  ApiAuthService& a = makeAuth();
  EXPECT_EQ(run(a.phoneLoginEnabled()).value, true);
  service.phoneLogin = false;
  EXPECT_EQ(run(a.phoneLoginEnabled()).value, false);
  // The text "true" is not the JSON value true, so it does not count.
  service.respondNext("GET", "/auth/config", {200, R"({"phone_login":"true"})"});
  EXPECT_EQ(run(a.phoneLoginEnabled()).value, false);
  // The failure must not come out of the task as an exception: the value is still there, and it is
  // false.
  service.failNext("GET", "/auth/config", 500);
  EXPECT_EQ(run(a.phoneLoginEnabled()).value, false);
}

// The sign-in screen asks again only when the service could not be asked.
TEST_F(ApiAuthServiceTest, PhoneLoginAnswerTellsADownServiceFromARefusal) {
  using services::PhoneLogin;
  ApiAuthService& a = makeAuth();
  EXPECT_EQ(run(a.askPhoneLogin()).value, PhoneLogin::offered);
  // Several drops in a row, so that a repeated request would meet a dropped connection as well.
  service.dropNext("GET", "/auth/config", 3);
  EXPECT_EQ(run(a.askPhoneLogin()).value, PhoneLogin::unreachable);
  // Removes drops that were not used up, which would otherwise hit the questions below.
  service.forgetScripts();
  // A server error says nothing about phone sign-in, so it is treated like a lost connection.
  for (int status : {503, 500}) {
    service.failNext("GET", "/auth/config", status);
    EXPECT_EQ(run(a.askPhoneLogin()).value, PhoneLogin::unreachable) << status;
  }
  // A 404 is an answer from a working server, so it counts as a refusal and not as a service that
  // is down.
  service.failNext("GET", "/auth/config", 404);
  EXPECT_EQ(run(a.askPhoneLogin()).value, PhoneLogin::notOffered);
  service.phoneLogin = false;
  EXPECT_EQ(run(a.askPhoneLogin()).value, PhoneLogin::notOffered);
}

TEST_F(ApiAuthServiceTest, StartingYandexOpensTheBrowserAndClearsAnOldError) {
  ApiAuthService& a = makeAuth();
  ASSERT_EQ(failureOf(a.startYandexLogin()), std::nullopt);
  links->deliver(link(QStringLiteral("login_error=x&state=") + stateOf(browser.opened().back())));
  // Checked without pumping events: an error link needs no request, so the error is set by the
  // time deliver() returns.
  ASSERT_TRUE(a.loginError().has_value());
  std::vector<std::optional<QString>> errors;
  auto sub = a.watchLoginError().listen([&](const auto& e) { errors.push_back(e); });

  EXPECT_EQ(failureOf(a.startYandexLogin()), std::nullopt);
  ASSERT_EQ(browser.opened().size(), 2u);
  // The state is read from the same address, so this comparison fixes everything else: the path,
  // the mode, and the order of the parameters.
  EXPECT_EQ(
      browser.opened()[1].toString(),
      service.baseUrl() + "/auth/yandex/start?mode=code&state=" + stateOf(browser.opened()[1]));
  EXPECT_EQ(a.loginError(), std::nullopt);
  EXPECT_EQ(errors.size(), 2u);
  EXPECT_TRUE(service.requests().empty()) << "the page is the browser's to load";

  // Makes the opener report failure, which has to reach the caller as a message and not be lost.
  browser.setResult(false);
  EXPECT_EQ(failureOf(a.startYandexLogin()),
            QStringLiteral("Не удалось открыть страницу входа Яндекса"));
}

TEST_F(ApiAuthServiceTest, SignOutForgetsTheSessionBeforeItTellsTheServer) {
  ApiAuthService& a = makeAuth();
  signInAs(QStringLiteral("user-1"));
  // Copied now, because sign-out clears it from the client before the logout request can be
  // inspected.
  const QString refreshToken = client->refreshToken().value();
  // Holding the answer keeps sign-out half done, so the state in between can be checked.
  service.holdNext("POST", "/auth/logout");

  // Started and not run to its end, since it cannot finish before releaseHeld().
  auto outcome = testing_support::start(a.signOut());
  ASSERT_TRUE(pumpUntil([&] { return service.heldCount() == 1; }));
  // While the server has not answered, the device is already signed out.
  EXPECT_EQ(a.userId(), std::nullopt);
  EXPECT_EQ(userEvents, (std::vector<std::optional<QString>>{std::nullopt}));
  EXPECT_FALSE(secrets.read(kSessionKey).has_value());
  EXPECT_FALSE(client->refreshToken().has_value());
  // The task itself still waits for the server, though the local session is already gone.
  EXPECT_FALSE(outcome->done);
  service.releaseHeld();
  ASSERT_TRUE(pumpUntil([&] { return outcome->done; }));
  EXPECT_FALSE(outcome->error);
  const fake::RecordedRequest logout = service.requestsTo("POST", "/auth/logout")[0];
  EXPECT_EQ(logout.json(), fake::Json({{"refresh_token", refreshToken.toStdString()}}));
  // The access token went with the session, so the refresh token in the body is all that
  // identifies what to end.
  EXPECT_FALSE(logout.hasHeader("Authorization"));

  // A failing logout is ignored; without a refresh token nothing is sent.
  signInAs(QStringLiteral("user-1"));
  service.failNext("POST", "/auth/logout", 500);
  EXPECT_EQ(failureOf(a.signOut()), std::nullopt);
  EXPECT_EQ(a.userId(), std::nullopt);
  // The session is already gone, so a second sign-out has no refresh token to send and must
  // succeed without a request.
  service.clearRequests();
  EXPECT_EQ(failureOf(a.signOut()), std::nullopt);
  EXPECT_TRUE(service.requests().empty());
}

TEST_F(ApiAuthServiceTest, ARefreshAnswered401SignsOutThroughTheUserIdStream) {
  ApiAuthService& a = makeAuth();
  signInAs(QStringLiteral("user-1"));
  std::vector<std::optional<QString>> seen;
  // Listens only after signing in, so the list holds just the change that the failed refresh
  // brings.
  auto sub = a.userIdChanges().listen([&](const auto& id) { seen.push_back(id); });
  service.revokeRefreshTokens();
  time.advance(3600 * 1000LL);  // the access token has run out

  // Any request that needs a session would do. The access token has expired, so the client tries
  // to refresh first, the double refuses, and the client drops the session.
  const auto outcome = run(client->get(QStringLiteral("/sync")));
  EXPECT_TRUE(outcome.error);
  // Exactly one: a refused refresh is not tried again.
  EXPECT_EQ(service.refreshCount(), 1);
  EXPECT_EQ(service.count("POST", "/auth/logout"), 0) << "signOut was not called";
  EXPECT_EQ(a.userId(), std::nullopt);
  EXPECT_EQ(seen, (std::vector<std::optional<QString>>{std::nullopt}));
}

TEST_F(ApiAuthServiceTest, ASessionTheServiceEndsIsToldWithTheChangesItsQueueKeeps) {
  ApiAuthService& a = makeAuth();
  data::MemoryLocalStore store;
  // The service asks by user id how many changes wait. The key has to match the one the outbox
  // below is stored under: for user-1 it is outbox.user-1.
  a.setQueuedChanges([&store](const QString& user) {
    return data::Outbox::storedLength(store, QStringLiteral("outbox.") + user);
  });
  const QString ended = QStringLiteral("Сеанс завершён, войдите снова");
  // The clock stands still here and the double stops accepting the access token, so the client
  // learns from the server's answer that the session is over, not from an expiry time.
  const auto endSession = [&] {
    service.revokeRefreshTokens();
    service.expireAccessTokens();
    EXPECT_TRUE(run(client->get(QStringLiteral("/sync"))).error);
    EXPECT_EQ(a.userId(), std::nullopt);
  };

  {
    SCOPED_TRACE("a change waits in the user's queue");
    data::Outbox outbox(store, QStringLiteral("outbox.user-1"));
    outbox.load();
    // Only the number of stored changes matters to the message, not what this one holds. It has to
    // be queued before the session ends, because that is when the service words its message.
    outbox.add(time.now(), std::nullopt, data::Json{{"title", "Т"}}, data::OpKind::Update,
               QStringLiteral("t1"), QStringLiteral("tasks"));
    signInAs(QStringLiteral("user-1"));
    endSession();
    EXPECT_EQ(a.loginError(), ended + QStringLiteral(". Неотправленные изменения сохранены и будут "
                                                     "отправлены после входа в тот же аккаунт."));
  }
  {
    SCOPED_TRACE("signing in again clears it; a sign-out of one's own says nothing");
    // The blocks share one service and one store, so their order matters: the error of the block
    // before is still set when this one begins.
    signInAs(QStringLiteral("user-1"));
    EXPECT_EQ(a.loginError(), std::nullopt);
    // The change of user-1 is still in the store, so the silence comes from the way the session
    // ended and not from an empty queue.
    EXPECT_EQ(failureOf(a.signOut()), std::nullopt);
    EXPECT_EQ(a.loginError(), std::nullopt);
  }
  {
    SCOPED_TRACE("another user, nothing queued");
    // The store still holds the change of user-1. The shorter message shows that only the queue of
    // the user whose session ended is counted.
    signInAs(QStringLiteral("user-2"));
    endSession();
    EXPECT_EQ(a.loginError(), ended);
  }
}

TEST(PlainMessageTest, ControlCharactersBecomeSpacesAndLongTextIsCut) {
  // The line break, the Unicode line separator and the right-to-left override become one space
  // each.
  EXPECT_EQ(services::plainMessage(QStringLiteral("a\nb\u2028c\u202Ed")),
            QStringLiteral("a b c d"));
  EXPECT_EQ(services::plainMessage(QString(1000, QLatin1Char('x'))).size(),
            services::maxLoginErrorLength);
  // The emoji takes two UTF-16 units, so the text is four units long and a limit of three falls in
  // the middle of it. Half a pair is not a valid character, so the cut moves back to two units.
  EXPECT_EQ(services::plainMessage(QStringLiteral("ab\U0001F600"), 3), QStringLiteral("ab"));
}

}  // namespace

}  // namespace api_auth_service_test
