#pragma once
// The provider container: the one place that holds shared state.
//
// A provider is a global definition (`provider`, `streamProvider`,
// `futureProvider`, `notifierProvider`, and `family` for one provider per
// key); a ProviderContainer holds one live element per provider, created on
// first use and kept for the container's life, unless the provider opts into
// auto-dispose (freed a keep time after its last watcher or listener left).
//
// What the container promises:
// - Build functions take a Ref: `watch` makes a dependency, `read` does not,
//   `listen` follows another provider for the life of this build, `onDispose`
//   runs when the provider is recomputed or disposed.
// - Recompute is synchronous and glitch-free: a change marks its dependents,
//   then every marked provider recomputes at most once, after all it depends
//   on is up to date (a diamond recomputes once). A recomputed value equal to
//   the previous one (operator==, where the type has it) is no change, and
//   `select` narrows a dependency to the part that matters.
// - Listeners are called after a change has reached every provider, in the
//   order the providers changed; changes made by listeners run next.
// - Stream and future providers expose AsyncValue<T>: loading until the
//   first value, then data or error; a stream's error keeps its last data.
// - Overrides replace a provider's definition in the root container or in a
//   nested scope (a ProviderContainer with a parent). A provider lives in the
//   deepest of: the nearest scope that overrides it, and the homes of
//   everything its first build there watched, read, listened to or took a
//   notifier of. So a scoped override and whatever uses it, directly or
//   through others, stay inside the scope, found by the build itself; the
//   rest is shared with the ancestors. A provider first asked for from a
//   scope is built there and moved up when its build used nothing of the
//   scope; one an ancestor already holds is shared when all it used resolves
//   the same from the scope, else the scope builds its own.
//   A provider needs `dependencies` only for a provider it uses behind a
//   condition its first build may not reach; a shared provider whose later
//   recompute uses a provider the scope resolves otherwise raises
//   ScopeLeakError (debug builds and tests) instead of silently serving the
//   parent's value to the scope.
// - A nested scope ends before its parent.
// Everything runs on the thread that made the container.
//
//   const auto tasksProvider = platform::streamProvider<TaskList>(
//       "tasks", [](platform::Ref& ref) { return ref.watch(repositoryProvider)->watchTasks(); });
//   const auto openTasksProvider = platform::provider<TaskList>("openTasks", [](platform::Ref& ref)
//   {
//     return onlyOpen(ref.watch(tasksProvider).valueOrEmpty());
//   });
//   const auto myRoleProvider = platform::family<QString, std::optional<ProjectRole>>(
//       "myRole", [](platform::Ref& ref, const QString& projectId) { ... });
//   platform::ProviderContainer container({prefsProvider.overrideWithValue(prefs)});
//   auto subscription = container.listen(openTasksProvider, [](const TaskList& tasks) { ... });
//   platform::ProviderContainer projectScope(container,
//   {calendarScopeProvider.overrideWithValue(id),
//                                                        calendarModeProvider.overrideWithNotifier()});

#include "platform/async_value.h"
#include "platform/clock.h"
#include "platform/stream.h"
#include "platform/subscription.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <concepts>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <unordered_map>
#include <vector>

namespace platform {

class ProviderContainer;
class ProviderBase;
class Ref;
template <typename N>
class NotifierProvider;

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

// A provider shared with a nested scope started, on a later recompute, to use
// a provider that scope resolves otherwise (a watch behind a condition that
// its first build did not reach): the scope would silently see its parent's
// value. Declare the provider that is used behind the condition in
// `dependencies`. Raised where setScopeLeakChecks(true) holds (the default in
// debug builds, and in the test programs); otherwise reported as a warning once
// per provider, and the shared value keeps serving.
class ScopeLeakError : public ProviderWiringError {
 public:
  using ProviderWiringError::ProviderWiringError;
};
void setScopeLeakChecks(bool raise);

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

struct ListenOptions {
  // Call the listener at once with the current value.
  bool fireImmediately = false;
  // Called instead of the listener while the provider is in error (plain
  // providers whose build threw); without it errors are not reported.
  std::function<void(std::exception_ptr)> onError = {};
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

// The handle of a provider definition; copies share the definition.
class ProviderBase {
 public:
  const detail::DefBase& def() const { return *def_; }
  const QString& name() const { return def_->name; }

