#pragma once
// What runs behind the home shell for its user while the shell lives: the
// desktop notifications and the reminder schedule (local notifications plus
// the list uploaded for push delivery), the offer of a nickname, a desktop
// notification for each new chat message that mentions the user, the switch
// to Projects when a project is opened, the merge of the server's settings,
// the background pictures' sync and one flush of unsent settings. Nothing of
// this shows; the services called log their own failures and carry on.
//
// Everything ends with the object (the shell owns it): timers from the
// container's timer factory are cancelled and subscriptions dropped, so a
// rebuilt shell (a new user, a new language) starts over.

#include "data/app_repository.h"
#include "models/chat.h"
#include "platform/clock.h"
#include "platform/providers.h"
#include "platform/subscription.h"
#include "widgets/jobs.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace features {

class HomeShell;

class HomeBackgroundWork final : public QObject {
  Q_OBJECT

 public:
  // The reminder schedule waits this long after the last change.
  static constexpr qint64 rescheduleDelayMs = 2000;
  static constexpr qint64 hourlyMs = 3600 * 1000;
  // Local notifications scheduled at most (the push list takes them all).
  static constexpr std::size_t localReminderLimit = 60;

  HomeBackgroundWork(platform::ProviderContainer& container, HomeShell* shell);
  ~HomeBackgroundWork() override;

  // How many reminder computations ran (for the shell's own checks).
  int computations() const { return computations_; }

  // The preferences key of the nickname offer to a profile on this device.
  static QString nicknameOfferedKey(const QString& profileId);

 private:
  void scheduleReminders();
  void computeReminders();
  void offerNickname();
  void notifyMentions(const data::TableRows<models::ChatMessage>* messages);
  // Takes the first list since the shell started as the messages that were
  // there before: they, and anything written before the newest of them or
  // before the shell started, are history and never notify.
  void takeBaseline(const data::TableRows<models::ChatMessage>& messages);

  platform::ProviderContainer& container_;
  QPointer<HomeShell> shell_;
  std::unique_ptr<platform::Timer> debounce_;
  std::unique_ptr<platform::Timer> hourly_;
  std::vector<platform::Subscription> subscriptions_;
  bool nicknameOffered_ = false;
  QDateTime startedAt_;
  // Nothing until the first list arrives: every message id seen since.
  std::optional<QSet<QString>> seen_;
  // Only messages written after this are news.
  QDateTime newsAfter_;
  int computations_ = 0;
  widgets::Jobs jobs_{this};
};

}  // namespace features
