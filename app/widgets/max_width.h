#pragma once
// Gives its child at most maxWidth logical pixels of width, centred at the top
// of the space it gets; narrower space is used as it is. The child gets the
// full height.

#include <QPointer>
#include <QWidget>

namespace widgets {

class MaxWidth : public QWidget {
  Q_OBJECT

 public:
  // Takes ownership of child.
  MaxWidth(QWidget* child, double maxWidth, QWidget* parent = nullptr);

  QWidget* child() const { return child_; }
  double maxWidth() const { return maxWidth_; }
  void setMaxWidth(double maxWidth);

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  bool hasHeightForWidth() const override;
  int heightForWidth(int width) const override;

 protected:
  bool event(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  int childWidth(int available) const;
  void placeChild();

  QPointer<QWidget> child_;
  double maxWidth_;
};

}  // namespace widgets
