#pragma once
// Ties provider subscriptions to a QObject's lifetime (a widget, a dialog):
// bind() calls onChange with the current value at once and after every change,
// and stops when the object is destroyed; the container may end first.
// attachContainer() hangs a container (the root or a nested scope) on an
// object so that code deep in the object tree finds the nearest one with
// containerFor().

#include "platform/providers.h"

#include <QObject>

namespace platform {

namespace detail {

// Owns subscriptions; a child of the bound object, destroyed with it.
class BindingHolder final : public QObject {
 public:
  explicit BindingHolder(QObject* owner) : QObject(owner) {}
  void keep(Subscription subscription) { subscriptions_.push_back(std::move(subscription)); }

 private:
  std::vector<Subscription> subscriptions_;
};

BindingHolder& bindingHolder(QObject* owner);

}  // namespace detail

template <typename T>
void bind(QObject* owner, ProviderContainer& container, const Provider<T>& provider,
          std::type_identity_t<std::function<void(const T&)>> onChange,
          ListenOptions options = {.fireImmediately = true}) {
  detail::bindingHolder(owner).keep(
      container.listen(provider, std::move(onChange), std::move(options)));
}

template <typename T, typename R>
void bind(QObject* owner, ProviderContainer& container, const Selection<T, R>& selection,
          std::type_identity_t<std::function<void(const R&)>> onChange,
          ListenOptions options = {.fireImmediately = true}) {
  detail::bindingHolder(owner).keep(
      container.listen(selection, std::move(onChange), std::move(options)));
}

void attachContainer(QObject* object, ProviderContainer* container);
// The container attached to object or its nearest ancestor; null when none.
ProviderContainer* containerFor(const QObject* object);

}  // namespace platform
