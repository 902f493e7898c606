#pragma once
// The repository of one signed-in user, backed by the service's REST API.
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
//   pass makes the pass go round once more.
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

#include "data/api_client.h"
#include "data/app_repository.h"
#include "data/local_store.h"
#include "data/outbox.h"
#include "data/snapshot.h"
#include "data/table_caches.h"
#include "platform/app_lifecycle.h"
#include "platform/async.h"
#include "platform/clock.h"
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

// One table's rows as the contract's stream: nothing before the table is
// first published, then the current rows and every later publish.
template <typename T>
class TableFeed {
 public:
  using Filter = std::function<Rows<T>(const Rows<T>&)>;

  explicit TableFeed(TableCache<T>& cache, Filter filter = {}) {
    subscription_ = cache.watch(
        [this, filter = std::move(filter)](const typename TableCache<T>::ListPtr& list) {
          rows_.add(filter ? filter(*list) : Rows<T>(*list));
        });
  }
  platform::Stream<Rows<T>> stream() const { return rows_.stream(); }
  void close() {
    subscription_.cancel();
    rows_.close();
  }

 private:
  platform::ValueStreamController<Rows<T>> rows_;
  platform::Subscription subscription_;
};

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

class ApiRepository final : public AppRepository {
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

  // Restores the user's local data, then starts the first sync pass and the
  // poll. The client is shared and must outlive the repository.
  ApiRepository(ApiClient& client, QString userId, Environment environment);
  ~ApiRepository() override;

  ApiRepository(const ApiRepository&) = delete;
  ApiRepository& operator=(const ApiRepository&) = delete;

  // ---- synchronisation and life ----
  platform::Stream<SyncStatus> watchSyncStatus() override;
  platform::Stream<QString> watchSyncErrors() override;
  QCoro::Task<void> refreshNow() override;
  QCoro::Task<void> forgetLocalData() override;
  void dispose() override;
  QString userId() const override { return userId_; }

  // Whether a sync pass or a send started by a write is under way.
  bool busy() const { return running_ > 0; }
  bool disposed() const { return disposed_; }
  const std::optional<QString>& cursor() const { return cursor_; }
  // Applies one GET /sync answer (its body as received) to the tables, as a
  // pull does after the request (benchmarks and tests drive it directly).
  void applySyncAnswer(const QByteArray& body);
  void applySyncAnswer(const Json& answer);

  // ---- profiles ----
  platform::Stream<Rows<models::Profile>> watchProfiles() override;
  QCoro::Task<void> updateDisplayName(QString displayName) override;
  QCoro::Task<void> updateNickname(std::optional<QString> nickname) override;
  QCoro::Task<bool> isNicknameAvailable(QString nickname) override;

  // ---- tasks ----
  platform::Stream<Rows<models::Task>> watchTasks() override;
  QCoro::Task<void> saveTask(models::Task task) override;
  std::optional<models::Task> storedTask(const QString& taskId) const override;
  void checkTaskSave(const models::Task& task) const override;
  QCoro::Task<void> deleteTask(QString taskId) override;
  QCoro::Task<void> restoreTask(QString taskId) override;
  QCoro::Task<void> deleteTaskForever(QString taskId) override;
  QCoro::Task<Rows<models::Task>> fetchDeletedTasks() override;
  platform::Stream<Rows<models::TaskAttachment>> watchTaskAttachments() override;
  QCoro::Task<void> addTaskAttachment(QString taskId, QString fileName, QByteArray bytes,
                                      std::optional<QString> mimeType) override;
  QCoro::Task<void> deleteTaskAttachment(models::TaskAttachment attachment) override;
  QCoro::Task<QUrl> taskAttachmentUrl(models::TaskAttachment attachment) override;

  // ---- notes ----
  platform::Stream<Rows<models::Note>> watchNotes() override;
  QCoro::Task<void> saveNote(models::Note note) override;
  QCoro::Task<void> deleteNote(QString noteId) override;
  platform::Stream<Rows<models::NoteAttachment>> watchAttachments() override;
  QCoro::Task<models::NoteAttachment> addAttachment(QString noteId, QString fileName,
                                                    QByteArray bytes,
                                                    std::optional<QString> mimeType) override;
  QCoro::Task<void> deleteAttachment(models::NoteAttachment attachment) override;
  QCoro::Task<QUrl> attachmentUrl(models::NoteAttachment attachment) override;

