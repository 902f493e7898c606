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
// Then a poll on a running program: the heavy data set, and the same at a
// tenth of its size (5,000 rows), with the task list, the board and the
// month shown one after another, each taking /sync pages of 10 changed
// tasks (8 renamed, 2 ticked or unticked): from the answer's bytes, through
// the tables, providers and views, to the frame that shows the change.
// poll_frame_ms is the slowest of the three views at 50,000 rows; its goal
// is under 8 ms, and at most twice the same at 5,000 rows.
//
//   startup_bench                     the runs
//   startup_bench --snapshot D [ROWS] writes the heavy snapshot (or one of
//                                     about ROWS rows) into D and exits
//   startup_bench --child D USER N [start-only|poll]
//                                     one run on the folder D, signed in as USER,
//                                     done once N tasks are there (what the
//                                     parent starts; for profilers too);
//                                     start-only ends at the first frame
//                                     without tearing down, so that a heap
//                                     profiler's leaks are what start holds;
//                                     poll applies the pages instead of
//                                     visiting the sections
#include "data/api_client.h"
#include "data/api_repository.h"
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
#include "state/repository_providers.h"
#include "state/settings_notifier.h"
#include "state/table_providers.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTimer>
#include <QUuid>

#include <simdjson.h>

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
constexpr int kHeavyRows = 50000;
constexpr int kPollRuns = 5;  // children of each poll data set
constexpr int kPages = 7;     // pages of each view in one child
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

Json taskRow(int i, const std::string& title, bool done, const std::string& updated) {
  return Json{
      {"id", uuid("t", i)},
      {"owner_id", kUser},
      {"project_id", i % 3 ? Json(nullptr) : Json(uuid("p", i % 20))},
      {"parent_id", i % 5 ? Json(nullptr) : Json(uuid("t", i - 1))},
      {"assignee_id", nullptr},
      {"title", title},
      {"notes", i % 4 ? "" : "Подробности: позвонить, договориться о встрече и отправить письмо"},
      {"is_done", done},
      {"done_at", done ? Json(stamp(i)) : Json(nullptr)},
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
      {"updated_at", updated},
      {"watchers", Json::array()},
      {"deleted_at", nullptr}};
}

std::string taskTitle(int i) { return "Задача номер " + std::to_string(i); }

