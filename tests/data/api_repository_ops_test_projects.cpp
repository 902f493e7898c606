// Projects, members, invitations and the project chat of the server
// repository against the service's test double.

#include "api_repository_ops_support.h"

#include <gmock/gmock.h>

namespace ops_test {
namespace {

using testing::ElementsAre;

// The repository's own delay constant is used, so the timing steps in the invitation test follow
// it if it changes.
const qint64 kSoon = data::ApiRepository::kRefreshSoonMs;
// The signed-in user's own number: it is seeded in their profile and is also the number invited,
// which is how the invitations reach this user's own list.
const QString kPhone = QStringLiteral("+79990000001");

// Fixture holding one project with an owner, a second member, a task, two chat messages and one
// attachment. The tests refer to these rows by their literal ids and timestamps, so changing a
// seeded value means changing the expectations too.
class ProjectOpsTest : public OpsTest {
 protected:
  // Rows are linked by id: the members, the task, the messages and the attachment all point to p1,
  // and the attachment also points to m2. The cascade checks after deleting p1 or m2 rest on these
  // links.
  void seedData() override {
    seed(QStringLiteral("profiles"),
         {{"id", kUser.toStdString()}, {"display_name", "Я"}, {"phone", kPhone.toStdString()}});
    seed(QStringLiteral("projects"), {{"id", "p1"},
                                      {"owner_id", kUser.toStdString()},
                                      {"name", "Дача"},
                                      {"created_at", "2026-01-01T00:00:00.000Z"}});
    seed(QStringLiteral("members"),
         {{"project_id", "p1"}, {"user_id", kUser.toStdString()}, {"role", "owner"}});
    // The second member starts as editor, so the later change to admin is a visible one, and
    // removing u2 leaves the owner's access to p1 in place.
    seed(QStringLiteral("members"), {{"project_id", "p1"}, {"user_id", "u2"}, {"role", "editor"}});
    seed(QStringLiteral("tasks"), {{"id", "pt1"},
                                   {"owner_id", kUser.toStdString()},
                                   {"title", "Забор"},
                                   {"project_id", "p1"}});
    // m1 is the older message by an hour, which makes its created_at the expected bound when older
    // history is requested.
    seed(QStringLiteral("chat_messages"), message("m1", "Привет", "2026-03-01T10:00:00.000Z"));
    seed(QStringLiteral("chat_messages"), message("m2", "Фото", "2026-03-01T11:00:00.000Z"));
    // storage_path reappears as the last part of the download URL expected by the
    // chatAttachmentUrl contract.
    seed(QStringLiteral("chat_attachments"), {{"id", "ca1"},
                                              {"message_id", "m2"},
                                              {"project_id", "p1"},
                                              {"file_name", "a.jpg"},
                                              {"size_bytes", 1},
                                              {"mime_type", "image/jpeg"},
                                              {"storage_path", "ca1-file"}});
  }

  // Builds a plain text row written by u2, not by the signed-in user. Only id, body and time vary;
  // the time stays a string because it is later compared literally with a query parameter.
  static Json message(const char* id, const char* body, const char* at) {
    return {{"id", id},      {"project_id", "p1"},        {"author_id", "u2"},
            {"body", body},  {"mentions", Json::array()}, {"created_at", at},
            {"kind", "text"}};
  }

  // Sets only id, owner and name, leaving the other fields at their defaults. The expected request
  // keys are taken from toJson of the same object, so they needn't be listed by hand.
  models::Project project(const QString& id) const {
    models::Project p;
    p.id = id;
    p.ownerId = kUser;
    p.name = QStringLiteral("Проект");
    return p;
  }

