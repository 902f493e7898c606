// Recorded GET /sync pages and the tables they leave: every case is a page
// under tests/data/golden/sync as the service sends it (<case>.page.json),
// applied to the server repository after the pages of the case it follows,
// and the tables it leaves (<case>.tables.json): each table's rows in table
// order, the cursor, the settings and the stamps of rows with queued changes,
// as the snapshot keeps them, and the queued changes. Set DAYBERN_WRITE_GOLDEN=1 to rewrite the
// tables after a deliberate change, then read the diff.

#include "data/api_repository.h"
#include "platform/memory_secret_store.h"
#include "platform/virtual_clock.h"
#include "run_task.h"
#include "support/printers.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>

#include <memory>
#include <optional>
#include <ostream>
#include <string>

namespace {

using data::Json;

struct Case {
  const char* name;
  // The case whose pages go first (its own "after" before it), or null.
  const char* after = nullptr;
  // A local change queued offline just before the page: t3 gets a new title.
  bool queueTitle = false;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

const Case kCases[] = {
    {"full_first_page"},
    {"incremental_changes_and_deletions", "full_first_page"},
    {"project_deleted", "full_first_page"},
    {"queued_change_under_a_newer_row", "full_first_page", true},
    {"settings_and_whole_tables", "full_first_page"},
    {"full_page_replaces_every_table", "incremental_changes_and_deletions"},
    // One row nests deeper than any of the service's (t9): the rest is applied.
    {"a_row_nested_too_deep", "full_first_page"},
};

QString goldenPath(const QString& file) {
  return QDir(QStringLiteral(DAYBERN_SYNC_GOLDEN)).filePath(file);
}

std::optional<QByteArray> readFile(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  return file.readAll();
}

const Case* caseNamed(const char* name) {
  for (const Case& c : kCases) {
    if (std::string(c.name) == name) return &c;
  }
  return nullptr;
}

class SyncGolden : public ::testing::TestWithParam<Case> {
 protected:
  void SetUp() override {
    client = std::make_unique<data::ApiClient>(QStringLiteral("http://127.0.0.1:1/api"), nullptr,
                                               secrets, time, timers);
    // Offline: nothing but the recorded pages reaches the tables, and a save
    // stays queued.
    client->setOnline(false);
    auto memory = std::make_unique<data::MemoryLocalStore>();
    store = memory.get();
    repo = std::make_unique<data::ApiRepository>(
        *client, QStringLiteral("u1"),
        data::ApiRepository::Environment{time, timers, std::move(memory)});
  }
  void TearDown() override {
    if (repo) dispose();
  }

  void dispose() {
    EXPECT_TRUE(testing_support::pumpUntil([&] { return !repo->busy(); }));
    repo->dispose();
  }

  // Applies the case's pages, the ones it follows first.
  void apply(const Case& c) {
    if (c.after) {
      const Case* before = caseNamed(c.after);
      ASSERT_NE(before, nullptr) << c.after;
      apply(*before);
    }
    if (c.queueTitle) queueTitle();
    const QString path = goldenPath(QString::fromUtf8(c.name) + QStringLiteral(".page.json"));
    const std::optional<QByteArray> page = readFile(path);
    ASSERT_TRUE(page) << "missing " << path.toStdString();
    repo->applySyncAnswer(*page);
  }

  void queueTitle() {
    std::optional<models::Task> task;
    {
      auto watching = repo->watchTasks().listen([&](const data::Rows<models::Task>& rows) {
        for (const auto& row : rows) {
          if (row->id == QStringLiteral("t3")) task = *row;
        }
      });
    }
    ASSERT_TRUE(task);
    task->title = QStringLiteral("Купить хлеб и молоко");
    testing_support::run(repo->saveTask(*task));
  }

  // What the tables hold, as stable text: the snapshot written at dispose,
  // without its version, and the queue of local changes when there is one
  // (its "base" is the stamp the server compares with its own).
  std::string tables() {
    dispose();
    const auto written = store->values.find(QStringLiteral("snapshot.u1"));
    if (written == store->values.end()) return "<no snapshot written>";
    Json out = Json::parse(written->second.toStdString());
    out.erase("v");
    const auto queued = store->values.find(QStringLiteral("outbox.u1"));
    if (queued != store->values.end()) out["outbox"] = Json::parse(queued->second.toStdString());
    return out.dump(2) + "\n";
  }

  // A day after the recorded rows were last changed.
  platform::VirtualClock time{QDateTime(QDate(2026, 12, 6), QTime(9, 0), Qt::UTC)};
  platform::VirtualTimerFactory timers{time};
  platform::MemorySecretStore secrets;
  std::unique_ptr<data::ApiClient> client;
  data::MemoryLocalStore* store = nullptr;
  std::unique_ptr<data::ApiRepository> repo;
};

TEST_P(SyncGolden, LeavesTheTablesAsRecorded) {
  const Case& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(apply(c));
  const std::string actual = tables();
  repo.reset();
  const QString path = goldenPath(QString::fromUtf8(c.name) + QStringLiteral(".tables.json"));
  if (qEnvironmentVariableIntValue("DAYBERN_WRITE_GOLDEN") == 1) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    file.write(QByteArray::fromStdString(actual));
  }
  const std::optional<QByteArray> expected = readFile(path);
  ASSERT_TRUE(expected) << "missing " << path.toStdString()
                        << " (DAYBERN_WRITE_GOLDEN=1 writes it)";
  EXPECT_EQ(actual, expected->toStdString()) << path.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Pages, SyncGolden, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
