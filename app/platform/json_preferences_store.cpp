/*
 * Keeps settings as one JSON object in memory and mirrors it to a file. open() prepares the
 * folder, reads the file and passes the values to the constructor; from then on the getters read
 * memory alone. Setters and remove() change memory at once and go through scheduleSave(), which
 * queues a flush() for a later turn of the event loop. flush() writes the whole object; if that
 * fails the change stays marked as owed and a timer tries again.
 */
#include "platform/json_preferences_store.h"

#include "platform/atomic_file.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QStandardPaths>
#include <QTimer>
#include <QtDebug>

#include <algorithm>

namespace platform {

QString JsonPreferencesStore::defaultPath() {
  return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) +
         QStringLiteral("/preferences.json");
}

namespace {

// Never replaces an earlier copy: each may hold settings someone wants back.
QString moveAside(const QString& path) {
  // With "preferences.json" the first copy is "preferences.json.corrupt", the next
  // "preferences.json.corrupt.2", then ".3". The link check matters because exists() follows links
  // and reports false for one whose target is gone.
  QString target = path + QStringLiteral(".corrupt");
  for (int n = 2; QFileInfo::exists(target) || QFileInfo(target).isSymLink(); ++n) {
    target = path + QStringLiteral(".corrupt.%1").arg(n);
  }
  // An empty result means the rename failed and the file is still at its old path.
  return QFile::rename(path, target) ? target : QString();
}

}  // namespace

// Null comes back only when the folder cannot be made; an unreadable or damaged file still gives a
// store, an empty one. Without timers a failed write waits for the next change, quit or
// destruction.
std::unique_ptr<JsonPreferencesStore> JsonPreferencesStore::open(
    const QString& path, std::shared_ptr<TimerFactory> timers) {
  if (!makePrivateFolder(QFileInfo(path).absolutePath())) {
    qWarning().noquote() << "Настройки: не удалось создать папку для" << path;
    return nullptr;
  }
  // A write cut off by the end of the last run may have left its temporary
  // file beside this one.
  if (const int removed = removeLeftoverTemporaries(path))
    qInfo().noquote()
        << QStringLiteral("Настройки: удалены временные файлы прерванной записи: %1").arg(removed);
  QJsonObject values;
  bool writable = true;
  const QFileInfo info(path);
  // A missing file is a normal first run: empty values, no warning. A dangling link is not, and
  // fails at open() below.
  if (info.exists() || info.isSymLink()) {
    QFile file(path);
    QString problem;
    if (!file.open(QIODevice::ReadOnly)) {
      problem = file.errorString();
    } else {
      const QByteArray bytes = file.readAll();
      if (file.error() != QFileDevice::NoError) problem = file.errorString();
      file.close();
      QJsonParseError parseError{};
      const QJsonDocument document = QJsonDocument::fromJson(bytes, &parseError);
      // Valid JSON with another root, such as an array, counts as damaged too.
      if (problem.isEmpty() && parseError.error == QJsonParseError::NoError &&
          document.isObject()) {
        values = document.object();
      } else if (problem.isEmpty()) {
        problem = QStringLiteral("файл повреждён");
      }
    }
    if (!problem.isEmpty()) {
      // Keep the file for inspection (or for its owner to fix) instead of
      // overwriting it with the next write; the store starts empty.
      const QString aside = moveAside(path);
      // If the bad file is still in place, writing would destroy it, so this store then lives in
      // memory only.
      writable = !aside.isEmpty();
      qWarning().noquote()
          << QStringLiteral("Настройки: %1, начинаем с пустых настроек;").arg(problem)
          << (writable ? QStringLiteral("прежний файл сохранён как %1").arg(aside)
                       : QStringLiteral("прежний файл не удалось переименовать, настройки "
                                        "действуют до выхода"));
    }
  }
  return std::unique_ptr<JsonPreferencesStore>(
      new JsonPreferencesStore(path, std::move(values), writable, std::move(timers)));
}

