#pragma once
// One server table held in memory: the parsed records in insertion order and,
// beside each, the raw JSON row it was read from (what the offline snapshot
// stores and what local changes are laid over). A change reaches listeners
// only through publish(), so callers batch several changes and publish once.
//
// Order: a new key goes to the end, replacing a record keeps its place, a key
// removed and put again goes to the end.

#include "platform/stream.h"
#include "platform/subscription.h"

#include <nlohmann/json.hpp>

#include <QDebug>
#include <QHash>
#include <QString>

#include <exception>
#include <functional>
#include <list>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace data {

using Json = nlohmann::ordered_json;

// What the repository needs of every table without knowing its record type:
// walking all tables for the snapshot, the restore and the full sync.
class TableCacheBase {
 public:
  virtual ~TableCacheBase() = default;

  const QString& name() const { return name_; }
  // True from the first publish on, for good (clearing does not reset it).
  bool loaded() const { return loaded_; }

  // Reads each row of a JSON list; rows the reader rejects are skipped with a
  // console line. The rvalue form moves the rows in (used by the restore).
  virtual void putJson(const Json& rows, bool notify = true) = 0;
  virtual void putJson(Json&& rows, bool notify = true) = 0;
  // One row, moved in; without publishing.
  virtual void putRowJson(Json&& row) = 0;
  virtual void remove(const QString& key) = 0;
  // Empties records and raw rows without publishing.
  virtual void clear() = 0;
  // Marks the table loaded, hands the current list to every watcher, then
  // calls the change callback.
  virtual void publish() = 0;
  virtual std::size_t size() const = 0;
  virtual bool contains(const QString& key) const = 0;
  virtual const Json* rawRow(const QString& key) const = 0;
  // The raw rows in table order, as a JSON list (records put as objects,
  // which have no raw row, are left out).
  virtual Json rawRows() const = 0;
  // The same list, appended to out as compact JSON text.
  virtual void dumpRawRows(std::string& out) const = 0;

  void setChangeCallback(std::function<void()> callback) { changeCallback_ = std::move(callback); }
  // After close() nothing is published any more and watchers are dropped.
  virtual void close() = 0;
  bool closed() const { return closed_; }

 protected:
  explicit TableCacheBase(QString name) : name_(std::move(name)) {}

  QString name_;
  bool loaded_ = false;
  bool closed_ = false;
  std::function<void()> changeCallback_;
};

template <typename T>
class TableCache final : public TableCacheBase {
 public:
  using Record = T;
  using Ptr = std::shared_ptr<const T>;
  using List = std::vector<Ptr>;
  // Lists are shared by every watcher and never change once published.
  using ListPtr = std::shared_ptr<const List>;
  using Reader = std::function<T(const Json&)>;
  using KeyOf = std::function<QString(const T&)>;
  using Listener = std::function<void(const ListPtr&)>;

  TableCache(QString name, KeyOf keyOf, Reader reader)
      : TableCacheBase(std::move(name)), keyOf_(std::move(keyOf)), reader_(std::move(reader)) {}
  ~TableCache() override { close(); }

  TableCache(const TableCache&) = delete;
  TableCache& operator=(const TableCache&) = delete;

  void putJson(const Json& rows, bool notify = true) override {
    if (rows.is_array()) {
      for (const Json& row : rows) putRow(Json(row));
    }
    if (notify) publish();
  }

  void putJson(Json&& rows, bool notify = true) override {
    if (rows.is_array()) {
      for (Json& row : rows) putRow(std::move(row));
    }
    if (notify) publish();
  }

  // Stores one row under the key of the record read from it; returns the
  // record, or null when the reader rejected the row.
  Ptr putRow(Json row) {
    Ptr record;
    try {
      record = std::make_shared<const T>(reader_(row));
    } catch (const std::exception& error) {
      qWarning().noquote() << name_ + QStringLiteral(": строка не разобрана: ") +
                                  QString::fromUtf8(error.what());
      return nullptr;
    }
    // The key comes from the parsed record, never from the row itself.
    QString key = keyOf_(*record);
    store(key, record, std::optional<Json>(std::move(row)));
    return record;
  }

