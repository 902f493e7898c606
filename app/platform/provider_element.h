#pragma once
// The live side of a provider: one element per provider in the container
// that holds it, with its value (or the error its build threw), the edges to
// what it watches and from what watches it, its listeners, and what its build
// registered to be undone. ProviderOptions say how an element lives. The
// recompute over the edges is provider_graph.h; where an element is placed
// among nested scopes, provider_scope.h. Features never name the detail
// types: they speak through Provider, Ref and ProviderContainer.

#include "platform/clock.h"
#include "platform/subscription.h"

#include <QString>

#include <concepts>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

namespace platform {

class ProviderContainer;
class ProviderBase;
class Ref;

// A fault in how providers are put together rather than in a build's own
// work: never kept as a provider's error value, always thrown to the caller.
class ProviderWiringError : public std::logic_error {
 public:
  using std::logic_error::logic_error;
};

// Thrown by watch/read when providers depend on each other in a circle.
class CircularDependencyError : public ProviderWiringError {
 public:
  using ProviderWiringError::ProviderWiringError;
};

struct ProviderOptions {
  // Free the element keepMs after nobody watches or listens to it.
  bool autoDispose = false;
  qint64 keepMs = 0;
  // Every recompute counts as a change, without comparing with ==: for large
  // values (maps by id over a whole table) that nearly always differ, where
  // the comparison costs more than the recomputes it saves.
  bool alwaysNotify = false;
  // Providers this one lives beside in any scope that holds them, whether
  // or not a build uses them. Needed only for one used behind a condition the
  // first build may not reach (what a build uses places it by itself).
  // Pointers to the global definitions.
  std::vector<const ProviderBase*> dependencies = {};
};

namespace detail {

class ElementBase;
class Graph;
void ensureFresh(ElementBase& element);

struct DefBase {
  QString name;
  ProviderOptions options;
  const DefBase* family = nullptr;  // for a family member: its family
  virtual ~DefBase() = default;
  // Makes the element that serves `identity` (this definition, or the one
  // this definition overrides) in container `home`.
  virtual std::unique_ptr<ElementBase> createElement(ProviderContainer& home,
                                                     const DefBase& identity) const = 0;
};

struct Edge {
  ElementBase* source = nullptr;
  ElementBase* observer = nullptr;
  // For a selected dependency: re-evaluates the selection on the source's new
  // value and says whether it changed.
  std::function<bool()> selectionChanged;
};

struct ListenerEntry {
  std::function<void()> notify;
  bool active = true;
};

class ElementBase {
 public:
  enum class Mark { clean, check, dirty };

  ElementBase(ProviderContainer& home, const DefBase& identity);
  virtual ~ElementBase();
  ElementBase(const ElementBase&) = delete;
  ElementBase& operator=(const ElementBase&) = delete;

  ProviderContainer& home() const { return *home_; }
  const DefBase& identity() const { return *identity_; }
  Ref& ref() { return *ref_; }
  bool isBuilding() const { return building_; }
  bool isDisposed() const { return disposed_; }
  std::weak_ptr<void> life() const { return life_; }

  // First build, when the element is created.
  void mount();
  // Runs the build again (disposing what the last build registered); returns
  // whether the exposed value changed.
  bool rebuild();
  void dispose();

  void addDependency(ElementBase& source, std::function<bool()> selectionChanged);
  // A build watched, read, listened to or took the notifier of source: the
  // element lives no higher than source does, and a shared element checks
  // that its scopes resolve source the same.
  // watched: the use is also an edge in the sources.
  void noteUse(const ElementBase& source, bool watched);
  Subscription addListener(std::function<void()> notify);
  void addDisposer(std::function<void()> disposer) { disposers_.push_back(std::move(disposer)); }
  void keepSubscription(Subscription subscription) {
    subscriptions_.push_back(std::move(subscription));
  }
  // The element's own value changed outside a build (a notifier's state, a
  // stream's event, a future's completion).
  void changedFromOutside();
  void notifyListeners();

 protected:
  // Computes the value; returns whether it differs from the previous one.
  virtual bool build() = 0;
  Graph& graph() const;

 private:
  friend class Graph;
  friend class platform::ProviderContainer;
  void clearBuild();
  void removeSources();
  void scheduleDisposeIfUnused();
  bool unused() const { return observers_.empty() && listeners_.empty(); }
  void checkShared(const ElementBase& source);

  ProviderContainer* home_;
  const DefBase* identity_;
  std::unique_ptr<Ref> ref_;
  std::shared_ptr<char> life_ = std::make_shared<char>();
  Mark mark_ = Mark::clean;
  bool building_ = false;
  bool mounted_ = false;
  bool disposed_ = false;
  quint64 mountOrder_ = 0;
  std::vector<std::unique_ptr<Edge>> sources_;
  std::vector<Edge*> observers_;
  std::vector<std::shared_ptr<ListenerEntry>> listeners_;
  std::vector<std::function<void()>> disposers_;
  std::vector<Subscription> subscriptions_;
  std::unique_ptr<Timer> disposeTimer_;
  // The deepest container the first build used anything from.
  ProviderContainer* deepestUse_ = nullptr;
  // What the last build used besides its watches (reads, listens, notifiers),
  // with where it was found: a scope shares the element only when it finds
  // all of it in the same place.
  struct Use {
    const DefBase* def;
    ProviderContainer* home;
  };
  std::vector<Use> otherUses_;
  // The nested scopes that resolve this element from below its home.
  std::vector<ProviderContainer*> sharedWith_;
};

template <typename T>
bool sameValue(const T& a, const T& b) {
  if constexpr (std::equality_comparable<T>) {
    return a == b;
  } else {
    return false;
  }
}

// An element that exposes a T, or the error its build threw.
template <typename T>
class ValueElement : public ElementBase {
 public:
  using ElementBase::ElementBase;

  const T& value() const {
    if (error_) std::rethrow_exception(error_);
    return *value_;
  }
  std::exception_ptr error() const { return error_; }
  bool hasValue() const { return value_.has_value() && !error_; }
  const T* valuePtr() const { return hasValue() ? &*value_ : nullptr; }

 protected:
  bool setValue(T next) {
    const bool changed =
        !value_ || error_ || this->identity().options.alwaysNotify || !sameValue(*value_, next);
    value_ = std::move(next);
    error_ = nullptr;
    return changed;
  }
  bool setError(std::exception_ptr error) {
    error_ = std::move(error);
    return true;
  }

 private:
  std::optional<T> value_;
  std::exception_ptr error_;
};

}  // namespace detail

}  // namespace platform
