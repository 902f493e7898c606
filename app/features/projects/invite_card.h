#pragma once
// One pending invitation the user has received: the project's icon, whom it
// is from and how long it stays valid, with "Отклонить" and "Принять". An
// acceptance opens the joined project.

#include "models/project.h"
#include "platform/providers.h"
#include "widgets/jobs.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QString>
#include <QWidget>

class QHBoxLayout;
class QLabel;
class QPushButton;

namespace features::projects {

// "действует меньше часа" below one whole hour left (an expired invitation
// too), else "действует ещё {n} ч" with the hours truncated towards zero.
QString inviteTimeLeft(const QDateTime& expiresAt, const QDateTime& now);

class InviteCard final : public QWidget {
  Q_OBJECT

 public:
  InviteCard(platform::ProviderContainer& container, models::ProjectInvite invite,
             QWidget* parent = nullptr);

  const models::ProjectInvite& invite() const { return invite_; }
  bool isBusy() const { return busy_; }
  QLabel* titleLabel() const { return title_; }
  // "от {name} · действует …", as last drawn.
  QLabel* detailLabel() const { return detail_; }
  QPushButton* declineButton() const { return decline_; }
  QPushButton* acceptButton() const { return accept_; }

  void answer(bool accept);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  QCoro::Task<void> answerNow(bool accept);
  void refreshDetail();
  void setBusy(bool busy);

  platform::ProviderContainer& container_;
  models::ProjectInvite invite_;
  bool busy_ = false;
  QHBoxLayout* top_;
  QWidget* buttons_;
  QLabel* title_;
  QLabel* detail_;
  QPushButton* decline_;
  QPushButton* accept_;
  widgets::Jobs jobs_{this};
};

}  // namespace features::projects
