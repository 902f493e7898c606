#pragma once
// The persisted queue of the user's changes to tasks, notes and events that
// the server has not accepted yet. Every change is on disk before add()
// returns; operations are sent one at a time in queue order, a failure that
// may pass is retried later and one the server refuses is given up together
// with the later changes of the same row.
//
// On disk the queue is the last full copy (a JSON list of operations) and,
// beside it, a journal of what changed since (one JSON record a line: an
// operation put in its place by seq, or the seqs that left). A change costs
// one appended line; the two are folded into a new full copy once the journal
// outgrows it, so an edit costs the same at any length of queue. Loading
// replays the journal over the copy; a cut-off last line is a change whose
// add() never returned.
//
// A write the disk refuses (full, read-only, over a size limit) leaves the
// files as they were; the queue is then owed to the disk: it is written in
// full again on a timer that waits longer while the writes keep failing, at
// the next change and at dispose(). Until one gets through, writeError() says
// why the changes live in memory only.
//
// The queue knows nothing of HTTP: it sends through a function that reports
// how an operation failed (SendError), so it can be driven alone in tests and
// by the REST client in the app.

#include "data/app_exception.h"
#include "data/local_store.h"
#include "platform/async.h"
#include "platform/clock.h"
#include "platform/stream.h"

#include <nlohmann/json.hpp>

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>

#include <qcoro/qcorotask.h>

#include <coroutine>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace data {

using Json = nlohmann::ordered_json;

enum class OpKind { Insert, Update, Delete };

QString opKindName(OpKind kind);
std::optional<OpKind> opKindFromName(const QString& name);

struct OutboxOp {
  qint64 seq = 0;
  QString table;  // "tasks", "notes" or "events"
  QString rowId;
  OpKind kind = OpKind::Insert;
  Json data = Json::object();  // the changed fields; empty for a delete
  QString at;                  // time of the local change, UTC ISO-8601
  // The server's "updated_at" of the row as the client knew it, if any.
  std::optional<QString> base;
  // For an update: the values its fields had here before the change (a
  // field missing had none known). When the server's row is newer than the
  // base, only a field whose server value differs from this one was changed
  // elsewhere too. Files of older versions have none.
  Json before = Json::object();
  int attempts = 0;
  // Sent at least once without a verdict (a crash or a lost answer came
  // first): the server may hold it already, so it is neither merged into nor
  // removed by a later delete. Stored with the queue, so a restart keeps it.
  bool sent = false;

  // Operations on the same row share the key "<table>:<row id>".
  QString key() const { return table + QLatin1Char(':') + rowId; }

  Json toJson() const;
  // Throws std::runtime_error when a required key is missing or mistyped.
  static OutboxOp fromJson(const Json& json);

  friend bool operator==(const OutboxOp&, const OutboxOp&) = default;
};

// How sending one operation failed.
struct SendError {
  enum class Kind {
    // The server could not be reached (transport failure, timeout, 502-504):
    // the operation waits for the next drain and no attempt is counted.
    Network,
    // The session ended (401). Not the server's verdict on the change: it
    // stays queued, uncounted, for when the user signs in again.
    Unauthorized,
    // Any other failure: a status of 500 and above, 429 or none is retried
    // up to the attempt limit; every other status rejects at once.
    Failed,
  };
  Kind kind = Kind::Failed;
  std::optional<int> status;
  // Why, for the user and for whoever waits on the change (a refusal because
  // another device changed the record).
  ErrorReason reason;
};

class Outbox : public QObject {
  Q_OBJECT

 public:
  static constexpr int kAttemptLimit = 5;
  // The journal is folded into a new full copy once it is larger than the
  // copy and than this.
  static constexpr qint64 kMinJournalBytes = 64 * 1024;
  // A write that failed is tried again after this, then after twice as
  // long each time, up to the longest wait.
  static constexpr qint64 kFirstRetryMs = 2'000;
  static constexpr qint64 kLongestRetryMs = 60'000;

  // Performs one operation; nullopt on success.
  using SendFunction = std::function<QCoro::Task<std::optional<SendError>>(OutboxOp)>;
  // Told about an operation that was given up (after it left the queue).
  using RejectFunction = std::function<void(const OutboxOp&, const SendError&)>;

  // The queue lives under storeKey ("outbox.<user id>") in store, its journal
  // under journalKey(storeKey). Without timers a failed write is tried again
  // only at the next change and at dispose().
  Outbox(LocalStore& store, QString storeKey, QObject* parent = nullptr);
  Outbox(LocalStore& store, QString storeKey, platform::TimerFactory& timers,
         QObject* parent = nullptr);
  ~Outbox() override;

  static QString journalKey(const QString& storeKey) {
    return storeKey + QStringLiteral(".journal");
  }

  // Reads the stored queue. A file that cannot be read or decoded is moved
  // aside (never overwritten later) and the queue starts empty.
  void load();
  // How many operations the files under storeKey hold, read without touching
  // them (0 when they cannot be read).
  static int storedLength(LocalStore& store, const QString& storeKey);

