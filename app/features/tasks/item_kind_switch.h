#pragma once
// The two-segment control at the top of the task and event editors with
// which the user asks to turn the item into the other kind. It only asks:
// choosing the other segment calls onSwitch, and the control keeps showing
// its own kind until the editor is replaced.

#include <QString>
#include <QWidget>

#include <functional>

namespace features::tasks {

class LevelSegment;

class ItemKindSwitch final : public QWidget {
  Q_OBJECT

 public:
  // isEvent: true in the event editor ("Событие" selected), false in the
  // task editor ("Задача" selected).
  ItemKindSwitch(bool isEvent, std::function<void()> onSwitch, QWidget* parent = nullptr);

  bool isEvent() const { return isEvent_; }
  // The segments, "Событие" first; named "eventSegment" and "taskSegment".
  LevelSegment* eventSegment() const { return event_; }
  LevelSegment* taskSegment() const { return task_; }

 private:
  bool isEvent_;
  std::function<void()> onSwitch_;
  LevelSegment* event_;
  LevelSegment* task_;
};

}  // namespace features::tasks
