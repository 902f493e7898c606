/*
 * Exercises the provider graph: values derived from other values, the notifiers that change them,
 * and the containers that hold the results. The providers are constants shared by the tests, while
 * each test makes its own containers, so state does not pass from one test to the next except
 * through the global build counters, which are reset before use. A change goes in through a
 * notifier's set method, and its effects on dependents and listeners are checked right after that
 * call. Futures and keep times run on a virtual clock and move when a test advances it.
 */
#include "platform/providers.h"
#include "platform/async.h"
#include "platform/future_family.h"
#include "platform/virtual_clock.h"
#include "support/printers.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <map>
#include <stdexcept>

using namespace platform;

namespace {

// ---- a small graph: a counter notifier, a diamond on top of it ---------------

class CounterNotifier : public Notifier<int> {
 public:
  // The state a container starts with; later states come through set(), which hands them to
  // setState().
  int build(Ref&) override { return 0; }
  void set(int value) { setState(value); }
};
const auto counterProvider = notifierProvider<CounterNotifier>("counter");

// Counts how often the diamond's builds ran and records the order of their disposals. It is global
// because the providers are, so SetUp clears it before each test of the fixture.
struct Builds {
  int doubled = 0, squared = 0, sum = 0;
  std::vector<QString> disposed;
} builds;

// The left side of the diamond. The build registers its dispose callback anew on every run, so
// "doubled" is recorded once per build that ends.
const auto doubledProvider = provider<int>("doubled", [](Ref& ref) {
  ++builds.doubled;
  ref.onDispose([] { builds.disposed.push_back("doubled"); });
  return ref.watch(counterProvider) * 2;
});
const auto squaredProvider = provider<int>("squared", [](Ref& ref) {
  ++builds.squared;
  const int n = ref.watch(counterProvider);
  return n * n;
});
// Joins both sides, which watch the same counter: with the counter at 3 it is 6 + 9 = 15.
const auto sumProvider = provider<int>("sum", [](Ref& ref) {
  ++builds.sum;
  ref.onDispose([] { builds.disposed.push_back("sum"); });
  return ref.watch(doubledProvider) + ref.watch(squaredProvider);
});

class ProviderTest : public testing::Test {
 protected:
  // Covers the diamond's record alone; the other counters in this file are set back by the tests
  // that use them.
  void SetUp() override { builds = {}; }
};

TEST_F(ProviderTest, ADiamondRecomputesOnceAndListenersSeeAConsistentState) {
  ProviderContainer container;
  std::vector<std::pair<int, int>> seen;  // (sum, doubled) as the listener saw them
  auto subscription = container.listen<int>(sumProvider, [&](const int& sum) {
    // Reading doubled from inside the listener shows whether the graph has settled by then. A call
    // made halfway would record a sum that does not fit its parts.
    seen.emplace_back(sum, container.read(doubledProvider));
  });
  // Listening builds the value but does not call the listener, which is why seen holds a single
  // pair further down.
  EXPECT_EQ(builds.sum, 1);
  container.notifier(counterProvider).set(3);
  // One build for the subscription and one for the change. A sum of 3 here would mean it was
  // recomputed once for each side of the diamond.
  EXPECT_EQ(builds.doubled, 2);
  EXPECT_EQ(builds.squared, 2);
  EXPECT_EQ(builds.sum, 2);
  EXPECT_EQ(seen, (std::vector<std::pair<int, int>>{{15, 6}}));

  // The same state again is no change: nothing recomputes, nobody is called.
  container.notifier(counterProvider).set(3);
  EXPECT_EQ(builds.sum, 2);
  EXPECT_EQ(seen.size(), 1u);
}

TEST_F(ProviderTest, DisposeRunsOnRecomputeAndOnContainerEndDependentsFirst) {
  {
    ProviderContainer container;
    EXPECT_EQ(container.read(sumProvider), 0);
    container.notifier(counterProvider).set(1);
    // On a recompute the inputs are renewed before what rests on them, so doubled lets go of its
    // old build first.
    EXPECT_EQ(builds.disposed, (std::vector<QString>{"doubled", "sum"}));
    builds.disposed.clear();
  }
  // At the container's end the order turns round: sum goes while the doubled value it used is
  // still there.
  EXPECT_EQ(builds.disposed, (std::vector<QString>{"sum", "doubled"}));
}

TEST_F(ProviderTest, ListenWithAndWithoutAnImmediateCall) {
  ProviderContainer container;
  std::vector<int> now, later;
  // Hears the present value 0 at once, then 4 and 10 for the counters 2 and 5.
  auto a = container.listen<int>(doubledProvider, [&](const int& v) { now.push_back(v); },
                                 {.fireImmediately = true});
  // Without the option it hears changes alone, and after the cancel not even those: the counter's
  // 5 never reaches it.
  auto b = container.listen(doubledProvider, [&](const int& v) { later.push_back(v); });
  container.notifier(counterProvider).set(2);
  b.cancel();
  container.notifier(counterProvider).set(5);
  EXPECT_EQ(now, (std::vector<int>{0, 4, 10}));
  EXPECT_EQ(later, (std::vector<int>{4}));
}

TEST_F(ProviderTest, InvalidateAndRefreshRecompute) {
  ProviderContainer container;
  container.read(doubledProvider);
  EXPECT_EQ(builds.doubled, 1);
  // An element that is alive is rebuilt within the call, though nobody listens to it.
  container.invalidate(doubledProvider);
  EXPECT_EQ(builds.doubled, 2);
  // Refresh rebuilds as well and returns the new value, still 0 because the counter has not moved.
  EXPECT_EQ(container.refresh(doubledProvider), 0);
  EXPECT_EQ(builds.doubled, 3);
  container.invalidate(squaredProvider);  // not alive: nothing to do
  EXPECT_EQ(builds.squared, 0);
}

// A kept provider: the counts so far, kept between builds, one per container.
const auto historyProvider = keptProvider<QString, QString>("history", [](Ref& ref, QString& seen) {
  // seen is the kept state itself, passed by reference: what one build appends, the next one
  // finds. Counters 0, 4 and 7 give "0", "04" and "047".
  seen += QString::number(ref.watch(counterProvider));
  return seen;
});

TEST_F(ProviderTest, AKeptProviderKeepsItsStateBetweenBuildsAndEachContainerItsOwn) {
  ProviderContainer container;
  auto subscription = container.listen<QString>(historyProvider, [](const QString&) {});
  EXPECT_EQ(container.read(historyProvider), "0");
  container.notifier(counterProvider).set(4);
  container.notifier(counterProvider).set(7);
  EXPECT_EQ(container.read(historyProvider), "047");
  // Both the kept text and the counter start afresh here, hence "0" and not "0470".
  ProviderContainer other;
  EXPECT_EQ(other.read(historyProvider), "0");
}

// ---- errors -----------------------------------------------------------------

const auto userIdProvider =
    provider<std::optional<QString>>("userId", [](Ref&) { return std::nullopt; });
// Throws while there is no user. The dependents do not catch it, so the error travels on through
// their watch.
const auto repositoryProvider = provider<QString>("repository", [](Ref& ref) {
  const auto userId = ref.watch(userIdProvider);
  if (!userId) throw std::logic_error("Пользователь не вошёл");
  return QStringLiteral("repo of ") + *userId;
});
const auto greetingProvider = provider<QString>(
    "greeting", [](Ref& ref) { return QStringLiteral("hi, ") + ref.watch(repositoryProvider); });

TEST_F(ProviderTest, ABuildErrorReachesReadersAndDependentsUntilTheCauseChanges) {
  ProviderContainer container({userIdProvider.overrideWithValue(std::nullopt)});
  // The exception comes from two levels down: greeting watches repository, whose build threw, and
  // the reader gets the original type.
  EXPECT_THROW(container.read(greetingProvider), std::logic_error);
  int errors = 0;
  auto subscription = container.listen<QString>(greetingProvider, [](const QString&) {},
                                                {.onError = [&](std::exception_ptr) { ++errors; }});
  // An error that was already there when the listening began is not reported to onError.
  EXPECT_EQ(errors, 0);

  // The same providers in a container with a user build without an error; a failure belongs to the
  // container it happened in.
  ProviderContainer signedIn({userIdProvider.overrideWithValue(QString("u1"))});
  EXPECT_EQ(signedIn.read(greetingProvider), "hi, repo of u1");
}

// Lets pong name ping before ping is defined. The pointer is fetched when pong's build runs, by
// which time both constants exist.
const Provider<int>* pingPtr();
const auto pongProvider = provider<int>("pong", [](Ref& ref) { return ref.watch(*pingPtr()) + 1; });
const auto pingProvider =
    provider<int>("ping", [](Ref& ref) { return ref.watch(pongProvider) + 1; });
const Provider<int>* pingPtr() { return &pingProvider; }

TEST_F(ProviderTest, ACircleOfDependenciesIsReported) {
  ProviderContainer container;
  // Reading ping builds pong, which asks for ping while its build is still running; that has to
  // end in an exception rather than in endless recursion.
  EXPECT_THROW(container.read(pingProvider), CircularDependencyError);
  // The failed build leaves no half-made element behind.
  EXPECT_FALSE(container.exists(pingProvider));
}

// ---- families ------------------------------------------------------------------

int roleBuilds = 0;
// Every key gives a provider of its own with its own value, and each of them watches the counter.
const auto roleProvider = family<QString, QString>("role", [](Ref& ref, const QString& projectId) {
  ++roleBuilds;
  return projectId + ":" + QString::number(ref.watch(counterProvider));
});

TEST_F(ProviderTest, AFamilyKeepsOneInstancePerKey) {
  roleBuilds = 0;
  ProviderContainer container;
  EXPECT_EQ(container.read(roleProvider("p1")), "p1:0");
  EXPECT_EQ(container.read(roleProvider("p1")), "p1:0");
  EXPECT_EQ(container.read(roleProvider("p2")), "p2:0");
  // Three reads with two different keys: the second read of "p1" is served from the first.
  EXPECT_EQ(roleBuilds, 2);
  container.notifier(counterProvider).set(1);
  // The change rebuilds both living members at once, before anyone reads them: 2 + 2.
  EXPECT_EQ(roleBuilds, 4);
  EXPECT_EQ(container.read(roleProvider("p2")), "p2:1");

  // A family override replaces every member's build.
  ProviderContainer overridden({roleProvider.overrideWith(
      [](Ref&, const QString& id) { return QStringLiteral("fixed ") + id; })});
  EXPECT_EQ(overridden.read(roleProvider("p1")), "fixed p1");
}

// ---- nested scopes ---------------------------------------------------------------

const auto scopeProvider =
    provider<std::optional<QString>>("scope", [](Ref&) { return std::nullopt; });

class ModeNotifier : public Notifier<QString> {
 public:
  QString build(Ref&) override { return "month"; }
  void set(QString mode) { setState(std::move(mode)); }
};
const auto modeProvider = notifierProvider<ModeNotifier>("mode");

// The two providers a scope may override are declared as dependencies. The counter is not, and is
// shared with the root in the test below.
const auto titleProvider = provider<QString>("title",
                                             [](Ref& ref) {
                                               const auto scope = ref.watch(scopeProvider);
                                               return scope.value_or("personal") + "/" +
                                                      ref.watch(modeProvider) + "/" +
                                                      QString::number(ref.watch(counterProvider));
                                             },
                                             {.dependencies = {&scopeProvider, &modeProvider}});
// Declares nothing scoped itself, but depends on a provider that does.
const auto bannerProvider =
    provider<QString>("banner", [](Ref& ref) { return "[" + ref.watch(titleProvider) + "]"; },
                      {.dependencies = {&titleProvider}});

TEST_F(ProviderTest, ANestedScopeOverrideStaysInsideAndDependentsResolvePerScope) {
  ProviderContainer root;
  EXPECT_EQ(root.read(bannerProvider), "[personal/month/0]");
  {
    // overrideWithNotifier() without arguments gives the scope a ModeNotifier of its own, which
    // starts at "month" again whatever the root's holds.
    ProviderContainer project(root, {scopeProvider.overrideWithValue(QString("p7")),
                                     modeProvider.overrideWithNotifier()});
    EXPECT_EQ(project.read(bannerProvider), "[p7/month/0]");
    // Reaches the scope's notifier; the two root reads below show that the root's mode did not
    // move.
    project.notifier(modeProvider).set("feed");
    EXPECT_EQ(project.read(bannerProvider), "[p7/feed/0]");
    EXPECT_EQ(root.read(bannerProvider), "[personal/month/0]");
    EXPECT_EQ(root.read(modeProvider), "month");

    // A provider nobody overrides is shared with the root, and its changes reach both.
    root.notifier(counterProvider).set(4);
    // Both banners depend on the one counter in the root, so a single change there updates two
    // elements in two containers.
    EXPECT_EQ(project.read(bannerProvider), "[p7/feed/4]");
    EXPECT_EQ(root.read(bannerProvider), "[personal/month/4]");
    // exists() on a scope also answers for an element it shares with its parent.
    EXPECT_TRUE(project.exists(counterProvider));
  }
  // The scope's elements are gone with it; the root's keep working.
  root.notifier(modeProvider).set("days");
  // This change runs after the scope has ended, so an element of the scope still registered as a
  // dependent would be touched here after its death.
  EXPECT_EQ(root.read(bannerProvider), "[personal/days/4]");
}

// Nothing here declares what a scope overrides: each provider's home follows
// from what its build uses.
int plainTitleBuilds = 0;
// The same idea as the title above but with no dependencies given, so its place has to be found
// from what the build watches.
const auto plainTitleProvider = provider<QString>("plainTitle", [](Ref& ref) {
  ++plainTitleBuilds;
  return ref.watch(scopeProvider).value_or("personal") + "/" + ref.watch(modeProvider);
});
const auto plainBannerProvider = provider<QString>(
    "plainBanner", [](Ref& ref) { return "[" + ref.watch(plainTitleProvider) + "]"; });
// Reads, does not watch: still placed by what it used.
const auto readScopeProvider = provider<QString>(
    "readScope", [](Ref& ref) { return ref.read(scopeProvider).value_or("personal"); });
// Placement is settled per member and container: key 3 is "3@p7" in the scope and "3@personal" in
// the root.
const auto labelProvider = family<int, QString>("label", [](Ref& ref, const int& n) {
  return QString::number(n) + "@" + ref.watch(scopeProvider).value_or("personal");
});
int countedBuilds = 0;
// Uses the counter alone, which no scope here overrides, so one element has to be enough for all
// containers.
const auto countedProvider = provider<int>("counted", [](Ref& ref) {
  ++countedBuilds;
  return ref.watch(counterProvider) * 10;
});

TEST_F(ProviderTest, WhatUsesAScopedOverrideLivesInTheScopeWithoutBeingDeclared) {
  plainTitleBuilds = 0;
  countedBuilds = 0;
  ProviderContainer root;
  // The root holds these first: the scope sees its own values all the same.
  EXPECT_EQ(root.read(plainBannerProvider), "[personal/month]");
  EXPECT_EQ(root.read(countedProvider), 0);
  {
    ProviderContainer project(root, {scopeProvider.overrideWithValue(QString("p7")),
                                     modeProvider.overrideWithNotifier()});
    struct Case {
      QString got, want;
    };
    // The reads run in the order written. For the label and readScope the scope asks first, so the
    // root's reads after it show that the scope's value did not end up in the root.
    const Case cases[] = {
        {project.read(plainBannerProvider), "[p7/month]"},
        {project.read(readScopeProvider), "p7"},
        {project.read(labelProvider(3)), "3@p7"},
        {root.read(labelProvider(3)), "3@personal"},
        {root.read(readScopeProvider), "personal"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.got, c.want);
    // Recomputes the scope's title and banner and leaves the root's title alone, which the build
    // count of 3 confirms.
    project.notifier(modeProvider).set("feed");
    EXPECT_EQ(project.read(plainBannerProvider), "[p7/feed]");
    EXPECT_EQ(root.read(plainBannerProvider), "[personal/month]");
    EXPECT_EQ(plainTitleBuilds, 3);  // the root's, the scope's, the scope's recompute

    // What uses nothing the scope overrides is the root's one element.
    EXPECT_EQ(project.read(countedProvider), 0);
    root.notifier(counterProvider).set(2);
    EXPECT_EQ(project.read(countedProvider), 20);
    // One build for the root's first read and one for the counter's change to 2; reading through
    // the scope added none.
    EXPECT_EQ(countedBuilds, 2);
  }
  EXPECT_EQ(root.read(plainBannerProvider), "[personal/month]");
}

TEST_F(ProviderTest, WhatAScopeAsksForFirstIsMovedUpUnlessItUsesTheScope) {
  countedBuilds = 0;
  ProviderContainer root;
  {
    // Here the root holds nothing yet, so what the scope reads is built for the first time on the
    // scope's request.
    ProviderContainer project(root, {scopeProvider.overrideWithValue(QString("p7")),
                                     modeProvider.overrideWithNotifier()});
    EXPECT_EQ(project.read(plainBannerProvider), "[p7/month]");
    EXPECT_EQ(project.read(countedProvider), 0);
    // Built in the scope, found to use only the root's: moved there, shared.
    EXPECT_TRUE(root.exists(countedProvider));
    // What the moved provider rests on has to be in the root too, or a shared element would depend
    // on something that ends with the scope.
    EXPECT_TRUE(root.exists(counterProvider));
    // This one used the overridden scope and mode and therefore stayed below; the root builds its
    // own on the next read.
    EXPECT_FALSE(root.exists(plainBannerProvider));
    EXPECT_EQ(root.read(plainBannerProvider), "[personal/month]");
    EXPECT_EQ(project.read(plainBannerProvider), "[p7/month]");
    // A scope inside the scope that overrides nothing shares its parent's.
    ProviderContainer inner(project, {});
    EXPECT_EQ(inner.read(plainBannerProvider), "[p7/month]");
    project.notifier(modeProvider).set("days");
    // The inner scope has no element of its own to go stale, so a change in the middle scope shows
    // through it at once.
    EXPECT_EQ(inner.read(plainBannerProvider), "[p7/days]");
  }
  // The moved element outlives the scope that made it.
  root.notifier(counterProvider).set(1);
  EXPECT_EQ(root.read(countedProvider), 10);
  // The first build and the recompute for the counter's 1. Moving the element up did not build it
  // again.
  EXPECT_EQ(countedBuilds, 2);
}

// Uses the scope only once its switch is on: its first build cannot tell.
class SwitchNotifier : public Notifier<bool> {
 public:
  // Starts off, so a first build that asks the switch takes the branch that never touches the
  // scope.
  bool build(Ref&) override { return false; }
  void set(bool on) { setState(on); }
};
const auto switchProvider = notifierProvider<SwitchNotifier>("switch");
// The conditional evaluates one branch, so the watch on the scope is missing until the switch is
// on, and the first build looks like that of a shareable provider.
const auto laterScopeProvider = provider<QString>("laterScope", [](Ref& ref) {
  return ref.watch(switchProvider) ? ref.watch(scopeProvider).value_or("personal") : "off";
});
// The same build, but the declared dependency places it before it has run.
const auto declaredLaterScopeProvider = provider<QString>(
    "declaredLaterScope",
    [](Ref& ref) {
      return ref.watch(switchProvider) ? ref.watch(scopeProvider).value_or("personal") : "off";
    },
    {.dependencies = {&scopeProvider}});

TEST_F(ProviderTest, ASharedProviderThatLaterUsesWhatItsScopeOverridesIsALeak) {
  {
    ProviderContainer root;
    ProviderContainer project(root, {scopeProvider.overrideWithValue(QString("p7"))});
    // This read used nothing but the switch, so the element now belongs to the root.
    EXPECT_EQ(project.read(laterScopeProvider), "off");
    // Turning the switch on recomputes that shared element, which now watches the provider the
    // project overrides. One value cannot serve both containers, and the error comes out of the
    // set call itself.
    EXPECT_THROW(root.notifier(switchProvider).set(true), ScopeLeakError);
  }
  {
    // Declared, it lives in the scope from the start.
    ProviderContainer root;
    ProviderContainer project(root, {scopeProvider.overrideWithValue(QString("p7"))});
    EXPECT_EQ(project.read(declaredLaterScopeProvider), "off");
    root.notifier(switchProvider).set(true);
    EXPECT_EQ(project.read(declaredLaterScopeProvider), "p7");
    // The root has its own element, built on its own scope value, so the two answers differ
    // without a leak.
    EXPECT_EQ(root.read(declaredLaterScopeProvider), "personal");
  }
  // Without the check (release builds) the parent's value goes on serving.
  setScopeLeakChecks(false);
  // The check is now off for containers made from here on as well, so it has to be switched on
  // again at the end for the tests that follow.
  ProviderContainer root;
  ProviderContainer project(root, {scopeProvider.overrideWithValue(QString("p8"))});
  EXPECT_EQ(project.read(laterScopeProvider), "off");
  root.notifier(switchProvider).set(true);
  // Not "p8": the element is the root's and sees the root's scope value.
  EXPECT_EQ(project.read(laterScopeProvider), "personal");
  setScopeLeakChecks(true);
}

// ---- streams and futures ------------------------------------------------------------

struct Table {
  ValueStreamController<std::vector<int>> rows{std::vector<int>{}};
};
// Holds a plain pointer and owns nothing, so a table has to outlive the container that points to
// it.
class TableNotifier : public Notifier<Table*> {
 public:
  Table* build(Ref&) override { return nullptr; }
  void set(Table* table) { setState(table); }
};
const auto tableProvider = notifierProvider<TableNotifier>("table");
// Watching the table ties the stream to it: another table means a rebuild and another stream.
// Without a table the build throws, which readers see as an error state and not as an exception.
const auto rowsProvider = streamProvider<std::vector<int>>("rows", [](Ref& ref) {
  Table* table = ref.watch(tableProvider);
  if (!table) throw std::logic_error("no table");
  return table->rows.stream();
});
// Counts the rows that are there, whatever the status: 0 when there never were any, and the last
// known number after a stream error.
const auto rowCountProvider = provider<int>("rowCount", [](Ref& ref) {
  const auto& rows = ref.watch(rowsProvider);
  return static_cast<int>(rows.valueOrEmpty().size());
});

TEST_F(ProviderTest, AStreamKeepsItsDataThroughAnErrorButNotAcrossANewSource) {
  // Declared before the container, so they are destroyed after it and the subscribed stream never
  // loses its source early.
  Table first, second;
  ProviderContainer container;
  // A stream that throws when built is an error without data.
  EXPECT_TRUE(container.read(rowsProvider).hasError());
  EXPECT_FALSE(container.read(rowsProvider).hasValue());
  EXPECT_EQ(container.read(rowCountProvider), 0);

  container.notifier(tableProvider).set(&first);
  EXPECT_TRUE(container.read(rowsProvider).hasValue());  // the current rows arrive at once
  first.rows.add({1, 2, 3});
  EXPECT_EQ(container.read(rowCountProvider), 3);

  first.rows.addError(std::make_exception_ptr(std::runtime_error("sync failed")));
  const auto& failed = container.read(rowsProvider);
  EXPECT_TRUE(failed.hasError());
  EXPECT_EQ(failed.errorMessage(), "sync failed");
  // The error is added to the last rows and does not replace them, so a list on screen could stay
  // while the error is shown.
  EXPECT_EQ(failed.value(), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(container.read(rowCountProvider), 3);

  first.rows.add({1});
  // The next rows clear the error, so the status is plain data again.
  EXPECT_EQ(container.read(rowsProvider).status(), AsyncValue<std::vector<int>>::Status::data);
  EXPECT_EQ(container.read(rowCountProvider), 1);

  // Another source: its rows, none of the old ones, and the old stream is let go.
  first.rows.addError(std::make_exception_ptr(std::runtime_error("sync failed")));
  // Prepares the switch from the hardest state: the old source is in error with its row kept, and
  // none of that may show in the new value.
  second.rows.add({7, 8});
  container.notifier(tableProvider).set(&second);
  EXPECT_EQ(container.read(rowsProvider), AsyncValue<std::vector<int>>::data({7, 8}));
  EXPECT_FALSE(first.rows.hasListeners());
  first.rows.add({9, 9, 9});
  // Two rows from the second table; the three just added to the first no longer arrive.
  EXPECT_EQ(container.read(rowCountProvider), 2);
}

// The parameters are a pointer and an int copied into the coroutine, so they stay usable after the
// suspension, when the calling build has long returned.
QCoro::Task<int> answerLater(VirtualTimerFactory* timers, int value) {
  co_await sleepFor(*timers, 100);
  if (value < 0) throw std::runtime_error("negative");
  co_return value;
}

struct FutureInput {
  VirtualTimerFactory* timers;
  int value;
};
// Has no useful value of its own: a container that reads the answer without overriding this gets
// an error.
const auto futureInputProvider = provider<FutureInput>(
    "futureInput", [](Ref&) -> FutureInput { throw std::logic_error("override me"); });
const auto answerProvider = futureProvider<int>("answer", [](Ref& ref) {
  const FutureInput input = ref.watch(futureInputProvider);
  return answerLater(input.timers, input.value);
});

TEST_F(ProviderTest, AFutureIsLoadingThenDataOrErrorAndAStaleResultIsDropped) {
  VirtualClock clock;
  VirtualTimerFactory timers(clock);
  // The timers come in through the override, so the answer arrives when this test's clock moves by
  // 100 ms.
  ProviderContainer container({futureInputProvider.overrideWithValue({&timers, 42})});
  std::vector<AsyncValue<int>::Status> statuses;
  auto subscription = container.listen<AsyncValue<int>>(
      answerProvider, [&](const AsyncValue<int>& v) { statuses.push_back(v.status()); },
      {.fireImmediately = true});
  clock.advance(100);
  EXPECT_EQ(container.read(answerProvider).value(), 42);
  // loading comes from the immediate call, data from the answer; nothing is reported in between or
  // twice.
  EXPECT_EQ(statuses,
            (std::vector{AsyncValue<int>::Status::loading, AsyncValue<int>::Status::data}));

  ProviderContainer failing({futureInputProvider.overrideWithValue({&timers, -1})});
  failing.read(answerProvider);
  clock.advance(100);
  // The exception thrown after the suspension becomes the value's error, so the read itself does
  // not throw.
  EXPECT_EQ(failing.read(answerProvider).errorMessage(), "negative");

  // A refresh starts a new operation; the old one's answer is ignored.
  container.refresh(answerProvider);
  // The earlier 42 was already there, yet a refresh goes back to loading and the new operation
  // needs its own 100 ms.
  EXPECT_TRUE(container.read(answerProvider).isLoading());
  clock.advance(100);
  EXPECT_EQ(container.read(answerProvider).value(), 42);
}

// ---- select ----------------------------------------------------------------

struct Settings {
  QString language;
  QString theme;
  bool operator==(const Settings&) const = default;
};
class SettingsNotifier : public Notifier<Settings> {
 public:
  Settings build(Ref&) override { return {"ru", "light"}; }
  // Builds a whole new state with the other field carried over, so a listener that selects the
  // language sees it unchanged.
  void setTheme(QString theme) { setState({state().language, std::move(theme)}); }
  void setLanguage(QString language) { setState({std::move(language), state().theme}); }
};
const auto settingsProvider = notifierProvider<SettingsNotifier>("settings");
int languageBuilds = 0;
// Watches the language instead of the whole settings, so it is rebuilt when the selected value
// differs and not whenever the settings do.
const auto languageProvider = provider<QString>("language", [](Ref& ref) {
  ++languageBuilds;
  return ref.watch(settingsProvider.select([](const Settings& s) { return s.language; }));
});

TEST_F(ProviderTest, SelectSuppressesUnrelatedChanges) {
  languageBuilds = 0;
  ProviderContainer container;
  QStringList heard;
  auto subscription =
      container.listen(settingsProvider.select([](const Settings& s) { return s.language; }),
                       [&](const QString& l) { heard.append(l); });
  EXPECT_EQ(container.read(languageProvider), "ru");
  container.notifier(settingsProvider).setTheme("dark");
  // The settings did change, but the selected "ru" is the same, so neither the dependent provider
  // nor the listener is bothered.
  EXPECT_EQ(languageBuilds, 1);
  EXPECT_TRUE(heard.isEmpty());
  container.notifier(settingsProvider).setLanguage("en");
  EXPECT_EQ(languageBuilds, 2);
  EXPECT_EQ(container.read(languageProvider), "en");
  EXPECT_EQ(heard, QStringList{"en"});

  // Told at once, then of changes only.
  QStringList told;
  auto immediate =
      container.listen(settingsProvider.select([](const Settings& s) { return s.language; }),
                       [&](const QString& l) { told.append(l); }, {.fireImmediately = true});
  container.notifier(settingsProvider).setLanguage("ru");
  // "en" is the value at the moment of listening and "ru" the change after it.
  EXPECT_EQ(told, (QStringList{"en", "ru"}));
}

// ---- auto-dispose ----------------------------------------------------------------

int draftBuilds = 0;
int draftDisposals = 0;
// Freed 5000 ms after its last watcher has gone; the two counters tell a kept instance from a
// rebuilt one.
const auto draftProvider = provider<QString>("draft",
                                             [](Ref& ref) {
                                               ++draftBuilds;
                                               ref.onDispose([] { ++draftDisposals; });
                                               return QStringLiteral("draft");
                                             },
                                             {.autoDispose = true, .keepMs = 5000});

TEST_F(ProviderTest, AutoDisposeFreesAfterItsKeepTimeInVirtualTime) {
  draftBuilds = draftDisposals = 0;
  VirtualClock clock;
  VirtualTimerFactory timers(clock);
  // The keep time is measured with the timers given here, so it passes when the test's clock is
  // advanced.
  ProviderContainer container({}, &timers);
  {
    auto subscription = container.listen<QString>(draftProvider, [](const QString&) {});
    // Twelve times the keep time, without effect: the countdown does not run while somebody
    // listens.
    clock.advance(60000);
    EXPECT_TRUE(container.exists(draftProvider));  // watched: kept
  }
  // One millisecond before the end of the countdown that began when the subscription left its
  // block.
  clock.advance(4999);
  EXPECT_TRUE(container.exists(draftProvider));
  // Watched again within the keep time: the same instance stays.
  {
    auto subscription = container.listen<QString>(draftProvider, [](const QString&) {});
    // Longer than the rest of the first countdown and than a whole one, so the new watcher must
    // have stopped it.
    clock.advance(10000);
  }
  EXPECT_EQ(draftBuilds, 1);
  // The countdown starts from the full 5000 ms again after the second subscription, not from the
  // one millisecond left over earlier.
  clock.advance(5000);
  EXPECT_FALSE(container.exists(draftProvider));
  EXPECT_EQ(draftDisposals, 1);
  // The next use builds a new one.
  EXPECT_EQ(container.read(draftProvider), "draft");
  EXPECT_EQ(draftBuilds, 2);
}

// ---- future families and keep-alive ----------------------------------------------

// Each key answers its length after 100 ms; while it is kept (keys starting
// with "k") the member stays 1000 ms after its answer, watched or not.
std::map<QString, int> lengthBuilds;
// What keeps a member alive after its answer: the link holds it, and the timer decides when the
// link is let go.
struct Kept {
  Subscription link;
  std::unique_ptr<Timer> timer;
};
// The key is taken by value because the coroutine reads it after its suspension. kept is weak so
// that a waiting operation does not prolong the life of a member that has been disposed.
QCoro::Task<int> lengthLater(TimerFactory* timers, QString key, std::weak_ptr<Kept> kept) {
  co_await sleepFor(*timers, 100);
  // Started after the answer, so the 1000 ms count from there: such a member stays until 1100 ms
  // after its build. For the other keys the pointer is empty and nothing starts.
  if (auto k = kept.lock()) k->timer->start(1000);
  co_return int(key.size());
}
extern const FutureFamily<QString, int> lengthProvider;
const FutureFamily<QString, int> lengthProvider =
    futureFamily<QString, int>("length",
                               [](Ref& ref, const QString& key) {
                                 ++lengthBuilds[key];
                                 TimerFactory* timers = &ref.timers();
                                 if (!key.startsWith(QLatin1Char('k')))
                                   return lengthLater(timers, key, {});
                                 auto kept = std::make_shared<Kept>();
                                 // The member keeps itself alive, by its own key. Until the link
                                 // is cancelled it is not freed, even with nobody watching.
                                 kept->link = keepAlive(ref, lengthProvider(key));
                                 kept->timer = ref.timers().oneShot();
                                 std::weak_ptr<Kept> weak = kept;
                                 // Captures a weak pointer because kept owns the timer and the
                                 // timer its callback; a shared one would close a circle that
                                 // never frees itself.
                                 kept->timer->setCallback([weak] {
                                   if (auto k = weak.lock()) k->link.cancel();
                                 });
                                 // This callback holds the lasting owner of kept, which ties it to
                                 // the present build. It also stops the timer, so a disposed
                                 // member is not called back.
                                 ref.onDispose([kept] { kept->timer->stop(); });
                                 return lengthLater(timers, key, kept);
                               },
                               {.autoDispose = true, .keepMs = 0});

TEST_F(ProviderTest, AFutureFamilyMemberPerKeyFreedWhenUnwatchedUnlessKeptAlive) {
  lengthBuilds.clear();
  VirtualClock clock;
  VirtualTimerFactory timers(clock);
  ProviderContainer container({}, &timers);
  {
    // Both subscriptions use the same key and so share one member; "kept" is a second one, with
    // the keep-alive link.
    auto a = container.listen<AsyncValue<int>>(lengthProvider("abc"), [](const auto&) {});
    auto b = container.listen<AsyncValue<int>>(lengthProvider("abc"), [](const auto&) {});
    auto k = container.listen<AsyncValue<int>>(lengthProvider("kept"), [](const auto&) {});
    EXPECT_TRUE(container.read(lengthProvider("abc")).isLoading());
    clock.advance(100);
    EXPECT_EQ(container.read(lengthProvider("abc")).value(), 3);
    EXPECT_EQ(container.read(lengthProvider("kept")).value(), 4);
  }
  EXPECT_EQ(lengthBuilds["abc"], 1);  // one member for both watchers
  // A keep time of 0 still goes through a timer, so the member is freed when the clock is flushed
  // and not inside the cancel.
  clock.flush();
  EXPECT_FALSE(container.exists(lengthProvider("abc")));
  EXPECT_TRUE(container.exists(lengthProvider("kept")));  // kept for its time
  // The kept timer started with the answer at 100 ms, so it has one millisecond left after this.
  clock.advance(999);
  EXPECT_TRUE(container.exists(lengthProvider("kept")));
  EXPECT_EQ(container.read(lengthProvider("kept")).value(), 4);
  clock.advance(1);
  // The timer has cancelled the link, and now the zero keep time has to run as well before the
  // member is gone.
  clock.flush();
  EXPECT_FALSE(container.exists(lengthProvider("kept")));
  EXPECT_EQ(lengthBuilds["kept"], 1);
  // An override replaces every member's build.
  ProviderContainer overridden(
      {lengthProvider.overrideWith([](Ref&, const QString&) -> QCoro::Task<int> { co_return 7; })},
      &timers);
  auto c = overridden.listen<AsyncValue<int>>(lengthProvider("abc"), [](const auto&) {});
  clock.flush();
  // The replacement answers without a delay, so a flush is enough and no time has to pass.
  EXPECT_EQ(overridden.read(lengthProvider("abc")).value(), 7);
}

}  // namespace

// ---- binding to an object's lifetime ------------------------------------------------

#include "platform/provider_binding.h"

namespace {

// Uses a small object tree: window holds child, and child holds grandchild. The window carries the
// root container and the child carries the nested scope.
TEST_F(ProviderTest, ABindingLastsAsLongAsItsObjectAndScopesAreFoundUpTheTree) {
  ProviderContainer root;
  ProviderContainer scope(root, {});
  std::vector<int> seen;
  auto window = std::make_unique<QObject>();
  auto* child = new QObject(window.get());
  auto* grandchild = new QObject(child);
  attachContainer(window.get(), &root);
  attachContainer(child, &scope);
  // The grandchild has no container attached, so the search climbs and stops at the nearest one,
  // the child's scope, before it reaches the window's root.
  EXPECT_EQ(containerFor(grandchild), &scope);
  EXPECT_EQ(containerFor(window.get()), &root);
  QObject stranger;
  // An object with nothing attached on the way up gives null, so a caller has to check before
  // using the result as bind does below.
  EXPECT_EQ(containerFor(&stranger), nullptr);

  bind<int>(grandchild, *containerFor(grandchild), doubledProvider,
            [&](const int& v) { seen.push_back(v); });
  // The scope overrides nothing and so shares the root's counter and doubled value, which is why a
  // change in the root reaches the binding.
  root.notifier(counterProvider).set(1);
  // Deleting the window deletes its children with it, the grandchild included, and with that
  // object the binding ends.
  window.reset();
  root.notifier(counterProvider).set(2);
  // 0 is the call made on binding and 2 the counter's 1 doubled; a 4 would come from a binding
  // that outlived its object.
  EXPECT_EQ(seen, (std::vector<int>{0, 2}));
}

}  // namespace
