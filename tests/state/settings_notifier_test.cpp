// The settings map: storage on the device, the debounced flush, merges with
// the server's copy, the legacy migration and the typed readers.
#include "state/settings_notifier.h"
#include "harness.h"
#include "platform/async.h"
#include "state/settings_providers.h"
#include "state/table_providers.h"
#include "support/printers.h"

#include <gtest/gtest.h>

namespace state::testing {
namespace {

using models::Json;

// Adds a connection to the server's copy that a test opens itself, so tests without it see the
// notifier alone.
struct SettingsHarness : Harness {
  using Harness::Harness;
  SettingsNotifier& settings() { return container->notifier(settingsProvider); }
  // What the home shell does: every server copy goes to applyRemote.
  void connectRemote() {
    remote = container->listen<platform::AsyncValue<data::RemoteSettings>>(
        remoteSettingsProvider, [this](const platform::AsyncValue<data::RemoteSettings>& value) {
          // A table that fails after a good copy holds both the old value and the error. Such a
          // value is skipped, or the old copy would be merged again as if it were news.
          if (value.hasValue() && !value.hasError()) settings().applyRemote(*value.value());
        });
  }
  // An empty result means the key is absent, which differs from a key that holds a JSON null.
  std::optional<Json> value(const char* key) {
    const auto& map = read(settingsProvider);
    const auto it = map.find(QString::fromLatin1(key));
    if (it == map.end()) return std::nullopt;
    return it->second;
  }
  // Kept as a member so that the listener lasts as long as the harness. It is destroyed before the
  // base class, so the callback is not left with a half-destroyed object.
  platform::Subscription remote;
};

TEST(SettingsNotifier, ABurstOfChangesIsOneRequestWithTheLastValue) {
  SettingsHarness h;
  h.read(tasksProvider);  // the repository exists
  h.settings().set("tasks.view", Json("board"));
  h.advance(300);
  h.settings().set("tasks.view", Json("matrix"));
  // The second change restarts the wait: 300 + 799 ms after the first change nothing has gone out,
  // and the request leaves 800 ms after the last one.
  h.advance(799);
  EXPECT_TRUE(h.repo().patches.empty());
  h.advance(1);
  ASSERT_EQ(h.repo().patches.size(), 1u);
  EXPECT_EQ(h.repo().patches[0], Json({{"tasks.view", "matrix"}}));
  h.advance(200);  // the reply
  EXPECT_TRUE(h.settings().unsentKeys().isEmpty());
  // The list of unsent keys is stored beside the map and emptied once the reply is in, so a
  // restart would not send the key again.
  EXPECT_EQ(h.prefs->getStringList("settings.dirty"), QStringList());
  EXPECT_EQ(h.prefs->getString("settings.v1"), QStringLiteral(R"({"tasks.view":"matrix"})"));
}

// When a reply comes, the value that was sent is compared with the current one. The key stays
// unsent just if they differ, however often it was set in between.
TEST(SettingsNotifier, AKeyChangedWhileInFlightIsSentAgainUnlessSetBack) {
  struct Case {
    const char* name;
    Json during;
    bool sentAgain;
  };
  // Numbers compare by value: 1 and 1.0 are equal, so the third case needs no second request.
  const Case cases[] = {{"new value", Json(2), true},
                        {"set back to the value in flight", Json(1), false},
                        {"the same number as a double", Json(1.0), false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SettingsHarness h;
    h.read(tasksProvider);
    h.settings().set("alice.listLimit", Json(1));
    h.advance(800);
    ASSERT_EQ(h.repo().patches.size(), 1u);
    // Halfway through the request, whose reply takes 200 ms.
    h.advance(100);
    h.settings().set("alice.listLimit", c.during);
    h.advance(100);  // the first request returns
    EXPECT_EQ(h.settings().unsentKeys().contains("alice.listLimit"), c.sentAgain);
    // The change was made 100 ms before the reply, so its 800 ms are over within this step.
    h.advance(800);
    EXPECT_EQ(h.repo().patches.size(), c.sentAgain ? 2u : 1u);
    if (c.sentAgain) {
      EXPECT_EQ(h.repo().patches[1], Json({{"alice.listLimit", 2}}));
    }
  }
}

TEST(SettingsNotifier, AKeyFirstChangedDuringARequestGoesWithTheNextFlush) {
  SettingsHarness h;
  h.read(tasksProvider);
  h.settings().set("a", Json(1));
  h.advance(800);
  h.advance(100);
  h.settings().set("b", Json(2));
  h.advance(100);
  EXPECT_EQ(h.settings().unsentKeys(), QStringList({"b"}));
  // "b" was set 100 ms before the reply: 100 + 700 makes its 800 ms. The reply neither restarts
  // that wait nor sends the key early, and "a" is not sent a second time.
  h.advance(700);
  ASSERT_EQ(h.repo().patches.size(), 2u);
  EXPECT_EQ(h.repo().patches[1], Json({{"b", 2}}));
}

TEST(SettingsNotifier, TheServersReplyToAFlushStartsNoSecondRequest) {
  SettingsHarness h;
  h.connectRemote();
  // An empty object, not an absent one: a server without settings would be sent the whole map,
  // which is another case.
  h.repo().publishSettings(Json::object());
  h.settings().set("tasks.groupByDay", Json(true));
  h.settings().set("alice.eventMinutes", Json(90));
  h.advance(800);
  ASSERT_EQ(h.repo().patches.size(), 1u);
  // The reply reaches applyRemote before the request's own completion.
  h.advance(200);
  // Far longer than the 800 ms wait, so a flush wrongly planned by the reply would show up as a
  // second patch.
  h.advance(5000);
  EXPECT_EQ(h.repo().patches.size(), 1u);
  EXPECT_TRUE(h.settings().unsentKeys().isEmpty());
  EXPECT_EQ(h.value("alice.eventMinutes"), Json(90));
}

TEST(SettingsNotifier, ARemovalIsSentAsNullAndSurvivesAMerge) {
  SettingsHarness h;
  h.connectRemote();
  h.repo().publishSettings(Json({{"tasks.view", "board"}, {"server.only", 1}}));
  EXPECT_EQ(h.value("tasks.view"), Json("board"));
  h.repo().failPatches = true;
  // The removal has to stay known as an unsent key. It travels as null, since leaving the key out
  // of the patch would tell the server nothing.
  h.settings().set("tasks.view", std::nullopt);
  // 800 ms until the request leaves and 200 ms until it fails.
  h.advance(1000);
  ASSERT_EQ(h.repo().patches.size(), 1u);
  EXPECT_EQ(h.repo().patches[0], Json({{"tasks.view", nullptr}}));
  EXPECT_EQ(h.settings().unsentKeys(), QStringList({"tasks.view"}));

  // A sync still holds the key on the server: the local removal wins, and
  // the key is sent again once the wait after the failure has passed.
  h.repo().failPatches = false;
  // The merge goes key by key: the unsent "tasks.view" keeps its local state, while "server.only"
  // takes the server's new value 2.
  h.repo().publishSettings(Json({{"tasks.view", "board"}, {"server.only", 2}}));
  EXPECT_EQ(h.value("tasks.view"), std::nullopt);
  EXPECT_EQ(h.value("server.only"), Json(2));
  h.advance(SettingsNotifier::kFirstRetryMs);
  EXPECT_EQ(h.repo().patches.size(), 2u);
  h.advance(200);
  EXPECT_TRUE(h.settings().unsentKeys().isEmpty());
}

// A server that keeps failing is not asked again at every sync: each retry
// waits its turn (twice as long after each failure) and for a sync since.
TEST(SettingsNotifier, AFailedSendIsRetriedAfterItsWaitAndASync) {
  SettingsHarness h;
  h.connectRemote();
  int copies = 0;
  // The counter makes each copy differ from the last, so a sync cannot be passed over as a repeat.
  const auto sync = [&] { h.repo().publishSettings(Json({{"copy", ++copies}})); };
  sync();
  h.repo().failPatches = true;
  h.settings().set("tasks.view", Json("board"));
  h.advance(1000);  // sent and failed
  ASSERT_EQ(h.repo().patches.size(), 1u);

  // Four times the first wait with no request: time alone does not start a retry.
  h.advance(SettingsNotifier::kFirstRetryMs * 4);
  EXPECT_EQ(h.repo().patches.size(), 1u) << "no sync reached the server since";
  sync();
  EXPECT_EQ(h.repo().patches.size(), 2u) << "the wait has passed: at once";
  h.advance(200);  // failed again: the next wait is twice as long
  sync();
  // The wait counts from the failure, not from the sending: the 200 ms until the reply are already
  // over, and the request leaves exactly two first waits later.
  h.advance(2 * SettingsNotifier::kFirstRetryMs - 1);
  EXPECT_EQ(h.repo().patches.size(), 2u);
  h.advance(1);
  EXPECT_EQ(h.repo().patches.size(), 3u) << "a sync came meanwhile: when the wait ends";

  h.repo().failPatches = false;
  h.advance(200);
  EXPECT_TRUE(h.settings().unsentKeys().isEmpty());
  sync();
  // The longest wait there is, after a success and one more sync: no retry is left over from the
  // earlier failures.
  h.advance(SettingsNotifier::kLongestRetryMs);
  EXPECT_EQ(h.repo().patches.size(), 3u);
}

TEST(SettingsNotifier, AMergeWithoutUnsentKeysTakesTheServersMap) {
  SettingsHarness h;
  // Written before the notifier is first read, so it is loaded as the stored map. With no list of
  // unsent keys beside it, nothing in it is protected from the merge.
  h.prefs->setString("settings.v1", R"({"local.only":true,"tasks.view":"board"})");
  h.connectRemote();
  int rebuilds = 0;
  auto counting =
      h.container->listen<SettingsMap>(settingsProvider, [&](const SettingsMap&) { ++rebuilds; });
  h.repo().publishSettings(Json({{"tasks.view", "matrix"}, {"app.language", "en"}}));
  EXPECT_EQ(h.value("local.only"), std::nullopt);
  EXPECT_EQ(h.value("tasks.view"), Json("matrix"));
  EXPECT_EQ(h.read(languageProvider), l10n::AppLanguage::en);
  // One key removed, one changed and one added, yet listeners are told once: the merged map is set
  // as a whole.
  EXPECT_EQ(rebuilds, 1);
  // The same copy again, keys reordered and a number written differently: no change.
  h.repo().publishSettings(Json({{"app.language", "en"}, {"tasks.view", "matrix"}, {"n", 5}}));
  h.repo().publishSettings(Json({{"n", 5.0}, {"tasks.view", "matrix"}, {"app.language", "en"}}));
  // The first of the two copies adds "n" and is a change; the second differs in key order and in
  // 5.0 for 5, and causes none.
  EXPECT_EQ(rebuilds, 2);
  // Values taken from the server are not marked as unsent, or each merge would send them straight
  // back.
  EXPECT_TRUE(h.repo().patches.empty());
}

TEST(SettingsNotifier, AServerWithoutSettingsReceivesEveryKey) {
  SettingsHarness h;
  h.prefs->setString("settings.v1", R"({"a":1,"b":"x"})");
  h.connectRemote();
  // No settings on the server at all, so the local map is the one copy there is and goes out
  // whole, without the usual 800 ms wait.
  h.repo().publishSettings(std::nullopt);
  ASSERT_EQ(h.repo().patches.size(), 1u);  // at once
  EXPECT_EQ(h.repo().patches[0], Json({{"a", 1}, {"b", "x"}}));
  h.advance(200);
  EXPECT_TRUE(h.settings().unsentKeys().isEmpty());
}

TEST(SettingsNotifier, NobodySignedInSendsNothingAndKeepsTheKeys) {
  SettingsHarness h(std::nullopt);
  h.settings().set("a", Json(1));
  h.advance(1000);
  // The flush has come due by now, but without a user it neither makes a repository nor drops the
  // key.
  EXPECT_TRUE(h.made.empty());
  EXPECT_EQ(h.settings().unsentKeys(), QStringList({"a"}));
  h.auth->signIn(QStringLiteral("u1"));
  // flush is a coroutine; spawn runs it without waiting, and the next step gives the reply its 200
  // ms.
  platform::spawn(h.settings().flush(), QStringLiteral("test flush"));
  h.advance(200);
  ASSERT_EQ(h.made.size(), 1u);
  EXPECT_EQ(h.repo().patches.size(), 1u);
  EXPECT_TRUE(h.settings().unsentKeys().isEmpty());
}

TEST(SettingsNotifier, AFailedSendIsStillUnsentAfterARestart) {
  auto store = std::make_shared<platform::MemoryPreferencesStore>();
  {
    SettingsHarness h(QStringLiteral("u1"), store);
    h.read(tasksProvider);
    h.repo().failPatches = true;
    h.settings().set("tasks.sort", Json("due"));
    h.advance(1000);
    EXPECT_EQ(h.repo().patches.size(), 1u);
  }
  SettingsHarness h(QStringLiteral("u1"), store);
  EXPECT_EQ(h.value("tasks.sort"), Json("due"));
  EXPECT_EQ(h.settings().unsentKeys(), QStringList({"tasks.sort"}));
  EXPECT_EQ(store->getStringList("settings.dirty"), QStringList({"tasks.sort"}));
}

TEST(SettingsNotifier, AnUnreadableMapIsMigratedFromTheLegacyKeys) {
  auto store = std::make_shared<platform::MemoryPreferencesStore>();
  store->setString("settings.v1", "[1, 2]");
  store->setString("tasks.sort", "due");
  store->setString("calendar.defaultMode", "feed");
  store->setString("appearance", R"({"mode":"dark"})");
  const int writesBefore = store->writeCount();
  SettingsHarness h(QStringLiteral("u1"), store);
  EXPECT_EQ(h.value("tasks.sort"), Json("due"));
  EXPECT_EQ(h.value("calendar.defaultMode"), Json("feed"));
  EXPECT_EQ(h.value("appearance"), Json({{"mode", "dark"}}));
  EXPECT_TRUE(h.settings().unsentKeys().isEmpty());
  EXPECT_EQ(store->writeCount(), writesBefore);  // not stored until a change

  auto broken = std::make_shared<platform::MemoryPreferencesStore>();
  broken->setString("appearance", "{not json");
  SettingsHarness other(QStringLiteral("u1"), broken);
  EXPECT_TRUE(other.read(settingsProvider).empty());
}

TEST(SettingsNotifier, WithoutAPreferencesStoreTheMapLivesInMemory) {
  SettingsHarness h(QStringLiteral("u1"), std::make_shared<platform::MemoryPreferencesStore>(),
                    /*withPrefs=*/false);
  h.settings().set("a", Json(1));
  EXPECT_EQ(h.value("a"), Json(1));
  EXPECT_EQ(h.prefs->writeCount(), 0);
}

TEST(SettingsReaders, EachKeyHasItsDefaultAndItsForm) {
  SettingsHarness h;
  auto& s = h.settings();
  EXPECT_EQ(h.read(languageProvider), l10n::AppLanguage::ru);
  EXPECT_EQ(h.read(defaultEventCalendarProvider), std::nullopt);
  EXPECT_TRUE(h.read(notifyEventStartProvider));
  EXPECT_FALSE(h.read(groupTasksByDayProvider));
  EXPECT_EQ(h.read(taskViewProvider), TaskView::list);
  EXPECT_EQ(h.read(personalBoardProvider), models::defaultBoardColumns());
  EXPECT_EQ(h.read(aliceListLimitProvider), 5);
  EXPECT_EQ(h.read(aliceEventMinutesProvider), 60);
  EXPECT_EQ(h.read(taskSoundProvider), services::NotificationSound::system);
  EXPECT_EQ(h.read(eventSoundProvider), services::NotificationSound::system);

  s.set("events.calendar", Json(42));  // a number where an id belongs
  s.set("tasks.calendar", Json("c1"));
  s.set("notify.eventStart", Json("false"));
  s.set("tasks.groupByDay", Json(1));
  s.set("tasks.view", Json("Board"));
  s.set("tasks.board", Json::array());
  s.set("alice.listLimit", Json(10.0));
  s.set("alice.eventMinutes", Json(45));
  s.set("notify.taskSound", Json("bell"));
  s.set("notify.eventSound", Json("trumpet"));
  EXPECT_EQ(h.read(defaultEventCalendarProvider), std::nullopt);
  EXPECT_EQ(h.read(defaultTaskCalendarProvider), QStringLiteral("c1"));
  EXPECT_TRUE(h.read(notifyEventStartProvider));
  EXPECT_FALSE(h.read(groupTasksByDayProvider));
  EXPECT_EQ(h.read(taskViewProvider), TaskView::list);
  EXPECT_EQ(h.read(personalBoardProvider), models::defaultBoardColumns());
  EXPECT_EQ(h.read(aliceListLimitProvider), 10);
  EXPECT_EQ(h.read(aliceEventMinutesProvider), 60);
  EXPECT_EQ(h.read(taskSoundProvider), services::NotificationSound::bell);
  EXPECT_EQ(h.read(eventSoundProvider), services::NotificationSound::system);

  s.set("notify.eventStart", Json(false));
  s.set("tasks.groupByDay", Json(true));
  s.set("tasks.view", Json("matrix"));
  s.set("tasks.board", Json::array({Json({{"id", "x"}, {"name", "X"}}), Json(3)}));
  EXPECT_FALSE(h.read(notifyEventStartProvider));
  EXPECT_TRUE(h.read(groupTasksByDayProvider));
  EXPECT_EQ(h.read(taskViewProvider), TaskView::matrix);
  EXPECT_EQ(h.read(personalBoardProvider),
            std::vector<models::BoardColumn>({{QStringLiteral("x"), QStringLiteral("X"), false}}));
}

TEST(SettingsReaders, OnlyTheWatchedKeyRebuildsAReader) {
  SettingsHarness h;
  int rebuilds = 0;
  auto subscription =
      h.container->listen<TaskView>(taskViewProvider, [&](const TaskView&) { ++rebuilds; });
  h.read(taskViewProvider);
  h.settings().set("tasks.sort", Json("due"));
  h.settings().set("tasks.view", Json("board"));
  EXPECT_EQ(rebuilds, 1);
}

}  // namespace
}  // namespace state::testing
