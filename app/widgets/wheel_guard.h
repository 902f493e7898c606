#pragma once
// Scrolling a form never changes its values: a control that takes the mouse
// wheel (a drop-down, a spin box, a slider) takes it only while it has
// focus; otherwise the wheel goes on to its parents, up to the page that
// scrolls. Such a control never takes focus from the wheel either, only from
// a click or Tab. The scroll wheels of the date dialog, which lie on no
// scrolling page, turn under the pointer. The theme installs one guard for
// the whole application, so every screen gets it.

#include <QObject>

class QWidget;

namespace widgets {

class WheelGuard final : public QObject {
  Q_OBJECT

 public:
  explicit WheelGuard(QObject* parent = nullptr);
  ~WheelGuard() override;

  // Whether widget is a control whose value the wheel changes.
  static bool takesWheel(const QWidget* widget);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
};

}  // namespace widgets
