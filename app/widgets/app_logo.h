#pragma once
// The product's logo, drawn from our own vector image at size x size logical
// pixels (times the interface scale).

#include <QWidget>

class QSvgRenderer;

namespace widgets {

class AppLogo : public QWidget {
  Q_OBJECT

 public:
  explicit AppLogo(double size, QWidget* parent = nullptr);
  ~AppLogo() override;

  double logoSize() const { return size_; }
  QSize sizeHint() const override;

  // The logo's vector image (SVG), e.g. for window icons.
  static const QByteArray& svg();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  double size_;
  QSvgRenderer* renderer_;
};

}  // namespace widgets
