#pragma once
// Open-file and save-file dialogs. Texts (titles, filter names) come from the
// caller, translated. Answers arrive on a later turn of the event loop.

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include <deque>
#include <optional>
#include <stdexcept>
#include <vector>

namespace platform {

struct PickedFile {
  QString name;  // the file name without its folder
  QString path;
  qint64 size = 0;
  QByteArray bytes;  // empty unless asked for
};

struct OpenFileOptions {
  QString title;
  QStringList nameFilters = {};  // "Изображения (*.png *.jpg)"
  bool multiple = false;
  bool withData = true;
};

struct SaveFileOptions {
  QString title;
  QString suggestedName;
  QByteArray bytes;
  QStringList nameFilters = {};
};

// Thrown by saveFile when the chosen file cannot be written.
class FileWriteError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class FileDialogs {
 public:
  virtual ~FileDialogs() = default;
  // The chosen files; none when the user cancelled.
  virtual QCoro::Task<std::vector<PickedFile>> openFiles(OpenFileOptions options) = 0;
  // Writes the bytes to the chosen file and returns its path; nothing when the
  // user cancelled.
  virtual QCoro::Task<std::optional<QString>> saveFile(SaveFileOptions options) = 0;
};

// The test double: answers from a script, in order, and records the requests.
// Without a scripted answer it answers as a cancelled dialog.
class ScriptedFileDialogs final : public FileDialogs {
 public:
  void answerOpen(std::vector<PickedFile> files) { openAnswers_.push_back(std::move(files)); }
  void answerSave(std::optional<QString> path) { saveAnswers_.push_back(std::move(path)); }

  QCoro::Task<std::vector<PickedFile>> openFiles(OpenFileOptions options) override;
  QCoro::Task<std::optional<QString>> saveFile(SaveFileOptions options) override;

  const std::vector<OpenFileOptions>& openRequests() const { return openRequests_; }
  const std::vector<SaveFileOptions>& saveRequests() const { return saveRequests_; }

 private:
  std::deque<std::vector<PickedFile>> openAnswers_;
  std::deque<std::optional<QString>> saveAnswers_;
  std::vector<OpenFileOptions> openRequests_;
  std::vector<SaveFileOptions> saveRequests_;
};

}  // namespace platform
