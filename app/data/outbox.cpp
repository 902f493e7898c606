#include "data/outbox.h"

#include "models/json.h"

#include <QDebug>
#include <QTimer>

#include <algorithm>
#include <stdexcept>

namespace data {

namespace {

const char* const kKindNames[] = {"insert", "update", "delete"};

QString isoUtc(const QDateTime& at) { return at.toUTC().toString(Qt::ISODateWithMs); }

const Json& requireKey(const Json& json, const char* key) {
  auto found = json.find(key);
  if (found == json.end()) throw std::runtime_error(std::string("missing \"") + key + "\"");
  return *found;
}

QString requireText(const Json& json, const char* key) {
  const Json& value = requireKey(json, key);
  if (!value.is_string()) throw std::runtime_error(std::string("\"") + key + "\" is not text");
  return QString::fromStdString(value.get<std::string>());
}

}  // namespace

QString opKindName(OpKind kind) { return QString::fromLatin1(kKindNames[static_cast<int>(kind)]); }

std::optional<OpKind> opKindFromName(const QString& name) {
  for (int i = 0; i < 3; ++i) {
    if (name == QLatin1String(kKindNames[i])) return static_cast<OpKind>(i);
  }
  return std::nullopt;
}

Json OutboxOp::toJson() const {
  Json json = Json::object();
  json["seq"] = seq;
  json["table"] = table.toStdString();
  json["row_id"] = rowId.toStdString();
  json["kind"] = kKindNames[static_cast<int>(kind)];
  json["data"] = data;
  json["at"] = at.toStdString();
  json["base"] = base ? Json(base->toStdString()) : Json(nullptr);
  json["attempts"] = attempts;
  // Left out while empty, so a queue of older versions reads and writes as
  // before.
  if (kind == OpKind::Update && !before.empty()) json["before"] = before;
  // Left out while false, so the files of a queue that never lost an answer
  // read as before.
  if (sent) json["sent"] = true;
  return json;
}

OutboxOp OutboxOp::fromJson(const Json& json) {
  if (!json.is_object()) throw std::runtime_error("operation is not an object");
  OutboxOp op;
  const Json& seq = requireKey(json, "seq");
  if (!seq.is_number_integer()) throw std::runtime_error("\"seq\" is not an integer");
  op.seq = seq.get<qint64>();
  op.table = requireText(json, "table");
  op.rowId = requireText(json, "row_id");
  const QString kind = requireText(json, "kind");
  const auto parsedKind = opKindFromName(kind);
  if (!parsedKind) throw std::runtime_error("unknown \"kind\" " + kind.toStdString());
  op.kind = *parsedKind;
  const Json& data = requireKey(json, "data");
  if (!data.is_object()) throw std::runtime_error("\"data\" is not an object");
  op.data = data;
  op.at = requireText(json, "at");
  if (auto base = json.find("base"); base != json.end() && !base->is_null()) {
    if (!base->is_string()) throw std::runtime_error("\"base\" is not text");
    op.base = QString::fromStdString(base->get<std::string>());
  }
  if (auto attempts = json.find("attempts"); attempts != json.end() && !attempts->is_null()) {
    if (!attempts->is_number()) throw std::runtime_error("\"attempts\" is not a number");
    // The file is outside input: any count past the limit means the same, and
    // a huge one must not overflow on its way to an int.
    op.attempts = static_cast<int>(
        std::clamp<int64_t>(models::parseInt(*attempts), 0, Outbox::kAttemptLimit));
  }
  if (auto before = json.find("before"); before != json.end() && !before->is_null()) {
    if (!before->is_object()) throw std::runtime_error("\"before\" is not an object");
    op.before = *before;
  }
  if (auto sent = json.find("sent"); sent != json.end() && !sent->is_null()) {
    if (!sent->is_boolean()) throw std::runtime_error("\"sent\" is not a boolean");
    op.sent = sent->get<bool>();
  }
  return op;
}

// A one-shot completion that coroutines can await. Waiting coroutines are
// resumed on a later turn of the event loop, never inside the caller that
// completes it, so the queue's state is settled when they look at it.
class Outbox::Waiter {
 public:
  class Awaiter {
   public:
    explicit Awaiter(std::shared_ptr<Waiter> waiter) : waiter_(std::move(waiter)) {}
    Awaiter(Awaiter&&) = default;
    ~Awaiter() {
      // A frame destroyed while waiting leaves the list.
      if (waiter_) std::erase(waiter_->awaiters_, this);
    }
    bool await_ready() const noexcept { return waiter_->done_; }
    void await_suspend(std::coroutine_handle<> handle) {
      handle_ = handle;
      waiter_->awaiters_.push_back(this);
    }
    std::optional<SendError> await_resume() const { return waiter_->error_; }

