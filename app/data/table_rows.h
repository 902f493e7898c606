#pragma once
// The rows a table publishes: one immutable list shared by every watcher,
// with what changed since the table's previous publish.
//
// A heavy user's table holds tens of thousands of rows and a poll changes a
// few of them, so a publish must not cost the table. The list is kept in
// chunks of slots that one publish shares with the next: a publish copies
// only the chunks whose rows changed, and a copy of the list is one
// reference. A slot is a row's place in its table; a removed row leaves its
// slot empty until the table compacts, so a row keeps its slot, and a list
// derived slot by slot (a filter) follows a change without walking the rest.
//
// changesSince(previous) gives the rows that differ from an earlier list of
// the same table, in slot order, when this list was published right after it;
// otherwise nothing, and the consumer takes the list whole.

#include <QString>
#include <QtGlobal>

#include <algorithm>
#include <array>
#include <cstddef>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

namespace data {

// One slot that differs between two lists of a table.
template <typename T>
struct RowChange {
  std::size_t slot = 0;
  QString key;
  std::shared_ptr<const T> before;  // null: the slot was empty (a new row)
  std::shared_ptr<const T> after;   // null: the slot is empty now (a row gone)
};

template <typename T>
class TableRows {
 public:
  using Ptr = std::shared_ptr<const T>;
  using value_type = Ptr;
  using size_type = std::size_t;
  using Changes = std::vector<RowChange<T>>;
  static constexpr std::size_t kChunk = 64;

 private:
  struct Chunk {
    std::array<Ptr, kChunk> rows{};
  };
  using ChunkPtr = std::shared_ptr<Chunk>;

  struct Data {
    std::vector<ChunkPtr> chunks;
    std::size_t used = 0;  // slots in use, the last chunk's included
    std::size_t live = 0;  // slots that hold a row
    quint64 version = 0;
    quint64 base = 0;  // the version `changes` lead from; 0: none
    Changes changes;
    // The rows as one vector, made when first asked for.
    mutable std::shared_ptr<const std::vector<Ptr>> flat;
  };

 public:
  class const_iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = Ptr;
    using difference_type = std::ptrdiff_t;
    using pointer = const Ptr*;
    using reference = const Ptr&;

    const_iterator() = default;
    reference operator*() const { return data_->chunks[slot_ / kChunk]->rows[slot_ % kChunk]; }
    pointer operator->() const { return &**this; }
    const_iterator& operator++() {
      ++slot_;
      skipEmpty();
      return *this;
    }
    const_iterator operator++(int) {
      const_iterator before = *this;
      ++*this;
      return before;
    }
    friend bool operator==(const const_iterator& a, const const_iterator& b) {
      return a.slot_ == b.slot_;
    }

   private:
    friend class TableRows;
    const_iterator(const Data* data, std::size_t slot) : data_(data), slot_(slot) { skipEmpty(); }
    void skipEmpty() {
      while (slot_ < data_->used && !data_->chunks[slot_ / kChunk]->rows[slot_ % kChunk]) ++slot_;
    }
    const Data* data_ = nullptr;
    std::size_t slot_ = 0;
  };
  using iterator = const_iterator;

  TableRows() = default;
  // A list without history (every consumer takes it whole).
  TableRows(const std::vector<Ptr>& rows) {  // NOLINT: a vector is a list
    if (rows.empty()) return;
    auto data = std::make_shared<Data>();
    for (const Ptr& row : rows) {
      if (data->used % kChunk == 0) data->chunks.push_back(std::make_shared<Chunk>());
      data->chunks.back()->rows[data->used % kChunk] = row;
      ++data->used;
      if (row) ++data->live;
    }
    data->version = nextVersion();
    d_ = std::move(data);
  }
  TableRows(std::initializer_list<Ptr> rows) : TableRows(std::vector<Ptr>(rows)) {}

  std::size_t size() const { return d_ ? d_->live : 0; }
  bool empty() const { return size() == 0; }
  const_iterator begin() const { return d_ ? const_iterator(d_.get(), 0) : const_iterator(); }
  const_iterator end() const { return d_ ? const_iterator(d_.get(), d_->used) : const_iterator(); }

  // The rows as one vector: made once for each list, then shared.
  const std::vector<Ptr>& vector() const {
    static const std::vector<Ptr> none;
    if (!d_) return none;
    if (!d_->flat) {
      auto flat = std::make_shared<std::vector<Ptr>>();
      flat->reserve(d_->live);
      for (const Ptr& row : *this) flat->push_back(row);
      d_->flat = std::move(flat);
    }
    return *d_->flat;
  }
  operator const std::vector<Ptr>&() const { return vector(); }  // NOLINT
  const Ptr& operator[](std::size_t i) const { return vector()[i]; }
  const Ptr& front() const { return *begin(); }
  const Ptr& back() const { return vector().back(); }

  // Slots, empty ones included, in table order.
  std::size_t slotCount() const { return d_ ? d_->used : 0; }
  // The row in a slot, or null for an empty one.
  const Ptr& atSlot(std::size_t slot) const {
    static const Ptr none;
    if (!d_ || slot >= d_->used) return none;
    return d_->chunks[slot / kChunk]->rows[slot % kChunk];
  }

