#pragma once
// A notifier provider: a state holder with operations, one object per
// container that holds it (a nested scope's own with overrideWithNotifier).

#include "platform/provider.h"
#include "platform/provider_element.h"

#include <QString>

#include <functional>
#include <memory>
#include <stdexcept>

namespace platform {

namespace detail {
template <typename N>
class NotifierElement;
}

// A state holder with operations. build() gives the initial state (and runs
// again, on the same object, when what it watches changes); operations call
// setState, which notifies watchers at once when the state changed.
template <typename State>
class Notifier {
 public:
  using StateType = State;
  virtual ~Notifier() = default;
  virtual State build(Ref& ref) = 0;
  // The current state; throws while there is none (build() threw).
  const State& state() const {
    if (!state_) throw std::logic_error("the notifier has no state");
    return *state_;
  }

 protected:
  void setState(State next);
  Ref& ref() const { return *ref_; }

 private:
  template <typename>
  friend class detail::NotifierElement;
  Ref* ref_ = nullptr;
  const State* state_ = nullptr;
  std::function<void(State)> setter_;
};

namespace detail {

template <typename N>
class NotifierElement final : public ValueElement<typename N::StateType> {
 public:
  using State = typename N::StateType;
  NotifierElement(ProviderContainer& home, const DefBase& identity, std::unique_ptr<N> notifier)
      : ValueElement<State>(home, identity), notifier_(std::move(notifier)) {
    notifier_->ref_ = &this->ref();
    notifier_->setter_ = [this](State next) {
      const bool changed = this->setValue(std::move(next));
      notifier_->state_ = this->valuePtr();
      if (changed && !this->isBuilding()) this->changedFromOutside();
    };
  }
  N& notifier() { return *notifier_; }

 protected:
  bool build() override {
    try {
      const bool changed = this->setValue(notifier_->build(this->ref()));
      notifier_->state_ = this->valuePtr();
      return changed;
    } catch (const ProviderWiringError&) {
      throw;
    } catch (...) {
      return this->setError(std::current_exception());
    }
  }

 private:
  std::unique_ptr<N> notifier_;
};

template <typename N>
struct NotifierDef final : DefBase {
  std::function<std::unique_ptr<N>()> factory;
  std::unique_ptr<ElementBase> createElement(ProviderContainer& home,
                                             const DefBase& identity) const override {
    return std::make_unique<NotifierElement<N>>(home, identity, factory());
  }
};

}  // namespace detail

template <typename State>
void Notifier<State>::setState(State next) {
  setter_(std::move(next));
}

template <typename N>
class NotifierProvider : public Provider<typename N::StateType> {
 public:
  using Provider<typename N::StateType>::Provider;
  // A fresh notifier made by factory (a nested scope's own instance).
  Override overrideWithNotifier(std::function<std::unique_ptr<N>()> factory) const {
    auto def = std::make_shared<detail::NotifierDef<N>>();
    def->name = this->name();
    def->options = this->def().options;
    def->factory = std::move(factory);
    return Override{&this->def(), std::move(def)};
  }
  Override overrideWithNotifier() const {
    return overrideWithNotifier([] { return std::make_unique<N>(); });
  }
};

template <typename N>
NotifierProvider<N> notifierProvider(QString name, ProviderOptions options = {},
                                     std::function<std::unique_ptr<N>()> factory = {}) {
  auto def = std::make_shared<detail::NotifierDef<N>>();
  def->name = std::move(name);
  def->options = std::move(options);
  def->factory = factory ? std::move(factory) : [] { return std::make_unique<N>(); };
  return NotifierProvider<N>(std::move(def));
}

}  // namespace platform
