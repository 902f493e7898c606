/*
 * Shrinks chosen pictures to JPEG, keeps them per area in the preferences store and exchanges them
 * with the server. A new picture is kept on the device first, then marked pending with its owner,
 * then sent; an area leaves the pending list only when the version sent is still the current one.
 * Sync uploads before it downloads, and skips areas that are still pending. The pending list and
 * owners live in the preferences store, or in memory members when there is none. State may change
 * at every co_await, so pictures are looked up again after one.
 */
#include "state/background_images.h"

#include "data/account_repository.h"
#include "data/app_exception.h"
#include "l10n/l10n.h"
#include "services/image_fetcher.h"
#include "state/repository_providers.h"
#include "state/root_providers.h"

#include <QBuffer>
#include <QCoro/QCoroFuture>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QPromise>
#include <QThreadPool>
#include <QtDebug>

#include <cmath>
#include <exception>
#include <utility>

namespace state {

namespace {

const QString imageKey = QStringLiteral("appearance.image.");
const QString versionKey = QStringLiteral("appearance.imagever.");
const QString pendingKey = QStringLiteral("appearance.imagepending");
const QString ownerKey = QStringLiteral("appearance.imagepending.owner.");
// Stands for a picture stored without a version key; sync looks for it to find pictures that were
// never marked for upload.
const QString localVersion = QStringLiteral("local");

QString pictureErrorText(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return QString::fromUtf8(e.what());
  } catch (...) {
    return QStringLiteral("unknown error");
  }
}

data::AppException notAPicture() { return data::AppException(l10n::tr("Некорректная картинка")); }

// Decoding stops at the first invalid character and gives nothing, so a damaged entry is dropped
// whole and not shown as a truncated picture.
std::optional<QByteArray> decodeBase64(const QString& text) {
  auto decoded =
      QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
  if (!decoded) return std::nullopt;
  return *decoded;
}

// The picture shrunk and encoded, or nothing when it is none. It says
// nothing in words, so it may run on any thread.
std::optional<QByteArray> shrunkBackground(const QByteArray& bytes) {
  QBuffer probe;
  probe.setData(bytes);
  QImageReader header(&probe);
  // Only the header: the stored size, before the orientation tag is applied.
  QSize size = header.size();
  if (!size.isValid()) {
    // A format that cannot tell its size without decoding.
    QBuffer whole;
    whole.setData(bytes);
    QImageReader reader(&whole);
    reader.setAutoTransform(false);
    const QImage image = reader.read();
    if (image.isNull()) return std::nullopt;
    size = image.size();
  }
  // The longer side decides: 4000x3000 gives 0.4 and becomes 1600x1200, while 800x600 gives 2 and
  // keeps its size, since only a factor below 1 shrinks.
  const double factor = double(kBackgroundMaxSide) / std::max(size.width(), size.height());
  QSize target = size;
  if (factor < 1) {
    target = QSize(static_cast<int>(std::lround(size.width() * factor)),
                   static_cast<int>(std::lround(size.height() * factor)));
    // Rounding can take the short side of a very thin picture to 0: 5000x1 gives 1600x0, which
    // becomes 1600x1 here.
    target = target.expandedTo(QSize(1, 1));
  }

  QBuffer buffer;
  buffer.setData(bytes);
  QImageReader reader(&buffer);
  // The target size is meant before the orientation is applied. A quarter turn only swaps the
  // sides, so the longer one still stays within the limit.
  reader.setAutoTransform(true);
  // Decoded at the target size (JPEG scales while decoding); Qt's allocation
  // limit stays in force for pictures that claim enormous sizes.
  if (target != size) reader.setScaledSize(target);
  QImage decoded = reader.read();
  if (decoded.isNull()) return std::nullopt;

  // JPEG has no transparency, so the picture is painted over a white image without an alpha
  // channel, and see-through parts turn white.
  QImage opaque(decoded.size(), QImage::Format_RGB32);
  opaque.fill(Qt::white);
  {
    // The inner block ends the painter before the image is handed to the writer.
    QPainter painter(&opaque);
    painter.drawImage(0, 0, decoded);
  }
  QByteArray out;
  QBuffer sink(&out);
  sink.open(QIODevice::WriteOnly);
  QImageWriter writer(&sink, "jpeg");
  writer.setQuality(kBackgroundJpegQuality);
  if (!writer.write(opaque)) return std::nullopt;
  return out;
}

}  // namespace

