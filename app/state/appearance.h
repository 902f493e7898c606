#pragma once
// The user's appearance: theme mode, accent seed, text and interface scales,
// and a background for each of six areas. It is one JSON value under the
// settings key "appearance", so it is stored and synchronised like every
// setting; the pictures themselves live in the picture store
// (background_images.h) and the value names only a version per area.

#include "models/json.h"

#include <QByteArray>
#include <QRgb>
#include <QString>

#include <cstddef>
#include <map>
#include <optional>
#include <utility>

namespace state {

// The areas with a background, in their fixed order: "app" lies behind every
// route, the others are the home shell's sections.
struct BackgroundArea {
  const char* key;
  const char* label;  // a Russian source text, shown through l10n::tr
};
inline constexpr BackgroundArea backgroundAreas[] = {
    {"app", "Всё приложение"}, {"calendar", "Календарь"}, {"tasks", "Задачи"},
    {"notes", "Заметки"},      {"projects", "Проекты"},   {"settings", "Настройки"},
};
bool isBackgroundArea(const QString& key);

enum class ThemeMode { system, light, dark };
const char* themeModeName(ThemeMode mode);

enum class BackgroundKind { none, color, gradient, image };
const char* backgroundKindName(BackgroundKind kind);

struct BackgroundStyle {
  static constexpr qint64 kDefaultColor1 = 0xFFE8EAF6;
  static constexpr qint64 kDefaultColor2 = 0xFFFCE4EC;
  static constexpr double kDefaultVeil = 0.35;

  BackgroundKind kind = BackgroundKind::none;
  qint64 color1 = kDefaultColor1;  // a colour, or a gradient's top-left colour (ARGB)
  qint64 color2 = kDefaultColor2;  // a gradient's bottom-right colour (ARGB)
  // The opacity of the surface colour laid over the background, as stored:
  // painting clamps it to 0..1 (paintedVeil), the stored value is kept.
  double veil = kDefaultVeil;

  bool operator==(const BackgroundStyle&) const = default;

  struct Patch {
    std::optional<BackgroundKind> kind = {};
    std::optional<qint64> color1 = {};
    std::optional<qint64> color2 = {};
    std::optional<double> veil = {};
  };
  BackgroundStyle copyWith(const Patch& patch) const;

  // A value that is not an object gives the default style. Throws
  // models::JsonTypeError when "c1", "c2" or "veil" is there but not a number.
  static BackgroundStyle fromJson(const models::Json& json);
  models::Json toJson() const;
};

std::size_t hashOf(const BackgroundStyle& style);

// The veil as painted: the stored one clamped to 0..1 (NaN paints none).
double clampedVeil(double veil);

// A stored picture: its version and its JPEG bytes.
struct BackgroundPicture {
  QString version;
  QByteArray bytes;
  bool operator==(const BackgroundPicture&) const = default;
};
using BackgroundPictures = std::map<QString, BackgroundPicture>;

struct Appearance {
  static constexpr qint64 kDefaultSeed = 0xFF5B52D9;
  // The former default accent, read as today's.
  static constexpr qint64 kLegacySeed = 0xFF3949AB;
  static constexpr double kMinTextScale = 0.8, kMaxTextScale = 1.6;
  static constexpr double kMinUiScale = 0.8, kMaxUiScale = 1.4;

  ThemeMode themeMode = ThemeMode::system;
  qint64 seed = kDefaultSeed;
  double textScale = 1.0;
  double uiScale = 1.0;
  std::map<QString, BackgroundStyle> backgrounds;
  std::map<QString, QString> imageVersions;
  // Filled from the picture store when read; never written to JSON.
  std::map<QString, QByteArray> imageBytes;

  // The area's own style, else the default one.
  BackgroundStyle background(const QString& area) const;
  // Some area has a background of a kind other than none.
  bool hasAnyBackground() const;
  // The area's picture bytes, empty when none is attached.
  QByteArray imageFor(const QString& area) const;

  // Every field compared (the bytes too, which share their data).
  bool operator==(const Appearance&) const = default;

  struct Patch {
    std::optional<ThemeMode> themeMode = {};
    std::optional<qint64> seed = {};
    std::optional<double> textScale = {};
    std::optional<double> uiScale = {};
    std::optional<std::map<QString, BackgroundStyle>> backgrounds = {};
    std::optional<std::map<QString, QString>> imageVersions = {};
  };
  // imageBytes is always kept.
  Appearance copyWith(const Patch& patch) const;

  // Never throws: a value that is not an object, or one with a member of the
  // wrong type, gives the default appearance.
  static Appearance fromJson(const models::Json& json, const BackgroundPictures& pictures = {});
  models::Json toJson() const;
};

}  // namespace state
