// The sync pass: pull the server's changes since the last cursor, send the
// outbox, and repeat while something was sent; with the deletion rules an
// answer can trigger.

#include "data/api_repository.h"

#include <QDebug>

#include <simdjson.h>

#include <algorithm>

namespace data {

namespace {

const std::string kEmptyList = "[]";

void logSyncFailure(const std::exception& error) {
  qWarning().noquote() << QStringLiteral("Синхронизация: ") + QString::fromUtf8(error.what());
}

using simdjson::dom::element_type;

QString qtext(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// A row id as the answer gives it: a text, or a number's text form.
std::optional<QString> idText(const Row& value) {
  switch (value.type()) {
    case element_type::STRING:
      return qtext(std::string_view(value));
    case element_type::INT64:
    case element_type::UINT64:
    case element_type::DOUBLE:
      return QString::fromStdString(detail::rowText(value));
    default:
      return std::nullopt;
  }
}

bool member(const Row& object, const char* key, Row& out) {
  return object.at_key(key).get(out) == simdjson::SUCCESS;
}

// The answer's list of rows under a name, when it has one.
std::optional<Row> listOf(const Row& answer, const QString& name) {
  Row rows;
  if (!member(answer, name.toStdString().c_str(), rows) || !rows.is_array()) return std::nullopt;
  return rows;
}

// Whether a server row already has every field an update sets.
bool holdsChange(const Json& row, const OutboxOp& op) {
  if (op.kind != OpKind::Update || op.data.empty()) return false;
  static const Json null = nullptr;
  for (const auto& [key, value] : op.data.items()) {
    auto found = row.find(key);
    if (!sameValue(found == row.end() ? null : *found, value)) return false;
  }
  return true;
}

void addTouched(std::vector<TableCacheBase*>& touched, TableCacheBase* table) {
  if (std::find(touched.begin(), touched.end(), table) == touched.end()) touched.push_back(table);
}

}  // namespace

QCoro::Task<void> ApiRepository::refresh() {
  if (disposed_) return detail::completed();
  // A call during a pass makes that pass fetch once more, so what changed
  // meanwhile is not missed.
  if (passFlight_.inFlight()) passAgain_ = true;
  std::function<QCoro::Task<void>()> pass = [this] { return runPass(); };
  return passFlight_.run(std::move(pass));
}

QCoro::Task<void> ApiRepository::runPass() {
  auto alive = lifetime_.watch();
  Running running(this);
  do {
    passAgain_ = false;
    bool offline = false;
    try {
      QCoro::Task<void> pulling = pull();
      co_await std::move(pulling);
      if (!alive || disposed_) co_return;
      // What was sent comes back with the server's stamps in the next pull.
      QCoro::Task<bool> sending = drain();
      if (co_await std::move(sending)) passAgain_ = true;
    } catch (const NetworkException& error) {
      logSyncFailure(error);
      offline = true;
    } catch (const std::exception& error) {
      logSyncFailure(error);
    }
    if (!alive) co_return;
    // Screens waiting for data get what is there instead of waiting on.
    if (offline && !disposed_) showEmptyIfNothing();
  } while (passAgain_ && !disposed_);
}

QCoro::Task<void> ApiRepository::pull() {
  auto alive = lifetime_.watch();
  Query query;
  if (cursor_) query.emplace_back(QStringLiteral("since"), *cursor_);
  const quint64 refusals = refusals_;
  QCoro::Task<QByteArray> request = client_.getBody(QStringLiteral("/sync"), std::move(query));
  const QByteArray answer = co_await std::move(request);
  if (!alive || disposed_) co_return;
  applySyncAnswer(answer);
  // A change refused while this answer was on its way cleared the cursor so
  // that the server's row comes back; this answer's cursor would skip it.
  if (refusals != refusals_) cursor_.reset();
}

void ApiRepository::applySyncAnswer(const Json& answer) {
  applySyncAnswer(QByteArray::fromStdString(answer.dump()));
}

void ApiRepository::applySyncAnswer(const QByteArray& body) {
  simdjson::dom::parser parser;
  Row answer;
  std::string reread;
  bool readable =
      parser.parse(body.constData(), static_cast<std::size_t>(body.size())).get(answer) ==
      simdjson::SUCCESS;
  if (!readable) {
    // What simdjson refuses but the JSON reader takes (integers beyond 64
    // bits) goes through the JSON reader once; anything else is no answer.
    const Json parsed = Json::parse(body.cbegin(), body.cend(), nullptr, false);
    if (!parsed.is_discarded()) {
      reread = parsed.dump();
      readable = parser.parse(reread).get(answer) == simdjson::SUCCESS;
    }
  }
  if (!readable || !answer.is_object())
    throw std::runtime_error("the sync answer is not a JSON object");
  Row value;
  const bool full =
      member(answer, "full", value) && value.type() == element_type::BOOL && bool(value);
  bool changed = full;

  if (Row entry; member(answer, "settings", entry)) {
    RemoteSettings next;
    if (Row map; entry.is_object() && member(entry, "data", map) && !map.is_null())
      next.data = detail::rowJson(map);
    const auto text = [](const RemoteSettings& s) { return s.data ? s.data->dump() : "null"; };
    if (!settings_ || text(*settings_) != text(next)) changed = true;
    settings_ = next;
    // Every answer is announced, an unchanged one too: the settings' sender
    // retries what a failed flush left unsent when the server's copy arrives.
    settingsStream_.addAlways(next);
  }

  // Profiles and invites come whole in every answer; an unchanged list is
  // not published again.
  for (TableCacheBase* table : tables_.whole()) {
    const std::optional<Row> rows = listOf(answer, table->name());
    std::string text = rows ? detail::rowText(*rows) : kEmptyList;
    auto& fingerprint = fingerprints_[table->name()];
    if (text != fingerprint || !table->loaded()) {
      table->clear();
      if (rows) table->putRows(*rows);
      table->publish();
      changed = true;
    }
    fingerprint = std::move(text);
  }

  // The server's stamps of rows that still have local changes queued: the
  // conflict check compares them with what those changes were based on.
  if (!outbox_->isEmpty()) {
    const std::vector<OutboxOp> queued = outbox_->ops();
    std::map<QString, const OutboxOp*> firstOf;  // the earliest queued change of each row
    for (const OutboxOp& op : queued) firstOf.try_emplace(op.key(), &op);
    std::map<qint64, QString> rebased;
    for (const char* name : {"tasks", "notes", "events"}) {
      const QString table = QString::fromLatin1(name);
      const std::optional<Row> rows = listOf(answer, table);
      if (!rows) continue;
      for (Row row : simdjson::dom::array(*rows)) {
        Row id;
        Row stamp;
        if (!row.is_object() || !member(row, "id", id) || !member(row, "updated_at", stamp) ||
            !stamp.is_string())
          continue;
        const std::optional<QString> rowId = idText(id);
        if (!rowId) continue;
        const QString key = table + QLatin1Char(':') + *rowId;
        auto first = firstOf.find(key);
        if (first == firstOf.end()) continue;
        const QString text = qtext(std::string_view(stamp));
        stamps_[key] = text;
        // The server already holds the earliest queued change (sent, its
        // answer lost): that stamp is this device's own, not a change made
        // elsewhere.
        if (holdsChange(detail::rowJson(row), *first->second)) rebased[first->second->seq] = text;
      }
    }
    if (!rebased.empty()) outbox_->rebase(rebased);
  }

  std::vector<TableCacheBase*> touched;
  const auto& whole = tables_.whole();
  const auto isWhole = [&whole](TableCacheBase* table) {
    return std::find(whole.begin(), whole.end(), table) != whole.end();
  };

  if (full) {
    // Messages still being sent are local copies the server does not know yet.
    std::vector<models::ChatMessage> pendingMessages;
    const auto messages = tables_.chatMessages.currentList();
    for (const auto& message : *messages) {
      if (message->pending) pendingMessages.push_back(*message);
    }
    for (TableCacheBase* table : tables_.all()) {
      if (isWhole(table)) continue;
      table->clear();
      if (const std::optional<Row> rows = listOf(answer, table->name())) table->putRows(*rows);
      addTouched(touched, table);
    }
    tables_.chatMessages.putAll(pendingMessages, false);
  } else {
    // Messages deleted on the server take their attachments with them.
    QSet<QString> deletedMessages;
    if (const std::optional<Row> rows = listOf(answer, tables_.chatMessages.name())) {
      const QDateTime now = clock_.now().toLocalTime();
      for (Row row : simdjson::dom::array(*rows)) {
        try {
          const models::ChatMessage message = models::ChatMessage::fromRow(row, now);
          if (message.deletedAt) deletedMessages.insert(message.id);
        } catch (const std::exception&) {
          // The table's own reader reports the row when it is put.
        }
      }
    }
    for (TableCacheBase* table : tables_.all()) {
      if (isWhole(table)) continue;
      const std::optional<Row> rows = listOf(answer, table->name());
      if (!rows || simdjson::dom::array(*rows).size() == 0) continue;
      table->putRows(*rows);
      addTouched(touched, table);
    }
    if (!deletedMessages.isEmpty()) {
      tables_.chatAttachments.removeWhere(
          [&](const models::ChatAttachment& a) { return deletedMessages.contains(a.messageId); },
          false);
      addTouched(touched, &tables_.chatAttachments);
    }
    if (Row deleted; member(answer, "deleted", deleted) && deleted.is_array()) {
      for (Row entry : simdjson::dom::array(deleted)) {
        Row tbl;
        Row rowId;
        if (!entry.is_object() || !member(entry, "tbl", tbl) || !tbl.is_string() ||
            !member(entry, "row_id", rowId))
          continue;
        const std::optional<QString> id = idText(rowId);
        if (!id) continue;
        for (TableCacheBase* table : applyDeletion(qtext(std::string_view(tbl)), *id))
          addTouched(touched, table);
      }
    }
  }

  if (!touched.empty()) {
    changed = true;
    // Local changes not yet accepted stay visible on top of the server's rows.
    if (!outbox_->isEmpty()) {
      applyQueued();
      for (const char* name : {"tasks", "task_attachments", "notes", "attachments", "events"})
        addTouched(touched, tables_.byName(QString::fromLatin1(name)));
    }
  }
  for (TableCacheBase* table : touched) table->publish();
  showEmptyIfNothing();

  Row cursor;
  cursor_ = member(answer, "cursor", cursor) ? idText(cursor) : std::nullopt;

  if (changed) {
    snapshot_->scheduleSave();
  } else {
    snapshot_->scheduleIfStale();
  }
}

std::vector<TableCacheBase*> ApiRepository::applyDeletion(const QString& table,
                                                          const QString& rowId) {
  std::vector<TableCacheBase*> touched;
  const auto projectTables = [&] {
    for (TableCacheBase* t : tables_.projectTables()) addTouched(touched, t);
  };
  if (table == QLatin1String("projects")) {
    dropProject(rowId);
    projectTables();
  } else if (table == QLatin1String("project_members")) {
    tables_.members.remove(rowId);
    addTouched(touched, &tables_.members);
    const QStringList parts = rowId.split(QLatin1Char(':'));
    // Leaving a project (or being removed from it) takes the whole project
    // off this device.
    if (parts.size() == 2 && parts[1] == userId_) {
      dropProject(parts[0]);
      projectTables();
    }
  } else if (table == QLatin1String("tasks")) {
    removeTaskTree(rowId);
    touched = {&tables_.tasks, &tables_.taskAttachments};
  } else if (table == QLatin1String("task_attachments")) {
    tables_.taskAttachments.remove(rowId);
    touched = {&tables_.taskAttachments};
  } else if (table == QLatin1String("notes")) {
    removeNote(rowId);
    touched = {&tables_.notes, &tables_.attachments};
  } else if (table == QLatin1String("note_attachments")) {
    tables_.attachments.remove(rowId);
    touched = {&tables_.attachments};
  } else if (table == QLatin1String("calendar_accounts")) {
    tables_.accounts.remove(rowId);
    touched = {&tables_.accounts};
  } else if (table == QLatin1String("calendars")) {
    tables_.calendars.remove(rowId);
    tables_.events.removeWhere(
        [&](const models::CalendarEvent& event) { return event.calendarId == rowId; }, false);
    touched = {&tables_.calendars, &tables_.events};
  } else if (table == QLatin1String("events")) {
    tables_.events.remove(rowId);
    touched = {&tables_.events};
  }
  return touched;
}

void ApiRepository::dropProject(const QString& projectId) {
  tables_.projects.remove(projectId);
  tables_.chatMessages.removeWhere(
      [&](const models::ChatMessage& m) { return m.projectId == projectId; }, false);
  tables_.chatAttachments.removeWhere(
      [&](const models::ChatAttachment& a) { return a.projectId == projectId; }, false);
  tables_.members.removeWhere(
      [&](const models::ProjectMember& m) { return m.projectId == projectId; }, false);

  QSet<QString> notes;
  tables_.notes.removeWhere(
      [&](const models::Note& note) {
        if (note.projectId != projectId) return false;
        notes.insert(note.id);
        return true;
      },
      false);
  tables_.attachments.removeWhere(
      [&](const models::NoteAttachment& a) { return notes.contains(a.noteId); }, false);

  QSet<QString> tasks;
  tables_.tasks.removeWhere(
      [&](const models::Task& task) {
        if (task.projectId != projectId) return false;
        tasks.insert(task.id);
        return true;
      },
      false);
  tables_.taskAttachments.removeWhere(
      [&](const models::TaskAttachment& a) { return tasks.contains(a.taskId); }, false);

  // The user's own events stay: they are in the user's own calendars too.
  tables_.events.removeWhere(
      [&](const models::CalendarEvent& event) {
        return event.projectId == projectId && event.ownerId != userId_;
      },
      false);
}

QSet<QString> ApiRepository::removeTaskTree(const QString& taskId) {
  QHash<QString, QStringList> children;
  const auto tasks = tables_.tasks.currentList();
  for (const auto& task : *tasks) {
    if (task->parentId) children[*task->parentId].append(task->id);
  }
  QSet<QString> tree{taskId};
  QStringList queue{taskId};
  while (!queue.isEmpty()) {
    const QString id = queue.takeLast();
    for (const QString& child : children.value(id)) {
      if (!tree.contains(child)) {
        tree.insert(child);
        queue.append(child);
      }
    }
  }
  for (const QString& id : tree) tables_.tasks.remove(id);
  tables_.taskAttachments.removeWhere(
      [&](const models::TaskAttachment& a) { return tree.contains(a.taskId); }, false);
  return tree;
}

void ApiRepository::removeNote(const QString& noteId) {
  tables_.notes.remove(noteId);
  tables_.attachments.removeWhere(
      [&](const models::NoteAttachment& a) { return a.noteId == noteId; }, false);
}

void ApiRepository::showEmptyIfNothing() {
  for (TableCacheBase* table : tables_.all()) {
    if (!table->loaded()) table->publish();
  }
}

}  // namespace data
