// Start-up of the server-mode program with a stored login and an offline
// snapshot of 50,000 rows (20,000 tasks, 10,000 notes, 20,000 events), the
// API on a loopback port nobody listens on, offscreen. Each run is a fresh
// child process of this program: from the child's start (as /proc counts it)
// to the first frame drawn after the home shell shows and the tasks provider
// holds every row; then the child's PSS (/proc/self/smaps_rollup). Prints
// every run, then the medians of 7 runs; the last line is the start-up time.
//
//   startup_bench            the 7 runs
//   startup_bench --child D  one run on the folder D (what the parent starts)
#include "data/api_client.h"
#include "data/local_store.h"
#include "data/snapshot.h"
#include "data/table_caches.h"
#include "features/home/home_shell.h"
#include "platform/memory_preferences_store.h"
#include "platform/memory_secret_store.h"
#include "platform/system_clock.h"
#include "shell/daybern_app.h"
#include "shell/startup.h"
#include "state/table_providers.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTimer>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

using data::Json;

constexpr int kRuns = 7;
constexpr int kTasks = 20000;
const char* const kUser = "u-owner";

std::string stamp(int i) {
  char text[32];
  std::snprintf(text, sizeof text, "2026-%02d-%02dT%02d:%02d:00.000Z", 1 + i % 12, 1 + i % 28,
                i % 24, i % 60);
  return text;
}

std::string uuid(const char* kind, int i) {
  char text[48];
  std::snprintf(text, sizeof text, "%08x-%04x-4%03x-a%03x-%012d", i * 2654435761u, i % 65536,
                i % 4096, (i * 7) % 4096, i);
  return std::string(kind) + text;
}

// The mix of the snapshot benchmark.
QByteArray snapshotText() {
  data::TableCaches caches;
  Json tasks = Json::array();
  for (int i = 0; i < kTasks; ++i) {
    tasks.push_back(Json{
        {"id", uuid("t", i)},
        {"owner_id", kUser},
        {"project_id", i % 3 ? Json(nullptr) : Json(uuid("p", i % 20))},
        {"parent_id", i % 5 ? Json(nullptr) : Json(uuid("t", i - 1))},
        {"assignee_id", nullptr},
        {"title", "Задача номер " + std::to_string(i)},
        {"notes", i % 4 ? "" : "Подробности: позвонить, договориться о встрече и отправить письмо"},
        {"is_done", i % 7 == 0},
        {"done_at", i % 7 ? Json(nullptr) : Json(stamp(i))},
        {"due_at", i % 2 ? Json(stamp(i + 3)) : Json(nullptr)},
        {"due_all_day", i % 4 == 1},
        {"remind_at", nullptr},
        {"rrule", i % 10 ? Json(nullptr) : Json("FREQ=WEEKLY;BYDAY=MO,WE")},
        {"urgency", 1 + 2 * (i % 2)},
        {"importance", 3},
        {"position", i * 1.5},
        {"board_column", nullptr},
        {"calendar_id", nullptr},
        {"requires_confirmation", false},
        {"is_confirmed", false},
        {"created_at", stamp(i)},
        {"updated_at", stamp(i + 1)},
        {"watchers", Json::array()},
        {"deleted_at", nullptr}});
  }
  Json notes = Json::array();
  for (int i = 0; i < 10000; ++i) {
    notes.push_back(
        Json{{"id", uuid("n", i)},
             {"owner_id", kUser},
             {"project_id", nullptr},
             {"title", "Заметка " + std::to_string(i)},
             {"body", "# Список\n\n- [ ] молоко\n- [x] хлеб\n\n| a | b |\n|---|---|\n| 1 | 2 |\n" +
                          std::string(200 + i % 400, 'x')},
             {"is_pinned", i % 9 == 0},
             {"icon", nullptr},
             {"icon_color", 4283215696LL},
             {"created_at", stamp(i)},
             {"updated_at", stamp(i + 2)}});
  }
  Json events = Json::array();
  for (int i = 0; i < 20000; ++i) {
    events.push_back(Json{{"id", uuid("e", i)},
                          {"calendar_id", uuid("c", i % 4)},
                          {"owner_id", kUser},
                          {"title", "Встреча " + std::to_string(i)},
                          {"description", i % 3 ? "" : "Обсудить план на квартал"},
                          {"location", i % 2 ? "" : "Москва, Тверская 1"},
                          {"starts_at", stamp(i)},
                          {"ends_at", stamp(i + 1)},
                          {"all_day", false},
                          {"rrule", nullptr},
                          {"exdates", Json::array()},
                          {"recurrence_id", nullptr},
                          {"reminder_minutes", 15},
                          {"uid", uuid("uid", i)},
                          {"deleted_at", nullptr},
                          {"created_at", stamp(i)},
                          {"updated_at", stamp(i + 1)},
                          {"project_id", nullptr},
                          {"participants", Json::array()}});
  }
  caches.tasks.putJson(std::move(tasks), false);
  caches.notes.putJson(std::move(notes), false);
  caches.events.putJson(std::move(events), false);
  data::SnapshotMeta meta;
  meta.cursor = "cursor-123456";
  return data::encodeSnapshot(meta, caches.allConst());
}

// Milliseconds since this process started, by the kernel's count.
double msSinceProcessStart() {
  QFile statFile(QStringLiteral("/proc/self/stat"));
  QFile uptimeFile(QStringLiteral("/proc/uptime"));
  if (!statFile.open(QIODevice::ReadOnly) || !uptimeFile.open(QIODevice::ReadOnly)) return -1;
  const QByteArray stat = statFile.readAll();
  const double uptime = uptimeFile.readAll().split(' ').value(0).toDouble();
  // Field 22 (starttime, in clock ticks) counts from after the command's ")".
  const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
  const double startTicks = fields.value(19).toDouble();
  return (uptime - startTicks / static_cast<double>(sysconf(_SC_CLK_TCK))) * 1000.0;
}

