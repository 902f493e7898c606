#pragma once
// The real file dialogs on QFileDialog, modal to the active window. Kept out
// of the platform layer so that code without widgets never links them.

#include "platform/file_dialogs.h"

#include <QString>

namespace platform {

// Each dialog opens in the folder of the last file chosen in this run, or
// in the user's home before that: never in the program's working folder.
class QtFileDialogs final : public FileDialogs {
 public:
  // home: where the first dialog opens (the user's home folder by default).
  explicit QtFileDialogs(QString home = {});

  QCoro::Task<std::vector<PickedFile>> openFiles(OpenFileOptions options) override;
  QCoro::Task<std::optional<QString>> saveFile(SaveFileOptions options) override;

  // For tests: show Qt's own dialog rather than the platform's.
  void setUseNativeDialogs(bool native) { native_ = native; }
  // Where the next dialog opens.
  QString startFolder() const { return lastFolder_.isEmpty() ? home_ : lastFolder_; }

 private:
  QCoro::Task<std::vector<PickedFile>> openFilesNow(OpenFileOptions options);
  QCoro::Task<std::optional<QString>> saveFileNow(SaveFileOptions options);
  void remember(const QStringList& paths);

  QString home_;
  QString lastFolder_;
  bool native_ = true;
};

}  // namespace platform
