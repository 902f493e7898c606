#pragma once
// One server table held in memory: the parsed records in insertion order and,
// beside each, the raw JSON row it was read from (what the offline snapshot
// stores and what local changes are laid over). A change reaches listeners
// only through publish(), so callers batch several changes and publish once.
//
// Order: a new key goes to the end, replacing a record keeps its place, a key
// removed and put again goes to the end.
//
// What a publish hands out is a TableRows: the records in that order, shared
// with the previous publish where they did not change, and the slots that
// did (a slot is a record's place in the table, kept until the table
// compacts), so a watcher can follow a change of a few rows in a table of
// many without walking the rest.
//
// Raw rows are kept as their JSON text, not as JSON trees: the snapshot is
// those texts joined, and a tree is built only for the one row a local change
// is laid over (rawRow). Rows of a parsed document (snapshot, sync page) come
// as a RowView read once from the document and the row's slice of its text;
// the table keeps that slice of the document rather than a copy of it.

#include "data/table_rows.h"
#include "models/json.h"
#include "platform/mapped_file.h"
#include "platform/stream.h"
#include "platform/subscription.h"

#include <nlohmann/json.hpp>

#include <QByteArray>
#include <QDebug>
#include <QHash>
#include <QString>

#include <algorithm>
#include <cstring>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace data {

using Json = nlohmann::ordered_json;
using models::Row;

class TableCacheBase;

// The text of a parsed document (the snapshot, a sync answer) whose rows the
// tables keep as slices of it: reading 50,000 rows then costs no copy and no
// allocation per row. The text lives while a table holds a slice of it. Once
// less than half of it is still held (rows replaced, removed, or never taken),
// every table holding slices copies them out at its next publish and the
// text is let go, so a mostly replaced document does not stay in memory.
// A document read from a mapped file (the snapshot) is that file: the rows'
// texts are then held nowhere else, and their pages are let go once read
// (releasePages).
class RowDocument {
 public:
  // Below this size a document's rows are few: copying them costs less than
  // keeping the document, and letting it go later walks the tables.
  static constexpr qsizetype kKeptFrom = qsizetype(1) << 20;

  // `parsed` is what the parser read: the text itself, or a byte-identical
  // copy of it with room past the end.
  // `mapping`, when given, holds the bytes of `text` (a view of it).
  RowDocument(QByteArray text, std::string_view parsed, platform::MappedFilePtr mapping = {});
  // A document to keep rows as slices of, or null for a small one.
  static std::shared_ptr<RowDocument> keep(const QByteArray& text, std::string_view parsed,
                                           const platform::MappedFilePtr& mapping = {});
  ~RowDocument();

  RowDocument(const RowDocument&) = delete;
  RowDocument& operator=(const RowDocument&) = delete;

  // The same bytes in the kept text, for a view of what the parser read;
  // nothing for a view elsewhere (a text the parser unescaped into its own
  // buffers).
  std::optional<std::string_view> slice(std::string_view parsedView) const;
  std::size_t size() const { return static_cast<std::size_t>(text_.size()); }
  // Less than half of the text is still held in slices.
  bool sparse() const { return held_ * 2 < size(); }
  // For a mapped document: its pages leave the program's memory until the
  // next read of a slice.
  void releasePages() const {
    if (mapping_) mapping_->releasePages();
  }

 private:
  template <typename>
  friend class TableCache;

  platform::MappedFilePtr mapping_;
  QByteArray text_;
  const char* parsed_;
  std::size_t held_ = 0;  // the bytes of the slices the tables hold
  std::vector<TableCacheBase*> holders_;
};

using RowDocumentPtr = std::shared_ptr<RowDocument>;

namespace detail {

// A row's JSON text as a JSON tree, for tables without a fast reader.
Json rowJson(std::string_view text);
// The console line of a row the reader rejected.
void logRejected(const QString& table, const std::exception& error);

}  // namespace detail

// What the repository needs of every table without knowing its record type:
// walking all tables for the snapshot, the restore and the full sync.
class TableCacheBase {
 public:
  virtual ~TableCacheBase() = default;

  const QString& name() const { return name_; }
  // True from the first publish on, for good (clearing does not reset it).
  bool loaded() const { return loaded_; }

