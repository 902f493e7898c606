// The sync pass: pull the server's changes since the last cursor, send the
// outbox, and repeat while something was sent; with the deletion rules an
// answer can trigger.

#include "data/api_repository.h"

#include <QDebug>

#include <algorithm>

namespace data {

namespace {

const std::string kEmptyList = "[]";

void logSyncFailure(const std::exception& error) {
  qWarning().noquote() << QStringLiteral("Синхронизация: ") + QString::fromUtf8(error.what());
}

// A row id as the answer gives it: a text, or a number's text form.
std::optional<QString> idText(const Json& value) {
  if (value.is_string()) return QString::fromStdString(value.get<std::string>());
  if (value.is_number()) return QString::fromStdString(value.dump());
  return std::nullopt;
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
  QCoro::Task<Json> request = client_.get(QStringLiteral("/sync"), std::move(query));
  Json answer = co_await std::move(request);
  if (!alive || disposed_) co_return;
  applySyncAnswer(std::move(answer));
  // A change refused while this answer was on its way cleared the cursor so
  // that the server's row comes back; this answer's cursor would skip it.
  if (refusals != refusals_) cursor_.reset();
}

void ApiRepository::applySyncAnswer(Json answer) {
  if (!answer.is_object()) throw std::runtime_error("the sync answer is not a JSON object");
  const bool full = answer.value("full", Json(false)) == Json(true);
  bool changed = full;

  if (auto entry = answer.find("settings"); entry != answer.end()) {
    RemoteSettings next;
    if (entry->is_object()) {
      auto map = entry->find("data");
      if (map != entry->end() && !map->is_null()) next.data = *map;
    }
    const auto text = [](const RemoteSettings& s) { return s.data ? s.data->dump() : "null"; };
    if (!settings_ || text(*settings_) != text(next)) changed = true;
    settings_ = next;
    // Every answer is announced, an unchanged one too: the settings' sender
    // retries what a failed flush left unsent when the server's copy arrives.
    settingsStream_.addAlways(next);
  }

  const auto rowsOf = [&answer](const QString& name) -> Json* {
    auto found = answer.find(name.toStdString());
    if (found == answer.end() || !found->is_array()) return nullptr;
    return &*found;
  };

  // Profiles and invites come whole in every answer; an unchanged list is
  // not published again.
  for (TableCacheBase* table : tables_.whole()) {
    Json* rows = rowsOf(table->name());
    std::string text = rows ? rows->dump() : kEmptyList;
    auto& fingerprint = fingerprints_[table->name()];
    if (text != fingerprint || !table->loaded()) {
      table->clear();
      if (rows) table->putJson(std::move(*rows), false);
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
      Json* rows = rowsOf(table);
      if (!rows) continue;
      for (const Json& row : *rows) {
        if (!row.is_object()) continue;
        auto id = row.find("id");
        auto stamp = row.find("updated_at");
        if (id == row.end() || stamp == row.end() || !stamp->is_string()) continue;
        const std::optional<QString> rowId = idText(*id);
        if (!rowId) continue;
        const QString key = table + QLatin1Char(':') + *rowId;
        auto first = firstOf.find(key);
        if (first == firstOf.end()) continue;
        const QString text = QString::fromStdString(stamp->get<std::string>());
        stamps_[key] = text;
        // The server already holds the earliest queued change (sent, its
        // answer lost): that stamp is this device's own, not a change made
        // elsewhere.
        if (holdsChange(row, *first->second)) rebased[first->second->seq] = text;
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
      if (Json* rows = rowsOf(table->name())) table->putJson(std::move(*rows), false);
      addTouched(touched, table);
    }
    tables_.chatMessages.putAll(pendingMessages, false);
  } else {
    // Messages deleted on the server take their attachments with them.
    QSet<QString> deletedMessages;
    if (Json* rows = rowsOf(tables_.chatMessages.name())) {
      const QDateTime now = clock_.now().toLocalTime();
      for (const Json& row : *rows) {
        try {
          const models::ChatMessage message = models::ChatMessage::fromJson(row, now);
          if (message.deletedAt) deletedMessages.insert(message.id);
        } catch (const std::exception&) {
          // The table's own reader reports the row when it is put.
        }
      }
    }
    for (TableCacheBase* table : tables_.all()) {
      if (isWhole(table)) continue;
      Json* rows = rowsOf(table->name());
      if (!rows || rows->empty()) continue;
      table->putJson(std::move(*rows), false);
      addTouched(touched, table);
    }
    if (!deletedMessages.isEmpty()) {
      tables_.chatAttachments.removeWhere(
          [&](const models::ChatAttachment& a) { return deletedMessages.contains(a.messageId); },
          false);
      addTouched(touched, &tables_.chatAttachments);
    }
    if (auto deleted = answer.find("deleted"); deleted != answer.end() && deleted->is_array()) {
      for (const Json& entry : *deleted) {
        if (!entry.is_object()) continue;
        auto tbl = entry.find("tbl");
        auto rowId = entry.find("row_id");
        if (tbl == entry.end() || !tbl->is_string() || rowId == entry.end()) continue;
        const std::optional<QString> id = idText(*rowId);
        if (!id) continue;
        for (TableCacheBase* table :
             applyDeletion(QString::fromStdString(tbl->get<std::string>()), *id))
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

  auto cursor = answer.find("cursor");
  cursor_ = cursor == answer.end() ? std::nullopt : idText(*cursor);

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
