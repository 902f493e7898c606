/*
 * Builds provider elements on demand, places them in a chain of containers and keeps them current
 * when something they use changes. ProviderContainer::element() finds or builds an element; while
 * it builds, noteUse() and addDependency() record what it uses, and resolveFirst() places it from
 * that record. The Graph, which nested containers share with their parent, turns a change or an
 * invalidation into rounds that rebuild along the recorded edges and then call the listeners. An
 * observer owns its edges and the source holds plain pointers to them, so both ends must be
 * unlinked together. elements_ owns the live elements, while homes_ remembers a place even after
 * its element has gone.
 */
#include "platform/providers.h"

#include "platform/system_clock.h"

#include <QDebug>

#include <algorithm>
#include <set>

namespace platform {

namespace {

#ifdef NDEBUG
bool raiseScopeLeaks = false;
#else
bool raiseScopeLeaks = true;
#endif

}  // namespace

// The flag belongs to the whole program, so it also applies to elements that are already shared.
void setScopeLeakChecks(bool raise) { raiseScopeLeaks = raise; }

namespace detail {

// The propagation engine shared by a root container and its nested scopes
// (dependencies cross scopes). A change marks its direct dependents dirty and
// their dependents "check"; then each marked element is brought up to date
// by first updating what it depends on, and recomputing only when one of
// those actually changed. Each element recomputes at most once per round.
class Graph {
 public:
  // A null factory makes the graph own a QtTimerFactory; a given one stays with the caller and has
  // to outlive the graph.
  explicit Graph(TimerFactory* timers) : timers_(timers) {
    if (!timers_) {
      ownTimers_ = std::make_unique<QtTimerFactory>();
      timers_ = ownTimers_.get();
    }
  }

  TimerFactory& timers() const { return *timers_; }
  quint64 nextMountOrder() { return ++mountOrder_; }
  bool propagating() const { return propagating_; }

  // A change leaves the element's own value alone and marks its dependents; an invalidation marks
  // the element itself, and its dependents rebuild if its rebuild reports a change.
  void sourceChanged(ElementBase& element) { enqueue(element, false); }
  void invalidate(ElementBase& element) { enqueue(element, true); }

  void update(ElementBase& element) {
    using Mark = ElementBase::Mark;
    if (element.mark_ == Mark::clean) return;
    if (element.mark_ == Mark::check) {
      std::vector<ElementBase*> sources;
      sources.reserve(element.sources_.size());
      for (const auto& edge : element.sources_) sources.push_back(edge->source);
      // With B watching A and C watching B, a change of A makes B dirty and C "check". Updating C
      // updates B first: if B's rebuild reports no change, C turns clean without a rebuild; if it
      // reports one, markAfterChange() has made C dirty and the loop can stop.
      for (ElementBase* source : sources) {
        update(*source);
        if (element.mark_ == Mark::dirty) break;
      }
    }
    if (element.mark_ == Mark::dirty) {
      // Clean before the build, so an update of this element reached from its own build returns at
      // once.
      element.mark_ = Mark::clean;
      if (element.rebuild()) changedAfterRebuild(element);
    }
    element.mark_ = Mark::clean;
  }

 private:
  struct Tracked {
    ElementBase* element;
    std::weak_ptr<void> life;
    bool alive() const { return !life.expired(); }
  };
  struct Pending {
    Tracked tracked;
    bool invalidate;
  };

  void enqueue(ElementBase& element, bool invalidate) {
    pending_.push_back({{&element, element.life()}, invalidate});
    // During a propagation the entry waits for the next round, so a change made by a build or a
    // listener does not start a nested run.
    if (!propagating_) run();
  }

  void run() {
    propagating_ = true;
    struct Reset {
      Graph* graph;
      ~Reset() {
        graph->propagating_ = false;
        // After an exception, leftover marks would make later rounds take these elements for
        // already queued and skip them, so the marks are wiped along with the queue.
        if (std::uncaught_exceptions() > 0) {
          graph->pending_.clear();
          for (auto& tracked : graph->stale_) {
            if (tracked.alive()) tracked.element->mark_ = ElementBase::Mark::clean;
          }
          graph->stale_.clear();
        }
      }
    } reset{this};
    while (!pending_.empty()) round();
  }