  // Reads each row of a JSON list; rows the reader rejects are skipped with a
  // console line.
  virtual void putJson(const Json& rows, bool notify = true) = 0;
  virtual void putJson(Json&& rows, bool notify = true) = 0;
  // One row, moved in; without publishing.
  virtual void putRowJson(Json&& row) = 0;
  // One row of a parsed document with its JSON text, kept as a slice of
  // `document` when the text lies in it (else copied); without publishing.
  virtual void putParsed(const Row& row, std::string_view text, const RowDocumentPtr& document) = 0;
  // The same reading into rows held aside: putStaged stores them in the
  // order read, dropStaged forgets them. A sync answer is read whole before
  // any table changes, so an answer that turns out unreadable changes none.
  // The staged texts are views of `document` until stored.
  virtual void stageParsed(const Row& row, std::string_view text,
                           const RowDocumentPtr& document) = 0;
  virtual void putStaged() = 0;
  virtual void dropStaged() = 0;
  // How many rows were staged (rejected rows count too).
  virtual std::size_t stagedRows() const = 0;
  // Room for `rows` more rows, so that reading a large document does not
  // move the table's rows again and again as it grows.
  virtual void reserve(std::size_t rows) = 0;
  virtual void remove(const QString& key) = 0;
  // Empties records and raw rows without publishing.
  virtual void clear() = 0;
  // Marks the table loaded, hands the current list to every watcher, then
  // calls the change callback.
  virtual void publish() = 0;
  virtual std::size_t size() const = 0;
  virtual bool contains(const QString& key) const = 0;
  virtual bool hasRawRow(const QString& key) const = 0;
  // The key's raw row as a JSON tree (built on each call), or nothing.
  virtual std::optional<Json> rawRow(const QString& key) const = 0;
  // The key's raw row as its JSON text, or nothing.
  virtual std::optional<std::string_view> rawText(const QString& key) const = 0;
  // The raw rows in table order, as a JSON list (records put as objects,
  // which have no raw row, are left out).
  virtual Json rawRows() const = 0;
  // The same list, appended to out as compact JSON text.
  virtual void dumpRawRows(QByteArray& out) const = 0;
  // The length of that text, without building it.
  virtual std::size_t rawRowsSize() const = 0;

  void setChangeCallback(std::function<void()> callback) { changeCallback_ = std::move(callback); }
  // After close() nothing is published any more and watchers are dropped.
  virtual void close() = 0;
  bool closed() const { return closed_; }

  // Copies every slice of `document` this table holds into text of its own.
  virtual void releaseDocument(RowDocument& document) = 0;
  // Lets the pages of the mapped documents this table holds slices of leave
  // memory (after a walk over every raw row: the restore, a snapshot).
  virtual void releaseDocumentPages() const = 0;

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
  // What a publish hands every watcher; it never changes once published.
  using Rows = TableRows<T>;
  using Reader = std::function<T(const Json&)>;
  // The same reading of a row of a parsed document; without one, such a row
  // is turned into a JSON tree for the reader.
  using RowReader = std::function<T(const Row&)>;
  using KeyOf = std::function<QString(const T&)>;
  using Listener = std::function<void(const Rows&)>;

  TableCache(QString name, KeyOf keyOf, Reader reader, RowReader rowReader = {})
      : TableCacheBase(std::move(name)),
        keyOf_(std::move(keyOf)),
        reader_(std::move(reader)),
        rowReader_(std::move(rowReader)) {}
  ~TableCache() override {
    close();
    clear();
  }

  TableCache(const TableCache&) = delete;
  TableCache& operator=(const TableCache&) = delete;

  void putJson(const Json& rows, bool notify = true) override {
    if (rows.is_array()) {
      for (const Json& row : rows) putRow(row);
    }
    if (notify) publish();
  }

  void putJson(Json&& rows, bool notify = true) override {
    putJson(static_cast<const Json&>(rows), notify);
  }

  // Stores one row under the key of the record read from it; returns the
  // record, or null when the reader rejected the row.
  Ptr putRow(const Json& row) {
    Ptr record;
    try {
      record = std::make_shared<const T>(reader_(row));
    } catch (const std::exception& error) {
      detail::logRejected(name_, error);
      return nullptr;
    }
    store(keyOf_(*record), record, RawText::owned(row.dump()));
    return record;
  }

  void putRowJson(Json&& row) override { putRow(row); }