// The mix of the snapshot benchmark: 20,000 tasks, 10,000 notes and 20,000
// events for 50,000 rows, in proportion for fewer.
QByteArray snapshotText(int rows = kHeavyRows) {
  const int taskCount = kTasks * rows / kHeavyRows;
  const int noteCount = 10000 * rows / kHeavyRows;
  const int eventCount = rows - taskCount - noteCount;
  data::TableCaches caches;
  Json tasks = Json::array();
  for (int i = 0; i < taskCount; ++i)
    tasks.push_back(taskRow(i, taskTitle(i), i % 7 == 0, stamp(i + 1)));
  Json notes = Json::array();
  for (int i = 0; i < noteCount; ++i) {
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
  for (int i = 0; i < eventCount; ++i) {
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
  *taskCount = static_cast<int>(caches.tasks.currentList().size());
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

// A /sync page of 10 changed tasks among `tasks`, spread over the table: 8
// renamed, 2 ticked (or unticked again on the next round).
QByteArray pollPage(int tasks, int round) {
  Json rows = Json::array();
  for (int k = 0; k < 10; ++k) {
    const int i = (k * tasks / 10 + 7 * round + 1) % tasks;
    const bool flip = k >= 8;
    const bool done = (i % 7 == 0) != (flip && round % 2 == 0);
    const std::string title =
        flip ? taskTitle(i) : taskTitle(i) + " (правка " + std::to_string(round) + ")";
    rows.push_back(taskRow(i, title, done, stamp(100000 + round)));
  }
  const std::string text = Json{
      {"full", false},
      {"cursor", "cursor-" + std::to_string(200000 + round)},
      {"tasks", std::move(rows)},
      {"deleted",
       Json::array()}}.dump();
  // As a pull hands it on: with the parser's room past the end.
  QByteArray bytes;
  bytes.reserve(static_cast<qsizetype>(text.size() + simdjson::SIMDJSON_PADDING));
  bytes.append(text.data(), static_cast<qsizetype>(text.size()));
  return bytes;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

int runChild(int argc, char** argv, const QString& folder, const QString& user, int tasksDue,
             bool visits, bool poll) {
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

  // Pages applied with the task list, the board and the month shown, each
  // from its bytes to the frame drawn after it.
  auto pollFrames = [&] {
    features::HomeShell* shell = root.homeShell();
    auto repository = std::dynamic_pointer_cast<data::ApiRepository>(
        program->container().read(state::repositoryProvider));
    if (!repository) {
      std::fprintf(stderr, "not the server repository\n");
      return;
    }
    const int tasks =
        static_cast<int>(program->container().read(state::tasksProvider).value()->size());
    int round = 0;
    auto settle = [&] {
      QCoreApplication::sendPostedEvents();
      QCoreApplication::processEvents();
      root.repaint();
    };
    auto frames = [&](const char* name) {
      settle();
      std::vector<double> times;
      for (int page = 0; page < kPages; ++page) {
        const QByteArray bytes = pollPage(tasks, round++);
        const Clock::time_point start = Clock::now();
        repository->applySyncAnswer(bytes);
        QCoreApplication::sendPostedEvents();
        root.repaint();
        times.push_back(msBetween(start, Clock::now()));
        // What the poll put off to later turns, before the next one.
        QCoreApplication::processEvents();
      }
      std::printf("poll_%s_ms: %.2f\n", name, median(times));
    };
    const auto& homeSections = features::homeSections();
    auto sectionOf = [&](const char* area) {
      for (int i = 0; i < features::kHomeSectionCount; ++i)
        if (std::strcmp(homeSections[i].area, area) == 0) return i;
      return 0;
    };
    auto& settings = program->container().notifier(state::settingsProvider);
    settings.set(QStringLiteral("tasks.view"), std::nullopt);
    shell->select(sectionOf("tasks"));
    frames("list");
    settings.set(QStringLiteral("tasks.view"), Json("board"));
    frames("board");
    shell->select(sectionOf("calendar"));
    frames("month");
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
      if (poll) {
        QTimer::singleShot(50, &root, [&] {
          pollFrames();
          std::fflush(stdout);
          // Without tearing down: the changed rows must not reach the
          // snapshot the next run starts from.
          std::_Exit(0);
        });
        return;
      }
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
      [&](const platform::AsyncValue<data::TableRows<models::Task>>&) { finish(); },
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

// The poll figures of kPollRuns children on one data set, by view.
bool runPolls(const QString& folder, int tasksDue, const char* name,
              std::map<std::string, std::vector<double>>& frames) {
  for (int run = 0; run < kPollRuns; ++run) {
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--child"), folder, QString::fromLatin1(kUser),
                 QString::number(tasksDue), QStringLiteral("poll")});
    if (!child.waitForFinished(90'000) || child.exitCode() != 0) {
      std::fprintf(stderr, "%s poll run %d failed\n", name, run + 1);
      return false;
    }
    const QByteArray output = child.readAllStandardOutput();
    std::printf("%s poll run %d:", name, run + 1);
    for (const char* view : {"list", "board", "month"}) {
      const std::string key = std::string("poll_") + view + "_ms:";
      const double ms = valueAfter(output, key.c_str());
      frames[view].push_back(ms);
      std::printf(" %s %.2f", view, ms);
    }
    std::printf("\n");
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
    const std::string mode = argc >= 6 ? argv[5] : "";
    return runChild(argc, argv, QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]),
                    std::atoi(argv[4]), mode != "start-only" && mode != "poll", mode == "poll");
  }
  QCoreApplication app(argc, argv);
  if (argc >= 3 && std::string(argv[1]) == "--snapshot") {
    const int rows = argc >= 4 ? std::atoi(argv[3]) : kHeavyRows;
    return writeSnapshot(QString::fromLocal8Bit(argv[2]), kUser, snapshotText(rows)) ? 0 : 1;
  }
  QTemporaryDir heavyDir;
  QTemporaryDir smallDir;
  QTemporaryDir tenthDir;
  int smallTasks = 0;
  const QByteArray smallText = smallSnapshotText(&smallTasks);
  const std::string demoUser = data::demoUserId.toStdString();
  if (!writeSnapshot(heavyDir.path(), kUser, snapshotText()) ||
      !writeSnapshot(smallDir.path(), demoUser.c_str(), smallText) ||
      !writeSnapshot(tenthDir.path(), kUser, snapshotText(kHeavyRows / 10))) {
    return 1;
  }
  Runs heavy;
  Runs small;
  std::map<std::string, std::vector<double>> heavyPolls;
  std::map<std::string, std::vector<double>> tenthPolls;
  if (!runChildren(heavyDir.path(), kUser, kTasks * 6 / 7, "heavy", heavy) ||
      !runChildren(smallDir.path(), demoUser.c_str(), smallTasks, "small", small) ||
      !runPolls(heavyDir.path(), kTasks * 6 / 7, "heavy", heavyPolls) ||
      !runPolls(tenthDir.path(), kTasks / 10 * 6 / 7, "tenth", tenthPolls)) {
    return 1;
  }
  double pollHeavy = 0;
  double pollTenth = 0;
  for (const char* view : {"list", "board", "month"}) {
    const double ms = median(heavyPolls[view]);
    const double tenth = median(tenthPolls[view]);
    std::printf("poll_%s_ms: %.2f (5,000 rows: %.2f)\n", view, ms, tenth);
    pollHeavy = std::max(pollHeavy, ms);
    pollTenth = std::max(pollTenth, tenth);
  }
  std::printf("poll_frame_5000_ms: %.2f\n", pollTenth);
  std::printf("poll_frame_ms: %.2f (goal: under 8, at most twice the 5,000 rows' %.2f)\n",
              pollHeavy, pollTenth);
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
