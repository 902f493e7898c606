#include "data/snapshot.h"

#include "data/outbox.h"

#include <QDebug>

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

std::optional<SnapshotMeta> decodeSnapshot(const QByteArray& text,
                                           const std::vector<TableCacheBase*>& tables) {
  Json doc = Json::parse(text.cbegin(), text.cend());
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
    if (!result.meta && outbox.isEmpty()) return result;
    if (applyQueued) applyQueued();
    for (TableCacheBase* table : tables) table->publish();
    result.published = true;
  } catch (const std::exception& error) {
    qWarning().noquote() << "Данные на устройстве не прочитаны: " + QString::fromUtf8(error.what());
  }
  return result;
}

void SnapshotStore::scheduleSave() {
  if (disposed_ || forgotten_) return;
  dirty_ = true;
  timer_->start(kDebounceMs);
}

void SnapshotStore::saveNow() {
  timer_->stop();
  if (!dirty_ || forgotten_ || disposed_) return;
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
