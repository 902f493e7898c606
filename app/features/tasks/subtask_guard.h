#pragma once
// The subtask guard that every place completing a task shares: a task with
// open subtasks cannot be marked done, and views show the pending mark in
// place of their done control. Also the badge of a done task that still
// waits for its author's confirmation.

#include "features/tasks/task_rules.h"
#include "platform/providers.h"

#include <QAbstractButton>
#include <QColor>
#include <QObject>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace features::tasks {

// subtaskProgress of the current task list; empty while it is loading.
extern const platform::Provider<SubtaskProgressMap> subtaskProgressProvider;

// The entry of one task, compared by value: a watcher is rebuilt only when
// that entry changes.
platform::Selection<SubtaskProgressMap, std::optional<SubtaskProgress>> subtaskProgressOf(
    const QString& taskId);

// The task's entry when its open subtasks block it, else nothing (the view
// shows its done control). For providers: watches this task's entry only.
std::optional<SubtaskProgress> pendingSubtasks(platform::Ref& ref, const models::Task& task);
// The same for a widget: onChange gets the result now and after every change
// of the task's entry, for the owner's life.
void bindPendingSubtasks(QObject* owner, platform::ProviderContainer& container,
                         const models::Task& task,
                         std::function<void(const std::optional<SubtaskProgress>&)> onChange);

// "Сначала завершите подзадачи (осталось {n})".
QString pendingSubtasksHint(int open);

// The check-list icon in place of the done box, with "done/total" after it
// when showCount (at 0.55 × size); scaled down, never up, to the space it is
// given. One tap target: a click shows the hint as a floating message; the
// hint is its tooltip and accessible name.
class SubtasksPendingMark final : public QAbstractButton {
  Q_OBJECT

 public:
  static constexpr double kCountFontFactor = 0.55;
  static constexpr double kGap = 2;

  // color: nothing for the theme's outline colour.
  SubtasksPendingMark(SubtaskProgress progress, double size,
                      std::optional<QColor> color = std::nullopt, bool showCount = true,
                      QWidget* parent = nullptr);

  void setProgress(SubtaskProgress progress);
  const SubtaskProgress& progress() const { return progress_; }
  QString hint() const;
  QString countText() const;
  QColor color() const;
  // The drawing's scale in the current size (at most 1).
  double contentScale() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return {1, 1}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QSizeF naturalSize() const;
  QFont countFont() const;
  void refreshTexts();

  SubtaskProgress progress_;
  double size_;
  std::optional<QColor> color_;
  bool showCount_;
};

// "ждёт подтверждения" in the small label style, on the tertiary container
// colour with rounded corners.
class ConfirmationBadge final : public QWidget {
  Q_OBJECT

 public:
  explicit ConfirmationBadge(QWidget* parent = nullptr);

  QString text() const;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace features::tasks
