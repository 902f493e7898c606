#pragma once

#include <map>
// One signed-in user's repository against the service's test double over
// real HTTP on loopback, its files in a temporary folder, time virtual: the
// poll, the debounces and the write waits move only when a test advances
// the clock, and every wait for the network is a pump of the event loop.

#include "data/api_client.h"
#include "data/api_repository.h"
#include "data/local_store.h"
#include "data/outbox.h"
#include "data/run_task.h"
#include "fake_service.h"
#include "features/home/sync_error_text.h"
#include "platform/app_lifecycle.h"
#include "platform/memory_secret_store.h"
#include "platform/virtual_clock.h"
#include "support/printers.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

namespace e2e {

// A sync status with its failure in the words the banner shows.
struct ShownStatus {
  bool online = true;
  int pending = 0;
  QString diskError;
  QString failure;

  friend bool operator==(const ShownStatus&, const ShownStatus&) = default;
  friend void PrintTo(const ShownStatus& s, std::ostream* os) {
    *os << "{online " << s.online << ", pending " << s.pending << ", disk \""
        << s.diskError.toStdString() << "\", failure \"" << s.failure.toStdString() << "\"}";
  }
};

// The sync errors in the words the banner shows (a test that asks for them
// links daybern_features).
inline QStringList words(const std::vector<data::SyncError>& errors) {
  QStringList out;
  for (const data::SyncError& error : errors) out << features::syncErrorText(error);
  return out;
}

inline ShownStatus shown(const data::SyncStatus& status) {
  return {status.online, status.pending, status.diskError,
          status.failure ? core::errorWords(*status.failure) : QString()};
}

using data::Json;
using data::Rows;
using data::TableRows;

inline const QString kUser = QStringLiteral("user-1");

// The test double with a switch that makes the server unreachable: every
// connection is closed without an answer, as a lost network would.
class Service : public fake::FakeService {
 public:
  bool offline = false;

 protected:
  bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override {
    if (!offline) return fake::FakeService::handleRequest(request, socket);
    QPointer<QTcpSocket> weak(socket);
    QTimer::singleShot(0, this, [weak] {
      if (weak) weak->abort();
    });
    return true;
  }
};

// The current rows of a table stream (nothing when it has not loaded).
template <typename T>
std::optional<Rows<T>> rowsOf(const platform::Stream<TableRows<T>>& stream) {
  std::optional<Rows<T>> out;
  auto subscription = stream.listen([&](const Rows<T>& rows) { out = rows; });
  return out;
}

template <typename T>
std::shared_ptr<const T> findRow(const platform::Stream<TableRows<T>>& stream, const QString& id) {
  for (const auto& row : rowsOf(stream).value_or(Rows<T>{}))
    if (row->id == id) return row;
  return nullptr;
}

template <typename T>
QStringList idsOf(const platform::Stream<TableRows<T>>& stream) {
  QStringList ids;
  for (const auto& row : rowsOf(stream).value_or(Rows<T>{})) ids << row->id;
  ids.sort();
  return ids;
}

class SyncTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(service.start(), 0);
    ASSERT_TRUE(folder.isValid());
    client = std::make_unique<data::ApiClient>(service.baseUrl(), nullptr, secrets, time, timers);
    client->setAllowLoopbackHttp(true);
    client->setSession(service.signIn(kUser));
  }

  void TearDown() override {
    // A request still under way would outlive the client it belongs to.
    if (repo) settle();
    if (repo) repo->dispose();
    repo.reset();
  }

  // Creates the repository (it restores its files and starts its first pass).
  void open() {
    std::unique_ptr<data::LocalStore> store;
    if (filesInMemory) {
      store = std::make_unique<data::MemoryLocalStore>();
    } else {
      store = std::make_unique<data::FileStore>(folder.path());
    }
    repo = std::make_unique<data::ApiRepository>(
        *client, kUser,
        data::ApiRepository::Environment{time, timers, std::move(store), lifecycle.events()});
    errorSubscription = repo->watchSyncErrors().listen(
        [this](const data::SyncError& error) { syncErrors.push_back(error); });
    statusSubscription = repo->watchSyncStatus().listen(
        [this](const data::SyncStatus& status) { lastStatus = status; });
  }

  void restart() {
    repo->dispose();
    repo.reset();
    open();
  }

  // Lets every pass and send in progress finish over the network.
  void settle() {
    ASSERT_TRUE(testing_support::pumpUntil([&] { return !repo->busy(); }))
        << "the repository did not settle";
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
  }

  void advance(qint64 ms) {
    time.advance(ms);
    settle();
  }

  template <typename T>
  testing_support::Outcome<T> run(QCoro::Task<T> task) {
    return testing_support::run(std::move(task));
  }

  // The row writes the service received, as "METHOD /rows/...".
  QStringList rowWrites() const {
    QStringList out;
    for (const auto& r : service.requests())
      if (!r.segments.isEmpty() && r.segments.first() == QLatin1String("rows"))
        out << r.method + QLatin1Char(' ') + r.path;
    return out;
  }

  std::optional<QString> lastSince() const {
    const auto pulls = service.requestsTo(QStringLiteral("GET"), QStringLiteral("/sync"));
    if (pulls.isEmpty()) return std::nullopt;
    return pulls.last().queryValue(QStringLiteral("since"));
  }

  // The outbox file as the next start would read it (null when absent).
  // The queue as the files hold it: the last full copy with its journal replayed
  // (a line puts an op by seq, or lists the seqs removed).
  Json outboxFile() {
    data::FileStore store(folder.path());
    const QString key = QStringLiteral("outbox.") + kUser;
    const data::LocalRead read = store.read(key);
    const data::LocalRead journal = store.read(data::Outbox::journalKey(key));
    if (!read.text && !journal.text) return nullptr;
    std::map<qint64, Json> ops;
    if (read.text) {
      for (const Json& op : Json::parse(read.text->toStdString()))
        ops[op["seq"].get<qint64>()] = op;
    }
    if (journal.text) {
      for (const QByteArray& line : journal.text->split('\n')) {
        if (line.trimmed().isEmpty()) continue;
        const Json record = Json::parse(line.toStdString(), nullptr, false);
        if (record.is_discarded()) continue;  // a cut-off last line
        if (record.contains("removed")) {
          for (const Json& seq : record["removed"]) ops.erase(seq.get<qint64>());
        } else {
          ops[record["seq"].get<qint64>()] = record;
        }
      }
    }
    Json queue = Json::array();
    for (auto& [seq, op] : ops) queue.push_back(std::move(op));
    return queue;
  }

  bool fileExists(const QString& key) const {
    return QFile::exists(data::FileStore(folder.path()).pathFor(key));
  }

  Json seed(const QString& table, Json row) { return service.putRow(table, std::move(row)); }

  models::Task task(const QString& id, const QString& title) const {
    models::Task t;
    t.id = id;
    t.ownerId = kUser;
    t.title = title;
    return t;
  }

  // The offline files in memory, for scenarios about the network alone: no
  // disk write per change, and nothing survives a restart.
  bool filesInMemory = false;
  Service service;
  platform::VirtualClock time;
  platform::VirtualTimerFactory timers{time};
  platform::MemorySecretStore secrets;
  platform::FakeAppLifecycle lifecycle;
  QTemporaryDir folder;
  std::unique_ptr<data::ApiClient> client;
  std::unique_ptr<data::ApiRepository> repo;
  std::vector<data::SyncError> syncErrors;
  std::optional<data::SyncStatus> lastStatus;
  platform::Subscription errorSubscription;
  platform::Subscription statusSubscription;
};

}  // namespace e2e
