/*
 * Keeps per-object provider data on QObjects themselves: subscriptions in a named child, and the
 * container as a dynamic property found by walking up the parents.
 */
#include "platform/provider_binding.h"

#include <QVariant>

namespace platform {

namespace {

constexpr char kContainerProperty[] = "daybern.providerContainer";
constexpr char kHolderName[] = "daybern.bindings";

}  // namespace

namespace detail {

BindingHolder& bindingHolder(QObject* owner) {
  for (QObject* child : owner->children()) {
    // The name is a cheap first test; the cast then rules out an unrelated child with the same
    // name.
    if (child->objectName() == QLatin1String(kHolderName)) {
      if (auto* holder = dynamic_cast<BindingHolder*>(child)) return *holder;
    }
  }
  auto* holder = new BindingHolder(owner);
  holder->setObjectName(QLatin1String(kHolderName));
  return *holder;
}

}  // namespace detail

void attachContainer(QObject* object, ProviderContainer* container) {
  // Stores a plain pointer without ownership. Attaching null makes containerFor() pass over this
  // object and continue with its parent.
  object->setProperty(kContainerProperty, QVariant::fromValue(static_cast<void*>(container)));
}

ProviderContainer* containerFor(const QObject* object) {
  for (const QObject* o = object; o; o = o->parent()) {
    const QVariant value = o->property(kContainerProperty);
    if (value.isValid()) {
      if (auto* container = static_cast<ProviderContainer*>(value.value<void*>())) return container;
    }
  }
  return nullptr;
}

}  // namespace platform