 protected:
  ProviderBase() = default;
  explicit ProviderBase(std::shared_ptr<const detail::DefBase> def) : def_(std::move(def)) {}
  std::shared_ptr<const detail::DefBase> def_;
};

// A replacement of one provider (or a whole family) in a container.
struct Override {
  const detail::DefBase* target = nullptr;
  std::shared_ptr<const detail::DefBase> replacement;
};

template <typename T>
class Provider;

// A part of a provider's value, compared with ==: watching or listening to a
// selection reacts only when the part changes.
template <typename T, typename R>
struct Selection {
  Provider<T> provider;
  std::function<R(const T&)> select;
};

namespace detail {

template <typename T>
struct PlainDef final : DefBase {
  std::function<T(Ref&)> buildFn;
  std::unique_ptr<ElementBase> createElement(ProviderContainer& home,
                                             const DefBase& identity) const override;
};

template <typename T>
class PlainElement final : public ValueElement<T> {
 public:
  PlainElement(ProviderContainer& home, const DefBase& identity, std::function<T(Ref&)> build)
      : ValueElement<T>(home, identity), buildFn_(std::move(build)) {}

 protected:
  bool build() override {
    try {
      return this->setValue(buildFn_(this->ref()));
    } catch (const ProviderWiringError&) {
      throw;
    } catch (...) {
      return this->setError(std::current_exception());
    }
  }

 private:
  std::function<T(Ref&)> buildFn_;
};

template <typename T>
std::unique_ptr<ElementBase> PlainDef<T>::createElement(ProviderContainer& home,
                                                        const DefBase& identity) const {
  return std::make_unique<PlainElement<T>>(home, identity, buildFn);
}

template <typename T>
std::shared_ptr<PlainDef<T>> makePlainDef(QString name, std::function<T(Ref&)> build,
                                          ProviderOptions options) {
  auto def = std::make_shared<PlainDef<T>>();
  def->name = std::move(name);
  def->options = std::move(options);
  def->buildFn = std::move(build);
  return def;
}

}  // namespace detail

template <typename T>
class Provider : public ProviderBase {
 public:
  using ValueType = T;
  Provider() = default;
  explicit Provider(std::shared_ptr<const detail::DefBase> def) : ProviderBase(std::move(def)) {}

  Override overrideWithValue(T value) const {
    auto replacement = detail::makePlainDef<T>(
        name(), [value = std::move(value)](Ref&) { return value; }, def().options);
    return Override{&def(), std::move(replacement)};
  }
  Override overrideWith(std::function<T(Ref&)> build) const {
    return Override{&def(), detail::makePlainDef<T>(name(), std::move(build), def().options)};
  }

  template <typename F>
  auto select(F f) const -> Selection<T, std::decay_t<std::invoke_result_t<F, const T&>>> {
    using R = std::decay_t<std::invoke_result_t<F, const T&>>;
    return Selection<T, R>{*this, std::function<R(const T&)>(std::move(f))};
  }
};

// Passed to build functions and kept by notifiers; valid as long as the
// element it belongs to. Coroutines must not keep it across a co_await.
class Ref {
 public:
  explicit Ref(detail::ElementBase& element) : element_(&element) {}

  template <typename T>
  const T& watch(const Provider<T>& provider);
  template <typename T, typename R>
  R watch(const Selection<T, R>& selection);
  template <typename T>
  const T& read(const Provider<T>& provider);
  template <typename N>
  N& notifier(const NotifierProvider<N>& provider);
  // Follows another provider until this one is recomputed or disposed.
  template <typename T>
  void listen(const Provider<T>& provider,
              std::type_identity_t<std::function<void(const T&)>> listener,
              ListenOptions options = {});
  void onDispose(std::function<void()> disposer) { element_->addDisposer(std::move(disposer)); }
  // Recompute this provider (after the current change, if one is running).
  void invalidateSelf();
  ProviderContainer& container() const { return element_->home(); }
  TimerFactory& timers() const;

