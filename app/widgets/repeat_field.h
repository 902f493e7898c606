#pragma once
// The repetition of a task or an event as the editors show and change it:
// once or repeating, four simple kinds, the weekdays of a weekly rule, and a
// rule the simple kinds cannot express shown in words (kept until replaced).
// The field keeps no state: every change goes to onChanged as new rule text
// (nothing removes the rule), and the caller gives the field the new rule
// with setRule(). Without onChanged everything is shown disabled.

#include "widgets/theme.h"

#include <QDateTime>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QAbstractButton;
class QBoxLayout;
class QLayout;

namespace widgets {

class RepeatField final : public QWidget {
  Q_OBJECT

 public:
  using OnChanged = std::function<void(std::optional<QString>)>;

  // anchor: the task's due time or the event's start (now when there is
  // none); its weekday stands in for an empty weekday set.
  RepeatField(std::optional<QString> rrule, QDateTime anchor, OnChanged onChanged,
              std::optional<QString> hint = std::nullopt, QWidget* parent = nullptr);

  void setRule(std::optional<QString> rrule, QDateTime anchor);
  const std::optional<QString>& rule() const { return rrule_; }

  // Object names of the parts: "onceSegment", "repeatSegment", "kind_daily",
  // "kind_weekdays", "kind_monthly", "kind_yearly", "customChip",
  // "weekday_1" to "weekday_7", "repeatHint".

  // As narrow as its widest segment or chip: the repeat icon before the
  // segments goes where they leave it no room, and the two segments stand
  // one under the other where they do not fit side by side.
  QSize minimumSizeHint() const override;

 protected:
  bool event(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  int glyphRoom() const;
  // The width of the two segments side by side.
  int segmentsWidth() const;
  void arrange(bool force = false);
  void rebuild();
  QAbstractButton* choiceButton(const QString& text, const QString& name, bool selected,
                                std::function<void()> onClick, ChoiceEdge edge = ChoiceEdge::only);
  void pass(std::optional<QString> rule);

  std::optional<QString> rrule_;
  QDateTime anchor_;
  OnChanged onChanged_;
  std::optional<QString> hint_;
  QWidget* content_ = nullptr;
  QWidget* glyph_ = nullptr;
  QBoxLayout* segments_ = nullptr;
  QAbstractButton* once_ = nullptr;
  QAbstractButton* repeat_ = nullptr;
  std::vector<QLayout*> flows_;  // the rows of chips
  bool stacked_ = false;
};

}  // namespace widgets
