// The push upload against the service's test double, the file saver over the
// scripted dialogs, and the sound installer.

#include "services/api_push_service.h"
#include "services/file_saver.h"
#include "services/no_push_service.h"
#include "services/notification_sounds.h"

#include "data/run_task.h"
#include "fake_service.h"
#include "l10n/l10n.h"
#include "platform/file_dialogs.h"
#include "platform/memory_preferences_store.h"
#include "platform/memory_secret_store.h"
#include "platform/virtual_clock.h"
#include "support/log_capture.h"
#include "support/printers.h"

#include <QTcpServer>

#include <gtest/gtest.h>

#include <memory>

namespace push_service_test {

namespace {

using services::PushReminder;
using testing_support::run;

// Points at a list on the stack of the running helper and is null the rest of the time, because a
// Qt message handler cannot capture variables.
QStringList* capturedLog = nullptr;

void captureMessage(QtMsgType, const QMessageLogContext& context, const QString& text) {
  if (capturedLog && testing_support::isOwnMessage(context)) capturedLog->append(text);
}

// Clients made by makeClient receive the stores, the clock and the timers from this fixture, so
// they must not outlive it. Tests keep them as locals, which are gone before the fixture is.
class PushServiceTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_NE(service.start(), 0); }

  // One upload that cannot reach the service, one the service refuses.
  void expectOneRussianLinePerFailure();

  // The base address is a parameter so that a test can aim a client at a port where nothing
  // listens. Plain HTTP has to be allowed because the test double is reached over loopback, and
  // the session comes from that same double, even for the unreachable address.
  std::unique_ptr<data::ApiClient> makeClient(const QString& base) {
    auto c = std::make_unique<data::ApiClient>(base, &preferences, secrets, time, timers);
    c->setAllowLoopbackHttp(true);
    c->setSession(service.signIn(QStringLiteral("user-1")));
    return c;
  }

  fake::FakeService service;
  platform::VirtualClock time;
  platform::VirtualTimerFactory timers{time};
  platform::MemorySecretStore secrets;
  platform::MemoryPreferencesStore preferences;
};

TEST_F(PushServiceTest, SendsTheListInOrderWithUtcTimes) {
  auto client = makeClient(service.baseUrl());
  // The service works through a reference to the client, so the client is declared first and
  // destroyed last.
  services::ApiPushService push(*client);
  // Run under TZ=Europe/Moscow: 09:00 there is 06:00 UTC.
  const QDateTime nine(QDate(2026, 3, 10), QTime(9, 0), Qt::LocalTime);
  // The second entry has a null body, which must arrive as an empty string and not be left out or
  // sent as null.
  std::vector<PushReminder> list = {
      {nine, QStringLiteral("Купить хлеб"), QStringLiteral("Сегодня"), QStringLiteral("task:t1")},
      {nine.addSecs(1800), QStringLiteral("Встреча"), QString(), QStringLiteral("event:e1")},
  };
  EXPECT_FALSE(run(push.uploadReminders(list)).error);

  const fake::RecordedRequest r = service.requests().last();
  EXPECT_EQ(r.method, QStringLiteral("PUT"));
  EXPECT_EQ(r.path, QStringLiteral("/push/reminders"));
  EXPECT_TRUE(r.header("Authorization").startsWith("Bearer "));
  // The comparison is byte for byte, so field order counts as well. The key repeats the payload,
  // and times carry milliseconds and a Z: nine plus 1800 seconds becomes 06:30 UTC.
  EXPECT_EQ(r.body, QByteArray(R"({"reminders":[)"
                               R"({"key":"task:t1","at":"2026-03-10T06:00:00.000Z",)"
                               R"("title":"Купить хлеб","body":"Сегодня","payload":"task:t1"},)"
                               R"({"key":"event:e1","at":"2026-03-10T06:30:00.000Z",)"
                               R"("title":"Встреча","body":"","payload":"event:e1"}]})"));

  // An empty list is still sent, because the upload replaces what the service holds; skipping it
  // would leave the two old reminders there.
  EXPECT_FALSE(run(push.uploadReminders({})).error);
  EXPECT_EQ(service.requests().last().body, QByteArray(R"({"reminders":[]})"));
  EXPECT_EQ(service.pushReminders, fake::Json::array());
}

