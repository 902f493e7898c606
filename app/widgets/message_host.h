#pragma once
// The window's floating message: one at a time at the bottom of the window,
// above whatever is marked with keepMessagesAbove (the bottom bar, the chat's
// composer); a new message replaces the one showing at once. A plain message
// goes after 4 seconds (on the injected timers); the undo form has the action
// "Отменить" and a close control and stays until pressed, closed or replaced.
// It takes the look of now at every change of the theme, and a screen reader
// gets it as an alert, spoken when it shows.
//
// Code that shows a message after an await takes the host first:
//   QPointer<MessageHost> host = MessageHost::of(this);
//   co_await ...;
//   if (host) host->showUndo(...);

#include "platform/clock.h"
#include "widgets/jobs.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QPushButton;
class QToolButton;

namespace widgets {

class MessageHost : public QWidget {
  Q_OBJECT

 public:
  static constexpr qint64 kShowMs = 4000;
  using UndoAction = std::function<QCoro::Task<void>()>;
  // Makes the message's text in the language of now.
  using TextSource = std::function<QString()>;

  // Floats over window (its child); timers run the 4 seconds (null: those
  // of the container attached to window, else real timers).
  explicit MessageHost(QWidget* window, std::shared_ptr<platform::TimerFactory> timers = nullptr);
  ~MessageHost() override;

  // The host of the nearest ancestor of widget (the widget included) that
  // has one; null when there is none.
  static MessageHost* of(const QWidget* widget);

  // Replaces what is showing with text, for 4 seconds.
  void showMessage(const QString& text);
  // Replaces what is showing with text and the undo action, without a
  // timeout. Pressing "Отменить" hides the message and runs undo once,
  // keeping it alive until it ends; a failure shows its text as a new message.
  void showUndo(const QString& text, UndoAction undo);
  // The same with a text made again when the language changes.
  void showUndo(TextSource text, UndoAction undo);
  // The same form with another action's name (such as "Вернуть").
  void showAction(const QString& text, const QString& actionName, UndoAction action);
  void hideMessage();
  // After a change of language: the controls' texts and a text from a source
  // are made again; a fixed text, which only its sender could translate,
  // goes with its message.
  void retranslate();

  bool isShowing() const;
  QString text() const;
  bool hasUndo() const;
  // The controls of the undo form (hidden on a plain message).
  QPushButton* undoButton() const { return undoButton_; }
  QToolButton* closeButton() const { return closeButton_; }
  // Places the message again: at the window's bottom, above what is kept
  // clear (keepMessagesAbove).
  void place();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void applyColors();
  // The action beside the text, or under it.
  void arrange(bool stacked);
  void translateControls();
  void present(const QString& text, bool undoForm);
  void runUndo();

  std::shared_ptr<platform::TimerFactory> timers_;
  std::unique_ptr<platform::Timer> timer_;
  QLabel* label_;
  QPushButton* undoButton_;
  QToolButton* closeButton_;
  std::optional<bool> stacked_;  // none until first arranged
  UndoAction undo_;
  TextSource source_;  // null: the text was given as it is
  Jobs jobs_{this};
};

// Marks widget as something the message never covers (a bottom bar, a
// composer): while it is visible the message sits above it, following it as
// it shows, hides, moves or changes size.
void keepMessagesAbove(QWidget* widget);

}  // namespace widgets
