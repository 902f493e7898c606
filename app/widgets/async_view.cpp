#include "widgets/async_view.h"

#include "l10n/l10n.h"
#include "widgets/empty_state.h"

#include <QPainter>
#include <QStackedLayout>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace widgets {

namespace {

// A circle of an arc that turns while it is shown.
class BusyIndicator final : public QWidget {
 public:
  explicit BusyIndicator(QWidget* parent = nullptr) : QWidget(parent) {
    setFixedSize(40, 40);
    setAccessibleName(QStringLiteral("progress"));
    spin_ = new QVariantAnimation(this);
    spin_->setStartValue(0);
    spin_->setEndValue(360);
    spin_->setDuration(1200);
    spin_->setLoopCount(-1);
    connect(spin_, &QVariantAnimation::valueChanged, this, [this] { update(); });
  }

 protected:
  void showEvent(QShowEvent*) override { spin_->start(); }
  void hideEvent(QHideEvent*) override { spin_->stop(); }
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(palette().color(QPalette::Highlight), 4, Qt::SolidLine, Qt::RoundCap);
    painter.setPen(pen);
    const QRectF box = QRectF(rect()).adjusted(4, 4, -4, -4);
    const int angle = spin_->currentValue().toInt();
    painter.drawArc(box, -angle * 16, 270 * 16);
  }

 private:
  QVariantAnimation* spin_;
};

}  // namespace

AsyncViewBase::AsyncViewBase(QWidget* parent) : QWidget(parent) {
  stack_ = new QStackedLayout(this);
  stack_->setContentsMargins(0, 0, 0, 0);
  loading_ = new QWidget;
  auto* centre = new QVBoxLayout(loading_);
  centre->addWidget(new BusyIndicator, 0, Qt::AlignCenter);
  stack_->addWidget(loading_);
  error_ = new EmptyState(QStringLiteral("cloud_off"), l10n::tr("Не удалось загрузить данные"));
  stack_->addWidget(error_);
  stack_->setCurrentWidget(loading_);
}

void AsyncViewBase::showLoading() {
  showing_ = Showing::loading;
  stack_->setCurrentWidget(loading_);
}

void AsyncViewBase::showError(const QString& message) {
  showing_ = Showing::error;
  error_->setTexts(l10n::tr("Не удалось загрузить данные"), message);
  stack_->setCurrentWidget(error_);
}

void AsyncViewBase::showData(QWidget* view) {
  showing_ = Showing::data;
  if (view != data_) {
    QWidget* old = data_;
    data_ = view;
    if (view) stack_->addWidget(view);
    if (old) {
      stack_->removeWidget(old);
      old->deleteLater();
    }
  }
  if (data_) stack_->setCurrentWidget(data_);
}

}  // namespace widgets
