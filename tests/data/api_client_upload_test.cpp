// The storage upload of the REST client: a transfer that stops moving fails
// after 60 seconds of virtual time; an answer's body is read away.

#include "data/api_client.h"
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

TEST(ApiClientUploadTest, AStalledUploadFailsWithTheStorageMessageAndALongAnswerIsDropped) {
  fake::FakeService service;
  ASSERT_NE(service.start(), 0);
  platform::VirtualClock time;
  platform::VirtualTimerFactory timers{time};
  platform::MemorySecretStore secrets;
  data::ApiClient client(service.baseUrl(), nullptr, secrets, time, timers);
  client.setAllowLoopbackHttp(true);
  client.setSession(service.signIn(QStringLiteral("user-1")));
  run(client.post(QStringLiteral("/rows/tasks"), {{"id", "t1"}}));
  const data::Json slot =
      run(client.post(QStringLiteral("/tasks/t1/attachments"),
                      {{"file_name", "a.txt"}, {"size", 3}, {"mime_type", nullptr}}))
          .value.value();
  const QUrl target(QString::fromStdString(slot["upload_url"].get<std::string>()));

  service.holdNext("PUT", "/@outside/storage/*");
  auto stalled = testing_support::start(client.upload(target, "abc", std::nullopt));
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
  EXPECT_FALSE(run(client.upload(target, "abc", std::nullopt)).error);
}

}  // namespace
