// The test double itself: what later data-layer tests rely on (the sync
// cursor with deletions, stamped row writes, rotating refresh tokens, the
// upload slot, scripted answers), spoken to with a plain network client; and
// what the program daybern-fake-service adds: accounts kept apart, going off
// the network and back, and the demo data set.

#include "fake_service.h"
#include "data/demo_seed.h"
#include "fake_service_seed.h"
#include "models/calendar.h"
#include "models/chat.h"
#include "models/note.h"
#include "models/profile.h"
#include "models/project.h"
#include "models/task.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <tuple>

namespace {

using fake::Json;

// Gives each test a service of its own with the account u1 signed in; gtest builds a new fixture
// object per test, so rows, scripted answers and tokens never carry over. Requests go out under
// whatever `token` holds at that moment, so a test changes who is acting by assigning to it and
// has to put the old value back to return.
class FakeServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A start that returns 0 is a fatal failure in SetUp, and gtest then does not run the test
    // body.
    ASSERT_NE(service.start(), 0);
    token = QString::fromStdString(service.signIn("u1")["access_token"].get<std::string>());
  }

  // `status` is 0 when no HTTP answer came. `json` is null for an empty body and a discarded value
  // for one that is not JSON; `body` keeps the raw bytes for such answers, as the HTML sign-in
  // page needs.
  struct Answer {
    int status = 0;
    Json json;
    QByteArray body;
  };

  // Sends one request and waits for its reply. A path that starts with "http" is used as it
  // stands, which upload addresses need; others are put after the service's base address. A null
  // body sends no bytes and no content type, while Json::object() sends "{}", so the two are
  // different requests.
  Answer call(const QByteArray& method, const QString& path, const Json& body = nullptr,
              bool auth = true) {
    QNetworkRequest request(
        QUrl(path.startsWith(QLatin1String("http")) ? path : service.baseUrl() + path));
    if (auth) request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
    QByteArray bytes;
    if (!body.is_null()) {
      bytes = QByteArray::fromStdString(body.dump());
      request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
    }
    QNetworkReply* reply = network.sendCustomRequest(request, method, bytes);
    // The reply can finish only while events are processed, so the wait runs the event loop in
    // slices of up to 50 ms. After 10 seconds it gives up, and a request that is never answered
    // fails its test without hanging the run.
    QDeadlineTimer guard(10'000);
    while (!reply->isFinished() && !guard.hasExpired())
      QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    Answer answer;
    // A missing status attribute converts to 0, which is how a refused or dropped connection
    // shows.
    answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QByteArray text = reply->readAll();
    answer.body = text;
    // The last argument turns exceptions off, so text that is not JSON gives a discarded value and
    // the test can go on to look at `body`.
    answer.json = text.isEmpty() ? Json(nullptr) : Json::parse(text.toStdString(), nullptr, false);
    reply->deleteLater();
    return answer;
  }

  // Declared before `network` and therefore destroyed after it: the client goes away while the
  // service still exists.
  fake::FakeService service;
  QNetworkAccessManager network;
  QString token;
};

// Takes a cursor from a full sync, makes changes and syncs again from that cursor. A task created
// and then patched must come once, in its last state; a note created and then deleted must come
// only as a deletion.
TEST_F(FakeServiceTest, SyncCursorCarriesChangesAndDeletions) {
  EXPECT_EQ(call("GET", "/sync", nullptr, false).status, 401);
  Answer first = call("GET", "/sync");
  ASSERT_EQ(first.status, 200);
  EXPECT_TRUE(first.json["full"].get<bool>());
  const std::string cursor = first.json["cursor"].get<std::string>();

  Answer created = call("POST", "/rows/tasks", {{"id", "t1"}, {"title", "A"}});
  EXPECT_EQ(created.status, 201);
  EXPECT_TRUE(created.json["updated_at"].is_string());
  EXPECT_EQ(created.json["owner_id"], "u1");
  // An id already in the table is refused with 409 and does not overwrite the row.
  EXPECT_EQ(call("POST", "/rows/tasks", {{"id", "t1"}}).status, 409);
  Answer patched = call("PATCH", "/rows/tasks/t1", {{"title", "B"}});
  // The stamps are compared as text, so their format must sort in time order. The comparison is
  // strict: a patch right after the creation still needs a later stamp.
  EXPECT_GT(patched.json["updated_at"].get<std::string>(),
            created.json["updated_at"].get<std::string>());
  // Stored directly, with no request, under another owner. u1 can still delete it, because this
  // test does not turn separateAccounts on.
  service.putRow("notes", {{"id", "n1"}, {"owner_id", "u2"}, {"body", "from another device"}});
  EXPECT_EQ(call("DELETE", "/rows/notes/n1").status, 204);
  EXPECT_EQ(call("DELETE", "/rows/notes/n1").status, 404);

  Answer next = call("GET", QStringLiteral("/sync?since=") + QString::fromStdString(cursor));
  EXPECT_FALSE(next.json["full"].get<bool>());
  ASSERT_EQ(next.json["tasks"].size(), 1u);
  EXPECT_EQ(next.json["tasks"][0]["title"], "B");
  EXPECT_TRUE(next.json["notes"].empty());
  EXPECT_EQ(next.json["deleted"], Json::parse(R"([{"tbl":"notes","row_id":"n1"}])"));
  EXPECT_EQ(next.json["profiles"].size(), 1u) << "profiles come whole every time";

  // A cursor the service does not know falls back to a full sync, and its deletion list is empty.
  Answer unknown = call("GET", "/sync?since=999999");
  EXPECT_TRUE(unknown.json["full"].get<bool>());
  EXPECT_TRUE(unknown.json["deleted"].empty());
}

