#include "features/beta/beta_gate.h"

#include <QVBoxLayout>

namespace features {

BetaGate::BetaGate(QWidget* child, QWidget* parent) : QWidget(parent), child_(child) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(child_);
}

}  // namespace features
