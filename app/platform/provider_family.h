#pragma once
// A family: one provider per key, made on first use; `family` is to
// `provider` what future_family.h's `futureFamily` is to `futureProvider`.

#include "platform/provider.h"
#include "platform/provider_element.h"

#include <QString>

#include <functional>
#include <map>
#include <memory>

namespace platform {

// One provider per key (Arg needs operator<), made on first use and kept by
// the family; each member is a provider of its own in every container.
template <typename Arg, typename T>
class Family {
 public:
  using Build = std::function<T(Ref&, const Arg&)>;

  Family(QString name, Build build, ProviderOptions options) : state_(std::make_shared<State>()) {
    state_->def.name = std::move(name);
    state_->def.options = std::move(options);
    state_->build = std::move(build);
  }

  Provider<T> operator()(const Arg& arg) const {
    auto it = state_->members.find(arg);
    if (it != state_->members.end()) return it->second;
    auto def = detail::makePlainDef<T>(
        state_->def.name, [build = state_->build, arg](Ref& ref) { return build(ref, arg); },
        state_->def.options);
    def->family = &state_->def;
    auto member = std::make_shared<MemberDef>(arg, std::move(*def));
    Provider<T> provider(member);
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
  struct FamilyDef final : detail::DefBase {
    std::unique_ptr<detail::ElementBase> createElement(ProviderContainer&,
                                                       const detail::DefBase&) const override {
      return nullptr;  // only members make elements
    }
  };
  struct MemberDef final : detail::DefBase {
    MemberDef(Arg a, detail::PlainDef<T>&& plain)
        : arg(std::move(a)), buildFn(std::move(plain.buildFn)) {
      name = plain.name;
      options = plain.options;
      family = plain.family;
    }
    std::unique_ptr<detail::ElementBase> createElement(
        ProviderContainer& home, const detail::DefBase& identity) const override {
      return std::make_unique<detail::PlainElement<T>>(home, identity, buildFn);
    }
    Arg arg;
    std::function<T(Ref&)> buildFn;
  };
  struct FamilyOverride final : detail::DefBase {
    Build build;
    std::unique_ptr<detail::ElementBase> createElement(
        ProviderContainer& home, const detail::DefBase& identity) const override {
      const Arg& arg = static_cast<const MemberDef&>(identity).arg;
      return std::make_unique<detail::PlainElement<T>>(
          home, identity, [build = build, arg](Ref& ref) { return build(ref, arg); });
    }
  };
  struct State {
    FamilyDef def;
    Build build;
    std::map<Arg, Provider<T>> members;
  };
  std::shared_ptr<State> state_;
};

template <typename Arg, typename T>
Family<Arg, T> family(QString name, std::function<T(Ref&, const Arg&)> build,
                      ProviderOptions options = {}) {
  return Family<Arg, T>(std::move(name), std::move(build), std::move(options));
}

}  // namespace platform