// A refresh token works once: the exchange returns a new one, and sending the old one again
// answers 401.
TEST_F(FakeServiceTest, RefreshTokensRotateAndAccessTokensExpire) {
  const Json session = service.signIn("u1");
  Answer refreshed =
      call("POST", "/auth/refresh", {{"refresh_token", session["refresh_token"]}}, false);
  ASSERT_EQ(refreshed.status, 200);
  EXPECT_NE(refreshed.json["refresh_token"], session["refresh_token"]);
  EXPECT_EQ(
      call("POST", "/auth/refresh", {{"refresh_token", session["refresh_token"]}}, false).status,
      401);
  service.expireAccessTokens();
  EXPECT_EQ(call("GET", "/sync").status, 401);
  // Counts the calls to the refresh route, both the accepted one and the refused one. The 401 from
  // the sync adds nothing, since this plain client does not refresh by itself.
  EXPECT_EQ(service.refreshCount(), 2);
}

TEST_F(FakeServiceTest, AttachmentTravelsThroughSlotUploadAndConfirm) {
  // The slot below is asked for under this note's path, so the note is made first.
  call("POST", "/rows/notes", {{"id", "n1"}});
  Answer slot = call("POST", "/notes/n1/attachments",
                     {{"file_name", "a.png"}, {"size", 2}, {"mime_type", "image/png"}});
  ASSERT_EQ(slot.status, 200);
  // Confirming before anything was uploaded answers 400 but does not use up the token: the same
  // one is accepted after the PUT.
  EXPECT_EQ(
      call("POST", "/attachments/confirm", {{"upload_token", slot.json["upload_token"]}}).status,
      400);
  const QString target = QString::fromStdString(slot.json["upload_url"].get<std::string>());
  // Sent without the Authorization header, since the address from the slot is enough to identify
  // the upload. The body is empty although the slot was asked for 2 bytes, and the confirmation
  // still succeeds.
  EXPECT_EQ(call("PUT", target, nullptr, false).status, 200);
  Answer row = call("POST", "/attachments/confirm", {{"upload_token", slot.json["upload_token"]}});
  ASSERT_EQ(row.status, 200);
  EXPECT_EQ(row.json["note_id"], "n1");
  Answer url = call("GET", QStringLiteral("/attachments/%1/url")
                               .arg(QString::fromStdString(row.json["id"].get<std::string>())));
  // Only the start of the address is compared, because the port after it is chosen at run time.
  EXPECT_TRUE(url.json["url"].get<std::string>().starts_with("http://127.0.0.1:"));
}

TEST_F(FakeServiceTest, ScriptsAnswersPerRouteAndRecordsRequests) {
  // Both rules match the first request, and the narrower one answers. Its count of 2 is used up by
  // tasks/x and notes/y, so the first settings request gets the 500 and the second gets the
  // service's own 404.
  service.failNext("GET", "/rows/*/*", 418, 2);
  service.failNext("*", "*", 500);
  EXPECT_EQ(call("GET", "/rows/tasks/x").status, 418);
  EXPECT_EQ(call("GET", "/rows/notes/y").status, 418);
  EXPECT_EQ(call("GET", "/settings/images/bg").status, 500);
  Answer none = call("GET", "/settings/images/bg");
  EXPECT_EQ(none.status, 404);
  EXPECT_EQ(none.json["error"], "Картинки нет");
  // Requests answered by a script are recorded too, so both 418 answers count here.
  EXPECT_EQ(service.count("GET", "/rows/*/*"), 2);
  // Paths that stop short of a full route answer 404. /geo/reverse is a real route, but without
  // coordinates it answers 400. The comparison goes through std::string so that the text is
  // compared and not the pointers.
  for (const char* path : {"/chat", "/projects", "/rows", "/", "/caldav", "/geo/reverse"})
    EXPECT_EQ(call("GET", QString::fromLatin1(path)).status,
              path == std::string("/geo/reverse") ? 400 : 404)
        << path;
  EXPECT_EQ(service.requests().last().header("authorization"), "Bearer " + token.toUtf8());

  // The patch is merged key by key, and a null removes its key: "language" is stored, and "gone"
  // does not appear in the answer.
  Answer patched = call("PATCH", "/settings", {{"data", {{"language", "en"}, {"gone", nullptr}}}});
  EXPECT_EQ(patched.json, Json::parse(R"({"data":{"language":"en"}})"));
}

