// The storage upload of the REST client: a transfer that stops moving fails
// after 60 seconds of virtual time, one that keeps moving at its deadline; an
// answer's body is read away.

#include "data/api_client.h"
#include "data/reply_pieces.h"
#include "data/run_task.h"
#include "fake_service.h"
#include "platform/memory_preferences_store.h"
#include "platform/memory_secret_store.h"
#include "platform/virtual_clock.h"
#include "support/printers.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

namespace {

using testing_support::pumpUntil;
using testing_support::run;

// A signed-in client and the upload target of a file slot of task t1.
class ApiClientUploadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(service.start(), 0);
    client = std::make_unique<data::ApiClient>(service.baseUrl(), nullptr, secrets, time, timers);
    client->setAllowLoopbackHttp(true);
    client->setSession(service.signIn(QStringLiteral("user-1")));
    run(client->post(QStringLiteral("/rows/tasks"), {{"id", "t1"}}));
    const data::Json slot =
        run(client->post(QStringLiteral("/tasks/t1/attachments"),
                         {{"file_name", "a.txt"}, {"size", 3}, {"mime_type", nullptr}}))
            .value.value();
    target = QUrl(QString::fromStdString(slot["upload_url"].get<std::string>()));
  }

  fake::FakeService service;
  platform::VirtualClock time;
  platform::VirtualTimerFactory timers{time};
  platform::MemorySecretStore secrets;
  std::unique_ptr<data::ApiClient> client;
  QUrl target;
};

TEST_F(ApiClientUploadTest, AStalledUploadFailsWithTheStorageMessageAndALongAnswerIsDropped) {
  service.holdNext("PUT", "/@outside/storage/*");
  auto stalled = testing_support::start(client->upload(target, "abc", std::nullopt));
  ASSERT_TRUE(pumpUntil([&] { return service.heldCount() == 1; }));
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  time.advance(data::uploadInactivityMs - 1);
  QCoreApplication::processEvents();
  EXPECT_FALSE(stalled->done);
  time.advance(1);
  ASSERT_TRUE(pumpUntil([&] { return stalled->done; }));
  const auto error = stalled->errorAs<data::AppException>();
  ASSERT_TRUE(error);
  EXPECT_EQ(error->message(), QStringLiteral("Не удалось загрузить файл: нет связи с хранилищем"));
  EXPECT_EQ(time.activeTimers(), 0);

  service.respondNext("PUT", "/@outside/storage/*", {200, QByteArray(2 * 1024 * 1024, 'x')});
  EXPECT_FALSE(run(client->upload(target, "abc", std::nullopt)).error);
}

// A storage that keeps its answer moving, a byte every 30 seconds, cannot
// hold the upload past the time its size is given.
TEST_F(ApiClientUploadTest, AnUploadWhoseAnswerTricklesEndsAtItsDeadline) {
  const QByteArray file(160 * 1024, 'f');
  const qint64 deadline = data::uploadDeadlineMs(file.size());
  ASSERT_GT(deadline, data::uploadInactivityMs);
  service.trickleNext("PUT", "/@outside/storage/*", 1, fake::Response{200, QByteArray(1000, 'x')});
  auto upload = testing_support::start(client->upload(target, file, std::nullopt));
  testing_support::ReplyPieces pieces;
  ASSERT_TRUE(pieces.watch(*client));
  ASSERT_TRUE(pumpUntil([&] { return service.trickle(0) == 1; }));
  qint64 elapsed = 0;
  for (int sent = 1; elapsed + 30'000 < deadline; ++sent) {
    time.advance(30'000);
    elapsed += 30'000;
    service.trickle(1);
    ASSERT_TRUE(pumpUntil([&] { return pieces.count >= sent; }));
  }
  time.advance(deadline - elapsed - 1);
  QCoreApplication::processEvents();
  EXPECT_FALSE(upload->done);
  time.advance(1);
  ASSERT_TRUE(pumpUntil([&] { return upload->done; }));
  const auto error = upload->errorAs<data::AppException>();
  ASSERT_TRUE(error);
  EXPECT_EQ(error->message(), QStringLiteral("Не удалось загрузить файл: нет связи с хранилищем"));
  EXPECT_EQ(time.activeTimers(), 0);
}

}  // namespace
