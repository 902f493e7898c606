/*
 * Runs one project's chat without drawing anything: it keeps the picked files, the edited message
 * and the sending and history flags, and turns failures into text for the caller. The operations
 * send, attach and loadOlder hand a coroutine to jobs_, remove is an ordinary task, and refresh is
 * spawned without an answer. The flags are set before the first wait, which is how a second send
 * or history load is turned away. State changes are announced by signals, so listeners read the
 * getters again.
 */
#include "features/projects/chat_session.h"

#include "features/projects/chat_attachments.h"
#include "l10n/l10n.h"
#include "models/file_limits.h"
#include "models/json.h"
#include "platform/file_dialogs.h"
#include "state/chat_read_notifier.h"
#include "state/derived_providers.h"
#include "state/repository_providers.h"
#include "state/root_providers.h"
#include "state/session_providers.h"
#include "widgets/ui_helpers.h"

#include <QFileInfo>
#include <QStringList>

#include <algorithm>
#include <functional>
#include <iterator>

namespace features::projects {

namespace {

// The failure's text, or nothing when the action completed.
QCoro::Task<std::optional<QString>> failureOf(std::function<QCoro::Task<void>()> action) {
  // The action is held by value in this coroutine's frame, so what it captured outlives the wait.
  // Calling it inside the try also catches an exception thrown before a task is returned.
  try {
    co_await action();
  } catch (...) {
    co_return widgets::errorText(std::current_exception());
  }
  co_return std::nullopt;
}

}  // namespace

ChatSession::ChatSession(platform::ProviderContainer& container, QString projectId, QObject* parent)
    : QObject(parent), container_(container), projectId_(std::move(projectId)) {}

// Looked up anew for an operation rather than kept in a field, so a later sign-in or sign-out is
// noticed. Being signed out becomes null; other exceptions still reach the caller.
std::shared_ptr<data::ChatRepository> ChatSession::repository() const {
  try {
    return container_.read(state::chatRepositoryProvider);
  } catch (const state::NotSignedInError&) {
    return nullptr;
  }
}

void ChatSession::startEditing(const models::ChatMessage& message) {
  editing_ = message;
  pending_.clear();
  emit changed();
}

void ChatSession::cancelEditing() {
  editing_.reset();
  emit changed();
}

void ChatSession::removePending(std::size_t index) {
  // An index past the end is ignored, so a click on a row that has already gone does nothing and
  // emits nothing.
  if (index >= pending_.size()) return;
  pending_.erase(pending_.begin() + qsizetype(index));
  emit changed();
}

QCoro::Task<ChatSession::SendResult> ChatSession::send(QString rawText) {
  return jobs_.call("chat.send", sendJob(std::move(rawText)));
}

platform::Work<ChatSession::SendResult> ChatSession::sendJob(QString rawText) {
  SendResult result;
  // Returns the default result, skipped with empty text. The signed-out return below is skipped
  // too, but already carries the trimmed text.
  if (sending_) co_return result;
  result.text = models::trimText(rawText);
  const std::shared_ptr<data::ChatRepository> repository = this->repository();
  if (!repository) co_return result;
  if (editing_) {
    if (result.text.isEmpty()) co_return result;
    result.edit = true;
    // Copied out because cancelEditing may reset editing_ while the request is waiting.
    const QString id = editing_->id;
    const QString text = result.text;
    sending_ = true;
    emit changed();
    QCoro::Task<std::optional<QString>> running =
        failureOf([repository, id, text] { return repository->editChatMessage(id, text); });
    result.error = co_await std::move(running);
    sending_ = false;
    // A failed save keeps editing_, so the same message can be sent again.
    if (!result.error) editing_.reset();
    result.status = result.error ? SendResult::Status::failed : SendResult::Status::sent;
    emit changed();
    co_return result;
  }
  if (result.text.isEmpty() && pending_.empty()) co_return result;
  // The local list outlives the request because a failure needs it again; the request captures its
  // own copy. A moved-from vector has unspecified contents, hence the clear that follows.
  std::vector<models::OutgoingFile> files = std::move(pending_);
  pending_.clear();
  sending_ = true;
  emit changed();
  emit messageTaken();
  const QString projectId = projectId_;
  const QString text = result.text;
  QCoro::Task<std::optional<QString>> running = failureOf([repository, projectId, text, files] {
    return repository->sendChatMessage(projectId, text, files);
  });
  result.error = co_await std::move(running);
  sending_ = false;
  if (result.error) {
    // In front of whatever was picked while it was sending.
    files.insert(files.end(), std::make_move_iterator(pending_.begin()),
                 std::make_move_iterator(pending_.end()));
    pending_ = std::move(files);
    // The limit is applied again after the merge, and the newest picks give way: 8 files that
    // failed and 4 picked meanwhile make 12, and the last 2 of those 4 are dropped.
    if (pending_.size() > std::size_t(kChatMaxFiles)) pending_.resize(kChatMaxFiles);
  }
  result.status = result.error ? SendResult::Status::failed : SendResult::Status::sent;
  emit changed();
  co_return result;
}

QCoro::Task<std::optional<QString>> ChatSession::attach(bool images) {
  return jobs_.call("chat.attach", attachJob(images));
}

platform::Work<std::optional<QString>> ChatSession::attachJob(bool images) {
  if (int(pending_.size()) >= kChatMaxFiles) {
    co_return l10n::tr("В одном сообщении не больше {n} файлов", {{"n", kChatMaxFiles}});
  }
  std::shared_ptr<platform::FileDialogs> dialogs = container_.read(state::fileDialogsProvider);
  platform::OpenFileOptions options;
  options.title = images ? l10n::tr("Выберите фото") : l10n::tr("Выберите файлы");
  if (images)
    options.nameFilters = {l10n::tr("Картинки") +
                           QStringLiteral(" (*.png *.jpg *.jpeg *.gif *.webp *.bmp *.heic)")};
  options.multiple = true;
  options.withData = false;
  QCoro::Task<std::vector<platform::PickedFile>> picking = dialogs->openFiles(std::move(options));
  const std::vector<platform::PickedFile> chosen = co_await std::move(picking);
  if (chosen.empty()) co_return std::nullopt;
  // Counted after the dialog closes, since pending_ may have changed while it was open. With 8
  // pending and 5 chosen, free is 2 and the first 2 are tried; a refused one is not replaced by
  // the third.
  const int free = kChatMaxFiles - int(pending_.size());
  QStringList skipped;
  const int take = std::max(0, std::min<int>(free, int(chosen.size())));
  for (int i = 0; i < take; ++i) {
    const platform::PickedFile& picked = chosen[std::size_t(i)];
    std::optional<models::OutgoingFile> file = readOutgoingFile(picked, models::kMaxFileBytes);
    if (file) {
      pending_.push_back(std::move(*file));
    } else {
      skipped.append(QFileInfo(picked.name).fileName());
    }
  }
  // True when at least one file was accepted; with 3 tried and 3 skipped the list is unchanged and
  // no signal goes out.
  if (take > skipped.size()) emit changed();
  if (!skipped.isEmpty()) {
    co_return l10n::tr("Больше {mb} МБ, не добавлены: {files}",
                       {{"mb", 20}, {"files", skipped.join(QStringLiteral(", "))}});
  }
  // Reached only when nothing was skipped, so exactly free files were added and the number in the
  // notice is right. When both limits are hit, the size notice above wins.
  if (int(chosen.size()) > free) {
    co_return l10n::tr("Добавлено файлов: {n}, больше в одно сообщение нельзя", {{"n", free}});
  }
  co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> ChatSession::loadOlder() {
  return jobs_.call("chat.older", loadOlderJob());
}

platform::Work<std::optional<QString>> ChatSession::loadOlderJob() {
  if (loadingOlder_) co_return std::nullopt;
  const std::shared_ptr<data::ChatRepository> repository = this->repository();
  if (!repository) co_return std::nullopt;
  loadingOlder_ = true;
  emit historyChanged();
  std::optional<QString> error;
  try {
    QCoro::Task<bool> loading = repository->loadOlderChatMessages(projectId_);
    const bool more = co_await std::move(loading);
    // Assigned only on success: after a failure hasMore_ keeps its value and the page can be asked
    // for again.
    hasMore_ = more;
  } catch (const std::exception& e) {
    // The error's own text, as the service or the client wrote it.
    error = QString::fromUtf8(e.what());
  } catch (...) {
    error = widgets::errorText(std::current_exception());
  }
  loadingOlder_ = false;
  emit historyChanged();
  co_return error;
}

// Uses no member after the wait, as the action holds the repository and the id itself. Signed out
// and deleted both answer with nothing.
QCoro::Task<std::optional<QString>> ChatSession::remove(QString messageId) {
  const std::shared_ptr<data::ChatRepository> repository = this->repository();
  if (!repository) co_return std::nullopt;
  QCoro::Task<std::optional<QString>> running =
      failureOf([repository, messageId] { return repository->deleteChatMessage(messageId); });
  co_return co_await std::move(running);
}

void ChatSession::refresh() {
  std::shared_ptr<data::SyncControl> sync;
  try {
    sync = container_.read(state::syncControlProvider);
  } catch (const state::NotSignedInError&) {
    return;
  }
  platform::spawn(sync->refreshNow(), QStringLiteral("chat.refresh"));
}

void ChatSession::markRead() {
  // Takes the first message that is not pending, so it relies on the provider listing the newest
  // first. With no confirmed message the mark stays where it is.
  for (const auto& m : container_.read(state::projectChatProvider(projectId_))) {
    if (m->pending) continue;
    container_.notifier(state::chatReadProvider).markRead(projectId_, m->createdAt);
    return;
  }
}

}  // namespace features::projects
