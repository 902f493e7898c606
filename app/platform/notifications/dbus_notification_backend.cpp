/*
 * Shows notifications by calling the session bus service and turns the service's signals into
 * taps. initialize() subscribes the receiver and learns whether bodies are read as markup; show()
 * sends Notify and records the id the service answers with. Two maps in the shared State tie this
 * together: one finds the service's id to replace when a program id is shown again, the other
 * finds the payload when an action arrives. A closed signal clears the entries in both.
 */
#include "platform/notifications/dbus_notification_backend.h"
#include "platform/notifications/toast_xml.h"

#ifndef _WIN32

#include <QCoro/QCoroSignal>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QHash>
#include <QObject>
#include <QVariantMap>

namespace platform {

namespace {

const QString serviceName = QStringLiteral("org.freedesktop.Notifications");
const QString objectPath = QStringLiteral("/org/freedesktop/Notifications");
const QString interfaceName = QStringLiteral("org.freedesktop.Notifications");
const QString defaultAction = QStringLiteral("default");

}  // namespace

// Receives the service's signals; lives as long as the backend.
class DBusNotificationReceiver : public QObject {
  Q_OBJECT
 public:
  std::function<void(uint, const QString&)> onAction;
  std::function<void(uint)> onClosed;

 public Q_SLOTS:
  void actionInvoked(uint id, const QString& action) {
    if (onAction) onAction(id, action);
  }
  void notificationClosed(uint id, uint /*reason*/) {
    if (onClosed) onClosed(id);
  }
};

struct DBusNotificationBackend::State {
  QString appName;
  bool connected = false;
  bool bodyMarkup = false;
  QHash<int, uint> serverIdOf;     // our id -> the service's id, to replace
  QHash<uint, QString> payloadOf;  // the service's id -> payload, for taps
  std::function<void(const QString&)> tapHandler;
  DBusNotificationReceiver receiver;
};

namespace {

// Sends a call and waits for its answer without blocking the loop.
QCoro::Task<QDBusMessage> callService(QDBusMessage message) {
  QDBusPendingCall pending = QDBusConnection::sessionBus().asyncCall(message);
  // The frame resumes inside the watcher's own signal, so the watcher must
  // not be destroyed there: it goes on a later turn.
  const std::unique_ptr<QDBusPendingCallWatcher, void (*)(QDBusPendingCallWatcher*)> watcher(
      new QDBusPendingCallWatcher(pending), [](QDBusPendingCallWatcher* w) { w->deleteLater(); });
  if (!watcher->isFinished()) {
    auto finished = qCoro(watcher.get(), &QDBusPendingCallWatcher::finished);
    co_await std::move(finished);
  }
  const QDBusMessage reply = watcher->reply();
  if (reply.type() == QDBusMessage::ErrorMessage) {
    throw NotificationError(reply.errorName() + QStringLiteral(": ") + reply.errorMessage());
  }
  co_return reply;
}

QDBusMessage methodCall(const QString& method) {
  return QDBusMessage::createMethodCall(serviceName, objectPath, interfaceName, method);
}

}  // namespace

DBusNotificationBackend::DBusNotificationBackend(const Clock& clock, TimerFactory& timers)
    : TimedNotificationBackend(clock, timers), state_(std::make_shared<State>()) {
  // State owns the receiver and the receiver holds these callbacks, so a shared pointer captured
  // here would form a cycle and State would never be freed.
  std::weak_ptr<State> weak = state_;
  state_->receiver.onAction = [weak](uint id, const QString& action) {
    const auto state = weak.lock();
    if (!state || action != defaultAction) return;
    const auto it = state->payloadOf.constFind(id);
    // Only notifications this program showed carry a payload back.
    if (it == state->payloadOf.cend()) return;
    // Copied because the handler can run any code, and a change to payloadOf meanwhile would leave
    // the iterator stale.
    const QString payload = *it;
    if (state->tapHandler) state->tapHandler(payload);
  };
  state_->receiver.onClosed = [weak](uint id) {
    const auto state = weak.lock();
    if (!state) return;
    state->payloadOf.remove(id);
    // The match is on the service's id: if program id 7 has already moved from 12 to 15, a late
    // close of 12 leaves its entry alone.
    for (auto it = state->serverIdOf.begin(); it != state->serverIdOf.end();) {
      it = it.value() == id ? state->serverIdOf.erase(it) : std::next(it);
    }
  };
}

DBusNotificationBackend::~DBusNotificationBackend() {
  // State can outlive this object while a suspended coroutine holds it, so the subscriptions are
  // ended here and not left to the receiver's destruction.
  if (state_->connected) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    bus.disconnect(serviceName, objectPath, interfaceName, QStringLiteral("ActionInvoked"),
                   &state_->receiver, SLOT(actionInvoked(uint, QString)));
    bus.disconnect(serviceName, objectPath, interfaceName, QStringLiteral("NotificationClosed"),
                   &state_->receiver, SLOT(notificationClosed(uint, uint)));
  }
}

