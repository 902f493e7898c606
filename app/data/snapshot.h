#pragma once
// The offline snapshot: one file per user with the raw rows of every table,
// the sync cursor, the server's settings and the stamps of rows that still
// have queued changes, so the app starts with the user's data at once and
// works offline. Saving is debounced (a burst of changes gives one write one
// second after the last), and once the user's data is forgotten nothing
// writes the file again. A save the disk refuses leaves the file as it was
// and stays due: it is tried again on a timer that waits longer while the
// saves keep failing, at the next change and at dispose().

#include "data/local_store.h"
#include "data/table_cache.h"
#include "platform/clock.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace data {

class Outbox;

// What a snapshot holds besides the tables.
struct SnapshotMeta {
  std::optional<QString> cursor;
  // The settings map: written only when known (hasSettings), as null when
  // the server holds none. On reading, hasSettings tells whether the key was
  // there at all (null reads as known but absent).
  bool hasSettings = false;
  std::optional<Json> settings;
  // Row key ("<table>:<id>") to the server's "updated_at".
  std::map<QString, QString> stamps;
};

// The file's text: {"v": 1, "cursor", "settings"?, "tables", "stamps"}, the
// tables in the given order, each the list of its raw rows.
QByteArray encodeSnapshot(const SnapshotMeta& meta,
                          const std::vector<const TableCacheBase*>& tables);

// Reads a snapshot into the tables: each is cleared and filled, nothing is
// published. Returns nullopt (tables untouched) for a snapshot of another
// version. Throws std::exception on text that is not a usable snapshot; the
// tables then keep what was read before the failure. `mapping`, when given,
// is the mapped file `text` views: the tables then keep their rows' texts
// in it.
std::optional<SnapshotMeta> decodeSnapshot(const QByteArray& text,
                                           const std::vector<TableCacheBase*>& tables,
                                           const platform::MappedFilePtr& mapping = {});

// The start-up restore: the outbox first, then the snapshot.
struct RestoreResult {
  // True when the tables were filled and published (a usable snapshot or a
  // non-empty outbox); false leaves them unloaded for the first pull.
  bool published = false;
  // The snapshot's contents, when one was read.
  std::optional<SnapshotMeta> meta;
};

class SnapshotStore {
 public:
  // Builds the snapshot's text from the current state; called at the moment
  // of the save, so later changes never leak into a write.
  using Builder = std::function<QByteArray()>;

  static constexpr qint64 kDebounceMs = 1000;
  static constexpr qint64 kStaleAfterSecs = 600;
  static constexpr qint64 kFirstRetryMs = 2'000;
  static constexpr qint64 kLongestRetryMs = 60'000;

  SnapshotStore(LocalStore& store, QString userId, const platform::Clock& clock,
                platform::TimerFactory& timers, Builder builder);
  ~SnapshotStore();

  static QString keyFor(const QString& userId) { return QStringLiteral("snapshot.") + userId; }
  QString key() const { return key_; }

  // Loads the outbox, then the snapshot into the tables; when either gave
  // data, lays the queued changes over the tables (applyQueued) and
  // publishes every table once. Failures are logged, never thrown; a
  // snapshot that cannot be read (truncated, empty, not JSON, unreadable)
  // counts as none: the tables start empty and the file is moved aside.
  RestoreResult restore(Outbox& outbox, const std::vector<TableCacheBase*>& tables,
                        const std::function<void()>& applyQueued);

  // Asks for a save within a second; every call starts the second again.
  void scheduleSave();
  // Writes now when a save is due (the app is hidden or paused).
  void saveNow();
  // For a pull that changed nothing: asks for a save only when the last one
  // is older than ten minutes, so the stored cursor never lags far behind.
  void scheduleIfStale();
  // Stops all saving for good and deletes the file.
  void forget();
  // Starts a due save and stops the timer; nothing is saved afterwards.
  void dispose();

  bool dirty() const { return dirty_; }
  // Why the last save failed; empty once one succeeded (and while none
  // failed). The callback is told every change of it.
  QString writeError() const { return writeError_; }
  void setWriteErrorCallback(std::function<void()> callback) {
    writeErrorChanged_ = std::move(callback);
  }
  bool forgotten() const { return forgotten_; }
  QDateTime lastSaveTime() const { return lastSave_; }

 private:
  // Moves an unreadable file aside; when that fails, nothing is written
  // over it for the rest of the run.
  void keepAside(const QString& problem);
  void setWriteError(const QString& error);

  LocalStore& store_;
  QString key_;
  const platform::Clock& clock_;
  std::unique_ptr<platform::Timer> timer_;
  Builder builder_;
  bool dirty_ = false;
  bool forgotten_ = false;
  bool blocked_ = false;
  bool disposed_ = false;
  QDateTime lastSave_;
  qint64 retryMs_ = kFirstRetryMs;
  QString writeError_;
  std::function<void()> writeErrorChanged_;
};

}  // namespace data