  // Queues a change and stores the queue before returning. Returns the
  // operation that now carries the change (a new one, or the last one merged
  // into), or nullopt when nothing needed queuing (an unsent insert deleted).
  // before: for an update, the values its fields had before the change; a
  // merge keeps the earliest value of each field.
  std::optional<OutboxOp> add(const QDateTime& at, std::optional<QString> base, Json data,
                              OpKind kind, const QString& rowId, const QString& table,
                              Json before = Json::object());

  // Puts a changed copy of a queued operation (same seq, same row) in its
  // place, e.g. a new base once an earlier change of the row was accepted,
  // and stores it. False when no such operation is queued.
  bool replace(const OutboxOp& op);

  bool hasPending(const QString& key) const;
  std::vector<OutboxOp> ops() const;
  int length() const { return static_cast<int>(queue_.size()); }
  bool isEmpty() const { return queue_.empty(); }
  std::optional<qint64> inFlight() const { return inFlight_; }
  qint64 nextSeq() const { return nextSeq_; }

  // Completes when the operation leaves the queue: with nullopt when it was
  // sent, merged away, dropped or cleared, with the error when it was
  // rejected. At once for an operation no longer queued.
  QCoro::Task<std::optional<SendError>> whenDone(qint64 seq);

  // Sends the queue, one operation at a time. A call during a drain joins it
  // and makes it go round once more. Returns whether anything was sent.
  QCoro::Task<bool> drain(SendFunction send, RejectFunction reject);

  // Removes every queued operation that passes the test, except the one in
  // flight. Returns how many were removed.
  int drop(const std::function<bool(const OutboxOp&)>& test);
  // Moves queued operations (by seq) onto a newer base stamp, when the
  // server's row is known to hold this device's own earlier change; stores
  // the queue when anything changed. Returns how many were moved.
  int rebase(const std::map<qint64, QString>& bases);
  // Removes everything, the operation in flight too, and deletes the file.
  void clear();
  // Writes the current queue as a new full copy and empties the journal (an
  // empty queue deletes both files).
  void save();
  // Writes the queue when a write of it is still owed, then closes the
  // streams; the queue announces nothing more.
  void dispose();

  // Why the last write of the queue failed; empty once one succeeded (and
  // while none failed). The stream tells every change of it.
  QString writeError() const { return writeError_; }
  platform::Stream<QString> writeErrorStream() const { return writeErrors_.stream(); }

  // The queue's length after every add, removal, send, rejection, load and
  // clear (the operation in flight counts). Replays nothing.
  platform::Stream<int> lengthStream() const { return length_.stream(); }

 private:
  class Waiter;

  QCoro::Task<bool> runDrain(SendFunction send, RejectFunction reject);
  QCoro::Task<bool> sendingPass(const SendFunction& send, const RejectFunction& reject);
  void announce();
  void finish(qint64 seq, std::optional<SendError> error = std::nullopt);
  void insert(OutboxOp op);
  void remove(qint64 seq);
  // Whether the server may already hold the operation (see OutboxOp::sent).
  bool mayBeStored(qint64 seq) const;
  // Stores a change: the journal lines that describe it, or a full copy when
  // one is due. Failures are logged; the next change then writes in full.
  void persist(const std::string& lines);
  // Returns whether the files now hold the queue.
  bool writeFull();
  bool removeFiles();
  // A write failed: the queue is owed to the disk and a retry is set.
  void owe(const QString& error);
  // The files hold the queue again.
  void paid();
  static std::string putLine(const OutboxOp& op);
  static std::string removedLine(const std::vector<qint64>& seqs);

  LocalStore& store_;
  QString storeKey_;
  QString journalKey_;
  // In queue order, which is seq order.
  std::map<qint64, OutboxOp> queue_;
  QHash<QString, std::set<qint64>> byKey_;
  // What is on disk: whether a full copy exists, its size and the journal's.
  bool fullStored_ = false;
  bool needsFull_ = false;
  qint64 fullBytes_ = 0;
  qint64 journalBytes_ = 0;
  std::map<qint64, std::shared_ptr<Waiter>> waiters_;
  std::optional<qint64> inFlight_;
  qint64 nextSeq_ = 0;
  // Set when an unreadable file could not be moved aside: writing would
  // destroy it, so the queue then lives in memory only.
  bool persistBlocked_ = false;
  bool disposed_ = false;
  std::unique_ptr<platform::Timer> retryTimer_;
  qint64 retryMs_ = kFirstRetryMs;
  QString writeError_;
  // A drain asked for while one runs makes the running one go round again.
  bool again_ = false;
  platform::SingleFlight<bool> drainFlight_;
  platform::EventStreamController<int> length_;
  platform::EventStreamController<QString> writeErrors_;
};

}  // namespace data
