// The shared providers over a fake repository: tables, derived values and
// permissions, the repository's life across a change of user, the open
// project and the assistant status.
#include "harness.h"
#include "rows.h"
#include "state/alice_providers.h"
#include "state/derived_providers.h"
#include "state/open_project.h"
#include "state/repository_providers.h"
#include "state/rolling_tasks.h"
#include "state/session_providers.h"
#include "state/table_providers.h"
#include "support/printers.h"

#include <gtest/gtest.h>

namespace state::testing {
namespace {

using models::ProjectRole;

// Keeps the order of the rows, so one comparison with a QStringList checks both which events came
// through and in what sequence.
QStringList ids(const data::Rows<models::CalendarEvent>& events) {
  QStringList out;
  for (const auto& e : events) out << e->id;
  return out;
}

// No table has emitted here. Each derived provider must still give a plain empty answer, not throw
// or wait, because widgets read them before the first rows arrive.
TEST(SharedProviders, BeforeAnyRowsDerivedValuesAreEmpty) {
  Harness h;
  EXPECT_TRUE(h.read(tasksProvider).isLoading());
  EXPECT_FALSE(h.read(tasksProvider).hasValue());
  EXPECT_TRUE(h.read(profilesByIdProvider).isEmpty());
  EXPECT_TRUE(h.read(projectsByIdProvider).isEmpty());
  EXPECT_TRUE(h.read(calendarsByIdProvider).isEmpty());
  EXPECT_EQ(h.read(myProfileProvider), nullptr);
  // No membership row means no role, and no role means no right to edit: the permission stays
  // closed until the members table grants it.
  EXPECT_FALSE(h.read(myRoleProvider(QStringLiteral("p1"))).has_value());
  EXPECT_FALSE(h.read(canEditProjectProvider(QStringLiteral("p1"))));
  EXPECT_TRUE(h.read(canEditProjectProvider(std::nullopt)));  // a personal item
  EXPECT_TRUE(h.read(visibleEventsProvider).empty());
  EXPECT_TRUE(h.read(projectChatProvider(QStringLiteral("p1"))).empty());
}

TEST(SharedProviders, MapsRolesAndPermissionsFollowTheTables) {
  Harness h;
  h.read(myProfileProvider);  // watched from the start, like a screen
  // Three rows with two distinct ids: "u1" comes twice, so the map by id ends with 2 entries and
  // the third row replaces the first.
  h.repo().profiles.add(rows({profile("u1", "Old"), profile("u2", "Bea"), profile("u1", "Ann")}));
  ASSERT_NE(h.read(myProfileProvider), nullptr);
  EXPECT_EQ(h.read(myProfileProvider)->displayName, "Ann");  // a later row wins
  EXPECT_EQ(h.read(profilesByIdProvider).size(), 2);

  // The user's role is the row with both ids; another user's row gives none.
  h.repo().members.add(
      rows({member("p1", "u2", ProjectRole::owner), member("p1", "u1", ProjectRole::viewer),
            member("p2", "u1", ProjectRole::editor), member("p3", "u1", ProjectRole::admin),
            member("p4", "u2", ProjectRole::owner)}));
  // An empty role stands for a project where the user has no membership row of their own.
  struct Case {
    const char* project;
    std::optional<ProjectRole> role;
    bool edit;
    bool manage;
  };
  // The roles tell the two permissions apart: an editor may edit but not manage, an admin may do
  // both, a viewer neither. In p4 the owner is u2, so u1 gets no role at all.
  const Case cases[] = {{"p1", ProjectRole::viewer, false, false},
                        {"p2", ProjectRole::editor, true, false},
                        {"p3", ProjectRole::admin, true, true},
                        {"p4", std::nullopt, false, false}};
  for (const Case& c : cases) {
    const QString p = QString::fromLatin1(c.project);
    EXPECT_EQ(h.read(myRoleProvider(p)), c.role) << c.project;
    EXPECT_EQ(h.read(canEditProjectProvider(p)), c.edit) << c.project;
    EXPECT_EQ(h.read(canManageProjectProvider(p)), c.manage) << c.project;
  }
  // A role change reaches the permission at once.
  h.repo().members.add(rows({member("p1", "u1", ProjectRole::owner)}));
  // The loop has already read this permission for p1 as false, so a true here shows that the
  // earlier answer was dropped when the members table emitted.
  EXPECT_TRUE(h.read(canManageProjectProvider(QStringLiteral("p1"))));
}

TEST(SharedProviders, VisibleEventsFollowCalendarsAndParticipation) {
  Harness h;
  h.repo().calendars.add(rows({calendar("shown", true), calendar("hidden", false)}));
  // The same owner and calendar as "own", so deletedAt alone is what keeps this event out.
  auto deleted = event("deleted", "u1", "shown");
  deleted.deletedAt = at(8);
  // Neither the owner nor the calendar speaks for u1 here; the participants list alone lets the
  // event in.
  auto invited = event("invited", "u2", "unknown");
  invited.participants = {QStringLiteral("u1")};
  auto project = event("project", "u2", "unknown");
  project.projectId = QStringLiteral("p1");
  h.repo().events.add(rows({event("own", "u1", "shown"), event("ownHidden", "u1", "hidden"),
                            event("ownUnknown", "u1", "gone"), deleted, invited,
                            event("foreign", "u2", "shown"), project}));
  // "ownHidden" falls out through its calendar, but "ownUnknown" stays: a calendar missing from
  // the table does not hide an event. "foreign" is in a shown calendar, yet u1 neither owns nor
  // attends it. "project" has the same gap and appears just in its project's list. The builder
  // gives all events the same start, so the order checked is that of the rows.
  EXPECT_EQ(ids(h.read(visibleEventsProvider)), QStringList({"own", "ownUnknown", "invited"}));
  EXPECT_EQ(ids(h.read(projectEventsProvider(QStringLiteral("p1")))), QStringList({"project"}));

  // Showing the calendar again brings its events back.
  h.repo().calendars.add(rows({calendar("shown", true), calendar("hidden", true)}));
  EXPECT_TRUE(ids(h.read(visibleEventsProvider)).contains("ownHidden"));
}

TEST(SharedProviders, ProjectChatIsNewestFirstAndFilesGroupByMessage) {
  Harness h;
  // The rows arrive oldest first. "b" lies between the other two in time but belongs to p2, so the
  // chat of p1 is "c" (11:00) and then "a" (9:00).
  h.repo().chatMessages.add(rows({message("a", "p1", "u2", at(9)), message("b", "p2", "u2", at(10)),
                                  message("c", "p1", "u1", at(11))}));
  // auto drops the reference that read returns, so this is a copy which later emissions do not
  // touch.
  const auto chat = h.read(projectChatProvider(QStringLiteral("p1")));
  ASSERT_EQ(chat.size(), 2u);
  EXPECT_EQ(chat[0]->id, "c");
  EXPECT_EQ(chat[1]->id, "a");

  models::ChatAttachment f1, f2, f3;
  f1.id = "f1", f1.messageId = "a";
  f2.id = "f2", f2.messageId = "c";
  f3.id = "f3", f3.messageId = "a";
  // Files of one message keep their table order: f1 and f3 go under "a", while f2 between them
  // goes under "c".
  h.repo().chatAttachments.add(rows({f1, f2, f3}));
  const auto files = h.read(chatFilesByMessageProvider);
  ASSERT_EQ(files.value("a").size(), 2u);
  EXPECT_EQ(files.value("a")[0]->id, "f1");
  EXPECT_EQ(files.value("a")[1]->id, "f3");
}

TEST(SharedProviders, AUserSwitchDisposesTheOldRepositoryAndShowsNoStaleRows) {
  Harness h;
  // Declared before the subscription and so destroyed after it, because the callback writes into
  // this vector.
  std::vector<platform::AsyncValue<data::TableRows<models::Profile>>> seen;
  auto subscription = h.container->listen<platform::AsyncValue<data::TableRows<models::Profile>>>(
      profilesProvider, [&](const auto& value) { seen.push_back(value); });
  // The reference stays valid after the change of user, since made keeps a shared pointer to each
  // repository. That is how disposeCount can still be read below.
  FakeRepository& first = h.repo();
  first.profiles.add(rows({profile("u1", "Ann")}));
  ASSERT_TRUE(h.read(profilesProvider).hasValue());

  // An error within one repository keeps its rows.
  first.profiles.addError(std::make_exception_ptr(data::NetworkException("offline")));
  EXPECT_TRUE(h.read(profilesProvider).hasError());
  // An AsyncValue can hold an error and its last rows together. The derived map is built from
  // those rows, so going offline does not empty it.
  EXPECT_EQ(h.read(profilesProvider).valueOrEmpty().size(), 1u);
  EXPECT_EQ(h.read(profilesByIdProvider).size(), 1);

  // Values up to here held u1's rows rightly; the check below must see just those that come from
  // the switch on.
  seen.clear();
  h.auth->signIn(QStringLiteral("u2"));
  // The listener keeps the table in use, so the second repository is made without a read. This
  // must be asserted before repo() is called: repo() makes one just when made is empty and would
  // otherwise return the old one.
  ASSERT_EQ(h.made.size(), 2u);
  EXPECT_EQ(first.disposeCount, 1);
  EXPECT_EQ(h.repo().userId(), "u2");
  // The new repository has not emitted: loading, and none of u1's rows.
  EXPECT_TRUE(h.read(profilesProvider).isLoading());
  EXPECT_FALSE(h.read(profilesProvider).hasValue());
  EXPECT_TRUE(h.read(profilesByIdProvider).isEmpty());
  // Looks at the values in between as well: a stale row shown for one notification would be missed
  // by reading the final state.
  for (const auto& value : seen) EXPECT_FALSE(value.hasValue());

  h.repo().profiles.add(rows({profile("u2", "Bea")}));
  EXPECT_EQ(h.read(myProfileProvider)->displayName, "Bea");

  // Signing out: no repository, tables in error without rows.
  h.auth->signIn(std::nullopt);
  EXPECT_EQ(h.made[1]->disposeCount, 1);
  EXPECT_THROW(h.read(repositoryProvider), NotSignedInError);
  EXPECT_TRUE(h.read(profilesProvider).hasError());
  EXPECT_FALSE(h.read(profilesProvider).hasValue());
  // The failed table has no rows to fall back on, and the derived profile turns that into null
  // instead of passing the error on.
  EXPECT_EQ(h.read(myProfileProvider), nullptr);
}

TEST(SharedProviders, WithoutAUserTheRepositoryFailsAndNothingIsMade) {
  Harness h(std::nullopt);
  // A try block instead of EXPECT_THROW, because the message is compared too.
  try {
    h.read(repositoryProvider);
    FAIL() << "no error";
  } catch (const NotSignedInError& e) {
    EXPECT_STREQ(e.what(), "Пользователь не вошёл");
  }
  // The missing user is noticed before the factory is called, so no repository exists that would
  // need disposing.
  EXPECT_TRUE(h.made.empty());
  EXPECT_TRUE(h.read(canEditProjectProvider(std::nullopt)));
  // The failure is not kept: once a user signs in, the same provider gives a repository.
  h.auth->signIn(QStringLiteral("u1"));
  EXPECT_EQ(h.read(repositoryProvider)->userId(), "u1");
}

// Each facet is the signed-in user's repository itself (the tasks facet: it
// behind the roll of repeating tasks), follows a change of user with it and
// fails the same way without one.
TEST(SharedProviders, EveryFacetIsTheRepositoryOfTheSignedInUser) {
  Harness h;
  // Compares addresses, so a second instance for the same user would count as wrong. It reads the
  // providers anew at each call and can therefore be used again after a change of user.
  auto sameAsRepository = [&h] {
    const data::AppRepository* repository = h.read(repositoryProvider).get();
    // The cast gives null if the facet is of another type; the entry below is then false, with no
    // null dereference.
    const auto* rolling = dynamic_cast<const RollingTasks*>(h.read(tasksRepositoryProvider).get());
    return std::vector<bool>{
        h.read(syncControlProvider).get() == repository,
        rolling && rolling->repository().get() == repository,
        h.read(notesRepositoryProvider).get() == repository,
        h.read(projectsRepositoryProvider).get() == repository,
        h.read(chatRepositoryProvider).get() == repository,
        h.read(calendarRepositoryProvider).get() == repository,
        h.read(accountRepositoryProvider).get() == repository,
    };
  };
  // One entry for each facet compared above. The two sizes must stay equal, or the vectors differ
  // even when each comparison holds.
  const std::vector<bool> all(7, true);
  EXPECT_EQ(sameAsRepository(), all);
  h.auth->signIn(QStringLiteral("u2"));
  EXPECT_EQ(sameAsRepository(), all);
  EXPECT_EQ(h.read(tasksRepositoryProvider)->userId(), "u2");
  // Two users, two repositories: reading seven facets for each makes no further instances.
  EXPECT_EQ(h.made.size(), 2u);
  h.auth->signIn(std::nullopt);
  EXPECT_THROW(h.read(tasksRepositoryProvider), NotSignedInError);
  EXPECT_THROW(h.read(syncControlProvider), NotSignedInError);
}

// Sets the id and leaves the other fields at their defaults, for checks that ask merely which
// table a row came from.
template <typename T>
T withId(const char* id) {
  T row;
  row.id = QString::fromLatin1(id);
  return row;
}

// A double of one facet: the task table comes from it, every other table
// still from the user's repository.
class OneTaskTable final : public data::TasksRepository {
 public:
  QString userId() const override { return QStringLiteral("u1"); }
  platform::Stream<data::TableRows<models::Task>> watchTasks() override { return tasks.stream(); }
  QCoro::Task<void> saveTask(models::Task) override { co_return; }
  std::optional<models::Task> storedTask(const QString&) const override { return std::nullopt; }
  void checkTaskSave(const models::Task&) const override {}
  QCoro::Task<void> deleteTask(QString) override { co_return; }
  QCoro::Task<void> restoreTask(QString) override { co_return; }
  QCoro::Task<void> deleteTaskForever(QString) override { co_return; }
  QCoro::Task<data::Rows<models::Task>> fetchDeletedTasks() override { co_return {}; }
  platform::Stream<data::TableRows<models::TaskAttachment>> watchTaskAttachments() override {
    return attachments.stream();
  }
  QCoro::Task<void> addTaskAttachment(QString, QString, QByteArray,
                                      std::optional<QString>) override {
    co_return;
  }
  QCoro::Task<void> deleteTaskAttachment(models::TaskAttachment) override { co_return; }
  QCoro::Task<QUrl> taskAttachmentUrl(models::TaskAttachment) override { co_return QUrl(); }

