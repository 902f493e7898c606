#pragma once
// The container: it holds one live element per provider, created on first
// use and kept for the container's life, unless the provider opts into
// auto-dispose (freed a keep time after its last watcher or listener left).
// The root container takes the overrides of the whole program (and the
// timers of the keep times); a nested scope (provider_scope.h) takes a
// parent and overrides of its own.
//
// Listeners are called after a change has reached every provider, in the
// order the providers changed; changes made by listeners run next.
// Everything runs on the thread that made the container.

#include "platform/clock.h"
#include "platform/provider.h"
#include "platform/provider_element.h"
#include "platform/subscription.h"

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <unordered_map>
#include <vector>

namespace platform {

template <typename N>
class NotifierProvider;

namespace detail {
template <typename N>
class NotifierElement;
}  // namespace detail

struct ListenOptions {
  // Call the listener at once with the current value.
  bool fireImmediately = false;
  // Called instead of the listener while the provider is in error (plain
  // providers whose build threw); without it errors are not reported.
  std::function<void(std::exception_ptr)> onError = {};
};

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
