// Construction, the events that start sync passes, the status, forgetting and
// disposal. The pass is in sync_engine_pass.cpp, the queue of local writes in
// sync_engine_queue.cpp.

#include "data/sync_engine.h"

#include "core/markdown/markdown.h"

#include <coroutine>

namespace data {

namespace detail {

QCoro::Task<void> completed() { co_return; }
QCoro::Task<bool> completedWith(bool value) { co_return value; }

}  // namespace detail

SyncEngine::Running::Running(SyncEngine& engine) : count_(engine.running_) { ++*count_; }

SyncEngine::Running::~Running() { --*count_; }

SyncEngine::SyncEngine(ApiClient& client, QString userId, Environment environment,
                       std::function<void()> pushCalendars)
    : client_(client),
      userId_(std::move(userId)),
      clock_(environment.clock),
      timers_(environment.timers),
      store_(std::move(environment.store)),
      pushCalendars_(std::move(pushCalendars)),
      tables_([&clock = environment.clock] { return clock.now().toLocalTime(); }),
      feeds_(tables_),
      status_(SyncStatus{client.online(), 0}) {
  // Note cards, titles and search read plainBody: every repository that hands
  // out notes makes sure it renders Markdown, whatever else the program links.
  core::installPlainTextRenderer();
  if (!store_) store_ = std::make_unique<MemoryLocalStore>();
  outbox_ = std::make_unique<Outbox>(*store_, QStringLiteral("outbox.") + userId_, timers_);
  snapshot_ = std::make_unique<SnapshotStore>(*store_, userId_, clock_, timers_,
                                              [this] { return buildSnapshot(); });
  snapshot_->setWriteErrorCallback([this] {
    // The disk takes writes again: what it still owes is tried at once, so
    // the status clears once every owed write is through.
    if (snapshot_->writeError().isEmpty() && !outbox_->writeError().isEmpty()) outbox_->save();
    publishStatus();
  });
  pollTimer_ = timers_.periodic();
  pollTimer_->setCallback([this] { startPass(); });
  refreshSoonTimer_ = timers_.oneShot();
  refreshSoonTimer_->setCallback([this] { startPass(); });
  calendarPushTimer_ = timers_.oneShot();
  calendarPushTimer_->setCallback([this] {
    if (pushCalendars_) pushCalendars_();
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
  outboxWriteSubscription_ = outbox_->writeErrorStream().listen([this](const QString& error) {
    if (error.isEmpty() && !snapshot_->writeError().isEmpty()) snapshot_->saveNow();
    publishStatus();
  });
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

SyncEngine::~SyncEngine() {
  dispose();
  jobs_.end();
}

void SyncEngine::restoreLocal() {
  const RestoreResult restored =
      snapshot_->restore(*outbox_, tables_.all(), [this] { applyQueued(); });
  if (restored.meta) {
    cursor_ = restored.meta->cursor;
    if (restored.meta->hasSettings) {
      settings_ = RemoteSettings{restored.meta->settings};
    } else {
      // An older snapshot says nothing of the server's settings, and an
      // incremental answer carries them only once they change: one full pull
      // learns them, so that every later pass can announce them.
      cursor_.reset();
    }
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

QByteArray SyncEngine::buildSnapshot() const {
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

void SyncEngine::publishStatus() {
  if (disposed_) return;
  SyncStatus status{client_.online(), outbox_ ? outbox_->length() : 0, {}, pullFailure_};
  const QString queueError = outbox_ ? outbox_->writeError() : QString();
  const QString snapshotError = snapshot_ ? snapshot_->writeError() : QString();
  if (!queueError.isEmpty()) {
    status.diskError = queueError;
  } else if (!snapshotError.isEmpty()) {
    status.diskError = snapshotError;
    status.owed = SyncStatus::Owed::snapshot;
  }
  status_.add(std::move(status));
}

void SyncEngine::startPass() {
  if (disposed_) return;
  platform::spawn(refresh(), QStringLiteral("Синхронизация"));
}

QCoro::Task<void> SyncEngine::forgetLocalData() {
  // No snapshot is asked for or written from here on, and the file goes.
  snapshot_->forget();
  outbox_->clear();
  return detail::completed();
}

void SyncEngine::dispose() {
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
  feeds_.closeAll();
  tables_.closeAll();
}

void SyncEngine::storeSettings(RemoteSettings settings) {
  settings_ = settings;
  settingsStream_.addAlways(std::move(settings));
  snapshot_->scheduleSave();
}

void SyncEngine::setLeaving(const QString& projectId, bool leaving) {
  if (leaving) {
    leaving_.insert(projectId);
  } else {
    leaving_.remove(projectId);
  }
}

}  // namespace data
