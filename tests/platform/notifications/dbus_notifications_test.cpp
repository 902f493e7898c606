// The freedesktop backend against a notification service served by this
// test on its own connection to a private session bus (dbus-run-session).
#include "platform/notifications/dbus_notification_backend.h"
#include "platform/virtual_clock.h"
#include "services/notification_service.h"
#include "support/printers.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QElapsedTimer>
#include <QObject>
#include <QVariantMap>

namespace {

// One Notify call as it arrived over the bus; the slot drops the icon and the timeout, so no test
// can check those two.
struct Received {
  QString appName;
  uint replacesId;
  QString summary;
  QString body;
  QStringList actions;
  QVariantMap hints;
};

// Plays the desktop's side of the protocol: the exported slots become bus methods and the signals
// become bus signals, under the interface named in Q_CLASSINFO. A test plays the user by emitting
// a signal on this object, which reaches the backend through the bus.
class FakeNotificationServer : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
 public:
  QList<Received> received;
  // Far from the reminder ids the tests use, so a mix-up of the two kinds of id shows: reminder 7
  // is shown as notification 100.
  uint nextId = 100;

 public Q_SLOTS:
  QStringList GetCapabilities() {
    // With body-markup announced, a server reads the body as markup, so a literal < or & has to
    // arrive escaped.
    return {QStringLiteral("actions"), QStringLiteral("body"), QStringLiteral("body-markup")};
  }
  uint Notify(const QString& appName, uint replacesId, const QString& /*icon*/,
              const QString& summary, const QString& body, const QStringList& actions,
              const QVariantMap& hints, int /*timeout*/) {
    received.append({appName, replacesId, summary, body, actions, hints});
    // A replaced notification keeps its id; a new one takes the next, 100 and then 101.
    return replacesId != 0 ? replacesId : nextId++;
  }
  void CloseNotification(uint id) { Q_EMIT NotificationClosed(id, 3); }

 Q_SIGNALS:
  void ActionInvoked(uint id, const QString& action);
  void NotificationClosed(uint id, uint reason);
};

// Waits for the bus, which is real I/O; virtual time drives the schedule.
template <typename Predicate>
bool waitUntil(Predicate predicate) {
  // Measured in real time, since the virtual clock stands still while the bus works; the wait
  // gives up after five seconds.
  QElapsedTimer elapsed;
  elapsed.start();
  while (!predicate() && elapsed.elapsed() < 5000) {
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
  }
  // Asked once more after the loop, so the predicate runs again even after it has held. It must
  // bear repeated calls, as the one that emits a signal does.
  return predicate();
}

// The service, its backend and the fake server share one thread, so a test that waits for the bus
// has to keep the event loop running or the server could never answer.
class DBusNotifications : public testing::Test {
 protected:
  void SetUp() override {
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) {
      // Returns from SetUp at once, leaving serverBus null; TearDown still runs, hence its check.
      GTEST_FAIL() << "run under dbus-run-session";
    }
    // A named connection is separate from the shared session bus connection, so calls between the
    // two sides really cross the bus.
    serverBus = std::make_unique<QDBusConnection>(
        QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("fake")));
    ASSERT_TRUE(serverBus->isConnected());
    // The object is in place before the name is taken, so whoever finds the name also finds
    // something that answers.
    ASSERT_TRUE(serverBus->registerObject(
        QStringLiteral("/org/freedesktop/Notifications"), &server,
        QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals));
    ASSERT_TRUE(serverBus->registerService(QStringLiteral("org.freedesktop.Notifications")));

    auto backend = std::make_unique<platform::DBusNotificationBackend>(clock, timers);
    // Ownership moves to the service two lines down; this pointer serves for pendingCount() and is
    // valid until TearDown resets the service.
    backend_ = backend.get();
    service = std::make_unique<services::NotificationService>(std::move(backend), clock);
    // waitFor spins the event loop, which lets the server on this same thread answer what init()
    // asks.
    QCoro::waitFor(service->init());
    ASSERT_TRUE(service->isReady());
  }
  void TearDown() override {
    // The service goes first, while the server, the clock and the timers its backend was given
    // still exist.
    service.reset();
    if (serverBus) {
      serverBus->unregisterService(QStringLiteral("org.freedesktop.Notifications"));
      serverBus->unregisterObject(QStringLiteral("/org/freedesktop/Notifications"));
      // Drops the connection by its name, so that the next test's connectToBus opens a new one.
      QDBusConnection::disconnectFromBus(QStringLiteral("fake"));
    }
  }

  // Due times count from the virtual clock, and the payload is made from the id: id 7 gives
  // "task:7", the text a tap has to return.
  services::Reminder reminder(int id, qint64 secondsAhead, QString title, QString body) {
    return {id,
            services::ReminderKind::task,
            clock.now().addSecs(secondsAhead).toLocalTime(),
            std::move(title),
            std::move(body),
            QStringLiteral("task:%1").arg(id)};
  }

  platform::VirtualClock clock;
  platform::VirtualTimerFactory timers{clock};
  FakeNotificationServer server;
  std::unique_ptr<QDBusConnection> serverBus;
  platform::DBusNotificationBackend* backend_ = nullptr;
  std::unique_ptr<services::NotificationService> service;
};

