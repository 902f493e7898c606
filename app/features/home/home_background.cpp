#include "features/home/home_background.h"

#include "core/local_zone.h"
#include "features/account/nickname_dialog.h"
#include "features/home/home_sections.h"
#include "features/home/home_shell.h"
#include "l10n/l10n.h"
#include "platform/async.h"
#include "services/notification_service.h"
#include "services/push_service.h"
#include "services/reminders.h"
#include "state/appearance_notifier.h"
#include "state/background_images.h"
#include "state/derived_providers.h"
#include "state/open_project.h"
#include "state/root_providers.h"
#include "state/session_providers.h"
#include "state/settings_notifier.h"
#include "state/settings_providers.h"
#include "state/table_providers.h"

#include <QMetaObject>

namespace features {

namespace {

// The list a table provider has, also while it reloads or failed; null when
// it never had one.
template <typename T>
const data::TableRows<T>* lastRows(const platform::AsyncValue<data::TableRows<T>>& value) {
  return value.hasValue() ? &*value.value() : nullptr;
}

}  // namespace

QString HomeBackgroundWork::nicknameOfferedKey(const QString& profileId) {
  return QStringLiteral("nickname.offered.") + profileId;
}

HomeBackgroundWork::HomeBackgroundWork(platform::ProviderContainer& container, HomeShell* shell)
    : QObject(shell), container_(container), shell_(shell) {
  auto timers = container_.read(state::timerFactoryProvider);
  debounce_ = timers->oneShot();
  debounce_->setCallback([this] { computeReminders(); });
  hourly_ = timers->periodic();
  hourly_->setCallback([this] { scheduleReminders(); });

  // The chain runs on while the rest is set up; the first schedule follows it.
  std::shared_ptr<services::NotificationService> notifications =
      container_.read(state::notificationServiceProvider);
  if (notifications) {
    jobs_.run(QStringLiteral("home.notifications_start"),
              [this, notifications,
               push = container_.read(state::pushServiceProvider)]() -> widgets::Job {
                co_await notifications->init();
                co_await notifications->requestPermission();
                if (push) co_await push->start();
                scheduleReminders();
              });
  }

  auto reschedule = [this](const auto&) { scheduleReminders(); };
  subscriptions_.push_back(container_.listen(state::tasksProvider, reschedule));
  subscriptions_.push_back(container_.listen(state::visibleEventsProvider, reschedule));
  subscriptions_.push_back(container_.listen(state::notifyEventStartProvider, reschedule));
  subscriptions_.push_back(container_.listen(state::eventSoundProvider, reschedule));
  subscriptions_.push_back(container_.listen(state::taskSoundProvider, reschedule));
  // Another zone moves every local reminder time.
  subscriptions_.push_back(
      core::LocalZone::changes().listen([this](const QTimeZone&) { scheduleReminders(); }));
  hourly_->start(hourlyMs);

  subscriptions_.push_back(
      container_.listen(state::myProfileProvider,
                        [this](const std::shared_ptr<const models::Profile>&) { offerNickname(); },
                        {.fireImmediately = true}));

  // The messages there are when the shell starts never notify, also when the
  // provider already holds them (a rebuilt shell): its first change then is
  // news, not the baseline.
  startedAt_ = container_.read(state::clockProvider)->now();
  if (const auto* rows = lastRows(container_.read(state::chatMessagesProvider))) {
    takeBaseline(*rows);
  }
  subscriptions_.push_back(container_.listen(
      state::chatMessagesProvider,
      [this](const platform::AsyncValue<data::TableRows<models::ChatMessage>>& value) {
        notifyMentions(lastRows(value));
      }));

  subscriptions_.push_back(container_.listen(
      state::openProjectProvider, [this](const std::optional<QString>& projectId) {
        if (projectId && shell_ && shell_->currentIndex() != projectsSection) {
          shell_->select(projectsSection);
        }
      }));

  state::SettingsNotifier& settings = container_.notifier(state::settingsProvider);
  subscriptions_.push_back(
      container_.listen(state::remoteSettingsProvider,
                        [&settings](const platform::AsyncValue<data::RemoteSettings>& remote) {
                          if (remote.hasValue()) settings.applyRemote(*remote.value());
                        },
                        {.fireImmediately = true}));

  container_.read(state::appearanceProvider);  // built, so the first call has a value
  subscriptions_.push_back(container_.listen(
      state::appearanceProvider.select(
          [](const state::Appearance& appearance) { return appearance.imageVersions; }),
      [this](const std::map<QString, QString>& versions) {
        container_.notifier(state::appearanceProvider).migrate();
        jobs_.run(QStringLiteral("home.pictures_sync"),
                  container_.notifier(state::backgroundImagesProvider).sync(versions));
      },
      {.fireImmediately = true}));

  jobs_.run(QStringLiteral("home.settings_flush"), settings.flush());
}

HomeBackgroundWork::~HomeBackgroundWork() {
  debounce_.reset();
  hourly_.reset();
  subscriptions_.clear();
}

void HomeBackgroundWork::scheduleReminders() {
  debounce_->stop();
  debounce_->start(rescheduleDelayMs);
}

void HomeBackgroundWork::computeReminders() {
  const auto& user = container_.read(state::userIdProvider);
  if (!user.hasValue() || !*user.value()) return;
  const QString userId = **user.value();
  const auto* tasks = lastRows(container_.read(state::tasksProvider));
  if (!tasks) return;
  // Copies: reading one provider may rebuild another.
  const data::Rows<models::Task> taskList = *tasks;
  const data::Rows<models::CalendarEvent> events = container_.read(state::visibleEventsProvider);
  const bool notifyEventStart = container_.read(state::notifyEventStartProvider);
  const QDateTime now = core::LocalZone::current()->fromMs(
      container_.read(state::clockProvider)->now().toMSecsSinceEpoch());

  std::vector<services::Reminder> reminders =
      services::computeReminders(events, notifyEventStart, now, taskList, userId);
  ++computations_;

  if (auto push = container_.read(state::pushServiceProvider)) {
    std::vector<services::PushReminder> list;
    list.reserve(reminders.size());
    for (const services::Reminder& r : reminders) {
      list.push_back({.at = r.at, .title = r.title, .body = r.body, .payload = r.payload});
    }
    jobs_.run(QStringLiteral("home.reminders_upload"), push->uploadReminders(std::move(list)));
  }
  if (auto notifications = container_.read(state::notificationServiceProvider)) {
    if (reminders.size() > localReminderLimit) reminders.resize(localReminderLimit);
    notifications->setSounds(container_.read(state::eventSoundProvider),
                             container_.read(state::taskSoundProvider));
    jobs_.run(QStringLiteral("home.reminders_schedule"),
              notifications->reschedule(std::move(reminders)));
  }
}

void HomeBackgroundWork::offerNickname() {
  const std::shared_ptr<const models::Profile> profile = container_.read(state::myProfileProvider);
  if (nicknameOffered_ || !profile || profile->nickname) return;
  nicknameOffered_ = true;
  const QString key = nicknameOfferedKey(profile->id);
  if (auto prefs = container_.read(state::prefsProvider)) {
    if (prefs->getBool(key).value_or(false)) return;
    // Stored before the dialog opens: "Позже" does not bring it back.
    prefs->setBool(key, true);
  }
  QMetaObject::invokeMethod(
      this,
      [this] {
        if (shell_) jobs_.run(QStringLiteral("home.nickname"), showNicknameDialog(shell_, true));
      },
      Qt::QueuedConnection);
}

void HomeBackgroundWork::takeBaseline(const data::TableRows<models::ChatMessage>& messages) {
  QSet<QString> ids;
  newsAfter_ = startedAt_;
  for (const auto& message : messages) {
    ids.insert(message->id);
    // A message still being sent carries the local clock, not the server's.
    if (!message->pending && message->createdAt > newsAfter_) newsAfter_ = message->createdAt;
  }
  seen_ = std::move(ids);
}

void HomeBackgroundWork::notifyMentions(const data::TableRows<models::ChatMessage>* messages) {
  if (!messages) return;
  // The first list may be an empty one that only ends the loading (a start
  // offline without a snapshot): it holds no ids, and the history that
  // arrives later is older than the shell's start.
  if (!seen_) {
    takeBaseline(*messages);
    return;
  }
  // A message is news once: the first list that holds it, and only when it
  // was written after the baseline. An older page of a chat brings messages
  // never seen before, but they are history.
  std::vector<std::shared_ptr<const models::ChatMessage>> news;
  for (const auto& message : *messages) {
    if (seen_->contains(message->id)) continue;
    seen_->insert(message->id);
    if (message->createdAt > newsAfter_) news.push_back(message);
  }
  if (news.empty()) return;

  const auto& user = container_.read(state::userIdProvider);
  if (!user.hasValue() || !*user.value()) return;
  const QString userId = **user.value();
  auto notifications = container_.read(state::notificationServiceProvider);
  if (!notifications) return;
  const state::ById<models::Project> projects = container_.read(state::projectsByIdProvider);
  const state::ById<models::Profile> profiles = container_.read(state::profilesByIdProvider);
  for (const auto& message : news) {
    if (message->authorId == userId || message->deletedAt) continue;
    if (!message->mentions.contains(userId)) continue;
    const auto author = profiles.value(message->authorId);
    const auto project = projects.value(message->projectId);
    const QString title = l10n::tr("{name} в «{project}»",
                                   {{"name", author ? author->label() : l10n::tr("Участник")},
                                    {"project", project ? project->name : l10n::tr("проекте")}});
    // A stable hash: the id must be the same for the same message in every run.
    jobs_.run(QStringLiteral("home.mention"),
              notifications->showNow(services::reminderId(message->id), title, message->body,
                                     QStringLiteral("chat:") + message->projectId));
  }
}

}  // namespace features
