/*
 * Runs an element's build, undoes what that build registered, and keeps the edges between elements
 * in step. An observer owns its Edge in sources_ while the source keeps a raw pointer in
 * observers_, so both lists must change together. Mounting and rebuilding set building_ around
 * build(), and addDependency records edges only while it is set. Once no observer or listener is
 * left, an autoDispose element starts a timer that asks its container to dispose it.
 */
#include "platform/provider_element.h"

#include "platform/provider_container.h"
#include "platform/provider_graph.h"
#include "platform/provider_ref.h"

#include <algorithm>

namespace platform::detail {

void ensureFresh(ElementBase& element) {
  Graph& graph = *element.home().graph_;
  // Marks matter while a round runs: a build may reach an element that is marked but not yet
  // updated.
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
  mounted_ = true;
  // Numbered after build(), so elements first mounted by that build get lower numbers than this
  // one.
  mountOrder_ = graph().nextMountOrder();
  scheduleDisposeIfUnused();
}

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

// Each source forgets the edge before it is freed at the end. A source left unused starts its
// timer here, and addDependency stops it if the next build watches it again.
void ElementBase::removeSources() {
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
  disposed_ = true;
  if (disposeTimer_) disposeTimer_->stop();
  clearBuild();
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
  // Expires the handles from life(), so queued graph work and old subscriptions stop touching this
  // element.
  life_.reset();
}

void ElementBase::addDependency(ElementBase& source, std::function<bool()> selectionChanged) {
  if (!building_) return;  // watch outside a build reads only
  if (!selectionChanged) {
    // Two plain watches of one source share an edge, but each selection gets its own: two watches
    // and two selections make three edges.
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
    entry->active = false;
    // The entry is shared and outlives the element, but this may be used only after the check.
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
  // Copied because a callback may add or drop listeners; one added now waits for the next call.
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
      if (!disposed_ && unused() && !building_) home_->disposeElement(*this);
    });
  }
  disposeTimer_->start(identity_->options.keepMs);
}

}  // namespace platform::detail