 private:
  detail::ElementBase* element_;
};

// ---- stream and future providers --------------------------------------------

namespace detail {

template <typename T>
class StreamElement final : public ValueElement<AsyncValue<T>> {
 public:
  StreamElement(ProviderContainer& home, const DefBase& identity,
                std::function<Stream<T>(Ref&)> build)
      : ValueElement<AsyncValue<T>>(home, identity), buildFn_(std::move(build)) {}

 protected:
  bool build() override {
    // A new stream: its state starts over, without the old stream's data.
    current_ = AsyncValue<T>::loading();
    inBuild_ = true;
    try {
      Stream<T> stream = buildFn_(this->ref());
      std::weak_ptr<void> life = this->life();
      this->keepSubscription(stream.listen(
          [this, life](const T& value) {
            if (!life.expired()) deliver(AsyncValue<T>::data(value));
          },
          [this, life](std::exception_ptr error) {
            if (!life.expired()) deliver(AsyncValue<T>::error(error, current_.value()));
          }));
    } catch (const ProviderWiringError&) {
      inBuild_ = false;
      throw;
    } catch (...) {
      current_ = AsyncValue<T>::error(std::current_exception());
    }
    inBuild_ = false;
    return this->setValue(current_);
  }

 private:
  void deliver(AsyncValue<T> next) {
    current_ = std::move(next);
    if (inBuild_) return;  // the build's own result
    if (this->setValue(current_)) this->changedFromOutside();
  }

  std::function<Stream<T>(Ref&)> buildFn_;
  AsyncValue<T> current_;
  bool inBuild_ = false;
};

template <typename T>
struct StreamDef final : DefBase {
  std::function<Stream<T>(Ref&)> buildFn;
  std::unique_ptr<ElementBase> createElement(ProviderContainer& home,
                                             const DefBase& identity) const override {
    return std::make_unique<StreamElement<T>>(home, identity, buildFn);
  }
};

template <typename T>
class FutureElement final : public ValueElement<AsyncValue<T>> {
 public:
  FutureElement(ProviderContainer& home, const DefBase& identity,
                std::function<QCoro::Task<T>(Ref&)> build)
      : ValueElement<AsyncValue<T>>(home, identity), buildFn_(std::move(build)) {}

 protected:
  bool build() override {
    const quint64 generation = ++generation_;
    current_ = AsyncValue<T>::loading();
    inBuild_ = true;
    try {
      await(buildFn_(this->ref()), this->life(), this, generation);
    } catch (const ProviderWiringError&) {
      inBuild_ = false;
      throw;
    } catch (...) {
      current_ = AsyncValue<T>::error(std::current_exception());
    }
    inBuild_ = false;
    return this->setValue(current_);
  }

 private:
  // By value, and checked after the co_await: the element may be gone, or
  // rebuilt onto a newer operation, by the time the task completes.
  static QCoro::Task<> await(QCoro::Task<T> task, std::weak_ptr<void> life, FutureElement* self,
                             quint64 generation) {
    AsyncValue<T> result;
    try {
      result = AsyncValue<T>::data(co_await task);
    } catch (...) {
      result = AsyncValue<T>::error(std::current_exception());
    }
    if (life.expired() || self->generation_ != generation) co_return;
    self->current_ = std::move(result);
    if (self->inBuild_) co_return;
    if (self->setValue(self->current_)) self->changedFromOutside();
  }

