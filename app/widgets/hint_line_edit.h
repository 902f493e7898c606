#pragma once
// A one-line field whose hint stays while it is empty, focused or not.
// QLineEdit hides the hint of a centred field as soon as it has focus, so a
// centred field that takes focus on arrival (a code field) would show no
// hint at all.

#include <QLineEdit>

namespace widgets {

class HintLineEdit : public QLineEdit {
  Q_OBJECT

 public:
  explicit HintLineEdit(QWidget* parent = nullptr);

  // Whether the hint is drawn now.
  bool showsHint() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace widgets