JsonPreferencesStore::JsonPreferencesStore(QString path, QJsonObject values, bool writable,
                                           std::shared_ptr<TimerFactory> timers)
    : path_(std::move(path)),
      values_(std::move(values)),
      writable_(writable),
      guard_(std::make_unique<QObject>()),
      timers_(std::move(timers)) {
  if (timers_) {
    retryTimer_ = timers_->oneShot();
    retryTimer_->setCallback([this] { flush(); });
  }
  // A change made just before the application quits still reaches the file.
  if (QCoreApplication* app = QCoreApplication::instance())
    QObject::connect(app, &QCoreApplication::aboutToQuit, guard_.get(), [this] { flush(); });
}

JsonPreferencesStore::~JsonPreferencesStore() {
  // The last flush can fail and start the retry timer, so the timer is dropped after it.
  flush();
  retryTimer_.reset();
}

std::optional<QString> JsonPreferencesStore::getString(const QString& key) const {
  const QJsonValue value = values_.value(key);
  if (!value.isString()) return std::nullopt;
  return value.toString();
}

std::optional<QStringList> JsonPreferencesStore::getStringList(const QString& key) const {
  const QJsonValue value = values_.value(key);
  if (!value.isArray()) return std::nullopt;
  QStringList list;
  for (const QJsonValue& item : value.toArray()) {
    // One item of another type rejects the whole list rather than returning part of it.
    if (!item.isString()) return std::nullopt;
    list.append(item.toString());
  }
  return list;
}

std::optional<qint64> JsonPreferencesStore::getInt(const QString& key) const {
  const QJsonValue value = values_.value(key);
  // JSON has a single number type, so isDouble() holds for whole numbers too.
  if (!value.isDouble()) return std::nullopt;
  return value.toInteger();
}

std::optional<bool> JsonPreferencesStore::getBool(const QString& key) const {
  const QJsonValue value = values_.value(key);
  if (!value.isBool()) return std::nullopt;
  return value.toBool();
}

void JsonPreferencesStore::setString(const QString& key, const QString& value) { set(key, value); }

void JsonPreferencesStore::setStringList(const QString& key, const QStringList& value) {
  set(key, QJsonArray::fromStringList(value));
}

void JsonPreferencesStore::setInt(const QString& key, qint64 value) { set(key, QJsonValue(value)); }

void JsonPreferencesStore::setBool(const QString& key, bool value) { set(key, value); }

void JsonPreferencesStore::remove(const QString& key) {
  if (!values_.contains(key)) return;
  values_.remove(key);
  scheduleSave();
}

QStringList JsonPreferencesStore::keys(const QString& prefix) const {
  QStringList result;
  for (auto it = values_.begin(); it != values_.end(); ++it) {
    if (it.key().startsWith(prefix)) result.append(it.key());
  }
  return result;
}

void JsonPreferencesStore::set(const QString& key, const QJsonValue& value) {
  values_.insert(key, value);
  scheduleSave();
}

void JsonPreferencesStore::scheduleSave() {
  // dirty_ stays false here, so flush() has nothing to do.
  if (!writable_) return;
  dirty_ = true;
  // Three setters called in one turn queue one flush(), which writes all three changes.
  if (scheduled_) return;
  scheduled_ = true;
  QTimer::singleShot(0, guard_.get(), [this] {
    scheduled_ = false;
    flush();
  });
}

bool JsonPreferencesStore::flush() {
  // True means nothing is owed, which includes a store that may not write.
  if (!dirty_ || !writable_) return true;
  QString error;
  if (!writeFileAtomically(path_, QJsonDocument(values_).toJson(QJsonDocument::Compact), &error)) {
    // Still owed: the file keeps the state before, the next try writes
    // everything.
    qWarning().noquote() << "Настройки: не удалось записать файл:" << error;
    // A flush() that fails while a retry is pending neither postpones it nor doubles the delay
    // again.
    if (retryTimer_ && !retryTimer_->isActive()) {
      retryTimer_->start(retryMs_);
      retryMs_ = std::min(retryMs_ * 2, kLongestRetryMs);
    }
    return false;
  }
  dirty_ = false;
  // The next failure starts again from the shortest delay, and a pending retry is pointless since
  // everything was just written.
  retryMs_ = kFirstRetryMs;
  if (retryTimer_) retryTimer_->stop();
  return true;
}

}  // namespace platform
