/*
 * Forwards saves and the fetch of deleted tasks unless told to fail them; the count rises before
 * the check, so with refuse at 2 the second save throws and the third goes through.
 */
#include "refusing_repository.h"

namespace features::calendar::testing {

QCoro::Task<void> RefusingRepository::saveTask(models::Task task) {
  if (++saves == refuse) throw data::AppException(QStringLiteral("Отказано: задача"));
  // The copy is recorded first because the call below moves the task away.
  savedTasks.push_back(task);
  co_await inner_->saveTask(std::move(task));
}

QCoro::Task<void> RefusingRepository::saveEvent(models::CalendarEvent event) {
  if (++saves == refuse) throw data::AppException(QStringLiteral("Отказано: событие"));
  savedEvents.push_back(event);
  co_await inner_->saveEvent(std::move(event));
}

QCoro::Task<Rows<models::Task>> RefusingRepository::fetchDeletedTasks() {
  if (failDeletedFetch) throw data::NetworkException(QStringLiteral("Нет связи с сервером"));
  co_return co_await inner_->fetchDeletedTasks();
}

}  // namespace features::calendar::testing
