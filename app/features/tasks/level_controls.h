#pragma once
// The controls of the two task levels, urgency and importance (stored 1 no,
// 3 yes; below 3 reads as no): the editor's choice of one level, the task
// list's filter of levels, and the small mark on rows and cards. None keeps
// state of its own: each shows what its caller passes and reports the
// user's choice through its callback; it shows a new level only when the
// caller passes it (setValue, setSelected, setLevel). Callers pass texts
// already translated and icons by their icon-font name ("bolt", "flag",
// "outlined_flag").

#include "core/color_scheme.h"
#include "features/tasks/task_rules.h"

#include <QAbstractButton>
#include <QColor>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>

namespace features::tasks {

// The fixed red of a set level (3 or more); any lower level the scheme's
// outline colour.
QColor levelColor(int64_t level, const core::ColorScheme& scheme);

// One segment of a segmented button; its owner says whether it is selected.
// A click, Space and an assistive tool's toggle only ask (asked); the
// segment shows what the owner answers with setSelected, and goes back to
// what it showed when the owner does not.
class LevelSegment final : public QAbstractButton {
  Q_OBJECT

 public:
  enum class Edge { first, last };
  LevelSegment(Edge edge, QString text, QString iconName, double height, QWidget* parent);

  void setSelected(bool selected);
  bool isSelected() const { return selected_; }
  // A whole pill, for a pair stacked one under the other.
  void setWhole(bool whole);

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;

 signals:
  // The user asked for the segment to be selected (on) or not.
  void asked(bool on);

 private:
  Edge edge_;
  bool selected_ = false;
  QString iconName_;
  double height_;
  bool whole_ = false;
};

// Keeps the two segments that owner lays out in a row (its QBoxLayout) side
// by side while they fit its width, and one under the other, each a whole
// pill, where they do not (large text in a narrow window), so that neither
// label is cut.
void stackWhenNarrow(QWidget* owner, LevelSegment* first, LevelSegment* second);

// The choice of one level: the no side (offLabel) first, then the yes side
// (icon and onLabel). The normalised value is selected, one side always;
// no check mark. Choosing a side calls onChanged with 1 or 3.
class LevelSelector final : public QWidget {
  Q_OBJECT

 public:
  LevelSelector(int64_t value, std::function<void(int)> onChanged, const QString& onLabel,
                const QString& offLabel, const QString& iconName, QWidget* parent = nullptr);

  void setValue(int64_t value);
  int64_t value() const { return value_; }
  // The segment of level 1 or 3.
  LevelSegment* segment(int level) const { return level >= 3 ? yes_ : no_; }

 private:
  int64_t value_;
  std::function<void(int)> onChanged_;
  LevelSegment* no_;
  LevelSegment* yes_;
};

// The filter of one level: the icon (with the tooltip), then two text
// segments, the yes side (onLabel, 3) first and the no side (offLabel, 1)
// second. Any subset may be selected, none included (the level then does not
// filter); each change passes the whole new set.
class LevelFilter final : public QWidget {
  Q_OBJECT

 public:
  LevelFilter(const QString& tooltip, const QString& iconName, const QString& onLabel,
              const QString& offLabel, LevelSet selected,
              std::function<void(LevelSet)> onSelectionChanged, QWidget* parent = nullptr);

  void setSelected(LevelSet selected);
  const LevelSet& selected() const { return selected_; }
  LevelSegment* segment(int level) const { return level >= 3 ? yes_ : no_; }
  QWidget* iconWidget() const { return icon_; }

 private:
  void toggle(int level, bool on);

  LevelSet selected_;
  std::function<void(LevelSet)> onSelectionChanged_;
  QWidget* icon_;
  LevelSegment* yes_;
  LevelSegment* no_;
};

// The level's icon at 18 logical pixels in levelColor, faded to 0.35 when the
// level reads as no.
class LevelMark final : public QWidget {
  Q_OBJECT

 public:
  static constexpr double kSize = 18;
  static constexpr double kFadedOpacity = 0.35;

  LevelMark(int64_t level, const QString& iconName, const QString& tooltip,
            QWidget* parent = nullptr);

  void setLevel(int64_t level);
  int64_t level() const { return level_; }
  QColor color() const;
  double opacity() const;

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  int64_t level_;
  QString iconName_;
};

}  // namespace features::tasks