  // One row of a parsed document: the record, or null when the reader
  // rejected the row.
  Ptr readParsed(const Row& row, std::string_view text) const {
    try {
      return std::make_shared<const T>(rowReader_ ? rowReader_(row)
                                                  : reader_(detail::rowJson(text)));
    } catch (const std::exception& error) {
      detail::logRejected(name_, error);
      return nullptr;
    }
  }

  void putParsed(const Row& row, std::string_view text, const RowDocumentPtr& document) override {
    Ptr record = readParsed(row, text);
    // The key comes from the parsed record, never from the row itself.
    if (!record) return;
    const QString key = keyOf_(*record);
    store(key, std::move(record), rawFrom(text, document));
  }

  void stageParsed(const Row& row, std::string_view text, const RowDocumentPtr& document) override {
    ++stagedRows_;
    Ptr record = readParsed(row, text);
    if (!record) return;
    // One answer is staged at a time; a row of another document is copied.
    if (document && (staged_.empty() || stagedDocument_ == document)) {
      if (const auto slice = document->slice(text)) {
        stagedDocument_ = document;
        staged_.push_back(Staged{std::move(record), *slice, {}});
        return;
      }
    }
    staged_.push_back(Staged{std::move(record), {}, std::string(text)});
  }

  void putStaged() override {
    reserve(staged_.size());
    for (Staged& row : staged_) {
      const QString key = keyOf_(*row.record);
      store(key, std::move(row.record),
            row.own.empty() ? takeSlice(stagedDocument_, row.slice) : RawText::owned(row.own));
    }
    dropStaged();
  }

  void dropStaged() override {
    staged_.clear();
    stagedDocument_.reset();
    stagedRows_ = 0;
  }

  std::size_t stagedRows() const override { return stagedRows_; }

  // The records staged so far, in the order read.
  std::vector<Ptr> stagedRecords() const {
    std::vector<Ptr> records;
    records.reserve(staged_.size());
    for (const Staged& row : staged_) records.push_back(row.record);
    return records;
  }

  // Records made locally: stored without a raw row, so the snapshot leaves
  // them out.
  void putAll(const std::vector<T>& records, bool notify = true) {
    for (const T& record : records) {
      auto ptr = std::make_shared<const T>(record);
      const QString key = keyOf_(*ptr);
      store(key, std::move(ptr), RawText{});
    }
    if (notify) publish();
  }

  void reserve(std::size_t rows) override {
    // Growing by at least half each time keeps a page of rows after another
    // from moving the whole table every time.
    const std::size_t entries = entries_.size() + rows;
    if (entries > entries_.capacity())
      entries_.reserve(std::max(entries, entries_.capacity() + entries_.capacity() / 2));
    const auto keys = static_cast<qsizetype>(static_cast<std::size_t>(index_.size()) + rows);
    if (keys > index_.capacity()) index_.reserve(std::max(keys, index_.capacity() * 2));
  }

  void remove(const QString& key) override {
    auto found = index_.find(key);
    if (found == index_.end()) return;
    Entry& entry = entries_[found.value()];
    forgetRaw(entry.raw);
    rows_.set(found.value(), nullptr, key);
    entry = Entry{};
    index_.erase(found);
    ++holes_;
    // Holes are squeezed out once they outnumber the rows, so walking the
    // table stays proportional to its size.
    if (holes_ > 64 && holes_ > static_cast<std::size_t>(index_.size())) compact();
  }

  template <typename Pred>
  void removeWhere(Pred&& test, bool notify = true) {
    std::vector<QString> keys;
    for (const Entry& entry : entries_) {
      if (entry.record && test(*entry.record)) keys.push_back(entry.key);
    }
    for (const QString& key : keys) remove(key);
    if (notify) publish();
  }

  void clear() override {
    for (Entry& entry : entries_) forgetRaw(entry.raw);
    entries_.clear();
    index_.clear();
    rows_.clear();
    holes_ = 0;
    rawSize_ = 0;
    rawCount_ = 0;
    for (const RowDocumentPtr& document : documents_) unhold(*document);
    documents_.clear();
  }

  void publish() override {
    releaseSparseDocuments();
    if (closed_) return;
    loaded_ = true;
    // Every publish reaches every watcher, also when nothing changed (a
    // remove that matched nothing).
    stream_.add(rows_.publish());
    if (changeCallback_) changeCallback_();
  }