// One walk over every endpoint of the service's API, in an order where each call
// finds what it needs; each answers as the client expects.
TEST_F(FakeServiceTest, ServesEveryEndpoint) {
  // Throws when the key is missing or its value is not a string. gtest reports that as a failure
  // and ends the walk, which could not go on without the id or token anyway.
  auto text = [](const Json& j, const char* key) {
    return QString::fromStdString(j.at(key).get<std::string>());
  };
  // Checks for a status from 200 to 299 and returns the JSON. The checks are EXPECT, so one
  // failing endpoint does not hide the results of those after it. Calls that should be refused use
  // `call` directly.
  auto ok = [&](const QByteArray& method, const QString& path, const Json& body = nullptr,
                bool auth = true) {
    Answer a = call(method, path, body, auth);
    EXPECT_GE(a.status, 200) << method.toStdString() << ' ' << path.toStdString();
    EXPECT_LT(a.status, 300) << method.toStdString() << ' ' << path.toStdString() << ' '
                             << a.json.dump();
    return a.json;
  };

  // Sign-in.
  EXPECT_EQ(ok("GET", "/auth/config", nullptr, false)["phone_login"], true);
  // The wrong code 000 is refused with 400 and does not spoil the attempt: 123456 is accepted
  // straight after it.
  ok("POST", "/auth/phone/send", {{"phone", "+79990000001"}}, false);
  EXPECT_EQ(call("POST", "/auth/phone/verify", {{"phone", "+79990000001"}, {"code", "000"}}, false)
                .status,
            400);
  const Json phone =
      ok("POST", "/auth/phone/verify", {{"phone", "+79990000001"}, {"code", "123456"}}, false);
  EXPECT_EQ(phone["expires_in"], 3600);
  ok("POST", "/auth/yandex/exchange", {{"code", "yandex-code"}}, false);
  const QString loginCode = service.issueLoginCode("u1");
  EXPECT_EQ(text(ok("POST", "/auth/login-code", {{"login_code", loginCode.toStdString()}}, false),
                 "user_id"),
            "u1");
  const Json refreshed =
      ok("POST", "/auth/refresh", {{"refresh_token", phone["refresh_token"]}}, false);
  // The token from the refresh is the one to hand in, because the refresh has already spent the
  // one from the sign-in. The 401 below shows that logging out ends it as well.
  ok("POST", "/auth/logout", {{"refresh_token", refreshed["refresh_token"]}}, false);
  EXPECT_EQ(
      call("POST", "/auth/refresh", {{"refresh_token", refreshed["refresh_token"]}}, false).status,
      401);
  // The sign-in page's return link carries the attempt's state back, and its
  // login code signs in.
  Answer page = call("GET", "/auth/yandex/start?mode=code&state=s-1_A", nullptr, false);
  EXPECT_EQ(page.status, 200);
  // The link is taken from the page's HTML, where "&" between parameters is written "&amp;". It is
  // turned back before parsing; otherwise the query would split into names such as "amp;state",
  // and the lookups below would come back empty.
  const QRegularExpressionMatch back =
      QRegularExpression(QStringLiteral("href=\"(daybern://auth/return\\?[^\"]*)\""))
          .match(QString::fromUtf8(page.body));
  ASSERT_TRUE(back.hasMatch()) << page.body.toStdString();
  const QUrlQuery returned(
      QUrl(back.captured(1).replace(QStringLiteral("&amp;"), QStringLiteral("&"))));
  EXPECT_EQ(returned.queryItemValue(QStringLiteral("state")), QStringLiteral("s-1_A"));
  EXPECT_EQ(
      text(ok("POST", "/auth/login-code",
              {{"login_code", returned.queryItemValue(QStringLiteral("login_code")).toStdString()}},
              false),
           "user_id"),
      "yandex-user");

  // Rows, archive and sync.
  ok("POST", "/rows/tasks", {{"id", "t1"}, {"title", "A"}});
  // A task with a time in deleted_at is listed by the archive. Setting it back to null makes t1 a
  // live task again for the attachment steps below.
  ok("PATCH", "/rows/tasks/t1", {{"deleted_at", "2026-03-10T09:00:00.000Z"}});
  EXPECT_EQ(ok("GET", "/tasks/archive")["tasks"].size(), 1u);
  ok("PATCH", "/rows/tasks/t1", {{"deleted_at", nullptr}});
  ok("POST", "/rows/notes", {{"id", "n1"}, {"title", "N"}});
  ok("POST", "/rows/events", {{"id", "e1"}, {"title", "E"}});
  ok("DELETE", "/rows/events/e1");
  ok("GET", "/sync");

  // Attachments of tasks and notes.
  for (const auto& [owner, confirm, kind] :
       {std::tuple{"/tasks/t1", "/task-attachments", "task_id"},
        std::tuple{"/notes/n1", "/attachments", "note_id"}}) {
    // Tasks and notes go through the same steps and differ in names only: the slot is asked for
    // under the owner's path, the rest runs under /task-attachments or /attachments, and the row
    // names its owner in task_id or note_id. A null mime_type is accepted.
    const Json slot = ok("POST", QString::fromLatin1(owner) + "/attachments",
                         {{"file_name", "f.txt"}, {"size", 1}, {"mime_type", nullptr}});
    EXPECT_EQ(call("PUT", text(slot, "upload_url"), nullptr, false).status, 200);
    const Json row = ok("POST", QString::fromLatin1(confirm) + "/confirm",
                        {{"upload_token", slot["upload_token"]}});
    EXPECT_TRUE(row.contains(kind));
    const QString id = text(row, "id");
    EXPECT_TRUE(ok("GET", QString::fromLatin1(confirm) + "/" + id + "/url").contains("url"));
    ok("DELETE", QString::fromLatin1(confirm) + "/" + id);
  }
  ok("DELETE", "/rows/notes/n1");
  ok("DELETE", "/rows/tasks/t1?forever=1");

  // Projects, members and invitations.
  ok("POST", "/rows/projects",
     {{"id", "p1"},
      {"owner_id", "u1"},
      {"name", "P"},
      {"description", ""},
      {"color", 4280391411LL},
      {"icon", nullptr}});
  ok("PATCH", "/rows/projects/p1",
     {{"board_columns", Json::parse(R"([{"id":"todo","name":"К выполнению","done":false}])")}});
  service.signIn("u2");
  // No code was sent to this number first; verify takes 123456 all the same and makes the account
  // on its first sign-in. The invitation below needs an account that already exists.
  const Json existing =
      ok("POST", "/auth/phone/verify", {{"phone", "+79990000002"}, {"code", "123456"}}, false);
  const QString member = text(existing, "user_id");
  // The service compares numbers by their digits with the country code.
  EXPECT_EQ(text(ok("POST", "/auth/phone/verify",
                    {{"phone", "8 (999) 000-00-02"}, {"code", "123456"}}, false),
                 "user_id"),
            member);
  // An account that exists is invited, and answers as anyone would.
  EXPECT_EQ(
      ok("POST", "/projects/p1/invite", {{"phone", "+79990000002"}, {"role", "editor"}})["result"],
      "invited");
  EXPECT_EQ(
      ok("POST", "/projects/p1/invite", {{"phone", "+79990000009"}, {"role", "viewer"}})["result"],
      "invited");
  {
    // The invite call answers only "invited", so the invitation's id has to be read from the
    // invited account's own sync. `token` is switched for that and put back afterwards, since the
    // next steps act as the project's owner.
    const QString owner = token;
    token = text(existing, "access_token");
    const Json invited = ok("GET", "/sync")["invites"];
    ASSERT_EQ(invited.size(), 1u);
    ok("POST", "/invites/" + text(invited[0], "id") + "/accept", Json::object());
    token = owner;
  }
  // The same number was answered "invited" before it accepted; now that it belongs to the project
  // the answer is "member".
  EXPECT_EQ(
      ok("POST", "/projects/p1/invite", {{"phone", "+79990000002"}, {"role", "editor"}})["result"],
      "member");
  ok("PATCH", "/projects/p1/members/" + member, {{"role", "admin"}});
  ok("DELETE", "/projects/p1/members/" + member);
  const Json code = ok("POST", "/projects/p1/invite-code", {{"role", "editor"}});
  // The owner redeems a code for its own project here, and the answer still names the project.
  EXPECT_EQ(ok("POST", "/join", {{"code", code["code"]}})["project_id"], "p1");
  // The invited phone signs in and answers its invitation.
  const Json invitee =
      ok("POST", "/auth/phone/verify", {{"phone", "+79990000009"}, {"code", "123456"}}, false);
  // This number was invited before it had an account. The invitation waits for the phone number
  // and shows up in the first sync after the sign-in.
  const QString mine = token;
  token = text(invitee, "access_token");
  const Json invites = ok("GET", "/sync")["invites"];
  ASSERT_EQ(invites.size(), 1u);
  EXPECT_EQ(
      ok("POST", "/invites/" + text(invites[0], "id") + "/accept", Json::object())["project_id"],
      "p1");
  // Sent while the invitee's token is still current. It succeeds although the invitee joined as a
  // viewer; with separateAccounts on, a viewer's invitation is refused with 403, as
  // WritesAreRefusedByRoleWithTheServicesText checks.
  ok("POST", "/projects/p1/invite", {{"phone", "+79990000009"}, {"role", "viewer"}});
  token = mine;

  // Chat.
  const Json upload = ok("POST", "/projects/p1/chat/uploads",
                         {{"file_name", "c.png"}, {"size", 1}, {"mime_type", "image/png"}});
  call("PUT", text(upload, "upload_url"), nullptr, false);
  // Chat uploads have no confirm step: the message lists the upload tokens, and each becomes one
  // of its attachments.
  const Json sent =
      ok("POST", "/projects/p1/chat",
         {{"id", "m1"}, {"body", "Привет"}, {"uploads", Json::array({upload["upload_token"]})}});
  EXPECT_EQ(sent["attachments"].size(), 1u);
  ok("PATCH", "/chat/m1", {{"body", "Привет!"}});
  // A second message, so that the page of one below leaves another behind and has_more is true.
  ok("POST", "/projects/p1/chat", {{"id", "m2"}, {"body", "Ещё"}, {"uploads", Json::array()}});
  const Json page1 = ok("GET", "/projects/p1/chat?limit=1");
  EXPECT_EQ(page1["messages"].size(), 1u);
  EXPECT_EQ(page1["has_more"], true);
  // The creation time of a message already received marks where the next page starts.
  ok("GET", "/projects/p1/chat?limit=50&before=" + text(page1["messages"][0], "created_at"));
  ok("GET", "/chat-attachments/" + text(sent["attachments"][0], "id") + "/url");
  ok("DELETE", "/chat/m1");

  // Calendars and outside accounts.
  ok("POST", "/rows/calendars",
     {{"id", "c1"}, {"name", "Мой"}, {"color", 4283215696LL}, {"is_visible", true}});
  ok("PATCH", "/rows/calendars/c1", {{"is_visible", false}});
  ok("DELETE", "/rows/calendars/c1");
  ok("POST", "/caldav/accounts",
     {{"provider", "yandex"},
      {"username", "me"},
      {"password", "secret"},
      {"sync_interval_minutes", 30},
      {"two_way", true}});
  ok("POST", "/calendar/ics",
     {{"url", "https://example.com/a.ics"}, {"sync_interval_minutes", 60}});
  EXPECT_EQ(ok("GET", "/calendar/providers")["google_oauth"], true);
  EXPECT_TRUE(ok("POST", "/google/connect", {{"sync_interval_minutes", 60}, {"two_way", false}})
                  .contains("url"));
  // The service keeps these rows in "accounts", although the route calls them calendar_accounts.
  // The id is read from the service because the answers above were not kept; front() relies on at
  // least one of those calls having stored an account.
  const QString account = text(service.rows("accounts").front(), "id");
  ok("PATCH", "/rows/calendar_accounts/" + account,
     {{"sync_interval_minutes", 15}, {"two_way", false}});
  ok("POST", "/caldav/accounts/" + account + "/password", {{"password", "new"}});
  ok("POST", "/caldav/sync", {{"account_id", account.toStdString()}});
  // An object that names no account is accepted too, next to the call above for a single one.
  ok("POST", "/caldav/sync", Json::object());
  ok("DELETE", "/rows/calendar_accounts/" + account);

  // Settings, profile and the rest.
  ok("PATCH", "/settings", {{"data", {{"language", "ru"}}}});
  ok("PUT", "/settings/images/app", {{"version", "v1"}, {"data", "AAEC"}});
  EXPECT_EQ(ok("GET", "/settings/images/app")["version"], "v1");
  ok("PATCH", "/me", {{"display_name", "Аня"}});
  ok("PATCH", "/me", {{"nickname", "anya"}});
  // The nickname was taken by this same account one step earlier, and it still counts as available
  // to its holder.
  EXPECT_EQ(ok("GET", "/nicknames/anya")["available"], true);
  EXPECT_EQ(ok("POST", "/voice/parse",
               {{"text", "купить хлеб"}, {"prefer", "task"}, {"utc_offset_min", 180}})["title"],
            "купить хлеб");
  EXPECT_EQ(ok("GET", "/geo/reverse?lat=55.75&lon=37.62")["value"], "55.75, 37.62");
  // The query is percent-encoded UTF-8, the form in which text outside ASCII travels in an
  // address.
  EXPECT_EQ(ok("GET", "/geo/suggest?q=%D0%9C%D0%BE%D1%81%D0%BA%D0%B2%D0%B0")["items"].size(), 1u);
  EXPECT_TRUE(ok("POST", "/export", Json::object()).contains("url"));
  EXPECT_EQ(ok("GET", "/alice/status")["available"], true);
  ok("DELETE", "/alice/link");
  ok("PUT", "/push/reminders", {{"reminders", Json::array()}});
  ok("DELETE", "/rows/projects/p1");
  // The service keeps the list it was last sent, here an empty array, for tests to read.
  EXPECT_EQ(service.pushReminders, Json::array());
}

