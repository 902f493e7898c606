// The REST client against the service's test double over real HTTP on
// loopback; time (token expiry, the 60-second silence limit, the deadlines)
// is virtual.

#include "data/api_client.h"
#include "fake_service.h"
#include "l10n/l10n.h"
#include "models/json.h"
#include "platform/memory_preferences_store.h"
#include "platform/memory_secret_store.h"
#include "platform/virtual_clock.h"
#include "reply_pieces.h"
#include "run_task.h"
#include "support/log_capture.h"
#include "support/printers.h"

#include <QNetworkReply>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using data::ApiClient;
using data::AppException;
using data::Json;
using data::NetworkException;
using testing_support::run;
using testing_support::start;

// Whole Russian texts, so they match only while the app language is ru. A test that switches the
// language relies on TearDown to put it back.
const QString kNoConnection = QStringLiteral(
    "Нет связи с сервером. Это действие доступно только при подключении к интернету");
const QString kUnavailable = QStringLiteral("Сервер временно недоступен. Попробуйте позже");
const QString kSessionKey = QString::fromLatin1(data::sessionKey);

// A secret store whose service is gone (a locked or missing keyring).
class BrokenSecretStore : public platform::SecretStore {
 public:
  // Reads throw as well as writes and removals, so one store covers restoring, signing in and
  // signing out.
  std::optional<QString> read(const QString&) override { throw std::runtime_error("no service"); }
  void write(const QString&, const QString&) override { throw std::runtime_error("no service"); }
  void remove(const QString&) override { throw std::runtime_error("no service"); }
};

// A keychain that keeps and gives back, but cannot delete while stuck (a
// removal that times out).
class StuckSecretStore : public platform::SecretStore {
 public:
  bool stuck = true;
  // Counts attempts, not successes: it goes up before the throw, so a removal that fails is seen
  // too.
  int removals = 0;
  platform::MemorySecretStore inner;
  std::optional<QString> read(const QString& key) override { return inner.read(key); }
  void write(const QString& key, const QString& value) override { inner.write(key, value); }
  void remove(const QString& key) override {
    ++removals;
    if (stuck) throw std::runtime_error("no answer");
    inner.remove(key);
  }
};

// Each test gets its own service, virtual clock and in-memory stores, with one client built on
// them. A further client from makeClient over the same stores plays the next start of the app.
// Limits run on the virtual clock, so a test that waits for one has to call time.advance() itself.
class ApiClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure in SetUp makes gtest skip the test body, so no test runs without a service.
    ASSERT_NE(service.start(), 0);
    // The extra slashes check that the client trims its base address: the address test expects
    // uri("/sync") to be baseUrl() + "/sync".
    client = makeClient(service.baseUrl() + QStringLiteral("//"));
  }
  // The language is set through a free function, not on the client, so it would carry over into
  // the next test.
  void TearDown() override { l10n::setAppLanguage(l10n::AppLanguage::ru); }

  std::unique_ptr<ApiClient> makeClient(const QString& base) { return makeClient(base, secrets); }
  std::unique_ptr<ApiClient> makeClient(const QString& base, platform::SecretStore& store) {
    auto c = std::make_unique<ApiClient>(base, &preferences, store, time, timers);
    // The service speaks plain http on loopback, which the client accepts only with this switch
    // on.
    c->setAllowLoopbackHttp(true);
    // Every client made here reports into the same userEvents list, so a test with several clients
    // sees their events together, in order of arrival.
    subscriptions.push_back(c->userIdChanges().listen(
        [this](const std::optional<QString>& id) { userEvents.push_back(id); }));
    return c;
  }

  void signIn(const QString& user = QStringLiteral("user-1")) {
    client->setSession(service.signIn(user));
    // Drops the event of the sign-in itself, so a test sees only what happens afterwards.
    userEvents.clear();
  }

  // A request that fails, as the exception it raised.
  template <typename T>
  AppException failure(QCoro::Task<T> task) {
    // The type of outcome depends on T, so the call below needs the template keyword to parse.
    auto outcome = run(std::move(task));
    auto error = outcome.template errorAs<AppException>();
    EXPECT_TRUE(error.has_value()) << "the call did not fail with AppException";
    // Falls back to an empty exception, so a call that wrongly succeeds fails the caller's checks
    // instead of reading an empty optional.
    return error.value_or(AppException(QString()));
  }

  // Members are destroyed in reverse order: the subscriptions go first, then the list they write
  // to, then the client, and only then the stores, timers, clock and service it was built on. Keep
  // the client below what it uses.
  fake::FakeService service;
  platform::VirtualClock time;
  platform::VirtualTimerFactory timers{time};
  platform::MemorySecretStore secrets;
  platform::MemoryPreferencesStore preferences;
  std::unique_ptr<ApiClient> client;
  std::vector<std::optional<QString>> userEvents;
  std::vector<platform::Subscription> subscriptions;
};

// ---- tokens and refresh ----------------------------------------------------------

TEST_F(ApiClientTest, SendsBearerOnlyOnAuthenticatedCallsAndContentTypeOnlyWithABody) {
  signIn();
  run(client->get(QStringLiteral("/sync")));
  run(client->send(QStringLiteral("GET"), QStringLiteral("/auth/config"),
                   data::SendOptions::withoutAuth()));
  run(client->post(QStringLiteral("/rows/tasks"), {{"id", "t1"}, {"title", "Купить"}}));

  const auto& r = service.requests();
  // Fatal on purpose: the checks below index the list and need all three requests.
  ASSERT_EQ(r.size(), 3);
  EXPECT_TRUE(r[0].header("Authorization").startsWith("Bearer access-"));
  EXPECT_FALSE(r[0].hasHeader("Content-Type"));
  EXPECT_FALSE(r[1].hasHeader("Authorization"));
  EXPECT_EQ(r[2].header("Content-Type"), QByteArray("application/json; charset=utf-8"));
  EXPECT_EQ(r[2].json()["title"], "Купить");
}

