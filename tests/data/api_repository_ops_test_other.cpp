// Calendars and outside accounts, settings and pictures, the profile and the
// services the client only asks, against the service's test double; and the
// faults an answer of the service or of the file store can cause.

#include "api_repository_ops_support.h"

#include "l10n/l10n.h"

#include <gmock/gmock.h>

namespace ops_test {
namespace {

using testing::ElementsAre;

// The body when both a server address and a time zone are given. Order counts, because verify()
// compares key lists; the case without either expects the same list minus server_url and timezone.
const QStringList kConnectKeys = {QStringLiteral("provider"),
                                  QStringLiteral("username"),
                                  QStringLiteral("password"),
                                  QStringLiteral("server_url"),
                                  QStringLiteral("sync_interval_minutes"),
                                  QStringLiteral("two_way"),
                                  QStringLiteral("timezone")};

// Sets up two parallel chains: calendar c1 with event e1, and account a1 with calendar c2 and
// event e2. Deleting the head of one chain can then be checked against the other.
class OtherOpsTest : public OpsTest {
 protected:
  // The account rows are seeded under "accounts", while the contracts below write to
  // /rows/calendar_accounts; the two names refer to the same data and are not interchangeable
  // here.
  void seedData() override {
    seed(QStringLiteral("profiles"), {{"id", kUser.toStdString()}, {"display_name", "Я"}});
    seed(QStringLiteral("calendars"), {{"id", "c1"},
                                       {"owner_id", kUser.toStdString()},
                                       {"name", "Личный"},
                                       {"is_visible", true}});
    seed(QStringLiteral("events"), {{"id", "e1"},
                                    {"owner_id", kUser.toStdString()},
                                    {"calendar_id", "c1"},
                                    {"title", "Встреча"},
                                    {"starts_at", "2026-03-03T10:00:00.000Z"},
                                    {"ends_at", "2026-03-03T11:00:00.000Z"}});
    seed(QStringLiteral("accounts"), {{"id", "a1"},
                                      {"provider", "yandex"},
                                      {"username", "me"},
                                      {"sync_interval_minutes", 30},
                                      {"two_way", true}});
    // account_id ties this calendar to a1 and calendar_id ties e2 to the calendar, so removing the
    // account has to reach the event through two steps.
    seed(QStringLiteral("calendars"), {{"id", "c2"},
                                       {"owner_id", kUser.toStdString()},
                                       {"account_id", "a1"},
                                       {"name", "Яндекс"}});
    seed(QStringLiteral("events"), {{"id", "e2"},
                                    {"owner_id", kUser.toStdString()},
                                    {"calendar_id", "c2"},
                                    {"title", "Снаружи"},
                                    {"starts_at", "2026-03-04T10:00:00.000Z"},
                                    {"ends_at", "2026-03-04T11:00:00.000Z"}});
  }

