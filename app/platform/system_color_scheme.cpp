/*
 * Turns the portal's number into a preference and emits changed() when it differs from the one
 * held. Outside Windows, the constructor subscribes to the portal's signal and then asks for the
 * present value; the reply and later signals both end in update(). Both arrive through the event
 * loop, so preference() is none until the first of them is handled. On Windows the hand-set object
 * serves instead and starts at none.
 */
#include "platform/system_color_scheme.h"

#ifndef Q_OS_WIN
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>
#endif

#include <optional>

namespace platform {

void FakeSystemColorScheme::set(ColorSchemePreference preference) {
  if (preference_ == preference) return;
  // Stored before the signal goes out, so a slot that calls preference() already gets the new
  // value.
  preference_ = preference;
  emit changed();
}

ColorSchemePreference colorSchemeFromPortal(uint value) {
  switch (value) {
    case 1:
      return ColorSchemePreference::dark;
    case 2:
      return ColorSchemePreference::light;
    default:
      return ColorSchemePreference::none;
  }
}

#ifndef Q_OS_WIN

namespace {

constexpr char kService[] = "org.freedesktop.portal.Desktop";
constexpr char kPath[] = "/org/freedesktop/portal/desktop";
constexpr char kInterface[] = "org.freedesktop.portal.Settings";
constexpr char kNamespace[] = "org.freedesktop.appearance";
constexpr char kKey[] = "color-scheme";

// The portal wraps the value in one or two variants (Read) or one (ReadOne,
// SettingChanged); unwrap until a number is left.
std::optional<uint> portalNumber(QVariant value) {
  // At most three layers come off. A 1 wrapped twice takes two passes and stops at depth 2,
  // because a plain number is no longer a QDBusVariant.
  for (int depth = 0; depth < 3 && value.canConvert<QDBusVariant>() &&
                      value.metaType() == QMetaType::fromType<QDBusVariant>();
       ++depth) {
    value = value.value<QDBusVariant>().variant();
  }
  // A value that does not convert, such as a word or a list, gives nullopt, which keeps it apart
  // from a real 0.
  bool ok = false;
  const uint number = value.toUInt(&ok);
  return ok ? std::optional<uint>(number) : std::nullopt;
}

class PortalColorScheme final : public SystemColorScheme {
  Q_OBJECT

 public:
  PortalColorScheme() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    // Without a session bus the object still works, but stays at none and emits nothing.
    if (!bus.isConnected()) return;
    // Subscribed before the value is read, so a change made while the read is pending is not
    // missed.
    bus.connect(QString::fromLatin1(kService), QString::fromLatin1(kPath),
                QString::fromLatin1(kInterface), QStringLiteral("SettingChanged"), this,
                SLOT(onSettingChanged(QString, QString, QDBusVariant)));
    QDBusMessage call =
        QDBusMessage::createMethodCall(QString::fromLatin1(kService), QString::fromLatin1(kPath),
                                       QString::fromLatin1(kInterface), QStringLiteral("Read"));
    call << QString::fromLatin1(kNamespace) << QString::fromLatin1(kKey);
    // Asked without blocking: the answer usually arrives before the window's
    // first frame; a desktop without a portal answers with an error.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 2000), this);
    // The watcher is a child of this object, which is also the connection's context: destroying
    // the object drops the pending answer, and the lambda cannot run on a dead this.
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
      const QDBusMessage reply = w->reply();
      w->deleteLater();
      // An error, including the timeout after 2000 ms, leaves the preference as it stands, perhaps
      // already set by a signal.
      if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return;
      if (const auto number = portalNumber(reply.arguments().front())) update(*number);
    });
  }

  ColorSchemePreference preference() const override { return preference_; }

 private slots:
  void onSettingChanged(const QString& nameSpace, const QString& key, const QDBusVariant& value) {
    if (nameSpace != QLatin1String(kNamespace) || key != QLatin1String(kKey)) return;
    // Unlike an unreadable reply, a signal without a number counts as 0 and resets the preference
    // to none.
    update(portalNumber(value.variant()).value_or(0));
  }

 private:
  void update(uint number) {
    const ColorSchemePreference next = colorSchemeFromPortal(number);
    if (next == preference_) return;
    preference_ = next;
    emit changed();
  }

  ColorSchemePreference preference_ = ColorSchemePreference::none;
};

}  // namespace

std::shared_ptr<SystemColorScheme> desktopColorScheme() {
  return std::make_shared<PortalColorScheme>();
}

#else

std::shared_ptr<SystemColorScheme> desktopColorScheme() {
  return std::make_shared<FakeSystemColorScheme>();
}

#endif

}  // namespace platform

#ifndef Q_OS_WIN
#include "system_color_scheme.moc"
#endif
