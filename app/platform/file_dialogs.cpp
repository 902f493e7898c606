/*
 * Each request is recorded and takes the next scripted answer during the call itself; a small
 * coroutine then delivers it on a later turn.
 */
#include "platform/file_dialogs.h"

#include "platform/async.h"

namespace platform {

namespace {

// By value, so the frame keeps the files across the suspension, after the caller's local is gone.
QCoro::Task<std::vector<PickedFile>> deliverFiles(std::vector<PickedFile> files) {
  co_await laterTurn();
  co_return files;
}

QCoro::Task<std::optional<QString>> deliverPath(std::optional<QString> path) {
  co_await laterTurn();
  co_return path;
}

}  // namespace

QCoro::Task<std::vector<PickedFile>> ScriptedFileDialogs::openFiles(OpenFileOptions options) {
  openRequests_.push_back(std::move(options));
  std::vector<PickedFile> answer;
  if (!openAnswers_.empty()) {
    answer = std::move(openAnswers_.front());
    openAnswers_.pop_front();
  }
  return deliverFiles(std::move(answer));
}

QCoro::Task<std::optional<QString>> ScriptedFileDialogs::saveFile(SaveFileOptions options) {
  saveRequests_.push_back(std::move(options));
  // Stays nullopt on an empty queue, the same answer as a scripted cancel.
  std::optional<QString> answer;
  if (!saveAnswers_.empty()) {
    answer = std::move(saveAnswers_.front());
    saveAnswers_.pop_front();
  }
  return deliverPath(std::move(answer));
}

}  // namespace platform
