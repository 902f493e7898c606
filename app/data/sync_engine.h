#pragma once
// The sync state of one signed-in user's server repository, shared by every
// facet of it: the tables and their streams, the offline snapshot, the
// outbox of queued changes and the passes that pull and send.
//
// Every server table lives in memory (TableCaches) and in a per-user offline
// snapshot; changes of tasks, notes and events are applied to the tables at
// once, queued in a persisted outbox and sent one at a time, and the server's
// changes arrive by polling GET /sync with the last cursor.
//
// What it promises:
// - The local data (outbox, then snapshot) is restored in the constructor,
//   before any operation can run; a first sync pass follows at once, then one
//   every 15 seconds, one on resume, one 800 ms after a write that sent
//   something and after a rejection. Passes never overlap: a call during a
//   pass makes the pass go round once more. A pass whose pull fails still
//   sends the queue (unless the server cannot be reached) and then ends; the
//   status says why until a pull goes through, and the next poll tries again.
//   Every call has a deadline, so no pass waits for ever.
// - A write of a task, note or event is visible in its table before the call
//   first waits, on disk in the outbox before it returns, and in the snapshot
//   within a second. Online, the call waits up to 8 seconds for the change to
//   be sent and fails only when the server rejects it meanwhile; a rejection
//   that comes later is reported on watchSyncErrors instead, never both.
// - A change made on another device after the one it was based on and after
//   the local change wins: the local change is rejected ("Эту запись уже
//   изменили на другом устройстве") and the next full pull puts the
//   server's row back. This device's own writes never count as such a
//   change: once one is accepted (or a pull shows the server holding it),
//   the later queued changes of the row are based on its stamp.
// - A refused change makes the next pull a full one, also when a pull was
//   already on its way.
// - Every other write needs the server.
// - dispose() saves a due snapshot (and a queue the disk refused so far),
//   stops every timer and listener and closes every stream; a repository is
//   disposed once, further calls are harmless.
// - A queue or snapshot the disk refuses is written again on a timer until
//   it gets through; meanwhile the sync status carries the reason.
//
// Lifetime: every coroutine of the engine, and every operation of a facet
// over it that touches the engine after a wait, is a job of jobs(). The jobs
// end when the engine is destroyed, before any of its members goes, so a job
// still suspended then is never resumed and touches nothing. The facets hold
// no state of their own beyond the client, which outlives the engine: the
// engine's jobs are the ones they run as.

#include "data/api_client.h"
#include "data/live_tasks.h"
#include "data/local_store.h"
#include "data/outbox.h"
#include "data/remote_settings.h"
#include "data/repository_contract.h"
#include "data/snapshot.h"
#include "data/sync_status.h"
#include "data/table_caches.h"
#include "data/table_rules.h"
#include "platform/app_lifecycle.h"
#include "platform/async.h"
#include "platform/clock.h"
#include "platform/jobs.h"
#include "platform/stream.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <coroutine>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

namespace data {

// The fields of newRow whose value is not the same as oldRow's under that
// key (a key missing from oldRow compares as null).
Json diffRow(const Json& oldRow, const Json& newRow);

// Whether two JSON values mean the same for the diff: equal values; numbers
// equal as reals (1 and 1.0); texts with ":" that both read as the same
// instant; lists pairwise the same; objects with equal JSON text.
bool sameValue(const Json& a, const Json& b);

namespace detail {

// Streams pass a table's rows on as they are, but for tasks: a deleted task
// hides its whole subtree from every list.
template <typename T>
std::function<TableRows<T>(const TableRows<T>&)> feedFilter(TableCache<T>&) {
  return {};
}
inline std::function<TableRows<models::Task>(const TableRows<models::Task>&)> feedFilter(
    TableCache<models::Task>&) {
  return LiveTaskFilter();
}

// One table's rows as the contract's stream: nothing before the table is
// first published, then the current rows and every later publish that
// changed them.
template <typename T>
class TableFeed {
 public:
  using Filter = std::function<TableRows<T>(const TableRows<T>&)>;

