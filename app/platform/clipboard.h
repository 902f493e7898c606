#pragma once
// Writes text to the system clipboard.

#include <QString>

#include <vector>

namespace platform {

class Clipboard {
 public:
  virtual ~Clipboard() = default;
  virtual void setText(const QString& text) = 0;
};

// QGuiApplication's clipboard; does nothing without a GUI application.
class SystemClipboard final : public Clipboard {
 public:
  void setText(const QString& text) override;
};

class RecordingClipboard final : public Clipboard {
 public:
  void setText(const QString& text) override { texts_.push_back(text); }
  const std::vector<QString>& texts() const { return texts_; }

 private:
  std::vector<QString> texts_;
};

}  // namespace platform
