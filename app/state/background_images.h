#pragma once
// The pictures of picture backgrounds, one per area, kept on this device in
// the preferences store and moved to and from the server, so every device of
// the user shows the same pictures. The appearance names a version per area;
// a picture is uploaded when it is chosen and downloaded by the other
// devices when their settings name a version they lack.
//
// A picture waiting for its upload belongs to the user who chose it: only
// that user's sync sends it, and another user's sync neither sends nor drops
// it (nor replaces it by a download).

#include "platform/async.h"
#include "platform/file_dialogs.h"
#include "platform/jobs.h"
#include "platform/preferences_store.h"
#include "platform/providers.h"
#include "state/appearance.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <map>
#include <memory>
#include <optional>
#include <set>

namespace data {
class AccountRepository;
}

namespace state {

// Pictures are at most this long on their longer side, re-encoded at this
// JPEG quality.
inline constexpr int kBackgroundMaxSide = 1600;
inline constexpr int kBackgroundJpegQuality = 82;
// A chosen file above this size is refused before it is read.
inline constexpr qint64 kMaxPictureFileBytes = 50LL * 1024 * 1024;

// Shrinks a picture to at most 1600 px on its longer side (never enlarging),
// with its orientation tag applied and transparency laid on white, and
// encodes it as JPEG at quality 82. Decodes at the target size, never at full
// size first. Throws data::AppException when the bytes are not a picture.
QByteArray compressBackground(const QByteArray& bytes);
// The same on a worker thread, so a large picture never holds the window
// still; the same bytes, or the same refusal, come back on the caller's.
QCoro::Task<QByteArray> compressBackgroundOffThread(QByteArray bytes);

// The bytes of a chosen picture file: refuses (data::AppException) a file
// above kMaxPictureFileBytes without reading it, or one that cannot be read.
// Uses the bytes the dialog already read when it has them.
QByteArray readPictureFile(const platform::PickedFile& file);

class BackgroundImagesNotifier final : public platform::Notifier<BackgroundPictures> {
 public:
  BackgroundPictures build(platform::Ref& ref) override;

  // Keeps the picture on the device, marks it pending for the signed-in
  // user, then makes one upload attempt of that user's pending pictures.
  QCoro::Task<void> store(QString area, QString version, QByteArray bytes);
  // Uploads the signed-in user's pending pictures, then downloads the areas
  // whose version in versions this device lacks. Nothing without a user.
  QCoro::Task<void> sync(std::map<QString, QString> versions);

  // The areas waiting for an upload, as stored.
  QStringList pendingAreas() const;
  // The user a pending area waits for; nothing for one kept before pending
  // pictures had owners (it goes to whoever syncs next).
  std::optional<QString> pendingOwner(const QString& area) const;

 private:
  QCoro::Task<void> keep(QString area, QString version, QByteArray bytes);
  QCoro::Task<void> upload();
  void setPending(const QStringList& areas);
  void setOwner(const QString& area, const std::optional<QString>& user);
  bool pendingForSomeoneElse(const QString& area, const std::optional<QString>& user) const;
  // The repository and id of the signed-in user; nothing when nobody is.
  std::shared_ptr<data::AccountRepository> repository() const;
  std::optional<QString> userId() const;

  std::shared_ptr<platform::PreferencesStore> prefs_;
  QStringList memoryPending_;  // without a preferences store
  std::map<QString, QString> memoryOwners_;
  std::set<QString> downloading_;
  platform::Jobs jobs_;
};

extern const platform::NotifierProvider<BackgroundImagesNotifier> backgroundImagesProvider;

}  // namespace state
