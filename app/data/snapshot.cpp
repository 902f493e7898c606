#include "data/snapshot.h"

#include "data/outbox.h"

#include <QDebug>

#include <algorithm>
#include <stdexcept>

namespace data {

namespace {

void appendText(std::string& out, const QString& text) { out += Json(text.toStdString()).dump(); }

}  // namespace

QByteArray encodeSnapshot(const SnapshotMeta& meta,
                          const std::vector<const TableCacheBase*>& tables) {
  // Written by hand rather than through one JSON document: the raw rows are
  // dumped straight from the tables, with no copy of 50,000 rows in between.
  std::string out;
  out.reserve(1 << 16);
  out += "{\"v\":1,\"cursor\":";
  if (meta.cursor) {
    appendText(out, *meta.cursor);
  } else {
    out += "null";
  }
  if (meta.settings && !meta.settings->is_null()) {
    out += ",\"settings\":";
    out += meta.settings->dump();
  }
  out += ",\"tables\":{";
  bool first = true;
  for (const TableCacheBase* table : tables) {
    if (!first) out += ',';
    first = false;
    appendText(out, table->name());
    out += ':';
    table->dumpRawRows(out);
  }
  out += "},\"stamps\":{";
  first = true;
  for (const auto& [key, stamp] : meta.stamps) {
    if (!first) out += ',';
    first = false;
    appendText(out, key);
    out += ':';
    appendText(out, stamp);
  }
  out += "}}";
  return QByteArray::fromStdString(out);
}

namespace {

// Builds the snapshot document from parser events, handing every row of a
// known table straight to that table the moment it is complete (while it is
// still in the cache), so the document never holds 50,000 rows at once.
// That only happens for files whose first key is "v": 1, as ours are; any
// other file is built whole and read by the slow road below.
//
// Objects are built by appending keys: the vector-backed ordered map checks
// each new key against all earlier ones, which costs more than the parse.
// Our files never hold a key twice (every row was itself parsed once).
class SnapshotBuilder {
 public:
  using number_integer_t = Json::number_integer_t;
  using number_unsigned_t = Json::number_unsigned_t;
  using number_float_t = Json::number_float_t;
  using string_t = Json::string_t;
  using binary_t = Json::binary_t;

  explicit SnapshotBuilder(const std::vector<TableCacheBase*>& tables) : tables_(tables) {}

  bool null() { return add(Json(nullptr)); }
  bool boolean(bool value) { return add(Json(value)); }
  bool number_integer(number_integer_t value) { return add(Json(value)); }
  bool number_unsigned(number_unsigned_t value) { return add(Json(value)); }
  bool number_float(number_float_t value, const string_t&) { return add(Json(value)); }
  bool string(string_t& value) { return add(Json(std::move(value))); }
  bool binary(binary_t& value) { return add(Json::binary(std::move(value))); }
  bool start_object(std::size_t) {
    frames_.push_back(Frame{Json::object(), {}, nullptr});
    return true;
  }
  bool key(string_t& key) {
    frames_.back().key = std::move(key);
    return true;
  }
  bool end_object() { return close(); }
  bool start_array(std::size_t) {
    TableCacheBase* target = nullptr;
    // A list directly under "tables" of a streamable file: a table's rows.
    if (streaming_ && frames_.size() == 2 && frames_[0].key == "tables")
      target = byName(frames_[1].key);
    if (target) {
      target->clear();
      seen.push_back(target);
    }
    frames_.push_back(Frame{Json::array(), {}, target});
    return true;
  }
  bool end_array() { return close(); }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& error) {
    throw std::runtime_error(error.what());
  }

  Json root;
  bool streaming_ = false;
  std::vector<TableCacheBase*> seen;

 private:
  struct Frame {
    Json value;
    std::string key;
    TableCacheBase* rowsOf;
  };

  bool close() {
    Json value = std::move(frames_.back().value);
    frames_.pop_back();
    return add(std::move(value));
  }

