#pragma once
// The gate in front of the signed-in interface. This build lets everyone in:
// it shows its child and adds nothing.

#include <QWidget>

namespace features {

class BetaGate : public QWidget {
  Q_OBJECT

 public:
  explicit BetaGate(QWidget* parent = nullptr);

  // Takes ownership of child. Make the child with the gate as its parent:
  // moving a built tree into another parent restyles every widget in it.
  void setChild(QWidget* child);
  QWidget* child() const { return child_; }

 private:
  QWidget* child_ = nullptr;
};

}  // namespace features
