#pragma once
// What each server table asks of the sync engine, declared once beside the
// tables: the name the service deletes its rows under and what such a delete
// takes with it, whether every answer brings it whole, whether it takes
// queued local changes (and which tables are published with it), how a local
// change is laid over its row, and what a full page keeps of it. The engine
// walks these declarations; it names no table of its own.

#include "data/sync_error.h"
#include "data/table_caches.h"

#include <QSet>
#include <QString>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace data {

// What one delete did: the keys it took from each table (by the table's name;
// a row named by the delete counts as taken whether the table held it or
// not) and the tables it touched, in the order they are to be published.
struct Cascade {
  std::vector<TableCacheBase*> touched;
  std::map<QString, QSet<QString>> taken;

  const QSet<QString>& takenFrom(const QString& table) const;
  void touch(TableCacheBase* table);
};

// One step of what a delete takes with it: rows of one table that belong to
// keys of another (the deleted rows, or the rows an earlier step took).
struct Take {
  using Rows = std::function<QSet<QString>(TableCaches& tables, const QSet<QString>& keys,
                                           const QString& userId)>;
  // The table rows are taken from.
  std::function<TableCacheBase&(TableCaches&)> table;
  // Removes the rows that belong to `keys`, without publishing, and gives
  // the keys taken.
  Rows rows;
  // Whose keys they belong to: none for the deleted rows themselves, else
  // a table an earlier step took from.
  std::function<TableCacheBase&(TableCaches&)> of;
  // A step that takes the deleted rows themselves (and, for a tree, what
  // lies under them); a row that stays marked deleted runs the others only.
  bool takesTheRow = false;
  // Takes what lies under the deleted rows in their own table too: rows
  // made here under a row the server refused cannot reach it either.
  bool tree = false;
};

struct TableRule {
  // The table's name in the answers and the snapshot.
  QString table;
  // Its name in an answer's "deleted" list and in the service's delete
  // routes; empty when the service never deletes its rows one by one.
  QString deletedAs;
  // Every answer brings the whole table (an unchanged list is not published).
  bool whole = false;
  // Takes queued local changes; published together with its companions.
  bool queued = false;
  std::vector<QString> companions;
  // What the user calls one of its rows, where it takes queued changes (a
  // refused change names its record so).
  RecordKind record = RecordKind::other;

  // What a delete of a row takes, in order (the tables touched are
  // published in this order too).
  std::vector<Take> takes;
  // A delete that means another: the user's own membership of a project
  // takes the project. Gives that table's deletion name and the key.
  std::function<std::optional<std::pair<QString, QString>>(const QString& key,
                                                           const QString& userId)>
      deletes;
  // The text a row is known by to the user (a project's name, a task's
  // title), for telling of its removal or of a refused change; nothing when
  // there is no such row.
  std::function<std::optional<QString>(const TableCaches&, const QString& key)> titleOf;

  // The rows of a page, staged and not yet stored, that stay as rows marked
  // deleted (a chat message): their takes still run.
  std::function<QSet<QString>(const TableCaches&)> stagedDeletions;
  // Before a full page replaces the table: takes aside what the page cannot
  // bring (messages still being sent) and gives what puts it back.
  std::function<std::function<void()>(TableCaches&)> keepOnFull;

  // Fields whose change alone never conflicts with an edit made elsewhere
  // (archiving or restoring a task touches only its deletion time).
  std::vector<std::string> quietFields;
  // Lays the rest of a change over its row, once its fields are in: `before`
  // is the row as it was, `at` the change's time.
  std::function<void(const std::optional<Json>& before, const Json& change, Json& row,
                     const Json& at)>
      overlay;
  // Whether the service, once it accepted this row, is to be asked to write
  // it on to an outside account (an event of an outside calendar).
  std::function<bool(const TableCaches&, const Json& row)> writesOutside;

  // Whether a change of exactly these fields never conflicts.
  bool quiet(const Json& change) const;
};

// Every table's rules, in the tables' fixed order.
const std::vector<TableRule>& tableRules();
// The rules of a table by its name, or null.
const TableRule* ruleOf(const QString& table);
// The rules of a table by its deletion name, or null.
const TableRule* ruleOfDeleted(const QString& deletedAs);

// Deletes rows of a table with everything its rules take with them, without
// publishing. With `rowStays` the rows are kept (marked deleted on the
// server) and only what they take goes.
Cascade deleteRows(TableCaches& tables, const TableRule& rule, const QSet<QString>& keys,
                   const QString& userId, bool rowStays = false);

}  // namespace data
