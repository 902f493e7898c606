// Chat read marks: the baseline of a first start, marks that only move
// forward, what counts as unread, and no keys without a signed-in user.
#include "harness.h"
#include "rows.h"
#include "state/chat_read_notifier.h"
#include "state/derived_providers.h"
#include "support/printers.h"

#include <gtest/gtest.h>

namespace state::testing {
namespace {

// The inherited constructors let a test choose the user, or none, and pass in a store that is
// already filled.
struct ChatHarness : Harness {
  using Harness::Harness;
  ChatReadNotifier& marks() { return container->notifier(chatReadProvider); }
  int unread(const char* project) { return read(unreadChatProvider(QString::fromLatin1(project))); }
};

// The baseline is the time of the first start, 09:00 here. A project without a mark of its own is
// measured against it, so the 08:00 message counts as read and the 10:00 ones as unread.
TEST(ChatRead, AFirstStartCountsEverythingAsReadAndLaterMessagesAsUnread) {
  ChatHarness h;  // now is 09:00
  EXPECT_EQ(h.unread("p1"), 0);
  h.repo().chatMessages.add(rows({message("old", "p1", "u2", at(8))}));
  EXPECT_EQ(h.unread("p1"), 0);
  EXPECT_EQ(h.prefs->getString("chat.read.u1.baseline"),
            QStringLiteral("2026-03-10T09:00:00.000Z"));

  // Each add publishes the whole table, so "old" has to be listed again to stay in it.
  h.repo().chatMessages.add(
      rows({message("old", "p1", "u2", at(8)), message("new", "p1", "u2", at(10)),
            message("other", "p2", "u2", at(10))}));
  EXPECT_EQ(h.unread("p1"), 1);
  EXPECT_EQ(h.unread("p2"), 1);
  EXPECT_EQ(h.unread("p3"), 0);  // a project without messages

  // A later start keeps the stored baseline.
  h.clock->advance(3 * 3600 * 1000);
  // The second harness shares the preferences but starts at its own time. What matters is that the
  // baseline is loaded and not taken anew: the 10:00 message is unread only against a mark earlier
  // than 10:00.
  ChatHarness again(QStringLiteral("u1"), h.prefs);
  again.repo().chatMessages.add(rows({message("new", "p1", "u2", at(10))}));
  EXPECT_EQ(again.unread("p1"), 1);
}

TEST(ChatRead, TheWalkSkipsOwnAndDeletedMessagesAndStopsAtTheMark) {
  ChatHarness h;
  // This message is from another user and later than the baseline, so deletedAt is the only reason
  // it is not counted.
  auto deleted = message("deleted", "p1", "u2", at(12));
  deleted.deletedAt = at(13);
  h.repo().chatMessages.add(
      rows({message("m10", "p1", "u2", at(10)), message("m11", "p1", "u2", at(11)),
            message("own", "p1", "u1", at(11, 30)), deleted, message("m13", "p1", "u2", at(13))}));
  EXPECT_EQ(h.unread("p1"), 3);      // m10, m11, m13
  // A mark includes its own instant: m10 and m11 become read, and only m13 is left.
  h.marks().markRead("p1", at(11));  // exactly m11's time: read
  EXPECT_EQ(h.unread("p1"), 1);
  EXPECT_EQ(h.prefs->getString("chat.read.u1.p.p1"), QStringLiteral("2026-03-10T11:00:00.000Z"));
}

TEST(ChatRead, AMarkNeverMovesBack) {
  ChatHarness h;
  h.marks().markRead("p1", at(12));
  // The count is taken after the first mark, so the three calls below must write nothing: one is
  // earlier, one is equal, and one lies before the 09:00 baseline.
  const int writes = h.prefs->writeCount();
  h.marks().markRead("p1", at(11));
  h.marks().markRead("p1", at(12));
  h.marks().markRead("p2", at(8));  // before the baseline
  EXPECT_EQ(h.prefs->writeCount(), writes);
  EXPECT_EQ(h.read(chatReadProvider).readUntil("p1"), at(12));
  EXPECT_EQ(h.read(chatReadProvider).readUntil("p2"), at(9));
}

// p1's 08:00 mark is still loaded, which is why two marks are counted, but readUntil gives the
// later baseline. The unreadable p3 mark is dropped, and p3 falls back to 09:00.
TEST(ChatRead, StoredMarksOlderThanTheBaselineOrUnreadableAreIgnored) {
  auto store = std::make_shared<platform::MemoryPreferencesStore>();
  store->setString("chat.read.u1.baseline", "2026-03-10T09:00:00Z");
  store->setString("chat.read.u1.p.p1", "2026-03-10T08:00:00Z");
  store->setString("chat.read.u1.p.p2", "2026-03-10T12:00:00Z");
  store->setString("chat.read.u1.p.p3", "yesterday");
  store->setString("chat.read.u2.p.p4", "2026-03-10T12:00:00Z");
  ChatHarness h(QStringLiteral("u1"), store);
  const ChatReadState& state = h.read(chatReadProvider);
  EXPECT_EQ(state.readUntil("p1"), at(9));
  EXPECT_EQ(state.readUntil("p2"), at(12));
  EXPECT_EQ(state.readUntil("p3"), at(9));
  EXPECT_EQ(state.marks.size(), 2u);  // p1, p2; u2's mark is not ours
}

// With no user there is no key to write under, so markRead has no effect on state or preferences,
// and not even a baseline is saved.
TEST(ChatRead, WithoutAUserNothingIsReadOrWritten) {
  ChatHarness h(std::nullopt);
  EXPECT_TRUE(h.read(chatReadProvider).marks.empty());
  h.marks().markRead("p1", at(12));
  EXPECT_TRUE(h.read(chatReadProvider).marks.empty());
  EXPECT_TRUE(h.prefs->keys("chat.read.").isEmpty());

  // Signing in reads that user's marks.
  h.prefs->setString("chat.read.u2.p.p1", "2026-03-10T12:00:00Z");
  // The mark is stored before signing in, so the state built for u2 finds it. No baseline exists
  // for u2 yet, so one is written then.
  h.auth->signIn(QStringLiteral("u2"));
  EXPECT_EQ(h.read(chatReadProvider).readUntil("p1"), at(12));
  EXPECT_TRUE(h.prefs->getString("chat.read.u2.baseline").has_value());
}

}  // namespace
}  // namespace state::testing
