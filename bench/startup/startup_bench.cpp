// Start-up of the server-mode program with a stored login and an offline
// snapshot, the API on a loopback port nobody listens on, offscreen. Each run
// is a fresh child process of this program: from the child's start (as /proc
// counts it) to the first frame drawn after the home shell shows and the
// tasks provider holds every row; then the child's PSS
// (/proc/self/smaps_rollup); then, in the same child, the first visit of
// each other section, from the click in the side menu to the frame that
// shows it.
//
// Two data sets: a heavy user's 50,000 rows (20,000 tasks, 10,000 notes,
// 20,000 events) and the demo's small one (what a new user sees). Prints
// every run, then the medians of 7 runs of each; the last line is the heavy
// start-up time.
//
//   startup_bench                     the runs
//   startup_bench --snapshot D        writes the heavy snapshot into D and exits
//   startup_bench --child D USER N [start-only]
//                                     one run on the folder D, signed in as USER,
//                                     done once N tasks are there (what the
//                                     parent starts; for profilers too);
//                                     start-only ends at the first frame
//                                     without tearing down, so that a heap
//                                     profiler's leaks are what start holds
#include "data/api_client.h"
#include "data/demo_seed.h"
#include "data/local_store.h"
#include "data/snapshot.h"
#include "data/table_caches.h"
#include "features/home/home_navigation.h"
#include "features/home/home_sections.h"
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
#include <QUuid>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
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

// The demo's rows as the service would send them, for the demo user.
QByteArray smallSnapshotText(int* taskCount) {
  const data::DemoSeed seed = data::demoSeed(QDateTime::currentDateTime(), [] {
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
  });
  const std::string now = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs).toStdString();
  auto rows = [&](const auto& records) {
    Json list = Json::array();
    for (const auto& record : records) {
      Json row = record.toJson();
      if (!row.contains("created_at")) row["created_at"] = now;
      if (!row.contains("updated_at")) row["updated_at"] = now;
      list.push_back(std::move(row));
    }
    return list;
  };
  data::TableCaches caches;
  caches.tasks.putJson(rows(seed.tasks), false);
  caches.notes.putJson(rows(seed.notes), false);
  caches.events.putJson(rows(seed.events), false);
  caches.projects.putJson(rows(seed.projects), false);
  Json calendars = Json::array();
  for (const models::CalendarInfo& c : seed.calendars) {
    calendars.push_back(Json{{"id", c.id.toStdString()},
                             {"owner_id", c.ownerId.toStdString()},
                             {"account_id", nullptr},
                             {"name", c.name.toStdString()},
                             {"color", c.color},
                             {"is_visible", c.isVisible},
                             {"is_readonly", c.isReadonly},
                             {"is_default", c.isDefault}});
  }
  caches.calendars.putJson(std::move(calendars), false);
  Json members = Json::array();
  for (const models::ProjectMember& m : seed.members) {
    members.push_back(Json{{"project_id", m.projectId.toStdString()},
                           {"user_id", m.userId.toStdString()},
                           {"role", models::nameOf(m.role).toStdString()}});
  }
  caches.members.putJson(std::move(members), false);
  *taskCount = static_cast<int>(caches.tasks.currentList()->size());
  data::SnapshotMeta meta;
  meta.cursor = "cursor-1";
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

using Clock = std::chrono::steady_clock;

double msBetween(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double, std::milli>(to - from).count();
}

