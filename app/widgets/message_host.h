#pragma once
// The window's floating message: one at a time at the bottom of the window; a
// new message replaces the one showing at once. A plain message goes after
// 4 seconds (on the injected timers); the undo form has the action
// "Отменить" and a close control and stays until pressed, closed or replaced.
//
// Code that shows a message after an await takes the host first:
//   QPointer<MessageHost> host = MessageHost::of(this);
//   co_await ...;
//   if (host) host->showUndo(...);

#include "platform/clock.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

class QLabel;
class QPushButton;
class QToolButton;

namespace widgets {

class MessageHost : public QWidget {
  Q_OBJECT

 public:
  static constexpr qint64 kShowMs = 4000;
  using UndoAction = std::function<QCoro::Task<void>()>;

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
  // The same form with another action's name (such as "Вернуть").
  void showAction(const QString& text, const QString& actionName, UndoAction action);
  void hideMessage();

  bool isShowing() const;
  QString text() const;
  bool hasUndo() const;
  // The controls of the undo form (hidden on a plain message).
  QPushButton* undoButton() const { return undoButton_; }
  QToolButton* closeButton() const { return closeButton_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void applyColors();
  void present(const QString& text, bool undoForm);
  void place();
  void runUndo();

  std::shared_ptr<platform::TimerFactory> timers_;
  std::unique_ptr<platform::Timer> timer_;
  QLabel* label_;
  QPushButton* undoButton_;
  QToolButton* closeButton_;
  UndoAction undo_;
};

}  // namespace widgets