  void round() {
    using Mark = ElementBase::Mark;
    const std::vector<Pending> pending = std::move(pending_);
    pending_.clear();
    stale_.clear();
    changed_.clear();
    for (const Pending& p : pending) {
      if (!p.tracked.alive() || p.tracked.element->isDisposed()) continue;
      ElementBase& element = *p.tracked.element;
      if (p.invalidate) {
        if (element.mark_ == Mark::dirty) continue;
        const bool wasClean = element.mark_ == Mark::clean;
        element.mark_ = Mark::dirty;
        // An element on "check" is already in stale_ with its dependents marked, so raising it to
        // dirty is enough.
        if (wasClean) {
          stale_.push_back({&element, element.life()});
          markCheck(element);
        }
      } else {
        changed_.push_back({&element, element.life()});
        markAfterChange(element);
      }
    }
    // Rebuilds append to stale_, so the loop goes by index and copies the entry: a reallocation
    // would break iterators and references.
    for (std::size_t i = 0; i < stale_.size(); ++i) {
      const Tracked tracked = stale_[i];
      if (tracked.alive()) update(*tracked.element);
    }
    stale_.clear();
    // Listeners run after the round's rebuilds and so see settled values; an element queued twice
    // for this round notifies once.
    const std::vector<Tracked> changed = std::move(changed_);
    changed_.clear();
    std::vector<ElementBase*> notified;
    for (const Tracked& tracked : changed) {
      if (!tracked.alive() || tracked.element->isDisposed()) continue;
      if (std::find(notified.begin(), notified.end(), tracked.element) != notified.end()) continue;
      notified.push_back(tracked.element);
      tracked.element->notifyListeners();
    }
  }

  void changedAfterRebuild(ElementBase& element) {
    changed_.push_back({&element, element.life()});
    markAfterChange(element);
  }

  void markAfterChange(ElementBase& element) {
    using Mark = ElementBase::Mark;
    const std::vector<Edge*> observers = element.observers_;
    for (Edge* edge : observers) {
      // An edge with a selection passes the change on only when its own check reports a
      // difference; otherwise the observer is not marked through this edge.
      if (edge->selectionChanged && !edge->selectionChanged()) continue;
      ElementBase& observer = *edge->observer;
      if (observer.mark_ == Mark::dirty) continue;
      const bool wasClean = observer.mark_ == Mark::clean;
      observer.mark_ = Mark::dirty;
      if (wasClean) {
        stale_.push_back({&observer, observer.life()});
        markCheck(observer);
      }
    }
  }

  void markCheck(ElementBase& element) {
    using Mark = ElementBase::Mark;
    for (Edge* edge : element.observers_) {
      ElementBase& observer = *edge->observer;
      // A marked observer has had its dependents marked already, so the walk ends there and a
      // diamond of dependencies is not walked twice.
      if (observer.mark_ != Mark::clean) continue;
      observer.mark_ = Mark::check;
      stale_.push_back({&observer, observer.life()});
      markCheck(observer);
    }
  }

