// The home shell's mention notifications over the server repository and the
// service's test double: messages that reach the table without being news
// (a page of older messages, the history that arrives after a start
// offline) raise nothing, a message written since does.
#include "../../e2e/sync_container.h"
#include "../../e2e/sync_harness.h"
#include "features/home/home_background.h"
#include "platform/notifications/recording_notification_backend.h"
#include "services/notification_service.h"
#include "services/reminders.h"
#include "state/root_providers.h"
#include "state/table_providers.h"

#include <gtest/gtest.h>

namespace home_mentions_test {
namespace {

using e2e::kUser;
using platform::RecordingNotificationBackend;

class MentionsOverHttp : public e2e::SyncTest {
 protected:
  void SetUp() override {
    e2e::SyncTest::SetUp();
    if (HasFatalFailure()) return;
    filesInMemory = true;  // no snapshot: a start offline has nothing to show
    seed(QStringLiteral("profiles"),
         {{"id", kUser.toStdString()}, {"display_name", "Иван"}, {"nickname", "ivan"}});
    seed(QStringLiteral("profiles"), {{"id", "user-2"}, {"display_name", "Анна"}});
    seed(QStringLiteral("projects"), {{"id", "P"}, {"owner_id", "user-2"}, {"name", "Ремонт"}});
    seed(QStringLiteral("members"),
         {{"project_id", "P"}, {"user_id", kUser.toStdString()}, {"role", "editor"}});
    seed(QStringLiteral("members"),
         {{"project_id", "P"}, {"user_id", "user-2"}, {"role", "owner"}});
  }

  void TearDown() override {
    work.reset();
    container.reset();
    e2e::SyncTest::TearDown();
  }

  // The shell's background work for the signed-in user, as a new shell starts it.
  void startShell() {
    auto recording = std::make_unique<RecordingNotificationBackend>(&time);
    backend = recording.get();
    services::NotificationService::Options options;
    options.systemZoneId = [] { return QByteArray("UTC"); };
    auto notifications =
        std::make_shared<services::NotificationService>(std::move(recording), time, options);
    container = e2e::containerOver(
        *repo, time, timers, {state::notificationServiceProvider.overrideWithValue(notifications)});
    work = std::make_unique<features::HomeBackgroundWork>(*container, nullptr);
    settle();
  }

  // A message of Анна that mentions the user (mentions given, and written
  // in the body, so the service's own reading of the body agrees).
  void mention(const char* id, const char* createdAt) {
    seed(QStringLiteral("chat_messages"), {{"id", id},
                                           {"project_id", "P"},
                                           {"author_id", "user-2"},
                                           {"body", "@ivan глянь"},
                                           {"mentions", {kUser.toStdString()}},
                                           {"created_at", createdAt}});
  }

  std::vector<platform::Notification> shown() const {
    std::vector<platform::Notification> out;
    for (const auto& call : backend->calls()) {
      if (call.kind == RecordingNotificationBackend::Call::show) out.push_back(call.notification);
    }
    return out;
  }

  std::size_t chatRows() const {
    return e2e::rowsOf(repo->watchChatMessages())
        .value_or(data::Rows<models::ChatMessage>{})
        .size();
  }

  // A message written after the shell started, delivered by the next poll.
  void expectNewMentionNotifies(std::size_t before) {
    mention("fresh", "2026-03-02T09:30:00.000Z");
    advance(data::ApiRepository::kPollMs);
    const std::vector<platform::Notification> calls = shown();
    ASSERT_EQ(calls.size(), before + 1);
    EXPECT_EQ(calls.back().id, services::reminderId(u"fresh"));
    EXPECT_EQ(calls.back().title, QStringLiteral("Анна в «Ремонт»"));
    EXPECT_EQ(calls.back().payload, QStringLiteral("chat:P"));
  }

  std::unique_ptr<platform::ProviderContainer> container;
  std::unique_ptr<features::HomeBackgroundWork> work;
  RecordingNotificationBackend* backend = nullptr;
};

TEST_F(MentionsOverHttp, APageOfOlderMessagesRaisesNothing) {
  mention("recent", "2026-03-01T18:00:00.000Z");
  open();
  startShell();
  ASSERT_EQ(chatRows(), 1u);
  // Older messages the table never held: a month old, each mentioning the user.
  mention("old-1", "2026-02-01T10:00:00.000Z");
  mention("old-2", "2026-02-02T10:00:00.000Z");
  const auto page = run(repo->loadOlderChatMessages(QStringLiteral("P")));
  ASSERT_TRUE(page.done && !page.error);
  settle();
  ASSERT_EQ(chatRows(), 3u);
  EXPECT_TRUE(shown().empty());
  expectNewMentionNotifies(0);
}

TEST_F(MentionsOverHttp, TheHistoryAfterAStartOfflineRaisesNothing) {
  for (const char* id : {"jan-1", "jan-2", "jan-3"}) mention(id, "2026-01-20T10:00:00.000Z");
  service.offline = true;
  open();
  startShell();
  // The failed pass ends the loading with an empty list.
  ASSERT_TRUE(e2e::rowsOf(repo->watchChatMessages()).has_value());
  ASSERT_EQ(chatRows(), 0u);
  service.offline = false;
  advance(data::ApiRepository::kPollMs);
  ASSERT_EQ(chatRows(), 3u);
  EXPECT_TRUE(shown().empty());
  expectNewMentionNotifies(0);
}

}  // namespace
}  // namespace home_mentions_test