  void putRowJson(Json&& row) override { putRow(std::move(row)); }

  // Records made locally: stored without a raw row, so the snapshot leaves
  // them out.
  void putAll(const std::vector<T>& records, bool notify = true) {
    for (const T& record : records) {
      auto ptr = std::make_shared<const T>(record);
      QString key = keyOf_(*ptr);
      store(key, std::move(ptr), std::nullopt);
    }
    if (notify) publish();
  }

  void remove(const QString& key) override {
    auto found = index_.find(key);
    if (found == index_.end()) return;
    entries_.erase(found.value());
    index_.erase(found);
  }

  template <typename Pred>
  void removeWhere(Pred&& test, bool notify = true) {
    std::vector<QString> keys;
    for (const Entry& entry : entries_) {
      if (test(*entry.record)) keys.push_back(entry.key);
    }
    for (const QString& key : keys) remove(key);
    if (notify) publish();
  }

  void clear() override {
    entries_.clear();
    index_.clear();
  }

  void publish() override {
    if (closed_) return;
    loaded_ = true;
    // Every publish is a new list, so every watcher hears it, also when
    // nothing changed (a remove that matched nothing).
    stream_.add(currentList());
    if (changeCallback_) changeCallback_();
  }

  // The current list once the table is loaded, then every later publish;
  // before loading, only the later publishes.
  platform::Stream<ListPtr> stream() const { return stream_.stream(); }

  [[nodiscard]] platform::Subscription watch(Listener listener) const {
    return stream().listen(std::move(listener));
  }

  void close() override {
    closed_ = true;
    stream_.close();
  }

  ListPtr currentList() const {
    auto list = std::make_shared<List>();
    list->reserve(entries_.size());
    for (const Entry& entry : entries_) list->push_back(entry.record);
    return list;
  }

  Ptr get(const QString& key) const {
    auto found = index_.find(key);
    return found == index_.end() ? nullptr : found.value()->record;
  }

  std::size_t size() const override { return entries_.size(); }
  bool contains(const QString& key) const override { return index_.contains(key); }

  const Json* rawRow(const QString& key) const override {
    auto found = index_.find(key);
    if (found == index_.end() || !found.value()->raw) return nullptr;
    return &*found.value()->raw;
  }

  Json rawRows() const override {
    Json rows = Json::array();
    for (const Entry& entry : entries_) {
      if (entry.raw) rows.push_back(*entry.raw);
    }
    return rows;
  }

  void dumpRawRows(std::string& out) const override {
    out += '[';
    bool first = true;
    for (const Entry& entry : entries_) {
      if (!entry.raw) continue;
      if (!first) out += ',';
      first = false;
      out += entry.raw->dump();
    }
    out += ']';
  }

  // Every key in table order.
  std::vector<QString> keys() const {
    std::vector<QString> keys;
    keys.reserve(entries_.size());
    for (const Entry& entry : entries_) keys.push_back(entry.key);
    return keys;
  }

 private:
  struct Entry {
    QString key;
    Ptr record;
    std::optional<Json> raw;
  };

  void store(const QString& key, Ptr record, std::optional<Json> raw) {
    auto found = index_.find(key);
    if (found != index_.end()) {
      found.value()->record = std::move(record);
      found.value()->raw = std::move(raw);
      return;
    }
    entries_.push_back(Entry{key, std::move(record), std::move(raw)});
    index_.insert(key, std::prev(entries_.end()));
  }

  KeyOf keyOf_;
  Reader reader_;
  std::list<Entry> entries_;
  QHash<QString, typename std::list<Entry>::iterator> index_;
  platform::ValueStreamController<ListPtr> stream_;
};

}  // namespace data
