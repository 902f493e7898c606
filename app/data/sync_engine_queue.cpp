// The queue of local writes of tasks, notes and events: applied to the table
// at once, queued in the outbox, sent one at a time; with the conflict check,
// the acceptance of the server's row and the rejection of a change.

#include "data/sync_engine.h"
#include "l10n/l10n.h"
#include "models/json.h"

#include <QDebug>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

namespace data {

namespace {

QString nowText(const QDateTime& now) { return now.toUTC().toString(Qt::ISODateWithMs); }

std::optional<QDateTime> instantOf(const QString& text) {
  try {
    return models::parseTs(Json(text.toStdString()));
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

std::optional<QDateTime> instantOf(const Json& value) {
  if (!value.is_string()) return std::nullopt;
  try {
    return models::parseTs(value);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// The title of the row a change is about: as the table holds it, else as
// the change or the row before it had it; empty when none is known.
// The title of the record a refused change was for, taken before a refused
// insert takes its row away; the change's own fields where the row is gone.
std::optional<QString> refusedTitle(const TableCaches& tables, const TableRule& rule,
                                    const OutboxOp& op) {
  std::optional<QString> title = rule.titleOf ? rule.titleOf(tables, op.rowId) : std::nullopt;
  for (const Json* fields : {&op.data, &op.before}) {
    if (title) break;
    auto found = fields->find("title");
    if (found != fields->end() && found->is_string()) {
      title = QString::fromStdString(found->get<std::string>());
    }
  }
  return title;
}

// Waits for an outbox operation to leave the queue, then fires the latch.
QCoro::Task<void> watchOperation(Outbox* outbox, qint64 seq,
                                 std::shared_ptr<std::optional<SendError>> outcome,
                                 std::shared_ptr<detail::Latch> latch) {
  auto done = outbox->whenDone(seq);
  *outcome = co_await std::move(done);
  latch->fire();
}

QCoro::Task<void> fireAfter(QCoro::Task<void> task, std::shared_ptr<detail::Latch> latch) {
  co_await std::move(task);
  latch->fire();
}

}  // namespace

// ---- comparing rows ----------------------------------------------------------------

bool sameValue(const Json& a, const Json& b) {
  if (a == b) return true;
  if (a.is_number() && b.is_number()) return a.get<double>() == b.get<double>();
  if (a.is_string() && b.is_string()) {
    const std::string& text = a.get_ref<const std::string&>();
    if (text.find(':') == std::string::npos) return false;
    const auto x = instantOf(a);
    const auto y = instantOf(b);
    return x && y && *x == *y;
  }
  if (a.is_array() && b.is_array()) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
      if (!sameValue(a[i], b[i])) return false;
    }
    return true;
  }
  if (a.is_object() && b.is_object()) return a.dump() == b.dump();
  return false;
}

Json diffRow(const Json& oldRow, const Json& newRow) {
  Json changed = Json::object();
  if (!newRow.is_object()) return changed;
  static const Json null = nullptr;
  for (const auto& [key, value] : newRow.items()) {
    const Json* old = &null;
    if (oldRow.is_object()) {
      if (auto found = oldRow.find(key); found != oldRow.end()) old = &*found;
    }
    if (!sameValue(*old, value)) changed[key] = value;
  }
  return changed;
}

// ---- the write path ------------------------------------------------------------------

void SyncEngine::dropUnsentUnder(const QString& table, const QSet<QString>& tree) {
  // Rows created under a row the server refused cannot reach it either:
  // their queued changes go with it, and only its refusal is told.
  QSet<QString> seen;
  QSet<QString> unsent;
  for (const OutboxOp& queued : outbox_->ops()) {
    if (queued.table != table || !tree.contains(queued.rowId)) continue;
    if (seen.contains(queued.rowId)) continue;
    seen.insert(queued.rowId);
    if (queued.kind == OpKind::Insert) unsent.insert(queued.rowId);
  }
  if (unsent.isEmpty()) return;
  outbox_->drop([&table, &unsent](const OutboxOp& queued) {
    return queued.table == table && unsent.contains(queued.rowId);
  });
}

void SyncEngine::dropQueued(const std::function<bool(const OutboxOp&)>& which) {
  outbox_->drop(which);
}

const TableRule& SyncEngine::queuedRule(const QString& table) const {
  const TableRule* rule = ruleOf(table);
  if (!rule || !rule->queued)
    throw std::invalid_argument(
        (QStringLiteral("Таблица ") + table + QStringLiteral(" не работает без сети"))
            .toStdString());
  return *rule;
}

TableCacheBase& SyncEngine::offlineTable(const QString& table) {
  return *tables_.byName(queuedRule(table).table);
}

QCoro::Task<void> SyncEngine::save(QString table, QString rowId, Json row,
                                   std::function<Json()> cachedJson) {
  if (disposed_) return detail::completed();
  if (!offlineTable(table).hasRawRow(rowId))
    return mutate(std::move(table), std::move(rowId), OpKind::Insert, std::move(row));
  Json changed = diffRow(cachedJson(), row);
  if (changed.empty()) return detail::completed();
  return mutate(std::move(table), std::move(rowId), OpKind::Update, std::move(changed));
}

QCoro::Task<void> SyncEngine::mutate(QString table, QString rowId, OpKind kind, Json data) {
  return jobs_.call("sync.write",
                    mutateJob(std::move(table), std::move(rowId), kind, std::move(data)));
}

platform::Work<void> SyncEngine::mutateJob(QString table, QString rowId, OpKind kind, Json data) {
  if (disposed_) co_return;
  TableCacheBase& cache = offlineTable(table);
  const QDateTime now = clock_.now().toUTC();
  const QString key = table + QLatin1Char(':') + rowId;

  const auto stamp = stamps_.find(key);
  const bool rowStampNeeded = stamp == stamps_.end() && !outbox_->hasPending(key);
  std::optional<Json> raw;
  if (rowStampNeeded || kind == OpKind::Update) raw = cache.rawRow(rowId);

  // What the change is based on: the server's stamp when one is known, else
  // the row's own stamp while no earlier change of it is queued.
  std::optional<QString> base;
  if (stamp != stamps_.end()) {
    base = stamp->second;
  } else if (rowStampNeeded && raw) {
    auto updated = raw->find("updated_at");
    if (updated != raw->end() && updated->is_string())
      base = QString::fromStdString(updated->get<std::string>());
  }

  // What the changed fields held before: with the server's row, it tells an
  // edit made elsewhere of the same field from one of another field.
  Json before = Json::object();
  if (kind == OpKind::Update && raw) {
    for (const auto& [field, value] : data.items()) {
      auto held = raw->find(field);
      before[field] = held == raw->end() ? Json(nullptr) : *held;
    }
  }

  OutboxOp change;
  change.table = table;
  change.rowId = rowId;
  change.kind = kind;
  change.data = data;
  change.at = nowText(now);
  applyOp(change);
  tables_.publishOffline(table);

  const std::optional<OutboxOp> queued =
      outbox_->add(now, std::move(base), std::move(data), kind, rowId, table, std::move(before));
  snapshot_->scheduleSave();
  if (!queued || !client_.online()) co_return;

  // Online: give the change a few seconds to reach the server, so the screen
  // can show the server's refusal itself. Sending it is not waited for
  // beyond that; it stays queued.
  const qint64 seq = queued->seq;
  awaited_.insert(seq);
  auto latch = std::make_shared<detail::Latch>();
  auto outcome = std::make_shared<std::optional<SendError>>();
  std::erase_if(writeWaits_, [](const auto& wait) { return wait.expired(); });
  writeWaits_.push_back(latch);
  watchOperation(outbox_.get(), seq, outcome, latch);
  QCoro::Task<void> sending = kick();
  fireAfter(std::move(sending), latch);
  std::unique_ptr<platform::Timer> timeout = timers_.oneShot();
  timeout->setCallback([latch] { latch->fire(); });
  timeout->start(kWriteWaitMs);
  co_await latch->wait();
  if (auto found = awaited_.find(seq); found != awaited_.end()) awaited_.erase(found);
  if (const auto& refusal = *outcome) throw AppException(refusal->reason, refusal->status);
}

void SyncEngine::applyOp(const OutboxOp& op) {
  const TableRule& rule = queuedRule(op.table);
  if (op.kind == OpKind::Delete) {
    deleteRows(tables_, rule, {op.rowId}, userId_);
    return;
  }
  TableCacheBase& cache = offlineTable(op.table);
  // The one place a row is needed as a tree: the change is laid over it.
  const std::optional<Json> raw = cache.rawRow(op.rowId);
  if (op.kind == OpKind::Update && !raw) return;

  Json row = raw ? *raw : Json::object();
  for (const auto& [key, value] : op.data.items()) row[key] = value;
  const Json at = op.at.toStdString();
  if (!row.contains("created_at") || row["created_at"].is_null()) row["created_at"] = at;
  row["updated_at"] = at;
  if (rule.overlay) rule.overlay(raw, op.data, row, at);
  cache.putRowJson(std::move(row));
}

void SyncEngine::applyQueued() {
  for (const OutboxOp& op : outbox_->ops()) applyOp(op);
}

// ---- sending -------------------------------------------------------------------

QCoro::Task<bool> SyncEngine::drain() {
  if (disposed_ || outbox_->isEmpty()) co_return false;
  co_return co_await outbox_->drain(
      [this](OutboxOp op) { return send(std::move(op)); },
      [this](const OutboxOp& op, const SendError& error) { rejected(op, error); });
}

QCoro::Task<void> SyncEngine::kick() { return jobs_.call("sync.kick", kickJob()); }

platform::Work<void> SyncEngine::kickJob() {
  Running running(*this);
  try {
    QCoro::Task<bool> sending = drain();
    const bool sent = co_await std::move(sending);
    if (sent) refreshSoon();
  } catch (const std::exception& error) {
    qWarning().noquote() << QStringLiteral("Очередь правок: ") +
                                l10n::russian(QString::fromUtf8(error.what()));
  }
}

QCoro::Task<void> SyncEngine::sendQueued() {
  return jobs_.call("sync.send_queued", sendQueuedJob());
}

platform::Work<void> SyncEngine::sendQueuedJob() {
  // A task or note made offline must exist on the server before a file is
  // announced for it; whether this works is found out by the announcement.
  Running running(*this);
  try {
    QCoro::Task<bool> sending = drain();
    co_await std::move(sending);
  } catch (const std::exception& error) {
    qWarning().noquote() << QStringLiteral("Очередь правок: ") +
                                l10n::russian(QString::fromUtf8(error.what()));
  }
}

void SyncEngine::refreshSoon() {
  if (disposed_) return;
  refreshSoonTimer_->start(kRefreshSoonMs);
}

QCoro::Task<std::optional<SendError>> SyncEngine::send(OutboxOp op) {
  return jobs_.call("sync.send", sendJob(std::move(op)));
}

platform::Work<std::optional<SendError>> SyncEngine::sendJob(OutboxOp op) {
  const QString tablePath = QStringLiteral("/rows/") + op.table;
  const QString rowPath = tablePath + QLatin1Char('/') + pathSegment(op.rowId);
  std::optional<SendError> failure;
  try {
    if (op.kind == OpKind::Delete) {
      try {
        QCoro::Task<Json> request = client_.del(rowPath);
        co_await std::move(request);
      } catch (const NetworkException&) {
        throw;
      } catch (const AppException& error) {
        // Already gone on the server: what the delete wanted.
        if (error.status() != 404) throw;
      }
      co_return std::nullopt;
    }
    Json row;
    if (op.kind == OpKind::Update) {
      // Fields another device changed since this change's base are refused;
      // the others still go, so an edit of another field is not lost.
      Json fields = op.data;
      std::vector<std::string> clashing;
      if (!queuedRule(op.table).quiet(op.data) && serverIsNewer(op))
        clashing = changedElsewhere(op);
      for (const std::string& field : clashing) fields.erase(field);
      if (!fields.empty()) {
        QCoro::Task<Json> request = client_.patch(rowPath, std::move(fields));
        row = co_await std::move(request);
        if (!clashing.empty()) accept(op, row);
      }
      if (!clashing.empty()) throw AppException(ErrorKind::ChangedElsewhere, {}, 409);
    } else {
      bool exists = false;
      try {
        QCoro::Task<Json> request = client_.post(tablePath, op.data);
        row = co_await std::move(request);
      } catch (const NetworkException&) {
        throw;
      } catch (const AppException& error) {
        // The row got there before (an answer lost on the way): update it.
        if (error.status() != 409) throw;
        exists = true;
      }
      if (exists) {
        QCoro::Task<Json> request = client_.patch(rowPath, op.data);
        row = co_await std::move(request);
      }
    }
    accept(op, row);
  } catch (const NetworkException& error) {
    failure = SendError{SendError::Kind::Network, std::nullopt, error.reason()};
  } catch (const AppException& error) {
    // A 401 means the session ended, not that the change was refused: it
    // waits, uncounted, for the same user to sign in again.
    const auto kind =
        error.status() == 401 ? SendError::Kind::Unauthorized : SendError::Kind::Failed;
    failure = SendError{kind, error.status(), error.reason()};
  } catch (const std::exception& error) {
    // A fault of the program's own (no words for the user): its account as it is.
    failure = SendError{SendError::Kind::Failed, std::nullopt,
                        core::textReason(QString::fromUtf8(error.what()))};
  }
  co_return failure;
}

bool SyncEngine::serverIsNewer(const OutboxOp& op) const {
  if (!op.base) return false;
  auto stamp = stamps_.find(op.key());
  if (stamp == stamps_.end()) return false;
  const auto base = instantOf(*op.base);
  const auto server = instantOf(stamp->second);
  if (!base || !server || *server <= *base) return false;
  // The other device's change wins only when it came after the local one.
  const auto local = instantOf(op.at);
  return local && *server > *local;
}

std::vector<std::string> SyncEngine::changedElsewhere(const OutboxOp& op) const {
  std::optional<Json> server;
  if (auto pulled = pulledRows_.find(op.key()); pulled != pulledRows_.end()) {
    server = detail::rowJson(pulled->second.text);
    if (!server->is_object()) server.reset();
  }
  std::vector<std::string> changed;
  static const Json null = nullptr;
  for (const auto& [field, value] : op.data.items()) {
    auto before = op.before.find(field);
    // Without the server's row or the earlier value, the field may have
    // been changed elsewhere: it counts as changed.
    if (!server || before == op.before.end()) {
      changed.push_back(field);
      continue;
    }
    auto now = server->find(field);
    if (!sameValue(now == server->end() ? null : *now, *before)) changed.push_back(field);
  }
  return changed;
}

void SyncEngine::accept(const OutboxOp& op, const Json& row) {
  if (disposed_) return;
  TableCacheBase& cache = offlineTable(op.table);
  // A pull that came while the answer was on its way may have brought a newer
  // version of the row (another device's change): the cursor has moved past
  // it, so the older answer must not replace it.
  std::optional<Json> pulledNewer;
  if (auto pulled = pulledRows_.find(op.key()); pulled != pulledRows_.end()) {
    const auto pulledAt = instantOf(pulled->second.stamp);
    const auto answeredAt =
        row.is_object() ? instantOf(row.value("updated_at", Json())) : std::optional<QDateTime>();
    if (pulledAt && answeredAt && *pulledAt > *answeredAt)
      pulledNewer = Json::parse(pulled->second.text, nullptr, false);
    if (pulledNewer && !pulledNewer->is_object()) pulledNewer.reset();
    pulledRows_.erase(pulled);
  }
  if (pulledNewer) {
    cache.putRowJson(std::move(*pulledNewer));
  } else if (row.is_object()) {
    cache.putRowJson(Json(row));
    if (auto updated = row.find("updated_at"); updated != row.end() && updated->is_string()) {
      const QString stamp = QString::fromStdString(updated->get<std::string>());
      stamps_[op.key()] = stamp;
      // Later changes of the row queued here were made on top of this one:
      // the server's new stamp is this device's own write, and only a change
      // made elsewhere after it may refuse them.
      std::map<qint64, QString> rebased;
      for (const OutboxOp& later : outbox_->ops()) {
        if (later.seq != op.seq && later.key() == op.key()) rebased[later.seq] = stamp;
      }
      if (!rebased.empty()) outbox_->rebase(rebased);
    }
  }
  // Changes made while this one was on its way stay visible.
  for (const OutboxOp& later : outbox_->ops()) {
    if (later.seq != op.seq && later.key() == op.key()) applyOp(later);
  }
  tables_.publishOffline(op.table);
  snapshot_->scheduleSave();

  // The service writes to an outside account when asked; several changes
  // within the delay ask once.
  const TableRule& rule = queuedRule(op.table);
  if (row.is_object() && rule.writesOutside && rule.writesOutside(tables_, row))
    calendarPushTimer_->start(kCalendarPushMs);
}

void SyncEngine::rejected(const OutboxOp& op, const SendError& error) {
  if (disposed_) return;
  // Before a refused insert takes its row away.
  const std::optional<QString> title = refusedTitle(tables_, queuedRule(op.table), op);
  if (op.kind == OpKind::Insert) {
    // The row never existed on the server: it goes here too.
    const TableRule& rule = queuedRule(op.table);
    const Cascade cascade = deleteRows(tables_, rule, {op.rowId}, userId_);
    const bool tree = std::any_of(rule.takes.begin(), rule.takes.end(),
                                  [](const Take& take) { return take.tree; });
    if (tree) dropUnsentUnder(op.table, cascade.takenFrom(op.table));
    tables_.publishOffline(op.table);
  }
  // The next pull is a full one, so a refused update or delete is replaced
  // by the server's row; a pull already on its way keeps its cursor to itself.
  ++refusals_;
  cursor_.reset();
  refreshSoon();
  snapshot_->scheduleSave();
  if (awaited_.count(op.seq) == 0) {
    // Shown whenever it comes (after a restart too, when no screen waits for
    // it): which record, by its kind and title, and why.
    syncErrors_.add(SyncError{SyncError::Kind::changeNotSaved, queuedRule(op.table).record,
                              title.value_or(QString()), error.reason});
  }
}

}  // namespace data