QByteArray compressBackground(const QByteArray& bytes) {
  std::optional<QByteArray> out = shrunkBackground(bytes);
  if (!out) throw notAPicture();
  return std::move(*out);
}

QCoro::Task<QByteArray> compressBackgroundOffThread(QByteArray bytes) {
  // QPromise can only be moved; sharing it lets the pool's task be copied and keeps the promise
  // alive until the worker has finished with it.
  auto promise = std::make_shared<QPromise<std::optional<QByteArray>>>();
  QFuture<std::optional<QByteArray>> future = promise->future();
  promise->start();
  // The worker sees only its own copy; what it cannot read it says as
  // nothing, and the refusal is made here, in the caller's language.
  QThreadPool::globalInstance()->start([promise, bytes = std::move(bytes)] {
    std::optional<QByteArray> out;
    // No exception may leave a pool thread. Any failure becomes an empty result, so the promise is
    // still finished and the waiting coroutine resumes.
    try {
      out = shrunkBackground(bytes);
    } catch (...) {
      out = std::nullopt;
    }
    promise->addResult(std::move(out));
    promise->finish();
  });
  std::optional<QByteArray> compressed = co_await future;
  if (!compressed) throw notAPicture();
  co_return std::move(*compressed);
}

QByteArray readPictureFile(const platform::PickedFile& file) {
  const auto tooLarge = [] {
    return data::AppException(l10n::tr(
        "Файл больше {n} МБ", {{"n", QString::number(kMaxPictureFileBytes / (1024 * 1024))}}));
  };
  // Both the size the dialog reported and the bytes it delivered are held to the limit, as either
  // may be the larger one. A file of exactly the limit passes.
  if (file.size > kMaxPictureFileBytes || file.bytes.size() > kMaxPictureFileBytes) {
    throw tooLarge();
  }
  if (!file.bytes.isEmpty()) return file.bytes;
  const QFileInfo info(file.path);
  // A missing file has size 0 and passes this check; it is refused when opening fails.
  if (info.size() > kMaxPictureFileBytes) throw tooLarge();
  QFile source(file.path);
  if (!source.open(QIODevice::ReadOnly)) throw notAPicture();
  // Read no more than the limit allows, should the file grow meanwhile.
  QByteArray bytes = source.read(kMaxPictureFileBytes + 1);
  if (bytes.size() > kMaxPictureFileBytes) throw tooLarge();
  return bytes;
}

// Rebuilds the map from the preferences store, area by area in the fixed list. An area without an
// entry, or with one that does not decode, is left out and does not affect the others. The store
// is kept in prefs_, which the other methods test to choose between stored and in-memory
// bookkeeping.
BackgroundPictures BackgroundImagesNotifier::build(platform::Ref& ref) {
  prefs_ = ref.watch(prefsProvider);
  BackgroundPictures pictures;
  if (!prefs_) return pictures;
  for (const BackgroundArea& entry : backgroundAreas) {
    const QString area = QString::fromLatin1(entry.key);
    const auto text = prefs_->getString(imageKey + area);
    if (!text) continue;
    const auto bytes = decodeBase64(*text);
    if (!bytes) continue;
    pictures[area] =
        BackgroundPicture{prefs_->getString(versionKey + area).value_or(localVersion), *bytes};
  }
  return pictures;
}

QStringList BackgroundImagesNotifier::pendingAreas() const {
  if (!prefs_) return memoryPending_;
  return prefs_->getStringList(pendingKey).value_or(QStringList());
}

