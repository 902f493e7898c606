/*
 * Draws one received invitation and sends the user's answer. Both buttons lead through answer,
 * which refuses a second run while busy_ is set, to answerNow, which passes the request to
 * widgets::runAction and opens the project after an acceptance. The card may be destroyed during
 * that wait, so answerNow gathers what it needs beforehand and checks its pointers afterwards.
 * Layout is dynamic as well: resizeEvent moves the block of buttons between the top row and the
 * column.
 */
#include "features/projects/invite_card.h"

#include "features/projects/projects_screen.h"
#include "l10n/l10n.h"
#include "platform/async.h"
#include "state/repository_providers.h"
#include "state/root_providers.h"
#include "widgets/item_icon.h"
#include "widgets/metrics.h"
#include "widgets/safe_text.h"
#include "widgets/theme.h"
#include "widgets/ui_helpers.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace features::projects {

namespace {

// The answer's project id lands in *out (a plain function: a lambda
// coroutine would lose its captures).
QCoro::Task<void> answerInto(std::shared_ptr<data::ProjectsRepository> repository, QString inviteId,
                             bool accept, std::shared_ptr<std::optional<QString>> out) {
  // *out is written only after the answer arrives; if the request throws, it stays empty and the
  // exception goes on to the caller.
  QCoro::Task<std::optional<QString>> answering =
      repository->answerInvite(std::move(inviteId), accept);
  *out = co_await std::move(answering);
}

}  // namespace

QString inviteTimeLeft(const QDateTime& expiresAt, const QDateTime& now) {
  // Whole hours, truncated towards zero (C++ integer division does so).
  const qint64 hours = now.secsTo(expiresAt) / 3600;
  // With 7199 seconds left hours is 1, with 3599 it is 0. A time already past gives zero or a
  // negative number and so takes this branch too.
  if (hours < 1) return l10n::tr("действует меньше часа");
  return l10n::tr("действует ещё {n} ч", {{"n", QString::number(hours)}});
}

