// The test double itself: what later data-layer tests rely on (the sync
// cursor with deletions, stamped row writes, rotating refresh tokens, the
// upload slot, scripted answers), spoken to with a plain network client.

#include "fake_service.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <gtest/gtest.h>

namespace {

using fake::Json;

class FakeServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(service.start(), 0);
    token = QString::fromStdString(service.signIn("u1")["access_token"].get<std::string>());
  }

  struct Answer {
    int status = 0;
    Json json;
  };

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
    QDeadlineTimer guard(10'000);
    while (!reply->isFinished() && !guard.hasExpired())
      QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    Answer answer;
    answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QByteArray text = reply->readAll();
    answer.json = text.isEmpty() ? Json(nullptr) : Json::parse(text.toStdString(), nullptr, false);
    reply->deleteLater();
    return answer;
  }

  fake::FakeService service;
  QNetworkAccessManager network;
  QString token;
};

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
  EXPECT_EQ(call("POST", "/rows/tasks", {{"id", "t1"}}).status, 409);
  Answer patched = call("PATCH", "/rows/tasks/t1", {{"title", "B"}});
  EXPECT_GT(patched.json["updated_at"].get<std::string>(),
            created.json["updated_at"].get<std::string>());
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

  Answer unknown = call("GET", "/sync?since=999999");
  EXPECT_TRUE(unknown.json["full"].get<bool>());
  EXPECT_TRUE(unknown.json["deleted"].empty());
}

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
  EXPECT_EQ(service.refreshCount(), 2);
}

TEST_F(FakeServiceTest, AttachmentTravelsThroughSlotUploadAndConfirm) {
  call("POST", "/rows/notes", {{"id", "n1"}});
  Answer slot = call("POST", "/notes/n1/attachments",
                     {{"file_name", "a.png"}, {"size", 2}, {"mime_type", "image/png"}});
  ASSERT_EQ(slot.status, 200);
  EXPECT_EQ(
      call("POST", "/attachments/confirm", {{"upload_token", slot.json["upload_token"]}}).status,
      400);
  const QString target = QString::fromStdString(slot.json["upload_url"].get<std::string>());
  EXPECT_EQ(call("PUT", target, nullptr, false).status, 200);
  Answer row = call("POST", "/attachments/confirm", {{"upload_token", slot.json["upload_token"]}});
  ASSERT_EQ(row.status, 200);
  EXPECT_EQ(row.json["note_id"], "n1");
  Answer url = call("GET", QStringLiteral("/attachments/%1/url")
                               .arg(QString::fromStdString(row.json["id"].get<std::string>())));
  EXPECT_TRUE(url.json["url"].get<std::string>().starts_with("http://127.0.0.1:"));
}

TEST_F(FakeServiceTest, ScriptsAnswersPerRouteAndRecordsRequests) {
  service.failNext("GET", "/rows/*/*", 418, 2);
  service.failNext("*", "*", 500);
  EXPECT_EQ(call("GET", "/rows/tasks/x").status, 418);
  EXPECT_EQ(call("GET", "/rows/notes/y").status, 418);
  EXPECT_EQ(call("GET", "/settings/images/bg").status, 500);
  Answer none = call("GET", "/settings/images/bg");
  EXPECT_EQ(none.status, 404);
  EXPECT_EQ(none.json["error"], "Картинки нет");
  EXPECT_EQ(service.count("GET", "/rows/*/*"), 2);
  EXPECT_EQ(service.requests().last().header("authorization"), "Bearer " + token.toUtf8());

  Answer patched = call("PATCH", "/settings", {{"data", {{"language", "en"}, {"gone", nullptr}}}});
  EXPECT_EQ(patched.json, Json::parse(R"({"data":{"language":"en"}})"));
}

}  // namespace