  // The current list once the table is loaded, then every later publish;
  // before loading, only the later publishes. The first list is the table as
  // it is now, not the last one published: rows put without publishing and a
  // clear since then are part of what a new watcher starts from.
  [[nodiscard]] platform::Subscription watch(Listener listener) const {
    auto shared = std::make_shared<Listener>(std::move(listener));
    platform::Subscription subscription =
        stream_.stream().listen([shared](const Rows& rows) { (*shared)(rows); });
    if (loaded_ && !closed_) (*shared)(rows_.current());
    return subscription;
  }

  void close() override {
    closed_ = true;
    stream_.close();
  }

  // The records as they are now, published or not.
  Rows currentList() const { return rows_.current(); }

  // The key a record is stored under.
  QString keyOf(const T& record) const { return keyOf_(record); }

  Ptr get(const QString& key) const {
    auto found = index_.find(key);
    return found == index_.end() ? nullptr : entries_[found.value()].record;
  }

  std::size_t size() const override { return index_.size(); }
  bool contains(const QString& key) const override { return index_.contains(key); }

  bool hasRawRow(const QString& key) const override { return rawText(key).has_value(); }

  std::optional<Json> rawRow(const QString& key) const override {
    const std::optional<std::string_view> text = rawText(key);
    if (!text) return std::nullopt;
    return Json::parse(text->begin(), text->end());
  }

  std::optional<std::string_view> rawText(const QString& key) const override {
    auto found = index_.find(key);
    if (found == index_.end()) return std::nullopt;
    const Entry& entry = entries_[found.value()];
    if (!entry.raw.present()) return std::nullopt;
    return entry.raw.text();
  }

  Json rawRows() const override {
    Json rows = Json::array();
    for (const Entry& entry : entries_) {
      if (!entry.raw.present()) continue;
      const std::string_view text = entry.raw.text();
      rows.push_back(Json::parse(text.begin(), text.end()));
    }
    return rows;
  }

  void dumpRawRows(QByteArray& out) const override {
    out += '[';
    bool first = true;
    for (const Entry& entry : entries_) {
      if (!entry.raw.present()) continue;
      if (!first) out += ',';
      first = false;
      const std::string_view text = entry.raw.text();
      out.append(text.data(), static_cast<qsizetype>(text.size()));
    }
    out += ']';
  }

  std::size_t rawRowsSize() const override {
    // The brackets, the rows and a comma between each two.
    return 2 + rawSize_ + (rawCount_ > 0 ? rawCount_ - 1 : 0);
  }

  // Every key in table order.
  std::vector<QString> keys() const {
    std::vector<QString> keys;
    keys.reserve(index_.size());
    for (const Entry& entry : entries_) {
      if (entry.record) keys.push_back(entry.key);
    }
    return keys;
  }

  void releaseDocument(RowDocument& document) override {
    for (Entry& entry : entries_) {
      if (entry.raw.document() != &document) continue;
      document.held_ -= entry.raw.text().size();
      entry.raw = RawText::owned(entry.raw.text());
    }
    unhold(document);
    std::erase_if(documents_, [&](const RowDocumentPtr& kept) { return kept.get() == &document; });
  }

  void releaseDocumentPages() const override {
    for (const RowDocumentPtr& document : documents_) document->releasePages();
  }

 private:
  // A raw row's text: its own bytes, or a slice of a document the table
  // holds in documents_. Three words a row: a heavy account has 50,000.
  class RawText {
   public:
    RawText() = default;
    // A copy of `text`.
    static RawText owned(std::string_view text) {
      RawText raw;
      char* bytes = new char[std::max<std::size_t>(text.size(), 1)];
      if (!text.empty()) std::memcpy(bytes, text.data(), text.size());
      raw.data_ = bytes;
      raw.size_ = text.size();
      return raw;
    }
    static RawText sliceOf(RowDocument* document, std::string_view slice) {
      RawText raw;
      raw.data_ = slice.data();
      raw.size_ = slice.size();
      raw.document_ = document;
      return raw;
    }
    RawText(RawText&& other) noexcept
        : data_(std::exchange(other.data_, nullptr)),
          size_(std::exchange(other.size_, 0)),
          document_(std::exchange(other.document_, nullptr)) {}
    RawText& operator=(RawText&& other) noexcept {
      if (this != &other) {
        release();
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
        document_ = std::exchange(other.document_, nullptr);
      }
      return *this;
    }
    RawText(const RawText&) = delete;
    RawText& operator=(const RawText&) = delete;
    ~RawText() { release(); }

