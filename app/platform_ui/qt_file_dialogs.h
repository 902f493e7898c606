#pragma once
// The real file dialogs on QFileDialog, modal to the active window. Kept out
// of the platform layer so that code without widgets never links them.

#include "platform/file_dialogs.h"

namespace platform {

class QtFileDialogs final : public FileDialogs {
 public:
  QCoro::Task<std::vector<PickedFile>> openFiles(OpenFileOptions options) override;
  QCoro::Task<std::optional<QString>> saveFile(SaveFileOptions options) override;

  // For tests: show Qt's own dialog rather than the platform's.
  void setUseNativeDialogs(bool native) { native_ = native; }

 private:
  bool native_ = true;
};

}  // namespace platform
