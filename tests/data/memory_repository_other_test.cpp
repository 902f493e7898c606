// The demo's notes, calendars, settings, profile and the local stand-ins of
// the service's features.

#include "memory_repository_support.h"

namespace {

using demo_test::current;
using demo_test::DemoRepositoryTest;
using demo_test::failureOf;
using demo_test::Recorder;
using demo_test::settle;
using demo_test::succeed;
using demo_test::valueOf;
using Json = nlohmann::ordered_json;

using OtherTest = DemoRepositoryTest;

// A patch is merged key by key: null removes a key, another value sets it, and unmentioned keys
// stay. The second patch puts the null first, so the removal must not make the merge skip
// "alice.listLimit" after it.
TEST_F(OtherTest, ANullInASettingsPatchRemovesTheKeyAndTheNextKeyStays) {
  Recorder<data::RemoteSettings> early(repo.watchSettings());
  settle();
  ASSERT_EQ(early.values.size(), 1u);
  // Before the first patch there are no settings at all, which is not the same as an empty object.
  EXPECT_EQ(early.values[0].data, std::nullopt);

  succeed(repo.patchSettings(Json{{"theme", "dark"}, {"tasks.sort", "due"}}));
  succeed(repo.patchSettings(Json{{"theme", nullptr}, {"alice.listLimit", 3}}));
  Recorder<data::RemoteSettings> late(repo.watchSettings());
  settle();

  const Json expected = Json{{"tasks.sort", "due"}, {"alice.listLimit", 3}};
  // Three values: the initial nothing, the state after the first patch and the state after the
  // second.
  ASSERT_EQ(early.values.size(), 3u);
  EXPECT_EQ(early.values[2].data, expected);
  EXPECT_EQ(early.values[2].data->dump(), expected.dump());  // key order kept
  // A watch opened later gets the merged state as a single value, not the history of patches.
  ASSERT_EQ(late.values.size(), 1u);
  EXPECT_EQ(late.values[0].data, expected);
}

// A slot holds one picture. The second put replaces version and bytes together, and a slot that
// was not filled yet gives nothing rather than an error.
TEST_F(OtherTest, SettingPicturesAreKeptBySlot) {
  EXPECT_EQ(valueOf(repo.getSettingImage(QStringLiteral("app"))), std::nullopt);
  succeed(repo.putSettingImage(QStringLiteral("app"), QStringLiteral("v1"), "one"));
  succeed(repo.putSettingImage(QStringLiteral("app"), QStringLiteral("v2"), "two"));
  const auto image = valueOf(repo.getSettingImage(QStringLiteral("app")));
  ASSERT_TRUE(image);
  EXPECT_EQ(image->version, QStringLiteral("v2"));
  EXPECT_EQ(image->bytes, QByteArray("two"));
}

// A nickname is trimmed, loses its "@" and is put in lower case before it is checked and stored: "
// @DEMO " becomes "demo". It is then compared with the other profiles, so the user's own nickname
// does not count as taken. A refusal leaves the stored one as it was.
TEST_F(OtherTest, Nicknames) {
  struct Case {
    const char* name;
    std::optional<QString> nickname;
    // The expected error message; nothing means that the update succeeds.
    std::optional<QString> failure;
    std::optional<QString> stored;  // the demo user's nickname afterwards
  };
  // The cases share one repository and depend on their order: "demo" has to survive the two
  // refusals, "builder_1" replaces it, and the blank text then has a nickname to clear.
  const Case cases[] = {
      {"its own nickname in capitals with @", QStringLiteral(" @DEMO "), std::nullopt,
       QStringLiteral("demo")},
      {"taken by the second profile", QStringLiteral("Velina"),
       QStringLiteral("Такой ник уже занят"), QStringLiteral("demo")},
      {"too short", QStringLiteral("ab"), models::nicknameRules(), QStringLiteral("demo")},
      {"a new one", QStringLiteral("builder_1"), std::nullopt, QStringLiteral("builder_1")},
      {"empty clears it", QStringLiteral("  "), std::nullopt, std::nullopt},
      {"absent clears it too", std::nullopt, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(failureOf(repo.updateNickname(c.nickname)), c.failure);
    // The profile is read again after each update and found by its id, since the nickname is what
    // changes.
    const auto me = demo_test::rowWhere(current(repo.watchProfiles()),
                                        [](const auto& p) { return p.id == data::demoUserId; });
    ASSERT_TRUE(me);
    EXPECT_EQ(me->nickname, c.stored);
  }
}

TEST_F(OtherTest, OnlyARealNicknameCanBeTaken) {
  // The demo user now has no nickname; an invalid text must not match that.
  succeed(repo.updateNickname(std::nullopt));
  EXPECT_TRUE(valueOf(repo.isNicknameAvailable(QStringLiteral("!!"))));
  EXPECT_TRUE(valueOf(repo.isNicknameAvailable(QString())));
  // The question gets the same treatment as an update: "@VELINA" is compared as "velina" and is
  // taken.
  EXPECT_FALSE(valueOf(repo.isNicknameAvailable(QStringLiteral("@VELINA"))));
  // Whole nicknames are compared; one that merely begins with a taken one is free.
  EXPECT_TRUE(valueOf(repo.isNicknameAvailable(QStringLiteral("velina2"))));

  // Display names are trimmed but keep their capitals, unlike nicknames.
  succeed(repo.updateDisplayName(QStringLiteral("  Пётр ")));
  const auto me = current(repo.watchProfiles()).front();
  EXPECT_EQ(me->displayName, QStringLiteral("Пётр"));
}

// The search ignores case and surplus spaces. Two letters find nothing, although "ар" is part of
// the "арбат" that another case finds, and padding them with spaces does not help: the length
// counts after trimming.
TEST_F(OtherTest, PlaceSearch) {
  const auto& places = data::MemoryRepository::demoPlaces();
  struct Case {
    const char* query;
    std::vector<int> found;  // indices into the fixed places
  };
  const Case cases[] = {
      {"Тверская", {0, 1, 2}}, {"арбат, 10", {4}}, {"  ТВЕРСКАЯ   д 7 ", {1}}, {"ар", {}},
      {"  ар  ", {}},          {"Невский", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.query);
    const auto found = valueOf(repo.suggestPlaces(QString::fromUtf8(c.query)));
    // Results are turned back into indices by their value, which keeps the table of cases short.
    // Their order counts as well, since the vectors are compared element by element.
    std::vector<int> indices;
    for (const auto& f : found) {
      for (size_t i = 0; i < places.size(); ++i) {
        if (places[i].value == f.value) indices.push_back(int(i));
      }
    }
    EXPECT_EQ(indices, c.found);
  }
}

// placeAt gives the address of the nearest fixed place, but just within a limit; beyond it there
// is no answer. Without the limit, a point in another city would still get some address from the
// list.
TEST_F(OtherTest, PlaceAtTheNearestFixedAddress) {
  const auto& places = data::MemoryRepository::demoPlaces();
  struct Case {
    const char* name;
    double lat;
    double lon;
    std::optional<QString> address;
  };
  // The third point differs from the second by 0.0113 degrees of latitude and 0.0311 of longitude,
  // which is already too far for the fifth place.
  const Case cases[] = {
      {"the first place itself", 55.7575, 37.6136, places[0].value},
      {"just beside the fifth", 55.7516, 37.5966, places[4].value},
      {"0.01 degrees away from everything", 55.7403, 37.5655, std::nullopt},
      {"far away", 59.93, 30.31, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(valueOf(repo.placeAt(c.lat, c.lon)), c.address);
  }
}

// What needs a server falls into two groups: actions that fail with a message for the user, and
// queries that succeed with an empty or negative answer. A screen can thus open without handling
// an error, and the error comes with the action.
TEST_F(OtherTest, ServiceFeaturesAnswerWithoutAServer) {
  const QString needsServer = QStringLiteral(
      "Подключение внешних календарей работает, когда приложение связано с сервером Daybern");
  EXPECT_EQ(failureOf(repo.connectCalDav(models::CalendarProvider::apple, std::nullopt,
                                         QStringLiteral("me"), QStringLiteral("pw"), true, 30,
                                         std::nullopt)),
            needsServer);
  EXPECT_EQ(failureOf(repo.connectIcs(QStringLiteral("Праздники"), 60, std::nullopt,
                                      QStringLiteral("https://example.org/a.ics"))),
            needsServer);
  EXPECT_EQ(failureOf(repo.googleConnectUrl(30, std::nullopt, true)), needsServer);
  EXPECT_FALSE(valueOf(repo.googleOAuthAvailable()));
  EXPECT_TRUE(current(repo.watchAccounts()).empty());
  EXPECT_EQ(failureOf(repo.exportUrl()),
            QStringLiteral(
                "В демо-режиме экспорт недоступен: данные хранятся только на этом устройстве"));

  // The status itself is a success; that the feature is closed, and why, is in its fields.
  const auto alice = valueOf(repo.getAliceStatus());
  EXPECT_FALSE(alice.available);
  EXPECT_EQ(alice.denial, models::AliceDenial::testers);
  EXPECT_FALSE(alice.linked);
  EXPECT_FALSE(alice.linkedAt);

  // The demo does not interpret the phrase: the trimmed text becomes both title and body, with no
  // due time and no urgency.
  const auto draft = valueOf(
      repo.parseVoice(QStringLiteral("  купить хлеб \n"), models::VoiceKind::note, std::nullopt));
  EXPECT_EQ(draft.kind, models::VoiceKind::note);
  EXPECT_EQ(draft.title, QStringLiteral("купить хлеб"));
  EXPECT_EQ(draft.text, QStringLiteral("купить хлеб"));
  EXPECT_FALSE(draft.dueAt);
  EXPECT_FALSE(draft.urgent);

  Recorder<data::SyncStatus> status(repo.watchSyncStatus());
  Recorder<data::SyncError> errors(repo.watchSyncErrors());
  // The stream of errors has ended by the time listening returns, while the status needs a turn of
  // the event loop to deliver its one value and end. That is why this check stands before
  // settle().
  EXPECT_TRUE(errors.done);
  settle();
  EXPECT_EQ(status.values, (std::vector<data::SyncStatus>{{true, 0}}));
  EXPECT_TRUE(status.done);
  EXPECT_TRUE(errors.values.empty());
}

// Deleting a calendar also deletes its events: five of the eleven go with "cal-work", and the
// other six keep their order.
TEST_F(OtherTest, CalendarsTakeTheirEventsWithThem) {
  const auto titlesOf = [&] {
    QStringList titles;
    for (const auto& e : current(repo.watchEvents())) titles << e->title;
    return titles;
  };
  succeed(repo.deleteCalendar(QStringLiteral("cal-work")));
  EXPECT_EQ(titlesOf(),
            (QStringList{QStringLiteral("Обед с Велиной"), QStringLiteral("Звонок юристу"),
                         QStringLiteral("Дача"), QStringLiteral("Спортзал"),
                         QStringLiteral("Стоматолог"), QStringLiteral("День рождения мамы")}));
  EXPECT_EQ(current(repo.watchCalendars()).size(), 1u);

  // Index 4 is the dentist in the list just checked. The event is copied, so it stays usable
  // whatever the deletion does to the row.
  auto dentist = *current(repo.watchEvents())[4];
  // A softly deleted event also disappears from the watch.
  succeed(repo.deleteEvent(dentist, /*soft=*/true));
  EXPECT_FALSE(titlesOf().contains(QStringLiteral("Стоматолог")));

  models::CalendarEvent added;
  added.id = QStringLiteral("e1");
  added.calendarId = QStringLiteral("cal-main");
  added.title = QStringLiteral("Кино");
  succeed(repo.saveEvent(added));
  // The new event had no creation time, so saving took it from the fixture's clock. A new id goes
  // to the end of the list, hence back().
  EXPECT_EQ(current(repo.watchEvents()).back()->createdAt, clock->now().toLocalTime());
}

// An edit keeps the creation time and renews the update time; deleting the note takes its files
// along.
TEST_F(OtherTest, NotesAndTheirFiles) {
  auto smeta = *demo_test::rowWhere(
      current(repo.watchNotes()), [](const auto& n) { return n.title == QStringLiteral("Смета"); });
  const QDateTime created = *smeta.createdAt;
  // One hour in milliseconds. Without the step both times could be equal, and the checks could not
  // tell which one the save had touched.
  clock->advance(3'600'000);
  smeta.body += QStringLiteral("\n| Итого | 131 000 ₽ |");
  succeed(repo.saveNote(smeta));
  // The estimate is the last of the two notes and is replaced in place, so it is still at the
  // back.
  const auto saved = current(repo.watchNotes()).back();
  EXPECT_EQ(saved->createdAt, created);
  EXPECT_EQ(saved->updatedAt, clock->now().toLocalTime());

  // The three letters "png" are the whole content of the file here, hence the size of 3 and the
  // Base64 text "cG5n" in the data URL below.
  const auto file = valueOf(
      repo.addAttachment(smeta.id, QStringLiteral("план.png"), "png", QStringLiteral("image/png")));
  EXPECT_EQ(file.noteId, smeta.id);
  EXPECT_EQ(file.sizeBytes, 3);
  EXPECT_EQ(valueOf(repo.attachmentUrl(file)).toString(),
            QStringLiteral("data:image/png;base64,cG5n"));
  succeed(repo.deleteNote(smeta.id));
  EXPECT_TRUE(current(repo.watchAttachments()).empty());
  EXPECT_EQ(current(repo.watchNotes()).size(), 1u);
}

}  // namespace