  // With the table's own filter (feedFilter).
  explicit TableFeed(TableCache<T>& cache) : TableFeed(cache, feedFilter(cache)) {}
  TableFeed(TableCache<T>& cache, Filter filter) {
    subscription_ = cache.watch([this, filter = std::move(filter)](const TableRows<T>& rows) {
      rows_.add(filter ? filter(rows) : rows);
    });
  }
  platform::Stream<TableRows<T>> stream() const { return rows_.stream(); }
  void close() {
    subscription_.cancel();
    rows_.close();
  }

 private:
  platform::ValueStreamController<TableRows<T>> rows_;
  platform::Subscription subscription_;
};

// A stream for each of the tables named, in that order; a stream is found by
// its record type (each table's is its own).
template <auto... Tables>
class TableFeedsOf {
  template <auto Table>
  using FeedOf = TableFeed<
      typename std::remove_reference_t<decltype(std::declval<TableCaches&>().*Table)>::Record>;

 public:
  explicit TableFeedsOf(TableCaches& tables) : feeds_(tables.*Tables...) {}

  template <typename T>
  const TableFeed<T>& of() const {
    return std::get<TableFeed<T>>(feeds_);
  }
  void closeAll() {
    std::apply([](auto&... feed) { (feed.close(), ...); }, feeds_);
  }

 private:
  std::tuple<FeedOf<Tables>...> feeds_;
};

// Every table's stream, in the tables' fixed order.
using TableFeeds =
    TableFeedsOf<&TableCaches::profiles, &TableCaches::projects, &TableCaches::members,
                 &TableCaches::tasks, &TableCaches::notes, &TableCaches::attachments,
                 &TableCaches::taskAttachments, &TableCaches::accounts, &TableCaches::calendars,
                 &TableCaches::events, &TableCaches::chatMessages, &TableCaches::chatAttachments,
                 &TableCaches::invites>;

// Tasks that are already done, for operations that have nothing to wait for.
QCoro::Task<void> completed();
QCoro::Task<bool> completedWith(bool value);

// A one-shot signal one coroutine can wait on; it resumes on a later turn of
// the event loop, never inside fire().
class Latch {
 public:
  struct Awaiter {
    Latch* latch;
    bool await_ready() const noexcept { return latch->fired_; }
    void await_suspend(std::coroutine_handle<> handle) { latch->handle_ = handle; }
    void await_resume() const noexcept {}
  };

  void fire() {
    if (fired_) return;
    fired_ = true;
    if (handle_) guard_ = platform::detail::queueResume(std::exchange(handle_, {}));
  }
  bool fired() const { return fired_; }
  Awaiter wait() { return Awaiter{this}; }

 private:
  bool fired_ = false;
  std::coroutine_handle<> handle_;
  std::unique_ptr<QObject> guard_;  // the queued resumption dies with the latch
};

}  // namespace detail

class SyncEngine {
 public:
  static constexpr qint64 kPollMs = 15'000;
  static constexpr qint64 kRefreshSoonMs = 800;
  static constexpr qint64 kWriteWaitMs = 8'000;
  static constexpr qint64 kCalendarPushMs = 3'000;

  struct Environment {
    const platform::Clock& clock;
    platform::TimerFactory& timers;
    // Where the snapshot and the outbox live ("snapshot.<id>", "outbox.<id>").
    std::unique_ptr<LocalStore> store;
    // Resumed: sync now; hidden or paused: write a due snapshot now.
    platform::Stream<platform::LifecycleEvent> lifecycle = {};
    // True: sync now; false: the client is marked offline. The app passes a
    // stream that never emits, so reachability is learned from requests.
    platform::Stream<bool> connectivity = {};
  };