    bool present() const { return data_ != nullptr; }
    std::string_view text() const { return {data_, size_}; }
    // The document the text is a slice of, or null for its own bytes.
    RowDocument* document() const { return document_; }

   private:
    void release() {
      if (!document_) delete[] data_;
      data_ = nullptr;
    }

    const char* data_ = nullptr;
    std::size_t size_ = 0;
    RowDocument* document_ = nullptr;
  };

  struct Staged {
    Ptr record;
    std::string_view slice;  // of stagedDocument_, unless `own` holds the text
    std::string own;
  };

  // A removed row leaves a hole (no record) until the next compaction.
  struct Entry {
    QString key;
    Ptr record;
    RawText raw;
  };

  RawText rawFrom(std::string_view text, const RowDocumentPtr& document) {
    if (document) {
      if (const auto slice = document->slice(text)) return takeSlice(document, *slice);
    }
    return RawText::owned(text);
  }

  RawText takeSlice(const RowDocumentPtr& document, std::string_view slice) {
    if (std::find(documents_.begin(), documents_.end(), document) == documents_.end()) {
      documents_.push_back(document);
      document->holders_.push_back(this);
    }
    document->held_ += slice.size();
    return RawText::sliceOf(document.get(), slice);
  }

  void store(const QString& key, Ptr record, RawText raw) {
    if (raw.present()) {
      rawSize_ += raw.text().size();
      ++rawCount_;
    }
    // One lookup: a new key is inserted with the index it is about to get.
    const qsizetype before = index_.size();
    std::size_t& slot = index_[key];
    if (index_.size() == before) {
      Entry& entry = entries_[slot];
      forgetRaw(entry.raw);
      rows_.set(slot, record, key);
      entry.record = std::move(record);
      entry.raw = std::move(raw);
      return;
    }
    slot = entries_.size();
    rows_.set(slot, record, key);
    entries_.push_back(Entry{key, std::move(record), std::move(raw)});
  }

  void forgetRaw(const RawText& raw) {
    if (!raw.present()) return;
    rawSize_ -= raw.text().size();
    --rawCount_;
    if (raw.document()) raw.document()->held_ -= raw.text().size();
  }

  void unhold(RowDocument& document) { std::erase(document.holders_, this); }

  // A document mostly replaced is let go: every table still holding slices
  // of it copies them out.
  void releaseSparseDocuments() {
    std::vector<RowDocumentPtr> sparse;
    for (const RowDocumentPtr& document : documents_) {
      if (document->sparse()) sparse.push_back(document);
    }
    for (const RowDocumentPtr& document : sparse) {
      const std::vector<TableCacheBase*> holders = document->holders_;
      for (TableCacheBase* holder : holders) holder->releaseDocument(*document);
    }
  }

  void compact() {
    std::vector<Entry> kept;
    kept.reserve(index_.size());
    for (Entry& entry : entries_) {
      if (!entry.record) continue;
      index_[entry.key] = kept.size();
      kept.push_back(std::move(entry));
    }
    entries_ = std::move(kept);
    holes_ = 0;
    // Every record has another slot now: the next publish is taken whole.
    rows_.clear();
    for (std::size_t slot = 0; slot < entries_.size(); ++slot)
      rows_.set(slot, entries_[slot].record, entries_[slot].key);
  }

  KeyOf keyOf_;
  Reader reader_;
  RowReader rowReader_;
  std::vector<Entry> entries_;
  QHash<QString, std::size_t> index_;
  std::size_t holes_ = 0;
  std::size_t rawSize_ = 0;  // the bytes of every raw row's text
  std::size_t rawCount_ = 0;
  std::vector<Staged> staged_;
  RowDocumentPtr stagedDocument_;
  std::size_t stagedRows_ = 0;
  // The documents whose slices the raw rows are.
  std::vector<RowDocumentPtr> documents_;
  typename Rows::Builder rows_;
  platform::EventStreamController<Rows> stream_;
};

}  // namespace data