void BackgroundImagesNotifier::setPending(const QStringList& areas) {
  if (!prefs_) {
    memoryPending_ = areas;
    return;
  }
  prefs_->setStringList(pendingKey, areas);
}

std::optional<QString> BackgroundImagesNotifier::pendingOwner(const QString& area) const {
  if (!prefs_) {
    const auto it = memoryOwners_.find(area);
    return it == memoryOwners_.end() ? std::nullopt : std::optional<QString>(it->second);
  }
  return prefs_->getString(ownerKey + area);
}

void BackgroundImagesNotifier::setOwner(const QString& area, const std::optional<QString>& user) {
  if (!prefs_) {
    if (user) {
      memoryOwners_[area] = *user;
    } else {
      memoryOwners_.erase(area);
    }
    return;
  }
  if (user) {
    prefs_->setString(ownerKey + area, *user);
  } else {
    prefs_->remove(ownerKey + area);
  }
}

// An area without an owner is open to whoever is signed in. One with an owner is someone else's
// for every other id, and also when user is empty, because a set owner never equals nothing.
bool BackgroundImagesNotifier::pendingForSomeoneElse(const QString& area,
                                                     const std::optional<QString>& user) const {
  const std::optional<QString> owner = pendingOwner(area);
  return owner && owner != user;
}

// Only the not-signed-in error becomes a null repository; other errors pass on to the caller.
std::shared_ptr<data::AccountRepository> BackgroundImagesNotifier::repository() const {
  try {
    return ref().read(accountRepositoryProvider);
  } catch (const NotSignedInError&) {
    return nullptr;
  }
}

std::optional<QString> BackgroundImagesNotifier::userId() const {
  const auto& value = ref().read(userIdProvider).value();
  return value ? *value : std::nullopt;
}

// Writes the same two keys that build reads, so the picture survives a rebuild, then publishes a
// changed copy of the map. It does not touch the pending list: store marks the area itself, and a
// downloaded picture must not be sent back.
QCoro::Task<void> BackgroundImagesNotifier::keep(QString area, QString version, QByteArray bytes) {
  if (prefs_) {
    prefs_->setString(imageKey + area, QString::fromLatin1(bytes.toBase64()));
    prefs_->setString(versionKey + area, version);
  }
  BackgroundPictures next = state();
  next[area] = BackgroundPicture{version, bytes};
  setState(std::move(next));
  co_return;
}

QCoro::Task<void> BackgroundImagesNotifier::store(QString area, QString version, QByteArray bytes) {
  auto work = [this, area = std::move(area), version = std::move(version),
               bytes = std::move(bytes)]() mutable -> platform::Work<void> {
    // The user is taken before the first wait, so the picture belongs to whoever was signed in
    // when the work began.
    const std::optional<QString> user = userId();
    co_await keep(area, version, bytes);
    QStringList pending = pendingAreas();
    if (!pending.contains(area)) pending.append(area);
    // The owner is written before the area is listed as pending, so a newly listed area already
    // has its owner. Without a user the old owner is removed, and the picture goes to whoever
    // syncs next.
    setOwner(area, user);
    setPending(pending);
    co_await upload();
  };
  return jobs_.call("backgrounds.store", std::move(work));
}

