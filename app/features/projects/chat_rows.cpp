/*
 * Turns one project's chat records into display rows and serves them to the list. When a watched
 * source changes, the provider's body runs again and derives the whole state afresh, with
 * buildChatRows deciding days, groups and ownership in one pass. ChatRowModel::setRows takes such
 * rows, puts an empty history row in front and passes on only the differences by message id. Model
 * row 0 therefore never has a message, and code that reads a row's message must check for that or
 * start at row 1.
 */
#include "features/projects/chat_rows.h"

#include "core/dates.h"
#include "core/local_zone.h"
#include "l10n/l10n.h"
#include "models/note.h"
#include "state/session_providers.h"
#include "state/table_providers.h"

namespace features::projects {

const platform::Family<QString, ChatRowsState> chatRowsProvider =
    platform::family<QString, ChatRowsState>(
        QStringLiteral("chatRowsProvider"), [](platform::Ref& ref, const QString& projectId) {
          ChatRowsState state;
          state.messages = ref.watch(state::projectChatProvider(projectId));
          const auto& files = ref.watch(state::chatFilesByMessageProvider);
          const auto& profiles = ref.watch(state::profilesByIdProvider);
          const auto& user = ref.watch(state::userIdProvider);
          // Until the user's id has a value myId stays empty, so no row counts as mine or as
          // mentioning me.
          state.myId = user.hasValue() ? *user.value() : std::nullopt;
          state.canManage = ref.watch(state::canManageProjectProvider(projectId));
          for (const auto& m : ref.watch(state::membersProvider).valueOrEmpty()) {
            if (m->projectId != projectId) continue;
            // The id is kept even when the member's profile is missing; only the nickname then
            // drops out, and with it the highlighting of that mention.
            state.memberIds.insert(m->userId);
            const auto profile = profiles.value(m->userId);
            if (profile && profile->nickname) state.nicknames.insert(profile->nickname->toLower());
          }
          for (const auto& t : ref.watch(state::tasksProvider).valueOrEmpty()) {
            state.taskIds.insert(t->id);
          }
          state.rows = buildChatRows({state.messages, files, profiles, state.myId});
          return state;
        });

bool isChatPicture(const models::ChatAttachment& attachment) {
  QString type = attachment.mimeType.value_or(QString());
  // An attachment with no type of its own and a name that gives none ends up with an empty type
  // and is listed as a file.
  if (type.isEmpty()) type = models::mimeForFileName(attachment.fileName).value_or(QString());
  type = type.toLower();
  return type.startsWith(QLatin1String("image/")) && !type.endsWith(QLatin1String("heic"));
}

SplitAttachments splitAttachments(const data::Rows<models::ChatAttachment>& attachments) {
  SplitAttachments split;
  for (const auto& a : attachments) (isChatPicture(*a) ? split.pictures : split.files).push_back(a);
  return split;
}

std::vector<MentionSpan> mentionSpans(const QString& body, const QSet<QString>& nicknames) {
  std::vector<MentionSpan> spans;
  if (nicknames.isEmpty() || !body.contains(u'@')) return spans;
  auto it = models::mentionPattern().globalMatch(body);
  while (it.hasNext()) {
    const QRegularExpressionMatch match = it.next();
    if (!nicknames.contains(match.captured(1).toLower())) continue;
    // From the "@" to the nickname's end (the pattern may start before the "@").
    const qsizetype end = match.capturedEnd(1);
    // Group 1 is the nickname without its "@", hence the step back by one. In "hi @Anna" the group
    // covers 4 to 8, so the span starts at 3 and is 5 long.
    const qsizetype at = match.capturedStart(1) - 1;
    spans.push_back({at, end - at});
  }
  return spans;
}

QDate localDate(const QDateTime& t) {
  return core::LocalZone::current()->dateOf(t.toMSecsSinceEpoch());
}

// Both instants become local dates before they are compared. Yesterday is tested before the year,
// so on 1 January the 31st of December still reads "Вчера"; on 2 January it gets the long date.
QString dayHeaderText(const QDateTime& date, const QDateTime& now) {
  const QDate day = localDate(date);
  const QDate today = localDate(now);
  if (day == today) return l10n::tr("Сегодня");
  // The calendar day before, not 24 hours back: days of 23 and 25 hours exist.
  if (day == today.addDays(-1)) return l10n::tr("Вчера");
  const QDateTime local = core::LocalZone::current()->toLocal(date);
  if (day.year() == today.year()) {
    return core::dateFormat(l10n::isEnglish() ? QStringLiteral("MMMM d") : QStringLiteral("d MMMM"))
        .format(local);
  }
  return core::fmtLongDate(local);
}

std::vector<ChatRow> buildChatRows(const ChatRowsInput& input) {
  const auto& messages = input.messages;
  std::vector<ChatRow> rows;
  rows.reserve(messages.size());
  // Taken once, so that all rows of a pass get their day from the same zone.
  const std::shared_ptr<const core::LocalZone> zone = core::LocalZone::current();
  // Oldest first: walk the newest-first list backwards.
  QDate olderDay;
  const models::ChatMessage* older = nullptr;
  for (auto it = messages.rbegin(); it != messages.rend(); ++it) {
    const auto& m = *it;
    ChatRow row;
    row.message = m;
    const QDate day = zone->dateOf(m->createdAt.toMSecsSinceEpoch());
    // The first row always opens a day and so a group, which also keeps the next expression from
    // reading a null older.
    row.newDay = !older || day != olderDay;
    // The gap is measured from the neighbour, not from the group's start: one author's messages at
    // 10:00, 10:04 and 10:08 form a single group.
    row.newGroup = row.newDay || older->authorId != m->authorId ||
                   older->createdAt.secsTo(m->createdAt) > kGroupGapSeconds;
    row.mine = input.myId && m->authorId == *input.myId;
    row.mentionsMe = input.myId && m->mentions.contains(*input.myId);
    row.author = input.profiles.value(m->authorId);
    const bool deleted = m->deletedAt.has_value();
    // A deleted assignment loses its notice card and becomes an ordinary message row.
    row.kind = m->kind == models::ChatMessageKind::taskAssigned && !deleted
                   ? ChatRow::Kind::notice
                   : ChatRow::Kind::message;
    row.showAuthor = row.newGroup && !row.mine;
    row.hasMenu = !deleted && !m->pending;
    // A deleted message gets no attachments but keeps its row, and still serves as the older
    // neighbour for the next one.
    if (!deleted) {
      const auto files = input.files.constFind(m->id);
      if (files != input.files.constEnd()) row.attachments = *files;
    }
    rows.push_back(std::move(row));
    older = m.get();
    olderDay = day;
  }
  return rows;
}

// Row 0 exists from the start, so messageCount is 0 rather than -1 and setReading can address it
// before any messages arrive.
ChatRowModel::ChatRowModel(QObject* parent) : RowListModel(parent) {
  RowListModel::setRows(std::vector<ChatRow>(1));  // the history row
}

void ChatRowModel::setRows(std::vector<ChatRow> messageRows) {
  std::vector<ChatRow> next;
  next.reserve(messageRows.size() + 1);
  next.emplace_back();  // the history row, keyed by no message
  for (ChatRow& row : messageRows) next.push_back(std::move(row));
  updateRows(
      std::move(next), [](const ChatRow& r) { return r.message ? r.message->id : QString(); },
      [](const ChatRow& held, const ChatRow& fresh) { return held == fresh; });
  rowById_.clear();
  rowById_.reserve(qsizetype(rows().size()));
  // Starts at 1 because row 0 has no message to read. The stored numbers are model rows, already
  // shifted by the history row.
  for (std::size_t i = 1; i < rows().size(); ++i) rowById_.insert(rows()[i].message->id, int(i));
}

int ChatRowModel::rowOf(const QString& messageId) const { return rowById_.value(messageId, -1); }

// An unknown id is ignored. No roles are named in the signal, which in Qt means that all of them
// may have changed.
void ChatRowModel::touch(const QString& messageId) {
  const int r = rowOf(messageId);
  if (r < 0) return;
  const QModelIndex i = index(r);
  emit dataChanged(i, i);
}

void ChatRowModel::setReading(bool historyButton, QDateTime now) {
  // Stored before the early return, so later descriptions use the new time even when the button's
  // state stays the same.
  now_ = std::move(now);
  if (historyButton == historyButton_) return;
  historyButton_ = historyButton;
  const QModelIndex top = index(0);
  emit dataChanged(top, top);
}

QVariant ChatRowModel::rowData(int i, int role) const {
  const ChatRow& r = rows()[std::size_t(i)];
  switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
      // The history row is an item only while it is the button.
      if (!r.message) return historyButton_ ? l10n::tr("Показать более ранние") : QString();
      return chatRowName(r);
    case Qt::AccessibleDescriptionRole:
      return r.message ? chatRowDescription(r, now_) : QString();
    default:
      return {};
  }
}