TEST_F(FakeServiceTest, SeparateAccountsSeeTheirOwnRowsAndThoseOfTheirProjects) {
  // Switched on after SetUp has signed u1 in, and before any row is made. u1 then gets a private
  // task, a project holding a task and a note, and a calendar with an event, so each kind of
  // access has a row to show it.
  service.separateAccounts = true;
  const QString first = token;
  call("POST", "/rows/tasks", {{"id", "own"}, {"title", "Личная"}});
  call("POST", "/rows/projects", {{"id", "p1"}, {"name", "Дача"}});
  call("POST", "/rows/tasks", {{"id", "shared"}, {"project_id", "p1"}});
  call("POST", "/rows/notes", {{"id", "n1"}, {"project_id", "p1"}});
  call("POST", "/rows/calendars", {{"id", "c1"}, {"name", "Мой"}});
  call("POST", "/rows/events", {{"id", "e1"}, {"calendar_id", "c1"}});
  const Json code = call("POST", "/projects/p1/invite-code", {{"role", "editor"}}).json["code"];

  token = QString::fromStdString(service.signIn("u2")["access_token"].get<std::string>());
  // Collects ids into a set, so the order of rows does not matter. A row without an id would add
  // an empty string and fail the comparison.
  const auto ids = [](const Json& list) {
    std::set<std::string> out;
    for (const Json& row : list) out.insert(row.value("id", std::string()));
    return out;
  };
  // The rows all exist by now, so empty tables show that they are kept from u2. Profiles are not
  // held back in the same way: u2 gets both, though the accounts share no project yet.
  Answer alone = call("GET", "/sync");
  for (const char* table : {"tasks", "notes", "projects", "members", "calendars", "events"})
    EXPECT_TRUE(alone.json[table].empty()) << table;
  EXPECT_EQ(alone.json["profiles"].size(), 2u);

  // Joining brings the project's older rows with the next incremental sync.
  const std::string cursor = alone.json["cursor"].get<std::string>();
  ASSERT_EQ(call("POST", "/join", {{"code", code}}).status, 200);
  // Uses the cursor from before joining. The project's rows are older than it, so comparing stamps
  // alone would leave them out.
  Answer joined = call("GET", QStringLiteral("/sync?since=") + QString::fromStdString(cursor));
  EXPECT_FALSE(joined.json["full"].get<bool>());
  EXPECT_EQ(ids(joined.json["tasks"]), std::set<std::string>{"shared"});
  EXPECT_EQ(ids(joined.json["notes"]), std::set<std::string>{"n1"});
  EXPECT_EQ(ids(joined.json["projects"]), std::set<std::string>{"p1"});
  // The owner and the new member. No request added the owner: creating the project did.
  EXPECT_EQ(joined.json["members"].size(), 2u);
  // Calendars and their events belong to their owner and do not come along with a shared project.
  EXPECT_TRUE(joined.json["calendars"].empty());
  EXPECT_TRUE(joined.json["events"].empty());
  const std::string later = joined.json["cursor"].get<std::string>();
  const Json after =
      call("GET", QStringLiteral("/sync?since=") + QString::fromStdString(later)).json;
  EXPECT_FALSE(after["full"]);
  EXPECT_TRUE(after["tasks"].empty()) << "brought once";

  token = first;
  Answer owner = call("GET", "/sync");
  // The owner sees both the private task and the shared one, so joining took nothing away.
  EXPECT_EQ(ids(owner.json["tasks"]), (std::set<std::string>{"own", "shared"}));
  EXPECT_EQ(ids(owner.json["events"]), std::set<std::string>{"e1"});
}

