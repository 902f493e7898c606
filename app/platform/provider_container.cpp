/*
 * Resolves provider definitions to live elements and controls how long those elements last.
 * element() first consults homes_, which remembers the container where each definition was
 * resolved, and then reuses, recreates or resolves the element. Nested scopes share the root's
 * graph and may share ancestors' elements, so disposeAll() ends child scopes before its own
 * elements.
 */
#include "platform/provider_container.h"

#include "platform/provider_graph.h"

#include <algorithm>

namespace platform {

ProviderContainer::ProviderContainer(std::vector<Override> overrides, TimerFactory* timers)
    : graph_(std::make_shared<detail::Graph>(timers)) {
  // If a target is listed twice, the later replacement wins.
  for (auto& o : overrides) overrides_[o.target] = std::move(o.replacement);
}

ProviderContainer::ProviderContainer(ProviderContainer& parent, std::vector<Override> overrides)
    : parent_(&parent), depth_(parent.depth_ + 1), graph_(parent.graph_) {
  for (auto& o : overrides) overrides_[o.target] = std::move(o.replacement);
  parent.children_.push_back(this);
}

ProviderContainer::~ProviderContainer() {
  disposeAll();
  // A parent that ended first has already set parent_ to null, so its list is not touched then.
  if (parent_) std::erase(parent_->children_, this);
}

TimerFactory& ProviderContainer::timers() const { return graph_->timers(); }

void ProviderContainer::disposeAll() {
  if (ended_) return;
  // Set before any disposal, so element() throws if called on this container from here on, and a
  // second disposeAll() does nothing.
  ended_ = true;
  // Scopes first: their elements depend on ours.
  const std::vector<ProviderContainer*> children = std::move(children_);
  children_.clear();
  for (ProviderContainer* child : children) {
    child->disposeAll();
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
  // Mount orders 4, 9 and 7 are disposed as 9, 7, 4. elements_ is cleared only afterwards, so the
  // raw pointers stay valid throughout.
  for (detail::ElementBase* element : order) element->dispose();
  elements_.clear();
}

// Looks in this container only and never creates an element.
detail::ElementBase* ProviderContainer::liveElement(const detail::DefBase& def) const {
  auto it = elements_.find(&def);
  return it == elements_.end() ? nullptr : it->second.get();
}

detail::ElementBase& ProviderContainer::element(const detail::DefBase& def) {
  if (ended_) throw std::logic_error("the provider container has ended");
  if (ProviderContainer* home = knownHome(def)) {
    detail::ElementBase* live = home->liveElement(def);
    if (home == this) {
      if (live) return *live;
      // Gone after its keep time: made again where it lived.
      const detail::DefBase* creator = &def;
      // The nearest override wins, starting with this scope; with none up to the root, def creates
      // its own element.
      for (const ProviderContainer* c = this; c; c = c->parent_) {
        if (const detail::DefBase* o = c->overrideFor(def)) {
          creator = o;
          break;
        }
      }
      return mountHere(def, *creator);
    }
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

detail::ElementBase& ProviderContainer::mountHere(const detail::DefBase& def,
                                                  const detail::DefBase& creator) {
  // creator may be an override, but the element is filed under def, so lookups by the original
  // definition find it.
  std::unique_ptr<detail::ElementBase> created = creator.createElement(*this, def);
  if (!created) throw std::logic_error("a family is not a provider: call it with a key");
  detail::ElementBase* raw = created.get();
  // Known before the build, so a build that reaches itself (keepAlive) finds it.
  homes_[&def] = this;
  elements_.emplace(&def, std::move(created));
  try {
    raw->mount();
  } catch (...) {
    // A failed mount leaves no entry in either map, so the next request starts afresh.
    raw->dispose();
    elements_.erase(&def);
    homes_.erase(&def);
    throw;
  }
  return *raw;
}

void ProviderContainer::disposeElement(detail::ElementBase& element) {
  const detail::DefBase* key = &element.identity();
  element.dispose();
  // Destroys the element, so the caller's reference is dead afterwards. The homes_ entry stays,
  // which lets element() make it again here.
  elements_.erase(key);
}

void ProviderContainer::invalidate(const ProviderBase& provider) {
  const detail::DefBase& def = provider.def();
  // With no live element nothing happens; none is created just to be recomputed.
  if (ProviderContainer* holder = holderFor(def)) graph_->invalidate(*holder->liveElement(def));
}

bool ProviderContainer::exists(const ProviderBase& provider) const {
  return holderFor(provider.def()) != nullptr;
}

}  // namespace platform