  std::function<QCoro::Task<T>(Ref&)> buildFn_;
  AsyncValue<T> current_;
  quint64 generation_ = 0;
  bool inBuild_ = false;
};

template <typename T>
struct FutureDef final : DefBase {
  std::function<QCoro::Task<T>(Ref&)> buildFn;
  std::unique_ptr<ElementBase> createElement(ProviderContainer& home,
                                             const DefBase& identity) const override {
    return std::make_unique<FutureElement<T>>(home, identity, buildFn);
  }
};

}  // namespace detail

template <typename T>
class StreamProvider : public Provider<AsyncValue<T>> {
 public:
  using Provider<AsyncValue<T>>::Provider;
  using Provider<AsyncValue<T>>::overrideWith;
  Override overrideWithStream(std::function<Stream<T>(Ref&)> build) const {
    auto def = std::make_shared<detail::StreamDef<T>>();
    def->name = this->name();
    def->options = this->def().options;
    def->buildFn = std::move(build);
    return Override{&this->def(), std::move(def)};
  }
};

template <typename T>
class FutureProvider : public Provider<AsyncValue<T>> {
 public:
  using Provider<AsyncValue<T>>::Provider;
  Override overrideWithFuture(std::function<QCoro::Task<T>(Ref&)> build) const {
    auto def = std::make_shared<detail::FutureDef<T>>();
    def->name = this->name();
    def->options = this->def().options;
    def->buildFn = std::move(build);
    return Override{&this->def(), std::move(def)};
  }
};

// ---- notifiers ---------------------------------------------------------------

namespace detail {
template <typename N>
class NotifierElement;
}

// A state holder with operations. build() gives the initial state (and runs
// again, on the same object, when what it watches changes); operations call
// setState, which notifies watchers at once when the state changed.
template <typename State>
class Notifier {
 public:
  using StateType = State;
  virtual ~Notifier() = default;
  virtual State build(Ref& ref) = 0;
  // The current state; throws while there is none (build() threw).
  const State& state() const {
    if (!state_) throw std::logic_error("the notifier has no state");
    return *state_;
  }

 protected:
  void setState(State next);
  Ref& ref() const { return *ref_; }

 private:
  template <typename>
  friend class detail::NotifierElement;
  Ref* ref_ = nullptr;
  const State* state_ = nullptr;
  std::function<void(State)> setter_;
};

namespace detail {

template <typename N>
class NotifierElement final : public ValueElement<typename N::StateType> {
 public:
  using State = typename N::StateType;
  NotifierElement(ProviderContainer& home, const DefBase& identity, std::unique_ptr<N> notifier)
      : ValueElement<State>(home, identity), notifier_(std::move(notifier)) {
    notifier_->ref_ = &this->ref();
    notifier_->setter_ = [this](State next) {
      const bool changed = this->setValue(std::move(next));
      notifier_->state_ = this->valuePtr();
      if (changed && !this->isBuilding()) this->changedFromOutside();
    };
  }
  N& notifier() { return *notifier_; }

 protected:
  bool build() override {
    try {
      const bool changed = this->setValue(notifier_->build(this->ref()));
      notifier_->state_ = this->valuePtr();
      return changed;
    } catch (const ProviderWiringError&) {
      throw;
    } catch (...) {
      return this->setError(std::current_exception());
    }
  }