TEST_F(FakeServiceTest, OffTheNetworkItKeepsItsDataAndSessions) {
  ASSERT_EQ(call("POST", "/rows/tasks", {{"id", "t1"}}).status, 201);
  // The service object lives on while it is unreachable, so its rows and sessions stay in memory.
  ASSERT_TRUE(service.setReachable(false));
  EXPECT_FALSE(service.reachable());
  // Status 0: no answer at all, on the open connection and on a new one.
  EXPECT_EQ(call("GET", "/sync").status, 0);
  EXPECT_EQ(call("GET", "/sync").status, 0);
  ASSERT_TRUE(service.setReachable(true));
  Answer back = call("GET", "/sync");
  // The token from SetUp is still accepted, so the session outlasted the break with no new
  // sign-in.
  ASSERT_EQ(back.status, 200);
  ASSERT_EQ(back.json["tasks"].size(), 1u);
  EXPECT_EQ(back.json["tasks"][0]["id"], "t1");
}

// ---- the service's rules, with accounts kept apart -------------------------------

class ServiceRulesTest : public FakeServiceTest {
 protected:
  void SetUp() override {
    // Runs first because it starts the service and fills `token`, which the requests below need.
    FakeServiceTest::SetUp();
    service.separateAccounts = true;
    owner = token;
    // Stored with a capital letter; the mention test writes it as "@owner_1" to show that case is
    // ignored.
    ASSERT_EQ(call("PATCH", "/me", {{"nickname", "Owner_1"}}).status, 200);
    ASSERT_EQ(call("POST", "/rows/projects", {{"id", "p1"}, {"name", "Дача"}}).status, 201);
    ASSERT_EQ(call("POST", "/rows/tasks", {{"id", "t1"}, {"project_id", "p1"}}).status, 201);
  }

