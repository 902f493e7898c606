#pragma once
// The chat's message field: 1 to 6 lines, at most 4000 characters (never
// splitting a surrogate pair), Enter without Shift taken by the chat.

#include <QPlainTextEdit>
#include <QString>

namespace features::projects {

inline constexpr int kChatMaxChars = 4000;

class ChatComposer final : public QPlainTextEdit {
  Q_OBJECT

 public:
  explicit ChatComposer(QWidget* parent = nullptr);

  // The text with "\n" for line breaks.
  QString rawText() const;
  void setRawText(const QString& text, qsizetype cursor = -1);

 signals:
  // Enter or the keypad's Enter without Shift.
  void enterPressed();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  bool event(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void enforceLimit();
  void fitHeight();
};

}  // namespace features::projects
