/*
 * Checks projects and their board columns, members, invites and profiles, from reading JSON to the
 * labels shown to the user. Identifying fields are strict and throw, while board columns and role
 * names fall back quietly. The board tests build tasks with taskIn() and ask columnFor where each
 * belongs, and the last tests cover phone and nickname clean-up. Labels depend on the global app
 * language, so tests that switch it hold a LanguageGuard.
 */
#include "models/project.h"
#include "l10n/l10n.h"
#include "models/profile.h"
#include "support/printers.h"

#include <gtest/gtest.h>

namespace project_test {

using namespace models;

namespace {

// Keeps the iteration order, so the expected lists below also fix the order of the written keys.
std::vector<std::string> keysOf(const Json& j) {
  std::vector<std::string> keys;
  for (auto it = j.begin(); it != j.end(); ++it) keys.push_back(it.key());
  return keys;
}

// Puts the earlier language back on scope exit, so a test that ends early does not change the
// labels seen by later ones.
struct LanguageGuard {
  l10n::AppLanguage saved = l10n::appLanguage();
  ~LanguageGuard() { l10n::setAppLanguage(saved); }
};

// Fills in just enough for a task; the stored column and the done flag are the two inputs that
// vary in the placement tests.
Task taskIn(std::optional<QString> column, bool done) {
  Task t;
  t.id = "t";
  t.ownerId = "u";
  t.boardColumn = std::move(column);
  t.isDone = done;
  return t;
}

}  // namespace

TEST(ProjectJson, ReadsDefaultsAndColumns) {
  // A row with only id and owner gets the default colour and no board columns of its own.
  const Project p = Project::fromJson({{"id", "p"}, {"owner_id", "u"}});
  EXPECT_EQ(p.color, 0xFF3F51B5);
  EXPECT_FALSE(p.boardColumns);

  // A value that is not a list, an empty list and a list without a usable entry all read as "no
  // columns set", not as an empty board. The object in the second case is dropped because it has
  // no id.
  for (const Json& none :
       {Json::array(), Json::array({Json{{"name", "x"}}, 5, "a"}), Json("todo"), Json(nullptr)}) {
    const Project q = Project::fromJson({{"id", "p"}, {"owner_id", "u"}, {"board_columns", none}});
    EXPECT_FALSE(q.boardColumns) << none.dump();
  }
  // Entries are filtered one by one: an empty id, a name that is not text and a null are dropped,
  // and c2 survives. Its done is the text "true", which does not count as a real true, so the
  // column reads as open.
  const Project one =
      Project::fromJson({{"id", "p"},
                         {"owner_id", "u"},
                         {"board_columns",
                          {Json{{"id", ""}, {"name", "empty id"}}, Json{{"id", "c1"}, {"name", 3}},
                           Json{{"id", "c2"}, {"name", "Ок"}, {"done", "true"}}, nullptr}}});
  ASSERT_TRUE(one.boardColumns);
  ASSERT_EQ(one.boardColumns->size(), 1u);
  EXPECT_EQ(one.boardColumns->front(), (BoardColumn{"c2", QString::fromUtf8("Ок"), false}));

  // Outside the column list the reader is strict: a missing owner or an icon that is not text
  // throws.
  EXPECT_THROW(Project::fromJson({{"id", "p"}}), JsonTypeError);
  EXPECT_THROW(Project::fromJson({{"id", "p"}, {"owner_id", "u"}, {"icon", 1}}), JsonTypeError);
}

TEST(ProjectJson, WritesSixKeysAndRoundTrips) {
  const Project p = Project::fromJson({{"id", "p"},
                                       {"owner_id", "u"},
                                       {"name", "Дом"},
                                       {"description", "d"},
                                       {"color", 4294901760LL},
                                       {"icon", "home"},
                                       {"board_columns", {{{"id", "a"}, {"name", "A"}}}},
                                       {"created_at", "2026-01-01T00:00:00Z"}});
  const Json j = p.toJson();
  // Board columns and the creation time are read but not written here, so a caller that saves this
  // JSON does not send them.
  EXPECT_EQ(keysOf(j),
            (std::vector<std::string>{"id", "owner_id", "name", "description", "color", "icon"}));
  EXPECT_EQ(j["color"], 4294901760LL);
  const Project back = Project::fromJson(j);
  EXPECT_EQ(back.toJson(), j);
  EXPECT_EQ(back.color, p.color);

  // nullValue clears an optional field, while the name, which the patch does not mention, is
  // carried over.
  const Project c = p.copyWith(
      {.icon = nullValue<QString>(), .boardColumns = nullValue<std::vector<BoardColumn>>()});
  EXPECT_FALSE(c.icon);
  EXPECT_FALSE(c.boardColumns);
  EXPECT_EQ(c.name, p.name);
}

TEST(BoardColumn, JsonCreateCopyAndEquality) {
  const BoardColumn c{"a", "A", true};
  EXPECT_EQ(keysOf(c.toJson()), (std::vector<std::string>{"id", "name", "done"}));
  EXPECT_EQ(BoardColumn::fromJson(c.toJson()), c);
  // Equality includes the done flag, so two columns with the same id and name still differ.
  EXPECT_NE(c, (BoardColumn{"a", "A", false}));
  EXPECT_EQ(c.copyWith({.name = QString("B")}), (BoardColumn{"a", "B", true}));

  // A new column gets an 8-character id and starts open. Ids do not derive from the name: two
  // calls with the same name give different ones.
  const BoardColumn fresh = BoardColumn::create("Новая");
  EXPECT_EQ(fresh.id.size(), 8);
  EXPECT_FALSE(fresh.done);
  EXPECT_NE(fresh.id, BoardColumn::create("Новая").id);
}

TEST(BoardColumn, OnlyUntouchedDefaultColumnsAreTranslated) {
  LanguageGuard lang;
  l10n::setAppLanguage(l10n::AppLanguage::en);
  EXPECT_EQ((BoardColumn{"todo", QString::fromUtf8("К выполнению"), false}).label(), "To do");
  EXPECT_EQ((BoardColumn{"done", QString::fromUtf8("Готово"), false}).label(), "Done");
  EXPECT_EQ((BoardColumn{"todo", QString::fromUtf8("Бэклог"), false}).label(),
            QString::fromUtf8("Бэклог"));
  EXPECT_EQ((BoardColumn{"x1", QString::fromUtf8("Готово"), true}).label(),
            QString::fromUtf8("Готово"));
  // The size is asserted first because the next line indexes the third column.
  ASSERT_EQ(defaultBoardColumns().size(), 3u);
  EXPECT_TRUE(defaultBoardColumns()[2].done);
}

TEST(ColumnFor, FollowsTheDoneFlag) {
  const std::vector<BoardColumn> board = {
      {"todo", "A", false}, {"doing", "B", false}, {"done", "C", true}, {"done2", "D", true}};
  struct Case {
    std::optional<QString> column;
    bool done;
    const char* want;
  };
  const Case cases[] = {
      {QString("doing"), false, "doing"}, {QString("doing"), true, "done"},
      {QString("done2"), true, "done2"},  {QString("done2"), false, "todo"},
      {QString("nope"), false, "todo"},   {QString("nope"), true, "done"},
      {std::nullopt, false, "todo"},
  };
  for (const Case& c : cases) EXPECT_EQ(columnFor(taskIn(c.column, c.done), board).id, c.want);

  // With no done column to move to, a finished task stays in its stored column, or goes to the
  // first one if none is stored. An empty board still yields a column, with the id "done" for a
  // finished task.
  const std::vector<BoardColumn> allOpen = {{"a", "A", false}, {"b", "B", false}};
  EXPECT_EQ(columnFor(taskIn(QString("b"), true), allOpen).id, "b");
  EXPECT_EQ(columnFor(taskIn(std::nullopt, true), allOpen).id, "a");
  EXPECT_EQ(columnFor(taskIn(std::nullopt, true), {}).id, "done");
}

TEST(ProjectRole, ParseAndLabels) {
  LanguageGuard lang;
  EXPECT_EQ(parseProjectRole(QString("owner")), ProjectRole::owner);
  EXPECT_EQ(parseProjectRole(QString("editor")), ProjectRole::editor);
  // Matching is case-sensitive, and unknown or missing text becomes viewer, so a misspelt role
  // does not grant admin.
  EXPECT_EQ(parseProjectRole(QString("Admin")), ProjectRole::viewer);
  EXPECT_EQ(parseProjectRole(std::nullopt), ProjectRole::viewer);
  l10n::setAppLanguage(l10n::AppLanguage::en);
  // The label is not the role's name: editor is shown as "Member".
  EXPECT_EQ(labelOf(ProjectRole::editor), "Member");
  l10n::setAppLanguage(l10n::AppLanguage::ru);
  EXPECT_EQ(labelOf(ProjectRole::admin), QString::fromUtf8("Администратор"));
}

TEST(ProjectMemberJson, ReadsRole) {
  EXPECT_EQ(
      ProjectMember::fromJson({{"project_id", "p"}, {"user_id", "u"}, {"role", "admin"}}).role,
      ProjectRole::admin);
  // A missing role reads as viewer, but a role that is present and not text is an error.
  EXPECT_EQ(ProjectMember::fromJson({{"project_id", "p"}, {"user_id", "u"}}).role,
            ProjectRole::viewer);
  EXPECT_THROW(ProjectMember::fromJson({{"project_id", "p"}, {"user_id", "u"}, {"role", 1}}),
               JsonTypeError);
}

TEST(ProjectInviteJson, RequiresExpiryAndChecksDroppedFields) {
  // The colour is given as text on purpose: "5" must still be read as the number 5.
  const Json ok = {{"id", "i"},
                   {"project_id", "p"},
                   {"project_name", "Дом"},
                   {"project_color", "5"},
                   {"invited_by_name", "Аня"},
                   {"role", "editor"},
                   {"expires_at", "2026-10-20T00:00:00Z"}};
  const ProjectInvite i = ProjectInvite::fromJson(ok);
  EXPECT_EQ(i.projectColor, 5);
  EXPECT_EQ(i.expiresAt, QDateTime(QDate(2026, 10, 20), QTime(0, 0), Qt::UTC));
  // Removes one required key at a time from a good invite, so each throw belongs to that key
  // alone.
  for (const char* key : {"expires_at", "project_id"}) {
    Json j = ok;
    j.erase(key);
    EXPECT_THROW(ProjectInvite::fromJson(j), JsonTypeError) << key;
  }
  // The role may be missing, yet it must be text when present, so the reader checks its type and
  // not its presence.
  Json noRole = ok;
  noRole.erase("role");
  EXPECT_NO_THROW(ProjectInvite::fromJson(noRole));
  Json badRole = ok;
  badRole["role"] = 2;
  EXPECT_THROW(ProjectInvite::fromJson(badRole), JsonTypeError);
}

TEST(ProfileJson, ReadCopyAndLabel) {
  LanguageGuard lang;
  l10n::setAppLanguage(l10n::AppLanguage::ru);
  const Profile p = Profile::fromJson({{"id", "u"},
                                       {"display_name", "  Аня  "},
                                       {"nickname", "ann"},
                                       {"phone", "+79000001234"},
                                       {"yandex_id", nullptr}});
  // The label takes the first that is filled: trimmed display name, nickname with @, formatted
  // phone, then a translated placeholder. The steps below remove one source at a time to reach the
  // next.
  EXPECT_EQ(p.label(), QString::fromUtf8("Аня"));
  // A name made of spaces counts as empty, so the nickname is used.
  const Profile noName = p.copyWith({.displayName = QString(" ")});
  EXPECT_EQ(noName.label(), "@ann");
  const Profile phoneOnly = noName.copyWith({.nickname = nullValue<QString>()});
  EXPECT_EQ(phoneOnly.label(), "+7 900 000-12-34");
  Profile nothing = phoneOnly;
  nothing.phone.reset();
  EXPECT_EQ(nothing.label(), QString::fromUtf8("Без имени"));
  l10n::setAppLanguage(l10n::AppLanguage::en);
  EXPECT_EQ(nothing.label(), "No name");
  EXPECT_THROW(Profile::fromJson({{"id", "u"}, {"nickname", 5}}), JsonTypeError);
}

TEST(Phone, FormatAndNormalize) {
  // Eleven digits starting with 7 are grouped for display; other numbers get just a plus and their
  // digits. Formatting does not correct the country code: a leading 8 stays 8, unlike in
  // normalizePhone.
  EXPECT_EQ(formatPhone("+7 (900) 000-12-34"), "+7 900 000-12-34");
  EXPECT_EQ(formatPhone("380 12 345 67 89"), "+380123456789");
  EXPECT_EQ(formatPhone("8 900 000 12 34"), "+89000001234");

  // Eleven digits with a leading 8 become +7, and ten digits starting with 9 gain the 7. Ten
  // digits starting with 8 match neither rule and only get a plus. Five digits are too few and
  // sixteen too many, while fifteen still pass.
  const std::pair<const char*, std::optional<QString>> cases[] = {
      {"8 900 000 12 34", QString("+79000001234")},
      {"900 000 12 34", QString("+79000001234")},
      {"+7 900 000-12-34", QString("+79000001234")},
      {"12345", std::nullopt},
      {"1234567890123456", std::nullopt},
      {"123456789012345", QString("+123456789012345")},
      {"800 000 12 34", QString("+8000001234")},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(normalizePhone(in), want) << in;
}

TEST(Nickname, NormalizeAndSuggest) {
  // Outer spaces and leading @ signs go first, then letters are lowered. What remains must fit the
  // rules: two characters are too short, 33 are too long, and a hyphen is refused rather than
  // replaced.
  EXPECT_EQ(normalizeNickname("  @@Tea_Time \n"), QString("tea_time"));
  EXPECT_EQ(normalizeNickname("ab"), std::nullopt);
  EXPECT_EQ(normalizeNickname("tea-time"), std::nullopt);
  EXPECT_EQ(normalizeNickname(QString(33, u'a')), std::nullopt);
  EXPECT_EQ(normalizeNickname("abc\n"), QString("abc"));  // trimmed before the check

  // Cyrillic is transliterated, runs of other characters shrink to one underscore, and underscores
  // at the ends are removed. A result that is too short becomes empty text: a two-letter name
  // yields nothing instead of an invalid nickname.
  const std::pair<const char*, const char*> cases[] = {
      {"Зелёный Чай 2", "zelenyy_chay_2"}, {"!!! ???", ""},      {"Ли", ""},
      {"Щука-Объезд", "schuka_obezd"},     {"  Юля  ", "yulya"}, {"Ann__Lee.", "ann_lee"},
  };
  for (const auto& [in, want] : cases) {
    EXPECT_EQ(suggestNickname(QString::fromUtf8(in)), QString::fromUtf8(want)) << in;
  }
  // Long suggestions are cut to 32 characters. The cut comes after the ends are trimmed: 31
  // letters, an underscore and b make 33, and losing the b leaves a trailing underscore.
  const QString longName = suggestNickname(QString(40, u'a'));
  EXPECT_EQ(longName.size(), 32);
  EXPECT_EQ(suggestNickname(QString(31, u'a') + " b"), QString(31, u'a') + "_");
}

}  // namespace project_test
