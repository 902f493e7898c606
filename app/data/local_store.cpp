/*
 * Keeps text values under string keys, either as one file per key in a folder or in a map in
 * memory. In the file store, a key is percent-encoded into a path; reads either copy the file into
 * a buffer with spare room or map it, and writes and appends first make sure the folder exists. A
 * value that is missing comes back as an absent text with no error, while one that could not be
 * read carries an error, and callers rely on that difference. Read failures are also logged here;
 * the other operations hand their reason to the caller through an optional pointer.
 */
#include "data/local_store.h"

#include "platform/atomic_file.h"
#include "platform/heap_pages.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace data {

namespace {

void logStoreFailure(const QString& what) { qWarning().noquote() << "Офлайн-хранилище: " + what; }

// The snapshot's reader reads a little past the end of the text; with the
// room left here it parses the file in place instead of copying it.
constexpr qint64 kReadRoom = 64;

}  // namespace

// cleanPath collapses doubled separators, so "/a/" and "/a" both give the folder "/a/offline".
FileStore::FileStore(QString appSupportDir)
    : folder_(QDir::cleanPath(std::move(appSupportDir) + QStringLiteral("/offline"))) {}

QString FileStore::encodeKey(const QString& key) {
  // Qt leaves exactly the URI-unreserved set alone when no extra characters
  // are named, unlike URI-component encoding, which keeps "*", "'", "(" etc.
  return QString::fromLatin1(key.toUtf8().toPercentEncoding());
}

// Encoding turns a separator inside a key into plain characters: "a/b" becomes "a%2Fb.json", so a
// key cannot lead out of the folder.
QString FileStore::pathFor(const QString& key) const {
  return folder_ + QLatin1Char('/') + encodeKey(key) + QStringLiteral(".json");
}

// Only success is remembered. After a failure the next write or append tries to create the folder
// again.
bool FileStore::ensureFolder(QString* error) {
  if (folderReady_) return true;
  if (!platform::makePrivateFolder(folder_)) {
    if (error) *error = QStringLiteral("cannot create folder %1").arg(folder_);
    return false;
  }
  folderReady_ = true;
  return true;
}

LocalRead FileStore::read(const QString& key) {
  LocalRead result;
  const QString path = pathFor(key);
  if (!QFileInfo::exists(path)) return result;
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    result.error = QStringLiteral("%1: %2").arg(path, file.errorString());
    logStoreFailure(result.error);
    return result;
  }
  QByteArray bytes;
  const qint64 expected = file.size();
  if (expected > 0) {
    // Reserving before resizing leaves the extra room as free capacity behind the data, which is
    // where the snapshot's parser looks for its padding.
    bytes.reserve(expected + kReadRoom);
    bytes.resize(expected);
    platform::adviseHugePages(bytes.data(), static_cast<std::size_t>(expected));
    const qint64 got = file.read(bytes.data(), expected);
    // A short read cuts the buffer to the bytes that arrived, so its unfilled tail never passes
    // for content. A failed read gives -1 and so an empty buffer; the error check below then
    // reports it.
    bytes.resize(got < 0 ? 0 : got);
  }
  // A file that grew meanwhile, or one whose size is not known up front.
  if (file.error() == QFileDevice::NoError && !file.atEnd()) bytes += file.readAll();
  if (file.error() != QFileDevice::NoError) {
    result.error = QStringLiteral("%1: %2").arg(path, file.errorString());
    logStoreFailure(result.error);
    return result;
  }
  result.text = std::move(bytes);
  return result;
}

LocalRead FileStore::readMapped(const QString& key) {
  const QString path = pathFor(key);
  // A missing file has size 0 here, so it falls through to read and comes back as absent.
  if (QFileInfo(path).size() >= kMappedFrom) {
    // Every write renames a new file over the old one, so the mapped file
    // never changes while it is held.
    if (platform::MappedFilePtr mapping = platform::MappedFile::map(path, kReadRoom)) {
      LocalRead result;
      result.text =
          QByteArray::fromRawData(mapping->data(), static_cast<qsizetype>(mapping->size()));
      // The byte array does not own its bytes, so the mapping travels in the same result. Copies
      // of the text still point into it and must not outlive it.
      result.mapping = std::move(mapping);
      return result;
    }
  }
  // Small, or not mappable: read, with read's own failures.
  return read(key);
}

