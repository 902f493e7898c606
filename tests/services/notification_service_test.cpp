/*
 * Drives the notification service in virtual time against a recording backend and checks the calls
 * that reach it, along with the sound names, channel details and toast XML. The fixture gives the
 * backend to the service but keeps a raw pointer, through which tests set latency, order failures
 * and read pending notifications. Most fixture tests initialize first, because the service passes
 * nothing on before that; run() then advances the clock until a task ends. Messages logged
 * meanwhile land in the fixture's list, which is how failures that do not reach the caller are
 * checked. Expected texts depend on the process-wide app language.
 */
#include "services/notification_service.h"

#include "l10n/l10n.h"
#include "platform/notifications/recording_notification_backend.h"
#include "platform/notifications/toast_xml.h"
#include "platform/virtual_clock.h"
#include "support/log_capture.h"
#include "support/printers.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

using platform::RecordingNotificationBackend;
using services::NotificationService;
using services::NotificationSound;
using services::Reminder;
using services::ReminderKind;
using Call = RecordingNotificationBackend::Call;

namespace {

// A Qt message handler is a plain function pointer and cannot carry a fixture, so the target list
// is passed through this global. It is null outside a running fixture test.
QStringList* capturedLog = nullptr;

// Messages whose context is not recognised as the project's own are dropped, so that the tests can
// compare exact line counts.
void captureMessage(QtMsgType, const QMessageLogContext& context, const QString& message) {
  if (capturedLog && testing_support::isOwnMessage(context)) capturedLog->append(message);
}

// The order of the members matters: timers refers to clock, and service is declared after both, so
// it is destroyed before the objects it was built on. The log is detached in TearDown, while it is
// still alive.
class Notifications : public testing::Test {
 protected:
  Notifications() {
    auto backend = std::make_unique<RecordingNotificationBackend>(&clock, &timers);
    // The pointer has to be taken before the move below, which leaves the local unique_ptr empty.
    // The fixture does not own what backend_ points to.
    backend_ = backend.get();
    NotificationService::Options options;
    // The lambda reads the member when it is called, so a test can change zoneId after the service
    // has been built.
    options.systemZoneId = [this] { return zoneId; };
    service = std::make_unique<NotificationService>(std::move(backend), clock, options);
  }
  void SetUp() override {
    l10n::setAppLanguage(l10n::AppLanguage::ru);
    capturedLog = &log;
    previousHandler = qInstallMessageHandler(captureMessage);
  }
  void TearDown() override {
    // The previous handler goes back first, so no message is routed here once the list pointer is
    // cleared.
    qInstallMessageHandler(previousHandler);
    capturedLog = nullptr;
  }

  // Runs a call of the service to its end in virtual time.
  void run(QCoro::Task<> task) {
    // Steps of 100 ms, at most 1000 of them, give a task 100 seconds of virtual time. The limit
    // turns a task that never finishes into a failed assertion instead of an endless loop.
    for (int i = 0; i < 1000 && !task.isReady(); ++i) clock.advance(100);
    ASSERT_TRUE(task.isReady());
  }
  void init() {
    run(service->init());
    // Set after init has finished, so later calls start without delay and a test that needs one
    // sets its own.
    backend_->setLatency(0);
  }

  // Title and payload are built from the id, so a test can tell which reminder reached the
  // backend. The time counts from the virtual clock: secondsAhead 600 means ten minutes after its
  // current reading.
  Reminder reminder(int id, qint64 secondsAhead, ReminderKind kind = ReminderKind::task) {
    return {id,
            kind,
            clock.now().addSecs(secondsAhead).toLocalTime(),
            QStringLiteral("Заголовок %1").arg(id),
            QStringLiteral("Текст"),
            QStringLiteral("task:%1").arg(id)};
  }
  // Lists attempts in call order, including those the backend refused. Compare it with pending()
  // to see which were accepted; fromCall skips calls made earlier.
  std::vector<int> scheduledIds(qsizetype fromCall = 0) const {
    std::vector<int> ids;
    for (qsizetype i = fromCall; i < backend_->calls().size(); ++i) {
      if (backend_->calls()[i].kind == Call::schedule) {
        ids.push_back(backend_->calls()[i].notification.id);
      }
    }
    return ids;
  }
  // Writes the call history as one letter per call: i for initialize, c for cancelPending, s for
  // schedule and n for whatever is left, which here means immediate notifications. "ics" reads as
  // initialize, cancel, schedule one.
  QString kinds() const {
    QString out;
    for (const Call& call : backend_->calls()) {
      out += call.kind == Call::initialize      ? u'i'
             : call.kind == Call::cancelPending ? u'c'
             : call.kind == Call::schedule      ? u's'
                                                : u'n';
    }
    return out;
  }

