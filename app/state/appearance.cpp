/*
 * Converts the appearance settings to and from JSON and makes changed copies of them. Reading goes
 * through numberMember and objectMember, which throw on a wrong type; Appearance::fromJson catches
 * that and returns the defaults for the whole object, while unknown names fall back and unknown
 * areas are skipped. Picture bytes stay out of the JSON: reading joins them in from the pictures
 * the caller passes.
 */
#include "state/appearance.h"

#include "core/color_scheme.h"

#include <QHash>

#include <algorithm>
#include <cmath>
#include <functional>

namespace state {

namespace {

using models::Json;

// A member that must be a number when present; absent or null gives nothing.
const Json* numberMember(const Json& object, const char* key) {
  const auto it = object.find(key);
  if (it == object.end() || it->is_null()) return nullptr;
  if (!it->is_number()) throw models::JsonTypeError(key, std::string(key) + " is not a number");
  return &*it;
}

// A member that must be an object when present; absent or null gives nothing.
const Json* objectMember(const Json& object, const char* key) {
  const auto it = object.find(key);
  if (it == object.end() || it->is_null()) return nullptr;
  if (!it->is_object()) throw models::JsonTypeError(key, std::string(key) + " is not an object");
  return &*it;
}

// The index in the table becomes the enum value, so a name table must list its names in the order
// of the enumerators: "dark" at index 2 gives the ThemeMode with value 2. A value that is not a
// string, or a name not in the table, gives the fallback instead of throwing.
template <typename E, std::size_t N>
E byName(const Json& value, const char* const (&names)[N], E fallback) {
  if (!value.is_string()) return fallback;
  const std::string& text = value.get_ref<const std::string&>();
  for (std::size_t i = 0; i < N; ++i) {
    if (text == names[i]) return static_cast<E>(i);
  }
  return fallback;
}

constexpr const char* kThemeNames[] = {"system", "light", "dark"};
constexpr const char* kKindNames[] = {"none", "color", "gradient", "image"};

// A seed outside the 32 bits of a colour stands for nothing: the brand's.
qint64 readSeed(const Json& number) {
  const qint64 seed = models::parseInt(number);
  if (seed < 0 || seed > 0xFFFFFFFFLL) return core::validSeed(seed);
  // Settings stored with the legacy seed are read as the present default, so the next save writes
  // the new value.
  return seed == Appearance::kLegacySeed ? Appearance::kDefaultSeed : seed;
}

}  // namespace

bool isBackgroundArea(const QString& key) {
  return std::any_of(std::begin(backgroundAreas), std::end(backgroundAreas),
                     [&](const BackgroundArea& area) { return key == QLatin1String(area.key); });
}

const char* themeModeName(ThemeMode mode) { return kThemeNames[static_cast<int>(mode)]; }
const char* backgroundKindName(BackgroundKind kind) { return kKindNames[static_cast<int>(kind)]; }

double clampedVeil(double veil) {
  // NaN needs its own test: every comparison with it is false, so std::clamp would hand it back
  // unchanged.
  if (std::isnan(veil)) return 0.0;
  return std::clamp(veil, 0.0, 1.0);
}

BackgroundStyle BackgroundStyle::copyWith(const Patch& patch) const {
  BackgroundStyle next = *this;
  models::applyPatch(next.kind, patch.kind);
  models::applyPatch(next.color1, patch.color1);
  models::applyPatch(next.color2, patch.color2);
  models::applyPatch(next.veil, patch.veil);
  return next;
}

// A value that is not an object gives the default style, but a colour or veil of the wrong type
// throws out of here and, through Appearance::fromJson, resets the whole appearance.
BackgroundStyle BackgroundStyle::fromJson(const Json& json) {
  BackgroundStyle style;
  if (!json.is_object()) return style;
  if (const auto it = json.find("kind"); it != json.end()) {
    style.kind = byName(*it, kKindNames, BackgroundKind::none);
  }
  if (const Json* c1 = numberMember(json, "c1")) style.color1 = models::parseInt(*c1);
  if (const Json* c2 = numberMember(json, "c2")) style.color2 = models::parseInt(*c2);
  if (const Json* veil = numberMember(json, "veil")) style.veil = models::parseDouble(*veil);
  return style;
}

Json BackgroundStyle::toJson() const {
  Json json = Json::object();
  json["kind"] = backgroundKindName(kind);
  json["c1"] = color1;
  json["c2"] = color2;
  json["veil"] = veil;
  return json;
}

// The running seed is mixed into each step, so the order of the parts counts: swapping two
// different colours normally changes the hash.
std::size_t hashOf(const BackgroundStyle& style) {
  std::size_t seed = std::hash<int>()(static_cast<int>(style.kind));
  for (std::size_t part : {std::hash<qint64>()(style.color1), std::hash<qint64>()(style.color2),
                           std::hash<double>()(style.veil)}) {
    seed ^= part + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
  }
  return seed;
}

BackgroundStyle Appearance::background(const QString& area) const {
  const auto it = backgrounds.find(area);
  return it == backgrounds.end() ? BackgroundStyle() : it->second;
}

bool Appearance::hasAnyBackground() const {
  return std::any_of(backgrounds.begin(), backgrounds.end(),
                     [](const auto& entry) { return entry.second.kind != BackgroundKind::none; });
}

QByteArray Appearance::imageFor(const QString& area) const {
  const auto it = imageBytes.find(area);
  return it == imageBytes.end() ? QByteArray() : it->second;
}

// imageBytes is not patched: the copy keeps this object's bytes even when imageVersions is
// replaced.
Appearance Appearance::copyWith(const Patch& patch) const {
  Appearance next = *this;
  models::applyPatch(next.themeMode, patch.themeMode);
  models::applyPatch(next.seed, patch.seed);
  models::applyPatch(next.textScale, patch.textScale);
  models::applyPatch(next.uiScale, patch.uiScale);
  models::applyPatch(next.backgrounds, patch.backgrounds);
  models::applyPatch(next.imageVersions, patch.imageVersions);
  return next;
}

Appearance Appearance::fromJson(const Json& json, const BackgroundPictures& pictures) {
  if (!json.is_object()) return Appearance();
  try {
    Appearance result;
    if (const Json* backgrounds = objectMember(json, "backgrounds")) {
      for (const auto& [key, value] : backgrounds->items()) {
        const QString area = QString::fromStdString(key);
        // An unknown area is dropped here, so a later toJson does not write it back.
        if (isBackgroundArea(area)) result.backgrounds[area] = BackgroundStyle::fromJson(value);
      }
    }
    // The presence of the key decides, not its content: with a null or empty "images" no versions
    // are taken from the local pictures, so an appearance saved without pictures stays without
    // them.
    if (json.contains("images")) {
      if (const Json* images = objectMember(json, "images")) {
        for (const auto& [key, value] : images->items()) {
          const QString area = QString::fromStdString(key);
          if (isBackgroundArea(area) && value.is_string()) {
            result.imageVersions[area] = QString::fromStdString(value.get<std::string>());
          }
        }
      }
    } else {
      // Without the key, an area gets the version of its local picture only if its kind is image;
      // a picture left over for an area that now shows a colour is ignored.
      for (const auto& [area, style] : result.backgrounds) {
        if (style.kind != BackgroundKind::image) continue;
        if (const auto picture = pictures.find(area); picture != pictures.end()) {
          result.imageVersions[area] = picture->second.version;
        }
      }
    }
    if (const auto theme = json.find("theme"); theme != json.end()) {
      result.themeMode = byName(*theme, kThemeNames, ThemeMode::system);
    }
    if (const Json* seed = numberMember(json, "seed")) result.seed = readSeed(*seed);
    if (const Json* text = numberMember(json, "text")) {
      result.textScale = models::parseDouble(*text);
    }
    if (const Json* ui = numberMember(json, "ui")) result.uiScale = models::parseDouble(*ui);
    result.textScale = std::clamp(result.textScale, kMinTextScale, kMaxTextScale);
    result.uiScale = std::clamp(result.uiScale, kMinUiScale, kMaxUiScale);
    // This must follow both ways of filling imageVersions, since bytes are attached only to areas
    // that have a version there. The two versions are not compared.
    for (const auto& [area, picture] : pictures) {
      if (result.imageVersions.contains(area)) result.imageBytes[area] = picture.bytes;
    }
    return result;
  } catch (const models::JsonError&) {
    // Everything read so far is discarded, not just the failing member: a "text" holding a string
    // also loses a valid theme and backgrounds.
    return Appearance();
  }
}

// "images" is written even when empty, which keeps fromJson from falling back to the local
// pictures.
Json Appearance::toJson() const {
  Json json = Json::object();
  json["theme"] = themeModeName(themeMode);
  json["seed"] = seed;
  json["text"] = textScale;
  json["ui"] = uiScale;
  Json styles = Json::object();
  for (const auto& [area, style] : backgrounds) styles[area.toStdString()] = style.toJson();
  json["backgrounds"] = std::move(styles);
  Json images = Json::object();
  for (const auto& [area, version] : imageVersions) {
    images[area.toStdString()] = version.toStdString();
  }
  json["images"] = std::move(images);
  return json;
}

}  // namespace state