  // Counts a running pass or send for busy(); safe after the engine died
  // (a job's frame ends after its engine).
  class Running {
   public:
    explicit Running(SyncEngine& engine);
    ~Running();
    Running(const Running&) = delete;
    Running& operator=(const Running&) = delete;

   private:
    std::shared_ptr<int> count_;
  };

  // Restores the user's local data, then starts the first sync pass and the
  // poll. The client is shared and must outlive the engine. pushCalendars
  // asks the service to write the accepted changes of events of outside
  // calendars there (a failure is not the user's concern).
  SyncEngine(ApiClient& client, QString userId, Environment environment,
             std::function<void()> pushCalendars);
  ~SyncEngine();

  SyncEngine(const SyncEngine&) = delete;
  SyncEngine& operator=(const SyncEngine&) = delete;

  // ---- life ----
  platform::Stream<SyncStatus> watchSyncStatus() { return status_.stream(); }
  platform::Stream<SyncError> watchSyncErrors() { return syncErrors_.stream(); }
  // A sync pass (pull, then the outbox, again while something was sent).
  QCoro::Task<void> refresh();
  // A pass 800 ms from now; a later call starts the wait over.
  void refreshSoon();
  QCoro::Task<void> forgetLocalData();
  void dispose();
  const QString& userId() const { return userId_; }
  // The owner of every coroutine of the engine, and of a facet over it, that
  // touches the engine after a wait: its jobs end with the engine.
  platform::Jobs& jobs() { return jobs_; }

  // Whether a sync pass or a send started by a write is under way.
  bool busy() const { return *running_ > 0; }
  bool disposed() const { return disposed_; }
  const std::optional<QString>& cursor() const { return cursor_; }
  // Applies one GET /sync answer (its body as received) to the tables, as a
  // pull does after the request (benchmarks and tests drive it directly).
  void applySyncAnswer(const QByteArray& body);
  void applySyncAnswer(const Json& answer);

  // ---- what the facets share ----
  const platform::Clock& clock() const { return clock_; }
  TableCaches& tables() { return tables_; }
  const TableCaches& tables() const { return tables_; }
  const detail::TableFeeds& feeds() const { return feeds_; }

  // The settings map: the server's copy as the last pull or patch brought it.
  platform::Stream<RemoteSettings> watchSettings() { return settingsStream_.stream(); }
  // Takes the server's copy after a patch: announced, and in the snapshot.
  void storeSettings(RemoteSettings settings);

  // Marks a project whose leaving is on its way to the service, so that the
  // membership's deletion in a pull is not told as a removal by someone else.
  void setLeaving(const QString& projectId, bool leaving);

  // ---- queued writes of tasks, notes and events ----
  // A save: an insert when the table lacks the row, else the fields that
  // differ from cachedJson(); nothing when none does.
  QCoro::Task<void> save(QString table, QString rowId, Json row, std::function<Json()> cachedJson);
  QCoro::Task<void> mutate(QString table, QString rowId, OpKind kind, Json data);
  // Sends the queued changes once before a file is announced.
  QCoro::Task<void> sendQueued();
  // Drops queued changes that must never be sent.
  void dropQueued(const std::function<bool(const OutboxOp&)>& which);

  // ---- deletion rules the answers and the online writes share ----
  // Removes a row the server deleted (`table` is its deletion name, as in an
  // answer's "deleted" list) with what its table's rules take with it;
  // returns the tables touched, unpublished.
  std::vector<TableCacheBase*> applyDeletion(const QString& table, const QString& rowId);

 private:
  // ---- life (sync_engine.cpp) ----
  void restoreLocal();
  QByteArray buildSnapshot() const;
  void publishStatus();
  void startPass();  // a pass nobody waits for (timers, lifecycle)