  // A new account by phone, with its nickname; its token is current after.
  QString account(const char* phone, const char* nickname) {
    const Json session =
        call("POST", "/auth/phone/verify", {{"phone", phone}, {"code", "123456"}}, false).json;
    token = QString::fromStdString(session["access_token"].get<std::string>());
    // EXPECT and not ASSERT, because gtest's ASSERT macros work only in functions that return
    // void.
    EXPECT_EQ(call("PATCH", "/me", {{"nickname", nickname}}).status, 200);
    return QString::fromStdString(session["user_id"].get<std::string>());
  }

  // The account joins p1 with the role through an invitation by phone.
  void join(const QString& member, const char* phone, const char* role) {
    // The joining account's token must be current on entry, because it is the one that accepts
    // below. `member` serves only the failure message. The owner's token is used just for the
    // invitation.
    const QString mine = token;
    token = owner;
    EXPECT_EQ(call("POST", "/projects/p1/invite", {{"phone", phone}, {"role", role}}).json,
              Json({{"result", "invited"}}));
    token = mine;
    const Json invites = call("GET", "/sync").json["invites"];
    // Expects exactly one open invitation. A failure here leaves this helper only; the test that
    // called it goes on.
    ASSERT_EQ(invites.size(), 1u) << member.toStdString();
    const std::string id = invites[0]["id"].get<std::string>();
    EXPECT_EQ(call("POST", QStringLiteral("/invites/%1/accept").arg(QString::fromStdString(id)),
                   Json::object())
                  .status,
              200);
  }

  QString owner;
};

TEST_F(ServiceRulesTest, AnInvitedAccountSeesTheProjectOnItsNextIncrementalSync) {
  const QString vera = account("+79990000021", "vera");
  const Json before = call("GET", "/sync").json;
  EXPECT_TRUE(before["projects"].empty());
  // Taken before joining, so p1 and t1 are both older than the cursor. The sync after it must stay
  // incremental and bring them all the same.
  const QString cursor = QString::fromStdString(before["cursor"].get<std::string>());
  join(vera, "+79990000021", "editor");

  const Json after = call("GET", "/sync?since=" + cursor).json;
  EXPECT_FALSE(after["full"].get<bool>());
  ASSERT_EQ(after["projects"].size(), 1u);
  EXPECT_EQ(after["projects"][0]["id"], "p1");
  ASSERT_EQ(after["tasks"].size(), 1u);
  EXPECT_EQ(after["tasks"][0]["id"], "t1");
  EXPECT_EQ(after["members"].size(), 2u);
  // Inviting a member again says so and invites nobody.
  token = owner;
  // The number already belongs to an editor, and asking for "viewer" answers "member".
  EXPECT_EQ(call("POST", "/projects/p1/invite", {{"phone", "+79990000021"}, {"role", "viewer"}})
                .json["result"],
            "member");
}

