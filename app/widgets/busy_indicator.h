#pragma once
// A circle of an arc that turns while it is shown: the progress circle of
// loading pages (40 logical pixels) and of small busy buttons (16).

#include <QWidget>

class QVariantAnimation;

namespace widgets {

class BusyIndicator final : public QWidget {
  Q_OBJECT

 public:
  explicit BusyIndicator(int diameter = 40, QWidget* parent = nullptr);

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  QVariantAnimation* spin_;
};

}  // namespace widgets
