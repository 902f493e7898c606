#pragma once
// The one dialog in which editors pick a date, or a date and a time of day:
// scroll wheels for day, month and year, and hour and minute. Its answer
// tells a cancelled dialog (nothing) from a cleared value (a pick without a
// value) and a picked one.
//
//   auto pick = co_await widgets::showDateTimeWheel(this, due, l10n::tr("Срок"), true);
//   if (!pick) co_return;               // cancelled: change nothing
//   task.dueAt = pick->value;           // nothing when cleared

#include "widgets/press_tracker.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace widgets {

struct WheelPick {
  // The picked local date-time; nothing when the user cleared it.
  std::optional<QDateTime> value;
};
// Every clear answers this.
inline const WheelPick kClearedPick{};

// initial: local time to start from (its year clamped to 1990..2100); title is
// shown as given. "Очистить" only with allowClear. With a value: the local
// time with seconds zero, or local midnight of the day without withTime. A
// local time that the clock skips (a daylight-saving gap) moves on to the
// first valid time after it.
QCoro::Task<std::optional<WheelPick>> showDateTimeWheel(QWidget* parent, QDateTime initial,
                                                        QString title, bool allowClear = false,
                                                        bool withTime = true);

// The first valid local date-time at or after date and time.
QDateTime validLocalTime(const QDate& date, const QTime& time);

// One scroll wheel: rows 44 logical pixels apart, three visible, snapping to
// whole rows. Mouse drag, the mouse wheel and the arrow keys move it. A
// looping wheel counts its index on past the ends (the caller takes it
// modulo the count); otherwise it stays in 0..count-1. To assistive tools it
// is a spin box named by its accessible name, its value the row's number
// (firstValue for row 0) and its text the row's label, with increase,
// decrease and set-value actions.
class ScrollWheel final : public QWidget {
  Q_OBJECT

 public:
  using Label = std::function<QString(int)>;
  using Faded = std::function<bool(int)>;

  ScrollWheel(int count, Label label, bool looping, QWidget* parent = nullptr);

  int count() const { return count_; }
  bool looping() const { return looping_; }
  // The row under the centre (past the ends when looping).
  int index() const { return index_; }
  // The row within 0..count-1.
  int item() const;
  // Moves without animation; reports a change.
  void jumpTo(int index);
  // Rows drawn faded (still reachable).
  void setFaded(Faded faded);
  bool isFaded(int item) const;
  // The number of row 0 (the day wheel's 1, the year wheel's 1990).
  void setFirstValue(int value) { firstValue_ = value; }
  int firstValue() const { return firstValue_; }
  // The row's number and label.
  int value() const { return firstValue_ + item(); }
  QString valueText() const { return label_(item()); }
  // Moves to the row of that number (the nearest way round when looping).
  void setValue(int value);

  QSize sizeHint() const override;

 signals:
  void indexChanged(int index);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  int clampIndex(int index) const;
  void setOffset(double rows);
  double rowHeight() const;
  // A new row under the centre: told to the owner and to assistive tools.
  void moved(int index);

  int count_;
  Label label_;
  bool looping_;
  Faded faded_;
  int index_ = 0;
  int firstValue_ = 0;
  double offset_ = 0;  // the drag's part of a row, -0.5..0.5 after a snap
  PressTracker press_;
  int dragStartIndex_ = 0;
  int wheelRemainder_ = 0;
};

}  // namespace widgets
