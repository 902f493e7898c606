#pragma once
// The desktop's light or dark preference. On Linux it comes from the XDG
// desktop portal's setting "color-scheme" of "org.freedesktop.appearance"
// (1 prefers dark, 2 prefers light, 0 says nothing), followed through the
// portal's SettingChanged signal; without a portal there is no preference.

#include <QObject>

#include <memory>

namespace platform {

enum class ColorSchemePreference { none, dark, light };

class SystemColorScheme : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;
  virtual ColorSchemePreference preference() const = 0;

 signals:
  void changed();
};

// Set by hand; tests and runs without a desktop.
class FakeSystemColorScheme final : public SystemColorScheme {
  Q_OBJECT

 public:
  explicit FakeSystemColorScheme(ColorSchemePreference preference = ColorSchemePreference::none)
      : preference_(preference) {}
  ColorSchemePreference preference() const override { return preference_; }
  void set(ColorSchemePreference preference);

 private:
  ColorSchemePreference preference_;
};

// The portal's value as a preference (anything but 1 and 2 says nothing).
ColorSchemePreference colorSchemeFromPortal(uint value);

// The desktop's preference: the portal on the session bus (read once at
// start, then followed); a fake without preference where there is none.
std::shared_ptr<SystemColorScheme> desktopColorScheme();

}  // namespace platform
