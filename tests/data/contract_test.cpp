// The value and error types that cross the repository interface.

#include "data/app_exception.h"
#include "data/app_repository.h"
#include "data/sync_status.h"
#include "support/printers.h"

#include <QSet>

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <unordered_set>

namespace {

using data::AppException;
using data::NetworkException;
using data::SyncStatus;

// Equal statuses must hash alike under both qHash and std::hash, or a set would keep duplicates.
// Nothing is asked of the hashes of unequal ones, since collisions are allowed.
TEST(SyncStatusTest, EqualExactlyWhenBothFieldsAreAndHashesAlike) {
  const SyncStatus a{true, 3};
  EXPECT_EQ(a, (SyncStatus{true, 3}));
  EXPECT_EQ(qHash(a), qHash(SyncStatus{true, 3}));
  EXPECT_EQ(std::hash<SyncStatus>{}(a), std::hash<SyncStatus>{}(SyncStatus{true, 3}));
  EXPECT_NE(a, (SyncStatus{false, 3}));
  EXPECT_NE(a, (SyncStatus{true, 4}));
  // Usable as a set key in both libraries.
  EXPECT_EQ((QSet<SyncStatus>{a, {true, 3}, {false, 3}}).size(), 2);
  // The second element equals a and is dropped, while {true, 0} differs in its count, so two
  // remain.
  EXPECT_EQ((std::unordered_set<SyncStatus>{a, {true, 3}, {true, 0}}).size(), 2u);
}

TEST(AppExceptionTest, TextIsTheMessageAloneAndANetworkFailureHasNoStatus) {
  const AppException server(QStringLiteral("Нет доступа"), 403);
  EXPECT_EQ(server.toString(), QStringLiteral("Нет доступа"));
  EXPECT_STREQ(server.what(), "Нет доступа");
  EXPECT_EQ(server.status(), 403);

  // Thrown as the derived type and caught by reference to the base. Catching by value would slice
  // the object, and the dynamic_cast below would fail.
  try {
    throw NetworkException(QStringLiteral("Сервер не ответил вовремя"));
  } catch (const AppException& e) {
    EXPECT_EQ(e.toString(), QStringLiteral("Сервер не ответил вовремя"));
    EXPECT_EQ(e.status(), std::nullopt);
    EXPECT_NE(dynamic_cast<const NetworkException*>(&e), nullptr);
  }
}

TEST(AppRepositoryTest, OnlyTasksNotesAndEventsTakeQueuedChanges) {
  std::set<std::string> names;
  std::set<std::string> queued;
  for (const data::OperationMode& op : data::operationModes) {
    // insert() gives false in second for a name already seen, so a duplicate in the table is
    // reported by its name.
    EXPECT_TRUE(names.insert(std::string(op.name)).second) << op.name;
    if (op.mode == data::Mode::queued) queued.insert(std::string(op.name));
  }
  EXPECT_EQ(queued, (std::set<std::string>{"saveTask", "deleteTask", "restoreTask", "saveNote",
                                           "deleteNote", "saveEvent", "deleteEvent"}));
  // Names are checked to be unique above, so this is also the length of the table. Adding or
  // removing an operation means changing this number.
  EXPECT_EQ(names.size(), 75u);
}

}  // namespace
