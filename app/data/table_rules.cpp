/*
 * Declares what each table asks of the sync engine and carries out deletes by those declarations.
 * Small helpers build the steps of a delete from pointers to members, so one shared list of rules
 * works on whichever TableCaches is passed in. deleteRows runs a rule's steps in order and records
 * the keys each one took in a Cascade, where later steps look up their owners. It may then go on
 * to another table's rule. Nothing is published here: the Cascade tells the caller which tables
 * were touched.
 */
#include "data/table_rules.h"

#include "models/task_tree.h"

#include <algorithm>
#include <type_traits>

namespace data {

namespace {

// A pointer to member names a table without needing an instance; it is applied to a TableCaches
// when a step runs.
template <typename T>
using TableOf = TableCache<T> TableCaches::*;

template <typename T>
std::function<TableCacheBase&(TableCaches&)> cacheOf(TableOf<T> table) {
  // The written return type keeps this a reference to the table itself; a deduced one would be a
  // value.
  return [table](TableCaches& tables) -> TableCacheBase& { return tables.*table; };
}

bool belongs(const QSet<QString>& keys, const QString& value) { return keys.contains(value); }
// Lets whose() take optional fields too: a row without a value belongs to no key.
bool belongs(const QSet<QString>& keys, const std::optional<QString>& value) {
  return value && keys.contains(*value);
}

// The named rows themselves.
template <typename T>
Take row(TableOf<T> table) {
  Take take;
  take.table = cacheOf(table);
  take.rows = [table](TableCaches& tables, const QSet<QString>& keys, const QString&) {
    for (const QString& key : keys) (tables.*table).remove(key);
    // Gives the keys back as they came, held by the table or not, whereas whose() reports only the
    // rows it found.
    return keys;
  };
  take.takesTheRow = true;
  return take;
}

// The rows whose `field` holds one of the keys (of the deleted rows, or of
// the rows an earlier step took from `of`) but those `spare` keeps.
template <typename T, typename Field, typename Of = T>
Take whose(TableOf<T> table, Field T::*field, TableOf<Of> of = nullptr,
           std::function<bool(const T&, const QString& userId)> spare = {}) {
  Take take;
  take.table = cacheOf(table);
  take.rows = [table, field, spare](TableCaches& tables, const QSet<QString>& keys,
                                    const QString& userId) {
    QSet<QString> taken;
    // With no owners nothing can match, so the walk over the table is spared.
    if (keys.isEmpty()) return taken;
    TableCache<T>& cache = tables.*table;
    cache.removeWhere(
        [&](const T& record) {
          // A spared row is neither removed nor counted as taken, so later steps do not follow it
          // to rows that hang on it.
          if (!belongs(keys, record.*field) || (spare && spare(record, userId))) return false;
          // Uses the table's own key, which need not be the matched field: a member matched by
          // project p1 is noted as "p1:u2".
          taken.insert(cache.keyOf(record));
          return true;
        },
        false);
    return taken;
  };
  // Left empty, `of` makes deleteRows match against the keys of the delete itself.
  if (of) take.of = cacheOf(of);
  return take;
}

// The type_identity_t keeps `spare` out of template deduction, so a plain lambda can be passed; T
// and Field come from the first two arguments.
template <typename T, typename Field>
Take whoseBut(TableOf<T> table, Field T::*field,
              std::type_identity_t<std::function<bool(const T&, const QString& userId)>> spare) {
  return whose<T, Field, T>(table, field, nullptr, std::move(spare));
}

// A task and every task under it.
Take taskTree() {
  Take take;
  take.table = cacheOf(&TableCaches::tasks);
  take.rows = [](TableCaches& tables, const QSet<QString>& keys, const QString&) {
    QSet<QString> tree;
    // Every tree is worked out from this one list before a task is removed. Overlapping trees
    // merge in the set, so a child named together with its parent counts once.
    const auto tasks = tables.tasks.currentList();
    for (const QString& key : keys) tree.unite(models::subtreeIds(key, tasks));
    for (const QString& id : tree) tables.tasks.remove(id);
    // Subtasks are reported too, which lets the attachments step reach theirs: deleting t1 with a
    // child t2 also takes the attachments of t2.
    return tree;
  };
  take.takesTheRow = true;
  take.tree = true;
  return take;
}

// The text a table's row is known by to the user: its `field` (a project's
// name, a task's title).
template <typename T>
std::function<std::optional<QString>(const TableCaches&, const QString&)> knownBy(
    TableOf<T> table, QString T::*field) {
  // Reads the table as it is at the call, so a title needed after a delete must be fetched before
  // it.
  return [table, field](const TableCaches& tables, const QString& key) {
    std::optional<QString> text;
    if (const auto found = (tables.*table).get(key)) text = (*found).*field;
    return text;
  };
}

std::optional<QString> textOf(const Json& row, const char* field) {
  auto found = row.find(field);
  if (found == row.end() || !found->is_string()) return std::nullopt;
  return QString::fromStdString(found->get<std::string>());
}

// Each reference from emplace_back holds only until the next one, which may move the rules, so a
// rule must be filled in before another is begun.
std::vector<TableRule> declareRules() {
  std::vector<TableRule> rules;

  TableRule& profiles = rules.emplace_back();
  profiles.table = QStringLiteral("profiles");
  profiles.whole = true;

  TableRule& projects = rules.emplace_back();
  projects.table = QStringLiteral("projects");
  projects.deletedAs = QStringLiteral("projects");
  // The order matters: tasks come before task attachments and notes before note attachments,
  // because those steps look up the keys taken just before. TableCaches also copies this order
  // into its project group.
  projects.takes = {
      // The user's own events stay: they are in the user's own calendars too.
      whoseBut(&TableCaches::events, &models::CalendarEvent::projectId,
               [](const models::CalendarEvent& event, const QString& userId) {
                 return event.ownerId == userId;
               }),
      row(&TableCaches::projects),
      whose(&TableCaches::members, &models::ProjectMember::projectId),
      whose(&TableCaches::tasks, &models::Task::projectId),
      whose(&TableCaches::taskAttachments, &models::TaskAttachment::taskId, &TableCaches::tasks),
      whose(&TableCaches::notes, &models::Note::projectId),
      whose(&TableCaches::attachments, &models::NoteAttachment::noteId, &TableCaches::notes),
      whose(&TableCaches::chatMessages, &models::ChatMessage::projectId),
      whose(&TableCaches::chatAttachments, &models::ChatAttachment::projectId),
  };
  projects.titleOf = knownBy(&TableCaches::projects, &models::Project::name);

  TableRule& members = rules.emplace_back();
  members.table = QStringLiteral("members");
  members.deletedAs = QStringLiteral("project_members");
  members.takes = {row(&TableCaches::members)};
  // Leaving a project (or being removed from it) takes the whole project off
  // this device.
  members.deletes = [](const QString& key, const QString& userId) {
    std::optional<std::pair<QString, QString>> project;
    // For user u1, the key "p1:u1" leads to project p1, while "p1:u2" removes just that member
    // row.
    const QStringList parts = key.split(QLatin1Char(':'));
    if (parts.size() == 2 && parts[1] == userId)
      project.emplace(QStringLiteral("projects"), parts[0]);
    return project;
  };

  TableRule& tasks = rules.emplace_back();
  tasks.table = QStringLiteral("tasks");
  tasks.deletedAs = QStringLiteral("tasks");
  tasks.queued = true;
  tasks.record = RecordKind::task;
  tasks.companions = {QStringLiteral("task_attachments")};
  tasks.takes = {taskTree(), whose(&TableCaches::taskAttachments, &models::TaskAttachment::taskId,
                                   &TableCaches::tasks)};
  tasks.quietFields = {"deleted_at"};
  tasks.titleOf = knownBy(&TableCaches::tasks, &models::Task::title);
  tasks.overlay = [](const std::optional<Json>& before, const Json& change, Json& row,
                     const Json& at) {
    // A change that does not mention is_done leaves done_at alone. Any value other than true, null
    // included, clears it.
    if (!change.contains("is_done")) return;
    if (change["is_done"] == Json(true)) {
      // Marking a done task done again keeps the time it was first done.
      const bool wasDone = before && before->value("is_done", Json(false)) == Json(true);
      // A task done at 10:00 and marked done again at 12:00 keeps 10:00; one that was open, or had
      // no earlier row, gets 12:00.
      row["done_at"] = wasDone ? before->value("done_at", Json(nullptr)) : at;
    } else {
      row["done_at"] = nullptr;
    }
  };

  TableRule& notes = rules.emplace_back();
  notes.table = QStringLiteral("notes");
  notes.deletedAs = QStringLiteral("notes");
  notes.queued = true;
  notes.record = RecordKind::note;
  notes.companions = {QStringLiteral("attachments")};
  notes.takes = {row(&TableCaches::notes),
                 whose(&TableCaches::attachments, &models::NoteAttachment::noteId)};
  notes.titleOf = knownBy(&TableCaches::notes, &models::Note::title);

  TableRule& attachments = rules.emplace_back();
  attachments.table = QStringLiteral("attachments");
  attachments.deletedAs = QStringLiteral("note_attachments");
  attachments.takes = {row(&TableCaches::attachments)};

  TableRule& taskAttachments = rules.emplace_back();
  taskAttachments.table = QStringLiteral("task_attachments");
  taskAttachments.deletedAs = QStringLiteral("task_attachments");
  taskAttachments.takes = {row(&TableCaches::taskAttachments)};

  TableRule& accounts = rules.emplace_back();
  accounts.table = QStringLiteral("accounts");
  accounts.deletedAs = QStringLiteral("calendar_accounts");
  accounts.takes = {row(&TableCaches::accounts)};

  TableRule& calendars = rules.emplace_back();
  calendars.table = QStringLiteral("calendars");
  calendars.deletedAs = QStringLiteral("calendars");
  // Unlike a project's delete, this step spares no events, the user's own included.
  calendars.takes = {row(&TableCaches::calendars),
                     whose(&TableCaches::events, &models::CalendarEvent::calendarId)};

  TableRule& events = rules.emplace_back();
  events.table = QStringLiteral("events");
  events.deletedAs = QStringLiteral("events");
  events.queued = true;
  events.record = RecordKind::event;
  events.takes = {row(&TableCaches::events)};
  events.titleOf = knownBy(&TableCaches::events, &models::CalendarEvent::title);
  // The service writes to an outside calendar when asked.
  events.writesOutside = [](const TableCaches& tables, const Json& row) {
    const std::optional<QString> calendarId = textOf(row, "calendar_id");
    if (!calendarId) return false;
    // A calendar missing from the table counts as not outside, and so does one without an account.
    const auto calendar = tables.calendars.get(*calendarId);
    return calendar && calendar->accountId.has_value();
  };

  TableRule& chatMessages = rules.emplace_back();
  chatMessages.table = QStringLiteral("chat_messages");
  // Messages deleted on the server stay as rows marked deleted and take
  // their attachments with them.
  chatMessages.takes = {whose(&TableCaches::chatAttachments, &models::ChatAttachment::messageId)};
  chatMessages.stagedDeletions = [](const TableCaches& tables) {
    QSet<QString> deleted;
    for (const auto& message : tables.chatMessages.stagedRecords()) {
      if (message->deletedAt) deleted.insert(message->id);
    }
    return deleted;
  };
  // Messages still being sent are local copies the server does not know yet.
  chatMessages.keepOnFull = [](TableCaches& tables) {
    std::vector<models::ChatMessage> pending;
    const auto messages = tables.chatMessages.currentList();
    for (const auto& message : messages) {
      if (message->pending) pending.push_back(*message);
    }
    // The copies travel inside the returned function, which also holds a reference to the tables,
    // so it must be called while they still exist.
    return [&tables, pending = std::move(pending)] { tables.chatMessages.putAll(pending, false); };
  };

  TableRule& chatAttachments = rules.emplace_back();
  chatAttachments.table = QStringLiteral("chat_attachments");

  TableRule& invites = rules.emplace_back();
  invites.table = QStringLiteral("invites");
  invites.whole = true;

  return rules;
}

}  // namespace

// Looks up without adding an entry; a table no step took from gives the empty set.
const QSet<QString>& Cascade::takenFrom(const QString& table) const {
  static const QSet<QString> none;
  const auto found = taken.find(table);
  return found == taken.end() ? none : found->second;
}

// Keeps the order of first touch and lists a table once, however many steps reach it.
void Cascade::touch(TableCacheBase* table) {
  if (std::find(touched.begin(), touched.end(), table) == touched.end()) touched.push_back(table);
}

// Every changed field must be listed, whatever its value: for tasks, deleted_at alone is quiet,
// deleted_at with title is not. An empty change is not quiet.
bool TableRule::quiet(const Json& change) const {
  if (quietFields.empty() || !change.is_object() || change.empty()) return false;
  for (const auto& [key, value] : change.items()) {
    if (std::find(quietFields.begin(), quietFields.end(), key) == quietFields.end()) return false;
  }
  return true;
}

const std::vector<TableRule>& tableRules() {
  // Built on first use and not changed afterwards, so the pointers ruleOf and ruleOfDeleted give
  // out stay valid.
  static const std::vector<TableRule> rules = declareRules();
  return rules;
}

const TableRule* ruleOf(const QString& table) {
  for (const TableRule& rule : tableRules()) {
    if (rule.table == table) return &rule;
  }
  return nullptr;
}

const TableRule* ruleOfDeleted(const QString& deletedAs) {
  // Several rules have no deletion name; without this check an empty name would match the first of
  // them, profiles.
  if (deletedAs.isEmpty()) return nullptr;
  for (const TableRule& rule : tableRules()) {
    if (rule.deletedAs == deletedAs) return &rule;
  }
  return nullptr;
}

Cascade deleteRows(TableCaches& tables, const TableRule& rule, const QSet<QString>& keys,
                   const QString& userId, bool rowStays) {
  Cascade cascade;
  for (const Take& take : rule.takes) {
    if (rowStays && take.takesTheRow) continue;
    TableCacheBase& table = take.table(tables);
    // An `of` table must have been taken from by an earlier step, otherwise the set is empty and
    // this step takes nothing. The reference stays good when the next line adds an entry, as
    // std::map does not move its elements.
    const QSet<QString>& owners = take.of ? cascade.takenFrom(take.of(tables).name()) : keys;
    cascade.taken[table.name()].unite(take.rows(tables, owners, userId));
    // Counts as touched even when no row matched.
    cascade.touch(&table);
  }
  if (rowStays || !rule.deletes) return cascade;
  for (const QString& key : keys) {
    const auto follows = rule.deletes(key, userId);
    const TableRule* next = follows ? ruleOfDeleted(follows->first) : nullptr;
    if (!next) continue;
    // Recursion ends because the projects rule has no `deletes`; rules that led back to each other
    // would not stop.
    Cascade more = deleteRows(tables, *next, {follows->second}, userId);
    // Leaving a project touches members first, then events and projects; members comes up again in
    // the project's steps but keeps its first place.
    for (TableCacheBase* table : more.touched) cascade.touch(table);
    for (auto& [name, taken] : more.taken) cascade.taken[name].unite(taken);
  }
  return cascade;
}

}  // namespace data
