#pragma once
// One future provider per key, and a keep-alive handle for auto-dispose
// providers.
//
// `futureFamily` is to `futureProvider` what `family` is to `provider`: each
// key gets its own AsyncValue<T> provider, whose build does its watches and
// returns the task of a free coroutine that takes what it needs by value.
// With auto-dispose a member is freed its keep time after the last watcher or
// listener left, unless its build holds a `keepAlive` handle:
//
//   const auto pictureProvider = platform::futureFamily<QString, Picture>(
//       "picture", [](platform::Ref& ref, const QString& key) {
//         auto keep = std::make_shared<platform::Subscription>(
//             platform::keepAlive(ref, pictureProvider(key)));
//         ...  // release keep when the value no longer needs to stay
//         return load(key);
//       }, {.autoDispose = true});

#include "platform/providers.h"

#include <functional>
#include <map>
#include <memory>

namespace platform {

template <typename Arg, typename T>
class FutureFamily {
 public:
  using Build = std::function<QCoro::Task<T>(Ref&, const Arg&)>;

  FutureFamily(QString name, Build build, ProviderOptions options)
      : state_(std::make_shared<State>()) {
    state_->def.name = std::move(name);
    state_->def.options = std::move(options);
    state_->build = std::move(build);
  }

  FutureProvider<T> operator()(const Arg& arg) const {
    auto it = state_->members.find(arg);
    if (it != state_->members.end()) return it->second;
    auto member = std::make_shared<MemberDef>();
    member->name = state_->def.name;
    member->options = state_->def.options;
    member->family = &state_->def;
    member->arg = arg;
    member->build = state_->build;
    FutureProvider<T> provider(member);
    state_->members.emplace(arg, provider);
    return provider;
  }

  // Replaces every member's build in a container.
  Override overrideWith(Build build) const {
    auto replacement = std::make_shared<FamilyOverride>();
    replacement->build = std::move(build);
    return Override{&state_->def, std::move(replacement)};
  }

  const detail::DefBase& def() const { return state_->def; }

 private:
  static std::unique_ptr<detail::ElementBase> make(ProviderContainer& home,
                                                   const detail::DefBase& identity,
                                                   const Build& build, const Arg& arg) {
    return std::make_unique<detail::FutureElement<T>>(
        home, identity, [build, arg](Ref& ref) { return build(ref, arg); });
  }
  struct FamilyDef final : detail::DefBase {
    std::unique_ptr<detail::ElementBase> createElement(ProviderContainer&,
                                                       const detail::DefBase&) const override {
      return nullptr;  // only members make elements
    }
  };
  struct MemberDef final : detail::DefBase {
    Arg arg;
    Build build;
    std::unique_ptr<detail::ElementBase> createElement(
        ProviderContainer& home, const detail::DefBase& identity) const override {
      return make(home, identity, build, arg);
    }
  };
  struct FamilyOverride final : detail::DefBase {
    Build build;
    std::unique_ptr<detail::ElementBase> createElement(
        ProviderContainer& home, const detail::DefBase& identity) const override {
      return make(home, identity, build, static_cast<const MemberDef&>(identity).arg);
    }
  };
  struct State {
    FamilyDef def;
    Build build;
    std::map<Arg, FutureProvider<T>> members;
  };
  std::shared_ptr<State> state_;
};

template <typename Arg, typename T>
FutureFamily<Arg, T> futureFamily(QString name,
                                  std::function<QCoro::Task<T>(Ref&, const Arg&)> build,
                                  ProviderOptions options = {}) {
  return FutureFamily<Arg, T>(std::move(name), std::move(build), std::move(options));
}

// Keeps the provider being built (self) alive while the handle lives, even
// with no one watching: it counts as a listener that ignores every value.
// Dropping the handle lets an auto-dispose provider go after its keep time;
// the handle may outlive the provider and then does nothing.
template <typename T>
Subscription keepAlive(Ref& ref, const Provider<T>& self) {
  return ref.container().listen<T>(self, [](const T&) {});
}

}  // namespace platform