  // Public, so the test can emit through them. It adds a row before tasksProvider is first read,
  // and relies on the stream handing that latest value to a late listener.
  platform::ValueStreamController<data::TableRows<models::Task>> tasks;
  platform::ValueStreamController<data::TableRows<models::TaskAttachment>> attachments;
};

TEST(SharedProviders, OneFacetCanBeReplacedAlone) {
  auto tasks = std::make_shared<OneTaskTable>();
  // The middle arguments repeat the defaults, just to reach the list of extra overrides at the
  // end.
  Harness h(
      QStringLiteral("u1"), std::make_shared<platform::MemoryPreferencesStore>(), true,
      {tasksRepositoryProvider.overrideWithValue(std::shared_ptr<data::TasksRepository>(tasks))});
  tasks->tasks.add(rows({withId<models::Task>("t1")}));
  // Goes to the table behind the replaced facet. Finding "t1" alone below shows that the double
  // takes its place and the two are not merged.
  h.repo().tasks.add(rows({withId<models::Task>("t2")}));
  h.repo().notes.add(rows({withId<models::Note>("n1")}));
  ASSERT_TRUE(h.read(tasksProvider).hasValue());
  ASSERT_EQ(h.read(tasksProvider).value()->size(), 1u);
  EXPECT_EQ(h.read(tasksProvider).value()->front()->id, "t1");
  ASSERT_TRUE(h.read(notesProvider).hasValue());
  EXPECT_EQ(h.read(notesProvider).value()->front()->id, "n1");
}

TEST(SharedProviders, TheContainerEndDisposesTheRepository) {
  auto h = std::make_unique<Harness>();
  // Makes the repository; without this read made would be empty and back() undefined.
  h->read(tasksProvider);
  auto repository = h->made.back();
  // Ends the container while the harness lives on. The destructor of the harness uses just the
  // clock, so it can run without one.
  h->container.reset();
  EXPECT_EQ(repository->disposeCount, 1);
}

TEST(SharedProviders, TheOpenProjectStartsOverForAnotherUser) {
  Harness h;
  h.container->notifier(openProjectProvider).set(QStringLiteral("p1"));
  EXPECT_EQ(h.read(openProjectProvider), QStringLiteral("p1"));
  // FakeAuth emits a change even for an equal id, so the notifier has to tell a new user from a
  // repeated one.
  h.auth->signIn(QStringLiteral("u1"));  // the same user again: no change
  EXPECT_EQ(h.read(openProjectProvider), QStringLiteral("p1"));
  h.auth->signIn(QStringLiteral("u2"));
  EXPECT_EQ(h.read(openProjectProvider), std::nullopt);
}

TEST(SharedProviders, AliceStatusComesFromTheRepository) {
  Harness h;
  h.read(tasksProvider);
  h.repo().aliceStatus.linked = true;
  h.repo().aliceStatus.forAll = true;
  // This first read starts the request and no virtual time has passed, hence loading. The 50 ms
  // below let the answer arrive.
  EXPECT_TRUE(h.read(aliceStatusProvider).isLoading());
  h.advance(50);
  ASSERT_TRUE(h.read(aliceStatusProvider).hasValue());
  EXPECT_TRUE(h.read(aliceStatusProvider).value()->linked);
  // A field the test did not set, read as false beside a true one, so the flags are not mixed up.
  EXPECT_FALSE(h.read(aliceStatusProvider).value()->isTester);
}

}  // namespace
}  // namespace state::testing