 private:
  std::unique_ptr<N> notifier_;
};

template <typename N>
struct NotifierDef final : DefBase {
  std::function<std::unique_ptr<N>()> factory;
  std::unique_ptr<ElementBase> createElement(ProviderContainer& home,
                                             const DefBase& identity) const override {
    return std::make_unique<NotifierElement<N>>(home, identity, factory());
  }
};

}  // namespace detail

template <typename State>
void Notifier<State>::setState(State next) {
  setter_(std::move(next));
}

template <typename N>
class NotifierProvider : public Provider<typename N::StateType> {
 public:
  using Provider<typename N::StateType>::Provider;
  // A fresh notifier made by factory (a nested scope's own instance).
  Override overrideWithNotifier(std::function<std::unique_ptr<N>()> factory) const {
    auto def = std::make_shared<detail::NotifierDef<N>>();
    def->name = this->name();
    def->options = this->def().options;
    def->factory = std::move(factory);
    return Override{&this->def(), std::move(def)};
  }
  Override overrideWithNotifier() const {
    return overrideWithNotifier([] { return std::make_unique<N>(); });
  }
};

// ---- definitions -------------------------------------------------------------

template <typename T>
Provider<T> provider(QString name, std::function<T(Ref&)> build, ProviderOptions options = {}) {
  return Provider<T>(
      detail::makePlainDef<T>(std::move(name), std::move(build), std::move(options)));
}

template <typename T>
StreamProvider<T> streamProvider(QString name, std::function<Stream<T>(Ref&)> build,
                                 ProviderOptions options = {}) {
  auto def = std::make_shared<detail::StreamDef<T>>();
  def->name = std::move(name);
  def->options = std::move(options);
  def->buildFn = std::move(build);
  return StreamProvider<T>(std::move(def));
}

// build does its watches, then returns the task of a free coroutine that
// takes what it needs by value.
template <typename T>
FutureProvider<T> futureProvider(QString name, std::function<QCoro::Task<T>(Ref&)> build,
                                 ProviderOptions options = {}) {
  auto def = std::make_shared<detail::FutureDef<T>>();
  def->name = std::move(name);
  def->options = std::move(options);
  def->buildFn = std::move(build);
  return FutureProvider<T>(std::move(def));
}

template <typename N>
NotifierProvider<N> notifierProvider(QString name, ProviderOptions options = {},
                                     std::function<std::unique_ptr<N>()> factory = {}) {
  auto def = std::make_shared<detail::NotifierDef<N>>();
  def->name = std::move(name);
  def->options = std::move(options);
  def->factory = factory ? std::move(factory) : [] { return std::make_unique<N>(); };
  return NotifierProvider<N>(std::move(def));
}

// One provider per key (Arg needs operator<), made on first use and kept by
// the family; each member is a provider of its own in every container.
template <typename Arg, typename T>
class Family {
 public:
  using Build = std::function<T(Ref&, const Arg&)>;

  Family(QString name, Build build, ProviderOptions options) : state_(std::make_shared<State>()) {
    state_->def.name = std::move(name);
    state_->def.options = std::move(options);
    state_->build = std::move(build);
  }

  Provider<T> operator()(const Arg& arg) const {
    auto it = state_->members.find(arg);
    if (it != state_->members.end()) return it->second;
    auto def = detail::makePlainDef<T>(
        state_->def.name, [build = state_->build, arg](Ref& ref) { return build(ref, arg); },
        state_->def.options);
    def->family = &state_->def;
    auto member = std::make_shared<MemberDef>(arg, std::move(*def));
    Provider<T> provider(member);
    state_->members.emplace(arg, provider);
    return provider;
  }

  // Replaces every member's build in a container.
  Override overrideWith(Build build) const {
    auto replacement = std::make_shared<FamilyOverride>();
    replacement->build = std::move(build);
    return Override{&state_->def, std::move(replacement)};
  }

  const detail::DefBase& def() const { return state_->def; }