  // Gives the body of the latest matching request, or a JSON null if there was none, so that a
  // comparison fails normally instead of reading from an empty list.
  Json lastBody(const QString& method, const QString& path) {
    const auto calls = service.requestsTo(method, path);
    return calls.isEmpty() ? Json() : calls.last().json();
  }
};

// The cases run in sequence: c3 is created and then hidden, c1 is deleted with e1 while e2 stays,
// and a1 is updated several times before it is deleted at the end. The account cases that expect
// awaitsSync must have pulled before they return.
TEST_F(OtherOpsTest, CalendarAndAccountOperationsFollowTheContract) {
  models::CalendarInfo fresh;
  fresh.id = QStringLiteral("c3");
  fresh.ownerId = kUser;
  fresh.name = QStringLiteral("Работа");
  // An edited copy of a1: the interval goes from 30 to 15 and two-way sync is switched off. These
  // two fields are what the updateAccount contract expects in the PATCH.
  models::CalendarAccount account = *find(repo->watchAccounts(), QStringLiteral("a1"));
  account.syncIntervalMinutes = 15;
  account.twoWay = false;
  auto available = std::make_shared<std::optional<bool>>();
  std::vector<Contract> contracts = {
      {"saveCalendar new",
       [fresh](data::ApiRepository& r) { return r.saveCalendar(fresh); },
       QStringLiteral("POST"),
       QStringLiteral("/rows/calendars"),
       {QStringLiteral("id"), QStringLiteral("name"), QStringLiteral("color"),
        QStringLiteral("is_visible")},
       false,
       [this] { EXPECT_TRUE(find(repo->watchCalendars(), QStringLiteral("c3"))); }},
      {"saveCalendar hidden",
       [fresh](data::ApiRepository& r) {
         // The id is known by now, so the save becomes a PATCH, with the id in the path instead of
         // the body. It carries all three editable fields although only the visibility changed,
         // unlike tasks and events, which send just the differences.
         models::CalendarInfo hidden = fresh;
         hidden.isVisible = false;
         return r.saveCalendar(hidden);
       },
       QStringLiteral("PATCH"),
       QStringLiteral("/rows/calendars/c3"),
       {QStringLiteral("name"), QStringLiteral("color"), QStringLiteral("is_visible")},
       false,
       [this] { EXPECT_FALSE(find(repo->watchCalendars(), QStringLiteral("c3"))->isVisible); }},
      {"deleteCalendar",
       [](data::ApiRepository& r) { return r.deleteCalendar(QStringLiteral("c1")); },
       QStringLiteral("DELETE"),
       QStringLiteral("/rows/calendars/c1"),
       {},
       false,
       [this] { EXPECT_THAT(e2e::idsOf(repo->watchEvents()), ElementsAre("e2")); }},
      {"connectCalDav",
       [](data::ApiRepository& r) {
         // Both optional values are present, so the full key list applies. The check finds two
         // accounts, a1 and the new one, because the call pulled before it returned.
         return r.connectCalDav(models::CalendarProvider::caldav,
                                QStringLiteral("https://dav.example"), QStringLiteral("me"),
                                QStringLiteral("secret"), true, 30,
                                QStringLiteral("Europe/Moscow"));
       },
       QStringLiteral("POST"), QStringLiteral("/caldav/accounts"), kConnectKeys, true,
       [this] { EXPECT_EQ(e2e::rowsOf(repo->watchAccounts())->size(), 2u); }},
      {"connectCalDav without address or zone",
       [](data::ApiRepository& r) {
         // An empty address and a missing zone are left out of the body altogether, not sent as an
         // empty string or null: five keys instead of seven.
         return r.connectCalDav(models::CalendarProvider::yandex, QString(), QStringLiteral("me"),
                                QStringLiteral("secret"), false, 60, std::nullopt);
       },
       QStringLiteral("POST"),
       QStringLiteral("/caldav/accounts"),
       {QStringLiteral("provider"), QStringLiteral("username"), QStringLiteral("password"),
        QStringLiteral("sync_interval_minutes"), QStringLiteral("two_way")},
       true},
      {"connectIcs",
       [](data::ApiRepository& r) {
         // The feed address is the last argument but the first key of the body.
         return r.connectIcs(QStringLiteral("Праздники"), 60, QStringLiteral("Europe/Moscow"),
                             QStringLiteral("https://feed.example/a.ics"));
       },
       QStringLiteral("POST"),
       QStringLiteral("/calendar/ics"),
       {QStringLiteral("url"), QStringLiteral("name"), QStringLiteral("sync_interval_minutes"),
        QStringLiteral("timezone")},
       true},
      {"connectIcs without a name",
       [](data::ApiRepository& r) {
         // The same rule as for connectCalDav: an empty name and a missing zone drop their keys,
         // which leaves the address and the interval.
         return r.connectIcs(QString(), 60, std::nullopt,
                             QStringLiteral("https://feed.example/b.ics"));
       },
       QStringLiteral("POST"),
       QStringLiteral("/calendar/ics"),
       {QStringLiteral("url"), QStringLiteral("sync_interval_minutes")},
       true},
      {"googleOAuthAvailable",
       [available](data::ApiRepository& r) { return keep(r.googleOAuthAvailable(), available); },
       QStringLiteral("GET"),
       QStringLiteral("/calendar/providers"),
       {},
       false,
       [available] { EXPECT_EQ(*available, std::optional<bool>(true)); }},
      {"updateAccount",
       [account](data::ApiRepository& r) { return r.updateAccount(account); },
       QStringLiteral("PATCH"),
       QStringLiteral("/rows/calendar_accounts/a1"),
       {QStringLiteral("sync_interval_minutes"), QStringLiteral("two_way")},
       true,
       [this] {
         // Updating an account makes a second request after the PATCH, asking for a calendar sync.
         // verify() looks only at the PATCH, so the account_id is checked here; the syncNow case
         // further down sends no keys and thereby covers every account.
         EXPECT_EQ(lastBody(QStringLiteral("POST"), QStringLiteral("/caldav/sync")),
                   (Json{{"account_id", "a1"}}))
             << "that account only";
         EXPECT_EQ(find(repo->watchAccounts(), QStringLiteral("a1"))->syncIntervalMinutes, 15);
       }},
      {"updateAccountPassword",
       [](data::ApiRepository& r) {
         // The password travels alone in the body, with the account named by the path. It has a
         // request of its own and is not among the fields that updateAccount sends.
         return r.updateAccountPassword(QStringLiteral("a1"), QStringLiteral("new"));
       },
       QStringLiteral("POST"),
       QStringLiteral("/caldav/accounts/a1/password"),
       {QStringLiteral("password")},
       true},
      {"syncNow every account",
       [](data::ApiRepository& r) { return r.syncNow(); },
       QStringLiteral("POST"),
       QStringLiteral("/caldav/sync"),
       {},
       true},
      {"deleteAccount",
       [](data::ApiRepository& r) { return r.deleteAccount(QStringLiteral("a1")); },
       QStringLiteral("DELETE"),
       QStringLiteral("/rows/calendar_accounts/a1"),
       {},
       false,
       [this] {
         // The calendar and event of the account disappear with it. awaitsSync is false for this
         // case, so the repository must clear the whole chain itself instead of learning of it
         // from a pull.
         EXPECT_FALSE(find(repo->watchAccounts(), QStringLiteral("a1")));
         EXPECT_FALSE(find(repo->watchCalendars(), QStringLiteral("c2")));
         EXPECT_FALSE(find(repo->watchEvents(), QStringLiteral("e2")));
       }},
  };
  verify(contracts);
}

// Contrasts two kinds of writes. Event edits go through the queue and send only what changed,
// while a calendar's visibility is changed on the server or not at all.
TEST_F(OtherOpsTest, EventsAreQueuedAndHidingACalendarNeedsTheServer) {
  // One copy serves all three cases. The title is the only change against the stored row, which
  // gives the single-key PATCH; the deletes then use the same event, with the flag choosing
  // between a PATCH of deleted_at (true) and a real DELETE (false).
  auto event = *find(repo->watchEvents(), QStringLiteral("e1"));
  event.title = QStringLiteral("Встреча, перенос");
  std::vector<Contract> contracts = {
      {"saveEvent",
       [event](data::ApiRepository& r) { return r.saveEvent(event); },
       QStringLiteral("PATCH"),
       QStringLiteral("/rows/events/e1"),
       {QStringLiteral("title")}},
      {"deleteEvent soft",
       [event](data::ApiRepository& r) { return r.deleteEvent(event, true); },
       QStringLiteral("PATCH"),
       QStringLiteral("/rows/events/e1"),
       {QStringLiteral("deleted_at")}},
      {"deleteEvent",
       [event](data::ApiRepository& r) { return r.deleteEvent(event, false); },
       QStringLiteral("DELETE"),
       QStringLiteral("/rows/events/e1"),
       {},
       false,
       [this] { EXPECT_FALSE(find(repo->watchEvents(), QStringLiteral("e1"))); }},
  };
  verify(contracts);

  service.offline = true;
  auto calendar = *find(repo->watchCalendars(), QStringLiteral("c1"));
  calendar.isVisible = false;
  // With the service offline the save is not queued but fails as a connection error, and its text
  // tells the user that the action needs the internet.
  const auto hidden = run(repo->saveCalendar(calendar));
  ASSERT_TRUE(hidden.errorAs<data::NetworkException>());
  EXPECT_EQ(hidden.errorAs<data::NetworkException>()->message(),
            QStringLiteral(
                "Нет связи с сервером. Это действие доступно только при подключении к интернету"));
  // The local calendar stays visible after the failure: the change is not applied ahead of the
  // server's answer.
  EXPECT_TRUE(find(repo->watchCalendars(), QStringLiteral("c1"))->isVisible);
}

// Runs the remaining calls as one sequence. Some cases lean on earlier ones, such as the picture
// that is stored and then read back; the checks after verify() cover answers that the contract
// table cannot express.
TEST_F(OtherOpsTest, SettingsProfileAndServicesFollowTheContract) {
  // Two levels of optional keep two answers apart: the outer one is filled once the call has
  // finished, the inner one only if a picture exists. A single level could not tell "no picture"
  // from "never returned". The place below works the same way.
  auto image = std::make_shared<std::optional<std::optional<data::SettingImage>>>();
  auto none = std::make_shared<std::optional<std::optional<data::SettingImage>>>();
  auto free = std::make_shared<std::optional<bool>>();
  auto draft = std::make_shared<std::optional<models::VoiceDraft>>();
  auto place = std::make_shared<std::optional<std::optional<QString>>>();
  auto places = std::make_shared<std::optional<std::vector<models::PlaceSuggestion>>>();
  auto exported = std::make_shared<std::optional<QUrl>>();
  auto alice = std::make_shared<std::optional<models::AliceStatus>>();
  // Declared before the listener, which writes into it by reference, and so destroyed after it.
  std::vector<data::RemoteSettings> announced;
  auto settings =
      repo->watchSettings().listen([&](const data::RemoteSettings& s) { announced.push_back(s); });
  std::vector<Contract> contracts = {
      {"patchSettings",
       [](data::ApiRepository& r) {
         // The patch is not sent bare but wrapped under a "data" key, which is why the contract
         // expects that one key and not "theme".
         return r.patchSettings(Json{{"theme", "dark"}});
       },
       QStringLiteral("PATCH"),
       QStringLiteral("/settings"),
       {QStringLiteral("data")},
       false,
       [&announced] {
         // Calling back() on an empty vector is undefined, so the check stops here if nothing was
         // announced.
         ASSERT_FALSE(announced.empty());
         EXPECT_EQ(announced.back().data, std::optional<Json>(Json{{"theme", "dark"}}));
       }},
      {"putSettingImage",
       [](data::ApiRepository& r) {
         // Five bytes, two of them unprintable, so the value cannot be passed through JSON as
         // plain text. The escape \x02 ends at "p", which is not a hex digit.
         return r.putSettingImage(QStringLiteral("app"), QStringLiteral("v2"), "\x01\x02pic");
       },
       QStringLiteral("PUT"),
       QStringLiteral("/settings/images/app"),
       {QStringLiteral("version"), QStringLiteral("data")},
       false,
       [this] {
         // The bytes 01 02 70 69 63 in base64: the first three give AQJw, the last two give aWM
         // and one padding sign.
         EXPECT_EQ(lastBody(QStringLiteral("PUT"), QStringLiteral("/settings/images/app"))["data"],
                   Json("AQJwaWM="));
       }},
      {"getSettingImage",
       [image](data::ApiRepository& r) {
         // Reads the slot that the previous case filled, so version and bytes must survive the way
         // there and back.
         return keep(r.getSettingImage(QStringLiteral("app")), image);
       },
       QStringLiteral("GET"),
       QStringLiteral("/settings/images/app"),
       {},
       false,
       [image] {
         // Checks both levels before the lines below dereference them.
         ASSERT_TRUE(*image && **image);
         EXPECT_EQ((**image)->version, QStringLiteral("v2"));
         EXPECT_EQ((**image)->bytes, QByteArray("\x01\x02pic"));
       }},
      {"getSettingImage of an empty slot",
       [none](data::ApiRepository& r) {
         // Nothing was stored in this slot. The call must finish without an error and report the
         // absence through the inner optional.
         return keep(r.getSettingImage(QStringLiteral("tasks")), none);
       },
       QStringLiteral("GET"),
       QStringLiteral("/settings/images/tasks"),
       {},
       false,
       [none] {
         ASSERT_TRUE(*none);
         EXPECT_FALSE(**none);
       }},
      {"updateDisplayName",
       [](data::ApiRepository& r) { return r.updateDisplayName(QStringLiteral("  Анна ")); },
       QStringLiteral("PATCH"),
       QStringLiteral("/me"),
       {QStringLiteral("display_name")},
       false,
       [this] {
         // The spaces around the name are cut off before it is stored, and the profile stream
         // shows the new name without a sync pull.
         EXPECT_EQ(find(repo->watchProfiles(), kUser)->displayName, QStringLiteral("Анна"));
       }},
      {"updateNickname",
       [](data::ApiRepository& r) { return r.updateNickname(QStringLiteral("anna_k")); },
       QStringLiteral("PATCH"),
       QStringLiteral("/me"),
       {QStringLiteral("nickname")},
       false,
       [this] {
         EXPECT_EQ(find(repo->watchProfiles(), kUser)->nickname, QStringLiteral("anna_k"));
       }},
      {"isNicknameAvailable",
       [free](data::ApiRepository& r) {
         // A slash and a question mark would split the path or start a query if they were sent as
         // they are. The contract's path is compared after decoding, so it cannot show whether
         // they were escaped.
         return keep(r.isNicknameAvailable(QStringLiteral("a/b?c")), free);
       },
       QStringLiteral("GET"),
       QStringLiteral("/nicknames/a/b?c"),
       {},
       false,
       [this, free] {
         // The raw path shows the escaping: "/" became %2F and "?" became %3F, which keeps the
         // nickname a single path segment.
         EXPECT_EQ(service.requests().last().rawPath, QStringLiteral("/api/nicknames/a%2Fb%3Fc"));
         EXPECT_EQ(*free, std::optional<bool>(true));
       }},
      {"parseVoice",
       [draft](data::ApiRepository& r) {
         // No zone is given, so the body has no "tz" key; the offset is sent all the same. The
         // next parseVoice case passes a zone and expects both.
         return keep(
             r.parseVoice(QStringLiteral("купить хлеб"), models::VoiceKind::note, std::nullopt),
             draft);
       },
       QStringLiteral("POST"),
       QStringLiteral("/voice/parse"),
       {QStringLiteral("text"), QStringLiteral("prefer"), QStringLiteral("utc_offset_min")},
       false,
       [this, draft] {
         const Json body = lastBody(QStringLiteral("POST"), QStringLiteral("/voice/parse"));
         EXPECT_EQ(body["prefer"], Json("note"));
         // Minutes, not hours: 3 × 60 = 180.
         EXPECT_EQ(body["utc_offset_min"], Json(180)) << "Moscow";
         ASSERT_TRUE(*draft);
         EXPECT_EQ((*draft)->kind, models::VoiceKind::note);
       }},
      {"parseVoice with a zone",
       [](data::ApiRepository& r) {
         // Only the request matters in this case, so the result is awaited and thrown away;
         // discard() turns the typed task into the Task<void> that the table holds.
         return discard(r.parseVoice(QStringLiteral("встреча"), models::VoiceKind::unknown,
                                     QStringLiteral("Europe/Moscow")));
       },
       QStringLiteral("POST"),
       QStringLiteral("/voice/parse"),
       {QStringLiteral("text"), QStringLiteral("prefer"), QStringLiteral("tz"),
        QStringLiteral("utc_offset_min")}},
      {"placeAt",
       [place](data::ApiRepository& r) { return keep(r.placeAt(55.75, 37), place); },
       QStringLiteral("GET"),
       QStringLiteral("/geo/reverse"),
       {},
       false,
       [this, place] {
         // A whole coordinate still gets a decimal part: 37 is sent as 37.0. verify() ignores the
         // query, so it is compared here, in the order latitude, longitude.
         EXPECT_EQ(service.requests().last().rawQuery, QStringLiteral("lat=55.75&lon=37.0"));
         EXPECT_EQ(*place, std::optional<std::optional<QString>>(QStringLiteral("55.75, 37.0")));
       }},
      {"suggestPlaces",
       [places](data::ApiRepository& r) {
         return keep(r.suggestPlaces(QStringLiteral("Тверская")), places);
       },
       QStringLiteral("GET"),
       QStringLiteral("/geo/suggest"),
       {},
       false,
       [places] {
         ASSERT_TRUE(*places);
         ASSERT_EQ((*places)->size(), 1u);
       }},
      {"exportUrl",
       [exported](data::ApiRepository& r) { return keep(r.exportUrl(), exported); },
       QStringLiteral("POST"),
       QStringLiteral("/export"),
       {},
       false,
       [this, exported] {
         // keysOf() returns an empty list both for no body and for an empty object, so the
         // contract cannot tell them apart. A POST without fields has to send "{}".
         EXPECT_EQ(service.requests().last().body, "{}");
         // Falls back to an empty URL if the call gave nothing, so the comparison fails instead of
         // dereferencing an empty optional.
         EXPECT_EQ(exported->value_or(QUrl()).toString(),
                   service.origin() + QStringLiteral("/files/export-") + kUser);
       }},
      {"getAliceStatus",
       [alice](data::ApiRepository& r) { return keep(r.getAliceStatus(), alice); },
       QStringLiteral("GET"),
       QStringLiteral("/alice/status"),
       {},
       false,
       [alice] { EXPECT_TRUE(*alice); }},
      {"unlinkAlice",
       [](data::ApiRepository& r) { return r.unlinkAlice(); },
       QStringLiteral("DELETE"),
       QStringLiteral("/alice/link"),
       {}},
  };
  verify(contracts);

  // A reply without "data" announces empty settings; a later listener gets
  // the last value at once.
  service.respondNext(QStringLiteral("PATCH"), QStringLiteral("/settings"), {200, "{}"});
  // The answer is a success with no settings in it, which must count as an empty object and not as
  // an error.
  ASSERT_FALSE(run(repo->patchSettings(Json{{"x", 1}})).error);
  std::optional<data::RemoteSettings> late;
  auto lateListener =
      repo->watchSettings().listen([&](const data::RemoteSettings& s) { late = s; });
  // No events are processed between listen() and this line, so the value must be delivered inside
  // listen() itself.
  EXPECT_EQ(late, std::optional<data::RemoteSettings>(data::RemoteSettings{Json::object()}));

  // No picture is decided by the kind of failure, in either language:
  // without a connection or with a 404 there is none; any other failure is
  // the caller's, whatever its text says.
  for (const l10n::AppLanguage language : l10n::allLanguages) {
    SCOPED_TRACE(l10n::nameOf(language).toStdString());
    // The language is global to the process. It is set back to Russian after the loop because
    // other tests compare Russian messages.
    l10n::setAppLanguage(language);
    // A server error whose text says that there is no picture. It must still reach the caller as
    // an exception: the status decides, not the wording.
    service.failNext(QStringLiteral("GET"), QStringLiteral("/settings/images/app"), 500, 1,
                     QStringLiteral("Картинки нет на сервере"));
    EXPECT_TRUE(run(repo->getSettingImage(QStringLiteral("app"))).errorAs<data::AppException>());
    service.failNext(QStringLiteral("GET"), QStringLiteral("/settings/images/app"), 404, 1,
                     QStringLiteral("Not found"));
    // With a 404 the call succeeds and its value is an empty optional, the same result as for a
    // picture that was never stored.
    const auto missing = run(repo->getSettingImage(QStringLiteral("app")));
    ASSERT_FALSE(missing.error);
    EXPECT_FALSE(*missing.value);
    service.offline = true;
    const auto offline = run(repo->getSettingImage(QStringLiteral("app")));
    // Reset before the assertions, so that the next language starts with a reachable service.
    service.offline = false;
    ASSERT_FALSE(offline.error);
    EXPECT_FALSE(*offline.value);
  }
  l10n::setAppLanguage(l10n::AppLanguage::ru);
}

// Covers the text form of coordinates first, then addresses that the service hands out: one to be
// opened by the user and one to upload to. Each is checked by the client before it is used.
TEST_F(OtherOpsTest, AddressesFromTheServiceMustBeSafe) {
  // The text is the short decimal form, with ".0" added to whole numbers: -37 becomes "-37.0",
  // while 0.1 stays "0.1" without the digits of its binary value.
  EXPECT_EQ(data::ops::coordinateText(55.75), QStringLiteral("55.75"));
  EXPECT_EQ(data::ops::coordinateText(-37), QStringLiteral("-37.0"));
  EXPECT_EQ(data::ops::coordinateText(0.1), QStringLiteral("0.1"));

  // Covers a script, a local file, plain http to an outside host, a value that is not a string and
  // a missing key; all five must end in the same message. The x delimiter of the raw strings is
  // needed because the first body contains a closing bracket followed by a quote, which would end
  // a plain raw string early.
  for (const QByteArray& body : {QByteArray(R"x({"url":"javascript:alert(1)"})x"),
                                 QByteArray(R"x({"url":"file:///etc/passwd"})x"),
                                 QByteArray(R"x({"url":"http://example.com/x"})x"),
                                 QByteArray(R"x({"url":5})x"), QByteArray("{}")}) {
    SCOPED_TRACE(body.toStdString());
    service.respondNext(QStringLiteral("POST"), QStringLiteral("/export"), {200, body});
    const auto result = run(repo->exportUrl());
    ASSERT_TRUE(result.errorAs<data::AppException>());
    EXPECT_EQ(result.errorAs<data::AppException>()->message(), QStringLiteral("Неверная ссылка"));
  }
  // An upload target that is not safe is never contacted.
  seed(QStringLiteral("notes"), {{"id", "n1"}, {"owner_id", kUser.toStdString()}, {"title", "x"}});
  // The slot answer is well formed apart from the scheme of its upload address, so the failure
  // below can only come from the check of that address.
  service.respondNext(QStringLiteral("POST"), QStringLiteral("/notes/n1/attachments"),
                      {200, R"x({"upload_url":"ftp://files.example/x","upload_token":"t"})x"});
  const auto upload = run(repo->addAttachment(QStringLiteral("n1"), QStringLiteral("a.txt"),
                                              QByteArray("a"), std::nullopt));
  ASSERT_TRUE(upload.errorAs<data::AppException>());
  EXPECT_EQ(upload.errorAs<data::AppException>()->message(),
            QStringLiteral("Не удалось загрузить файл: нет связи с хранилищем"));
  // The call stops at the address: although the answer held a token, no confirmation may follow
  // bytes that were never stored.
  EXPECT_EQ(service.count(QStringLiteral("POST"), QStringLiteral("/attachments/confirm")), 0);
}

// Follows a stalled transfer through the whole attachment call: the storage takes the request but
// never answers, and the call has to end by itself when the inactivity limit is reached.
TEST_F(OtherOpsTest, AnUploadThatStopsMovingFailsAfterAMinute) {
  seed(QStringLiteral("notes"), {{"id", "n1"}, {"owner_id", kUser.toStdString()}, {"title", "x"}});
  // Moves on by one poll so that the repository can pull the note seeded just above.
  advance(data::ApiRepository::kPollMs);
  service.holdNext(QStringLiteral("PUT"), QStringLiteral("*"));
  auto adding = testing_support::start(repo->addAttachment(
      QStringLiteral("n1"), QStringLiteral("a.txt"), QByteArray(1000, 'a'), std::nullopt));
  // Waits until the storage really holds the request. Advancing the clock earlier could run out
  // the time before the transfer had begun.
  ASSERT_TRUE(testing_support::pumpUntil([&] { return service.heldCount() == 1; }));
  // Lets the transfer report what it has already sent. Progress handled after the clock has moved
  // would count as new movement and push the limit back.
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  // Stops one second short of the limit; the upload must still be open. The advance by 1000 below
  // completes the limit exactly and must end it.
  time.advance(data::uploadInactivityMs - 1000);
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  EXPECT_FALSE(adding->done);
  time.advance(1000);
  ASSERT_TRUE(testing_support::pumpUntil([&] { return adding->done; }));
  ASSERT_TRUE(adding->errorAs<data::AppException>());
  EXPECT_EQ(adding->errorAs<data::AppException>()->message(),
            QStringLiteral("Не удалось загрузить файл: нет связи с хранилищем"));
  // A failed upload ends the sequence, so its slot is never confirmed.
  EXPECT_EQ(service.count(QStringLiteral("POST"), QStringLiteral("/attachments/confirm")), 0);
}

// The storage answers with four times the size of the client's reply buffer. The upload must still
// count as successful, which shows only indirectly, through the step that fails afterwards.
TEST_F(OtherOpsTest, AHugeStoreAnswerIsReadAwayNotKept) {
  seed(QStringLiteral("notes"), {{"id", "n1"}, {"owner_id", kUser.toStdString()}, {"title", "x"}});
  advance(data::ApiRepository::kPollMs);
  // A huge answer body is dropped as it comes; the status alone counts.
  service.respondNext(QStringLiteral("PUT"), QStringLiteral("*"),
                      {200, QByteArray(4 * data::uploadReplyBufferBytes, 'z'), "text/plain"});
  const auto added = run(repo->addAttachment(QStringLiteral("n1"), QStringLiteral("a.txt"),
                                             QByteArray("a"), std::nullopt));
  // The slot was not marked as filled by the scripted answer: the
  // confirmation is refused, but only after the upload itself succeeded.
  ASSERT_TRUE(added.errorAs<data::AppException>());
  // This is the refusal of the confirmation, not the storage message the tests above expect. It
  // can be reached only if the PUT with the oversized answer was accepted as a success.
  EXPECT_EQ(added.errorAs<data::AppException>()->message(), QStringLiteral("Файл не загружен"));
}

}  // namespace
}  // namespace ops_test