// The folder check comes first and stops the write when it fails, so the reason reported is that
// of the step that failed.
bool FileStore::write(const QString& key, const QByteArray& text, QString* error) {
  QString reason;
  if (!ensureFolder(&reason) || !platform::writeFileAtomically(pathFor(key), text, &reason)) {
    if (error) *error = reason;
    return false;
  }
  return true;
}

bool FileStore::append(const QString& key, const QByteArray& text, QString* error) {
  QString reason;
  if (!ensureFolder(&reason) || !platform::appendToFile(pathFor(key), text, &reason)) {
    if (error) *error = reason;
    return false;
  }
  return true;
}

bool FileStore::remove(const QString& key, QString* error) {
  const QString path = pathFor(key);
  if (!QFileInfo::exists(path)) return true;
  QFile file(path);
  if (!file.remove()) {
    if (error) *error = QStringLiteral("%1: %2").arg(path, file.errorString());
    return false;
  }
  return true;
}

QString FileStore::moveAside(const QString& key, QString* error) {
  const QString path = pathFor(key);
  // Never replace an earlier file kept aside: each one may hold the only copy
  // of someone's unsent changes.
  QString target = path + QStringLiteral(".bad");
  // For "k.json" the names tried are "k.json.bad", "k.json.bad.2", "k.json.bad.3" and so on, until
  // one is free.
  for (int n = 2; QFileInfo::exists(target); ++n) {
    target = path + QStringLiteral(".bad.%1").arg(n);
  }
  if (!QFile::rename(path, target)) {
    if (error) *error = QStringLiteral("cannot rename %1 to %2").arg(path, target);
    return {};
  }
  return target;
}

LocalRead MemoryLocalStore::read(const QString& key) {
  LocalRead result;
  auto found = values.find(key);
  if (found == values.end()) return result;
  // Checked after the lookup, so a missing key stays absent even while read failures are injected.
  if (failReads) {
    result.error = QStringLiteral("read failure injected");
    return result;
  }
  result.text = found->second;
  return result;
}

bool MemoryLocalStore::write(const QString& key, const QByteArray& text, QString* error) {
  if (failWrites) {
    if (error) *error = QStringLiteral("write failure injected");
    return false;
  }
  ++writes;
  values[key] = text;
  return true;
}

bool MemoryLocalStore::append(const QString& key, const QByteArray& text, QString* error) {
  if (failWrites) {
    if (error) *error = QStringLiteral("write failure injected");
    return false;
  }
  ++writes;
  values[key].append(text);
  return true;
}

bool MemoryLocalStore::remove(const QString& key, QString* error) {
  if (failWrites) {
    if (error) *error = QStringLiteral("write failure injected");
    return false;
  }
  values.erase(key);
  return true;
}

QString MemoryLocalStore::moveAside(const QString& key, QString* error) {
  auto found = values.find(key);
  if (failMoves || found == values.end()) {
    if (error) *error = QStringLiteral("move failure");
    return {};
  }
  QString target = key + QStringLiteral(".bad");
  for (int n = 2; values.count(target); ++n) target = key + QStringLiteral(".bad.%1").arg(n);
  values[target] = found->second;
  // Adding an entry to a std::map leaves its iterators valid, so the old entry can still be erased
  // through the one found earlier.
  values.erase(found);
  return target;
}

void FileStore::removeLeftovers() {
  // Every file of the store is "<encoded key>.json".
  const int removed = platform::removeLeftoverTemporaries(folder_, [](const QString& target) {
    // The size check refuses a bare ".json". The rest must hold only characters that encodeKey can
    // produce: "a%2Fb.json" passes, "my file.json" does not because of its space.
    if (!target.endsWith(QLatin1String(".json")) || target.size() == 5) return false;
    return std::all_of(target.begin(), target.end() - 5, [](QChar c) {
      return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') ||
             c == u'-' || c == u'.' || c == u'_' || c == u'~' || c == u'%';
    });
  });
  if (removed > 0)
    qInfo().noquote() << QStringLiteral(
                             "Офлайн-хранилище: удалены временные файлы прерванной "
                             "записи: %1")
                             .arg(removed);
}

std::unique_ptr<LocalStore> createLocalStore(const QString& appSupportDir) {
  auto store = std::make_unique<FileStore>(appSupportDir);
  // Done before the store is handed out, so no write made through it can be under way yet.
  store->removeLeftovers();
  return store;
}

}  // namespace data