 private:
  struct FamilyDef final : detail::DefBase {
    std::unique_ptr<detail::ElementBase> createElement(ProviderContainer&,
                                                       const detail::DefBase&) const override {
      return nullptr;  // only members make elements
    }
  };
  struct MemberDef final : detail::DefBase {
    MemberDef(Arg a, detail::PlainDef<T>&& plain)
        : arg(std::move(a)), buildFn(std::move(plain.buildFn)) {
      name = plain.name;
      options = plain.options;
      family = plain.family;
    }
    std::unique_ptr<detail::ElementBase> createElement(
        ProviderContainer& home, const detail::DefBase& identity) const override {
      return std::make_unique<detail::PlainElement<T>>(home, identity, buildFn);
    }
    Arg arg;
    std::function<T(Ref&)> buildFn;
  };
  struct FamilyOverride final : detail::DefBase {
    Build build;
    std::unique_ptr<detail::ElementBase> createElement(
        ProviderContainer& home, const detail::DefBase& identity) const override {
      const Arg& arg = static_cast<const MemberDef&>(identity).arg;
      return std::make_unique<detail::PlainElement<T>>(
          home, identity, [build = build, arg](Ref& ref) { return build(ref, arg); });
    }
  };
  struct State {
    FamilyDef def;
    Build build;
    std::map<Arg, Provider<T>> members;
  };
  std::shared_ptr<State> state_;
};

template <typename Arg, typename T>
Family<Arg, T> family(QString name, std::function<T(Ref&, const Arg&)> build,
                      ProviderOptions options = {}) {
  return Family<Arg, T>(std::move(name), std::move(build), std::move(options));
}

// ---- the container -----------------------------------------------------------

class ProviderContainer {
 public:
  // The root container. timers drive auto-dispose keep times (null: real Qt
  // timers).
  explicit ProviderContainer(std::vector<Override> overrides = {}, TimerFactory* timers = nullptr);
  // A nested scope with its own overrides.
  ProviderContainer(ProviderContainer& parent, std::vector<Override> overrides);
  ~ProviderContainer();
  ProviderContainer(const ProviderContainer&) = delete;
  ProviderContainer& operator=(const ProviderContainer&) = delete;

  template <typename T>
  const T& read(const Provider<T>& provider) {
    return static_cast<detail::ValueElement<T>&>(element(provider.def())).value();
  }
  template <typename N>
  N& notifier(const NotifierProvider<N>& provider) {
    return static_cast<detail::NotifierElement<N>&>(element(provider.def())).notifier();
  }
  template <typename T>
  Subscription listen(const Provider<T>& provider,
                      std::type_identity_t<std::function<void(const T&)>> listener,
                      ListenOptions options = {});
  template <typename T, typename R>
  Subscription listen(const Selection<T, R>& selection,
                      std::type_identity_t<std::function<void(const R&)>> listener,
                      ListenOptions options = {});
  // Recomputes the provider now (and what depends on it), if it is alive.
  void invalidate(const ProviderBase& provider);
  template <typename T>
  const T& refresh(const Provider<T>& provider) {
    invalidate(provider);
    return read(provider);
  }
  // Whether the provider has a live element where this container resolves it.
  bool exists(const ProviderBase& provider) const;

  ProviderContainer* parent() const { return parent_; }
  TimerFactory& timers() const;

  // The element serving def here (created on first use).
  detail::ElementBase& element(const detail::DefBase& def);

 private:
  friend class detail::ElementBase;
  friend class detail::Graph;
  friend class Ref;
  friend void detail::ensureFresh(detail::ElementBase& element);
  // Where an element of def that this container already resolved lives, or
  // null when it resolves it for the first time.
  ProviderContainer* knownHome(const detail::DefBase& def) const;
  detail::ElementBase* liveElement(const detail::DefBase& def) const;
  // The container that holds a live element this one would reach by going
  // up, or null.
  ProviderContainer* holderFor(const detail::DefBase& def) const;
  detail::ElementBase& resolveFirst(const detail::DefBase& def);
  detail::ElementBase& mountHere(const detail::DefBase& def, const detail::DefBase& creator);
  bool resolvesSame(detail::ElementBase& element);
  void share(detail::ElementBase& element, const detail::DefBase& def);
  const detail::DefBase* overrideFor(const detail::DefBase& def) const;
  void disposeElement(detail::ElementBase& element);
  void disposeAll();