  platform::VirtualClock clock;
  platform::VirtualTimerFactory timers{clock};
  QByteArray zoneId = QByteArrayLiteral("America/New_York");
  RecordingNotificationBackend* backend_ = nullptr;
  std::unique_ptr<NotificationService> service;
  QStringList log;
  QtMessageHandler previousHandler = nullptr;
};

TEST(NotificationSound, NamesFilesAndResources) {
  using services::notificationSoundOf;
  EXPECT_EQ(notificationSoundOf(QStringLiteral("marimba")), NotificationSound::marimba);
  // The lookup is case-sensitive, and a name it does not know gives the system sound, just as an
  // empty or missing name does.
  EXPECT_EQ(notificationSoundOf(QStringLiteral("Marimba")), NotificationSound::system);
  EXPECT_EQ(notificationSoundOf(QString()), NotificationSound::system);
  EXPECT_EQ(notificationSoundOf(std::nullopt), NotificationSound::system);
  // Neither the system sound nor silence has a file of its own, so both give nullopt; the silent
  // flag in the channel details tells them apart.
  EXPECT_EQ(services::fileOf(NotificationSound::system), std::nullopt);
  EXPECT_EQ(services::fileOf(NotificationSound::none), std::nullopt);
  EXPECT_EQ(services::fileOf(NotificationSound::chime), QStringLiteral("daybern_chime.wav"));
  EXPECT_EQ(services::resourceOf(NotificationSound::alarm), QStringLiteral("daybern_alarm"));
  EXPECT_EQ(services::resourceOf(NotificationSound::none), std::nullopt);
  // Round trip over the whole list: a sound added there without a matching name would come back as
  // system and fail here.
  for (const NotificationSound sound : services::allNotificationSounds) {
    EXPECT_EQ(notificationSoundOf(services::nameOf(sound)), sound);
  }
}

TEST(NotificationDetails, ChannelPerKindAndSound) {
  l10n::setAppLanguage(l10n::AppLanguage::ru);
  const auto task = NotificationService::detailsFor(ReminderKind::task, NotificationSound::chime);
  // The channel id joins kind and sound, so two sounds for the same kind are two separate
  // channels.
  EXPECT_EQ(task.id, QStringLiteral("reminders_task_chime"));
  EXPECT_EQ(task.name, QStringLiteral("Напоминания о задачах: колокольчик"));
  EXPECT_EQ(task.description, QStringLiteral("Напоминания о задачах со звуком «Колокольчик»"));
  EXPECT_EQ(task.sound, QStringLiteral("daybern_chime"));
  EXPECT_FALSE(task.silent);
  const auto event = NotificationService::detailsFor(ReminderKind::event, NotificationSound::none);
  EXPECT_EQ(event.id, QStringLiteral("reminders_event_none"));
  EXPECT_EQ(event.name, QStringLiteral("Напоминания о событиях: без звука"));
  EXPECT_EQ(event.sound, std::nullopt);
  EXPECT_TRUE(event.silent);
  EXPECT_EQ(NotificationService::chatDetails().name, QStringLiteral("Чаты проектов"));
  EXPECT_EQ(NotificationService::chatDetails().description,
            QStringLiteral("Упоминания в чатах проектов"));
}

TEST(ToastXml, EscapesEveryOutsideText) {
  // The title tries to close its element and open another, and the payload holds a quote that
  // would end the attribute. The trailing control character is absent from the expected output,
  // since XML 1.0 does not allow it even as a character reference.
  platform::Notification n;
  n.title = QStringLiteral("Анна & «Дом»</text><text>подмена");
  n.body = QStringLiteral("<b>Ёлка</b> \"в\" 'кавычках'\x01");
  n.payload = QStringLiteral("chat:p\"1&x");
  EXPECT_EQ(platform::toastXml(n),
            QStringLiteral("<toast launch=\"chat:p&quot;1&amp;x\"><visual><binding "
                           "template=\"ToastGeneric\"><text>Анна &amp; «Дом»&lt;/text&gt;&lt;"
                           "text&gt;подмена</text><text>&lt;b&gt;Ёлка&lt;/b&gt; &quot;в&quot; "
                           "&apos;кавычках&apos;</text></binding></visual></toast>"));
}

// Calls made too early complete normally instead of waiting for init or failing; the backend sees
// none of them.
TEST_F(Notifications, NothingHappensBeforeInit) {
  run(service->reschedule({reminder(1, 600)}));
  run(service->showNow(2, "a", "b", "chat:p"));
  run(service->preview(ReminderKind::task, NotificationSound::bell));
  run(service->requestPermission());
  EXPECT_TRUE(backend_->calls().isEmpty());
  EXPECT_FALSE(service->isReady());
}

TEST_F(Notifications, InitGivesTheIdentityAndTheSystemZone) {
  // The delay keeps the first init unfinished while the second is started, which is what makes
  // them overlap.
  backend_->setLatency(500);
  auto first = service->init();
  auto second = service->init();
  run(std::move(first));
  run(std::move(second));
  EXPECT_EQ(kinds(), QStringLiteral("i"));  // overlapping calls share one attempt
  ASSERT_TRUE(backend_->identity());
  EXPECT_EQ(backend_->identity()->appName, QStringLiteral("Daybern"));
  EXPECT_EQ(backend_->identity()->appUserModelId, QStringLiteral("Ru.Daybern.Organizer"));
  EXPECT_EQ(backend_->identity()->activatorId,
            QStringLiteral("5b3b3c3e-7a2f-4e57-9d0e-3c1f6a8b2d41"));
  EXPECT_TRUE(service->isReady());
  EXPECT_EQ(service->localZone().id(), QByteArrayLiteral("America/New_York"));
  // Once the service is ready, another init completes without a further backend call.
  run(service->init());
  EXPECT_EQ(kinds(), QStringLiteral("i"));
}

TEST_F(Notifications, UnknownSystemZoneFallsBackToMoscow) {
  // An unknown id and an empty one take the same fallback.
  for (const QByteArray& id : {QByteArrayLiteral("Mars/Olympus"), QByteArray()}) {
    zoneId = id;
    // The service built here owns a backend that the loop keeps no pointer to, so backend_ must
    // not be used until it is assigned again below.
    service = std::make_unique<NotificationService>(
        std::make_unique<RecordingNotificationBackend>(&clock, &timers), clock,
        NotificationService::Options{[this] { return zoneId; }, {}});
    run(service->init());
    EXPECT_EQ(service->localZone().id(), QByteArrayLiteral("Europe/Moscow"));
  }
  auto backend = std::make_unique<RecordingNotificationBackend>(&clock, &timers);
  backend_ = backend.get();
  service = std::make_unique<NotificationService>(
      std::move(backend), clock, NotificationService::Options{[] { return QByteArray(); }, {}});
  init();
  const Reminder one = reminder(1, 600);
  run(service->reschedule({one}));
  ASSERT_EQ(backend_->pending().size(), 1u);
  EXPECT_EQ(backend_->pending().at(1).at.timeZone().id(), QByteArrayLiteral("Europe/Moscow"));
  // QDateTime compares instants, so this holds although the zone differs: the fallback changes how
  // the time is written, not when the reminder fires.
  EXPECT_EQ(backend_->pending().at(1).at, one.at);
}

TEST_F(Notifications, FailedInitIsLoggedAndTriedAgain) {
  // Just one attempt fails, so the second init shows that a failure is not remembered as final.
  backend_->failInitialize(1);
  run(service->init());
  EXPECT_FALSE(service->isReady());
  ASSERT_EQ(log.size(), 1);
  EXPECT_TRUE(log[0].startsWith(QStringLiteral("Уведомления недоступны: ")))
      << log[0].toStdString();
  run(service->init());
  EXPECT_TRUE(service->isReady());
}

TEST_F(Notifications, RescheduleReplacesEverythingWithTheSoundOfEachKind) {
  init();
  // The event sound comes first and the task sound second, as the channel ids below show: drop for
  // the task, alarm for the event.
  service->setSounds(NotificationSound::alarm, NotificationSound::drop);
  const std::vector<Reminder> list = {reminder(1, 600), reminder(2, 1200, ReminderKind::event)};
  run(service->reschedule(list));
  run(service->reschedule(list));
  // After the i of init, each reschedule adds one cancel and two schedules: "css" twice.
  // Cancelling first is what keeps the second run from leaving stale entries.
  EXPECT_EQ(kinds(), QStringLiteral("icsscss"));
  ASSERT_EQ(backend_->pending().size(), 2u);
  const Call& task = backend_->pending().at(1);
  EXPECT_EQ(task.notification.title, QStringLiteral("Заголовок 1"));
  EXPECT_EQ(task.notification.payload, QStringLiteral("task:1"));
  EXPECT_EQ(task.notification.channel.id, QStringLiteral("reminders_task_drop"));
  EXPECT_EQ(task.at.timeZone().id(), QByteArrayLiteral("America/New_York"));
  EXPECT_EQ(backend_->pending().at(2).notification.channel.id,
            QStringLiteral("reminders_event_alarm"));

  // An empty list still cancels, which is how the last pending reminders are removed.
  run(service->reschedule({}));
  EXPECT_TRUE(backend_->pending().empty());
  EXPECT_EQ(kinds(), QStringLiteral("icsscssc"));
}

TEST_F(Notifications, RefusalStopsAtThatReminderAndIsLogged) {
  init();
  backend_->refuseSchedule(3);
  run(service->reschedule({reminder(1, 60), reminder(2, 120), reminder(3, 180), reminder(4, 240)}));
  // The third is tried and refused, the fourth is never tried, and the two accepted before it stay
  // pending.
  EXPECT_EQ(scheduledIds(), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(backend_->pending().size(), 2u);
  ASSERT_EQ(log.size(), 1);
  EXPECT_TRUE(log[0].startsWith(QStringLiteral("Не удалось запланировать уведомления: ")));
}

TEST_F(Notifications, RemindersThatBecamePastAreSkippedNotFatal) {
  init();
  // Each call takes a second: the first reminder is past once the cancel is
  // done and is not handed over; the second passes while the facility takes it.
  backend_->setLatency(1000);
  run(service->reschedule({reminder(1, 1), reminder(2, 2), reminder(3, 600), reminder(4, 1200)}));
  // Id 2 counts as an attempt but is not pending. Unlike a refusal, a time that ran out neither
  // stops the loop nor writes a log line.
  EXPECT_EQ(scheduledIds(), (std::vector<int>{2, 3, 4}));
  EXPECT_EQ(backend_->pending().size(), 2u);
  EXPECT_TRUE(log.isEmpty()) << log.join('\n').toStdString();
}

TEST_F(Notifications, OverlappingReschedulesRunOneAfterAnother) {
  init();
  backend_->setLatency(1000);
  auto a = service->reschedule({reminder(1, 3600), reminder(2, 3600)});
  clock.advance(500);  // a is cancelling
  auto b = service->reschedule({reminder(3, 3600)});
  auto c = service->reschedule({reminder(4, 3600), reminder(5, 3600)});
  // A replaced call must still complete, or waiting for b would run into the limit in run().
  run(std::move(a));
  run(std::move(b));
  run(std::move(c));
  // a runs whole, b is replaced while it waits, c runs after a.
  EXPECT_EQ(kinds(), QStringLiteral("icsscss"));
  EXPECT_EQ(scheduledIds(), (std::vector<int>{1, 2, 4, 5}));
  std::vector<int> pending;
  for (const auto& [id, call] : backend_->pending()) pending.push_back(id);
  // The cancel that opens c's run removes 1 and 2, which a had scheduled.
  EXPECT_EQ(pending, (std::vector<int>{4, 5}));
}

TEST_F(Notifications, ShowNowAndPreview) {
  init();
  run(service->showNow(77, "Анна в «Дом»", "<b>@u1</b> привет", "chat:p1"));
  run(service->preview(ReminderKind::event, NotificationSound::marimba));
  ASSERT_EQ(kinds(), QStringLiteral("inn"));
  const platform::Notification& chat = backend_->calls()[1].notification;
  EXPECT_EQ(chat.id, 77);
  EXPECT_EQ(chat.body, QStringLiteral("<b>@u1</b> привет"));  // the backend escapes
  EXPECT_EQ(chat.payload, QStringLiteral("chat:p1"));
  EXPECT_EQ(chat.channel, NotificationService::chatDetails());
  const platform::Notification& sample = backend_->calls()[2].notification;
  // The preview uses the fixed id 1, and its channel comes from the sound passed in, not from
  // setSounds.
  EXPECT_EQ(sample.id, 1);
  EXPECT_EQ(sample.title, QStringLiteral("Событие"));
  EXPECT_EQ(sample.body, QStringLiteral("Так звучит «Маримба»"));
  EXPECT_EQ(sample.channel,
            NotificationService::detailsFor(ReminderKind::event, NotificationSound::marimba));

  // The language is read when the preview is made, so the same service switches texts without
  // being rebuilt.
  l10n::setAppLanguage(l10n::AppLanguage::en);
  run(service->preview(ReminderKind::task, NotificationSound::chime));
  EXPECT_EQ(backend_->calls().last().notification.title, QStringLiteral("Task reminder"));
  EXPECT_EQ(backend_->calls().last().notification.body,
            QStringLiteral("This is how “Bell” sounds"));
  l10n::setAppLanguage(l10n::AppLanguage::ru);
}

TEST_F(Notifications, TapsReachTheHandler) {
  QString tapped;
  // The lambda writes to a local variable by reference, so tapped has to outlive the last tap. No
  // init is needed for a tap to get through, and the payload arrives unchanged.
  service->setTapHandler([&](const QString& payload) { tapped = payload; });
  backend_->tap(QStringLiteral("event:e1"));
  EXPECT_EQ(tapped, QStringLiteral("event:e1"));
}

}  // namespace
