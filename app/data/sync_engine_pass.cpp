// The sync pass: pull the server's changes since the last cursor, send the
// outbox, and repeat while something was sent; with the deletion rules an
// answer can trigger.

#include "data/sync_engine.h"

#include "data/json_rows.h"
#include "l10n/l10n.h"

#include <QDebug>

#include <algorithm>
#include <set>

namespace data {

namespace {

const std::string kEmptyList = "[]";

void logSyncFailure(const std::exception& error) {
  qWarning().noquote() << QStringLiteral("Синхронизация: ") +
                              l10n::russian(QString::fromUtf8(error.what()));
}

namespace od = simdjson::ondemand;

QString qtext(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// A row id as the answer gives it: a text, or a number's text form.
std::optional<QString> idText(const models::RowValue& value) {
  switch (value.kind) {
    case models::RowKind::text:
    case models::RowKind::integer:
    case models::RowKind::unsignedInteger:
    case models::RowKind::real:
      return qtext(value.text);
    default:
      return std::nullopt;
  }
}

// A row of a table whose queued changes wait for the server's stamps.
struct StampedRow {
  QString key;
  QString stamp;
  std::string text;
};

// What one pass over an answer read, before anything is changed.
struct ReadAnswer {
  bool full = false;
  bool hasSettings = false;
  std::optional<Json> settings;                      // the "data" map, when there is one
  std::map<TableCacheBase*, std::string> wholeText;  // the list's text of each whole table
  std::vector<TableCacheBase*> listed;               // tables with a non-empty list
  std::vector<StampedRow> stamped;
  std::vector<std::pair<QString, QString>> deleted;  // table, row id
  std::optional<QString> cursor;
};

// Rows and settings are kept as their text and read again as JSON trees,
// whose copies recurse once per level: a value that nests deeper than any
// row of the API cannot be read. The parser steps over the inside of a
// field's value without going into it, so such a row is read as far as this
// check, and the rows after it as usual.
bool nestsLikeARow(std::string_view text) { return models::jsonNestsWithin(text, maxAnswerDepth); }
bool nestsLikeARow(const models::RowView& row) { return detail::nestsWithin(row, maxAnswerDepth); }

const std::runtime_error kNestsTooDeep("nests deeper than the service's rows do");

// Reads the whole answer: settings, cursor and deletions into `read`, every
// table's rows into its staged rows. Throws on text whose frame is not a JSON
// object with lists of rows; a row that cannot be read, or that a reader
// rejects, is skipped with a console line, and so are settings that cannot
// be read (the answer then counts as one without them).
void readAnswer(const QByteArray& body, const TableCaches& tables,
                const std::map<QString, const OutboxOp*>& firstOf, ReadAnswer& read) {
  using detail::check;
  const simdjson::padded_string_view padded = detail::paddedView(body);
  od::document doc;
  od::object answer;
  if (detail::sharedParser().iterate(padded).get(doc) || doc.get_object().get(answer))
    throw std::runtime_error("the sync answer is not a JSON object");
  // The tables keep the rows they store as slices of a large answer's text.
  const auto document = RowDocument::keep(body, std::string_view(padded));
  const auto& whole = tables.whole();
  std::vector<std::string> seen;
  models::RowView row;
  for (auto entry : answer) {
    od::field field;
    check(std::move(entry).get(field), "the sync answer");
    const std::optional<std::string> first = detail::firstKey(field, seen);
    if (!first) continue;
    const std::string& key = *first;
    od::value value = field.value();
    od::json_type type = od::json_type::null;
    check(value.type().get(type), "a value");
    if (key == "full") {
      if (type == od::json_type::boolean) check(value.get_bool().get(read.full), "\"full\"");
      continue;
    }
    if (key == "settings") {
      read.hasSettings = true;
      if (type != od::json_type::object) continue;
      od::object settings;
      check(value.get_object().get(settings), "\"settings\"");
      od::value data;
      const auto found = settings.find_field_unordered("data").get(data);
      if (found == simdjson::NO_SUCH_FIELD) continue;
      check(found, "\"settings\"");
      od::json_type dataType = od::json_type::null;
      check(data.type().get(dataType), "\"settings\"");
      if (dataType == od::json_type::null) continue;
      const std::string_view text = detail::rawText(data);
      if (!nestsLikeARow(text)) {
        detail::logRejected(QStringLiteral("settings"), kNestsTooDeep);
        read.hasSettings = false;
        continue;
      }
      read.settings = detail::treeOf(text, "\"settings\"");
      continue;
    }
    if (key == "cursor") {
      models::RowValue cursor;
      detail::readValue(value, cursor);
      read.cursor = idText(cursor);
      continue;
    }
    if (key == "deleted") {
      if (type != od::json_type::array) continue;
      od::array entries;
      check(value.get_array().get(entries), "\"deleted\"");
      for (auto item : entries) {
        od::value deletion;
        check(item.get(deletion), "\"deleted\"");
        detail::readRow(deletion, row);
        if (row.kind != models::RowKind::object) continue;
        const models::RowValue* tbl = row.find("tbl");
        const models::RowValue* rowId = row.find("row_id");
        if (!tbl || tbl->kind != models::RowKind::text || !rowId) continue;
        if (const std::optional<QString> id = idText(*rowId))
          read.deleted.emplace_back(qtext(tbl->text), *id);
      }
      continue;
    }
    TableCacheBase* table = tables.byName(qtext(key));
    if (!table || type != od::json_type::array) continue;
    od::array list;
    check(value.get_array().get(list), "a table");
    if (std::find(whole.begin(), whole.end(), table) != whole.end()) {
      std::string_view text;
      check(list.raw_json().get(text), "a table");
      read.wholeText[table] = std::string(detail::trimEnd(text));
      bool ignored = false;
      check(list.reset().get(ignored), "a table");
    }
    const bool stamps = !firstOf.empty() && TableCaches::isOfflineTable(table->name());
    std::size_t count = 0;
    for (auto item : list) {
      od::value rowValue;
      check(item.get(rowValue), "a row");
      const std::string_view text = detail::readRow(rowValue, row);
      ++count;
      if (!nestsLikeARow(row)) {
        detail::logRejected(table->name(), kNestsTooDeep);
        continue;
      }
      if (stamps && row.kind == models::RowKind::object) {
        const models::RowValue* id = row.find("id");
        const models::RowValue* stamp = row.find("updated_at");
        if (id && stamp && stamp->kind == models::RowKind::text) {
          if (const std::optional<QString> rowId = idText(*id)) {
            QString rowKey = table->name() + QLatin1Char(':') + *rowId;
            if (firstOf.count(rowKey))
              read.stamped.push_back(
                  StampedRow{std::move(rowKey), qtext(stamp->text), std::string(text)});
          }
        }
      }
      table->stageParsed(row, text, document);
    }
    if (count > 0) read.listed.push_back(table);
  }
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

// Whether a server row newer than an update's base leaves each field of the
// update as it was here before the change: another device changed other
// fields only, so the update is as good as based on that row.
bool untouchedElsewhere(const Json& row, const OutboxOp& op) {
  if (op.kind != OpKind::Update || op.data.empty() || !op.base) return false;
  static const Json null = nullptr;
  for (const auto& [key, value] : op.data.items()) {
    auto before = op.before.find(key);
    if (before == op.before.end()) return false;
    auto found = row.find(key);
    if (!sameValue(found == row.end() ? null : *found, *before)) return false;
  }
  return true;
}

void addTouched(std::vector<TableCacheBase*>& touched, TableCacheBase* table) {
  if (std::find(touched.begin(), touched.end(), table) == touched.end()) touched.push_back(table);
}

}  // namespace

QCoro::Task<void> SyncEngine::refresh() {
  if (disposed_) return detail::completed();
  // A call during a pass makes that pass fetch once more, so what changed
  // meanwhile is not missed.
  if (passFlight_.inFlight()) passAgain_ = true;
  std::function<QCoro::Task<void>()> pass = [this] { return runPass(); };
  return passFlight_.run(std::move(pass));
}

QCoro::Task<void> SyncEngine::runPass() { return jobs_.call("sync.pass", runPassJob()); }

platform::Work<void> SyncEngine::runPassJob() {
  Running running(*this);
  do {
    passAgain_ = false;
    std::optional<ErrorReason> failure;
    bool reached = true;
    try {
      QCoro::Task<void> pulling = pull();
      co_await std::move(pulling);
    } catch (const NetworkException& error) {
      logSyncFailure(error);
      failure = error.reason();
      reached = false;
    } catch (const AppException& error) {
      logSyncFailure(error);
      failure = error.reason();
    } catch (const std::exception& error) {
      logSyncFailure(error);
      failure = ErrorReason{ErrorKind::UnreadableAnswer, {}};
    }
    if (disposed_) co_return;
    if (failure != pullFailure_) {
      pullFailure_ = failure;
      publishStatus();
    }
    if (failure) {
      // Screens waiting for data get what is there instead of waiting on.
      showEmptyIfNothing();
      if (!reached) break;
    }
    // The queue does not wait for the server's changes (a write made online
    // is sent at once too): a pull that fails while the server answers must
    // not hold it back.
    try {
      QCoro::Task<bool> sending = drain();
      // What was sent comes back with the server's stamps in the next pull.
      if (co_await std::move(sending)) passAgain_ = true;
    } catch (const std::exception& error) {
      logSyncFailure(error);
    }
    // A failed pull ends the pass, whatever was asked meanwhile: the next
    // poll starts a new one.
    if (failure) break;
  } while (passAgain_ && !disposed_);
}

QCoro::Task<void> SyncEngine::pull() { return jobs_.call("sync.pull", pullJob()); }

platform::Work<void> SyncEngine::pullJob() {
  Query query;
  if (cursor_) query.emplace_back(QStringLiteral("since"), *cursor_);
  const quint64 refusals = refusals_;
  SendOptions options;
  options.query = std::move(query);
  options.deadlineMs = syncPageDeadlineMs;
  QCoro::Task<QByteArray> request =
      client_.sendForBody(QStringLiteral("GET"), QStringLiteral("/sync"), std::move(options));
  QByteArray answer = co_await std::move(request);
  if (disposed_) co_return;
  // The parser reads a little past the text's end. Given that room here, in
  // place (the allocator moves a large block's pages instead of copying
  // them), a full answer is read where it lies: not copied into a buffer of
  // the parser's, which is let go after a large document and would be
  // faulted in again page by page at every full pull.
  answer.reserve(answer.size() + static_cast<qsizetype>(simdjson::SIMDJSON_PADDING));
  applySyncAnswer(answer);
  // A change refused while this answer was on its way cleared the cursor so
  // that the server's row comes back; this answer's cursor would skip it.
  if (refusals != refusals_) cursor_.reset();
}

void SyncEngine::applySyncAnswer(const Json& answer) {
  const std::string text = answer.dump();
  QByteArray body;
  body.reserve(static_cast<qsizetype>(text.size() + simdjson::SIMDJSON_PADDING));
  body.append(text.data(), static_cast<qsizetype>(text.size()));
  applySyncAnswer(body);
}

void SyncEngine::applySyncAnswer(const QByteArray& body) {
  // The stamps of rows that still have local changes queued: the conflict
  // check compares them with what those changes were based on.
  std::vector<OutboxOp> queued;
  std::map<QString, const OutboxOp*> firstOf;  // the earliest queued change of each row
  if (!outbox_->isEmpty()) {
    queued = outbox_->ops();
    for (const OutboxOp& op : queued) firstOf.try_emplace(op.key(), &op);
  }

  // One pass over the answer reads every row into its table's staged rows;
  // the tables change only once the whole answer has read.
  ReadAnswer read;
  try {
    readAnswer(body, tables_, firstOf, read);
  } catch (...) {
    for (TableCacheBase* table : tables_.all()) table->dropStaged();
    detail::releaseOversizedBuffers();
    throw;
  }
  detail::releaseOversizedBuffers();
  const bool full = read.full;
  bool changed = full;

  if (read.hasSettings) {
    RemoteSettings next;
    next.data = read.settings;
    const auto text = [](const RemoteSettings& s) { return s.data ? s.data->dump() : "null"; };
    if (!settings_ || text(*settings_) != text(next)) changed = true;
    settings_ = next;
    // Every answer is announced, an unchanged one too: the settings' sender
    // retries what a failed flush left unsent when the server's copy arrives.
    settingsStream_.addAlways(next);
  } else if (settings_) {
    // The server answered without its copy (unchanged since the cursor): the
    // copy known is announced again, so keys left unsent while the server
    // could not be reached go out after this successful pass.
    settingsStream_.addAlways(*settings_);
  }

  // Profiles and invites come whole in every answer; an unchanged list is
  // not published again.
  for (TableCacheBase* table : tables_.whole()) {
    auto found = read.wholeText.find(table);
    std::string text = found == read.wholeText.end() ? kEmptyList : std::move(found->second);
    auto& fingerprint = fingerprints_[table->name()];
    if (text != fingerprint || !table->loaded()) {
      table->clear();
      table->putStaged();
      table->publish();
      changed = true;
    } else {
      table->dropStaged();
    }
    fingerprint = std::move(text);
  }

  // Rows pulled for changes that have left the queue since are of no use.
  std::erase_if(pulledRows_, [&firstOf](const auto& entry) { return !firstOf.count(entry.first); });
  if (!read.stamped.empty()) {
    std::map<qint64, QString> rebased;
    for (const StampedRow& row : read.stamped) {
      stamps_[row.key] = row.stamp;
      pulledRows_[row.key] = PulledRow{row.stamp, row.text};
      // The server already holds the earliest queued change (sent, its
      // answer lost): that stamp is this device's own, not a change made
      // elsewhere. Or the change made elsewhere touched none of its fields.
      const OutboxOp* first = firstOf.at(row.key);
      const Json server = detail::rowJson(row.text);
      if (holdsChange(server, *first) || untouchedElsewhere(server, *first))
        rebased[first->seq] = row.stamp;
    }
    if (!rebased.empty()) outbox_->rebase(rebased);
  }

  std::vector<TableCacheBase*> touched;
  QStringList removedFrom;  // names of projects the user was taken out of
  const auto& whole = tables_.whole();
  const auto isWhole = [&whole](TableCacheBase* table) {
    return std::find(whole.begin(), whole.end(), table) != whole.end();
  };

  if (full) {
    // What a table keeps across a full page is taken aside before any table
    // is replaced.
    std::vector<std::function<void()>> putBack;
    for (const TableRule& rule : tableRules()) {
      if (rule.keepOnFull) putBack.push_back(rule.keepOnFull(tables_));
    }
    for (TableCacheBase* table : tables_.all()) {
      if (isWhole(table)) continue;
      table->clear();
      table->putStaged();
      addTouched(touched, table);
    }
    for (const auto& put : putBack) put();
  } else {
    // Rows the page marks deleted, read before they are stored: what they
    // take with them goes once every table has its rows.
    std::vector<std::pair<const TableRule*, QSet<QString>>> marked;
    for (const TableRule& rule : tableRules()) {
      if (!rule.stagedDeletions) continue;
      QSet<QString> keys = rule.stagedDeletions(tables_);
      if (!keys.isEmpty()) marked.emplace_back(&rule, std::move(keys));
    }
    for (TableCacheBase* table : tables_.all()) {
      if (isWhole(table)) continue;
      if (std::find(read.listed.begin(), read.listed.end(), table) == read.listed.end()) {
        table->dropStaged();
        continue;
      }
      table->putStaged();
      addTouched(touched, table);
    }
    for (const auto& [rule, keys] : marked) {
      const Cascade cascade = deleteRows(tables_, *rule, keys, userId_, true);
      for (TableCacheBase* table : cascade.touched) addTouched(touched, table);
    }
    removedFrom = projectsRemovedFrom(read.deleted);
    for (const auto& [table, id] : read.deleted) {
      for (TableCacheBase* touchedTable : applyDeletion(table, id))
        addTouched(touched, touchedTable);
    }
  }

  if (!touched.empty()) {
    changed = true;
    // Local changes not yet accepted stay visible on top of the server's rows.
    if (!outbox_->isEmpty()) {
      applyQueued();
      for (const TableRule& rule : tableRules()) {
        if (!rule.queued) continue;
        for (TableCacheBase* table : tables_.withAttachments(rule.table))
          addTouched(touched, table);
      }
    }
  }
  for (TableCacheBase* table : touched) table->publish();
  showEmptyIfNothing();
  for (const QString& name : removedFrom) {
    syncErrors_.add(SyncError{SyncError::Kind::removedFromProject, RecordKind::other, name, {}});
  }

  cursor_ = read.cursor;

  if (changed) {
    snapshot_->scheduleSave();
  } else {
    snapshot_->scheduleIfStale();
  }
}

QStringList SyncEngine::projectsRemovedFrom(
    const std::vector<std::pair<QString, QString>>& deleted) const {
  // A delete that takes the user out of a row (a membership of the user's
  // own, which takes its project) is told, unless that row is deleted by the
  // same answer (a project deleted by its owner goes with its memberships)
  // or the user is leaving it, or has left: then it is gone from here already.
  std::set<std::pair<QString, QString>> deletedRows(deleted.begin(), deleted.end());
  QStringList names;
  for (const auto& [table, id] : deleted) {
    const TableRule* rule = ruleOfDeleted(table);
    if (!rule || !rule->deletes) continue;
    const auto follows = rule->deletes(id, userId_);
    if (!follows || deletedRows.count(*follows) || leaving_.contains(follows->second)) continue;
    const TableRule* taken = ruleOfDeleted(follows->first);
    if (!taken || !taken->titleOf) continue;
    if (const auto name = taken->titleOf(tables_, follows->second)) names << *name;
  }
  return names;
}

std::vector<TableCacheBase*> SyncEngine::applyDeletion(const QString& table, const QString& rowId) {
  const TableRule* rule = ruleOfDeleted(table);
  if (!rule) return {};
  return deleteRows(tables_, *rule, {rowId}, userId_).touched;
}

void SyncEngine::showEmptyIfNothing() {
  for (TableCacheBase* table : tables_.all()) {
    if (!table->loaded()) table->publish();
  }
}

}  // namespace data