  // Looks a member up by its combined key, project id and user id joined by a colon, such as
  // "p1:u2". A watch that yields no rows counts as an empty list, so the answer is then false.
  bool hasMember(const QString& key) {
    for (const auto& m :
         e2e::rowsOf(repo->watchMembers()).value_or(data::Rows<models::ProjectMember>{}))
      if (data::memberKey(*m) == key) return true;
    return false;
  }
};

TEST_F(ProjectOpsTest, ProjectAndMemberOperationsFollowTheContract) {
  const models::Project fresh = project(QStringLiteral("p2"));
  // The stored copy of p1 is taken before any contract runs, so the "unchanged" save sends back
  // exactly what was loaded.
  const models::Project stored = *find(repo->watchProjects(), QStringLiteral("p1"));
  // Shared pointers are needed because the lambdas capture by value: the call that fills the code,
  // the call that sends it and the checks must all see one object. The code doesn't exist yet
  // while the list is being built.
  auto code = std::make_shared<std::optional<QString>>();
  auto joined = std::make_shared<std::optional<QString>>();
  const QStringList projectKeys = keysOf(stored.toJson());
  // The entries form a sequence over one repository and depend on their order. The first creates
  // p2, which "removeMember oneself" later leaves; createInviteCode supplies the code for
  // joinByCode; deleteProject comes last because it empties what the others use.
  std::vector<Contract> contracts = {
      {"saveProject new", [fresh](data::ApiRepository& r) { return r.saveProject(fresh); },
       QStringLiteral("POST"), QStringLiteral("/rows/projects"), keysOf(fresh.toJson()), true,
       [this] {
         EXPECT_TRUE(find(repo->watchProjects(), QStringLiteral("p2")));
         // The request carries only the project's own fields, so the owner's member row can't come
         // from it and has to arrive with the pass that follows.
         EXPECT_TRUE(hasMember(QStringLiteral("p2:") + kUser)) << "the pass brought the owner";
       }},
      {"saveProject unchanged", [stored](data::ApiRepository& r) { return r.saveProject(stored); },
       QStringLiteral("PATCH"), QStringLiteral("/rows/projects/p1"), projectKeys},
      {"saveBoardColumns",
       [](data::ApiRepository& r) {
         return r.saveBoardColumns(
             QStringLiteral("p1"),
             {models::BoardColumn{QStringLiteral("c1"), QStringLiteral("Идеи"), false},
              models::BoardColumn{QStringLiteral("c2"), QStringLiteral("Готово"), true}});
       },
       QStringLiteral("PATCH"),
       QStringLiteral("/rows/projects/p1"),
       {QStringLiteral("board_columns")},
       false,
       [this] {
         const auto p = find(repo->watchProjects(), QStringLiteral("p1"));
         ASSERT_TRUE(p && p->boardColumns);
         EXPECT_EQ(p->boardColumns->size(), 2u);
         // Each column travels as three entries, matching the three values a BoardColumn is built
         // from.
         EXPECT_EQ(service.requests().last().json()["board_columns"][0].size(), 3u);
       }},
      {"saveBoardColumns none",
       [](data::ApiRepository& r) { return r.saveBoardColumns(QStringLiteral("p1"), {}); },
       QStringLiteral("PATCH"),
       QStringLiteral("/rows/projects/p1"),
       {QStringLiteral("board_columns")},
       false,
       [this] {
         EXPECT_EQ(service.requests().last().json()["board_columns"], Json(nullptr));
         EXPECT_FALSE(find(repo->watchProjects(), QStringLiteral("p1"))->boardColumns);
       }},
      {"setMemberRole",
       [](data::ApiRepository& r) {
         return r.setMemberRole(QStringLiteral("p1"), QStringLiteral("u2"),
                                models::ProjectRole::admin);
       },
       QStringLiteral("PATCH"),
       QStringLiteral("/projects/p1/members/u2"),
       {QStringLiteral("role")},
       false,
       [this] {
         EXPECT_EQ(service.requests().last().json()["role"], Json("admin"));
         const auto members =
             e2e::rowsOf(repo->watchMembers()).value_or(data::Rows<models::ProjectMember>{});
         // The role is read back from the repository's member rows, so this checks the local table
         // as well as the request body.
         for (const auto& m : members)
           if (m->userId == QLatin1String("u2")) {
             EXPECT_EQ(m->role, models::ProjectRole::admin);
           }
       }},
      {"createInviteCode",
       [code](data::ApiRepository& r) {
         return keep(r.createInviteCode(QStringLiteral("p1"), models::ProjectRole::viewer), code);
       },
       QStringLiteral("POST"),
       QStringLiteral("/projects/p1/invite-code"),
       {QStringLiteral("role")},
       false,
       [code] { EXPECT_TRUE(*code && !(*code)->isEmpty()); }},
      {"joinByCode",
       [code, joined](data::ApiRepository& r) {
         // The code is wrapped in two leading spaces and a trailing newline, as a pasted one might
         // be; the request must carry it bare. It is read through the pointer when the call runs,
         // after createInviteCode has filled it.
         return keep(
             r.joinByCode(QStringLiteral("  ") + code->value_or(QString()) + QStringLiteral("\n")),
             joined);
       },
       QStringLiteral("POST"),
       QStringLiteral("/join"),
       {QStringLiteral("code")},
       true,
       [this, code, joined] {
         const auto joins = service.requestsTo(QStringLiteral("POST"), QStringLiteral("/join"));
         EXPECT_EQ(joins.last().json()["code"], Json(code->value_or(QString()).toStdString()))
             << "trimmed";
         // Joining answers with the project's id. The user already owns p1 here, and the answer is
         // still p1.
         EXPECT_EQ(*joined, std::optional<QString>(QStringLiteral("p1")));
       }},
      {"removeMember",
       [](data::ApiRepository& r) {
         return r.removeMember(QStringLiteral("p1"), QStringLiteral("u2"));
       },
       QStringLiteral("DELETE"),
       QStringLiteral("/projects/p1/members/u2"),
       {},
       false,
       [this] {
         // Removing someone else drops only that member row; the project stays, unlike in the next
         // entry, where the user removes themselves and loses sight of the project.
         EXPECT_FALSE(hasMember(QStringLiteral("p1:u2")));
         EXPECT_TRUE(find(repo->watchProjects(), QStringLiteral("p1")));
       }},
      {"removeMember oneself",
       [](data::ApiRepository& r) { return r.removeMember(QStringLiteral("p2"), kUser); },
       QStringLiteral("DELETE"),
       QStringLiteral("/projects/p2/members/") + kUser,
       {},
       false,
       [this] { EXPECT_FALSE(find(repo->watchProjects(), QStringLiteral("p2"))); }},
      {"deleteProject",
       [](data::ApiRepository& r) { return r.deleteProject(QStringLiteral("p1")); },
       QStringLiteral("DELETE"),
       QStringLiteral("/rows/projects/p1"),
       {},
       false,
       [this] {
         // The list is empty only because p2 was left just before. Deleting p1 must also clear its
         // task, both messages and the attachment from the local tables.
         EXPECT_TRUE(e2e::rowsOf(repo->watchProjects())->empty());
         EXPECT_TRUE(e2e::rowsOf(repo->watchTasks())->empty());
         EXPECT_TRUE(e2e::rowsOf(repo->watchChatMessages())->empty());
         EXPECT_TRUE(e2e::rowsOf(repo->watchChatAttachments())->empty());
       }},
  };
  verify(contracts);
}

TEST_F(ProjectOpsTest, InvitationsRefreshSoonAndAnsweredOnesLeaveAtOnce) {
  for (int i = 0; i < 2; ++i) {
    const auto result =
        run(repo->inviteByPhone(QStringLiteral("p1"), kPhone, models::ProjectRole::editor));
    ASSERT_FALSE(result.error);
    EXPECT_EQ(*result.value, QStringLiteral("invited"));
    // Each wait stops 100 ms short of the delay. Counted from the first invitation, the two waits
    // add up to 2 * kSoon - 200, yet only kSoon - 100 has passed since the second one.
    advance(kSoon - 100);  // the second invitation restarts the delay
  }
  // The baseline is taken while the restarted delay is still running, so the pull due in the last
  // 100 ms isn't in it.
  const int pulls = service.count(QStringLiteral("GET"), QStringLiteral("/sync"));
  EXPECT_EQ(keysOf(service.requestsTo(QStringLiteral("POST"), QStringLiteral("/projects/p1/invite"))
                       .last()
                       .json()),
            (QStringList{QStringLiteral("phone"), QStringLiteral("role")}));
  advance(100);
  // The full delay since the second invitation has now passed, and exactly one more pull is
  // expected. Had the first deadline been kept, its pull would already be counted in the baseline.
  EXPECT_EQ(service.count(QStringLiteral("GET"), QStringLiteral("/sync")), pulls + 1);
  // This is a copy of the list, so invites[1] still names the second invitation after the first
  // has been declined and has left the table. Two invitations to the same number give two rows.
  const auto invites = *e2e::rowsOf(repo->watchInvites());
  ASSERT_EQ(invites.size(), 2u);

  const QString first = invites[0]->id;
  std::vector<Contract> contracts = {
      {"answerInvite decline",
       [first](data::ApiRepository& r) { return discard(r.answerInvite(first, false)); },
       QStringLiteral("POST"),
       QStringLiteral("/invites/") + first + QStringLiteral("/decline"),
       {},
       true,
       [this, first] { EXPECT_FALSE(find(repo->watchInvites(), first)); }},
  };
  verify(contracts);
  const auto accepted = run(repo->answerInvite(invites[1]->id, true));
  ASSERT_FALSE(accepted.error);
  // The value is an optional inside the result: accepting fills it with the id of the joined
  // project.
  EXPECT_EQ(*accepted.value, std::optional<QString>(QStringLiteral("p1")));
  EXPECT_TRUE(e2e::rowsOf(repo->watchInvites())->empty());
}

TEST_F(ProjectOpsTest, ChatOperationsFollowTheContract) {
  const auto attachment = *find(repo->watchChatAttachments(), QStringLiteral("ca1"));
  auto more = std::make_shared<std::optional<bool>>();
  // Order matters here too: the URL of ca1 is requested before m2, the message it belongs to, is
  // deleted, and the history request runs last, with m1 still the oldest message.
  std::vector<Contract> contracts = {
      {"sendChatMessage with three files",
       [](data::ApiRepository& r) {
         // The body has spaces and a newline around it to show trimming, and the second file has
         // no MIME type, so the optional case is sent as well.
         return r.sendChatMessage(
             QStringLiteral("p1"), QStringLiteral("  Вот файлы \n"),
             {models::OutgoingFile{QStringLiteral("1.txt"), "one", QStringLiteral("text/plain")},
              models::OutgoingFile{QStringLiteral("2.bin"), "two", std::nullopt},
              models::OutgoingFile{QStringLiteral("3.txt"), "three",
                                   QStringLiteral("text/plain")}});
       },
       QStringLiteral("POST"),
       QStringLiteral("/projects/p1/chat"),
       {QStringLiteral("id"), QStringLiteral("body"), QStringLiteral("uploads")},
       false,
       [this] {
         const auto slotCalls = service.requestsTo(QStringLiteral("POST"),
                                                   QStringLiteral("/projects/p1/chat/uploads"));
         // Every file first asks for its own upload slot, then its bytes go out in a PUT, and only
         // the final POST creates the message.
         ASSERT_EQ(slotCalls.size(), 3);
         // Only the first slot request is checked for keys; its file has a MIME type, so mime_type
         // is present.
         EXPECT_EQ(keysOf(slotCalls[0].json()),
                   (QStringList{QStringLiteral("file_name"), QStringLiteral("size"),
                                QStringLiteral("mime_type")}));
         const auto puts = service.requestsTo(QStringLiteral("PUT"), QStringLiteral("*"));
         ASSERT_EQ(puts.size(), 3);
         EXPECT_EQ(puts[0].body, "one");
         EXPECT_EQ(puts[2].body, "three");
         const Json sent =
             service.requestsTo(QStringLiteral("POST"), QStringLiteral("/projects/p1/chat"))
                 .last()
                 .json();
         EXPECT_EQ(sent["body"], Json("Вот файлы"));
         ASSERT_EQ(sent["uploads"].size(), 3u);
         // The message refers to its files by the last path segment of their PUT addresses, in the
         // order the files were given: uploads[0] must be the segment that received "one".
         for (int i = 0; i < 3; ++i)
           EXPECT_EQ(QString::fromStdString(sent["uploads"][i].get<std::string>()),
                     puts[i].segments.last());
         // The id in the request body is also the id of the stored row, which lets the finished
         // message be found and checked as no longer pending.
         const auto stored =
             find(repo->watchChatMessages(), QString::fromStdString(sent["id"].get<std::string>()));
         ASSERT_TRUE(stored);
         EXPECT_FALSE(stored->pending);
         // One seeded attachment plus the three just sent.
         EXPECT_EQ(e2e::rowsOf(repo->watchChatAttachments())->size(), 4u);
       }},
      {"editChatMessage",
       [](data::ApiRepository& r) {
         return r.editChatMessage(QStringLiteral("m1"), QStringLiteral(" Привет всем "));
       },
       QStringLiteral("PATCH"),
       QStringLiteral("/chat/m1"),
       {QStringLiteral("body")},
       false,
       [this] {
         EXPECT_EQ(find(repo->watchChatMessages(), QStringLiteral("m1"))->body,
                   QStringLiteral("Привет всем"));
       }},
      {"chatAttachmentUrl",
       [this, attachment](data::ApiRepository& r) {
         // The expected address is the service's origin, "/files/" and the seeded storage_path.
         return checkUrl(r.chatAttachmentUrl(attachment), service.origin() + "/files/ca1-file");
       },
       QStringLiteral("GET"),
       QStringLiteral("/chat-attachments/ca1/url"),
       {}},
      {"deleteChatMessage",
       [](data::ApiRepository& r) { return r.deleteChatMessage(QStringLiteral("m2")); },
       QStringLiteral("DELETE"),
       QStringLiteral("/chat/m2"),
       {},
       false,
       [this] {
         // A deleted message stays as a row with deletedAt set and its body and mentions emptied,
         // while its attachment disappears from the table altogether.
         const auto deleted = find(repo->watchChatMessages(), QStringLiteral("m2"));
         ASSERT_TRUE(deleted);
         EXPECT_TRUE(deleted->body.isEmpty());
         EXPECT_TRUE(deleted->mentions.isEmpty());
         EXPECT_TRUE(deleted->deletedAt);
         EXPECT_FALSE(find(repo->watchChatAttachments(), QStringLiteral("ca1")));
       }},
      {"loadOlderChatMessages",
       [more](data::ApiRepository& r) {
         return keep(r.loadOlderChatMessages(QStringLiteral("p1")), more);
       },
       QStringLiteral("GET"),
       QStringLiteral("/projects/p1/chat"),
       {},
       false,
       [this, more] {
         const auto call =
             service.requestsTo(QStringLiteral("GET"), QStringLiteral("/projects/p1/chat")).last();
         // A page is 50 messages, and the bound is the created_at of m1, the oldest message held.
         // Nothing older was seeded, so the answer is that no more remain.
         EXPECT_EQ(call.queryValue(QStringLiteral("limit")), QStringLiteral("50"));
         EXPECT_EQ(call.queryValue(QStringLiteral("before")),
                   QStringLiteral("2026-03-01T10:00:00.000Z"));
         EXPECT_EQ(*more, std::optional<bool>(false));
       }},
  };
  verify(contracts);
}

TEST_F(ProjectOpsTest, APendingMessageShowsAtOnceAndAFailedSendLeavesNoTrace) {
  // Holding the POST keeps the send unfinished, which gives the test a stretch of time in which
  // the message is still pending.
  service.holdNext(QStringLiteral("POST"), QStringLiteral("/projects/p1/chat"));
  auto sending = testing_support::start(
      repo->sendChatMessage(QStringLiteral("p1"), QStringLiteral("Жду"), {}));
  // Returns a shared pointer to the row, so it stays valid after the local list goes away; null
  // means no message is pending.
  const auto pendingOne = [this]() -> std::shared_ptr<const models::ChatMessage> {
    const auto messages =
        e2e::rowsOf(repo->watchChatMessages()).value_or(data::Rows<models::ChatMessage>{});
    for (const auto& m : messages)
      if (m->pending) return m;
    return nullptr;
  };
  // This is checked before waiting for the service to receive anything, so the row must come from
  // the repository itself and not from a server answer.
  ASSERT_TRUE(pendingOne());
  EXPECT_EQ(pendingOne()->authorId, kUser);
  // Waits until the POST has really reached the service and is held there, so the history request
  // below overlaps the send.
  ASSERT_TRUE(testing_support::pumpUntil([&] { return service.heldCount() == 1; }));
  // A page loaded meanwhile takes its bound from the server's messages only.
  ASSERT_FALSE(run(repo->loadOlderChatMessages(QStringLiteral("p1"))).error);
  EXPECT_EQ(service.requestsTo(QStringLiteral("GET"), QStringLiteral("/projects/p1/chat"))
                .last()
                .queryValue(QStringLiteral("before")),
            QStringLiteral("2026-03-01T10:00:00.000Z"));
  service.releaseHeld();
  ASSERT_TRUE(testing_support::pumpUntil([&] { return sending->done; }));
  EXPECT_FALSE(sending->error);
  // Once the send has finished, no row may keep its pending mark.
  EXPECT_FALSE(pendingOne());

  // The failure hits the slot request, the first step of sending a file, before any message is
  // posted.
  service.failNext(QStringLiteral("POST"), QStringLiteral("/projects/p1/chat/uploads"), 500);
  // Counted before the failing send, so equality afterwards shows that the temporary row was taken
  // back.
  const auto count = e2e::rowsOf(repo->watchChatMessages())->size();
  const auto failed = run(
      repo->sendChatMessage(QStringLiteral("p1"), QStringLiteral("С файлом"),
                            {models::OutgoingFile{QStringLiteral("x.txt"), "x", std::nullopt}}));
  // Asserted first because the next line dereferences the same pointer; the server's status has to
  // come through in the exception.
  ASSERT_TRUE(failed.errorAs<data::AppException>());
  EXPECT_EQ(failed.errorAs<data::AppException>()->status(), 500);
  EXPECT_EQ(e2e::rowsOf(repo->watchChatMessages())->size(), count);
  EXPECT_FALSE(pendingOne());
}

TEST_F(ProjectOpsTest, AFailedRequestLeavesTheTablesAsTheyWere) {
  // A refused delete must leave p1 visible, so the local row may not be gone for good before the
  // server agrees.
  service.failNext(QStringLiteral("DELETE"), QStringLiteral("/rows/projects/p1"), 403);
  EXPECT_TRUE(run(repo->deleteProject(QStringLiteral("p1"))).errorAs<data::AppException>());
  EXPECT_TRUE(find(repo->watchProjects(), QStringLiteral("p1")));
  // With no connection there is no status to report, so the error is a NetworkException, unlike
  // the AppException for the 403 above.
  service.offline = true;
  const auto offline = run(repo->editChatMessage(QStringLiteral("m1"), QStringLiteral("x")));
  ASSERT_TRUE(offline.errorAs<data::NetworkException>());
  // The edit didn't reach the server, so the message still shows its seeded text.
  EXPECT_EQ(find(repo->watchChatMessages(), QStringLiteral("m1"))->body, QStringLiteral("Привет"));
}

}  // namespace
}  // namespace ops_test