  // ---- projects, members and invitations ----
  platform::Stream<Rows<models::Project>> watchProjects() override;
  platform::Stream<Rows<models::ProjectMember>> watchMembers() override;
  QCoro::Task<void> saveProject(models::Project project) override;
  QCoro::Task<void> deleteProject(QString projectId) override;
  QCoro::Task<void> saveBoardColumns(QString projectId,
                                     std::vector<models::BoardColumn> columns) override;
  QCoro::Task<void> setMemberRole(QString projectId, QString userId,
                                  models::ProjectRole role) override;
  QCoro::Task<void> removeMember(QString projectId, QString userId) override;
  QCoro::Task<QString> inviteByPhone(QString projectId, QString phone,
                                     models::ProjectRole role) override;
  QCoro::Task<QString> createInviteCode(QString projectId, models::ProjectRole role) override;
  QCoro::Task<QString> joinByCode(QString code) override;
  platform::Stream<Rows<models::ProjectInvite>> watchInvites() override;
  QCoro::Task<std::optional<QString>> answerInvite(QString inviteId, bool accept) override;

  // ---- project chat ----
  platform::Stream<Rows<models::ChatMessage>> watchChatMessages() override;
  platform::Stream<Rows<models::ChatAttachment>> watchChatAttachments() override;
  QCoro::Task<void> sendChatMessage(QString projectId, QString text,
                                    std::vector<models::OutgoingFile> files) override;
  QCoro::Task<void> editChatMessage(QString messageId, QString text) override;
  QCoro::Task<void> deleteChatMessage(QString messageId) override;
  QCoro::Task<bool> loadOlderChatMessages(QString projectId) override;
  QCoro::Task<QUrl> chatAttachmentUrl(models::ChatAttachment attachment) override;

  // ---- calendars, events and outside accounts ----
  platform::Stream<Rows<models::CalendarInfo>> watchCalendars() override;
  QCoro::Task<void> saveCalendar(models::CalendarInfo calendar) override;
  QCoro::Task<void> deleteCalendar(QString calendarId) override;
  platform::Stream<Rows<models::CalendarEvent>> watchEvents() override;
  QCoro::Task<void> saveEvent(models::CalendarEvent event) override;
  QCoro::Task<void> deleteEvent(models::CalendarEvent event, bool soft) override;
  platform::Stream<Rows<models::CalendarAccount>> watchAccounts() override;
  QCoro::Task<void> connectCalDav(models::CalendarProvider provider,
                                  std::optional<QString> serverUrl, QString username,
                                  QString password, bool twoWay, int syncIntervalMinutes,
                                  std::optional<QString> timeZone) override;
  QCoro::Task<void> connectIcs(QString name, int syncIntervalMinutes,
                               std::optional<QString> timeZone, QString url) override;
  QCoro::Task<bool> googleOAuthAvailable() override;
  QCoro::Task<QUrl> googleConnectUrl(int syncIntervalMinutes, std::optional<QString> timeZone,
                                     bool twoWay) override;
  QCoro::Task<void> updateAccount(models::CalendarAccount account) override;
  QCoro::Task<void> updateAccountPassword(QString accountId, QString password) override;
  QCoro::Task<void> deleteAccount(QString accountId) override;
  QCoro::Task<void> syncNow(std::optional<QString> accountId = std::nullopt) override;

  // ---- settings and pictures ----
  platform::Stream<RemoteSettings> watchSettings() override;
  QCoro::Task<void> patchSettings(nlohmann::ordered_json changes) override;
  QCoro::Task<void> putSettingImage(QString slot, QString version, QByteArray bytes) override;
  QCoro::Task<std::optional<SettingImage>> getSettingImage(QString slot) override;