// The console line is Russian whatever the interface's language.
TEST_F(PushServiceTest, AFailedUploadLogsOneLineAndCompletes) {
  // A destructor puts the language back even if the test is left early, so later tests in the
  // process still find Russian.
  struct Russian {
    ~Russian() { l10n::setAppLanguage(l10n::AppLanguage::ru); }
  } back;
  for (const l10n::AppLanguage language : {l10n::AppLanguage::ru, l10n::AppLanguage::en}) {
    SCOPED_TRACE(language == l10n::AppLanguage::en ? "English" : "Russian");
    l10n::setAppLanguage(language);
    expectOneRussianLinePerFailure();
  }
}

void PushServiceTest::expectOneRussianLinePerFailure() {
  // Listening briefly yields a port that was free a moment ago; once it is closed, a connection
  // there should be refused.
  QTcpServer closed;
  ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
  const QString base = QStringLiteral("http://127.0.0.1:%1/api").arg(closed.serverPort());
  closed.close();
  auto client = makeClient(base);
  services::ApiPushService push(*client);

  QStringList log;
  capturedLog = &log;
  const QtMessageHandler previous = qInstallMessageHandler(captureMessage);
  const auto offline = run(push.uploadReminders(
      {{QDateTime::currentDateTime(), QStringLiteral("a"), QString(), QStringLiteral("task:1")}}));
  // Arms one failure for the next matching request. The unreachable upload above never gets to
  // this service, so it cannot use the failure up.
  service.failNext("PUT", "/push/reminders", 400);
  auto online = makeClient(service.baseUrl());
  services::ApiPushService refused(*online);
  const auto rejected = run(refused.uploadReminders({}));
  // The handler and the pointer are reset before the assertions, since a failing ASSERT returns at
  // once and would leave the global pointing at a dead list.
  qInstallMessageHandler(previous);
  capturedLog = nullptr;

  // Both uploads complete without an error: the caller does not learn of the failure, and the log
  // line is its only trace checked here.
  EXPECT_FALSE(offline.error);
  EXPECT_FALSE(rejected.error);
  ASSERT_EQ(log.size(), 2) << log.join(QLatin1Char('\n')).toStdString();
  EXPECT_EQ(log[0], QStringLiteral("push reminders: Нет связи с сервером. Это действие доступно "
                                   "только при подключении к интернету"));
  EXPECT_TRUE(log[1].startsWith(QStringLiteral("push reminders: ")));
}

TEST(NoPushServiceTest, DoesNothing) {
  services::NoPushService push;
  EXPECT_FALSE(run(push.uploadReminders({{}})).error);
  EXPECT_FALSE(run(push.start()).error);
  EXPECT_FALSE(push.isSupported());
  EXPECT_FALSE(push.isEnabled());
  EXPECT_FALSE(push.enable());
}

TEST(FileSaverTest, SavesWhereTheUserChoseAndCancelIsNoError) {
  platform::ScriptedFileDialogs dialogs;
  const services::FileSaver save = services::fileSaverFor(dialogs);
  // One answer is queued for one save. The second save below finds none, which stands for a
  // cancelled dialog and gives false, not an error.
  dialogs.answerSave(QStringLiteral("/home/u/Заметка.md"));
  EXPECT_EQ(
      run(save(QStringLiteral("Заметка.md"), "# Текст", QStringLiteral("text/markdown"))).value,
      true);
  ASSERT_EQ(dialogs.saveRequests().size(), 1u);
  EXPECT_EQ(dialogs.saveRequests()[0].suggestedName, QStringLiteral("Заметка.md"));
  EXPECT_EQ(dialogs.saveRequests()[0].bytes, QByteArray("# Текст"));

  EXPECT_EQ(run(services::saveFileWithDialog(dialogs, QStringLiteral("a.txt"), "x",
                                             QStringLiteral("text/plain")))
                .value,
            false);
}

TEST(NotificationSoundsTest, InstallingCompletesAtOnce) {
  // The task is started without waiting, so done is already true only if it finished without
  // suspending.
  auto outcome = testing_support::start(services::installNotificationSounds());
  EXPECT_TRUE(outcome->done);
  EXPECT_FALSE(outcome->error);
}

}  // namespace

}  // namespace push_service_test
