#pragma once

#include <QWidget>

#include <functional>

class QMouseEvent;
class QPaintEvent;

namespace features::calendar {

namespace detail {

// "Без времени" beside the strip; with an expand mark and a tap that
// toggles the strip only while it overflows.
class StripLabel final : public QWidget {
  Q_OBJECT

 public:
  StripLabel(std::function<void()> onToggle, QWidget* parent = nullptr);
  void setState(bool overflows, bool expanded);
  bool overflows() const { return overflows_; }
  // The height its text (in up to two lines at that width) and the expand
  // mark need; the strip is at least this tall.
  static int heightFor(const QWidget* context, int width, bool overflows);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  std::function<void()> onToggle_;
  bool overflows_ = false;
  bool expanded_ = false;
};

}  // namespace detail
}  // namespace features::calendar
