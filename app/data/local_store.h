#pragma once
// A small key-to-text store for the per-user offline files (the snapshot and
// the outbox). Every write replaces the whole value atomically, so a reader
// never sees half of one; a value that cannot be read is reported as a
// failure, never as "missing", so callers can refuse to overwrite it.

#include "platform/mapped_file.h"

#include <QByteArray>
#include <QString>

#include <map>
#include <memory>
#include <optional>

namespace data {

struct LocalRead {
  // Absent when nothing is stored under the key, or when reading failed.
  std::optional<QByteArray> text;
  // Empty unless reading failed (the value exists but could not be read).
  QString error;
  // Set when `text` is no copy but a view of the file mapped into memory
  // (QByteArray::fromRawData): the view is valid while the mapping is held.
  platform::MappedFilePtr mapping;

  bool failed() const { return !error.isEmpty(); }
};

class LocalStore {
 public:
  virtual ~LocalStore() = default;

  virtual LocalRead read(const QString& key) = 0;
  // The same for a value that may be large and is read once, whose text the
  // caller may keep: a store of files maps a large one instead of copying
  // it. Values are replaced whole, never rewritten in place, so a mapped
  // value stays as it was read.
  virtual LocalRead readMapped(const QString& key) { return read(key); }
  // Returns false (with a reason in *error when given) when the value could
  // not be stored; the previous value is then intact.
  virtual bool write(const QString& key, const QByteArray& text, QString* error = nullptr) = 0;
  // Adds text at the end of the value (creating it when missing), on disk
  // before it returns. A failure may leave part of the text behind: readers
  // of an appended value must cope with a cut-off end.
  virtual bool append(const QString& key, const QByteArray& text, QString* error = nullptr) = 0;
  // Removing a key that holds nothing is not an error.
  virtual bool remove(const QString& key, QString* error = nullptr) = 0;
  // Keeps an unreadable value out of the way under a new name, so that the
  // key can be written again without destroying it. Returns the name it was
  // kept under, or an empty text when that failed.
  virtual QString moveAside(const QString& key, QString* error = nullptr) = 0;
};

// One JSON file per key in <appSupportDir>/offline. The folder is created
// with its parents on first use.
class FileStore final : public LocalStore {
 public:
  explicit FileStore(QString appSupportDir);

  // Files of a megabyte or more are mapped by readMapped.
  static constexpr qint64 kMappedFrom = qint64(1) << 20;

  LocalRead read(const QString& key) override;
  LocalRead readMapped(const QString& key) override;
  bool write(const QString& key, const QByteArray& text, QString* error = nullptr) override;
  bool append(const QString& key, const QByteArray& text, QString* error = nullptr) override;
  bool remove(const QString& key, QString* error = nullptr) override;
  QString moveAside(const QString& key, QString* error = nullptr) override;

  QString folder() const { return folder_; }
  // Removes what replacements of this store's files left in its folder when
  // the process ended between writing and renaming (see
  // platform::removeLeftoverTemporaries); nothing of another form.
  void removeLeftovers();
  // <folder>/<encoded key>.json
  QString pathFor(const QString& key) const;

  // Percent-encodes every character outside [A-Za-z0-9-._~] (as UTF-8), so a
  // key is always a legal, single-component file name on every platform.
  static QString encodeKey(const QString& key);

 private:
  bool ensureFolder(QString* error);

  QString folder_;
  bool folderReady_ = false;
};

// Keeps values in memory (demo mode and tests); a failure can be injected
// for the next operations to show how callers cope.
class MemoryLocalStore final : public LocalStore {
 public:
  LocalRead read(const QString& key) override;
  bool write(const QString& key, const QByteArray& text, QString* error = nullptr) override;
  bool append(const QString& key, const QByteArray& text, QString* error = nullptr) override;
  bool remove(const QString& key, QString* error = nullptr) override;
  QString moveAside(const QString& key, QString* error = nullptr) override;

  std::map<QString, QByteArray> values;
  bool failReads = false;
  bool failWrites = false;
  bool failMoves = false;
  int writes = 0;  // writes and appends
};

// The store of this platform under the per-user application-support folder,
// cleared of what interrupted writes left there.
std::unique_ptr<LocalStore> createLocalStore(const QString& appSupportDir);

}  // namespace data
