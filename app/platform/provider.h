#pragma once
// A provider: a global definition of one piece of shared state, and its
// handle, Provider<T>, which every container resolves to an element of its
// own (or of an ancestor's, provider_scope.h). `provider` defines a value
// computed from others; overrides replace a definition in one container; a
// Selection narrows a watch or listen to the part that matters. A recomputed
// value equal to the previous one (operator==, where the type has it) is no
// change; `keptProvider` keeps a state of its own between its builds.
// Stream, future and notifier providers (stream_provider.h,
// future_provider.h, notifier.h) and families (provider_family.h) are
// providers too.

#include "platform/provider_element.h"

#include <QString>

#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

namespace platform {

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

// A definition whose build keeps a State of its element's own between
// builds (made with the element, freed with it).
template <typename T, typename State>
struct KeptDef final : DefBase {
  std::function<T(Ref&, State&)> buildFn;
  std::unique_ptr<ElementBase> createElement(ProviderContainer& home,
                                             const DefBase& identity) const override {
    return std::make_unique<PlainElement<T>>(
        home, identity, [build = buildFn, state = std::make_shared<State>()](Ref& ref) {
          return build(ref, *state);
        });
  }
};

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

template <typename T>
Provider<T> provider(QString name, std::function<T(Ref&)> build, ProviderOptions options = {}) {
  return Provider<T>(
      detail::makePlainDef<T>(std::move(name), std::move(build), std::move(options)));
}

// A provider whose build works its value out from what it kept of the last
// build (a list that follows the changes of the lists it is made from): each
// container's element has a State of its own, default-made, that lives as
// long as the element. The value must still depend only on what is watched.
template <typename T, typename State>
Provider<T> keptProvider(QString name, std::function<T(Ref&, State&)> build,
                         ProviderOptions options = {}) {
  auto def = std::make_shared<detail::KeptDef<T, State>>();
  def->name = std::move(name);
  def->options = std::move(options);
  def->buildFn = std::move(build);
  return Provider<T>(std::move(def));
}

}  // namespace platform
