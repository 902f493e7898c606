// Two programs against the service's test double, each in its own virtual
// time: edits and settings changed on both while the service was away, and
// an invitation by phone from one account to another, another account
// signed in on a device, and the console's language.

#include "two_devices.h"

#include "sync_container.h"

#include "l10n/l10n.h"
#include "state/settings_notifier.h"
#include "state/table_providers.h"
#include "support/log_capture.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <vector>

namespace e2e::sync_two_devices_test {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;

const QString kConflict = QStringLiteral("Эту запись уже изменили на другом устройстве");
const qint64 kPoll = data::ApiRepository::kPollMs;
const qint64 kSoon = data::ApiRepository::kRefreshSoonMs;

// A device's settings map wired to its repository as the home shell does it:
// every server copy is merged, and one flush runs when the shell starts (and
// again when a home starts for the next account).
struct Shell {
  Shell(Device& device, std::shared_ptr<platform::MemoryPreferencesStore> store)
      : Shell(store, containerOver(*device.repo, device.time, device.timers, {}, store)) {}
  Shell(std::shared_ptr<platform::MemoryPreferencesStore> store,
        std::unique_ptr<platform::ProviderContainer> made)
      : prefs(std::move(store)), container(std::move(made)) {
    auto& map = settings();
    remote = container->listen<platform::AsyncValue<data::RemoteSettings>>(
        state::remoteSettingsProvider,
        [&map](const platform::AsyncValue<data::RemoteSettings>& value) {
          if (value.hasValue() && !value.hasError()) map.applyRemote(*value.value());
        },
        {.fireImmediately = true});
    homeStarts();
  }
  ~Shell() { remote.cancel(); }

  void homeStarts() { platform::spawn(settings().flush(), QStringLiteral("shell flush")); }

  state::SettingsNotifier& settings() { return container->notifier(state::settingsProvider); }
  Json value(const char* key) {
    const auto& map = container->read(state::settingsProvider);
    const auto found = map.find(QString::fromLatin1(key));
    return found == map.end() ? Json() : found->second;
  }

  std::shared_ptr<platform::MemoryPreferencesStore> prefs;
  std::unique_ptr<platform::ProviderContainer> container;
  platform::Subscription remote;
};

// The program's own console lines while a test waits for one.
QStringList gLog;
void captureLog(QtMsgType, const QMessageLogContext& context, const QString& text) {
  if (testing_support::isOwnMessage(context)) gLog << text;
}

// Moves the device's time by the flush delay and waits until the flush it
// starts has failed (the flush is no part of the repository's passes).
bool flushFails(Device& device) {
  gLog.clear();
  const QtMessageHandler previous = qInstallMessageHandler(captureLog);
  device.advance(state::SettingsNotifier::flushDelayMs);
  const bool failed = testing_support::pumpUntil([] {
    return std::any_of(gLog.begin(), gLog.end(), [](const QString& line) {
      return line.startsWith(QStringLiteral("Настройки не отправлены: "));
    });
  });
  qInstallMessageHandler(previous);
  return failed;
}

class TwoDevicesTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_NE(service.start(), 0); }

  void TearDown() override {
    phone.close();
    laptop.close();
  }

  void openBoth() {
    laptop.open(service);
    phone.open(service);
    laptop.settle();
    phone.settle();
  }

  // The service goes away; each device learns it at its next poll.
  void serviceAway() {
    service.offline = true;
    for (Device* device : {&laptop, &phone}) {
      if (!device->repo) continue;  // a test may sign in on one device only
      device->advance(kPoll);
      ASSERT_TRUE(device->lastStatus.has_value()) << device->userId.toStdString();
      ASSERT_FALSE(device->lastStatus->online) << device->userId.toStdString();
    }
  }

  // The row writes the service received, as "METHOD /rows/...".
  QStringList rowWrites() const {
    QStringList out;
    for (const auto& r : service.requests())
      if (!r.segments.isEmpty() && r.segments.first() == QLatin1String("rows"))
        out << r.method + QLatin1Char(' ') + r.path;
    return out;
  }

  Service service;
  Device laptop;
  Device phone;
};

// ---- one task edited offline on both -----------------------------------------------

struct BothEdit {
  const char* name;
  const char* laptopField;
  std::vector<const char*> phoneFields;
  // The task's title and notes in the end, on the service and on both devices.
  const char* title;
  const char* notes;
  // What the phone's PATCH carried (null: none went out), and whether the
  // phone was told its change was refused.
  Json phoneSent;
  bool phoneRefused;
};

class OfflineEditsOfOneTask : public TwoDevicesTest,
                              public testing::WithParamInterface<BothEdit> {};