TEST_F(ApiClientTest, TwoConcurrent401sShareOneRefreshAndEachRepeatsOnce) {
  signIn();
  // The service now refuses the token while the client still counts it as good for an hour. The
  // client therefore learns of it from a 401 and not from its own clock.
  service.expireAccessTokens();
  // Both calls start before the event loop is pumped, so they are under way together and meet
  // their 401s around the same refresh.
  auto a = start(client->get(QStringLiteral("/sync")));
  auto b = start(client->get(QStringLiteral("/tasks/archive")));
  ASSERT_TRUE(testing_support::pumpUntil([&] { return a->done && b->done; }));

  EXPECT_FALSE(a->error);
  EXPECT_FALSE(b->error);
  EXPECT_EQ(service.refreshCount(), 1);
  // Two per path: the try that got the 401 and its repeat with the new token.
  EXPECT_EQ(service.count("GET", "/sync"), 2);
  EXPECT_EQ(service.count("GET", "/tasks/archive"), 2);
  EXPECT_FALSE(service.requestsTo("POST", "/auth/refresh")[0].hasHeader("Authorization"));
  EXPECT_EQ(client->userId(), QStringLiteral("user-1"));
  EXPECT_TRUE(userEvents.empty()) << "a refresh for the same user announces nothing";
}

TEST_F(ApiClientTest, A401AfterASuccessfulRefreshIsNotRepeatedAgain) {
  signIn();
  // The last argument scripts two 401s, one for the first try and one for the repeat after the
  // refresh. With a single one the repeat would succeed and nothing would sign out.
  service.failNext("GET", "/sync", 401, 2);
  const AppException e = failure(client->get(QStringLiteral("/sync")));
  EXPECT_EQ(e.status(), 401);
  EXPECT_EQ(service.count("GET", "/sync"), 2);
  EXPECT_EQ(service.refreshCount(), 1);
  EXPECT_EQ(client->userId(), std::nullopt) << "a final 401 signs out";
  ASSERT_EQ(userEvents.size(), 1u);
  EXPECT_EQ(userEvents[0], std::nullopt);
}

TEST_F(ApiClientTest, RefreshAnswered401SignsOut) {
  signIn();
  service.expireAccessTokens();
  // The 401 on /sync leads to a refresh, and the refresh is refused as well. That ends the session
  // in memory and in the secret store, with one event.
  service.revokeRefreshTokens();
  const AppException e = failure(client->get(QStringLiteral("/sync")));
  EXPECT_EQ(e.status(), 401);
  EXPECT_EQ(client->userId(), std::nullopt);
  EXPECT_FALSE(secrets.read(kSessionKey).has_value());
  EXPECT_EQ(userEvents, (std::vector<std::optional<QString>>{std::nullopt}));
}

TEST_F(ApiClientTest, RefreshAnswered500KeepsTheSession) {
  signIn();
  // Less than a minute left: the token is refreshed before the call.
  time.advance((3600 - 30) * 1000LL);
  // The old token still has 30 seconds, so when the early refresh fails the call goes out with it
  // and succeeds. Only a refused refresh ends a session; a server error does not.
  service.failNext("POST", "/auth/refresh", 500);
  auto outcome = run(client->get(QStringLiteral("/sync")));
  EXPECT_FALSE(outcome.error) << "a failed refresh does not stop the call";
  EXPECT_EQ(service.count("POST", "/auth/refresh"), 1);
  EXPECT_EQ(client->userId(), QStringLiteral("user-1"));
  EXPECT_TRUE(secrets.read(kSessionKey).has_value());
  EXPECT_TRUE(userEvents.empty());
}

TEST_F(ApiClientTest, ARefreshThatFailsAfterA401LeavesTheRequestsOwn401ToSignOut) {
  signIn();
  service.expireAccessTokens();
  // Unlike a refresh ahead of time, this one follows a 401, so the old token is already refused
  // and there is nothing left to call with. The 401 of the request then decides.
  service.failNext("POST", "/auth/refresh", 500);
  const AppException e = failure(client->get(QStringLiteral("/sync")));
  EXPECT_EQ(e.status(), 401);
  EXPECT_EQ(service.count("GET", "/sync"), 1) << "no repeat without a new token";
  EXPECT_EQ(client->userId(), std::nullopt);
}

TEST_F(ApiClientTest, ASessionWithoutExpiresInLastsAnHour) {
  service.expiresIn = std::nullopt;
  signIn();
  EXPECT_EQ(client->expiry(), time.now().addSecs(3600));
  // Leaves 61 seconds of the default hour, just outside the last minute in which the client
  // refreshes first. The next step of 2 seconds leaves 59, and the following call refreshes.
  time.advance((3600 - 61) * 1000LL);
  run(client->get(QStringLiteral("/sync")));
  EXPECT_EQ(service.refreshCount(), 0);
  time.advance(2000);
  run(client->get(QStringLiteral("/sync")));
  EXPECT_EQ(service.refreshCount(), 1);
  // The rotated refresh token was stored.
  EXPECT_THAT(secrets.read(kSessionKey).value_or(QString()).toStdString(),
              testing::HasSubstr("refresh-"));
}

// Five calls give three events: the second sign-in of u1 and the second clearSession change no
// user, so they stay silent.
TEST_F(ApiClientTest, SessionEventsOnlyWhenTheUserChanges) {
  client->setSession(service.signIn(QStringLiteral("u1")));
  client->setSession(service.signIn(QStringLiteral("u1")));
  client->setSession(service.signIn(QStringLiteral("u2")));
  client->clearSession();
  client->clearSession();
  EXPECT_EQ(userEvents, (std::vector<std::optional<QString>>{QStringLiteral("u1"),
                                                             QStringLiteral("u2"), std::nullopt}));
  // The answer has no refresh token. It is checked before anything is taken over, so u is neither
  // signed in nor announced.
  EXPECT_THROW(client->setSession({{"access_token", "a"}, {"user_id", "u"}}),
               models::JsonTypeError);
  EXPECT_EQ(userEvents.size(), 3u) << "a rejected answer changes nothing";
}