  std::unique_ptr<TimerFactory> ownTimers_;
  TimerFactory* timers_;
  quint64 mountOrder_ = 0;
  bool propagating_ = false;
  std::vector<Pending> pending_;
  std::vector<Tracked> stale_;
  std::vector<Tracked> changed_;
};

// A build may read an element that the loop in round() has not reached yet, so it is updated on
// the spot; the loop later finds it clean.
void ensureFresh(ElementBase& element) {
  Graph& graph = *element.home().graph_;
  if (graph.propagating()) graph.update(element);
}

void checkNotBuilding(const ElementBase& element) {
  if (element.isBuilding()) {
    throw CircularDependencyError("providers depend on each other in a circle: " +
                                  element.identity().name.toStdString());
  }
}

ElementBase::ElementBase(ProviderContainer& home, const DefBase& identity)
    : home_(&home), identity_(&identity), ref_(std::make_unique<Ref>(*this)) {}

ElementBase::~ElementBase() = default;

Graph& ElementBase::graph() const { return *home_->graph_; }

void ElementBase::mount() {
  building_ = true;
  try {
    build();
  } catch (...) {
    building_ = false;
    throw;
  }
  building_ = false;
  // Set after the build: until then noteUse() collects deepestUse_ for the placement and the
  // disposal timer cannot start.
  mounted_ = true;
  // Numbered after the build, so whatever the build had to mount has a lower number: in a new
  // graph, P mounting Q gives Q 1 and P 2, and disposeAll() ends P first.
  mountOrder_ = graph().nextMountOrder();
  scheduleDisposeIfUnused();
}

// Drops the old edges first, so the new build records just what it uses this time. Sources left
// unused may start their keep time, which addDependency() stops for those watched again.
bool ElementBase::rebuild() {
  clearBuild();
  building_ = true;
  bool changed = false;
  try {
    changed = build();
  } catch (...) {
    building_ = false;
    throw;
  }
  building_ = false;
  return changed;
}

void ElementBase::clearBuild() {
  // Disposers run newest first, as a stack of resources unwinds.
  std::vector<std::function<void()>> disposers = std::move(disposers_);
  disposers_.clear();
  for (auto it = disposers.rbegin(); it != disposers.rend(); ++it) (*it)();
  std::vector<Subscription> subscriptions = std::move(subscriptions_);
  subscriptions_.clear();
  subscriptions.clear();
  otherUses_.clear();
  removeSources();
}

// Watched sources can be read back from sources_, so otherUses_ lists the others. The first build
// also keeps the deepest home: uses at depths 2, 3 and 1 leave the container at depth 3.
void ElementBase::noteUse(const ElementBase& source, bool watched) {
  if (!building_) return;
  if (!watched) otherUses_.push_back({&source.identity(), source.home_});
  if (!mounted_ && (!deepestUse_ || source.home_->depth_ > deepestUse_->depth_)) {
    deepestUse_ = source.home_;
  }
  if (!sharedWith_.empty()) checkShared(source);
}

void ElementBase::checkShared(const ElementBase& source) {
  const DefBase& used = source.identity();
  for (const ProviderContainer* scope : sharedWith_) {
    // The first container on the way up that knows where `used` lives, or
    // overrides it, says where the scope finds it.
    bool leaks = false;
    // The walk ends below home_, since from there up the scope and this element look things up
    // alike. If this element lives in the root and starts to use X, which the scope overrides, X
    // is either known to the scope under another home or met as an override not built yet; both
    // are leaks.
    for (const ProviderContainer* c = scope; c && c != home_; c = c->parent_) {
      if (ProviderContainer* known = c->knownHome(used)) {
        leaks = known != source.home_;
        break;
      }
      if (c->overrideFor(used)) {
        leaks = true;
        break;
      }
    }
    if (!leaks) continue;
    const std::string message = "provider " + identity_->name.toStdString() +
                                " is shared with a nested scope and now uses " +
                                used.name.toStdString() +
                                ", which that scope has its own of: list it in the provider's "
                                "dependencies";
    if (raiseScopeLeaks) throw ScopeLeakError(message);
    static std::set<const DefBase*> warned;
    if (warned.insert(identity_).second) qWarning().noquote() << QString::fromStdString(message);
    return;
  }
}

void ElementBase::removeSources() {
  // The local vector keeps the edges allocated until the sources have dropped their pointers to
  // them.
  std::vector<std::unique_ptr<Edge>> sources = std::move(sources_);
  sources_.clear();
  for (const auto& edge : sources) {
    ElementBase* source = edge->source;
    std::erase(source->observers_, edge.get());
    source->scheduleDisposeIfUnused();
  }
}

void ElementBase::dispose() {
  if (disposed_) return;
  // Set first, so a disposer that leads back here returns at once and no new keep time starts.
  disposed_ = true;
  if (disposeTimer_) disposeTimer_->stop();
  clearBuild();
  // notifyListeners() may be walking a copy of this list; the flag stops the remaining calls.
  for (const auto& listener : listeners_) listener->active = false;
  listeners_.clear();
  // Dependents normally end first; any left (an element of a scope that
  // outlived its parent) lose the edge rather than keep a dangling one.
  const std::vector<Edge*> observers = std::move(observers_);
  observers_.clear();
  for (Edge* edge : observers) {
    auto& list = edge->observer->sources_;
    std::erase_if(list, [edge](const std::unique_ptr<Edge>& owned) { return owned.get() == edge; });
  }
  // From here on, queued graph entries and subscription callbacks see that the element has ended
  // and leave it alone.
  life_.reset();
}

void ElementBase::addDependency(ElementBase& source, std::function<bool()> selectionChanged) {
  if (!building_) return;  // watch outside a build reads only
  // One plain edge per source is enough, as it passes on each change. Selections get edges of
  // their own, because two selections of one source can change independently.
  if (!selectionChanged) {
    for (const auto& edge : sources_) {
      if (edge->source == &source && !edge->selectionChanged) return;
    }
  }
  auto edge = std::make_unique<Edge>();
  edge->source = &source;
  edge->observer = this;
  edge->selectionChanged = std::move(selectionChanged);
  source.observers_.push_back(edge.get());
  if (source.disposeTimer_) source.disposeTimer_->stop();
  sources_.push_back(std::move(edge));
}

Subscription ElementBase::addListener(std::function<void()> notify) {
  auto entry = std::make_shared<ListenerEntry>();
  entry->notify = std::move(notify);
  listeners_.push_back(entry);
  if (disposeTimer_) disposeTimer_->stop();
  std::weak_ptr<void> life = life_;
  return Subscription([this, life, entry] {
    // The flag falls first, so a notification in progress skips this entry. The life check follows
    // because a subscription may outlast the element behind `this`.
    entry->active = false;
    if (life.expired()) return;
    std::erase(listeners_, entry);
    scheduleDisposeIfUnused();
  });
}

void ElementBase::changedFromOutside() {
  if (disposed_) return;
  graph().sourceChanged(*this);
}

void ElementBase::notifyListeners() {
  // A copy, because a callback may add or cancel listeners; one added now waits for the next
  // change.
  const auto listeners = listeners_;
  for (const auto& listener : listeners) {
    if (listener->active) listener->notify();
  }
}

void ElementBase::scheduleDisposeIfUnused() {
  if (!identity_->options.autoDispose || disposed_ || !mounted_ || !unused()) return;
  if (!disposeTimer_) {
    disposeTimer_ = graph().timers().oneShot();
    disposeTimer_->setCallback([this] {
      // Checked again when the time is up, since the element may be in use or building by then.
      if (!disposed_ && unused() && !building_) home_->disposeElement(*this);
    });
  }
  disposeTimer_->start(identity_->options.keepMs);
}

}  // namespace detail

// Outside a propagation the rebuild runs before this returns; inside one it waits for the next
// round.
void Ref::invalidateSelf() { element_->home().graph_->invalidate(*element_); }

TimerFactory& Ref::timers() const { return element_->home().timers(); }

ProviderContainer::ProviderContainer(std::vector<Override> overrides, TimerFactory* timers)
    : graph_(std::make_shared<detail::Graph>(timers)) {
  // With two overrides of the same target, the later one holds.
  for (auto& o : overrides) overrides_[o.target] = std::move(o.replacement);
}

// Sharing the parent's graph lets a change in the parent reach this scope's elements in the same
// round.
ProviderContainer::ProviderContainer(ProviderContainer& parent, std::vector<Override> overrides)
    : parent_(&parent), depth_(parent.depth_ + 1), graph_(parent.graph_) {
  for (auto& o : overrides) overrides_[o.target] = std::move(o.replacement);
  parent.children_.push_back(this);
}

ProviderContainer::~ProviderContainer() {
  disposeAll();
  if (parent_) std::erase(parent_->children_, this);
}

TimerFactory& ProviderContainer::timers() const { return graph_->timers(); }

void ProviderContainer::disposeAll() {
  if (ended_) return;
  // Set before anything ends, so a disposer that asks this container for a provider gets an
  // exception instead of a new element.
  ended_ = true;
  // Scopes first: their elements depend on ours.
  const std::vector<ProviderContainer*> children = std::move(children_);
  children_.clear();
  for (ProviderContainer* child : children) {
    child->disposeAll();
    // A scope destroyed after this container must not reach back into children_, so its destructor
    // finds no parent.
    child->parent_ = nullptr;
  }
  // The ancestors' elements this scope shared no longer answer to it.
  for (const auto& [def, home] : homes_) {
    if (home == this) continue;
    if (detail::ElementBase* shared = home->liveElement(*def))
      std::erase(shared->sharedWith_, this);
  }
  // Newest first: an element is mounted after everything its build watched.
  std::vector<detail::ElementBase*> order;
  order.reserve(elements_.size());
  for (const auto& [def, element] : elements_) order.push_back(element.get());
  std::sort(order.begin(), order.end(),
            [](const detail::ElementBase* a, const detail::ElementBase* b) {
              return a->mountOrder_ > b->mountOrder_;
            });
  // All are disposed before any is freed, because dispose() follows edges into other elements.
  for (detail::ElementBase* element : order) element->dispose();
  elements_.clear();
}

const detail::DefBase* ProviderContainer::overrideFor(const detail::DefBase& def) const {
  // A member's own override beats its family's: with both set, that key gets its own and the other
  // keys get the family's.
  if (auto it = overrides_.find(&def); it != overrides_.end()) return it->second.get();
  if (def.family) {
    if (auto it = overrides_.find(def.family); it != overrides_.end()) return it->second.get();
  }
  return nullptr;
}

// A known home does not promise a live element: the entry stays when disposeElement() removes the
// element.
ProviderContainer* ProviderContainer::knownHome(const detail::DefBase& def) const {
  auto it = homes_.find(&def);
  return it == homes_.end() ? nullptr : it->second;
}

detail::ElementBase* ProviderContainer::liveElement(const detail::DefBase& def) const {
  auto it = elements_.find(&def);
  return it == elements_.end() ? nullptr : it->second.get();
}

// Looks without building. An override met before a known home means the provider, as seen from
// here, has not been made, so an ancestor's element must not stand in for it.
ProviderContainer* ProviderContainer::holderFor(const detail::DefBase& def) const {
  for (const ProviderContainer* c = this; c; c = c->parent_) {
    if (ProviderContainer* home = c->knownHome(def)) {
      return home->liveElement(def) ? home : nullptr;
    }
    if (c->overrideFor(def)) return nullptr;
  }
  return nullptr;
}

detail::ElementBase& ProviderContainer::element(const detail::DefBase& def) {
  if (ended_) throw std::logic_error("the provider container has ended");
  if (ProviderContainer* home = knownHome(def)) {
    detail::ElementBase* live = home->liveElement(def);
    if (home == this) {
      if (live) return *live;
      // Gone after its keep time: made again where it lived.
      const detail::DefBase* creator = &def;
      // The definition may come from higher up: an element overridden in an ancestor lives here
      // when its build used something of this scope.
      for (const ProviderContainer* c = this; c; c = c->parent_) {
        if (const detail::DefBase* o = c->overrideFor(def)) {
          creator = o;
          break;
        }
      }
      return mountHere(def, *creator);
    }
    // The list belongs to the element, not the provider, so one made anew after its keep time does
    // not carry this scope and fails the test.
    if (live && std::find(live->sharedWith_.begin(), live->sharedWith_.end(), this) !=
                    live->sharedWith_.end()) {
      return *live;
    }
    // The element this scope shared went, and one made since was not checked
    // against this scope: find the place again.
    homes_.erase(&def);
  }
  return resolveFirst(def);
}

detail::ElementBase& ProviderContainer::resolveFirst(const detail::DefBase& def) {
  // The nearest override gives the definition and the highest place it may live.
  ProviderContainer* fixed = nullptr;
  const detail::DefBase* creator = &def;
  for (ProviderContainer* c = this; c; c = c->parent_) {
    if (const detail::DefBase* o = c->overrideFor(def)) {
      fixed = c;
      creator = o;
      break;
    }
  }
  if (fixed == this || !parent_) return mountHere(def, *creator);
  ProviderContainer* floor = fixed;
  if (!floor) {
    floor = this;
    while (floor->parent_) floor = floor->parent_;
  }
  // Resolving a dependency, building it if needed, shows its home. One in the root leaves a floor
  // at the root; one a level deeper moves the floor down to that level.
  for (const ProviderBase* dependency : def.options.dependencies) {
    ProviderContainer& home = element(dependency->def()).home();
    if (home.depth_ > floor->depth_) floor = &home;
  }
  if (floor == this) return mountHere(def, *creator);

  // An element an ancestor holds serves here too when everything it used is
  // found in the same place from here.
  if (ProviderContainer* holder = parent_->holderFor(def);
      holder && holder->depth_ >= floor->depth_) {
    // The holder is at or below the floor; one above it would miss an override or a declared
    // dependency that applies here.
    detail::ElementBase& held = *holder->liveElement(def);
    if (resolvesSame(held)) {
      share(held, def);
      return held;
    }
  }

  // Built here, it shows what it uses; it then moves up as far as that allows.
  detail::ElementBase& built = mountHere(def, *creator);
  ProviderContainer* target = floor;
  // Say scope A overrides X and scope B lies under A. P, asked for from B and watching X, is built
  // in B, finds A as deepestUse_, moves to A and is shared with B.
  if (built.deepestUse_ && built.deepestUse_->depth_ > target->depth_) target = built.deepestUse_;
  // An element the target already holds may have users of its own, so it is not replaced and this
  // scope keeps what it built.
  if (target == this || target->liveElement(def)) return built;
  // Moving the map node hands over ownership without moving the element, so the pointers in its
  // edges stay valid.
  auto node = elements_.extract(&def);
  target->elements_.insert(std::move(node));
  built.home_ = target;
  target->homes_[&def] = target;
  share(built, def);
  return built;
}

detail::ElementBase& ProviderContainer::mountHere(const detail::DefBase& def,
                                                  const detail::DefBase& creator) {
  // The creator supplies the element, while `def` stays the key under which an overridden provider
  // is found.
  std::unique_ptr<detail::ElementBase> created = creator.createElement(*this, def);
  if (!created) throw std::logic_error("a family is not a provider: call it with a key");
  detail::ElementBase* raw = created.get();
  // Known before the build, so a build that reaches itself (keepAlive) finds it.
  homes_[&def] = this;
  elements_.emplace(&def, std::move(created));
  try {
    raw->mount();
  } catch (...) {
    // Unlinks the edges the failed build had made before the element is freed; with both map
    // entries gone, the next request builds again.
    raw->dispose();
    elements_.erase(&def);
    homes_.erase(&def);
    throw;
  }
  return *raw;
}

bool ProviderContainer::resolvesSame(detail::ElementBase& element) {
  // Copied first: resolving may build elements here, which may change the graph.
  std::vector<detail::ElementBase::Use> uses;
  uses.reserve(element.sources_.size() + element.otherUses_.size());
  for (const auto& edge : element.sources_) {
    uses.push_back({&edge->source->identity(), edge->source->home_});
  }
  uses.insert(uses.end(), element.otherUses_.begin(), element.otherUses_.end());
  for (const auto& use : uses) {
    // Compares places, not values. Resolving may build the used provider from this scope, and the
    // first one that lands elsewhere settles the answer.
    if (&this->element(*use.def).home() != use.home) return false;
  }
  return true;
}

void ProviderContainer::share(detail::ElementBase& element, const detail::DefBase& def) {
  homes_[&def] = &element.home();
  if (std::find(element.sharedWith_.begin(), element.sharedWith_.end(), this) ==
      element.sharedWith_.end()) {
    element.sharedWith_.push_back(this);
  }
}

void ProviderContainer::disposeElement(detail::ElementBase& element) {
  const detail::DefBase* key = &element.identity();
  element.dispose();
  // homes_ keeps its entry, so the next request here makes the element again in this container.
  elements_.erase(key);
}

void ProviderContainer::invalidate(const ProviderBase& provider) {
  const detail::DefBase& def = provider.def();
  // A provider that has no live element is left alone; its next request builds it anyway.
  if (ProviderContainer* holder = holderFor(def)) graph_->invalidate(*holder->liveElement(def));
}

bool ProviderContainer::exists(const ProviderBase& provider) const {
  return holderFor(provider.def()) != nullptr;
}

}  // namespace platform
