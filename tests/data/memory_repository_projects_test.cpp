// The demo's projects, members, invitations and chat.

#include "memory_repository_support.h"

#include "l10n/l10n.h"

namespace {

using demo_test::current;
using demo_test::DemoRepositoryTest;
using demo_test::failureOf;
using demo_test::succeed;
using demo_test::valueOf;
using models::ProjectRole;

using ProjectsTest = DemoRepositoryTest;

const QString home = QStringLiteral("prj-home");
const QString velina = QStringLiteral("demo-velina");

// createdAt stays empty on purpose: saveProject takes that as the sign of a new project and adds
// the owner's membership.
models::Project newProject(const QString& id) {
  models::Project p;
  p.id = id;
  p.ownerId = data::demoUserId;
  p.name = QStringLiteral("Новый");
  return p;
}

// Goes through the whole list instead of stopping at the first match, so that a membership added
// twice is reported rather than hidden. No match gives an empty result.
std::optional<ProjectRole> roleOf(data::MemoryRepository& repo, const QString& project,
                                  const QString& user) {
  std::optional<ProjectRole> role;
  int count = 0;
  for (const auto& m : current(repo.watchMembers())) {
    if (m->projectId == project && m->userId == user) {
      role = m->role;
      ++count;
    }
  }
  EXPECT_LE(count, 1) << "two memberships of one user in one project";
  return role;
}

// A membership is identified by project and user together: setting a role replaces the one before,
// and removing someone from one project leaves their place in another.
TEST_F(ProjectsTest, ANewProjectGetsItsOwnerOnceAndRolesReplaceEachOther) {
  succeed(repo.saveProject(newProject(QStringLiteral("p1"))));
  const auto saved = current(repo.watchProjects()).back();
  ASSERT_TRUE(saved->createdAt);
  EXPECT_EQ(roleOf(repo, QStringLiteral("p1"), data::demoUserId), ProjectRole::owner);
  // Two members of the seeded project and the owner just added.
  EXPECT_EQ(current(repo.watchMembers()).size(), 3u);
  // Saved again with its creation time: no owner membership is written.
  succeed(repo.setMemberRole(QStringLiteral("p1"), data::demoUserId, ProjectRole::admin));
  // The role was changed to admin beforehand so that a second owner membership would show: it
  // would turn the role back or add a duplicate, and roleOf notices both.
  succeed(repo.saveProject(*saved));
  EXPECT_EQ(roleOf(repo, QStringLiteral("p1"), data::demoUserId), ProjectRole::admin);

  succeed(repo.setMemberRole(QStringLiteral("p1"), velina, ProjectRole::viewer));
  succeed(repo.setMemberRole(QStringLiteral("p1"), velina, ProjectRole::admin));
  EXPECT_EQ(roleOf(repo, QStringLiteral("p1"), velina), ProjectRole::admin);
  succeed(repo.removeMember(QStringLiteral("p1"), velina));
  EXPECT_EQ(roleOf(repo, QStringLiteral("p1"), velina), std::nullopt);
  // The removal went by both ids; going by the user alone would have taken this membership too.
  EXPECT_EQ(roleOf(repo, home, velina), ProjectRole::editor);

  const std::vector<models::BoardColumn> columns = {{QStringLiteral("a"), QStringLiteral("A")}};
  succeed(repo.saveBoardColumns(QStringLiteral("p1"), columns));
  EXPECT_EQ(current(repo.watchProjects()).back()->boardColumns, columns);
  // An unknown project is an error, not a silent success.
  EXPECT_EQ(failureOf(repo.saveBoardColumns(QStringLiteral("gone"), columns)),
            QStringLiteral("Запись не найдена или нет прав"));
}

// Things hang on a project in several ways, and one of each is set up first: live and deleted
// tasks, a note, a message with a file, memberships, and an event that merely refers to the
// project.
TEST_F(ProjectsTest, DeletingAProjectRemovesEverythingOfIt) {
  const auto paint = task(QStringLiteral("Купить краску"));
  // A deleted task is still kept and can be fetched, so it could outlive its project unnoticed;
  // the check of fetchDeletedTasks covers that.
  succeed(repo.deleteTask(task(QStringLiteral("Выбрать плитку")).id));
  succeed(repo.sendChatMessage(home, QStringLiteral("файл"),
                               {models::OutgoingFile{QStringLiteral("a.txt"), "a", std::nullopt}}));
  // The event is in the user's own calendar, which stays. Its projectId is what ties it to the
  // project.
  models::CalendarEvent meeting;
  meeting.id = QStringLiteral("ev-home");
  meeting.calendarId = QStringLiteral("cal-main");
  meeting.projectId = home;
  succeed(repo.saveEvent(meeting));

  succeed(repo.deleteProject(home));

  for (const auto& t : tasks()) EXPECT_NE(t->projectId, home) << t->title.toStdString();
  EXPECT_TRUE(valueOf(repo.fetchDeletedTasks()).empty());
  for (const auto& n : current(repo.watchNotes())) EXPECT_NE(n->title, QStringLiteral("Смета"));
  EXPECT_TRUE(current(repo.watchChatMessages()).empty());
  EXPECT_TRUE(current(repo.watchChatAttachments()).empty());
  EXPECT_TRUE(current(repo.watchProjects()).empty());
  EXPECT_TRUE(current(repo.watchMembers()).empty());
  for (const auto& e : current(repo.watchEvents())) EXPECT_NE(e->id, meeting.id);
  // The eleven seeded events remain; the meeting was the twelfth.
  EXPECT_EQ(current(repo.watchEvents()).size(), 11u);
}

// The number is reduced to its digits before the profiles are searched, so "+7 (999) 000-00-01"
// and "79990000001" are the same person. The answer is "member", "invited" or "pending", and a
// text that is no phone number is an error.
TEST_F(ProjectsTest, InvitationByPhone) {
  succeed(repo.saveProject(newProject(QStringLiteral("p1"))));
  struct Case {
    const char* name;
    QString project;
    QString phone;
    std::optional<QString> result;  // nothing: refused
  };
  // The order matters: the second case adds the member that the third one finds.
  const Case cases[] = {
      {"already a member", home, QStringLiteral("+7 999 000-00-01"), QStringLiteral("member")},
      {"added to a new project", QStringLiteral("p1"), QStringLiteral("+7 (999) 000-00-01"),
       QStringLiteral("invited")},
      {"now a member there", QStringLiteral("p1"), QStringLiteral("79990000001"),
       QStringLiteral("member")},
      {"nobody has the number", home, QStringLiteral("89161234567"), QStringLiteral("pending")},
      {"not a phone number", home, QStringLiteral("12345"), std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The outcome is kept whole, since some cases look at its value and the last one at the type
    // and text of its error.
    auto outcome = testing_support::run(repo.inviteByPhone(c.project, c.phone, ProjectRole::admin));
    if (c.result) {
      EXPECT_EQ(outcome.value, c.result);
    } else {
      ASSERT_TRUE(outcome.errorAs<data::AppException>());
      EXPECT_EQ(outcome.errorAs<data::AppException>()->message(),
                QStringLiteral("Некорректный номер телефона"));
    }
  }
  EXPECT_EQ(roleOf(repo, QStringLiteral("p1"), velina), ProjectRole::admin);
  // Two seeded members, the owner of the new project and the one person added. Neither the pending
  // number nor the repeated invitations added a membership.
  EXPECT_EQ(current(repo.watchMembers()).size(), 4u);
}

// The demo can make invitation codes but not redeem them: ten uppercase hex digits, different at
// each of the two calls, and refused by joinByCode.
TEST_F(ProjectsTest, CodesAndInvitationsOfTheDemo) {
  const QString a = valueOf(repo.createInviteCode(home, ProjectRole::editor));
  const QString b = valueOf(repo.createInviteCode(home, ProjectRole::editor));
  EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9A-F]{10}$")).match(a).hasMatch())
      << a.toStdString();
  EXPECT_NE(a, b);
  EXPECT_EQ(failureOf(repo.joinByCode(a)),
            QStringLiteral("В демо-режиме коды приглашений не работают"));
  EXPECT_EQ(failureOf(repo.answerInvite(QStringLiteral("i1"), true)),
            QStringLiteral("Приглашение не найдено"));
  // False: there are no older messages to load.
  EXPECT_FALSE(valueOf(repo.loadOlderChatMessages(home)));

  demo_test::Recorder<data::Rows<models::ProjectInvite>> invites(repo.watchInvites());
  EXPECT_TRUE(invites.values.empty());  // not inside the call
  demo_test::settle();
  // One empty list, delivered on a later turn, and then the end of the stream.
  ASSERT_EQ(invites.values.size(), 1u);
  EXPECT_TRUE(invites.values[0].empty());
  EXPECT_TRUE(invites.done);
}

// Mentions are collected by going through the profiles, not through the text. That gives their
// order and prevents duplicates: "@VELINA глянь, @velina! и @demo тоже" yields the demo user first
// and Velina once. A handle counts if its owner is a member of the project and no letter stands
// right before the "@".
TEST_F(ProjectsTest, MentionsFollowTheProfilesOnceEachAmongTheMembers) {
  succeed(repo.saveProject(newProject(QStringLiteral("p1"))));
  struct Case {
    const char* name;
    QString project;
    QString text;
    QStringList mentions;
  };
  const Case cases[] = {
      {"twice in capitals and the author, in profile order",
       home,
       QStringLiteral("@VELINA глянь, @velina! и @demo тоже"),
       {data::demoUserId, velina}},
      {"not a member of that project", QStringLiteral("p1"), QStringLiteral("@velina привет"), {}},
      {"glued to a preceding letter, as in an address",
       home,
       QStringLiteral("пиши на mail@velina.ru"),
       {}},
      {"after punctuation", home, QStringLiteral("(@velina)"), {velina}},
      {"an unknown handle", home, QStringLiteral("@nobody"), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    succeed(repo.sendChatMessage(c.project, c.text, {}));
    EXPECT_EQ(chat().back()->mentions, c.mentions);
  }
  // An edit finds the mentions again.
  const QString id = chat().back()->id;
  // An edit trims the text, works out the mentions from the new text and sets the time of the
  // edit.
  succeed(repo.editChatMessage(id, QStringLiteral("  @velina  ")));
  const auto edited = chat().back();
  EXPECT_EQ(edited->body, QStringLiteral("@velina"));
  EXPECT_EQ(edited->mentions, QStringList{velina});
  EXPECT_EQ(edited->editedAt, clock->now().toLocalTime());
}

// Text and files are checked before anything is stored, so a refused message leaves no trace.
TEST_F(ProjectsTest, SendingChecksTheTextAndTheFilesFirst) {
  const auto before = chat().size();
  EXPECT_EQ(failureOf(repo.sendChatMessage(home, QStringLiteral("  \n"), {})),
            QStringLiteral("Пустое сообщение"));
  // The limit is 20 * 1024 * 1024 = 20971520 bytes and is itself allowed; one byte more is
  // refused. The good file comes first, so a version that stored files while checking them would
  // leave "ok.bin" behind.
  const std::vector<models::OutgoingFile> big = {
      {QStringLiteral("ok.bin"), QByteArray(20'971'520, 'x'), std::nullopt},
      {QStringLiteral("big.bin"), QByteArray(20'971'521, 'x'), std::nullopt}};
  EXPECT_EQ(failureOf(repo.sendChatMessage(home, QStringLiteral("два файла"), big)),
            l10n::tr("Файл больше {n} МБ", {{QStringLiteral("n"), 20}}));
  EXPECT_EQ(chat().size(), before);
  EXPECT_TRUE(current(repo.watchChatAttachments()).empty());

  // The files are published before their message.
  QStringList order;
  // The initial empty list is skipped, so an entry stands for a file that was really added.
  auto files = repo.watchChatAttachments().listen([&](const auto& rows) {
    if (!rows.empty()) order << QStringLiteral("file");
  });
  // Likewise, the initial list has exactly the old number of messages and is not counted.
  auto messages = repo.watchChatMessages().listen([&](const auto& rows) {
    if (rows.size() > before) order << QStringLiteral("message");
  });
  // Lets both watches deliver their initial lists before the message is sent.
  demo_test::settle();
  // An empty text is fine as long as there is a file.
  succeed(repo.sendChatMessage(home, QString(),
                               {{QStringLiteral("a.png"), "png", QStringLiteral("image/png")}}));
  demo_test::settle();
  // In this order, whoever receives the message can already find its files.
  EXPECT_EQ(order, (QStringList{QStringLiteral("file"), QStringLiteral("message")}));

  const auto sent = chat().back();
  EXPECT_EQ(sent->body, QString());
  EXPECT_EQ(sent->authorId, data::demoUserId);
  const auto attachment = current(repo.watchChatAttachments()).front();
  EXPECT_EQ(attachment->messageId, sent->id);
  EXPECT_EQ(attachment->sizeBytes, 3);
  EXPECT_EQ(valueOf(repo.chatAttachmentUrl(*attachment)).toString(),
            QStringLiteral("data:image/png;base64,cG5n"));

  // A deleted message stays, empty, without its files.
  succeed(repo.deleteChatMessage(sent->id));
  const auto deleted = chat().back();
  EXPECT_EQ(deleted->id, sent->id);
  EXPECT_TRUE(deleted->body.isEmpty());
  EXPECT_TRUE(deleted->mentions.isEmpty());
  EXPECT_EQ(deleted->deletedAt, clock->now().toLocalTime());
  EXPECT_TRUE(current(repo.watchChatAttachments()).empty());
  EXPECT_EQ(failureOf(repo.deleteChatMessage(QStringLiteral("gone"))),
            QStringLiteral("Запись не найдена или нет прав"));
}

}  // namespace