// ---- the stored login --------------------------------------------------------------

TEST_F(ApiClientTest, StoresTheSessionInTheSecretStoreOnly) {
  signIn();
  const Json stored = Json::parse(secrets.read(kSessionKey).value().toStdString());
  std::vector<std::string> keys;
  for (auto it = stored.begin(); it != stored.end(); ++it) keys.push_back(it.key());
  // The keys are compared in the order they were written. Sorted, expires_at would come second, so
  // this pins the layout of the stored text as well as its fields.
  EXPECT_EQ(keys,
            (std::vector<std::string>{"access_token", "refresh_token", "user_id", "expires_at"}));
  EXPECT_EQ(stored["user_id"], "user-1");
  EXPECT_TRUE(preferences.keys().isEmpty());

  // A second client over the same stores stands for the next start; its user and expiry can only
  // come from the stored entry.
  auto again = makeClient(service.baseUrl());
  again->restore();
  EXPECT_EQ(again->userId(), QStringLiteral("user-1"));
  EXPECT_EQ(again->expiry(), client->expiry());
  EXPECT_TRUE(userEvents.empty()) << "restore emits nothing";
}

TEST_F(ApiClientTest, MovesALegacyCopyOutOfThePreferencesStore) {
  const QString& key = kSessionKey;
  const QString entry = QStringLiteral(
      R"({"access_token":"a1","refresh_token":"r1","user_id":"old","expires_at":"2099-01-01T10:00:00.000"})");
  // The whole entry has to arrive in the secret store unchanged, as the comparison below is with
  // this exact text.
  preferences.setString(key, entry);
  client->restore();
  EXPECT_EQ(client->userId(), QStringLiteral("old"));
  EXPECT_EQ(secrets.read(key), entry);
  EXPECT_FALSE(preferences.getString(key).has_value());
  // The stored time names no zone and is read as local time, while expiry() is in UTC. The
  // expected value is built the same way, so the test holds in any time zone.
  EXPECT_EQ(client->expiry(), QDateTime(QDate(2099, 1, 1), QTime(10, 0), Qt::LocalTime).toUTC());

  // A plain copy beside a stored login is deleted too, and does not win.
  preferences.setString(key, QStringLiteral(R"({"user_id":"intruder"})"));
  auto again = makeClient(service.baseUrl());
  again->restore();
  EXPECT_EQ(again->userId(), QStringLiteral("old"));
  EXPECT_FALSE(preferences.getString(key).has_value());
}

TEST_F(ApiClientTest, ASignOutTheKeychainCannotCarryOutIsNotUndoneByTheNextStart) {
  StuckSecretStore keychain;
  // The keychain works during the sign-in, so there is a stored session that the later removal can
  // fail to delete.
  keychain.stuck = false;
  client = makeClient(service.baseUrl(), keychain);
  signIn(QStringLiteral("ended"));
  keychain.stuck = true;
  client->clearSession();
  EXPECT_EQ(client->userId(), std::nullopt);
  ASSERT_TRUE(keychain.read(kSessionKey).has_value()) << "the removal failed";
  // The keychain still holds the login, so the sign-out is noted in the preferences instead.
  // Without this mark the next restore() would bring the ended session back.
  EXPECT_EQ(preferences.getBool(QStringLiteral("daybern.session.signed_out")), true);

  // The next start does not restore the ended session and tries again, as
  // long as it takes.
  auto next = makeClient(service.baseUrl(), keychain);
  next->restore();
  EXPECT_EQ(next->userId(), std::nullopt);
  // One attempt came from clearSession() and one from restore(), both in vain.
  EXPECT_EQ(keychain.removals, 2);
  keychain.stuck = false;
  auto later = makeClient(service.baseUrl(), keychain);
  later->restore();
  EXPECT_EQ(later->userId(), std::nullopt);
  EXPECT_FALSE(keychain.read(kSessionKey).has_value());
  // Once the removal succeeds the mark goes too; if it stayed, it would block the restore of the
  // next sign-in.
  EXPECT_TRUE(preferences.keys().isEmpty());

  // A new sign-in is restored as before.
  later->setSession(service.signIn(QStringLiteral("back")));
  auto after = makeClient(service.baseUrl(), keychain);
  after->restore();
  EXPECT_EQ(after->userId(), QStringLiteral("back"));
}

TEST_F(ApiClientTest, DeletesABrokenStoredEntry) {
  const QString& key = kSessionKey;
  // Three ways to be unusable: no JSON at all, JSON that is not an object, and an object whose
  // access token is not text. Each has to end signed out with the entry gone, not in an exception
  // at start.
  for (const char* broken : {"not json", "[1,2]", R"({"access_token":5,"user_id":"u"})"}) {
    secrets.write(key, QString::fromUtf8(broken));
    // The leftover in the preferences must go as well, even though the entry in the secret store
    // could not be read.
    preferences.setString(key, QStringLiteral("leftover"));
    auto c = makeClient(service.baseUrl());
    c->restore();
    EXPECT_EQ(c->userId(), std::nullopt) << broken;
    EXPECT_FALSE(secrets.read(key).has_value()) << broken;
    EXPECT_FALSE(preferences.getString(key).has_value()) << broken;
  }
}

TEST_F(ApiClientTest, AStoredSessionWithoutExpiryIsRefreshedByTheFirstCall) {
  const Json fresh = service.signIn(QStringLiteral("u9"));
  // There is no expires_at here. The client takes the session as due, so it refreshes before the
  // first call and /sync is seen once, not as a 401 and a repeat.
  Json entry = {{"access_token", fresh["access_token"]},
                {"refresh_token", fresh["refresh_token"]},
                {"user_id", "u9"}};
  secrets.write(kSessionKey, QString::fromStdString(entry.dump()));
  client->restore();
  run(client->get(QStringLiteral("/sync")));
  EXPECT_EQ(service.refreshCount(), 1);
  EXPECT_EQ(service.count("GET", "/sync"), 1);
}