  ProviderContainer* parent_ = nullptr;
  int depth_ = 0;
  std::vector<ProviderContainer*> children_;
  std::shared_ptr<detail::Graph> graph_;
  std::unordered_map<const detail::DefBase*, std::shared_ptr<const detail::DefBase>> overrides_;
  std::unordered_map<const detail::DefBase*, std::unique_ptr<detail::ElementBase>> elements_;
  std::unordered_map<const detail::DefBase*, ProviderContainer*> homes_;
  bool ended_ = false;
};

// ---- templates that need the container ----------------------------------------

namespace detail {

void ensureFresh(ElementBase& element);
void checkNotBuilding(const ElementBase& element);

template <typename T>
std::function<void()> listenerCall(ValueElement<T>& element, std::function<void(const T&)> listener,
                                   std::function<void(std::exception_ptr)> onError) {
  return [&element, listener = std::move(listener), onError = std::move(onError)] {
    if (auto error = element.error()) {
      if (onError) onError(error);
    } else {
      listener(element.value());
    }
  };
}

}  // namespace detail

template <typename T>
const T& Ref::watch(const Provider<T>& provider) {
  auto& source = static_cast<detail::ValueElement<T>&>(element_->home().element(provider.def()));
  detail::checkNotBuilding(source);
  element_->noteUse(source, true);
  detail::ensureFresh(source);
  element_->addDependency(source, {});
  return source.value();
}

template <typename T, typename R>
R Ref::watch(const Selection<T, R>& selection) {
  auto& source =
      static_cast<detail::ValueElement<T>&>(element_->home().element(selection.provider.def()));
  detail::checkNotBuilding(source);
  element_->noteUse(source, true);
  detail::ensureFresh(source);
  R selected = selection.select(source.value());
  auto last = std::make_shared<R>(selected);
  element_->addDependency(source, [&source, last, select = selection.select] {
    if (source.error()) return true;
    R next = select(source.value());
    if (detail::sameValue(*last, next)) return false;
    *last = std::move(next);
    return true;
  });
  return selected;
}

template <typename T>
const T& Ref::read(const Provider<T>& provider) {
  auto& source = static_cast<detail::ValueElement<T>&>(element_->home().element(provider.def()));
  detail::checkNotBuilding(source);
  element_->noteUse(source, false);
  detail::ensureFresh(source);
  return source.value();
}

template <typename N>
N& Ref::notifier(const NotifierProvider<N>& provider) {
  auto& source = static_cast<detail::NotifierElement<N>&>(element_->home().element(provider.def()));
  element_->noteUse(source, false);
  return source.notifier();
}

template <typename T>
void Ref::listen(const Provider<T>& provider,
                 std::type_identity_t<std::function<void(const T&)>> listener,
                 ListenOptions options) {
  element_->noteUse(element_->home().element(provider.def()), false);
  element_->keepSubscription(
      element_->home().listen(provider, std::move(listener), std::move(options)));
}

template <typename T>
Subscription ProviderContainer::listen(const Provider<T>& provider,
                                       std::type_identity_t<std::function<void(const T&)>> listener,
                                       ListenOptions options) {
  auto& source = static_cast<detail::ValueElement<T>&>(element(provider.def()));
  auto call = detail::listenerCall<T>(source, std::move(listener), std::move(options.onError));
  Subscription subscription = source.addListener(call);
  if (options.fireImmediately) call();
  return subscription;
}

template <typename T, typename R>
Subscription ProviderContainer::listen(const Selection<T, R>& selection,
                                       std::type_identity_t<std::function<void(const R&)>> listener,
                                       ListenOptions options) {
  auto& source = static_cast<detail::ValueElement<T>&>(element(selection.provider.def()));
  std::optional<R> last;
  if (source.hasValue()) last = selection.select(source.value());
  auto state = std::make_shared<std::optional<R>>(last);
  // Shared, so the first call below still has it after it moved into call.
  auto shared = std::make_shared<std::function<void(const R&)>>(std::move(listener));
  auto call = [&source, state, select = selection.select, shared,
               onError = std::move(options.onError)] {
    if (auto error = source.error()) {
      if (onError) onError(error);
      return;
    }
    R next = select(source.value());
    if (*state && detail::sameValue(**state, next)) return;
    *state = next;
    (*shared)(next);
  };
  Subscription subscription = source.addListener(call);
  if (options.fireImmediately && last) (*shared)(*last);
  return subscription;
}

}  // namespace platform
