// Construction, the events that start sync passes, the status, forgetting and
// disposal; the watch operations; the synchronisation request for outside
// calendars. The other operations live in one file per area.

#include "data/api_repository.h"

#include "core/markdown/markdown.h"
#include "l10n/l10n.h"

#include <QDebug>

#include <coroutine>

namespace data {

namespace detail {

QCoro::Task<void> completed() { co_return; }
QCoro::Task<bool> completedWith(bool value) { co_return value; }

}  // namespace detail

ApiRepository::Running::Running(ApiRepository* repository)
    : repository_(repository), alive_(repository->lifetime_.watch()) {
  ++repository_->running_;
}

ApiRepository::Running::~Running() {
  if (alive_) --repository_->running_;
}

ApiRepository::ApiRepository(ApiClient& client, QString userId, Environment environment)
    : client_(client),
      userId_(std::move(userId)),
      clock_(environment.clock),
      timers_(environment.timers),
      store_(std::move(environment.store)),
      tables_([&clock = environment.clock] { return clock.now().toLocalTime(); }),
      profilesFeed_(tables_.profiles),
      projectsFeed_(tables_.projects),
      membersFeed_(tables_.members),
      // A deleted task hides its whole subtree from every list.
      tasksFeed_(tables_.tasks,
                 [](const Rows<models::Task>& rows) { return models::liveTasks(rows); }),
      notesFeed_(tables_.notes),
      attachmentsFeed_(tables_.attachments),
      taskAttachmentsFeed_(tables_.taskAttachments),
      accountsFeed_(tables_.accounts),
      calendarsFeed_(tables_.calendars),
      eventsFeed_(tables_.events),
      chatMessagesFeed_(tables_.chatMessages),
      chatAttachmentsFeed_(tables_.chatAttachments),
      invitesFeed_(tables_.invites),
      status_(SyncStatus{client.online(), 0}) {
  // Note cards, titles and search read plainBody: every repository that hands
  // out notes makes sure it renders Markdown, whatever else the program links.
  core::installPlainTextRenderer();
  if (!store_) store_ = std::make_unique<MemoryLocalStore>();
  outbox_ = std::make_unique<Outbox>(*store_, QStringLiteral("outbox.") + userId_, timers_);
  snapshot_ = std::make_unique<SnapshotStore>(*store_, userId_, clock_, timers_,
                                              [this] { return buildSnapshot(); });
  snapshot_->setWriteErrorCallback([this] { publishStatus(); });
  pollTimer_ = timers_.periodic();
  pollTimer_->setCallback([this] { startPass(); });
  refreshSoonTimer_ = timers_.oneShot();
  refreshSoonTimer_->setCallback([this] { startPass(); });
  calendarPushTimer_ = timers_.oneShot();
  calendarPushTimer_->setCallback([this] {
    // The service pushes the change to the outside calendar; a failure
    // leaves the event saved on the service and is not the user's concern.
    platform::spawn(syncNow(), QStringLiteral("Синхронизация"));
  });

  lifecycleSubscription_ = environment.lifecycle.listen([this](platform::LifecycleEvent event) {
    if (event == platform::LifecycleEvent::resumed) {
      startPass();
    } else {
      snapshot_->saveNow();
    }
  });
  onlineSubscription_ = client_.watchOnline().listen([this](bool) { publishStatus(); });
  outboxLengthSubscription_ = outbox_->lengthStream().listen([this](int) { publishStatus(); });
  outboxWriteSubscription_ =
      outbox_->writeErrorStream().listen([this](const QString&) { publishStatus(); });
  connectivitySubscription_ = environment.connectivity.listen([this](bool connected) {
    if (connected) {
      startPass();
    } else {
      client_.setOnline(false);
    }
  });

  restoreLocal();
  startPass();
  pollTimer_->start(kPollMs);
}

ApiRepository::~ApiRepository() {
  dispose();
  lifetime_.end();
}

void ApiRepository::restoreLocal() {
  const RestoreResult restored =
      snapshot_->restore(*outbox_, tables_.all(), [this] { applyQueued(); });
  if (restored.meta) {
    cursor_ = restored.meta->cursor;
    if (restored.meta->hasSettings) settings_ = RemoteSettings{restored.meta->settings};
    for (const auto& [key, stamp] : restored.meta->stamps) stamps_[key] = stamp;
  }
  if (restored.published && settings_) settingsStream_.add(*settings_);
  // From now on every publish of a table asks for a snapshot; the publishes
  // of the restore itself did not.
  for (TableCacheBase* table : tables_.all()) {
    table->setChangeCallback([this] { snapshot_->scheduleSave(); });
  }
  publishStatus();
}

QByteArray ApiRepository::buildSnapshot() const {
  SnapshotMeta meta;
  meta.cursor = cursor_;
  if (settings_) {
    meta.hasSettings = true;
    meta.settings = settings_->data;
  }
  // Only stamps of rows with queued changes matter after a restart: the
  // others are never compared again before the next pull.
  for (const auto& [key, stamp] : stamps_) {
    if (outbox_->hasPending(key)) meta.stamps[key] = stamp;
  }
  return encodeSnapshot(meta, tables_.allConst());
}

void ApiRepository::publishStatus() {
  if (disposed_) return;
  QString diskError = outbox_ ? outbox_->writeError() : QString();
  if (diskError.isEmpty() && snapshot_) diskError = snapshot_->writeError();
  status_.add(SyncStatus{client_.online(), outbox_ ? outbox_->length() : 0, diskError});
}

void ApiRepository::startPass() {
  if (disposed_) return;
  platform::spawn(refresh(), QStringLiteral("Синхронизация"));
}

platform::Stream<SyncStatus> ApiRepository::watchSyncStatus() { return status_.stream(); }

platform::Stream<QString> ApiRepository::watchSyncErrors() { return syncErrors_.stream(); }

QCoro::Task<void> ApiRepository::refreshNow() { return refresh(); }

QCoro::Task<void> ApiRepository::forgetLocalData() {
  // No snapshot is asked for or written from here on, and the file goes.
  snapshot_->forget();
  outbox_->clear();
  return detail::completed();
}

void ApiRepository::dispose() {
  if (disposed_) return;
  snapshot_->dispose();
  disposed_ = true;
  pollTimer_->stop();
  refreshSoonTimer_->stop();
  calendarPushTimer_->stop();
  lifecycleSubscription_.cancel();
  onlineSubscription_.cancel();
  connectivitySubscription_.cancel();
  outboxLengthSubscription_.cancel();
  outboxWriteSubscription_.cancel();
  outbox_->dispose();
  // Writers still waiting for their change to be sent return now; the change
  // stays in the outbox file for the next start.
  for (const auto& wait : std::exchange(writeWaits_, {})) {
    if (auto latch = wait.lock()) latch->fire();
  }
  settingsStream_.close();
  status_.close();
  syncErrors_.close();
  profilesFeed_.close();
  projectsFeed_.close();
  membersFeed_.close();
  tasksFeed_.close();
  notesFeed_.close();
  attachmentsFeed_.close();
  taskAttachmentsFeed_.close();
  accountsFeed_.close();
  calendarsFeed_.close();
  eventsFeed_.close();
  chatMessagesFeed_.close();
  chatAttachmentsFeed_.close();
  invitesFeed_.close();
  tables_.closeAll();
}

// ---- watch operations ----------------------------------------------------------

platform::Stream<Rows<models::Profile>> ApiRepository::watchProfiles() {
  return profilesFeed_.stream();
}
platform::Stream<Rows<models::Task>> ApiRepository::watchTasks() { return tasksFeed_.stream(); }
platform::Stream<Rows<models::TaskAttachment>> ApiRepository::watchTaskAttachments() {
  return taskAttachmentsFeed_.stream();
}
platform::Stream<Rows<models::Note>> ApiRepository::watchNotes() { return notesFeed_.stream(); }
platform::Stream<Rows<models::NoteAttachment>> ApiRepository::watchAttachments() {
  return attachmentsFeed_.stream();
}
platform::Stream<Rows<models::Project>> ApiRepository::watchProjects() {
  return projectsFeed_.stream();
}
platform::Stream<Rows<models::ProjectMember>> ApiRepository::watchMembers() {
  return membersFeed_.stream();
}
platform::Stream<Rows<models::ProjectInvite>> ApiRepository::watchInvites() {
  return invitesFeed_.stream();
}
platform::Stream<Rows<models::ChatMessage>> ApiRepository::watchChatMessages() {
  return chatMessagesFeed_.stream();
}
platform::Stream<Rows<models::ChatAttachment>> ApiRepository::watchChatAttachments() {
  return chatAttachmentsFeed_.stream();
}
platform::Stream<Rows<models::CalendarInfo>> ApiRepository::watchCalendars() {
  return calendarsFeed_.stream();
}
platform::Stream<Rows<models::CalendarEvent>> ApiRepository::watchEvents() {
  return eventsFeed_.stream();
}
platform::Stream<Rows<models::CalendarAccount>> ApiRepository::watchAccounts() {
  return accountsFeed_.stream();
}
platform::Stream<RemoteSettings> ApiRepository::watchSettings() { return settingsStream_.stream(); }

// ---- outside calendars ---------------------------------------------------------

QCoro::Task<void> ApiRepository::syncNow(std::optional<QString> accountId) {
  Json body = Json::object();
  if (accountId) body["account_id"] = accountId->toStdString();
  auto alive = lifetime_.watch();
  Running running(this);
  QCoro::Task<Json> request = client_.post(QStringLiteral("/caldav/sync"), std::move(body));
  co_await std::move(request);
  if (!alive) co_return;
  QCoro::Task<void> pass = refresh();
  co_await std::move(pass);
}

}  // namespace data
