#pragma once
// The appearance as shared state. Its one source is the settings key
// "appearance" (with the picture store's pictures): every operation writes
// that key through SettingsNotifier::set, and the new state comes back
// through build, so a merge of the server's settings changes the appearance
// the same way a local change does.

#include "platform/async.h"
#include "platform/jobs.h"
#include "platform/providers.h"
#include "state/appearance.h"

#include <QByteArray>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

namespace state {

class AppearanceNotifier final : public platform::Notifier<Appearance> {
 public:
  Appearance build(platform::Ref& ref) override;

  // Each saves the current appearance with one field changed; the reader
  // clamps the scales on the way back.
  void setThemeMode(ThemeMode mode);
  void setSeed(qint64 argb);
  void setTextScale(double scale);
  void setUiScale(double scale);
  // Nothing removes the area's style; its picture version stays, so the
  // picture comes back with kind image.
  void setBackground(const QString& area, std::optional<BackgroundStyle> style);
  // Shrinks and stores the picture (pending upload), then saves the area as
  // an image background with the picture's new version. Throws
  // data::AppException when the bytes are not a picture; nothing is stored
  // then.
  QCoro::Task<void> setImage(QString area, QByteArray bytes);
  // Removes the key: every field reads as its default. Pictures stay stored.
  QCoro::Task<void> reset();
  // Writes the versions a value without "images" took from the stored
  // pictures.
  void migrate();

 private:
  void save(const Appearance& appearance);

  platform::Jobs jobs_;
};

extern const platform::NotifierProvider<AppearanceNotifier> appearanceProvider;

}  // namespace state
