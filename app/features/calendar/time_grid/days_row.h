#pragma once

#include <QWidget>

#include <vector>

class QResizeEvent;

namespace features::calendar {

namespace detail {

// A page: its children side by side in equal widths, in the order added.
class DaysRow final : public QWidget {
  Q_OBJECT

 public:
  explicit DaysRow(QWidget* parent = nullptr) : QWidget(parent) {}
  void add(QWidget* day);
  const std::vector<QWidget*>& days() const { return days_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  std::vector<QWidget*> days_;
};

}  // namespace detail
}  // namespace features::calendar