int runChild(int argc, char** argv, const QString& folder, const QString& user, int tasksDue,
             bool visits) {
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
    client.setSession(Json{{"access_token", "a"},
                           {"refresh_token", "r"},
                           {"user_id", user.toStdString()},
                           {"expires_in", 3600}});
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

  // The first visit of each other section: a click on its side-menu row,
  // then the frame that shows it.
  auto visitSections = [&] {
    features::HomeShell* shell = root.homeShell();
    for (int section = 0; section < features::kHomeSectionCount; ++section) {
      if (section == shell->currentIndex()) continue;
      const std::vector<features::SideMenuRow>& rows = shell->sideMenu()->rows();
      int row = 0;
      while (row < static_cast<int>(rows.size()) &&
             (rows[row].sub || rows[row].section != section)) {
        ++row;
      }
      const Clock::time_point click = Clock::now();
      shell->sideMenu()->choose(row);
      QCoreApplication::sendPostedEvents();
      root.repaint();
      std::printf("section_%d_ms: %.1f\n", section, msBetween(click, Clock::now()));
    }
  };

  bool done = false;
  auto finish = [&] {
    if (done || root.homeShell() == nullptr) return;
    const auto& tasks = program->container().read(state::tasksProvider);
    if (!tasks.hasValue() || static_cast<int>(tasks.value()->size()) < tasksDue) return;
    done = true;
    rowsAt = msSinceProcessStart();
    // The frame that shows it.
    QTimer::singleShot(0, &root, [&] {
      root.repaint();
      const double ms = msSinceProcessStart();
      const double pss = pssMb();
      // Where the time went, for reading; the parent takes what it needs.
      std::printf("main_ms: %.1f\napplication_ms: %.1f\nstarted_ms: %.1f\nrows_ms: %.1f\n",
                  beforeApp, afterApp, afterStart, rowsAt);
      std::printf("rows: %d\nstartup_ms: %.1f\npss_mb: %.1f\n",
                  static_cast<int>(program->container().read(state::tasksProvider).value()->size()),
                  ms, pss);
      // Whatever the start put off to later turns runs first, as it would
      // before a user's first click.
      if (!visits) {
        std::fflush(stdout);
        std::_Exit(0);
      }
      QTimer::singleShot(50, &root, [&] {
        visitSections();
        std::fflush(stdout);
        QCoreApplication::quit();
      });
    });
  };
  platform::Subscription rows = program->container().listen(
      state::tasksProvider,
      [&](const platform::AsyncValue<data::Rows<models::Task>>&) { finish(); },
      {.fireImmediately = true});
  QTimer::singleShot(60'000, &app, [] {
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

struct Runs {
  std::vector<double> times;
  std::vector<double> pss;
  std::map<int, std::vector<double>> sections;
};

bool runChildren(const QString& folder, const char* user, int tasksDue, const char* name,
                 Runs& runs) {
  for (int run = 0; run < kRuns; ++run) {
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(
        QCoreApplication::applicationFilePath(),
        {QStringLiteral("--child"), folder, QString::fromLatin1(user), QString::number(tasksDue)});
    if (!child.waitForFinished(90'000) || child.exitCode() != 0) {
      std::fprintf(stderr, "%s run %d failed\n", name, run + 1);
      return false;
    }
    const QByteArray output = child.readAllStandardOutput();
    runs.times.push_back(valueAfter(output, "startup_ms:"));
    runs.pss.push_back(valueAfter(output, "pss_mb:"));
    QByteArray visits;
    for (int section = 0; section < features::kHomeSectionCount; ++section) {
      const std::string key = "section_" + std::to_string(section) + "_ms:";
      const double ms = valueAfter(output, key.c_str());
      if (ms < 0) continue;
      runs.sections[section].push_back(ms);
      visits += QByteArray(" ") + features::homeSections()[section].area + " " +
                QByteArray::number(ms, 'f', 1);
    }
    std::printf(
        "%s run %d: %.1f ms, %.1f MB (main at %.0f, application at %.0f, started at %.0f, "
        "rows at %.0f ms); first visits:%s\n",
        name, run + 1, runs.times.back(), runs.pss.back(), valueAfter(output, "main_ms:"),
        valueAfter(output, "application_ms:"), valueAfter(output, "started_ms:"),
        valueAfter(output, "rows_ms:"), visits.constData());
    std::fflush(stdout);
  }
  return true;
}

bool writeSnapshot(const QString& folder, const char* user, const QByteArray& text) {
  data::FileStore store(folder);
  QString error;
  if (!store.write(QStringLiteral("snapshot.") + QString::fromLatin1(user), text, &error)) {
    std::fprintf(stderr, "snapshot not written: %s\n", qPrintable(error));
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 5 && std::string(argv[1]) == "--child") {
    return runChild(argc, argv, QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]),
                    std::atoi(argv[4]), !(argc >= 6 && std::string(argv[5]) == "start-only"));
  }
  QCoreApplication app(argc, argv);
  if (argc >= 3 && std::string(argv[1]) == "--snapshot") {
    return writeSnapshot(QString::fromLocal8Bit(argv[2]), kUser, snapshotText()) ? 0 : 1;
  }
  QTemporaryDir heavyDir;
  QTemporaryDir smallDir;
  int smallTasks = 0;
  const QByteArray smallText = smallSnapshotText(&smallTasks);
  const std::string demoUser = data::demoUserId.toStdString();
  if (!writeSnapshot(heavyDir.path(), kUser, snapshotText()) ||
      !writeSnapshot(smallDir.path(), demoUser.c_str(), smallText)) {
    return 1;
  }
  Runs heavy;
  Runs small;
  if (!runChildren(heavyDir.path(), kUser, kTasks * 6 / 7, "heavy", heavy) ||
      !runChildren(smallDir.path(), demoUser.c_str(), smallTasks, "small", small)) {
    return 1;
  }
  double slowest = 0;
  for (const auto& [section, times] : heavy.sections) {
    const double ms = median(times);
    std::printf("first_visit_%s_ms: %.1f\n", features::homeSections()[section].area, ms);
    slowest = std::max(slowest, ms);
  }
  std::printf("pss_small_mb: %.1f\n", median(small.pss));
  std::printf("startup_small_ms: %.1f\n", median(small.times));
  std::printf("section_switch_ms: %.1f\n", slowest);
  std::printf("pss_mb: %.1f\n", median(heavy.pss));
  std::printf("startup_ms: %.1f\n", median(heavy.times));
  return 0;
}
