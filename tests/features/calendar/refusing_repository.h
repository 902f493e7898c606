#pragma once
// The demo repository behind a decorator that refuses one save: the Nth
// call of saveTask or saveEvent (counted together, from 1) fails with an
// AppException instead of reaching the repository. Saves, event
// deletions, task deletions and restores are recorded; fetching the deleted
// tasks fails while failDeletedFetch is set; everything else passes through.

#include "support/forwarding_repository.h"

#include <memory>
#include <utility>
#include <vector>

namespace features::calendar::testing {

using data::Rows;
using data::TableRows;

class RefusingRepository final : public testing_support::ForwardingRepository {
 public:
  explicit RefusingRepository(std::shared_ptr<data::AppRepository> inner)
      : ForwardingRepository(std::move(inner)) {}

  int refuse = 0;  // the save to refuse; 0: none
  int saves = 0;   // the saves asked for so far
  std::vector<models::Task> savedTasks;
  std::vector<models::CalendarEvent> savedEvents;
  struct Deletion {
    models::CalendarEvent event;
    bool soft;
  };
  std::vector<Deletion> deletedEvents;
  std::vector<QString> deletedTasks;
  std::vector<QString> restoredTasks;
  bool failDeletedFetch = false;

  QCoro::Task<void> saveTask(models::Task task) override;
  QCoro::Task<void> deleteTask(QString taskId) override {
    deletedTasks.push_back(taskId);
    return inner_->deleteTask(std::move(taskId));
  }
  QCoro::Task<void> restoreTask(QString taskId) override {
    restoredTasks.push_back(taskId);
    return inner_->restoreTask(std::move(taskId));
  }
  QCoro::Task<Rows<models::Task>> fetchDeletedTasks() override;
  QCoro::Task<void> saveEvent(models::CalendarEvent event) override;
  QCoro::Task<void> deleteEvent(models::CalendarEvent event, bool soft) override {
    deletedEvents.push_back({event, soft});
    return inner_->deleteEvent(std::move(event), std::move(soft));
  }
};

}  // namespace features::calendar::testing
