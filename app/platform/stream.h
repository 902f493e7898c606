#pragma once
// Streams of values on the one thread, delivered synchronously:
// - ValueStreamController<T> holds a current value (a table's rows): a new
//   listener gets the current value at once, then every change; a value equal
//   to the current one is not a change.
// - EventStreamController<T> delivers every event to the listeners present
//   at the time, equal events included, and replays nothing.
// Both hand out Stream<T>, the listening side. Errors reach onError and do
// not end the stream; close() (or destroying the controller) ends it and
// calls onDone once. A listener may cancel itself or others, or add new
// listeners, from inside a callback.

#include "platform/subscription.h"

#include <concepts>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace platform {

template <typename T>
struct StreamHandlers {
  std::function<void(const T&)> onData;
  std::function<void(std::exception_ptr)> onError;
  std::function<void()> onDone;
};

namespace detail {

template <typename T>
struct StreamCore {
  struct Listener {
    StreamHandlers<T> handlers;
    bool active = true;
  };

  bool replay = false;
  bool closed = false;
  std::optional<T> current;
  std::exception_ptr currentError;  // the error after the last value, for replay
  std::vector<std::shared_ptr<Listener>> listeners;

  template <typename F>
  void forEach(F&& call) {
    const auto snapshot = listeners;  // callbacks may change the list
    for (const auto& listener : snapshot) {
      if (listener->active) call(*listener);
    }
  }

  void publish(const T& value) {
    forEach([&](Listener& l) {
      if (l.handlers.onData) l.handlers.onData(value);
    });
  }
  void publishError(std::exception_ptr error) {
    forEach([&](Listener& l) {
      if (l.handlers.onError) l.handlers.onError(error);
    });
  }
  void close() {
    if (closed) return;
    closed = true;
    forEach([&](Listener& l) {
      l.active = false;
      if (l.handlers.onDone) l.handlers.onDone();
    });
    listeners.clear();
  }
};

}  // namespace detail

template <typename T>
class Stream {
 public:
  // An empty stream: listening to it ends at once.
  Stream() = default;

  Subscription listen(StreamHandlers<T> handlers) const {
    auto core = core_.lock();
    if (!core || core->closed) {
      if (handlers.onDone) handlers.onDone();
      return {};
    }
    auto listener = std::make_shared<typename detail::StreamCore<T>::Listener>();
    listener->handlers = std::move(handlers);
    core->listeners.push_back(listener);
    std::weak_ptr<detail::StreamCore<T>> weakCore = core;
    Subscription subscription([weakCore, listener] {
      listener->active = false;
      if (auto core = weakCore.lock()) std::erase(core->listeners, listener);
    });
    if (core->replay) {
      if (core->current && listener->handlers.onData) listener->handlers.onData(*core->current);
      if (listener->active && core->currentError && listener->handlers.onError) {
        listener->handlers.onError(core->currentError);
      }
    }
    return subscription;
  }

  Subscription listen(std::function<void(const T&)> onData,
                      std::function<void(std::exception_ptr)> onError = {},
                      std::function<void()> onDone = {}) const {
    return listen(StreamHandlers<T>{std::move(onData), std::move(onError), std::move(onDone)});
  }

  bool isClosed() const {
    auto core = core_.lock();
    return !core || core->closed;
  }

 private:
  template <typename>
  friend class ValueStreamController;
  template <typename>
  friend class EventStreamController;
  explicit Stream(std::weak_ptr<detail::StreamCore<T>> core) : core_(std::move(core)) {}
  std::weak_ptr<detail::StreamCore<T>> core_;
};

template <typename T>
class ValueStreamController {
 public:
  explicit ValueStreamController(std::optional<T> initial = std::nullopt)
      : core_(std::make_shared<detail::StreamCore<T>>()) {
    core_->replay = true;
    core_->current = std::move(initial);
  }
  ValueStreamController(const ValueStreamController&) = delete;
  ValueStreamController& operator=(const ValueStreamController&) = delete;
  ~ValueStreamController() { core_->close(); }

  Stream<T> stream() const { return Stream<T>(core_); }
  const std::optional<T>& value() const { return core_->current; }
  bool hasListeners() const { return !core_->listeners.empty(); }

  void add(T value) {
    if (core_->closed) return;
    if constexpr (std::equality_comparable<T>) {
      if (core_->current && !core_->currentError && *core_->current == value) return;
    }
    core_->current = std::move(value);
    core_->currentError = nullptr;
    auto core = core_;  // a listener may destroy this controller
    core->publish(*core->current);
  }

  // Publishes the value even when it equals the current one, for values whose
  // every arrival means something (a server answer that repeats the last).
  void addAlways(T value) {
    if (core_->closed) return;
    core_->current = std::move(value);
    core_->currentError = nullptr;
    auto core = core_;
    core->publish(*core->current);
  }

  // The current value stays; new listeners get it and then this error.
  void addError(std::exception_ptr error) {
    if (core_->closed) return;
    core_->currentError = error;
    auto core = core_;
    core->publishError(error);
  }

  void close() { core_->close(); }

 private:
  std::shared_ptr<detail::StreamCore<T>> core_;
};

template <typename T>
class EventStreamController {
 public:
  EventStreamController() : core_(std::make_shared<detail::StreamCore<T>>()) {}
  EventStreamController(const EventStreamController&) = delete;
  EventStreamController& operator=(const EventStreamController&) = delete;
  ~EventStreamController() { core_->close(); }

  Stream<T> stream() const { return Stream<T>(core_); }
  bool hasListeners() const { return !core_->listeners.empty(); }

  void add(const T& event) {
    if (core_->closed) return;
    auto core = core_;
    core->publish(event);
  }
  void addError(std::exception_ptr error) {
    if (core_->closed) return;
    auto core = core_;
    core->publishError(error);
  }
  void close() { core_->close(); }

 private:
  std::shared_ptr<detail::StreamCore<T>> core_;
};

}  // namespace platform
