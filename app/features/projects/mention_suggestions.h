#pragma once
// The @-mention suggestions over the chat's composer: which members a query
// matches, and the panel that lists them (the avatar, then the nickname over
// the name), as tall as its rows.

#include "models/profile.h"
#include "state/derived_providers.h"

#include <QListWidget>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

namespace features::projects {

inline constexpr int kChatSuggestions = 6;

// The members other than me with a nickname that starts with the query or a
// display name that contains it (case aside), by nickname, at most six.
std::vector<std::shared_ptr<const models::Profile>> mentionMatches(
    const QString& query, const QSet<QString>& memberIds,
    const state::ById<models::Profile>& profiles, const std::optional<QString>& myId);

class MentionSuggestions final : public QListWidget {
  Q_OBJECT

 public:
  explicit MentionSuggestions(QWidget* parent = nullptr);

  // Lists the profiles, hidden when there are none; nothing is redrawn when
  // the nicknames are those shown.
  void setMatches(const std::vector<std::shared_ptr<const models::Profile>>& matches);
  // The nicknames shown, in order.
  const QStringList& nicknames() const { return nicknames_; }

 signals:
  void chosen(const QString& nickname);

 private:
  QStringList nicknames_;
};

}  // namespace features::projects
