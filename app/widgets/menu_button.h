#pragma once
// A button with a text that opens a menu on a press ("7 дней ▾"): the text,
// then the icon font's chevron after it, both inside the button's outline
// (the look of the segments it usually stands beside); the stock corner
// arrow, which lies over the text, is never drawn.

#include <QToolButton>

namespace widgets {

class MenuButton final : public QToolButton {
  Q_OBJECT

 public:
  explicit MenuButton(QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace widgets