TEST_F(ServiceRulesTest, WritesAreRefusedByRoleWithTheServicesText) {
  const QString viewer = account("+79990000031", "viewer_v");
  join(viewer, "+79990000031", "viewer");
  const QString stranger = account("+79990000032", "stranger");
  (void)stranger;
  // One request and its expected outcome. `asViewer` picks between the viewer's token and the
  // non-member's; a null `error` means that only the status is checked.
  struct Case {
    const char* name;
    bool asViewer;
    QByteArray method;
    QString path;
    Json body;
    int status;
    const char* error;
  };
  // The cases run in order on one service. The same patch of t1 is sent by the viewer and by the
  // non-member, and each refusal has its own text. The viewer may still write in the chat, and the
  // non-member may still create a task outside the project.
  const Case cases[] = {
      {"viewer edits a task",
       true,
       "PATCH",
       "/rows/tasks/t1",
       {{"title", "x"}},
       403,
       "Нет прав изменять задачу"},
      {"viewer adds a note",
       true,
       "POST",
       "/rows/notes",
       {{"id", "n9"}, {"project_id", "p1"}},
       403,
       "Нет прав изменять заметку"},
      {"viewer invites",
       true,
       "POST",
       "/projects/p1/invite",
       {{"phone", "+7999"}, {"role", "editor"}},
       403,
       "Приглашать участников может владелец или администратор проекта"},
      {"viewer writes in the chat",
       true,
       "POST",
       "/projects/p1/chat",
       {{"id", "m1"}, {"body", "Привет"}},
       200,
       nullptr},
      {"non-member edits a task",
       false,
       "PATCH",
       "/rows/tasks/t1",
       {{"title", "x"}},
       403,
       "Вы не участник проекта"},
      {"non-member writes in the chat",
       false,
       "POST",
       "/projects/p1/chat",
       {{"id", "m2"}, {"body", "Привет"}},
       403,
       "Вы не участник проекта"},
      {"non-member moves its own task into the project",
       false,
       "POST",
       "/rows/tasks",
       {{"id", "t9"}, {"project_id", "p1"}},
       403,
       "Вы не участник проекта"},
      {"non-member writes its own task",
       false,
       "POST",
       "/rows/tasks",
       {{"id", "t8"}},
       201,
       nullptr},
  };
  // account() returns only the id, and making the second account replaced `token`, so the viewer
  // signs in once more. The same number leads to the same account, which keeps its role in p1.
  const QString viewerToken = [&] {
    const Json session =
        call("POST", "/auth/phone/verify", {{"phone", "+79990000031"}, {"code", "123456"}}, false)
            .json;
    return QString::fromStdString(session["access_token"].get<std::string>());
  }();
  // Still the token of the account made last, since nothing has changed it after that.
  const QString strangerToken = token;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    token = c.asViewer ? viewerToken : strangerToken;
    const Answer answer = call(c.method, c.path, c.body);
    EXPECT_EQ(answer.status, c.status);
    if (c.error) {
      EXPECT_EQ(answer.json["error"], c.error);
    }
  }
  // t1 was created without a title, so null here shows that neither refused patch was written.
  EXPECT_TRUE(service.row("tasks", "t1")->value("title", Json(nullptr)).is_null());
}

TEST_F(ServiceRulesTest, MentionsAreTheMembersNamedInTheText) {
  const QString vera = account("+79990000041", "vera");
  join(vera, "+79990000041", "editor");
  // Makes "olga" a real nickname, so that her missing mention is due to not being a member and not
  // to an unknown name.
  const QString outsider = account("+79990000042", "olga");
  (void)outsider;
  token = owner;
  // The owner is the author, so the text's "@owner_1" names the writer. Only "@Vera" is left to
  // count: "@olga" is outside the project, and "mail@vera" has a letter before the sign.
  const Json sent =
      call("POST", "/projects/p1/chat",
           {{"id", "m1"}, {"body", "@Vera и @olga, смотрите; mail@vera не в счёт; @owner_1 тоже"}})
          .json;
  // Members only (not the outsider), once each, the author left out; the
  // nickname's case does not matter; "@" after a letter is no mention.
  EXPECT_EQ(sent["message"]["mentions"], Json::array({vera.toStdString()}));
  // Editing works the mentions out again from the new text, so the earlier one is gone. The patch
  // answers with the message itself, while sending wraps it in "message".
  const Json edited = call("PATCH", "/chat/m1", {{"body", "без упоминаний"}}).json;
  EXPECT_EQ(edited["mentions"], Json::array());
}

