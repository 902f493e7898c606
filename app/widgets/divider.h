#pragma once
// A one-pixel line in the scheme's outline-variant colour, between areas
// (the shell's navigation and its sections) or in a row ("или").

#include <QWidget>

namespace widgets {

class Divider : public QWidget {
  Q_OBJECT

 public:
  explicit Divider(Qt::Orientation orientation, QWidget* parent = nullptr);

  Qt::Orientation orientation() const { return orientation_; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  Qt::Orientation orientation_;
};

}  // namespace widgets
