/*
 * Keeps at most one child in a margin-free layout; a different child deletes the old one before
 * taking its place.
 */
#include "features/beta/beta_gate.h"

#include <QVBoxLayout>

namespace features {

BetaGate::BetaGate(QWidget* parent) : QWidget(parent) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
}

void BetaGate::setChild(QWidget* child) {
  if (child_ == child) return;
  delete child_;
  child_ = child;
  if (child_) layout()->addWidget(child_);
}

}  // namespace features
