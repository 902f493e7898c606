#include "data/snapshot.h"

#include "data/json_rows.h"
#include "data/outbox.h"

#include <QDebug>

#include <algorithm>
#include <stdexcept>
#include <string>

namespace data {

namespace {

std::string textJson(const QString& text) { return Json(text.toStdString()).dump(); }

void append(QByteArray& out, const std::string& text) {
  out.append(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

QByteArray encodeSnapshot(const SnapshotMeta& meta,
                          const std::vector<const TableCacheBase*>& tables) {
  // Written by hand rather than through one JSON document: each table keeps
  // its rows as JSON text, so the file is those texts joined, in a buffer
  // reserved at its full size up front (no regrowing a 30 MB string).
  const std::string cursor = meta.cursor ? textJson(*meta.cursor) : std::string("null");
  // A server known to hold no settings is written as null: after a restart
  // that is known too, and unsent keys are seeded without waiting for the
  // server's copy to change.
  std::string settings;
  if (meta.settings && !meta.settings->is_null()) {
    settings = meta.settings->dump();
  } else if (meta.hasSettings) {
    settings = "null";
  }
  std::string stamps;
  for (const auto& [key, stamp] : meta.stamps) {
    if (!stamps.empty()) stamps += ',';
    stamps += textJson(key);
    stamps += ':';
    stamps += textJson(stamp);
  }
  std::vector<std::string> names;
  // The fixed text, the commas between tables and a little to spare.
  std::size_t size = 128 + cursor.size() + settings.size() + stamps.size();
  for (const TableCacheBase* table : tables) {
    names.push_back(textJson(table->name()));
    size += names.back().size() + 2 + table->rawRowsSize();
  }

  QByteArray out;
  // With room past the end, a text read back from memory parses in place.
  out.reserve(static_cast<qsizetype>(size + simdjson::SIMDJSON_PADDING));
  out += "{\"v\":1,\"cursor\":";
  append(out, cursor);
  if (!settings.empty()) {
    out += ",\"settings\":";
    append(out, settings);
  }
  out += ",\"tables\":{";
  for (std::size_t i = 0; i < tables.size(); ++i) {
    if (i > 0) out += ',';
    append(out, names[i]);
    out += ':';
    tables[i]->dumpRawRows(out);
  }
  out += "},\"stamps\":{";
  append(out, stamps);
  out += "}}";
  // The texts of the rows still in the file read at start are in the file
  // again: they need not stay in memory until the next snapshot.
  for (const TableCacheBase* table : tables) table->releaseDocumentPages();
  return out;
}

namespace {

using detail::check;
namespace od = simdjson::ondemand;

QString snapshotText(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

bool isNullValue(od::value& value) {
  od::json_type type = od::json_type::null;
  check(value.type().get(type), "a value");
  return type == od::json_type::null;
}

// Whether "v" is the integer 1.
bool versionOne(od::value version) {
  od::json_type type = od::json_type::null;
  check(version.type().get(type), "\"v\"");
  if (type != od::json_type::number) return false;
  od::number number;
  if (version.get_number().get(number) != simdjson::SUCCESS) return false;
  if (number.get_number_type() == od::number_type::signed_integer) return number.get_int64() == 1;
  if (number.get_number_type() == od::number_type::unsigned_integer)
    return number.get_uint64() == 1;
  return false;
}

void readTables(od::value value, const std::vector<TableCacheBase*>& tables,
                const RowDocumentPtr& document) {
  if (isNullValue(value)) return;
  od::object byName;
  if (value.get_object().get(byName)) throw std::runtime_error("\"tables\" is not an object");
  std::vector<TableCacheBase*> done;
  models::RowView row;
  for (auto entry : byName) {
    od::field field;
    check(std::move(entry).get(field), "a table");
    std::string_view name;
    check(field.unescaped_key().get(name), "a table's name");
    TableCacheBase* table = nullptr;
    for (TableCacheBase* candidate : tables) {
      if (candidate->name() == QLatin1String(name.data(), static_cast<qsizetype>(name.size()))) {
        table = candidate;
        break;
      }
    }
    // A table this version does not keep is skipped; a name given twice is
    // read the first time only.
    if (!table || std::find(done.begin(), done.end(), table) != done.end()) continue;
    done.push_back(table);
    od::value rows = field.value();
    if (isNullValue(rows)) continue;
    od::array list;
    if (rows.get_array().get(list))
      throw std::runtime_error("table " + table->name().toStdString() + " is not a list");
    std::size_t count = 0;
    check(list.count_elements().get(count), "a table");
    table->reserve(count);
    for (auto item : list) {
      od::value rowValue;
      check(item.get(rowValue), "a row");
      const std::string_view text = detail::readRow(rowValue, row);
      table->putParsed(row, text, document);
    }
  }
}

}  // namespace

std::optional<SnapshotMeta> decodeSnapshot(const QByteArray& text,
                                           const std::vector<TableCacheBase*>& tables,
                                           const platform::MappedFilePtr& mapping) {
  // The parser the sync answers are read with next keeps its buffers.
  struct Release {
    ~Release() { detail::releaseOversizedBuffers(); }
  } release;
  const bool mapped =
      mapping && mapping->data() == text.constData() &&
      mapping->readable() >= static_cast<std::size_t>(text.size()) + simdjson::SIMDJSON_PADDING;
  // A mapped file is parsed where it lies: the mapping has the room.
  const simdjson::padded_string_view padded =
      mapped ? simdjson::padded_string_view(text.constData(), static_cast<std::size_t>(text.size()),
                                            mapping->readable())
             : detail::paddedView(text);
  od::document doc;
  check(detail::sharedParser().iterate(padded).get(doc), "the snapshot");
  od::object root;
  if (doc.get_object().get(root)) throw std::runtime_error("the snapshot is not a JSON object");
  // The version decides whether anything is read, wherever it stands.
  od::value version;
  const auto found = root.find_field_unordered("v").get(version);
  if (found == simdjson::NO_SUCH_FIELD) return std::nullopt;
  check(found, "\"v\"");
  if (!versionOne(version)) return std::nullopt;
  bool ignored = false;
  check(root.reset().get(ignored), "the snapshot");

  for (TableCacheBase* table : tables) table->clear();
  SnapshotMeta meta;
  // The tables keep their rows as slices of a large file's text.
  const auto document =
      RowDocument::keep(text, std::string_view(padded), mapped ? mapping : nullptr);
  std::vector<std::string> seen;
  for (auto entry : root) {
    od::field field;
    check(std::move(entry).get(field), "the snapshot");
    const std::optional<std::string> first = detail::firstKey(field, seen);
    if (!first) continue;
    const std::string& key = *first;
    od::value value = field.value();
    if (key == "tables") {
      readTables(value, tables, document);
    } else if (key == "cursor") {
      if (isNullValue(value)) continue;
      std::string_view cursor;
      if (value.get_string().get(cursor)) throw std::runtime_error("\"cursor\" is not text");
      meta.cursor = snapshotText(cursor);
    } else if (key == "settings") {
      meta.hasSettings = true;
      if (isNullValue(value)) continue;
      od::json_type type = od::json_type::null;
      check(value.type().get(type), "\"settings\"");
      if (type != od::json_type::object) throw std::runtime_error("\"settings\" is not an object");
      meta.settings = detail::treeOf(detail::rawText(value), "\"settings\"");
    } else if (key == "stamps") {
      if (isNullValue(value)) continue;
      od::object entries;
      if (value.get_object().get(entries)) throw std::runtime_error("\"stamps\" is not an object");
      for (auto stampEntry : entries) {
        od::field stampField;
        check(std::move(stampEntry).get(stampField), "a stamp");
        std::string_view rowKey;
        check(stampField.unescaped_key().get(rowKey), "a stamp");
        const QString rowKeyText = snapshotText(rowKey);
        std::string_view stamp;
        if (stampField.value().get_string().get(stamp)) continue;
        meta.stamps[rowKeyText] = snapshotText(stamp);
      }
    }
  }
  return meta;
}

SnapshotStore::SnapshotStore(LocalStore& store, QString userId, const platform::Clock& clock,
                             platform::TimerFactory& timers, Builder builder)
    : store_(store),
      key_(keyFor(userId)),
      clock_(clock),
      timer_(timers.oneShot()),
      builder_(std::move(builder)),
      lastSave_(clock.now()) {
  timer_->setCallback([this] { saveNow(); });
}

SnapshotStore::~SnapshotStore() { timer_->stop(); }

RestoreResult SnapshotStore::restore(Outbox& outbox, const std::vector<TableCacheBase*>& tables,
                                     const std::function<void()>& applyQueued) {
  RestoreResult result;
  outbox.load();
  try {
    const LocalRead read = store_.readMapped(key_);
    if (read.failed()) throw std::runtime_error(read.error.toStdString());
    if (read.text) result.meta = decodeSnapshot(*read.text, tables, read.mapping);
  } catch (const std::exception& error) {
    // A damaged snapshot counts as none: nothing half-read stays in the
    // tables, and the queued changes are still shown on their own.
    result.meta.reset();
    for (TableCacheBase* table : tables) table->clear();
    keepAside(QString::fromUtf8(error.what()));
  }
  if (!result.meta && outbox.isEmpty()) return result;
  try {
    if (applyQueued) applyQueued();
    for (TableCacheBase* table : tables) table->publish();
    result.published = true;
  } catch (const std::exception& error) {
    qWarning().noquote() << "Данные на устройстве не прочитаны: " + QString::fromUtf8(error.what());
  }
  // The rows are read: their texts can wait in the file for the next save.
  for (const TableCacheBase* table : tables) table->releaseDocumentPages();
  return result;
}

void SnapshotStore::keepAside(const QString& problem) {
  // The file is set aside rather than overwritten by the next save, so what
  // it held can still be looked at.
  QString moveError;
  const QString keptAs = store_.moveAside(key_, &moveError);
  if (keptAs.isEmpty()) {
    blocked_ = true;
    qWarning().noquote() << QStringLiteral(
                                "Данные на устройстве не прочитаны: %1; файл не удалось отложить "
                                "(%2), снимок данных на диск не пишется")
                                .arg(problem, moveError);
  } else {
    qWarning().noquote() << QStringLiteral(
                                "Данные на устройстве не прочитаны: %1; файл отложен как %2")
                                .arg(problem, keptAs);
  }
}

void SnapshotStore::scheduleSave() {
  if (disposed_ || forgotten_) return;
  dirty_ = true;
  timer_->start(kDebounceMs);
}

void SnapshotStore::saveNow() {
  timer_->stop();
  if (!dirty_ || forgotten_ || disposed_ || blocked_) return;
  dirty_ = false;
  lastSave_ = clock_.now();
  const QByteArray text = builder_();
  QString error;
  if (!store_.write(key_, text, &error)) {
    qWarning().noquote() << "Снимок данных не сохранён: " + error;
    // Still owed: the next try builds it again from the state of then.
    dirty_ = true;
    timer_->start(retryMs_);
    retryMs_ = std::min(retryMs_ * 2, kLongestRetryMs);
    setWriteError(error.isEmpty() ? QStringLiteral("write failed") : error);
    return;
  }
  retryMs_ = kFirstRetryMs;
  setWriteError({});
}

void SnapshotStore::setWriteError(const QString& error) {
  if (error == writeError_) return;
  writeError_ = error;
  if (writeErrorChanged_) writeErrorChanged_();
}

void SnapshotStore::scheduleIfStale() {
  if (lastSave_.secsTo(clock_.now()) > kStaleAfterSecs) scheduleSave();
}

void SnapshotStore::forget() {
  forgotten_ = true;
  dirty_ = false;
  timer_->stop();
  setWriteError({});
  QString error;
  if (!store_.remove(key_, &error)) qWarning().noquote() << "Офлайн-хранилище: " + error;
}

void SnapshotStore::dispose() {
  if (disposed_) return;
  // A save still owed after failures gets its last chance here.
  saveNow();
  disposed_ = true;
  timer_->stop();
  writeErrorChanged_ = nullptr;
}

}  // namespace data
