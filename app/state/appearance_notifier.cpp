/*
 * Turns the stored "appearance" setting and the picture store into one Appearance, and turns
 * changes back into writes of that setting. The setters never touch the state directly: they copy
 * the current state, change a part and save the whole value, and build follows because it watches
 * both sources. Choosing a picture first goes through compression and the picture store, and the
 * setting is written last.
 */
#include "state/appearance_notifier.h"

#include "platform/async.h"
#include "state/background_images.h"
#include "state/settings_notifier.h"

#include <QUuid>

namespace state {

namespace {

const QString settingKey = QStringLiteral("appearance");

}  // namespace

Appearance AppearanceNotifier::build(platform::Ref& ref) {
  const std::optional<models::Json> value = ref.watch(settingProvider(settingKey));
  const BackgroundPictures& pictures = ref.watch(backgroundImagesProvider);
  // Without a stored setting a null value is parsed; it is not an object, so the default
  // appearance comes out.
  return Appearance::fromJson(value.value_or(models::Json()), pictures);
}

void AppearanceNotifier::save(const Appearance& appearance) {
  ref().notifier(settingsProvider).set(settingKey, appearance.toJson());
}

void AppearanceNotifier::setThemeMode(ThemeMode mode) {
  save(state().copyWith({.themeMode = mode}));
}

void AppearanceNotifier::setSeed(qint64 argb) { save(state().copyWith({.seed = argb})); }

void AppearanceNotifier::setTextScale(double scale) {
  save(state().copyWith({.textScale = scale}));
}

void AppearanceNotifier::setUiScale(double scale) { save(state().copyWith({.uiScale = scale})); }

void AppearanceNotifier::setBackground(const QString& area, std::optional<BackgroundStyle> style) {
  std::map<QString, BackgroundStyle> backgrounds = state().backgrounds;
  if (style) {
    backgrounds[area] = *style;
  } else {
    backgrounds.erase(area);
  }
  save(state().copyWith({.backgrounds = std::move(backgrounds)}));
}

QCoro::Task<void> AppearanceNotifier::setImage(QString area, QByteArray bytes) {
  auto work = [this, area = std::move(area),
               bytes = std::move(bytes)]() mutable -> platform::Work<void> {
    // Off the window's thread: a large picture takes a while.
    QCoro::Task<QByteArray> compressing = compressBackgroundOffThread(std::move(bytes));
    const QByteArray compressed = co_await std::move(compressing);
    const QString version = QUuid::createUuid().toString(QUuid::WithoutBraces);
    BackgroundImagesNotifier& pictures = ref().notifier(backgroundImagesProvider);
    co_await pictures.store(area, version, compressed);
    // The state is read only here, after the waits for compression and storing, so a change made
    // to the appearance meanwhile is carried into this save.
    std::map<QString, QString> versions = state().imageVersions;
    versions[area] = version;
    std::map<QString, BackgroundStyle> backgrounds = state().backgrounds;
    // The area keeps its colours and veil; only the kind changes.
    backgrounds[area] = state().background(area).copyWith({.kind = BackgroundKind::image});
    save(state().copyWith(
        {.backgrounds = std::move(backgrounds), .imageVersions = std::move(versions)}));
  };
  return jobs_.call("appearance.image", std::move(work));
}

QCoro::Task<void> AppearanceNotifier::reset() {
  ref().notifier(settingsProvider).set(settingKey, std::nullopt);
  co_return;
}

void AppearanceNotifier::migrate() {
  const std::optional<models::Json> value = ref().read(settingProvider(settingKey));
  // Only an object without "images" goes on, so a missing setting is not turned into a stored
  // default.
  if (!value || !value->is_object() || value->contains("images")) return;
  if (state().imageVersions.empty()) return;
  save(state());
}

const platform::NotifierProvider<AppearanceNotifier> appearanceProvider =
    platform::notifierProvider<AppearanceNotifier>(QStringLiteral("appearanceProvider"));

}  // namespace state
