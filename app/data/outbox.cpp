#include "data/outbox.h"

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
    op.attempts = static_cast<int>(attempts->get<double>());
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
    : QObject(parent), store_(store), storeKey_(std::move(storeKey)) {}

Outbox::~Outbox() {
  disposed_ = true;
  // Nobody may be left waiting on a queue that no longer exists.
  for (auto& [seq, waiter] : std::exchange(waiters_, {})) waiter->complete(std::nullopt);
}

void Outbox::load() {
  const LocalRead read = store_.read(storeKey_);
  QString problem;
  std::vector<OutboxOp> loaded;
  if (read.failed()) {
    problem = read.error;
  } else if (read.text) {
    try {
      const Json list = Json::parse(read.text->cbegin(), read.text->cend());
      if (!list.is_array()) throw std::runtime_error("the file is not a JSON list");
      loaded.reserve(list.size());
      for (const Json& item : list) loaded.push_back(OutboxOp::fromJson(item));
    } catch (const std::exception& error) {
      problem = QString::fromUtf8(error.what());
    }
  }

  if (!problem.isEmpty()) {
    // Whatever is in the file may be the only record of unsent changes: keep
    // it out of the way rather than let the next change overwrite it.
    QString moveError;
    const QString keptAs = store_.moveAside(storeKey_, &moveError);
    if (keptAs.isEmpty()) {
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
  }

  queue_ = std::move(loaded);
  tried_.clear();
  nextSeq_ = 0;
  for (const OutboxOp& op : queue_) nextSeq_ = std::max(nextSeq_, op.seq + 1);
  announce();
}

std::optional<OutboxOp> Outbox::add(const QDateTime& at, std::optional<QString> base, Json data,
                                    OpKind kind, const QString& rowId, const QString& table) {
  const QString time = isoUtc(at);
  const QString key = table + QLatin1Char(':') + rowId;
  if (!data.is_object()) data = Json::object();

  if (kind == OpKind::Delete) {
    bool removedInsert = false;
    for (int i = length() - 1; i >= 0; --i) {
      const OutboxOp& op = queue_[i];
      if (op.key() != key || op.seq == inFlight_ || tried_.count(op.seq)) continue;
      removedInsert = removedInsert || op.kind == OpKind::Insert;
      const qint64 seq = op.seq;
      removeAt(i);
      finish(seq);
    }
    if (removedInsert && !hasPending(key)) {
      // The row never reached the server: there is nothing to delete there.
      save();
      announce();
      return std::nullopt;
    }
  } else if (!queue_.empty()) {
    OutboxOp& last = queue_.back();
    if (last.key() == key && last.seq != inFlight_ && !tried_.count(last.seq) &&
        last.kind != OpKind::Delete) {
      last.data.update(data);
      last.at = time;
      save();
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
  queue_.push_back(op);
  save();
  announce();
  return op;
}

bool Outbox::hasPending(const QString& key) const {
  return std::any_of(queue_.begin(), queue_.end(),
                     [&](const OutboxOp& op) { return op.key() == key; });
}

QCoro::Task<std::optional<SendError>> Outbox::whenDone(qint64 seq) {
  if (indexOf(seq) < 0) co_return std::nullopt;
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
    const OutboxOp op = queue_.front();
    inFlight_ = op.seq;
    const std::optional<SendError> error = co_await send(op);
    if (!self) co_return sent;
    const int index = indexOf(op.seq);

    if (!error) {
      if (index >= 0) removeAt(index);
      finish(op.seq);
      sent = true;
    } else if (error->kind != SendError::Kind::Failed) {
      // Unreachable server or ended session: the operation waits, uncounted.
      // When the server was not reached for its answer, whether the change
      // got there is unknown.
      if (index >= 0 && error->kind == SendError::Kind::Network) tried_.insert(op.seq);
      inFlight_.reset();
      co_return sent;
    } else if (index >= 0) {
      const bool retryable = !error->status || *error->status >= 500 || *error->status == 429;
      OutboxOp& queued = queue_[index];
      if (retryable && ++queued.attempts < kAttemptLimit) {
        save();  // the count must survive a restart
        inFlight_.reset();
        co_return sent;
      }
      // Given up: later changes of the row were made on top of this one and
      // go with it.
      const OutboxOp failed = queued;
      removeAt(index);
      std::vector<qint64> later;
      for (int i = length() - 1; i >= 0; --i) {
        if (queue_[i].key() == failed.key()) {
          later.push_back(queue_[i].seq);
          removeAt(i);
        }
      }
      for (qint64 seq : later) finish(seq);
      finish(failed.seq, *error);
      if (reject) reject(failed, *error);
      if (!self) co_return sent;
    }
    // index < 0: the queue was cleared while the operation was in flight.

    inFlight_.reset();
    save();
    announce();
  }
  co_return sent;
}

int Outbox::rebase(const std::map<qint64, QString>& bases) {
  int moved = 0;
  for (OutboxOp& op : queue_) {
    auto found = bases.find(op.seq);
    if (found == bases.end() || op.base == found->second) continue;
    op.base = found->second;
    ++moved;
  }
  if (moved) save();
  return moved;
}

int Outbox::drop(const std::function<bool(const OutboxOp&)>& test) {
  std::vector<qint64> removed;
  for (int i = length() - 1; i >= 0; --i) {
    if (queue_[i].seq != inFlight_ && test(queue_[i])) {
      removed.push_back(queue_[i].seq);
      removeAt(i);
    }
  }
  for (qint64 seq : removed) finish(seq);
  if (!removed.empty()) {
    save();
    announce();
  }
  return static_cast<int>(removed.size());
}

void Outbox::clear() {
  std::vector<qint64> removed;
  for (const OutboxOp& op : queue_) removed.push_back(op.seq);
  queue_.clear();
  tried_.clear();
  inFlight_.reset();
  for (qint64 seq : removed) finish(seq);
  QString error;
  if (!persistBlocked_ && !store_.remove(storeKey_, &error)) {
    qWarning().noquote() << "Очередь правок не сохранена: " + error;
  }
  announce();
}

void Outbox::save() {
  if (persistBlocked_) return;
  QString error;
  bool ok = true;
  if (queue_.empty()) {
    ok = store_.remove(storeKey_, &error);
  } else {
    std::string text = "[";
    for (std::size_t i = 0; i < queue_.size(); ++i) {
      if (i) text += ',';
      text += queue_[i].toJson().dump();
    }
    text += ']';
    ok = store_.write(storeKey_, QByteArray::fromStdString(text), &error);
  }
  if (!ok) qWarning().noquote() << "Очередь правок не сохранена: " + error;
}

void Outbox::dispose() {
  disposed_ = true;
  length_.close();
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

int Outbox::indexOf(qint64 seq) const {
  for (int i = 0; i < length(); ++i) {
    if (queue_[i].seq == seq) return i;
  }
  return -1;
}

void Outbox::removeAt(int index) {
  tried_.erase(queue_[index].seq);
  queue_.erase(queue_.begin() + index);
}

}  // namespace data
