#pragma once
// A row of an editor: a leading icon, then a control (a drop-down, a switch,
// a date button) that takes the rest of the width. Where the row is too
// narrow for both (large text in a narrow window), the icon steps aside, so
// the control keeps the width it needs and nothing of it is cut.

#include <QWidget>

namespace widgets {

class IconRow final : public QWidget {
  Q_OBJECT

 public:
  // Takes both widgets; spacing in logical pixels.
  IconRow(QWidget* icon, QWidget* control, double spacing = 12, QWidget* parent = nullptr);

  QWidget* icon() const { return icon_; }
  QWidget* control() const { return control_; }

  // The control's own least width: the icon may go.
  QSize minimumSizeHint() const override;

 protected:
  bool event(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  int controlLeast() const;
  void placeIcon();

  QWidget* icon_;
  QWidget* control_;
};

}  // namespace widgets