   private:
    friend class Waiter;
    std::shared_ptr<Waiter> waiter_;
    std::coroutine_handle<> handle_;
    std::unique_ptr<QObject> guard_;  // the queued resumption dies with the frame
  };

  void complete(std::optional<SendError> error) {
    if (done_) return;
    done_ = true;
    error_ = std::move(error);
    for (Awaiter* awaiter : std::exchange(awaiters_, {})) {
      awaiter->guard_ = platform::detail::queueResume(awaiter->handle_);
    }
  }

 private:
  bool done_ = false;
  std::optional<SendError> error_;
  std::vector<Awaiter*> awaiters_;
};

Outbox::Outbox(LocalStore& store, QString storeKey, QObject* parent)
    : QObject(parent),
      store_(store),
      storeKey_(std::move(storeKey)),
      journalKey_(journalKey(storeKey_)) {}

Outbox::Outbox(LocalStore& store, QString storeKey, platform::TimerFactory& timers, QObject* parent)
    : Outbox(store, std::move(storeKey), parent) {
  retryTimer_ = timers.oneShot();
  retryTimer_->setCallback([this] {
    if (!disposed_ && needsFull_) save();
  });
}

Outbox::~Outbox() {
  disposed_ = true;
  // Nobody may be left waiting on a queue that no longer exists.
  for (auto& [seq, waiter] : std::exchange(waiters_, {})) waiter->complete(std::nullopt);
}

namespace {

// Replays the journal over the ops of the full copy. A last line without its
// newline was cut off by a crash before its add() returned: it is skipped.
// Any other line that does not read is damage.
void replayJournal(const QByteArray& journal, std::map<qint64, OutboxOp>& ops, qint64& highest) {
  qsizetype from = 0;
  while (from < journal.size()) {
    const qsizetype end = journal.indexOf('\n', from);
    if (end < 0) break;
    const Json record = Json::parse(journal.cbegin() + from, journal.cbegin() + end);
    from = end + 1;
    if (auto removed = record.find("removed"); removed != record.end()) {
      if (!removed->is_array()) throw std::runtime_error("\"removed\" is not a list");
      for (const Json& seq : *removed) {
        if (!seq.is_number_integer()) throw std::runtime_error("a removed seq is not an integer");
        ops.erase(seq.get<qint64>());
        highest = std::max(highest, seq.get<qint64>());
      }
      continue;
    }
    OutboxOp op = OutboxOp::fromJson(record);
    highest = std::max(highest, op.seq);
    ops[op.seq] = std::move(op);
  }
}

}  // namespace

int Outbox::storedLength(LocalStore& store, const QString& storeKey) {
  const LocalRead read = store.read(storeKey);
  const LocalRead journal = store.read(journalKey(storeKey));
  if (read.failed() || journal.failed()) return 0;
  std::map<qint64, OutboxOp> ops;
  qint64 highest = -1;
  try {
    if (read.text) {
      const Json list = Json::parse(read.text->cbegin(), read.text->cend());
      if (!list.is_array()) return 0;
      for (const Json& item : list) {
        OutboxOp op = OutboxOp::fromJson(item);
        highest = std::max(highest, op.seq);
        ops[op.seq] = std::move(op);
      }
    }
    if (journal.text) replayJournal(*journal.text, ops, highest);
  } catch (const std::exception&) {
    return 0;
  }
  return static_cast<int>(ops.size());
}

void Outbox::load() {
  const LocalRead read = store_.read(storeKey_);
  const LocalRead journal = store_.read(journalKey_);
  QString problem;
  std::map<qint64, OutboxOp> loaded;
  qint64 highest = -1;
  if (read.failed()) {
    problem = read.error;
  } else if (journal.failed()) {
    problem = journal.error;
  } else {
    try {
      if (read.text) {
        const Json list = Json::parse(read.text->cbegin(), read.text->cend());
        if (!list.is_array()) throw std::runtime_error("the file is not a JSON list");
        for (const Json& item : list) {
          OutboxOp op = OutboxOp::fromJson(item);
          highest = std::max(highest, op.seq);
          loaded[op.seq] = std::move(op);
        }
      }
      if (journal.text) replayJournal(*journal.text, loaded, highest);
    } catch (const std::exception& error) {
      problem = QString::fromUtf8(error.what());
    }
  }

  if (!problem.isEmpty()) {
    // Whatever is in the files may be the only record of unsent changes: keep
    // them out of the way rather than let the next change overwrite them.
    QString moveError;
    QString keptAs;
    bool kept = true;
    for (const QString& key : {storeKey_, journalKey_}) {
      const LocalRead& present = key == storeKey_ ? read : journal;
      if (!present.text && !present.failed()) continue;
      const QString as = store_.moveAside(key, &moveError);
      if (as.isEmpty()) {
        kept = false;
      } else {
        keptAs += (keptAs.isEmpty() ? QString() : QStringLiteral(", ")) + as;
      }
    }
    if (!kept) {
      persistBlocked_ = true;
      qWarning().noquote() << QStringLiteral(
                                  "Очередь правок не прочитана: %1; файл не удалось отложить (%2), "
                                  "новые правки на диск не пишутся")
                                  .arg(problem, moveError);
    } else {
      qWarning().noquote() << QStringLiteral("Очередь правок не прочитана: %1; файл отложен как %2")
                                  .arg(problem, keptAs);
    }
    loaded.clear();
    highest = -1;
  }

  queue_.clear();
  byKey_.clear();
  for (auto& [seq, op] : loaded) insert(std::move(op));
  nextSeq_ = highest + 1;
  fullStored_ = problem.isEmpty() && read.text.has_value();
  fullBytes_ = fullStored_ ? read.text->size() : 0;
  journalBytes_ = 0;
  // A journal left from the last run is folded in now, so that this run's
  // lines never follow a cut-off one.
  needsFull_ = problem.isEmpty() && journal.text.has_value();
  if (needsFull_) save();
  announce();
}

std::optional<OutboxOp> Outbox::add(const QDateTime& at, std::optional<QString> base, Json data,
                                    OpKind kind, const QString& rowId, const QString& table,
                                    Json before) {
  const QString time = isoUtc(at);
  const QString key = table + QLatin1Char(':') + rowId;
  if (!data.is_object()) data = Json::object();
  if (kind != OpKind::Update || !before.is_object()) before = Json::object();

  std::string lines;
  if (kind == OpKind::Delete) {
    bool removedInsert = false;
    std::vector<qint64> removed;
    if (auto found = byKey_.constFind(key); found != byKey_.cend()) {
      for (qint64 seq : *found) {
        if (mayBeStored(seq)) continue;
        removedInsert = removedInsert || queue_.at(seq).kind == OpKind::Insert;
        removed.push_back(seq);
      }
    }
    for (qint64 seq : removed) remove(seq);
    for (qint64 seq : removed) finish(seq);
    if (!removed.empty()) lines = removedLine(removed);
    if (removedInsert && !hasPending(key)) {
      // The row never reached the server: there is nothing to delete there.
      persist(lines);
      announce();
      return std::nullopt;
    }
  } else if (!queue_.empty()) {
    OutboxOp& last = queue_.rbegin()->second;
    if (last.key() == key && !mayBeStored(last.seq) && last.kind != OpKind::Delete) {
      // A field the queued change already set had its earlier value then.
      if (last.kind == OpKind::Update) {
        for (const auto& [field, value] : before.items()) {
          if (!last.data.contains(field)) last.before[field] = value;
        }
      }
      last.data.update(data);
      last.at = time;
      persist(putLine(last));
      announce();
      return last;
    }
  }

  OutboxOp op;
  op.seq = nextSeq_++;
  op.table = table;
  op.rowId = rowId;
  op.kind = kind;
  op.data = kind == OpKind::Delete ? Json::object() : std::move(data);
  op.at = time;
  op.base = std::move(base);
  op.before = std::move(before);
  insert(op);
  persist(lines + putLine(op));
  announce();
  return op;
}

bool Outbox::replace(const OutboxOp& op) {
  auto found = queue_.find(op.seq);
  if (found == queue_.end() || found->second.key() != op.key()) return false;
  found->second = op;
  persist(putLine(op));
  return true;
}

bool Outbox::hasPending(const QString& key) const { return byKey_.contains(key); }

std::vector<OutboxOp> Outbox::ops() const {
  std::vector<OutboxOp> out;
  out.reserve(queue_.size());
  for (const auto& [seq, op] : queue_) out.push_back(op);
  return out;
}

QCoro::Task<std::optional<SendError>> Outbox::whenDone(qint64 seq) {
  if (!queue_.count(seq)) co_return std::nullopt;
  std::shared_ptr<Waiter>& slot = waiters_[seq];
  if (!slot) slot = std::make_shared<Waiter>();
  // The frame holds its own reference: the map entry goes when it completes.
  const std::shared_ptr<Waiter> waiter = slot;
  co_return co_await Waiter::Awaiter(waiter);
}

QCoro::Task<bool> Outbox::drain(SendFunction send, RejectFunction reject) {
  if (drainFlight_.inFlight()) again_ = true;
  return drainFlight_.run([this, send = std::move(send), reject = std::move(reject)] {
    return runDrain(send, reject);
  });
}

QCoro::Task<bool> Outbox::runDrain(SendFunction send, RejectFunction reject) {
  QPointer<Outbox> self(this);
  bool sent = false;
  try {
    do {
      again_ = false;
      sent = co_await sendingPass(send, reject) || sent;
      if (!self) co_return sent;
    } while (again_ && !queue_.empty() && !disposed_);
  } catch (...) {
    if (self) inFlight_.reset();
    throw;
  }
  co_return sent;
}

QCoro::Task<bool> Outbox::sendingPass(const SendFunction& send, const RejectFunction& reject) {
  QPointer<Outbox> self(this);
  bool sent = false;
  while (!queue_.empty() && !disposed_) {
    OutboxOp& next = queue_.begin()->second;
    // An earlier attempt whose answer never came may still be on the server,
    // whatever this attempt's answer says.
    const bool sentBefore = next.sent;
    if (!next.sent) {
      // On disk before the request leaves: after a crash that comes before the
      // answer, the change may be on the server, and the next start must know.
      next.sent = true;
      persist(putLine(next));
    }
    const OutboxOp op = next;
    inFlight_ = op.seq;
    const std::optional<SendError> error = co_await send(op);
    if (!self) co_return sent;
    auto found = queue_.find(op.seq);
    std::string lines;

    if (!error) {
      if (found != queue_.end()) {
        remove(op.seq);
        lines = removedLine({op.seq});
      }
      finish(op.seq);
      sent = true;
    } else if (error->kind != SendError::Kind::Failed) {
      // Unreachable server or ended session: the operation waits, uncounted.
      // When the server was not reached for its answer, whether the change
      // got there is unknown; a session that ended was answered, not stored.
      if (found != queue_.end() && error->kind == SendError::Kind::Unauthorized &&
          found->second.sent != sentBefore) {
        found->second.sent = sentBefore;
        persist(putLine(found->second));
      }
      inFlight_.reset();
      co_return sent;
    } else if (found != queue_.end()) {
      const bool retryable = !error->status || *error->status >= 500 || *error->status == 429;
      OutboxOp& queued = found->second;
      // The server answered: this attempt was not stored.
      queued.sent = sentBefore;
      if (retryable && ++queued.attempts < kAttemptLimit) {
        persist(putLine(queued));  // the count must survive a restart
        inFlight_.reset();
        co_return sent;
      }
      // Given up: later changes of the row were made on top of this one and
      // go with it.
      const OutboxOp failed = queued;
      const std::set<qint64> ofRow = byKey_.value(failed.key());
      std::vector<qint64> later(ofRow.begin(), ofRow.end());
      std::erase(later, failed.seq);
      for (qint64 seq : later) remove(seq);
      remove(failed.seq);
      std::vector<qint64> gone = later;
      gone.push_back(failed.seq);
      lines = removedLine(gone);
      for (qint64 seq : later) finish(seq);
      finish(failed.seq, *error);
      if (reject) reject(failed, *error);
      if (!self) co_return sent;
    }
    // Not found: the queue was cleared while the operation was in flight.

    inFlight_.reset();
    if (!lines.empty() || queue_.empty()) persist(lines);
    announce();
  }
  co_return sent;
}

int Outbox::rebase(const std::map<qint64, QString>& bases) {
  int moved = 0;
  std::string lines;
  for (auto& [seq, op] : queue_) {
    auto found = bases.find(seq);
    if (found == bases.end() || op.base == found->second) continue;
    op.base = found->second;
    lines += putLine(op);
    ++moved;
  }
  if (moved) persist(lines);
  return moved;
}

int Outbox::drop(const std::function<bool(const OutboxOp&)>& test) {
  std::vector<qint64> removed;
  for (const auto& [seq, op] : queue_) {
    if (seq != inFlight_ && test(op)) removed.push_back(seq);
  }
  for (qint64 seq : removed) remove(seq);
  for (qint64 seq : removed) finish(seq);
  if (!removed.empty()) {
    persist(removedLine(removed));
    announce();
  }
  return static_cast<int>(removed.size());
}

void Outbox::clear() {
  std::vector<qint64> removed;
  for (const auto& [seq, op] : queue_) removed.push_back(seq);
  queue_.clear();
  byKey_.clear();
  inFlight_.reset();
  for (qint64 seq : removed) finish(seq);
  if (!persistBlocked_) removeFiles();
  announce();
}

void Outbox::save() {
  if (persistBlocked_) return;
  if (queue_.empty()) {
    removeFiles();
  } else {
    writeFull();
  }
}

void Outbox::persist(const std::string& lines) {
  if (persistBlocked_) return;
  if (queue_.empty()) {
    removeFiles();
    return;
  }
  const auto size = static_cast<qint64>(lines.size());
  if (needsFull_ || !fullStored_ || journalBytes_ + size > std::max(fullBytes_, kMinJournalBytes)) {
    writeFull();
    return;
  }
  if (lines.empty()) return;
  QString error;
  if (!store_.append(journalKey_, QByteArray::fromStdString(lines), &error)) {
    // Part of the line may be there: only a full copy puts things right.
    owe(error);
    return;
  }
  journalBytes_ += size;
  paid();
}

bool Outbox::writeFull() {
  std::string text = "[";
  bool first = true;
  for (const auto& [seq, op] : queue_) {
    if (!first) text += ',';
    first = false;
    text += op.toJson().dump();
  }
  text += ']';
  QString error;
  // The new copy holds everything the journal says, so a crash before the
  // journal is gone only replays changes the copy already has.
  if (!store_.write(storeKey_, QByteArray::fromStdString(text), &error) ||
      !store_.remove(journalKey_, &error)) {
    owe(error);
    return false;
  }
  fullStored_ = true;
  needsFull_ = false;
  fullBytes_ = static_cast<qint64>(text.size());
  journalBytes_ = 0;
  paid();
  return true;
}

bool Outbox::removeFiles() {
  QString error;
  // The journal goes first: a journal never outlives its copy.
  if (!store_.remove(journalKey_, &error) || !store_.remove(storeKey_, &error)) {
    owe(error);
    return false;
  }
  fullStored_ = false;
  needsFull_ = false;
  fullBytes_ = 0;
  journalBytes_ = 0;
  paid();
  return true;
}

void Outbox::owe(const QString& error) {
  needsFull_ = true;
  qWarning().noquote() << "Очередь правок не сохранена: " + error;
  if (retryTimer_ && !disposed_ && !retryTimer_->isActive()) {
    retryTimer_->start(retryMs_);
    retryMs_ = std::min(retryMs_ * 2, kLongestRetryMs);
  }
  const QString reason = error.isEmpty() ? QStringLiteral("write failed") : error;
  if (reason == writeError_) return;
  writeError_ = reason;
  if (!disposed_) writeErrors_.add(writeError_);
}

void Outbox::paid() {
  if (retryTimer_) retryTimer_->stop();
  retryMs_ = kFirstRetryMs;
  if (writeError_.isEmpty()) return;
  writeError_.clear();
  if (!disposed_) writeErrors_.add(writeError_);
}

std::string Outbox::putLine(const OutboxOp& op) { return op.toJson().dump() + '\n'; }

std::string Outbox::removedLine(const std::vector<qint64>& seqs) {
  Json record = Json::object();
  record["removed"] = seqs;
  return record.dump() + '\n';
}

void Outbox::dispose() {
  if (disposed_) return;
  // What the disk refused so far gets one more chance before the queue
  // lives in memory no longer.
  if (needsFull_ && !persistBlocked_) save();
  disposed_ = true;
  if (retryTimer_) retryTimer_->stop();
  length_.close();
  writeErrors_.close();
}

void Outbox::announce() {
  if (!disposed_) length_.add(length());
}

void Outbox::finish(qint64 seq, std::optional<SendError> error) {
  auto found = waiters_.find(seq);
  if (found == waiters_.end()) return;
  const std::shared_ptr<Waiter> waiter = found->second;
  waiters_.erase(found);
  waiter->complete(std::move(error));
}

void Outbox::insert(OutboxOp op) {
  byKey_[op.key()].insert(op.seq);
  const qint64 seq = op.seq;
  queue_.insert_or_assign(seq, std::move(op));
}

void Outbox::remove(qint64 seq) {
  auto found = queue_.find(seq);
  if (found == queue_.end()) return;
  auto keyed = byKey_.find(found->second.key());
  if (keyed != byKey_.end()) {
    keyed->erase(seq);
    if (keyed->empty()) byKey_.erase(keyed);
  }
  queue_.erase(found);
}

bool Outbox::mayBeStored(qint64 seq) const {
  if (seq == inFlight_) return true;
  auto found = queue_.find(seq);
  return found != queue_.end() && found->second.sent;
}

}  // namespace data
