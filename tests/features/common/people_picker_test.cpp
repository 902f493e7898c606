// The people picker over the container: the demo user signed in, the
// project's memberships and profiles given as table rows.

#include "features/common/people_picker.h"
#include "../../widgets/kit_harness.h"
#include "data/demo_seed.h"
#include "state/table_providers.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLabel>
#include <QTest>

using namespace widgets;
using namespace features::common;
using widgets::testing::KitHarness;

namespace {

// The tests build a PeoplePicker over fixed membership and profile rows, then read its chips or
// click them. The table providers are overridden before the picker is constructed, so what it
// shows follows from the rows and the project id passed in. Chips are looked up by object name or
// compared as a list of texts. The last test gives no overrides and reads the harness's own demo
// tables instead, after a flush.
const QString kProject = QStringLiteral("p1");

// Takes the items by value so each can be moved into its own shared pointer to const, the element
// form a table snapshot holds.
template <typename T>
data::Rows<T> rows(std::vector<T> items) {
  data::Rows<T> out;
  for (T& item : items) out.push_back(std::make_shared<const T>(std::move(item)));
  return out;
}

models::Profile profile(QString id, QString name) {
  models::Profile p;
  p.id = std::move(id);
  p.displayName = std::move(name);
  return p;
}

// The rows are given out of display order and with traps: "stranger" is a member without a
// profile, "anna" has a profile but belongs to another project, and "solo" holds the demo user
// alone. With loading set, the members have no value yet while the profiles are already there.
std::vector<platform::Override> people(bool loading = false) {
  using Members = platform::AsyncValue<data::TableRows<models::ProjectMember>>;
  using Profiles = platform::AsyncValue<data::TableRows<models::Profile>>;
  const auto member = [](QString project, QString user) {
    return models::ProjectMember{std::move(project), std::move(user), models::ProjectRole::editor};
  };
  return {
      state::membersProvider.overrideWithValue(
          loading ? Members::loading()
                  : Members::data(rows<models::ProjectMember>({
                        member(kProject, "velina"),
                        member(kProject, "stranger"),  // no profile
                        member("other", "anna"),
                        member(kProject, "boris"),
                        member(kProject, data::demoUserId),
                        member("solo", data::demoUserId),
                    }))),
      state::profilesProvider.overrideWithValue(Profiles::data(rows<models::Profile>({
          profile(data::demoUserId, "Демо"),
          profile("velina", "Велина"),
          profile("boris", "борис"),
          profile("anna", "Анна"),
      }))),
  };
}

// Keeps the order of chips(), so comparing the list checks the sorting as well as the names.
QStringList chipTexts(const PeoplePicker& picker) {
  QStringList texts;
  for (QAbstractButton* chip : picker.chips()) texts << chip->text();
  return texts;
}

// Returns null when the id has no chip, which the test of choosing relies on for "gone".
QAbstractButton* chip(const PeoplePicker& picker, const QString& id) {
  for (QAbstractButton* c : picker.chips()) {
    if (c->objectName() == QStringLiteral("person_") + id) return c;
  }
  return nullptr;
}

}  // namespace

TEST(PeoplePickerTest, TheUserFirstThenOthersByNameInLowerCase) {
  KitHarness h({800, 600}, people());
  PeoplePicker picker(*h.container, kProject, {}, nullptr,
                      {.icon = "group", .title = "Участники", .hint = "Подсказка"}, h.window.get());
  // The small letter in "борис" matters: by raw character codes "Велина" would come first, as
  // capitals precede small letters. The demo user reads "Я" rather than the profile name, and the
  // member without a profile reads "Участник".
  EXPECT_EQ(chipTexts(picker), QStringList({"Я", "борис", "Велина", "Участник"}));
}

TEST(PeoplePickerTest, ChoosingPassesTheNewList) {
  struct Case {
    bool single;
    QStringList selected;
    QString click;
    QStringList passed;
  };
  // Several choices: a new id goes to the end and a chosen one is taken out, the rest keeping
  // their order. Single choice: a new id replaces the old one, and clicking the chosen one again
  // leaves an empty list.
  const Case cases[] = {
      {false, {"velina"}, "boris", {"velina", "boris"}},
      {false, {"velina", "boris"}, "velina", {"boris"}},
      // An id without a membership keeps its place.
      {false, {"gone", "boris"}, data::demoUserId, {"gone", "boris", data::demoUserId}},
      {true, {"velina"}, "boris", {"boris"}},
      {true, {"velina"}, "velina", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.click.toStdString());
    KitHarness h({800, 600}, people());
    // The optional tells "never called" from "called with an empty list", which the last case
    // expects.
    std::optional<QStringList> passed;
    PeoplePicker picker(
        *h.container, kProject, c.selected, [&](QStringList ids) { passed = ids; },
        {.icon = "person", .title = "Исполнитель", .hint = "", .single = c.single}, h.window.get());
    picker.show();
    for (const QString& id : c.selected) {
      if (QAbstractButton* selectedChip = chip(picker, id)) {
        EXPECT_TRUE(selectedChip->isChecked());
      }
    }
    EXPECT_EQ(chip(picker, "gone"), nullptr);
    QTest::mouseClick(chip(picker, c.click), Qt::LeftButton);
    ASSERT_TRUE(passed);
    EXPECT_EQ(*passed, c.passed);
    // The caller decides: the chip shows the list it was given.
    EXPECT_EQ(chip(picker, c.click)->isChecked(), c.selected.contains(c.click));
  }
}

TEST(PeoplePickerTest, DisabledChipsDoNotReact) {
  KitHarness h({800, 600}, people());
  bool called = false;
  PeoplePicker picker(
      *h.container, kProject, {}, [&](QStringList) { called = true; },
      {.icon = "group", .title = "Участники", .hint = "", .enabled = false}, h.window.get());
  picker.show();
  // "velina" is a member of p1, so the chip exists and the click reaches a real button.
  QTest::mouseClick(chip(picker, "velina"), Qt::LeftButton);
  EXPECT_FALSE(called);
}

TEST(PeoplePickerTest, WhileMembersLoadOnlyTheTitleAndHintShow) {
  KitHarness h({800, 600}, people(/*loading=*/true));
  PeoplePicker picker(*h.container, kProject, {"velina"}, nullptr,
                      {.icon = "group", .title = "Участники", .hint = "Событие появится"},
                      h.window.get());
  // The selected "velina" gets no chip either: a selection alone does not create one.
  EXPECT_TRUE(picker.chips().isEmpty());
  EXPECT_EQ(picker.findChild<QLabel*>("peopleTitle")->text(), "Участники");
  EXPECT_EQ(picker.findChild<QLabel*>("peopleHint")->text(), "Событие появится");
}

TEST(PeoplePickerTest, AProjectOfTheUserAloneShowsOneChip) {
  KitHarness h({800, 600}, people());
  PeoplePicker picker(*h.container, "solo", {}, nullptr,
                      {.icon = "group", .title = "Участники", .hint = ""}, h.window.get());
  EXPECT_EQ(chipTexts(picker), QStringList({"Я"}));
}

TEST(PeoplePickerTest, FollowsTheDemoRepositorysTables) {
  KitHarness h;
  PeoplePicker picker(*h.container, "prj-home", {}, nullptr,
                      {.icon = "group", .title = "Участники", .hint = ""}, h.window.get());
  // The tables are not overridden here, so pending work has to run before the chips are read.
  h.flush();
  EXPECT_EQ(chipTexts(picker), QStringList({"Я", "Велина"}));
}
