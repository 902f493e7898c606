/*
 * Turns the sync status of the signed-in user into one bar and the room it takes. A change of user
 * replaces the listeners; a status they deliver goes through track(), which times unsent changes,
 * and then update(), which picks the words, sets shown_ and calls place() and follow(). place()
 * moves the bar at once, while follow() changes the height of the space, by a slide or only after
 * the pointer has left the page. Both work from shown_, so it must be set before them.
 */
#include "features/home/sync_banner.h"

#include "features/home/sync_error_text.h"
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
#include <QCursor>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <QVariantAnimation>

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
  hide();

  // The room in the layout, not the bar, slides: the bar lies still over it.
  slide_ = new QVariantAnimation(this);
  slide_->setDuration(slideMs);
  slide_->setEasingCurve(QEasingCurve::InOutCubic);
  connect(slide_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
    if (space_) space_->setFixedHeight(value.toInt());
  });
  pointerTimer_ = timers_->periodic();
  pointerTimer_->setCallback([this] { follow(); });
  if (parent) parent->installEventFilter(this);

  platform::bind(this, container_, state::userIdProvider,
                 [this](const platform::AsyncValue<std::optional<QString>>&) { userChanged(); });
}

SyncBanner::~SyncBanner() {
  // The subscriptions and both timers hold callbacks that use this object, so they go before its
  // widgets do.
  stopListening();
  pointerTimer_.reset();
}

void SyncBanner::setSpace(QWidget* space) {
  if (space_) space_->removeEventFilter(this);
  space_ = space;
  if (space_) {
    // A new space gets its height at once, with no slide. It has to lie inside the banner's
    // parent, because place() maps its position to that parent.
    space_->setFixedHeight(shown_ ? barHeight() : 0);
    space_->installEventFilter(this);
  }
  place();
}

QString SyncBanner::text() const { return shown_ ? text_->text() : QString(); }

QString SyncBanner::pillText() const {
  return shown_ && !pill_->isHidden() ? pill_->text() : QString();
}

void SyncBanner::userChanged() {
  const auto& user = container_.read(state::userIdProvider);
  // There are two levels: the provider may have no value yet, and a value may hold no user. Either
  // counts as signed out.
  const bool signedIn = user.hasValue() && user.value()->has_value();
  // Another user's listeners never serve this one.
  stopListening();
  signedIn_ = signedIn;
  // Cleared before startListening(), which may hand over the current status at once; clearing it
  // afterwards would wipe that status.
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
                          // track() comes first because it may clear showPending_, which update()
                          // reads.
                          track(status_);
                          update();
                        },
                        {.fireImmediately = true}));
  listeners_.push_back(container_.listen(
      state::syncErrorsProvider, [this](const platform::AsyncValue<data::SyncError>& value) {
        if (value.status() == platform::AsyncValue<data::SyncError>::Status::data) {
          widgets::showMessage(this, syncErrorText(*value.value()));
        }
      }));
}

void SyncBanner::stopListening() {
  listeners_.clear();
  // A stretch of unsent changes ends with its user.
  pendingTimer_.reset();
  showPending_ = false;
}

// Times a whole stretch of waiting online, not each change. With 1 change at 0 s and 3 at 2 s the
// timer isn't restarted, so the bar comes at 3 s with the count 3. Going offline or reaching 0
// pending drops the timer, and the next stretch waits the full 3 s again.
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
  const bool syncFailing = status.online && status.failure.has_value();
  // Unsent changes alone show the bar only once track() has let them through. Offline there is no
  // wait, since being offline is reason enough.
  const bool show = signedIn_ && (diskFailing || !status.online || syncFailing ||
                                  (showPending_ && status.pending > 0));
  if (show) {
    const core::ColorScheme& scheme = widgets::Theme::scheme(this);
    // Changes that only live in memory matter more than a missing network:
    // they are lost if the program ends before the disk takes them.
    QString text;
    // The order is one of weight: with the disk working, offline beats a sync failure, and the
    // last text is left for changes that have waited too long. The icon below is chosen in the
    // same order.
    if (!diskFailing) {
      text = !status.online ? l10n::tr("Нет сети — изменения сохранятся и отправятся позже")
             : syncFailing ? l10n::tr("Синхронизация не удаётся. {причина}",
                                      {{"причина", core::errorWords(*status.failure)}})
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
    // text_ keeps its words while the bar is hidden, so comparing words alone would miss a bar
    // that comes back with the same text. shown_ still holds the previous state here.
    if (!shown_ || before != text) {
      // Assistive technology reads the new state out.
      QAccessibleEvent event(bar_, QAccessible::NameChanged);
      QAccessible::updateAccessibility(&event);
    }
  }
  shown_ = show;
  setVisible(show);
  place();
  follow();
}

