#pragma once
// What the chat list shows, worked out once per change of its sources: one
// row per message, oldest first, each knowing whether it opens a day or a
// group, whether it is mine or mentions me, and which attachments it
// carries; above them one row for older history. chatRowsProvider combines
// the chat's sources into the one value the view watches. Painting reads
// only these rows (see chat_delegate.h), never a provider.

#include "data/app_repository.h"
#include "models/chat.h"
#include "models/profile.h"
#include "platform/providers.h"
#include "state/derived_providers.h"
#include "widgets/row_list_model.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QSet>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace features::projects {

// Later than this after the older neighbour starts a new group (exactly 300 s still groups).
inline constexpr qint64 kGroupGapSeconds = 300;
// The older-history button needs at least this many messages in the list.
inline constexpr std::size_t kHistoryMinimum = 100;

// A picture when the type (its own, else the name's) is image/* and not HEIC.
bool isChatPicture(const models::ChatAttachment& attachment);

struct SplitAttachments {
  data::Rows<models::ChatAttachment> pictures;
  data::Rows<models::ChatAttachment> files;
};
// Pictures and files, each in the attachments' order.
SplitAttachments splitAttachments(const data::Rows<models::ChatAttachment>& attachments);

// "@nick" in the body where nick, lower-cased, is in nicknames (lower-cased).
struct MentionSpan {
  qsizetype start = 0;
  qsizetype length = 0;
  friend bool operator==(const MentionSpan&, const MentionSpan&) = default;
};
std::vector<MentionSpan> mentionSpans(const QString& body, const QSet<QString>& nicknames);

// The instant's calendar date in the process's local zone.
QDate localDate(const QDateTime& t);
// "Сегодня", "Вчера" (the calendar day before today), the day and month in
// the current year, else the long date.
QString dayHeaderText(const QDateTime& date, const QDateTime& now);

struct ChatRow {
  enum class Kind { history, message, notice };
  Kind kind = Kind::history;
  std::shared_ptr<const models::ChatMessage> message;
  std::shared_ptr<const models::Profile> author;  // null: unknown or former member
  data::Rows<models::ChatAttachment> attachments;
  bool newDay = false;
  bool newGroup = false;
  bool mine = false;
  bool mentionsMe = false;
  bool showAuthor = false;  // a new group of someone else
  bool hasMenu = false;     // neither deleted nor pending

  // The same records (a changed one is a new one) and the same marks.
  friend bool operator==(const ChatRow&, const ChatRow&) = default;
};

struct ChatRowsInput {
  const data::Rows<models::ChatMessage>& messages;  // newest first
  const QHash<QString, data::Rows<models::ChatAttachment>>& files;
  const state::ById<models::Profile>& profiles;
  std::optional<QString> myId;
};
// The message rows, oldest first (no history row).
std::vector<ChatRow> buildChatRows(const ChatRowsInput& input);

// What the chat of one project shows, from its sources: the project's
// messages, the attachments, the profiles, who I am, my role, the members
// and the live tasks.
struct ChatRowsState {
  data::Rows<models::ChatMessage> messages;  // newest first
  std::vector<ChatRow> rows;                 // oldest first, no history row
  std::optional<QString> myId;
  bool canManage = false;
  QSet<QString> memberIds;
  QSet<QString> nicknames;  // the members', lower-cased
  QSet<QString> taskIds;    // the live tasks a notice may open
};
// Keyed by the project's id.
extern const platform::Family<QString, ChatRowsState> chatRowsProvider;

// What a reader hears of a row, as it is painted: the message's text (the
// files' names where it has none), and after it the day it opens, the
// author, the time and whether it was edited, is still being sent or
// mentions me. Empty for the history row (the list says that one).
QString chatRowName(const ChatRow& row);
QString chatRowDescription(const ChatRow& row, const QDateTime& now);

// The rows as the list shows them: the history row on top, then the messages.
// New rows tell the list only what changed, by message, so the row the
// keyboard is on stays current and unchanged rows keep their layout.
class ChatRowModel final : public widgets::RowListModel<ChatRow> {
  Q_OBJECT

 public:
  explicit ChatRowModel(QObject* parent = nullptr);

  void setRows(std::vector<ChatRow> messageRows);
  // What the rows say to assistive tools: whether the history row is the
  // older-history button, and the time "Сегодня" is told from.
  void setReading(bool historyButton, QDateTime now);
  const ChatRow& row(int index) const { return rows()[std::size_t(index)]; }
  int messageCount() const { return int(rows().size()) - 1; }
  // The row of the message, or -1.
  int rowOf(const QString& messageId) const;
  // The row's change (a picture loaded): painted and measured again.
  void touch(const QString& messageId);

 protected:
  QVariant rowData(int i, int role) const override;

 private:
  QHash<QString, int> rowById_;
  bool historyButton_ = false;
  QDateTime now_;
};

}  // namespace features::projects