InviteCard::InviteCard(platform::ProviderContainer& container, models::ProjectInvite invite,
                       QWidget* parent)
    : QWidget(parent), container_(container), invite_(std::move(invite)) {
  setObjectName(QStringLiteral("inviteCard"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(16, 12, 12, 12);
  column->setSpacing(8);
  top_ = new QHBoxLayout;
  top_->setSpacing(12);
  top_->addWidget(new widgets::ItemIcon(invite_.projectIcon, invite_.projectColor, 36), 0,
                  Qt::AlignVCenter);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(2);
  title_ = widgets::plainLabel(l10n::tr("Приглашение в «{name}»", {{"name", invite_.projectName}}));
  title_->setObjectName(QStringLiteral("inviteTitle"));
  widgets::setTextRole(title_, widgets::TextRole::titleSmall);
  title_->setWordWrap(true);
  texts->addWidget(title_);
  detail_ = widgets::plainLabel(QString());
  detail_->setObjectName(QStringLiteral("inviteDetail"));
  widgets::setTextRole(detail_, widgets::TextRole::bodySmall);
  detail_->setWordWrap(true);
  texts->addWidget(detail_);
  top_->addLayout(texts, 1);
  column->addLayout(top_);

  // Both buttons sit in one widget so that resizeEvent can move them together. They start under
  // the texts, the narrow arrangement.
  buttons_ = new QWidget;
  auto* buttonRow = new QHBoxLayout(buttons_);
  buttonRow->setContentsMargins(0, 0, 0, 0);
  buttonRow->setSpacing(8);
  buttonRow->addStretch(1);
  decline_ = new QPushButton;
  decline_->setObjectName(QStringLiteral("declineInvite"));
  widgets::setButtonText(decline_, l10n::tr("Отклонить"));
  widgets::setVariant(decline_, widgets::ButtonVariant::text);
  connect(decline_, &QPushButton::clicked, this, [this] { answer(false); });
  buttonRow->addWidget(decline_);
  accept_ = new QPushButton;
  accept_->setObjectName(QStringLiteral("acceptInvite"));
  widgets::setButtonText(accept_, l10n::tr("Принять"));
  widgets::setVariant(accept_, widgets::ButtonVariant::filled);
  connect(accept_, &QPushButton::clicked, this, [this] { answer(true); });
  buttonRow->addWidget(accept_);
  column->addWidget(buttons_);
  refreshDetail();
}

void InviteCard::refreshDetail() {
  QStringList parts;
  // A blank name is left out along with its separator, and the line then holds only the time left.
  if (!invite_.invitedByName.trimmed().isEmpty()) {
    parts.push_back(l10n::tr("от {name}", {{"name", invite_.invitedByName}}));
  }
  parts.push_back(inviteTimeLeft(invite_.expiresAt, container_.read(state::clockProvider)->now()));
  widgets::setPlainText(detail_, parts.join(QStringLiteral(" · ")));
}

void InviteCard::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The buttons end the row when there is room, else they go under the texts.
  const bool wide = widgets::Metrics::of(this).logicalWidth(width()) >= 560;
  const bool inRow = top_->indexOf(buttons_) >= 0;
  // Moving the buttons can itself cause another resize, so nothing is touched when they are
  // already in the right place. At a logical width of 560 they belong in the row, at 559 under the
  // texts.
  if (wide == inRow) return;
  // Only one of the two layouts holds the buttons; removing them from the other has no effect. The
  // widget itself is not deleted by this.
  layout()->removeWidget(buttons_);
  top_->removeWidget(buttons_);
  if (wide) {
    top_->addWidget(buttons_, 0, Qt::AlignVCenter);
  } else {
    // The cast holds because the constructor installs a QVBoxLayout on the card.
    static_cast<QVBoxLayout*>(layout())->addWidget(buttons_);
  }
}

void InviteCard::showEvent(QShowEvent* event) {
  // The time left is taken when the card comes into view; no timer runs it.
  refreshDetail();
  QWidget::showEvent(event);
}

void InviteCard::paintEvent(QPaintEvent*) {
  const core::ColorScheme& scheme = widgets::Theme::scheme(this);
  const widgets::Metrics m = widgets::Metrics::of(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath shape;
  shape.addRoundedRect(QRectF(rect()), m.scaled(12), m.scaled(12));
  p.fillPath(shape, widgets::roleColor(scheme.secondaryContainer));
}

// The flag stops direct calls of answer(), while the disabled buttons stop clicks and show the
// wait.
void InviteCard::setBusy(bool busy) {
  busy_ = busy;
  decline_->setEnabled(!busy);
  accept_->setEnabled(!busy);
}

void InviteCard::answer(bool accept) {
  if (busy_) return;
  jobs_.run(QStringLiteral("projects.invite.answer"), answerNow(accept));
}

QCoro::Task<void> InviteCard::answerNow(bool accept) {
  QPointer<InviteCard> self(this);
  // The answered invitation leaves the list, and this card with it, while the
  // answer is on its way: the message and the opening go through the
  // projects screen around it.
  QPointer<QWidget> anchor(this);
  for (QWidget* w = parentWidget(); w; w = w->parentWidget()) {
    if (qobject_cast<ProjectsScreen*>(w)) {
      anchor = w;
      break;
    }
  }
  // Taken now because container_ is a member and cannot be read once the card is destroyed.
  platform::ProviderContainer* container = &container_;
  const std::shared_ptr<data::ProjectsRepository> repository =
      container_.read(state::projectsRepositoryProvider);
  // Leaves before setBusy, so the buttons stay usable.
  if (!repository) co_return;
  setBusy(true);
  auto projectId = std::make_shared<std::optional<QString>>();
  const QString inviteId = invite_.id;
  std::optional<QString> success;
  if (accept) success = l10n::tr("Вы присоединились к проекту");
  QCoro::Task<bool> running = widgets::runAction(
      anchor.data(),
      [repository, inviteId, accept, projectId] {
        return answerInto(repository, inviteId, accept, projectId);
      },
      std::move(success));
  const bool done = co_await std::move(running);
  if (self) self->setBusy(false);
  // A refusal opens nothing, nor does an acceptance that brought no project id or whose anchor has
  // gone in the meantime.
  if (done && accept && *projectId && anchor) openProject(anchor, *container, **projectId);
}

}  // namespace features::projects