int SyncBanner::barHeight() const {
  return bar_->hasHeightForWidth() ? bar_->heightForWidth(width()) : bar_->sizeHint().height();
}

int SyncBanner::wantedRoom() const { return shown_ ? barHeight() : 0; }

void SyncBanner::place() {
  QWidget* over = parentWidget();
  if (!over) return;
  const int top = space_ ? space_->mapTo(over, QPoint(0, 0)).y() : 0;
  // The new width goes in first, with the old height, since barHeight() measures at width() and
  // would otherwise wrap the text for the previous width.
  setGeometry(0, top, over->width(), height());
  // The height at the new width: a narrow window wraps the text.
  setGeometry(0, top, over->width(), shown_ ? barHeight() : 0);
  if (shown_) raise();
}

bool SyncBanner::pointerOnPage() const {
  const QWidget* over = parentWidget();
  if (!over || !over->isVisible()) return false;
  const QPoint at = over->mapFromGlobal(QCursor::pos());
  // On the bar itself the pointer stays on what it aims at.
  return over->rect().contains(at) && !(isVisible() && geometry().contains(at));
}

// Runs after each update() and, while the pointer holds the page in place, from the periodic
// timer, until the space has the wanted height.
void SyncBanner::follow() {
  if (!space_) return;
  const int target = wantedRoom();
  const int now = space_->height();
  const bool moving = slide_->state() == QAbstractAnimation::Running;
  if (now == target && !moving) {
    pointerTimer_->stop();
    return;
  }
  // A slide to this very height is under way; starting it again at each new status would draw it
  // out.
  if (moving && slide_->endValue().toInt() == target) return;
  if (pointerOnPage()) {
    // The page keeps its place under the pointer; a look again soon.
    slide_->stop();
    // A slide stopped midway leaves the space at the height it reached, say 20 of 40, and the
    // timer calls follow() until the rest can be done. An active timer isn't restarted, or
    // frequent updates would keep putting the check off.
    if (!pointerTimer_->isActive()) pointerTimer_->start(pointerCheckMs);
    return;
  }
  pointerTimer_->stop();
  // A slide still running here was heading for another height. The new one starts from the height
  // reached so far, so the page doesn't jump.
  slide_->stop();
  widgets::Theme* theme = widgets::Theme::current();
  if (theme && theme->animationsEnabled() && window()->isVisible()) {
    slide_->setStartValue(now);
    slide_->setEndValue(target);
    slide_->start();
  } else {
    space_->setFixedHeight(target);
  }
}

bool SyncBanner::eventFilter(QObject* watched, QEvent* event) {
  // The parent's width and the space's place are the bar's.
  if ((watched == parentWidget() && event->type() == QEvent::Resize) ||
      (watched == space_ && event->type() == QEvent::Move)) {
    place();
    // A new width may wrap the text into more or fewer lines: the window
    // is being resized, nobody aims at the page.
    if (space_ && slide_->state() != QAbstractAnimation::Running &&
        space_->height() != wantedRoom() && !pointerTimer_->isActive()) {
      // Set without a slide, and only when follow() has nothing under way: a running slide or a
      // waiting timer still brings the height to its target.
      space_->setFixedHeight(wantedRoom());
    }
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace features
