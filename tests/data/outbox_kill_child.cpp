// The program the kill test runs and kills: it reopens the user's outbox and
// snapshot in the given folder and makes a burst of edits, printing
// "saved <n>" after each edit's add() has returned. Edit n inserts row r<n>
// when n is even and updates row r<n-1> (merging into its insert) when odd.
// With "fold" it also folds the journal into a full copy every few edits.
#include "data/local_store.h"
#include "data/outbox.h"
#include "data/snapshot.h"
#include "data/table_cache.h"
#include "platform/virtual_clock.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

struct Row {
  QString id;
};

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (argc < 4) return 2;
  const QString folder = QString::fromLocal8Bit(argv[1]);
  const int first = std::atoi(argv[2]);
  const int count = std::atoi(argv[3]);
  const bool fold = argc > 4 && std::strcmp(argv[4], "fold") == 0;

  data::FileStore store(folder);
  data::Outbox outbox(store, QStringLiteral("outbox.u*1"));
  data::TableCache<Row> rows(
      QStringLiteral("tasks"), [](const Row& r) { return r.id; },
      [](const data::Json& j) {
        return Row{QString::fromStdString(j.at("id").get<std::string>())};
      });
  platform::VirtualClock clock;
  platform::VirtualTimerFactory timers(clock);
  std::vector<const data::TableCacheBase*> tables{&rows};
  data::SnapshotStore snapshot(store, QStringLiteral("u*1"), clock, timers,
                               [&] { return data::encodeSnapshot(data::SnapshotMeta{}, tables); });
  std::vector<data::TableCacheBase*> restoreInto{&rows};
  snapshot.restore(outbox, restoreInto, {});

  // Padding makes each write large enough that kills land inside writes.
  const std::string padding(400, 'x');
  for (int n = first; n < first + count; ++n) {
    const QDateTime at = clock.now().addSecs(n);
    if (n % 2 == 0) {
      const QString id = QStringLiteral("r%1").arg(n);
      data::Json row{{"id", id.toStdString()}, {"n", n}, {"pad", padding}};
      outbox.add(at, std::nullopt, row, data::OpKind::Insert, id, QStringLiteral("tasks"));
      rows.putJson(data::Json::array({row}), false);
    } else {
      const QString id = QStringLiteral("r%1").arg(n - 1);
      outbox.add(at, std::nullopt, data::Json{{"m", n}}, data::OpKind::Update, id,
                 QStringLiteral("tasks"));
    }
    std::printf("saved %d\n", n);
    std::fflush(stdout);
    snapshot.scheduleSave();
    if (n % 3 == 0) snapshot.saveNow();
    if (fold && n % 4 == 0) outbox.save();
  }
  std::printf("done\n");
  std::fflush(stdout);
  return 0;
}