TEST_F(ApiClientTest, AFailingSecretStoreKeepsAFreshSignInForTheRunAndLogsNoSecret) {
  // Static because a message handler is a plain function pointer and its lambda can capture
  // nothing. It outlives the test, so it is emptied before use.
  static QStringList logged;
  logged.clear();
  auto previous =
      qInstallMessageHandler([](QtMsgType, const QMessageLogContext& context, const QString& m) {
        if (testing_support::isOwnMessage(context)) logged << m;
      });
  BrokenSecretStore broken;
  client = makeClient(service.baseUrl(), broken);
  client->restore();
  const Json answer = service.signIn(QStringLiteral("u1"));
  client->setSession(answer);
  auto outcome =
      run(client->post(QStringLiteral("/rows/notes"), {{"id", "n1"}, {"body", "тайна"}}));
  // The first 401 leads to a refresh and the second signs out. The broken store cannot delete
  // anything, so this also exercises the mark in the preferences.
  service.failNext("GET", "/sync", 401, 2);
  run(client->get(QStringLiteral("/sync")));
  // The handler belongs to the whole process, so it goes back before the checks; a fatal failure
  // there could otherwise leave ours installed.
  qInstallMessageHandler(previous);

  EXPECT_FALSE(outcome.error) << "the session works for this run";
  EXPECT_FALSE(logged.isEmpty()) << "one line says the login is kept only for this run";
  // Never stored in the clear; the sign-out by the 401 is recorded, as the
  // store could not remove anything.
  EXPECT_EQ(preferences.keys(), QStringList{"daybern.session.signed_out"});
  for (const QString& line : logged) {
    EXPECT_FALSE(line.contains(QString::fromStdString(answer["access_token"].get<std::string>())));
    EXPECT_FALSE(line.contains(QString::fromStdString(answer["refresh_token"].get<std::string>())));
    EXPECT_FALSE(line.contains(QStringLiteral("тайна")));
    EXPECT_FALSE(line.contains(QStringLiteral("Bearer")));
  }
}

// ---- errors and the online flag --------------------------------------------------

struct ErrorCase {
  const char* name;
  int status;
  QByteArray body;
  QString message;
  // Whether the error must be a NetworkException. Such an error carries no status, even when the
  // server did answer with one.
  bool network;
  // The online flag expected afterwards. The loop first sets the opposite, so an answer that
  // leaves the flag alone fails.
  bool onlineAfter;
};

// {"error": [[...]]} with the arrays nested `levels` deep.
QByteArray nestedError(int levels) {
  // Two levels give {"error":[[]]}, which is valid JSON whose error is not text.
  return "{\"error\":" + QByteArray(levels, '[') + QByteArray(levels, ']') + "}";
}