double pssMb() {
  QFile file(QStringLiteral("/proc/self/smaps_rollup"));
  if (!file.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray& line : file.readAll().split('\n')) {
    if (line.startsWith("Pss:")) return line.mid(4).trimmed().split(' ').value(0).toDouble() / 1024;
  }
  return -1;
}

quint16 closedPort() {
  QTcpServer server;
  server.listen(QHostAddress::LocalHost, 0);
  const quint16 port = server.serverPort();
  server.close();
  return port;
}

int runChild(int argc, char** argv, const QString& folder) {
  const double beforeApp = msSinceProcessStart();
  QApplication app(argc, argv);
  const double afterApp = msSinceProcessStart();
  auto clock = std::make_shared<platform::SystemClock>();
  auto timers = std::make_shared<platform::QtTimerFactory>();
  auto secrets = std::make_shared<platform::MemorySecretStore>();
  {
    // The login an earlier run stored.
    data::ApiClient client(QStringLiteral("http://127.0.0.1:1/api"), nullptr, *secrets, *clock,
                           *timers);
    client.setSession(Json{
        {"access_token", "a"}, {"refresh_token", "r"}, {"user_id", kUser}, {"expires_in", 3600}});
  }
  shell::Facilities f;
  f.prefs = std::make_shared<platform::MemoryPreferencesStore>();
  f.clock = clock;
  f.timers = timers;
  f.urlOpener = std::make_shared<platform::RecordingUrlOpener>();
  f.fileDialogs = std::make_shared<platform::ScriptedFileDialogs>();
  f.secrets = secrets;
  f.deepLinks = std::make_shared<platform::FakeDeepLinkSource>();
  f.lifecycle = std::make_shared<platform::FakeAppLifecycle>();
  f.apiUrl = QStringLiteral("http://127.0.0.1:%1/api").arg(closedPort());
  f.localStore = [folder] { return data::createLocalStore(folder); };

  std::unique_ptr<shell::Program> program = shell::start(shell::Mode::server, std::move(f));
  const double afterStart = msSinceProcessStart();
  shell::DaybernApp& root = program->root();
  root.resize(1280, 800);
  root.show();
  double rowsAt = 0;

  bool done = false;
  auto finish = [&] {
    if (done || root.homeShell() == nullptr) return;
    const auto& tasks = program->container().read(state::tasksProvider);
    if (!tasks.hasValue() || static_cast<int>(tasks.value()->size()) < kTasks * 6 / 7) return;
    done = true;
    rowsAt = msSinceProcessStart();
    // The frame that shows it.
    QTimer::singleShot(0, &root, [&] {
      root.repaint();
      const double ms = msSinceProcessStart();
      // Where the time went, for reading; the parent takes the last two.
      std::printf("main_ms: %.1f\napplication_ms: %.1f\nstarted_ms: %.1f\nrows_ms: %.1f\n",
                  beforeApp, afterApp, afterStart, rowsAt);
      std::printf("rows: %d\nstartup_ms: %.1f\npss_mb: %.1f\n",
                  static_cast<int>(program->container().read(state::tasksProvider).value()->size()),
                  ms, pssMb());
      std::fflush(stdout);
      QCoreApplication::quit();
    });
  };
  platform::Subscription rows = program->container().listen(
      state::tasksProvider,
      [&](const platform::AsyncValue<data::Rows<models::Task>>&) { finish(); },
      {.fireImmediately = true});
  QTimer::singleShot(30'000, &app, [] {
    std::fprintf(stderr, "the shell or the rows never came\n");
    QCoreApplication::exit(1);
  });
  const int status = app.exec();
  rows.cancel();
  program.reset();
  return status;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

double valueAfter(const QByteArray& output, const char* key) {
  for (const QByteArray& line : output.split('\n')) {
    if (line.startsWith(key)) return line.mid(static_cast<int>(strlen(key))).trimmed().toDouble();
  }
  return -1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 3 && std::string(argv[1]) == "--child") {
    return runChild(argc, argv, QString::fromLocal8Bit(argv[2]));
  }
  QCoreApplication app(argc, argv);
  QTemporaryDir dir;
  data::FileStore store(dir.path());
  QString error;
  if (!store.write(QStringLiteral("snapshot.") + QString::fromLatin1(kUser), snapshotText(),
                   &error)) {
    std::fprintf(stderr, "snapshot not written: %s\n", qPrintable(error));
    return 1;
  }
  std::vector<double> times;
  std::vector<double> pss;
  for (int run = 0; run < kRuns; ++run) {
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--child"), dir.path()});
    if (!child.waitForFinished(60'000) || child.exitCode() != 0) {
      std::fprintf(stderr, "run %d failed\n", run + 1);
      return 1;
    }
    const QByteArray output = child.readAllStandardOutput();
    times.push_back(valueAfter(output, "startup_ms:"));
    pss.push_back(valueAfter(output, "pss_mb:"));
    std::printf(
        "run %d: %.1f ms, %.1f MB (main at %.0f, application at %.0f, started at %.0f, "
        "rows at %.0f ms)\n",
        run + 1, times.back(), pss.back(), valueAfter(output, "main_ms:"),
        valueAfter(output, "application_ms:"), valueAfter(output, "started_ms:"),
        valueAfter(output, "rows_ms:"));
  }
  std::printf("pss_mb: %.1f\n", median(pss));
  std::printf("startup_ms: %.1f\n", median(times));
  return 0;
}