  // ---- the pass (sync_engine_pass.cpp) ----
  QCoro::Task<void> runPass();
  QCoro::Task<void> pull();
  // The bodies of the coroutines above and below: jobs of the engine.
  platform::Work<void> runPassJob();
  platform::Work<void> pullJob();
  platform::Work<void> mutateJob(QString table, QString rowId, OpKind kind, Json data);
  platform::Work<void> kickJob();
  platform::Work<void> sendQueuedJob();
  platform::Work<std::optional<SendError>> sendJob(OutboxOp op);
  // The names of the projects an incremental pass's deletions take the user
  // out of, by someone else: not deleted projects, not the user's own leaving.
  QStringList projectsRemovedFrom(const std::vector<std::pair<QString, QString>>& deleted) const;
  void showEmptyIfNothing();

  // ---- the queue (sync_engine_queue.cpp) ----
  // Lays one operation over its table, without publishing.
  void applyOp(const OutboxOp& op);
  void applyQueued();
  QCoro::Task<bool> drain();
  QCoro::Task<void> kick();
  QCoro::Task<std::optional<SendError>> send(OutboxOp op);
  bool serverIsNewer(const OutboxOp& op) const;
  // The fields of an update whose value in the server's newer row is not
  // what they held here before the change: changed on another device too.
  std::vector<std::string> changedElsewhere(const OutboxOp& op) const;
  void accept(const OutboxOp& op, const Json& row);
  void rejected(const OutboxOp& op, const SendError& error);
  // Drops the queued changes of the rows of a refused row's tree that were
  // created here and so never reached the server.
  void dropUnsentUnder(const QString& table, const QSet<QString>& tree);
  // The rules of a table that takes queued changes; throws for any other.
  const TableRule& queuedRule(const QString& table) const;
  TableCacheBase& offlineTable(const QString& table);

  ApiClient& client_;
  QString userId_;
  const platform::Clock& clock_;
  platform::TimerFactory& timers_;
  std::unique_ptr<LocalStore> store_;
  std::function<void()> pushCalendars_;

  TableCaches tables_;
  detail::TableFeeds feeds_;

  platform::ValueStreamController<SyncStatus> status_;
  platform::EventStreamController<SyncError> syncErrors_;
  platform::ValueStreamController<RemoteSettings> settingsStream_;

  // Sync state.
  std::optional<QString> cursor_;
  std::optional<RemoteSettings> settings_;
  std::map<QString, std::string> fingerprints_;  // whole table -> JSON text of its last rows
  std::map<QString, QString> stamps_;            // "<table>:<id>" -> server's updated_at
  // The last row a pull brought for each key with queued changes, as the
  // server sent it: what an older answer to a write must not replace.
  struct PulledRow {
    QString stamp;
    std::string text;
  };
  std::map<QString, PulledRow> pulledRows_;
  platform::SingleFlight<void> passFlight_;
  bool passAgain_ = false;
  // Why the last pull failed, for the status; empty after one that went through.
  std::optional<ErrorReason> pullFailure_;
  // Bumped by every refused change: a pull that was on its way across one
  // must not store its cursor, so the next pull is a full one.
  quint64 refusals_ = 0;

  // Write state.
  std::multiset<qint64> awaited_;  // seqs whose writer still waits
  std::vector<std::weak_ptr<detail::Latch>> writeWaits_;

  std::unique_ptr<Outbox> outbox_;
  std::unique_ptr<SnapshotStore> snapshot_;

  std::unique_ptr<platform::Timer> pollTimer_;
  std::unique_ptr<platform::Timer> refreshSoonTimer_;
  std::unique_ptr<platform::Timer> calendarPushTimer_;

  platform::Subscription lifecycleSubscription_;
  platform::Subscription onlineSubscription_;
  platform::Subscription connectivitySubscription_;
  platform::Subscription outboxLengthSubscription_;
  platform::Subscription outboxWriteSubscription_;

  std::shared_ptr<int> running_ = std::make_shared<int>(0);
  bool disposed_ = false;
  QSet<QString> leaving_;  // projects whose leaving is on its way to the service
  // Last: destroyed first, so jobs still suspended end at once.
  platform::Jobs jobs_;
};

}  // namespace data