  // ---- other services ----
  QCoro::Task<models::VoiceDraft> parseVoice(QString text, models::VoiceKind prefer,
                                             std::optional<QString> timeZone) override;
  QCoro::Task<std::optional<QString>> placeAt(double latitude, double longitude) override;
  QCoro::Task<std::vector<models::PlaceSuggestion>> suggestPlaces(QString query) override;
  QCoro::Task<QUrl> exportUrl() override;
  QCoro::Task<models::AliceStatus> getAliceStatus() override;
  QCoro::Task<void> unlinkAlice() override;

 private:
  // Counts a running pass or send for busy(); safe after the repository died.
  class Running {
   public:
    explicit Running(ApiRepository* repository);
    ~Running();
    Running(const Running&) = delete;
    Running& operator=(const Running&) = delete;

   private:
    ApiRepository* repository_;
    platform::LifetimeWatch alive_;
  };

  // ---- life (api_repository.cpp) ----
  void restoreLocal();
  QByteArray buildSnapshot() const;
  void publishStatus();
  void startPass();  // a pass nobody waits for (timers, lifecycle)

  // ---- sync (api_repository_sync.cpp) ----
  QCoro::Task<void> refresh();
  QCoro::Task<void> runPass();
  QCoro::Task<void> pull();
  std::vector<TableCacheBase*> applyDeletion(const QString& table, const QString& rowId);
  void dropProject(const QString& projectId);
  // Returns the ids removed: the task and every task under it.
  QSet<QString> removeTaskTree(const QString& taskId);
  // The names of the projects an incremental pass's deletions take the user
  // out of, by someone else: not deleted projects, not the user's own leaving.
  QStringList projectsRemovedFrom(const std::vector<std::pair<QString, QString>>& deleted) const;
  void removeNote(const QString& noteId);
  void showEmptyIfNothing();

  // ---- writes (api_repository_writes.cpp) ----
  QCoro::Task<void> save(QString table, QString rowId, Json row, std::function<Json()> cachedJson);
  QCoro::Task<void> mutate(QString table, QString rowId, OpKind kind, Json data);
  // Lays one operation over its table, without publishing.
  void applyOp(const OutboxOp& op);
  void applyQueued();
  QCoro::Task<bool> drain();
  QCoro::Task<void> kick();
  void refreshSoon();
  QCoro::Task<std::optional<SendError>> send(OutboxOp op);
  bool serverIsNewer(const OutboxOp& op) const;
  void accept(const OutboxOp& op, const Json& row);
  void rejected(const OutboxOp& op, const SendError& error);
  // Drops the queued changes of the tasks of a refused task's subtree that
  // were created here and so never reached the server.
  void dropUnsentSubtasks(const QSet<QString>& tree);
  TableCacheBase& offlineTable(const QString& table);
  // Sends the queued changes once before a file is announced (api_repository_tasks.cpp).
  QCoro::Task<void> sendQueued();

  ApiClient& client_;
  QString userId_;
  const platform::Clock& clock_;
  platform::TimerFactory& timers_;
  std::unique_ptr<LocalStore> store_;

  TableCaches tables_;
  detail::TableFeed<models::Profile> profilesFeed_;
  detail::TableFeed<models::Project> projectsFeed_;
  detail::TableFeed<models::ProjectMember> membersFeed_;
  detail::TableFeed<models::Task> tasksFeed_;
  detail::TableFeed<models::Note> notesFeed_;
  detail::TableFeed<models::NoteAttachment> attachmentsFeed_;
  detail::TableFeed<models::TaskAttachment> taskAttachmentsFeed_;
  detail::TableFeed<models::CalendarAccount> accountsFeed_;
  detail::TableFeed<models::CalendarInfo> calendarsFeed_;
  detail::TableFeed<models::CalendarEvent> eventsFeed_;
  detail::TableFeed<models::ChatMessage> chatMessagesFeed_;
  detail::TableFeed<models::ChatAttachment> chatAttachmentsFeed_;
  detail::TableFeed<models::ProjectInvite> invitesFeed_;

  platform::ValueStreamController<SyncStatus> status_;
  platform::EventStreamController<QString> syncErrors_;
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

  int running_ = 0;
  bool disposed_ = false;
  QSet<QString> leaving_;  // projects whose leaving is on its way to the service
  // Last: destroyed first, so coroutines still suspended see the end at once.
  platform::Lifetime lifetime_;
};

}  // namespace data
