#include "features/home/sync_banner.h"

#include "l10n/l10n.h"
#include "platform/provider_binding.h"
#include "state/root_providers.h"
#include "state/session_providers.h"
#include "state/table_providers.h"
#include "widgets/icons.h"
#include "widgets/metrics.h"
#include "widgets/safe_text.h"
#include "widgets/theme.h"
#include "widgets/ui_helpers.h"

#include <QAccessible>
#include <QHBoxLayout>
#include <QLabel>
#include <QPropertyAnimation>
#include <QVBoxLayout>

namespace features {

SyncBanner::SyncBanner(platform::ProviderContainer& container, QWidget* parent)
    : QWidget(parent), container_(container), timers_(container.read(state::timerFactoryProvider)) {
  setObjectName(QStringLiteral("syncBanner"));
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  bar_ = new QFrame(this);
  bar_->setObjectName(QStringLiteral("syncBar"));
  bar_->setAutoFillBackground(true);
  bar_->setAccessibleName(QStringLiteral(" "));
  auto* row = new QHBoxLayout(bar_);
  row->setContentsMargins(16, 8, 16, 8);
  row->setSpacing(12);
  icon_ = new QLabel(bar_);
  text_ = widgets::plainLabel(QString(), bar_);
  text_->setObjectName(QStringLiteral("syncText"));
  text_->setWordWrap(true);
  pill_ = widgets::plainLabel(QString(), bar_);
  pill_->setObjectName(QStringLiteral("syncPill"));
  row->addWidget(icon_);
  row->addWidget(text_, 1);
  row->addWidget(pill_);
  column->addWidget(bar_);
  column->addStretch();
  setMaximumHeight(0);

  slide_ = new QPropertyAnimation(this, "maximumHeight", this);
  slide_->setDuration(slideMs);
  slide_->setEasingCurve(QEasingCurve::InOutCubic);

  platform::bind(this, container_, state::userIdProvider,
                 [this](const platform::AsyncValue<std::optional<QString>>&) { userChanged(); });
}

SyncBanner::~SyncBanner() { stopListening(); }

QString SyncBanner::text() const { return shown_ ? text_->text() : QString(); }

QString SyncBanner::pillText() const {
  return shown_ && !pill_->isHidden() ? pill_->text() : QString();
}

void SyncBanner::userChanged() {
  const auto& user = container_.read(state::userIdProvider);
  const bool signedIn = user.hasValue() && user.value()->has_value();
  // Another user's listeners never serve this one.
  stopListening();
  signedIn_ = signedIn;
  status_ = data::SyncStatus{};
  if (signedIn_) startListening();
  update();
}

void SyncBanner::startListening() {
  listeners_.push_back(
      container_.listen(state::syncStatusProvider,
                        [this](const platform::AsyncValue<data::SyncStatus>& value) {
                          // While it reloads or failed, the last status it had.
                          if (!value.hasValue()) return;
                          status_ = *value.value();
                          track(status_);
                          update();
                        },
                        {.fireImmediately = true}));
  listeners_.push_back(container_.listen(
      state::syncErrorsProvider, [this](const platform::AsyncValue<QString>& value) {
        if (value.status() == platform::AsyncValue<QString>::Status::data) {
          widgets::showMessage(this, *value.value());
        }
      }));
}

void SyncBanner::stopListening() {
  listeners_.clear();
  // A stretch of unsent changes ends with its user.
  pendingTimer_.reset();
  showPending_ = false;
}

void SyncBanner::track(const data::SyncStatus& status) {
  if (!status.online || status.pending == 0) {
    pendingTimer_.reset();
    showPending_ = false;
    return;
  }
  if (pendingTimer_) return;  // running, or fired for this stretch
  pendingTimer_ = timers_->oneShot();
  pendingTimer_->setCallback([this] {
    showPending_ = true;
    update();
  });
  pendingTimer_->start(pendingDelayMs);
}

void SyncBanner::update() {
  const data::SyncStatus status = signedIn_ ? status_ : data::SyncStatus{};
  const bool diskFailing = !status.diskError.isEmpty();
  // The server answers, but its changes do not come through.
  const bool syncFailing = status.online && !status.failure.isEmpty();
  const bool show = signedIn_ && (diskFailing || !status.online || syncFailing ||
                                  (showPending_ && status.pending > 0));
  if (show) {
    const core::ColorScheme& scheme = widgets::Theme::scheme(this);
    // Changes that only live in memory matter more than a missing network:
    // they are lost if the program ends before the disk takes them.
    QString text;
    if (!diskFailing) {
      text = !status.online ? l10n::tr("Нет сети — изменения сохранятся и отправятся позже")
             : syncFailing
                 ? l10n::tr("Синхронизация не удаётся. {причина}", {{"причина", status.failure}})
                 : l10n::tr("Отправка изменений…");
    } else if (status.owed == data::SyncStatus::Owed::snapshot) {
      // The changes themselves are on disk: only the offline copy is owed.
      text = l10n::tr(
          "Не удаётся сохранить на диск копию данных для работы без сети: {причина}. Ваши "
          "изменения не потеряны",
          {{"причина", status.diskError}});
    } else {
      text = l10n::tr(
          "Не удаётся сохранить изменения на диск: {причина}. Они не потеряны, пока программа "
          "открыта",
          {{"причина", status.diskError}});
    }
    const QColor ink = widgets::roleColor(scheme.onSecondaryContainer);
    const QString icon = diskFailing      ? QStringLiteral("sd_card_alert")
                         : !status.online ? QStringLiteral("cloud_off")
                         : syncFailing    ? QStringLiteral("sync_problem")
                                          : QStringLiteral("cloud_upload");
    icon_->setPixmap(widgets::iconPixmap(icon, ink, 20, devicePixelRatioF()));
    bar_->setStyleSheet(QStringLiteral("#syncBar { background: %1; } #syncBar QLabel { color: %2; }"
                                       " #syncPill { background: %3; border-radius: 10px;"
                                       " padding: 2px 10px; }")
                            .arg(widgets::roleColor(scheme.secondaryContainer).name(), ink.name(),
                                 widgets::roleColor(scheme.surface).name()));
    pill_->setText(l10n::tr("Не отправлено: {n}", {{"n", status.pending}}));
    pill_->setVisible(status.pending > 0);
    const QString before = text_->text();
    text_->setText(text);
    bar_->setAccessibleName(text);
    if (!shown_ || before != text) {
      // Assistive technology reads the new state out.
      QAccessibleEvent event(bar_, QAccessible::NameChanged);
      QAccessible::updateAccessibility(&event);
    }
  }
  shown_ = show;
  const int target = show ? barHeight() : 0;
  slide_->stop();
  widgets::Theme* theme = widgets::Theme::current();
  if (theme && theme->animationsEnabled() && isVisible() && maximumHeight() != target) {
    slide_->setStartValue(maximumHeight());
    slide_->setEndValue(target);
    slide_->start();
  } else {
    setMaximumHeight(target);
  }
}

int SyncBanner::barHeight() const {
  return bar_->hasHeightForWidth() ? bar_->heightForWidth(width()) : bar_->sizeHint().height();
}

void SyncBanner::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // A new width may wrap the text into more or fewer lines.
  if (shown_ && slide_->state() != QAbstractAnimation::Running) setMaximumHeight(barHeight());
}

}  // namespace features