  bool add(Json value) {
    if (frames_.empty()) {
      root = std::move(value);
      return true;
    }
    Frame& parent = frames_.back();
    if (parent.rowsOf) {
      parent.rowsOf->putRowJson(std::move(value));
      return true;
    }
    if (parent.value.is_array()) {
      parent.value.get_ref<Json::array_t&>().push_back(std::move(value));
      return true;
    }
    auto& object = parent.value.get_ref<Json::object_t&>();
    if (frames_.size() == 1 && parent.key == "v" && object.empty()) {
      streaming_ = value.is_number_integer() && value.get<qint64>() == 1;
    }
    using Base = std::vector<std::pair<const std::string, Json>>;
    static_cast<Base&>(object).emplace_back(std::move(parent.key), std::move(value));
    return true;
  }

  TableCacheBase* byName(const std::string& name) const {
    for (TableCacheBase* table : tables_) {
      if (table->name().toStdString() == name) return table;
    }
    return nullptr;
  }

  const std::vector<TableCacheBase*>& tables_;
  std::vector<Frame> frames_;
};

}  // namespace

std::optional<SnapshotMeta> decodeSnapshot(const QByteArray& text,
                                           const std::vector<TableCacheBase*>& tables) {
  SnapshotBuilder builder(tables);
  Json::sax_parse(text.cbegin(), text.cend(), &builder);
  Json doc = std::move(builder.root);
  const bool streaming = builder.streaming_;
  const std::vector<TableCacheBase*>& seen = builder.seen;
  if (!doc.is_object()) throw std::runtime_error("the snapshot is not a JSON object");
  auto version = doc.find("v");
  if (version == doc.end() || !version->is_number_integer() || version->get<qint64>() != 1)
    return std::nullopt;

  SnapshotMeta meta;
  Json empty = Json::object();
  auto tablesEntry = doc.find("tables");
  Json& rowsByTable = (tablesEntry == doc.end() || tablesEntry->is_null()) ? empty : *tablesEntry;
  if (!rowsByTable.is_object()) throw std::runtime_error("\"tables\" is not an object");
  for (TableCacheBase* table : tables) {
    if (streaming) {
      // Rows already went in; an entry that was no list still fails here.
      auto rows = rowsByTable.find(table->name().toStdString());
      if (rows != rowsByTable.end() && !rows->is_null() && !rows->is_array()) {
        throw std::runtime_error("table " + table->name().toStdString() + " is not a list");
      }
      if (std::find(seen.begin(), seen.end(), table) == seen.end()) table->clear();
      continue;
    }
    table->clear();
    auto rows = rowsByTable.find(table->name().toStdString());
    if (rows == rowsByTable.end() || rows->is_null()) continue;
    if (!rows->is_array())
      throw std::runtime_error("table " + table->name().toStdString() + " is not a list");
    table->putJson(std::move(*rows), false);
  }

  if (auto cursor = doc.find("cursor"); cursor != doc.end() && !cursor->is_null()) {
    if (!cursor->is_string()) throw std::runtime_error("\"cursor\" is not text");
    meta.cursor = QString::fromStdString(cursor->get<std::string>());
  }
  if (auto settings = doc.find("settings"); settings != doc.end()) {
    meta.hasSettings = true;
    if (!settings->is_null()) {
      if (!settings->is_object()) throw std::runtime_error("\"settings\" is not an object");
      meta.settings = std::move(*settings);
    }
  }
  if (auto stamps = doc.find("stamps"); stamps != doc.end() && !stamps->is_null()) {
    if (!stamps->is_object()) throw std::runtime_error("\"stamps\" is not an object");
    for (const auto& [key, value] : stamps->items()) {
      if (value.is_string())
        meta.stamps[QString::fromStdString(key)] = QString::fromStdString(value.get<std::string>());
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
    const LocalRead read = store_.read(key_);
    if (read.failed()) throw std::runtime_error(read.error.toStdString());
    if (read.text) result.meta = decodeSnapshot(*read.text, tables);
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
  }
}

void SnapshotStore::scheduleIfStale() {
  if (lastSave_.secsTo(clock_.now()) > kStaleAfterSecs) scheduleSave();
}

void SnapshotStore::forget() {
  forgotten_ = true;
  dirty_ = false;
  timer_->stop();
  QString error;
  if (!store_.remove(key_, &error)) qWarning().noquote() << "Офлайн-хранилище: " + error;
}

void SnapshotStore::dispose() {
  if (disposed_) return;
  saveNow();
  disposed_ = true;
  timer_->stop();
}

}  // namespace data
