/*
 * Shows two joined segments, one for an event and one for a task, and calls a callback when the
 * user asks for the kind that is not current. The current kind is fixed at construction.
 */
#include "features/tasks/item_kind_switch.h"

#include "features/tasks/level_controls.h"
#include "l10n/l10n.h"

#include <QHBoxLayout>

namespace features::tasks {

namespace {
// Unscaled; the segment scales it in its size hint.
constexpr double kSegmentHeight = 40;
}

ItemKindSwitch::ItemKindSwitch(bool isEvent, std::function<void()> onSwitch, QWidget* parent)
    : QWidget(parent), isEvent_(isEvent), onSwitch_(std::move(onSwitch)) {
  setObjectName(QStringLiteral("itemKindSwitch"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  event_ = new LevelSegment(LevelSegment::Edge::first, l10n::tr("Событие"), QStringLiteral("event"),
                            kSegmentHeight, this);
  event_->setObjectName(QStringLiteral("eventSegment"));
  task_ = new LevelSegment(LevelSegment::Edge::last, l10n::tr("Задача"), QStringLiteral("task_alt"),
                           kSegmentHeight, this);
  task_->setObjectName(QStringLiteral("taskSegment"));
  event_->setSelected(isEvent_);
  task_->setSelected(!isEvent_);
  row->addWidget(event_);
  row->addWidget(task_);
  row->addStretch(1);  // aligned to the left
  // Comes after the layout is filled, because the pair is arranged at once through this widget's
  // layout.
  tasks::stackWhenNarrow(this, event_, task_);
  // In an event editor choose(true) does nothing and choose(false) calls onSwitch_. An empty
  // callback is tolerated.
  const auto choose = [this](bool event) {
    if (event != isEvent_ && onSwitch_) onSwitch_();
  };
  connect(event_, &tasks::LevelSegment::asked, this, [choose](bool on) {
    if (on) choose(true);
  });
  connect(task_, &tasks::LevelSegment::asked, this, [choose](bool on) {
    if (on) choose(false);
  });
}

}  // namespace features::tasks
