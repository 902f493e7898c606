#pragma once
// Ref: what a build function, and a notifier, speaks to the container with.
// `watch` makes a dependency, `read` does not, `listen` follows another
// provider for the life of this build, `onDispose` runs when the provider is
// recomputed or disposed. Recompute is synchronous and glitch-free
// (provider_graph.h): a provider recomputes at most once per change, after
// everything it watches is up to date.

#include "platform/clock.h"
#include "platform/provider.h"
#include "platform/provider_container.h"
#include "platform/provider_element.h"

#include <functional>
#include <memory>
#include <type_traits>

namespace platform {

template <typename N>
class NotifierProvider;

namespace detail {
template <typename N>
class NotifierElement;
}  // namespace detail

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

}  // namespace platform