TEST_P(OfflineEditsOfOneTask, KeepEveryFieldOnlyOneDeviceChanged) {
  const BothEdit& c = GetParam();
  service.putRow(QStringLiteral("tasks"), {{"id", "T"},
                                           {"owner_id", kUser.toStdString()},
                                           {"title", "Исходная"},
                                           {"notes", ""},
                                           {"is_done", false},
                                           {"deleted_at", nullptr}});
  openBoth();
  serviceAway();

  const auto edit = [](Device& device, std::vector<const char*> fields, const QString& value) {
    models::Task task = *findRow(device.repo->watchTasks(), QStringLiteral("T"));
    for (const char* field : fields)
      (field == std::string("title") ? task.title : task.notes) = value;
    ASSERT_FALSE(testing_support::run(device.repo->saveTask(task)).error);
  };
  edit(laptop, {c.laptopField}, QStringLiteral("С ноутбука"));
  edit(phone, c.phoneFields, QStringLiteral("С телефона"));

  // The laptop comes back first, then the phone.
  service.offline = false;
  service.clearRequests();
  laptop.advance(kPoll);
  phone.advance(kPoll);
  phone.advance(kSoon);
  laptop.advance(kPoll);

  const Json stored = *service.row(QStringLiteral("tasks"), QStringLiteral("T"));
  EXPECT_EQ(stored["title"], c.title);
  EXPECT_EQ(stored["notes"], c.notes);
  for (Device* device : {&laptop, &phone}) {
    SCOPED_TRACE(device == &laptop ? "laptop" : "phone");
    const auto task = findRow(device->repo->watchTasks(), QStringLiteral("T"));
    ASSERT_TRUE(task);
    EXPECT_EQ(task->title, QString::fromUtf8(c.title));
    EXPECT_EQ(task->notes, QString::fromUtf8(c.notes));
    EXPECT_EQ(device->lastStatus->pending, 0);
  }
  EXPECT_THAT(laptop.syncErrors, IsEmpty());
  if (c.phoneRefused) {
    // Named by the task's title as the phone held it then.
    const auto aboutTheTask = [](const QString& text) {
      return text.startsWith(QStringLiteral("Изменение задачи «")) &&
             text.endsWith(QStringLiteral("» не сохранено: ") + kConflict);
    };
    EXPECT_THAT(words(phone.syncErrors), ElementsAre(testing::Truly(aboutTheTask)));
  } else {
    EXPECT_THAT(phone.syncErrors, IsEmpty());
  }
  const auto patches = service.requestsTo(QStringLiteral("PATCH"), QStringLiteral("/rows/tasks/T"));
  ASSERT_EQ(patches.size(), c.phoneSent.is_null() ? 1 : 2) << rowWrites().join(", ").toStdString();
  EXPECT_EQ(patches.first().json(), Json({{c.laptopField, "С ноутбука"}}));
  if (!c.phoneSent.is_null()) {
    EXPECT_EQ(patches.last().json(), c.phoneSent);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Fields, OfflineEditsOfOneTask,
    testing::Values(BothEdit{"different_fields",
                             "title",
                             {"notes"},
                             "С ноутбука",
                             "С телефона",
                             Json({{"notes", "С телефона"}}),
                             false},
                    // The same field changed later elsewhere wins: the change is refused.
                    BothEdit{"same_field", "title", {"title"}, "С ноутбука", "", nullptr, true},
                    // The field changed on the laptop too is refused; the other still goes.
                    BothEdit{"one_field_of_two",
                             "title",
                             {"title", "notes"},
                             "С ноутбука",
                             "С телефона",
                             Json({{"notes", "С телефона"}}),
                             true}),
    [](const testing::TestParamInfo<BothEdit>& info) { return std::string(info.param.name); });

// ---- settings changed offline ------------------------------------------------------

TEST_F(TwoDevicesTest, SettingsChangedOfflineGoOutOnceWhenTheServiceReturns) {
  // The service holds no settings yet. The laptop has been started before:
  // it begins from its snapshot.
  openBoth();
  const auto laptopPrefs = std::make_shared<platform::MemoryPreferencesStore>();
  auto laptopShell = std::make_unique<Shell>(laptop, laptopPrefs);
  Shell phoneShell(phone, std::make_shared<platform::MemoryPreferencesStore>());
  laptop.settle();
  laptopShell.reset();
  laptop.restart(service);
  laptopShell = std::make_unique<Shell>(laptop, laptopPrefs);
  laptop.settle();
  const auto patches = [&] {
    return service.count(QStringLiteral("PATCH"), QStringLiteral("/settings"));
  };
  ASSERT_EQ(patches(), 0);

  // 1. Offline: English, then the dark theme; the flush fails.
  serviceAway();
  laptopShell->settings().set(QStringLiteral("app.language"), Json("en"));
  laptopShell->settings().set(QStringLiteral("appearance"), Json({{"mode", "dark"}}));
  ASSERT_TRUE(flushFails(laptop));
  EXPECT_THAT(laptopShell->settings().unsentKeys(), ElementsAre("app.language", "appearance"));

  // 2. The service returns: the next passes carry no settings (the service
  // has none), yet the keys go out once.
  service.offline = false;
  service.clearRequests();
  for (int i = 0; i < 4; ++i) laptop.advance(kPoll);
  EXPECT_EQ(patches(), 1);
  EXPECT_TRUE(laptopShell->settings().unsentKeys().isEmpty());
  EXPECT_EQ(service.settingsOf(kUser),
            Json({{"app.language", "en"}, {"appearance", {{"mode", "dark"}}}}));
  EXPECT_EQ(laptopPrefs->getStringList(QStringLiteral("settings.dirty")), QStringList());

  // 3. The phone takes them at its next pass.
  phone.advance(kPoll);
  EXPECT_EQ(phoneShell.value("app.language"), Json("en"));
  EXPECT_EQ(phoneShell.value("appearance"), Json({{"mode", "dark"}}));
  EXPECT_EQ(patches(), 1) << "the phone sends nothing back";

  // 4. Changed offline again, and the program restarted once the service
  // is back: the shell's start and the restored copy send it once.
  serviceAway();
  laptopShell->settings().set(QStringLiteral("tasks.view"), Json("board"));
  ASSERT_TRUE(flushFails(laptop));
  service.offline = false;
  service.clearRequests();
  laptopShell.reset();
  laptop.restart(service);
  laptopShell = std::make_unique<Shell>(laptop, laptopPrefs);
  laptop.advance(kPoll);
  EXPECT_EQ(patches(), 1);
  EXPECT_EQ(service.settingsOf(kUser)["tasks.view"], Json("board"));
  laptopShell.reset();
}

// ---- another account signs in on the device --------------------------------------

TEST_F(TwoDevicesTest, AnotherAccountKeepsItsOwnSettingsAndOnlyOneWithoutIsSeeded) {
  const QString second = QStringLiteral("user-2");
  const QString third = QStringLiteral("user-3");
  const Json secondsOwn = {{"appearance", {{"mode", "light"}}}, {"tasks.view", "board"}};
  service.settingsOf(second) = secondsOwn;  // the third account has none

  auto auth = std::make_shared<state::testing::FakeAuth>();
  auth->signIn(kUser);
  laptop.open(service);
  state::RepositoryFactory lend([this](const QString& user) {
    EXPECT_EQ(user, laptop.userId);
    return std::shared_ptr<data::AppRepository>(laptop.repo.get(), [](data::AppRepository*) {});
  });
  Shell shell(std::make_shared<platform::MemoryPreferencesStore>(),
              containerOver(auth, std::move(lend), laptop.time, laptop.timers));
  const auto signInAs = [&](const QString& user) {
    auth->signIn(std::nullopt);  // the session ends; its repository stops
    laptop.signInAs(service, user);
    auth->signIn(user);
    shell.homeStarts();
    // The home's flush, then a pass after it: a send would be through.
    laptop.advance(state::SettingsNotifier::flushDelayMs);
    laptop.advance(kPoll);
  };
  const auto patches = [&] {
    return service.count(QStringLiteral("PATCH"), QStringLiteral("/settings"));
  };
  const auto deviceMap = [&] {
    Json map = Json::object();
    for (const auto& [key, value] : shell.container->read(state::settingsProvider))
      map[key.toStdString()] = value;
    return map;
  };

  // The first account's theme and language go out; a later change is still
  // unsent when its session ends.
  laptop.settle();
  shell.settings().set(QStringLiteral("app.language"), Json("en"));
  shell.settings().set(QStringLiteral("appearance"), Json({{"mode", "dark"}}));
  laptop.advance(state::SettingsNotifier::flushDelayMs);
  const Json firstsOwn = {{"app.language", "en"}, {"appearance", {{"mode", "dark"}}}};
  ASSERT_TRUE(testing_support::pumpUntil([&] { return service.settingsOf(kUser) == firstsOwn; }));
  serviceAway();
  shell.settings().set(QStringLiteral("calendar.defaultMode"), Json("feed"));
  ASSERT_TRUE(flushFails(laptop));
  service.offline = false;

  // An account with settings of its own keeps them, and the device takes them.
  service.clearRequests();
  signInAs(second);
  EXPECT_EQ(patches(), 0) << "nothing of the first account's goes to the second";
  EXPECT_EQ(service.settingsOf(second), secondsOwn);
  EXPECT_EQ(deviceMap(), secondsOwn);
  EXPECT_EQ(service.settingsOf(kUser), firstsOwn) << "the unsent change stays the first's";

  // An account with none is seeded from the device's map, once.
  signInAs(third);
  ASSERT_TRUE(testing_support::pumpUntil([&] { return patches() == 1; }));
  laptop.advance(kPoll);
  EXPECT_EQ(patches(), 1);
  EXPECT_EQ(service.settingsOf(third), secondsOwn);
  EXPECT_EQ(service.settingsOf(second), secondsOwn);
  EXPECT_TRUE(shell.settings().unsentKeys().isEmpty());
}

// ---- the console after a switch to English ---------------------------------------

// The console's prefixes are fixed Russian texts, and so are the
// texts after them, whatever the interface's language.
TEST_F(TwoDevicesTest, TheConsoleStaysRussianAfterASwitchToEnglish) {
  laptop.open(service);
  Shell shell(laptop, std::make_shared<platform::MemoryPreferencesStore>());
  laptop.settle();
  l10n::setAppLanguage(l10n::AppLanguage::en);
  struct Russian {
    ~Russian() { l10n::setAppLanguage(l10n::AppLanguage::ru); }
  } back;
  gLog.clear();
  const QtMessageHandler previous = qInstallMessageHandler(captureLog);
  service.offline = true;
  laptop.advance(kPoll);
  shell.settings().set(QStringLiteral("app.language"), Json("en"));
  laptop.advance(state::SettingsNotifier::flushDelayMs);
  const QString offline = QStringLiteral(
      "Нет связи с сервером. Это действие доступно только при подключении к интернету");
  const bool flushed = testing_support::pumpUntil(
      [&] { return gLog.contains(QStringLiteral("Настройки не отправлены: ") + offline); });
  qInstallMessageHandler(previous);
  EXPECT_TRUE(flushed) << gLog.join(QLatin1Char('\n')).toStdString();
  EXPECT_TRUE(gLog.contains(QStringLiteral("Синхронизация: ") + offline))
      << gLog.join(QLatin1Char('\n')).toStdString();
}

// ---- an invitation by phone to an existing account ---------------------------------

// The member's profile keeps the number as the service does (its digits),
// sign-in and the owner's invitation write it as people do.
TEST_F(TwoDevicesTest, AnInvitationByPhoneReachesTheMembersNextSync) {
  struct Case {
    const char* name;
    const char* stored;  // the member's profile
    const char* signIn;  // the number the member signs in with
    const char* invited;
  };
  const Case cases[] = {
      {"stored as digits, invited with a plus", "79990000001", "+79990000001", "+79990000001"},
      {"stored as digits, invited as digits", "79990000002", "+79990000002", "79990000002"},
      {"stored with a plus, invited as written by hand", "+79990000003", "79990000003",
       "8 (999) 000-00-03"},
  };
  service.separateAccounts = true;
  service.putRow(QStringLiteral("projects"),
                 {{"id", "p1"}, {"owner_id", kUser.toStdString()}, {"name", "Дача"}});
  service.putRow(QStringLiteral("members"),
                 {{"project_id", "p1"}, {"user_id", kUser.toStdString()}, {"role", "owner"}});
  laptop.open(service);
  laptop.settle();

  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString memberId = QStringLiteral("member-%1").arg(++n);
    service.putRow(
        QStringLiteral("profiles"),
        {{"id", memberId.toStdString()}, {"display_name", "Участница"}, {"phone", c.stored}});
    service.linkPhone(QString::fromUtf8(c.signIn), memberId);
    Device member(memberId);
    member.open(service);
    member.settle();
    EXPECT_TRUE(rowsOf(member.repo->watchInvites())->empty());

    const auto sent = testing_support::run(laptop.repo->inviteByPhone(
        QStringLiteral("p1"), QString::fromUtf8(c.invited), models::ProjectRole::editor));
    ASSERT_FALSE(sent.error);
    EXPECT_EQ(*sent.value, QStringLiteral("invited"));

    member.advance(kPoll);
    const auto invites = *rowsOf(member.repo->watchInvites());
    ASSERT_EQ(invites.size(), 1u);
    EXPECT_EQ(invites[0]->projectName, QStringLiteral("Дача"));
    member.close();
  }
  EXPECT_TRUE(rowsOf(laptop.repo->watchInvites())->empty()) << "none for the owner";
}

}  // namespace
}  // namespace e2e::sync_two_devices_test