TEST(FakeServiceAccounts, AnAccountIdIsNeverMadeAgainByALaterRun) {
  std::set<std::string> ids;
  for (int run = 0; run < 2; ++run) {
    // A new service for each round stands for a new run; the one before it is destroyed at the end
    // of its round. The shared fixture holds only one service, so this test makes its own.
    fake::FakeService service;
    ASSERT_NE(service.start(), 0);
    QNetworkAccessManager network;
    QNetworkRequest request(QUrl(service.baseUrl() + "/auth/phone/verify"));
    request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
    QNetworkReply* reply = network.post(request, R"({"phone":"+79990000001","code":"123456"})");
    QDeadlineTimer guard(10'000);
    while (!reply->isFinished() && !guard.hasExpired())
      QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    const Json session = Json::parse(reply->readAll().toStdString(), nullptr, false);
    reply->deleteLater();
    // If neither answer carried a user_id, the set would hold a single empty string and the count
    // below would fail.
    ids.insert(session.value("user_id", std::string()));
  }
  EXPECT_EQ(ids.size(), 2u) << "the same phone on two runs is two accounts";
}

// Each new account of the demo data set gets the sample content as its own,
// in rows the client's readers take.
TEST(FakeServiceSeed, EveryNewAccountGetsItsOwnDemoDataInRowsTheClientReads) {
  fake::FakeService service;
  ASSERT_NE(service.start(), 0);
  service.separateAccounts = true;
  // Set before the first sign-in, so that each account is seeded as it is made and its first sync
  // already finds the rows.
  service.onNewAccount = [&service](const QString& user) {
    fake::seedDemoAccount(service, user, QDateTime::currentDateTime());
  };
  QNetworkAccessManager network;
  // Like the fixture's call, but it takes the token as an argument and returns only the JSON. An
  // empty token leaves the Authorization header out.
  const auto call = [&](const QByteArray& method, const QString& path, const QString& token,
                        const Json& body) {
    QNetworkRequest request(QUrl(service.baseUrl() + path));
    if (!token.isEmpty()) request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
    request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
    QNetworkReply* reply = network.sendCustomRequest(
        request, method, body.is_null() ? QByteArray() : QByteArray::fromStdString(body.dump()));
    QDeadlineTimer guard(10'000);
    while (!reply->isFinished() && !guard.hasExpired())
      QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    const QByteArray text = reply->readAll();
    reply->deleteLater();
    return Json::parse(text.toStdString(), nullptr, false);
  };
  // Signs in by phone and returns the account's id with its full sync. The number decides which
  // account it is, and a number not met before creates one and sets off the seeding.
  const auto syncOf = [&](const char* phone) {
    const Json session =
        call("POST", "/auth/phone/verify", {}, {{"phone", phone}, {"code", "123456"}});
    const QString token = QString::fromStdString(session.value("access_token", std::string()));
    return std::pair{QString::fromStdString(session.value("user_id", std::string())),
                     call("GET", "/sync", token, nullptr)};
  };

  // A second copy of the seed, used only for its record counts and for which tasks have a project,
  // so one constant id will do for all.
  const data::DemoSeed seed = data::demoSeed(QDateTime::currentDateTime(), [] { return "x"; });
  std::size_t projectTasks = 0;
  for (const models::Task& t : seed.tasks) projectTasks += t.projectId ? 1 : 0;
  // There must be tasks both with and without a project; otherwise the last check could not tell
  // shared tasks from the owners' own.
  ASSERT_GT(projectTasks, 0u);
  ASSERT_LT(projectTasks, seed.tasks.size());

  const auto [anna, annas] = syncOf("+79161112233");
  const std::pair<const char*, std::size_t> counts[] = {
      {"calendars", seed.calendars.size()},
      {"events", seed.events.size()},
      {"projects", seed.projects.size()},
      {"members", seed.members.size()},
      {"tasks", seed.tasks.size()},
      {"notes", seed.notes.size()},
      {"chat_messages", seed.chatMessages.size()},
      {"profiles", 2}};  // the account's own and the second member's
  for (const auto& [table, n] : counts) EXPECT_EQ(annas[table].size(), n) << table;
  // A field that a reader cannot take throws, and the catch reports it as a row the client cannot
  // read.
  try {
    for (const Json& row : annas["calendars"])
      EXPECT_EQ(models::CalendarInfo::fromJson(row).ownerId, anna);
    for (const Json& row : annas["events"]) models::CalendarEvent::fromJson(row);
    for (const Json& row : annas["projects"])
      EXPECT_EQ(models::Project::fromJson(row).ownerId, anna);
    for (const Json& row : annas["members"]) models::ProjectMember::fromJson(row);
    for (const Json& row : annas["tasks"]) EXPECT_EQ(models::Task::fromJson(row).ownerId, anna);
    for (const Json& row : annas["notes"]) models::Note::fromJson(row);
    for (const Json& row : annas["chat_messages"]) models::ChatMessage::fromJson(row);
    for (const Json& row : annas["profiles"]) models::Profile::fromJson(row);
  } catch (const std::exception& e) {
    FAIL() << "a seeded row the client cannot read: " << e.what();
  }

  // A second account: the same content under other ids, and nothing of the first's.
  const auto [boris, boriss] = syncOf("+79161114455");
  EXPECT_NE(boris, anna);
  for (const char* table : {"calendars", "events", "projects", "tasks", "notes", "chat_messages"}) {
    EXPECT_EQ(boriss[table].size(), annas[table].size()) << table;
    // Compares each row with each row of the other account, so one shared id is enough to fail.
    // "members" is left out of the list because its rows have no id.
    for (const Json& row : boriss[table])
      for (const Json& other : annas[table]) EXPECT_NE(row["id"], other["id"]) << table;
  }
  // The demo project's second member is one account, in both projects.
  const auto [second, hers] = syncOf(fake::secondMemberPhone.toLatin1().constData());
  // Two projects, one from each seeded account. Her number was linked during the seeding, so
  // signing in finds her account; if it made a new one, that account would be seeded with a
  // project of its own.
  EXPECT_EQ(hers["projects"].size(), 2u);
  EXPECT_EQ(hers["tasks"].size(), 2 * projectTasks) << "the projects' tasks, not the owners' own";
}

}  // namespace
