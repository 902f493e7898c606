#pragma once
// The gate in front of the signed-in interface. This build lets everyone in:
// it shows its child and adds nothing.

#include <QWidget>

namespace features {

class BetaGate : public QWidget {
  Q_OBJECT

 public:
  // Takes ownership of child.
  explicit BetaGate(QWidget* child, QWidget* parent = nullptr);

  QWidget* child() const { return child_; }

 private:
  QWidget* child_;
};

}  // namespace features