TEST_F(DBusNotifications, ShowsCyrillicTextIntactAndEscapesMarkup) {
  QCoro::waitFor(service->showNow(5, QStringLiteral("Анна в «Дом & сад»"),
                                  QStringLiteral("<b>Ёлка</b> & <a href='x'>ссылка</a>"),
                                  QStringLiteral("chat:p1")));
  ASSERT_EQ(server.received.size(), 1);
  const Received& r = server.received[0];
  EXPECT_EQ(r.appName, QStringLiteral("Daybern"));
  EXPECT_EQ(r.summary, QStringLiteral("Анна в «Дом & сад»"));  // plain text there
  EXPECT_EQ(r.body, QStringLiteral("&lt;b&gt;Ёлка&lt;/b&gt; &amp; &lt;a href=&apos;x&apos;&gt;"
                                   "ссылка&lt;/a&gt;"));
  // In the freedesktop protocol "default" is the action invoked by a click on the notification
  // itself.
  EXPECT_TRUE(r.actions.contains(QStringLiteral("default")));
}

TEST_F(DBusNotifications, ScheduledNotificationFiresAtItsTimeAndTapsReturnThePayload) {
  QString tapped;
  service->setTapHandler([&](const QString& payload) { tapped = payload; });
  // The second choice, none, is the one task reminders follow, as the suppress-sound hint checked
  // below shows.
  service->setSounds(services::NotificationSound::system, services::NotificationSound::none);
  QCoro::waitFor(service->reschedule(
      {reminder(7, 120, QStringLiteral("Купить хлеб"), QStringLiteral("Срок: Завтра")),
       reminder(8, 7200, QStringLiteral("Позвонить"), QStringLiteral("Напоминание о задаче"))}));
  EXPECT_EQ(backend_->pendingCount(), 2);

  // One second short of the first reminder's 120; the next advance reaches it exactly, with the
  // 7200 second one still pending.
  clock.advance(119'000);
  QCoreApplication::processEvents();
  EXPECT_TRUE(server.received.isEmpty());
  clock.advance(1000);
  ASSERT_TRUE(waitUntil([&] { return server.received.size() == 1; }));
  EXPECT_EQ(server.received[0].summary, QStringLiteral("Купить хлеб"));
  EXPECT_EQ(server.received[0].body, QStringLiteral("Срок: Завтра"));
  EXPECT_EQ(server.received[0].hints.value(QStringLiteral("suppress-sound")).toBool(), true);
  EXPECT_EQ(backend_->pendingCount(), 1);

  // A tap on something this program did not show is not ours to report.
  Q_EMIT server.ActionInvoked(999, QStringLiteral("default"));
  // The tap may reach the client before the answer to its Notify call that
  // tells it the id, so the service repeats it until the client knows it.
  ASSERT_TRUE(waitUntil([&] {
    // 100 is the id the server gave the one notification shown so far.
    Q_EMIT server.ActionInvoked(100, QStringLiteral("default"));
    return !tapped.isEmpty();
  }));
  EXPECT_EQ(tapped, QStringLiteral("task:7"));
}

TEST_F(DBusNotifications, RescheduleWithNothingCancelsEverything) {
  QCoro::waitFor(service->reschedule({reminder(1, 60, QStringLiteral("А"), QStringLiteral("Б")),
                                      reminder(2, 600, QStringLiteral("В"), QStringLiteral("Г"))}));
  EXPECT_EQ(backend_->pendingCount(), 2);
  QCoro::waitFor(service->reschedule({}));
  EXPECT_EQ(backend_->pendingCount(), 0);
  // An hour, well past both due times of 60 and 600 seconds, so a timer that survived the
  // cancelling would fire here.
  clock.advance(3'600'000);
  // A ping through the bus: anything sent before it has arrived by then.
  QCoro::waitFor(service->preview(services::ReminderKind::task, services::NotificationSound::bell));
  ASSERT_TRUE(waitUntil([&] { return !server.received.isEmpty(); }));
  ASSERT_EQ(server.received.size(), 1);
  EXPECT_EQ(server.received[0].summary, QStringLiteral("Напоминание о задаче"));
  EXPECT_EQ(server.received[0].hints.value(QStringLiteral("sound-name")).toString(),
            QStringLiteral("daybern_bell"));
}

}  // namespace

#include "dbus_notifications_test.moc"