TEST_F(ApiClientTest, MapsEveryAnswerToItsErrorText) {
  // There are three groups. A text in "error" is shown as it stands. An error that is missing,
  // null, not text or not readable gives the general message with the status. 502, 503 and 504
  // ignore the body, even one with an error text, and count as the server being out of reach.
  const std::vector<ErrorCase> cases = {
      {"error field", 400, R"({"error":"Неверный код"})", QStringLiteral("Неверный код"), false,
       true},
      {"error null", 409, R"({"error":null})", QStringLiteral("Ошибка сервера (409)"), false, true},
      {"error not text", 422, R"({"error":{"code":7}})", QStringLiteral("Ошибка сервера (422)"),
       false, true},
      // Nested far past any answer of the API, far under the size limit.
      {"error nested 10000 deep", 400, nestedError(10'000), QStringLiteral("Ошибка сервера (400)"),
       false, true},
      {"error nested 200000 deep", 400, nestedError(200'000),
       QStringLiteral("Ошибка сервера (400)"), false, true},
      {"no error key", 404, R"({"detail":"x"})", QStringLiteral("Ошибка сервера (404)"), false,
       true},
      {"not json", 500, "<html>oops</html>", QStringLiteral("Ошибка сервера (500)"), false, true},
      {"empty", 429, "", QStringLiteral("Ошибка сервера (429)"), false, true},
      {"502", 502, R"({"error":"x"})", kUnavailable, true, false},
      {"503", 503, "", kUnavailable, true, false},
      {"504", 504, "", kUnavailable, true, false},
  };
  signIn();
  for (const ErrorCase& c : cases) {
    client->setOnline(!c.onlineAfter);
    service.respondNext("GET", "/sync", {c.status, c.body, "application/json"});
    auto outcome = run(client->get(QStringLiteral("/sync")));
    auto error = outcome.errorAs<AppException>();
    ASSERT_TRUE(error) << c.name;
    EXPECT_EQ(error->message(), c.message) << c.name;
    EXPECT_EQ(outcome.errorAs<NetworkException>().has_value(), c.network) << c.name;
    EXPECT_EQ(error->status(), c.network ? std::nullopt : std::optional<int>(c.status)) << c.name;
    EXPECT_EQ(client->online(), c.onlineAfter) << c.name;
  }
  // None of these statuses touches the session; among the error answers in these tests, only a 401
  // signs out.
  EXPECT_EQ(client->userId(), QStringLiteral("user-1"));
}

TEST_F(ApiClientTest, TranslatesServerTexts) {
  signIn();
  l10n::setAppLanguage(l10n::AppLanguage::en);
  // This answer brings no message for the user, so the client words its own, in the language set
  // above.
  service.failNext("GET", "/sync", 418);
  EXPECT_EQ(failure(client->get(QStringLiteral("/sync"))).message(),
            QStringLiteral("Server error (418)"));
  service.failNext("GET", "/sync", 503);
  EXPECT_EQ(failure(client->get(QStringLiteral("/sync"))).message(),
            QStringLiteral("The server is temporarily unavailable. Try again later"));
}

TEST_F(ApiClientTest, TimesOutWhenNoHeadArrivesInSixtySecondsOfVirtualTime) {
  signIn();
  service.holdNext("GET", "/sync");
  auto outcome = start(client->get(QStringLiteral("/sync")));
  // The request has to be at the service before time moves, or the advance could pass before the
  // limit for this call has started.
  ASSERT_TRUE(testing_support::pumpUntil([&] { return service.heldCount() == 1; }));
  // One millisecond short of the limit. The events are processed so that a call ending too early
  // would show in the check below.
  time.advance(59'999);
  QCoreApplication::processEvents();
  EXPECT_FALSE(outcome->done);
  time.advance(1);
  ASSERT_TRUE(testing_support::pumpUntil([&] { return outcome->done; }));
  auto error = outcome->errorAs<NetworkException>();
  ASSERT_TRUE(error);
  EXPECT_EQ(error->message(), QStringLiteral("Сервер не ответил вовремя"));
  EXPECT_FALSE(client->online());

  // A delayed answer whose head arrives in time is read in full.
  service.delayNext("GET", "/sync", 20);
  auto late = run(client->get(QStringLiteral("/sync")));
  EXPECT_FALSE(late.error);
  EXPECT_TRUE(client->online());
}

TEST_F(ApiClientTest, ADeeplyNestedAnswerIsMalformedAndNoCrash) {
  signIn();
  const QByteArray deep = QByteArray(200'000, '[') + QByteArray(200'000, ']');
  service.respondNext("GET", "/sync", {200, deep, "application/json"});
  auto pulled = run(client->get(QStringLiteral("/sync")));
  ASSERT_FALSE(pulled.error);
  // The call itself succeeds: a 200 whose body cannot be read gives a null value, not an error,
  // and callers have to expect that.
  EXPECT_TRUE(pulled.value->is_null()) << "read as no JSON";

  // At the limit an answer is read as usual; brackets inside texts are no nesting.
  const QByteArray nested =
      QByteArray(data::maxAnswerDepth, '[') + R"("\"[[{{")" + QByteArray(data::maxAnswerDepth, ']');
  service.respondNext("GET", "/sync", {200, nested, "application/json"});
  auto read = run(client->get(QStringLiteral("/sync")));
  ASSERT_FALSE(read.error);
  EXPECT_TRUE(read.value->is_array());
}

// One HTTP answer whose body the test writes a piece at a time: the head at
// once, then whatever the test sends, then nothing.
class TrickleServer {
 public:
  TrickleServer() {
    server_.listen(QHostAddress::LocalHost, 0);
    QObject::connect(&server_, &QTcpServer::newConnection, [this] {
      while (QTcpSocket* socket = server_.nextPendingConnection()) {
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
          request_ += socket->readAll();
          // The head of a request may come in several reads, so they are joined until the blank
          // line shows it is complete. Only the first request is answered, as socket_ is set from
          // then on.
          if (!socket_ && request_.contains("\r\n\r\n")) {
            socket_ = socket;
            socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                          QByteArray::number(bodyLength) + "\r\n\r\n");
          }
        });
      }
    });
  }
  QString base() const {
    return QStringLiteral("http://127.0.0.1:%1/api").arg(server_.serverPort());
  }
  // Wait for this before send(): until the request has arrived there is no socket to write to.
  bool answering() const { return socket_ != nullptr; }
  void send(const QByteArray& bytes) { socket_->write(bytes); }

  // Goes into the Content-Length header when the request is answered, so it must be set before the
  // client calls.
  qint64 bodyLength = 0;

 private:
  QTcpServer server_;
  QByteArray request_;
  // Becomes null by itself when the socket is deleted, so answering() does not report a socket
  // that is gone.
  QPointer<QTcpSocket> socket_;
};

// One HTTP answer without a length (chunked) that goes on for as long as the
// client reads it, up to `limit` bytes of body: how far a client reads an
// answer that has no end.
class FloodServer {
 public:
  explicit FloodServer(qint64 limit) : limit_(limit) {
    server_.listen(QHostAddress::LocalHost, 0);
    QObject::connect(&server_, &QTcpServer::newConnection, [this] {
      while (QTcpSocket* socket = server_.nextPendingConnection()) {
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
          request_ += socket->readAll();
          if (answering_ || !request_.contains("\r\n\r\n")) return;
          answering_ = true;
          socket->write(
              "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n"
              "Transfer-Encoding: chunked\r\n\r\n");
          // Writes the first piece; after that each bytesWritten signal calls more() again, so the
          // client's own reading keeps the flow going.
          more(*socket);
        });
        QObject::connect(socket, &QTcpSocket::bytesWritten, socket,
                         [this, socket] { more(*socket); });
      }
    });
  }
  QString base() const {
    return QStringLiteral("http://127.0.0.1:%1/api").arg(server_.serverPort());
  }
  qint64 sent() const { return sent_; }

 private:
  // A piece more whenever the last ones are on their way.
  void more(QTcpSocket& socket) {
    if (!answering_) return;
    static const QByteArray piece(1 << 20, 'x');
    // Queues a new piece only while less than one is waiting in the socket. Without this bound the
    // whole flood would go into memory at once, and sent_ would say nothing about how far the
    // client reads.
    while (socket.bytesToWrite() < piece.size() && sent_ < limit_) {
      QByteArray chunk = QByteArray::number(piece.size(), 16) + "\r\n";
      // The first piece swaps its first x for a quote, so the body starts like a JSON text and the
      // piece keeps its size.
      chunk += sent_ == 0 ? '"' + piece.mid(1) : piece;
      chunk += "\r\n";
      socket.write(chunk);
      // Counts body bytes without the chunk framing, so that it compares directly with the
      // client's limit.
      sent_ += piece.size();
    }
  }

  QTcpServer server_;
  QByteArray request_;
  bool answering_ = false;
  qint64 limit_;
  qint64 sent_ = 0;
};

