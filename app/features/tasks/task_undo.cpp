#include "features/tasks/task_undo.h"

#include "core/dates.h"
#include "l10n/l10n.h"
#include "platform/provider_binding.h"
#include "platform/providers.h"
#include "platform/system_clock.h"
#include "state/repository_providers.h"
#include "state/root_providers.h"
#include "widgets/message_host.h"
#include "widgets/ui_helpers.h"

#include <QMetaObject>
#include <QPointer>

#include <utility>

namespace features::tasks {

namespace {

// How often an offer looks at its task again.
constexpr qint64 kCheckMs = 1000;

// One offer to take a change back. The message's undo action owns it, so it
// lives exactly as long as the offer can still be taken.
struct Offer {
  std::shared_ptr<data::TasksRepository> repository;
  platform::Subscription watch;
  QString taskId;
  // The task as the change left it; the offer stands while it stays so.
  std::optional<models::Task> left;
  std::unique_ptr<platform::Timer> check;
  bool stale = false;    // never call the repository or take the offer again
  bool shown = false;    // the message is up
  bool started = false;  // "Отменить" was pressed
};

// The offer goes stale at once and its message closes on the next turn, out
// of the notification that found it stale (which the offer may own).
void closeOffer(const std::weak_ptr<Offer>& weak, const QPointer<widgets::MessageHost>& host) {
  const auto o = weak.lock();
  if (!o || o->stale) return;
  o->stale = true;
  if (o->check) o->check->stop();
  if (!host) return;
  QMetaObject::invokeMethod(
      host.data(),
      [weak, host] {
        const auto o = weak.lock();
        // Alive, shown and not pressed: the host still holds this offer.
        if (o && o->shown && !o->started && host && host->hasUndo()) host->hideMessage();
      },
      Qt::QueuedConnection);
}

// Watches for the repository to be replaced (or to go with a sign-out).
void watchRepository(const std::shared_ptr<Offer>& offer, platform::ProviderContainer* container,
                     QPointer<widgets::MessageHost> host) {
  if (!container) return;
  std::weak_ptr<Offer> weak = offer;
  auto close = [weak, host] { closeOffer(weak, host); };
  const data::TasksRepository* mine = offer->repository.get();
  platform::ListenOptions options;
  options.onError = [close](std::exception_ptr) { close(); };
  offer->watch = container->listen(
      state::tasksRepositoryProvider,
      [mine, close](const std::shared_ptr<data::TasksRepository>& current) {
        if (current.get() != mine) close();
      },
      std::move(options));
}

// Whether the task is still as the change left it: not back (brought back
// or reopened), not gone for good, not changed elsewhere since. Taking the
// change back then would answer that the row is gone, or undo another
// device's edit.
bool stands(const Offer& offer) {
  if (!offer.left) return true;
  const std::optional<models::Task> now = offer.repository->storedTask(offer.taskId);
  return now && now->deletedAt.has_value() == offer.left->deletedAt.has_value() &&
         now->toJson() == offer.left->toJson();
}

// Keeps an eye on the offer's task while its message shows.
void watchTask(const std::shared_ptr<Offer>& offer, platform::ProviderContainer* container,
               QPointer<widgets::MessageHost> host) {
  offer->left = offer->repository->storedTask(offer->taskId);
  if (!container || !offer->left) return;
  offer->check = container->read(state::timerFactoryProvider)->periodic();
  std::weak_ptr<Offer> weak = offer;
  offer->check->setCallback([weak, host] {
    const auto o = weak.lock();
    if (!o || o->stale || o->started) return;
    if (!stands(*o)) closeOffer(weak, host);
  });
  offer->check->start(kCheckMs);
}

QCoro::Task<void> undoSave(std::shared_ptr<Offer> offer, models::Task restored) {
  if (offer->stale || !stands(*offer)) co_return;
  co_await offer->repository->saveTask(std::move(restored));
}

QCoro::Task<void> undoDelete(std::shared_ptr<Offer> offer, QString id) {
  if (offer->stale || !stands(*offer)) co_return;
  co_await offer->repository->restoreTask(std::move(id));
}

std::shared_ptr<platform::Clock> clockOf(platform::ProviderContainer* container) {
  if (container) return container->read(state::clockProvider);
  return std::make_shared<platform::SystemClock>();
}

}  // namespace

QString doneText(const std::optional<models::Task>& saved, const platform::Clock& clock) {
  // A completion that does not count (an assignee's, awaiting the author's
  // confirmation) stays done.
  if (saved && !saved->isDone && saved->dueAt) {
    return l10n::tr(
        "Задача выполнена. Следующий срок: {date}",
        {{"date", core::fmtDateTime(saved->dueAt->toLocalTime(), clock, saved->dueAllDay)}});
  }
  return l10n::tr("Задача выполнена");
}

QCoro::Task<bool> saveTaskWithUndo(QWidget* context,
                                   std::shared_ptr<data::TasksRepository> repository,
                                   models::Task before, models::Task after) {
  // Everything the message needs is taken before the first await: the view
  // may be gone when the save ends.
  QPointer<widgets::MessageHost> host = widgets::MessageHost::of(context);
  platform::ProviderContainer* container = context ? platform::containerFor(context) : nullptr;
  const bool completing = after.isDone && !before.isDone;
  auto offer = std::make_shared<Offer>();
  offer->repository = repository;
  std::shared_ptr<platform::Clock> clock;
  if (host && completing) {
    watchRepository(offer, container, host);
    clock = clockOf(container);
  }

  auto saving =
      widgets::runAction(context, [repository, after]() { return repository->saveTask(after); });
  const bool ok = co_await std::move(saving);
  if (ok && host && completing && !offer->stale) {
    offer->shown = true;
    // Made again in a new language while the message shows.
    widgets::MessageHost::TextSource text = [saved = repository->storedTask(after.id), clock] {
      return doneText(saved, *clock);
    };
    models::Task restored = before.copyWith({.isDone = false});
    offer->taskId = after.id;
    watchTask(offer, container, host);
    host->showUndo(text, [offer, restored]() {
      offer->started = true;
      return undoSave(offer, restored);
    });
  }
  co_return ok;
}

QCoro::Task<bool> deleteTaskWithUndo(QWidget* context,
                                     std::shared_ptr<data::TasksRepository> repository,
                                     QString id) {
  QPointer<widgets::MessageHost> host = widgets::MessageHost::of(context);
  platform::ProviderContainer* container = context ? platform::containerFor(context) : nullptr;
  auto offer = std::make_shared<Offer>();
  offer->repository = repository;
  if (host) watchRepository(offer, container, host);

  auto deleting =
      widgets::runAction(context, [repository, id]() { return repository->deleteTask(id); });
  const bool ok = co_await std::move(deleting);
  if (ok && host && !offer->stale) {
    offer->shown = true;
    offer->taskId = id;
    watchTask(offer, container, host);
    host->showUndo(widgets::MessageHost::TextSource(
                       [] { return l10n::tr("Задача удалена. Её можно вернуть из архива"); }),
                   [offer, id]() {
                     offer->started = true;
                     return undoDelete(offer, id);
                   });
  }
  co_return ok;
}

}  // namespace features::tasks