QString chatRowName(const ChatRow& row) {
  if (!row.message) return {};
  const models::ChatMessage& m = *row.message;
  if (m.deletedAt) return l10n::tr("Сообщение удалено");
  // A body of only spaces counts as no text and gives way to the file names; otherwise the body is
  // returned untrimmed.
  if (!m.body.trimmed().isEmpty()) return m.body;
  QStringList files;
  for (const auto& a : row.attachments) files << a->fileName;
  return files.join(QStringLiteral(", "));
}

QString chatRowDescription(const ChatRow& row, const QDateTime& now) {
  if (!row.message) return {};
  const models::ChatMessage& m = *row.message;
  QStringList parts;
  if (row.newDay) parts << dayHeaderText(m.createdAt, now);
  if (row.mine) {
    parts << l10n::tr("Вы");
  } else {
    parts << (row.author ? row.author->label() : l10n::tr("Бывший участник"));
  }
  const QString time = core::fmtTime(core::LocalZone::current()->toLocal(m.createdAt));
  parts << (m.editedAt && !m.deletedAt ? l10n::tr("изменено · ") + time : time);
  if (m.pending) parts << l10n::tr("Отправляется");
  // The count is added only beside a text, since without one chatRowName already reads out the
  // file names.
  if (!m.deletedAt && !row.attachments.empty() && !m.body.trimmed().isEmpty()) {
    parts << l10n::tr("Файлы: {n}", {{"n", int(row.attachments.size())}});
  }
  if (row.mentionsMe) parts << l10n::tr("Упоминает вас");
  return parts.join(QStringLiteral(" · "));
}

}  // namespace features::projects
