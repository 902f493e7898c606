// Two programs on one account against the service's test double, each in
// its own virtual time: edits made on both while the service was away.

#include "two_devices.h"

#include <gmock/gmock.h>

#include <vector>

namespace e2e::sync_two_devices_test {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;

const QString kConflict = QStringLiteral("Эту запись уже изменили на другом устройстве");
const qint64 kPoll = data::ApiRepository::kPollMs;
const qint64 kSoon = data::ApiRepository::kRefreshSoonMs;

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

}  // namespace
}  // namespace e2e::sync_two_devices_test
