#pragma once
// The demo repository's in-memory tables and broadcasts. A watcher first gets
// the value current when it started watching, then every publication made
// after that; everything reaches listeners on a later turn of the event loop,
// never inside the write that caused it.

#include "data/app_repository.h"
#include "platform/stream.h"

#include <QObject>
#include <QString>

#include <algorithm>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace data::detail {

// Runs fn on a later turn, unless the guard is gone by then.
template <typename F>
void postLater(QObject* guard, F fn) {
  QMetaObject::invokeMethod(guard, std::move(fn), Qt::QueuedConnection);
}

// A stream that yields one value on a later turn and then ends.
template <typename T>
platform::Stream<T> singleValueStream(QObject* guard, T value) {
  auto controller = std::make_shared<platform::EventStreamController<T>>();
  postLater(guard, [controller, value = std::move(value)] {
    controller->add(value);
    controller->close();
  });
  return controller->stream();
}

template <typename T>
class Broadcast {
 public:
  Broadcast() : guard_(std::make_unique<QObject>()) {}
  Broadcast(const Broadcast&) = delete;
  Broadcast& operator=(const Broadcast&) = delete;

  // A stream whose first event is `current`, followed by every later publish().
  platform::Stream<T> watch(T current) {
    prune();
    auto watcher = std::make_shared<Watcher>();
    watcher->since = published_;
    watchers_.push_back(watcher);
    std::weak_ptr<Watcher> weak = watcher;
    postLater(guard_.get(), [this, weak, current = std::move(current)] {
      if (auto w = weak.lock()) {
        w->started = true;
        w->controller.add(current);
      }
      prune();
    });
    return watcher->controller.stream();
  }

  void publish(T value) {
    const quint64 seq = ++published_;
    postLater(guard_.get(), [this, seq, value = std::move(value)] {
      const auto watchers = watchers_;  // a listener may start a new watch
      for (const auto& w : watchers) {
        if (w->since < seq) w->controller.add(value);
      }
      prune();
    });
  }

 private:
  struct Watcher {
    platform::EventStreamController<T> controller;
    quint64 since = 0;     // publications up to this one happened before the watch
    bool started = false;  // the first value has been delivered
  };

  // A watcher whose listeners have all gone will never be listened to again.
  void prune() {
    std::erase_if(watchers_, [](const std::shared_ptr<Watcher>& w) {
      return w->started && !w->controller.hasListeners();
    });
  }

  std::vector<std::shared_ptr<Watcher>> watchers_;
  quint64 published_ = 0;
  std::unique_ptr<QObject> guard_;  // destroying it drops the deliveries still queued
};

// Rows in insertion order, keyed by a text; a replaced row keeps its place.
// Every change publishes the whole list, also when nothing changed.
template <typename T>
class Table {
 public:
  using KeyOf = std::function<QString(const T&)>;

  explicit Table(KeyOf keyOf) : keyOf_(std::move(keyOf)) {}

  const Rows<T>& rows() const { return rows_; }

  const T* find(const QString& key) const {
    for (const auto& row : rows_) {
      if (keyOf_(*row) == key) return row.get();
    }
    return nullptr;
  }

  void put(T row) {
    auto shared = std::make_shared<const T>(std::move(row));
    const QString key = keyOf_(*shared);
    auto it = std::find_if(rows_.begin(), rows_.end(),
                           [&](const auto& existing) { return keyOf_(*existing) == key; });
    if (it != rows_.end()) {
      *it = std::move(shared);
    } else {
      rows_.push_back(std::move(shared));
    }
    publish();
  }

  void removeWhere(const std::function<bool(const T&)>& test) {
    std::erase_if(rows_, [&](const auto& row) { return test(*row); });
    publish();
  }

  platform::Stream<TableRows<T>> watch() { return broadcast_.watch(rows_); }

 private:
  void publish() { broadcast_.publish(rows_); }

  KeyOf keyOf_;
  Rows<T> rows_;
  Broadcast<TableRows<T>> broadcast_;
};

}  // namespace data::detail