// Works in two passes: the first sends this user's pending pictures and notes what was sent, the
// second rebuilds the pending list from its present contents. A failed area is logged and stays
// pending, and the next one is still tried.
QCoro::Task<void> BackgroundImagesNotifier::upload() {
  return jobs_.call("backgrounds.upload", [this]() -> platform::Work<void> {
    const std::shared_ptr<data::AccountRepository> repo = repository();
    if (!repo) co_return;
    const std::optional<QString> user = userId();
    // What was sent (or has no picture any more), by area; what joined or
    // changed while this ran stays pending.
    std::map<QString, std::optional<QString>> done;
    for (const QString& area : pendingAreas()) {
      // Someone else's picture waits for them: neither sent here nor dropped.
      if (pendingForSomeoneElse(area, user)) continue;
      const auto picture = state().find(area);
      if (picture == state().end()) {
        done[area] = std::nullopt;
        continue;
      }
      // A copy, because a new state set during the wait would leave the iterator pointing into the
      // replaced map.
      const BackgroundPicture sent = picture->second;
      std::exception_ptr error;
      try {
        co_await repo->putSettingImage(area, sent.version, sent.bytes);
      } catch (...) {
        error = std::current_exception();
      }
      if (error) {
        qWarning().noquote() << QStringLiteral("Фон не отправлен: ") +
                                    l10n::russian(pictureErrorText(error));
        continue;
      }
      done[area] = sent.version;
    }
    QStringList pending;
    // The list is read afresh. If version "a" was sent and "b" was chosen meanwhile, the two
    // differ and the area stays pending for "b". An area without a picture has nothing on both
    // sides, which matches, so it is dropped.
    for (const QString& area : pendingAreas()) {
      const auto sent = done.find(area);
      const auto picture = state().find(area);
      const std::optional<QString> current =
          picture == state().end() ? std::nullopt : std::optional<QString>(picture->second.version);
      if (sent != done.end() && sent->second == current) {
        setOwner(area, std::nullopt);
      } else {
        pending.append(area);
      }
    }
    setPending(pending);
  });
}

QCoro::Task<void> BackgroundImagesNotifier::sync(std::map<QString, QString> versions) {
  auto work = [this, versions = std::move(versions)]() mutable -> platform::Work<void> {
    const std::shared_ptr<data::AccountRepository> repo = repository();
    if (!repo) co_return;
    const std::optional<QString> user = userId();

    QStringList pending = pendingAreas();
    bool grew = false;
    for (const auto& [area, version] : versions) {
      const auto picture = state().find(area);
      // Setting and device both say "local": the picture was kept without a version and is not yet
      // pending. It is queued under the current user so that the upload below sends it.
      if (version == localVersion && picture != state().end() &&
          picture->second.version == localVersion && !pending.contains(area)) {
        pending.append(area);
        setOwner(area, user);
        grew = true;
      }
    }
    if (grew) setPending(pending);

    // Uploading first shortens the pending list, as areas still on it are passed over by the
    // downloads.
    co_await upload();

    for (const auto& [area, version] : versions) {
      const auto picture = state().find(area);
      if (picture != state().end() && picture->second.version == version) continue;
      // The set is a member, so a download already under way for the area is seen here, even one
      // begun by another run.
      if (downloading_.contains(area)) continue;
      // A local picture the server does not have yet wins over the server's.
      if (pendingAreas().contains(area)) continue;
      downloading_.insert(area);
      try {
        const std::optional<data::SettingImage> answer = co_await repo->getSettingImage(area);
        // The server may hold a different version than the settings name; such an answer is
        // ignored and the device's picture stays.
        if (answer && answer->version == version) {
          // The server's bytes are judged off the interface's thread by the
          // pictures' one decoder before they are kept and painted.
          QCoro::Task<QImage> checking = services::ImageFetcher::decodeOffThread(
              answer->bytes, services::ImageFetcher::Limits().decodeBound);
          const QImage checked = co_await std::move(checking);
          // Caught just below, so an unreadable answer is logged like a failed request and the
          // remaining areas are still handled.
          if (checked.isNull()) throw notAPicture();
          co_await keep(area, answer->version, answer->bytes);
        }
      } catch (...) {
        qWarning().noquote() << QStringLiteral("Фон не загружен: ") +
                                    l10n::russian(pictureErrorText(std::current_exception()));
      }
      // Placed after the handler so the mark goes on success and failure alike; left behind, it
      // would block later downloads of the area.
      downloading_.erase(area);
    }
  };
  return jobs_.call("backgrounds.sync", std::move(work));
}

const platform::NotifierProvider<BackgroundImagesNotifier> backgroundImagesProvider =
    platform::notifierProvider<BackgroundImagesNotifier>(
        QStringLiteral("backgroundImagesProvider"));

}  // namespace state
