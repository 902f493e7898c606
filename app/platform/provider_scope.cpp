/*
 * Decides which container in a chain of nested scopes holds a provider's element. On first use a
 * scope builds the element itself, shares one an ancestor holds, or builds it and moves it up as
 * far as overrides, listed dependencies and actual uses allow. Sharing leaves a record on both
 * sides: homes_ in the scope and sharedWith_ in the element. Later builds of a shared element
 * report their uses through noteUse, which checks that the sharing scopes would still find them in
 * the same place.
 */
#include "platform/provider_scope.h"

#include "platform/provider_container.h"
#include "platform/provider_element.h"

#include <QDebug>

#include <algorithm>
#include <set>

namespace platform {

namespace {

#ifdef NDEBUG
// With NDEBUG a leak is logged and the build goes on; otherwise it throws.
bool raiseScopeLeaks = false;
#else
bool raiseScopeLeaks = true;
#endif

}  // namespace

void setScopeLeakChecks(bool raise) { raiseScopeLeaks = raise; }

namespace detail {

void ElementBase::noteUse(const ElementBase& source, bool watched) {
  if (!building_) return;
  if (!watched) otherUses_.push_back({&source.identity(), source.home_});
  // The first build decides the placement: uses found at depths 0 and 2 leave deepestUse_ at depth
  // 2, and the element may not move above it.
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
    // Stops below home_: from there up, the scope and the element look along the same path.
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
    // Keyed by definition, so a provider is warned about once per process.
    static std::set<const DefBase*> warned;
    if (warned.insert(identity_).second) qWarning().noquote() << QString::fromStdString(message);
    return;
  }
}

}  // namespace detail

const detail::DefBase* ProviderContainer::overrideFor(const detail::DefBase& def) const {
  if (auto it = overrides_.find(&def); it != overrides_.end()) return it->second.get();
  // A member's own override wins over its family's.
  if (def.family) {
    if (auto it = overrides_.find(def.family); it != overrides_.end()) return it->second.get();
  }
  return nullptr;
}

ProviderContainer* ProviderContainer::knownHome(const detail::DefBase& def) const {
  auto it = homes_.find(&def);
  return it == homes_.end() ? nullptr : it->second;
}

ProviderContainer* ProviderContainer::holderFor(const detail::DefBase& def) const {
  for (const ProviderContainer* c = this; c; c = c->parent_) {
    if (ProviderContainer* home = c->knownHome(def)) {
      // The nearest record decides; if its element is gone, the search goes no further up.
      return home->liveElement(def) ? home : nullptr;
    }
    if (c->overrideFor(def)) return nullptr;
  }
  return nullptr;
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
  for (const ProviderBase* dependency : def.options.dependencies) {
    // Resolving may build the dependency; one that lives deeper moves the floor down to its
    // container.
    ProviderContainer& home = element(dependency->def()).home();
    if (home.depth_ > floor->depth_) floor = &home;
  }
  if (floor == this) return mountHere(def, *creator);

  // An element an ancestor holds serves here too when everything it used is
  // found in the same place from here.
  if (ProviderContainer* holder = parent_->holderFor(def);
      holder && holder->depth_ >= floor->depth_) {
    detail::ElementBase& held = *holder->liveElement(def);
    if (resolvesSame(held)) {
      share(held, def);
      return held;
    }
  }

  // Built here, it shows what it uses; it then moves up as far as that allows.
  detail::ElementBase& built = mountHere(def, *creator);
  ProviderContainer* target = floor;
  // From depth 2 with the floor at 0, a build that used something at depth 1 moves the element to
  // depth 1.
  if (built.deepestUse_ && built.deepestUse_->depth_ > target->depth_) target = built.deepestUse_;
  // The target may hold a live element that failed resolvesSame; the new one then stays here.
  if (target == this || target->liveElement(def)) return built;
  // Moving the map node leaves the element at its address, so edges and references to it stay
  // valid.
  auto node = elements_.extract(&def);
  target->elements_.insert(std::move(node));
  built.home_ = target;
  target->homes_[&def] = target;
  share(built, def);
  return built;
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
    // If this scope overrides a used provider, that use resolves here instead of at its recorded
    // home, and the element is not shared.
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

}  // namespace platform