TEST_F(ApiClientTest, ABodyThatStopsComingTimesOutAndOneThatTricklesIsReadInFull) {
  TrickleServer server;
  // Twelve bytes are announced and only six are sent, so the client keeps waiting for the rest.
  server.bodyLength = 12;
  auto stalled = makeClient(server.base());
  auto outcome = start(stalled->get(QStringLiteral("/sync")));
  ASSERT_TRUE(testing_support::pumpUntil([&] { return server.answering(); }));
  testing_support::ReplyPieces received;
  ASSERT_TRUE(received.watch(*stalled));
  server.send("\"abcde");
  // The silence is measured from the last bytes received, so the client must have this piece
  // before time moves.
  ASSERT_TRUE(testing_support::pumpUntil([&] { return received.count >= 1; }));
  time.advance(data::requestTimeoutMs - 1);
  QCoreApplication::processEvents();
  EXPECT_FALSE(outcome->done);
  time.advance(1);
  ASSERT_TRUE(testing_support::pumpUntil([&] { return outcome->done; }));
  auto error = outcome->errorAs<NetworkException>();
  ASSERT_TRUE(error);
  EXPECT_EQ(error->message(), QStringLiteral("Сервер не ответил вовремя"));
  EXPECT_FALSE(stalled->online());

  // One byte every ten seconds, two minutes in all: still moving, so read.
  TrickleServer slow;
  slow.bodyLength = 12;
  auto patient = makeClient(slow.base());
  auto trickled = start(patient->get(QStringLiteral("/sync")));
  ASSERT_TRUE(testing_support::pumpUntil([&] { return slow.answering(); }));
  testing_support::ReplyPieces got;
  ASSERT_TRUE(got.watch(*patient));
  const QByteArray body = "\"0123456789\"";
  // Twelve bytes at ten seconds each take 120 seconds, twice the silence limit, but no gap is
  // longer than ten. A limit on the whole answer instead of on the silence would fail here.
  for (int i = 0; i < body.size(); ++i) {
    time.advance(10'000);
    slow.send(body.mid(i, 1));
    // Waits for each byte to arrive before the clock moves on. The last one completes the body and
    // may end the call before it is counted, so done is enough as well.
    ASSERT_TRUE(testing_support::pumpUntil([&] { return got.count > i || trickled->done; }));
  }
  ASSERT_TRUE(testing_support::pumpUntil([&] { return trickled->done; }));
  ASSERT_FALSE(trickled->error);
  EXPECT_EQ(*trickled->value, Json("0123456789"));
}

// However its bytes keep coming, a call ends at its deadline: one without a
// body at callDeadlineMs, one with a body later by the time the body takes at
// the slowest rate it is given.
TEST_F(ApiClientTest, AnAnswerThatTricklesEndsAtTheCallsDeadline) {
  struct Case {
    const char* name;
    std::optional<Json> body;
  };
  const Json large = {{"notes", std::string(160 * 1024, 'n')}};
  const Case cases[] = {{"no body", std::nullopt}, {"a large body", large}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The extra time follows the size of the body as JSON text. The large one is 163,852 bytes:
    // 163,840 letters and 12 for the braces, the key, the colon and the quotes.
    const qint64 deadline =
        data::callDeadlineMs + (c.body ? data::transferMs(qint64(c.body->dump().size())) : 0);
    // One byte every 30 seconds of a long answer: never silent for a minute.
    service.trickleNext("*", "/rows/tasks/t1", 1,
                        fake::Response{200, '"' + QByteArray(10'000, 'x') + '"'});
    // A new client per case, as the one before ends offline and ReplyPieces watches the replies of
    // one client.
    auto fresh = makeClient(service.baseUrl());
    fresh->setSession(service.signIn(QStringLiteral("user-1")));
    data::SendOptions options;
    options.body = c.body;
    auto outcome = start(fresh->send(QString::fromLatin1(c.body ? "PATCH" : "GET"),
                                     QStringLiteral("/rows/tasks/t1"), options));
    testing_support::ReplyPieces pieces;
    ASSERT_TRUE(pieces.watch(*fresh));
    // trickle(0) sends nothing and is used for the number of answers being trickled: 1 once this
    // one has begun, 0 after its connection has closed.
    ASSERT_TRUE(testing_support::pumpUntil([&] { return service.trickle(0) == 1; }));
    qint64 elapsed = 0;
    // Steps of 30 seconds stay under the silence limit, so only the deadline can end the call. The
    // loop stops with 1 to 30,000 ms left, so the advance after it is never negative and lands one
    // millisecond before the deadline.
    for (int sent = 1; elapsed + 30'000 < deadline; ++sent) {
      time.advance(30'000);
      elapsed += 30'000;
      service.trickle(1);
      ASSERT_TRUE(testing_support::pumpUntil([&] { return pieces.count >= sent; }));
    }
    time.advance(deadline - elapsed - 1);
    QCoreApplication::processEvents();
    EXPECT_FALSE(outcome->done);
    time.advance(1);
    ASSERT_TRUE(testing_support::pumpUntil([&] { return outcome->done; }));
    auto error = outcome->errorAs<NetworkException>();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->message(), QStringLiteral("Сервер не ответил вовремя"));
    EXPECT_FALSE(fresh->online());
    // The call has to take its timers along; one left behind could fire later for a call that is
    // over.
    EXPECT_EQ(time.activeTimers(), 0);
    // The service sees the connection close before the next case trickles.
    ASSERT_TRUE(testing_support::pumpUntil([&] { return service.trickle(0) == 0; }));
  }
}

TEST_F(ApiClientTest, AnAnswerPastTheSizeLimitFailsTheCall) {
  signIn();
  struct Case {
    const char* name;
    qint64 bytes;
    bool fails;
  };
  // The limit is inclusive: a body of exactly maxReplyBytes, quotes counted, is read, and one more
  // byte fails.
  const Case cases[] = {{"at the limit", data::maxReplyBytes, false},
                        {"one byte past it", data::maxReplyBytes + 1, true}};
  for (const Case& c : cases) {
    // A JSON text of exactly the size: a string of padding.
    QByteArray body(c.bytes, 'x');
    body[0] = '"';
    body[c.bytes - 1] = '"';
    service.respondNext("GET", "/sync", fake::Response{200, std::move(body)});
    auto outcome = run(client->get(QStringLiteral("/sync")));
    if (!c.fails) {
      EXPECT_FALSE(outcome.error) << c.name;
      continue;
    }
    auto error = outcome.errorAs<AppException>();
    ASSERT_TRUE(error) << c.name;
    EXPECT_EQ(error->message(), QStringLiteral("Ответ сервера слишком велик"));
    // The answer was a 200, but the failure is the client's own, so no status is given.
    EXPECT_EQ(error->status(), std::nullopt);
    EXPECT_TRUE(client->online()) << "the server was reached";
  }
}

// Without a length the limit is found as the bytes come: the call stops
// there, not at the next progress report.
TEST_F(ApiClientTest, AChunkedAnswerWithoutALengthStopsAtTheLimit) {
  // The server stops queueing at four times the limit, which bounds the memory and the traffic if
  // the client should read on.
  FloodServer server(4 * data::maxReplyBytes);
  auto flooded = makeClient(server.base());
  auto outcome = run(flooded->get(QStringLiteral("/sync")));
  auto error = outcome.errorAs<AppException>();
  ASSERT_TRUE(error);
  EXPECT_EQ(error->message(), QStringLiteral("Ответ сервера слишком велик"));
  // What is still on its way when it stops: the network's buffers, a piece read ahead.
  constexpr qint64 onTheWay = 16LL * 1024 * 1024;
  // sent() is the server's view and grows by 1 MiB at a time. It includes bytes that were queued
  // but not read, so it may pass the client's limit by some margin.
  EXPECT_LE(server.sent(), data::maxReplyBytes + onTheWay);
}

TEST_F(ApiClientTest, ACallUnderWayWhenTheClientGoesEndsWithAnError) {
  signIn();
  service.holdNext("GET", "/sync");
  auto outcome = start(client->get(QStringLiteral("/sync")));
  ASSERT_TRUE(testing_support::pumpUntil([&] { return service.heldCount() == 1; }));
  // Destroys the client while its call still waits for the head. The call has to finish with an
  // error; if it were simply dropped, whoever awaits it would wait for good.
  client.reset();
  ASSERT_TRUE(testing_support::pumpUntil([&] { return outcome->done; }));
  auto error = outcome->errorAs<NetworkException>();
  ASSERT_TRUE(error);
  EXPECT_EQ(error->message(), kNoConnection);
  service.releaseHeld();
}

TEST_F(ApiClientTest, ExpiresInFromTheServerIsHeldToACentury) {
  struct Case {
    const char* name;
    Json expiresIn;
    qint64 seconds;
  };
  // Counted in years of 366 days, which makes 3,162,240,000 seconds. It bounds the value in both
  // directions.
  const qint64 century = 100LL * 366 * 24 * 3600;
  // Fractions are cut, so 90.9 gives 90. 1e300 does not fit a 64-bit integer, and converting such
  // a double is undefined in C++, so it has to be bounded first. The last value is 2^64 - 1, which
  // would turn into -1 if read as signed.
  const Case cases[] = {{"whole seconds", 90.9, 90},
                        {"a huge number", 1e300, century},
                        {"a huge negative one", -1e300, -century},
                        {"beyond int64", Json(18446744073709551615ULL), century}};
  for (const Case& c : cases) {
    Json answer = service.signIn(QStringLiteral("user-1"));
    answer["expires_in"] = c.expiresIn;
    client->setSession(answer);
    EXPECT_EQ(client->expiry(), time.now().toUTC().addSecs(c.seconds)) << c.name;
  }
}

TEST_F(ApiClientTest, TransportFailuresMeanNoConnection) {
  signIn();
  service.dropNext("GET", "/sync");
  auto dropped = failure(client->get(QStringLiteral("/sync")));
  EXPECT_EQ(dropped.message(), kNoConnection);
  EXPECT_EQ(dropped.status(), std::nullopt);
  EXPECT_FALSE(client->online());
  // No script left means the drop really hit this request, and the error did not come from
  // something else.
  EXPECT_EQ(service.pendingScripts(), 0);

  // Listening and closing again yields a port that was free a moment ago, so the connection is
  // refused at once instead of timing out.
  QTcpServer closed;
  ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
  const quint16 port = closed.serverPort();
  closed.close();
  auto refused = makeClient(QStringLiteral("http://127.0.0.1:%1/api").arg(port));
  auto outcome = run(refused->send(QStringLiteral("GET"), QStringLiteral("/auth/config"),
                                   data::SendOptions::withoutAuth()));
  auto error = outcome.errorAs<NetworkException>();
  ASSERT_TRUE(error);
  EXPECT_EQ(error->message(), kNoConnection);
  EXPECT_FALSE(refused->online());
}

TEST_F(ApiClientTest, OnlineFlagAnnouncesEachChange) {
  signIn();
  std::vector<bool> changes;
  // Listening delivers the current flag first, which is the leading true. The 503 then turns it
  // off, the 500 turns it on because the server did answer, and the last success changes nothing.
  auto subscription = client->watchOnline().listen([&](bool on) { changes.push_back(on); });
  service.failNext("GET", "/sync", 503);
  run(client->get(QStringLiteral("/sync")));
  service.failNext("GET", "/sync", 500);
  run(client->get(QStringLiteral("/sync")));
  run(client->get(QStringLiteral("/sync")));
  EXPECT_EQ(changes, (std::vector<bool>{true, false, true}))
      << "the current flag, then each change";
}

TEST_F(ApiClientTest, SignInCallsAnswered401LeaveTheSessionAlone) {
  signIn();
  // On a call without the bearer a 401 speaks about the code that was entered, not about the
  // session. It must lead neither to a refresh nor to a sign-out.
  service.failNext("POST", "/auth/phone/verify", 401, 1, QStringLiteral("Неверный код"));
  auto e =
      failure(client->send(QStringLiteral("POST"), QStringLiteral("/auth/phone/verify"),
                           data::SendOptions::withoutAuth(Json{{"phone", "+7"}, {"code", "1"}})));
  EXPECT_EQ(e.status(), 401);
  EXPECT_EQ(service.refreshCount(), 0);
  EXPECT_EQ(client->userId(), QStringLiteral("user-1"));
}

// ---- addresses -------------------------------------------------------------------

TEST_F(ApiClientTest, EncodesPathSegmentsAndQueriesStrictly) {
  signIn();
  // Holds the characters that would end or split a segment, and a literal %25. That one has to be
  // encoded again, or the service would decode it to a bare percent sign.
  const QString awkward = QStringLiteral("a/b?c#d e+f%25&ж");
  run(client->patch(QStringLiteral("/rows/tasks/") + data::pathSegment(awkward), {{"title", "x"}}));
  const fake::RecordedRequest& patch = service.requests().last();
  // Exactly three segments: the slash inside the id did not start a fourth.
  EXPECT_EQ(patch.segments, (QStringList{"rows", "tasks", awkward}));

  const data::Query query = {{QStringLiteral("q"), QStringLiteral("a+b c&d=e")},
                             {QStringLiteral("ключ"), QStringLiteral("50%")}};
  run(client->get(QStringLiteral("/geo/suggest"), query));
  const fake::RecordedRequest& get = service.requests().last();
  EXPECT_EQ(get.queryValue("q"), QStringLiteral("a+b c&d=e"));
  EXPECT_EQ(get.queryValue(QStringLiteral("ключ")), QStringLiteral("50%"));
  // The raw text matters here, since a + left as it is would be read as a space by form decoding.
  // The plus becomes %2B and the space %20.
  EXPECT_TRUE(get.rawQuery.contains(QStringLiteral("a%2Bb%20c%26d%3De")))
      << get.rawQuery.toStdString();

  EXPECT_EQ(client->uri(QStringLiteral("/sync")).toString(), service.baseUrl() + "/sync");
  // An empty query leaves no bare question mark behind.
  EXPECT_FALSE(client->uri(QStringLiteral("/sync"), {}).toString().contains(QLatin1Char('?')));
  // These characters are unreserved in URLs and must pass unchanged.
  EXPECT_EQ(data::pathSegment(QStringLiteral("Aa0-._~")), QStringLiteral("Aa0-._~"));
}

TEST_F(ApiClientTest, UsesOnlySafeServerAddresses) {
  struct Case {
    const char* address;
    bool loopbackAllowed;
    bool safe;
  };
  // https passes without the switch. http passes only for a loopback host with the switch on, so a
  // remote http address fails even then. Other schemes fail on loopback too, and so does an empty
  // address.
  const Case cases[] = {
      {"https://files.example.com/u/1", false, true},
      {"http://files.example.com/u/1", true, false},
      {"http://127.0.0.1:8080/u/1", true, true},
      {"http://127.0.0.1:8080/u/1", false, false},
      {"http://localhost/u", true, true},
      {"http://[::1]/u", true, true},
      {"ftp://127.0.0.1/u", true, false},
      {"javascript:alert(1)", true, false},
      {"file:///etc/passwd", true, false},
      {"", true, false},
  };
  for (const Case& c : cases) {
    client->setAllowLoopbackHttp(c.loopbackAllowed);
    EXPECT_EQ(client->safeServerAddress(QString::fromUtf8(c.address)).has_value(), c.safe)
        << c.address;
  }
}

// ---- upload ------------------------------------------------------------------------

TEST_F(ApiClientTest, UploadsWithoutTheBearerAndMapsItsErrors) {
  signIn();
  run(client->post(QStringLiteral("/rows/tasks"), {{"id", "t1"}}));
  // The service hands out the upload address together with the attachment slot, so the task is
  // created first and the address is read from the answer.
  const Json slot = run(client->post(QStringLiteral("/tasks/t1/attachments"),
                                     {{"file_name", "a.txt"}, {"size", 3}, {"mime_type", nullptr}}))
                        .value.value();
  const QUrl target(QString::fromStdString(slot["upload_url"].get<std::string>()));

  // No type is given, so the client has to fall back to application/octet-stream.
  auto ok = run(client->upload(target, "abc", std::nullopt));
  EXPECT_FALSE(ok.error);
  const fake::RecordedRequest& put = service.requests().last();
  EXPECT_EQ(put.method, QStringLiteral("PUT"));
  // The client is signed in, yet the token must stay out: the address belongs to the storage, not
  // to the API.
  EXPECT_FALSE(put.hasHeader("Authorization"));
  EXPECT_EQ(put.header("Content-Type"), QByteArray("application/octet-stream"));
  EXPECT_EQ(put.body, QByteArray("abc"));

  // Set to a known value, so the check after the 503 would notice a change. The same status on an
  // API call turns the flag off.
  client->setOnline(true);
  service.failNext("PUT", "/@outside/storage/*", 503);
  auto rejected = failure(client->upload(target, "abc", QStringLiteral("text/plain")));
  EXPECT_EQ(rejected.message(), QStringLiteral("Хранилище не приняло файл (503)"));
  // The storage's status appears in the message only. Callers that look at status() see no API
  // answer here.
  EXPECT_EQ(rejected.status(), std::nullopt);
  EXPECT_TRUE(client->online()) << "uploads leave the online flag alone";

  service.dropNext("PUT", "/@outside/storage/*");
  auto dropped = failure(client->upload(target, "abc", std::nullopt));
  EXPECT_EQ(dropped.message(), QStringLiteral("Не удалось загрузить файл: нет связи с хранилищем"));
  EXPECT_EQ(dropped.status(), std::nullopt);
  EXPECT_EQ(service.pendingScripts(), 0);

  // The number of requests before and after shows that the address is refused before anything goes
  // out, not after a failed attempt.
  const int before = static_cast<int>(service.requests().size());
  client->setAllowLoopbackHttp(false);
  auto unsafe = failure(client->upload(target, "abc", std::nullopt));
  EXPECT_EQ(unsafe.status(), std::nullopt);
  EXPECT_EQ(service.requests().size(), before) << "nothing is sent to an unsafe address";
}

}  // namespace
