#pragma once
// Chat read marks of this device, per signed-in user: a baseline (the moment
// marks started here; everything before it counts as read) and one mark per
// project that only ever moves forward. Kept in the preferences store under
// "chat.read.<user>.baseline" and "chat.read.<user>.p.<project>"; nothing is
// read or written while nobody is signed in.

#include "platform/providers.h"

#include <QDateTime>
#include <QString>

#include <map>
#include <memory>
#include <optional>

namespace platform {
class PreferencesStore;
}

namespace state {

struct ChatReadState {
  QDateTime baseline;                  // UTC
  std::map<QString, QDateTime> marks;  // project id -> mark

  // The project's mark when it is after the baseline, else the baseline.
  QDateTime readUntil(const QString& projectId) const;

  friend bool operator==(const ChatReadState&, const ChatReadState&) = default;
};

class ChatReadNotifier final : public platform::Notifier<ChatReadState> {
 public:
  ChatReadState build(platform::Ref& ref) override;
  // Moves the project's mark to `at` when that is later than readUntil.
  void markRead(const QString& projectId, const QDateTime& at);

 private:
  std::shared_ptr<platform::PreferencesStore> prefs_;
  std::optional<QString> userId_;
};

extern const platform::NotifierProvider<ChatReadNotifier> chatReadProvider;

// Messages of others, not deleted, created after the project's read mark.
extern const platform::Family<QString, int> unreadChatProvider;

}  // namespace state