  // Tells one published list from another; 0 for the empty list.
  quint64 version() const { return d_ ? d_->version : 0; }
  // What differs from `previous`, in slot order, when this list was
  // published right after it; null when that is not known.
  const Changes* changesSince(const TableRows& previous) const {
    if (!d_ || d_->base == 0 || d_->base != previous.version()) return nullptr;
    return &d_->changes;
  }

  friend bool operator==(const TableRows& a, const TableRows& b) {
    if (a.d_ == b.d_) return true;
    if (a.size() != b.size()) return false;
    if (const Changes* changes = b.changesSince(a)) return changes->empty();
    if (const Changes* changes = a.changesSince(b)) return changes->empty();
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
  }

  // Builds the lists of one table, one publish after another: a row is put
  // into a slot (or taken out of it), and publish() hands out the list with
  // the changes since the last one.
  class Builder {
   public:
    Builder() = default;
    // Goes on from a published list, sharing its chunks; the next publish
    // leads from it.
    explicit Builder(const TableRows& from) {
      if (!from.d_) return;
      chunks_ = from.d_->chunks;
      slots_ = from.d_->used;
      live_ = from.d_->live;
      last_ = from;
    }

    std::size_t slotCount() const { return slots_; }
    std::size_t size() const { return live_; }
    const Ptr& at(std::size_t slot) const {
      static const Ptr none;
      if (slot >= slots_) return none;
      return chunks_[slot / kChunk]->rows[slot % kChunk];
    }

    // Puts a row into a slot, null for none; a slot past the end appends
    // (the slots between stay empty).
    void set(std::size_t slot, Ptr row, const QString& key) {
      if (slot >= slots_ && !row) return;
      while (slots_ <= slot) {
        if (slots_ % kChunk == 0) chunks_.push_back(std::make_shared<Chunk>());
        ++slots_;
      }
      ChunkPtr& chunk = chunks_[slot / kChunk];
      if (chunk->rows[slot % kChunk] == row) return;
      // Shared with a published list: that list keeps its rows.
      if (chunk.use_count() > 1) chunk = std::make_shared<Chunk>(*chunk);
      Ptr& place = chunk->rows[slot % kChunk];
      if (place) --live_;
      if (row) ++live_;
      note(slot, key, place, row);
      place = std::move(row);
    }

    // Empties every slot; the next list has no history.
    void clear() {
      chunks_.clear();
      slots_ = 0;
      live_ = 0;
      forget();
    }

    // Whether something changed since the last publish.
    bool dirty() const { return dirty_; }

    // The rows as they are now, with what changed since the last publish.
    TableRows publish() {
      if (!dirty_ && last_.d_) return last_;
      TableRows list = snapshot();
      if (tracking_ && last_.d_) {
        list.d_->base = last_.version();
        std::sort(changes_.begin(), changes_.end(),
                  [](const RowChange<T>& a, const RowChange<T>& b) { return a.slot < b.slot; });
        std::erase_if(changes_, [](const RowChange<T>& c) { return c.before == c.after; });
        list.d_->changes = std::move(changes_);
      }
      last_ = list;
      changes_.clear();
      changeAt_.clear();
      tracking_ = true;
      dirty_ = false;
      return list;
    }

    // The rows as they are now, without history and without counting as a
    // publish: the last published list when nothing changed since.
    TableRows current() const {
      if (!dirty_ && last_.d_) return last_;
      return snapshot();
    }

   private:
    TableRows snapshot() const {
      auto data = std::make_shared<Data>();
      data->chunks = chunks_;
      data->used = slots_;
      data->live = live_;
      data->version = nextVersion();
      TableRows list;
      list.d_ = std::move(data);
      return list;
    }

    void note(std::size_t slot, const QString& key, const Ptr& before, const Ptr& after) {
      dirty_ = true;
      if (!tracking_) return;
      auto found = changeAt_.find(slot);
      if (found != changeAt_.end()) {
        changes_[found->second].after = after;
        return;
      }
      // A change of most of the table is taken whole, cheaper than by slot.
      if (changes_.size() > kChunk && changes_.size() * 4 > slots_) {
        forget();
        dirty_ = true;
        return;
      }
      changeAt_.emplace(slot, changes_.size());
      changes_.push_back(RowChange<T>{slot, key, before, after});
    }

    void forget() {
      tracking_ = false;
      changes_.clear();
      changeAt_.clear();
      dirty_ = true;
    }

    std::vector<ChunkPtr> chunks_;
    std::size_t slots_ = 0;
    std::size_t live_ = 0;
    TableRows last_;
    Changes changes_;
    std::unordered_map<std::size_t, std::size_t> changeAt_;  // slot -> index in changes_
    bool tracking_ = true;
    bool dirty_ = true;
  };

 private:
  static quint64 nextVersion() {
    static quint64 counter = 0;
    return ++counter;
  }

  std::shared_ptr<Data> d_;
};

}  // namespace data
