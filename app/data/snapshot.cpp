#include "data/snapshot.h"

#include "data/outbox.h"

#include <QDebug>

#include <simdjson.h>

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
  std::string settings;
  if (meta.settings && !meta.settings->is_null()) settings = meta.settings->dump();
  std::string stamps;
  for (const auto& [key, stamp] : meta.stamps) {
    if (!stamps.empty()) stamps += ',';
    stamps += textJson(key);
    stamps += ':';
    stamps += textJson(stamp);
  }
  std::vector<std::string> names;
  std::size_t size = 64 + cursor.size() + settings.size() + stamps.size();
  for (const TableCacheBase* table : tables) {
    names.push_back(textJson(table->name()));
    size += names.back().size() + 2 + table->rawRowsSize();
  }

  QByteArray out;
  out.reserve(static_cast<qsizetype>(size));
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
  return out;
}

namespace {

using simdjson::dom::element_type;

bool member(const Row& object, const char* key, Row& out) {
  return object.at_key(key).get(out) == simdjson::SUCCESS;
}

}  // namespace

std::optional<SnapshotMeta> decodeSnapshot(const QByteArray& text,
                                           const std::vector<TableCacheBase*>& tables) {
  simdjson::dom::parser parser;
  Row doc;
  std::string reread;
  if (const auto error =
          parser.parse(text.constData(), static_cast<std::size_t>(text.size())).get(doc)) {
    // simdjson refuses a few texts the JSON reader takes (integers beyond 64
    // bits): those go through it once and come back in a form simdjson
    // reads. A text that is no JSON at all fails here.
    reread = Json::parse(text.cbegin(), text.cend()).dump();
    if (parser.parse(reread).get(doc))
      throw std::runtime_error(std::string("the snapshot is not readable: ") +
                               simdjson::error_message(error));
  }
  if (!doc.is_object()) throw std::runtime_error("the snapshot is not a JSON object");
  Row version;
  if (!member(doc, "v", version)) return std::nullopt;
  const bool one = (version.type() == element_type::INT64 && int64_t(version) == 1) ||
                   (version.type() == element_type::UINT64 && uint64_t(version) == 1);
  if (!one) return std::nullopt;

  SnapshotMeta meta;
  Row rowsByTable;
  const bool hasTables = member(doc, "tables", rowsByTable) && !rowsByTable.is_null();
  if (hasTables && !rowsByTable.is_object())
    throw std::runtime_error("\"tables\" is not an object");
  for (TableCacheBase* table : tables) {
    table->clear();
    Row rows;
    if (!hasTables || !member(rowsByTable, table->name().toStdString().c_str(), rows) ||
        rows.is_null())
      continue;
    if (!rows.is_array())
      throw std::runtime_error("table " + table->name().toStdString() + " is not a list");
    table->putRows(rows);
  }

  if (Row cursor; member(doc, "cursor", cursor) && !cursor.is_null()) {
    std::string_view value;
    if (cursor.get_string().get(value)) throw std::runtime_error("\"cursor\" is not text");
    meta.cursor = QString::fromUtf8(value.data(), static_cast<qsizetype>(value.size()));
  }
  if (Row settings; member(doc, "settings", settings)) {
    meta.hasSettings = true;
    if (!settings.is_null()) {
      if (!settings.is_object()) throw std::runtime_error("\"settings\" is not an object");
      meta.settings = detail::rowJson(settings);
    }
  }
  if (Row stamps; member(doc, "stamps", stamps) && !stamps.is_null()) {
    simdjson::dom::object entries;
    if (stamps.get_object().get(entries)) throw std::runtime_error("\"stamps\" is not an object");
    for (auto [key, value] : entries) {
      std::string_view stamp;
      if (value.get_string().get(stamp)) continue;
      meta.stamps[QString::fromUtf8(key.data(), static_cast<qsizetype>(key.size()))] =
          QString::fromUtf8(stamp.data(), static_cast<qsizetype>(stamp.size()));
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