QCoro::Task<> DBusNotificationBackend::initialize(NotificationIdentity identity) {
  // The coroutine keeps its own reference because the backend may be destroyed during the wait
  // below; after the co_await only `state` is used, not `this`.
  std::shared_ptr<State> state = state_;
  state->appName = identity.appName;
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) {
    throw NotificationError(QStringLiteral("no session bus: ") + bus.lastError().message());
  }
  // Once both subscriptions have succeeded, a repeated call skips them and only refreshes the
  // application name and the capabilities.
  if (!state->connected) {
    // Signals are matched on the service's owner, so another client on the
    // bus cannot fake a tap.
    const bool actions =
        bus.connect(serviceName, objectPath, interfaceName, QStringLiteral("ActionInvoked"),
                    &state->receiver, SLOT(actionInvoked(uint, QString)));
    const bool closed =
        bus.connect(serviceName, objectPath, interfaceName, QStringLiteral("NotificationClosed"),
                    &state->receiver, SLOT(notificationClosed(uint, uint)));
    state->connected = actions && closed;
  }
  // Calls are made outside co_await expressions: GCC 12 destroys
  // temporaries there twice.
  QCoro::Task<QDBusMessage> asking = callService(methodCall(QStringLiteral("GetCapabilities")));
  const QDBusMessage reply = co_await std::move(asking);
  // An answer without arguments counts as no capabilities, so bodies go out as plain text.
  const QStringList capabilities =
      reply.arguments().isEmpty() ? QStringList() : reply.arguments().first().toStringList();
  state->bodyMarkup = capabilities.contains(QStringLiteral("body-markup"));
}

QCoro::Task<> DBusNotificationBackend::show(Notification notification) {
  std::shared_ptr<State> state = state_;
  QVariantMap hints;
  // Silence wins: a channel that is silent and also names a sound sends only the suppress hint.
  if (notification.channel.silent) {
    hints.insert(QStringLiteral("suppress-sound"), true);
  } else if (notification.channel.sound) {
    hints.insert(QStringLiteral("sound-name"), *notification.channel.sound);
  }
  QDBusMessage call = methodCall(QStringLiteral("Notify"));
  // A program id not on record gives 0, which asks the service for a new notification; a known one
  // passes the service's id to replace. The action list is a key followed by its label, and -1
  // leaves the display time to the service.
  call << state->appName << state->serverIdOf.value(notification.id, 0u) << QString()
       << notification.title
       << (state->bodyMarkup ? escapeXml(notification.body) : notification.body)
       << QStringList{defaultAction, state->appName} << hints << -1;
  QCoro::Task<QDBusMessage> notifying = callService(call);
  const QDBusMessage reply = co_await std::move(notifying);
  if (reply.arguments().isEmpty()) throw NotificationError(QStringLiteral("no notification id"));
  const uint serverId = reply.arguments().first().toUInt();
  // Looked up again after the wait, because another show() or a closed signal may have changed the
  // entry meanwhile.
  const uint previous = state->serverIdOf.value(notification.id, 0u);
  // If program id 7 was shown as 12 and the answer is 15, the payload under 12 is dropped, since
  // serverIdOf will no longer lead to it. With an unchanged id the insert below simply overwrites
  // the payload.
  if (previous != 0 && previous != serverId) state->payloadOf.remove(previous);
  state->serverIdOf.insert(notification.id, serverId);
  state->payloadOf.insert(serverId, notification.payload);
}

void DBusNotificationBackend::setTapHandler(std::function<void(const QString& payload)> handler) {
  state_->tapHandler = std::move(handler);
}

}  // namespace platform

#include "dbus_notification_backend.moc"

#endif  // _WIN32
