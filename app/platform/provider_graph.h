/*
 * Carries a change in one element to its dependents, then tells listeners. Requests queue in
 * pending_; the first starts run(), which works through rounds until the queue is empty, and those
 * made meanwhile wait for a later round. A round marks elements into stale_, updates them, and
 * notifies the elements gathered in changed_ last, so listeners run after the round's updates.
 * Builds and listeners may dispose elements, so the lists pair each pointer with its life handle.
 */
#pragma once
// The recompute shared by a root container and its nested scopes. Internal to
// the provider container's sources.

#include "platform/clock.h"
#include "platform/provider_element.h"
#include "platform/system_clock.h"

#include <algorithm>
#include <exception>
#include <memory>
#include <vector>

namespace platform::detail {

// The propagation engine shared by a root container and its nested scopes
// (dependencies cross scopes). A change marks its direct dependents dirty and
// their dependents "check"; then each marked element is brought up to date
// by first updating what it depends on, and recomputing only when one of
// those actually changed. Each element recomputes at most once per round.
class Graph {
 public:
  explicit Graph(TimerFactory* timers) : timers_(timers) {
    if (!timers_) {
      ownTimers_ = std::make_unique<QtTimerFactory>();
      timers_ = ownTimers_.get();
    }
  }

  TimerFactory& timers() const { return *timers_; }
  quint64 nextMountOrder() { return ++mountOrder_; }
  bool propagating() const { return propagating_; }

  // The element's value has already changed: its observers are marked, and it is not itself
  // rebuilt.
  void sourceChanged(ElementBase& element) { enqueue(element, false); }
  // The element itself is rebuilt; its dependents stay at check until that shows a change.
  void invalidate(ElementBase& element) { enqueue(element, true); }

  // Say B watches A and C watches B. When A changes, B is dirty and C is check; updating C
  // rebuilds B first, and C rebuilds only if B's result made it dirty.
  void update(ElementBase& element) {
    using Mark = ElementBase::Mark;
    if (element.mark_ == Mark::clean) return;
    if (element.mark_ == Mark::check) {
      std::vector<ElementBase*> sources;
      sources.reserve(element.sources_.size());
      for (const auto& edge : element.sources_) sources.push_back(edge->source);
      for (ElementBase* source : sources) {
        update(*source);
        // The rebuild picks its own sources, and ensureFresh updates those it watches.
        if (element.mark_ == Mark::dirty) break;
      }
    }
    if (element.mark_ == Mark::dirty) {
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
    if (!propagating_) run();
  }

  void run() {
    propagating_ = true;
    struct Reset {
      Graph* graph;
      ~Reset() {
        graph->propagating_ = false;
        // After a throw, marks left behind would make later changes skip these elements as already
        // marked.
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
        // An element at check is already in stale_ with its dependents marked.
        const bool wasClean = element.mark_ == Mark::clean;
        element.mark_ = Mark::dirty;
        if (wasClean) {
          stale_.push_back({&element, element.life()});
          markCheck(element);
        }
      } else {
        changed_.push_back({&element, element.life()});
        markAfterChange(element);
      }
    }
    for (std::size_t i = 0; i < stale_.size(); ++i) {
      // Copied, and looped by index, because an update may append to stale_ and move its storage.
      const Tracked tracked = stale_[i];
      if (tracked.alive()) update(*tracked.element);
    }
    stale_.clear();
    const std::vector<Tracked> changed = std::move(changed_);
    changed_.clear();
    std::vector<ElementBase*> notified;
    for (const Tracked& tracked : changed) {
      if (!tracked.alive() || tracked.element->isDisposed()) continue;
      // Two outside changes queued for one element before a round call its listeners once.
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
      // A selection of a list's size that stays 3 while the items change leaves its observer
      // unmarked by this edge.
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
      // Anything not clean has had its dependents marked, so a diamond is walked once.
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

}  // namespace platform::detail
