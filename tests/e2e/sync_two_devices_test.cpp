// Two programs on one account against the service's test double, each in
// its own virtual time: edits and settings changed on both while the service
// was away.

#include "two_devices.h"

#include "sync_container.h"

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
// every server copy is merged, and one flush runs when the shell starts.
struct Shell {
  Shell(Device& device, std::shared_ptr<platform::MemoryPreferencesStore> store)
      : prefs(std::move(store)),
        container(containerOver(*device.repo, device.time, device.timers, {}, prefs)) {
    auto& map = settings();
    remote = container->listen<platform::AsyncValue<data::RemoteSettings>>(
        state::remoteSettingsProvider,
        [&map](const platform::AsyncValue<data::RemoteSettings>& value) {
          if (value.hasValue() && !value.hasError()) map.applyRemote(*value.value());
        },
        {.fireImmediately = true});
    platform::spawn(map.flush(), QStringLiteral("shell flush"));
  }
  ~Shell() { remote.cancel(); }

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
    laptop.advance(kPoll);
    phone.advance(kPoll);
    ASSERT_FALSE(laptop.lastStatus->online);
    ASSERT_FALSE(phone.lastStatus->online);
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
    EXPECT_THAT(phone.syncErrors,
                ElementsAre(QStringLiteral("Изменение не сохранено: ") + kConflict));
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
                    // The Part's rule: the same field changed later elsewhere wins.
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

}  // namespace
}  // namespace e2e::sync_two_devices_test
