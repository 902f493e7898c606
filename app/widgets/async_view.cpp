/*
 * Switches a stacked layout between a loading page, an error page and the latest data view. The
 * data view stays in the stack while another page shows, so the builder can be handed it again.
 */
#include "widgets/async_view.h"

#include "l10n/l10n.h"
#include "widgets/busy_indicator.h"
#include "widgets/empty_state.h"

#include <QStackedLayout>
#include <QVBoxLayout>

namespace widgets {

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
  // A view returned unchanged skips the swap. An old one goes through deleteLater, so its code
  // still on the call stack can finish before it is destroyed.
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
