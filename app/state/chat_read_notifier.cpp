/*
 * Loads the chat read marks of the current user, moves them forward and counts unread messages
 * against them. The notifier's build fills the state from the preferences store, and markRead
 * changes the state first and the store after it. The unread count watches both that state and the
 * project's messages, so a moved mark or a new message leads to a new count.
 */
#include "state/chat_read_notifier.h"

#include "platform/preferences_store.h"
#include "state/derived_providers.h"
#include "state/root_providers.h"
#include "state/session_providers.h"

namespace state {

namespace {

QString prefixFor(const QString& userId) { return QStringLiteral("chat.read.") + userId; }

// Missing and unparsable text give the same empty result, so build replaces a damaged baseline
// with the current time and skips a damaged mark.
std::optional<QDateTime> readTime(const std::optional<QString>& text) {
  if (!text) return std::nullopt;
  QDateTime time = QDateTime::fromString(*text, Qt::ISODateWithMs);
  if (!time.isValid()) return std::nullopt;
  return time.toUTC();
}

QString writeTime(const QDateTime& time) { return time.toUTC().toString(Qt::ISODateWithMs); }

}  // namespace

QDateTime ChatReadState::readUntil(const QString& projectId) const {
  const auto it = marks.find(projectId);
  if (it != marks.end() && it->second > baseline) return it->second;
  return baseline;
}

ChatReadState ChatReadNotifier::build(platform::Ref& ref) {
  prefs_ = ref.watch(prefsProvider);
  userId_ = currentUserId(ref);
  const QDateTime now = ref.read(clockProvider)->now().toUTC();
  ChatReadState state;
  state.baseline = now;
  // Without a user there is no key to read or write: nothing counts as unread.
  if (!userId_ || !prefs_) return state;

  const QString prefix = prefixFor(*userId_);
  const QString baselineKey = prefix + QStringLiteral(".baseline");
  if (auto stored = readTime(prefs_->getString(baselineKey))) {
    state.baseline = *stored;
  } else {
    // A first start for this user: every existing message counts as read.
    prefs_->setString(baselineKey, writeTime(now));
  }
  // The part after this prefix is the project id: for user u1, the key "chat.read.u1.p.42" becomes
  // the mark of project "42".
  const QString markPrefix = prefix + QStringLiteral(".p.");
  for (const QString& key : prefs_->keys(markPrefix)) {
    if (auto mark = readTime(prefs_->getString(key))) {
      state.marks[key.mid(markPrefix.size())] = *mark;
    }
  }
  return state;
}

void ChatReadNotifier::markRead(const QString& projectId, const QDateTime& at) {
  if (!userId_ || !at.isValid()) return;
  // An equal or earlier time stops here, so a late call for an older message cannot bring read
  // messages back as unread.
  if (at <= state().readUntil(projectId)) return;
  ChatReadState next = state();
  next.marks[projectId] = at.toUTC();
  setState(std::move(next));
  if (prefs_)
    prefs_->setString(prefixFor(*userId_) + QStringLiteral(".p.") + projectId, writeTime(at));
}

const platform::NotifierProvider<ChatReadNotifier> chatReadProvider =
    platform::notifierProvider<ChatReadNotifier>(QStringLiteral("chatReadProvider"));

const platform::Family<QString, int> unreadChatProvider = platform::family<QString, int>(
    QStringLiteral("unreadChatProvider"), [](platform::Ref& ref, const QString& projectId) {
      const std::optional<QString> userId = currentUserId(ref);
      const QDateTime until = ref.watch(chatReadProvider).readUntil(projectId);
      int unread = 0;
      // Newest first: the walk ends at the first message the mark covers.
      for (const auto& message : ref.watch(projectChatProvider(projectId))) {
        // Stopping early relies on the order projectChatProvider gives. With the mark at 10:00 and
        // messages at 10:05, 10:02, 10:00 and 09:50, the first two count and the third ends the
        // walk.
        if (message->createdAt <= until) break;
        if (message->deletedAt || (userId && message->authorId == *userId)) continue;
        ++unread;
      }
      return unread;
    });

}  // namespace state
