/*
 * Draws a three-quarter arc turned by an endless animation that runs from showEvent to hideEvent,
 * so a hidden indicator asks for no repaints.
 */
#include "widgets/busy_indicator.h"

#include <QPainter>
#include <QVariantAnimation>

#include <algorithm>

namespace widgets {

BusyIndicator::BusyIndicator(int diameter, QWidget* parent) : QWidget(parent) {
  setFixedSize(diameter, diameter);
  setAccessibleName(QStringLiteral("progress"));
  spin_ = new QVariantAnimation(this);
  spin_->setStartValue(0);
  // 0 and 360 look the same, so the loop has no visible jump.
  spin_->setEndValue(360);
  spin_->setDuration(1200);
  spin_->setLoopCount(-1);
  connect(spin_, &QVariantAnimation::valueChanged, this, [this] { update(); });
}

void BusyIndicator::showEvent(QShowEvent*) { spin_->start(); }

void BusyIndicator::hideEvent(QHideEvent*) { spin_->stop(); }

void BusyIndicator::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // A tenth of the size as the stroke, inset by as much.
  const double stroke = std::max(2.0, width() / 10.0);
  QPen pen(palette().color(QPalette::Highlight), stroke, Qt::SolidLine, Qt::RoundCap);
  painter.setPen(pen);
  const QRectF box = QRectF(rect()).adjusted(stroke, stroke, -stroke, -stroke);
  const int angle = spin_->currentValue().toInt();
  // Angles are in sixteenths of a degree and positive ones run anticlockwise, so the minus sign
  // turns the arc clockwise: 90 gives -1440.
  painter.drawArc(box, -angle * 16, 270 * 16);
}

}  // namespace widgets
