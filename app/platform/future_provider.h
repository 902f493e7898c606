#pragma once
// A future provider: the AsyncValue<T> of a task its build starts. Loading
// until the task completes, then data or error; a rebuild drops the result of
// the task it replaced. One future provider per key: future_family.h.

#include "platform/async_value.h"
#include "platform/provider.h"
#include "platform/provider_element.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <exception>
#include <functional>
#include <memory>

namespace platform {

namespace detail {

template <typename T>
class FutureElement final : public ValueElement<AsyncValue<T>> {
 public:
  FutureElement(ProviderContainer& home, const DefBase& identity,
                std::function<QCoro::Task<T>(Ref&)> build)
      : ValueElement<AsyncValue<T>>(home, identity), buildFn_(std::move(build)) {}

 protected:
  bool build() override {
    const quint64 generation = ++generation_;
    current_ = AsyncValue<T>::loading();
    inBuild_ = true;
    try {
      await(buildFn_(this->ref()), this->life(), this, generation);
    } catch (const ProviderWiringError&) {
      inBuild_ = false;
      throw;
    } catch (...) {
      current_ = AsyncValue<T>::error(std::current_exception());
    }
    inBuild_ = false;
    return this->setValue(current_);
  }

 private:
  // By value, and checked after the co_await: the element may be gone, or
  // rebuilt onto a newer operation, by the time the task completes.
  static QCoro::Task<> await(QCoro::Task<T> task, std::weak_ptr<void> life, FutureElement* self,
                             quint64 generation) {
    AsyncValue<T> result;
    try {
      result = AsyncValue<T>::data(co_await task);
    } catch (...) {
      result = AsyncValue<T>::error(std::current_exception());
    }
    if (life.expired() || self->generation_ != generation) co_return;
    self->current_ = std::move(result);
    if (self->inBuild_) co_return;
    if (self->setValue(self->current_)) self->changedFromOutside();
  }

  std::function<QCoro::Task<T>(Ref&)> buildFn_;
  AsyncValue<T> current_;
  quint64 generation_ = 0;
  bool inBuild_ = false;
};

template <typename T>
struct FutureDef final : DefBase {
  std::function<QCoro::Task<T>(Ref&)> buildFn;
  std::unique_ptr<ElementBase> createElement(ProviderContainer& home,
                                             const DefBase& identity) const override {
    return std::make_unique<FutureElement<T>>(home, identity, buildFn);
  }
};

}  // namespace detail

template <typename T>
class FutureProvider : public Provider<AsyncValue<T>> {
 public:
  using Provider<AsyncValue<T>>::Provider;
  Override overrideWithFuture(std::function<QCoro::Task<T>(Ref&)> build) const {
    auto def = std::make_shared<detail::FutureDef<T>>();
    def->name = this->name();
    def->options = this->def().options;
    def->buildFn = std::move(build);
    return Override{&this->def(), std::move(def)};
  }
};

// build does its watches, then returns the task of a free coroutine that
// takes what it needs by value.
template <typename T>
FutureProvider<T> futureProvider(QString name, std::function<QCoro::Task<T>(Ref&)> build,
                                 ProviderOptions options = {}) {
  auto def = std::make_shared<detail::FutureDef<T>>();
  def->name = std::move(name);
  def->options = std::move(options);
  def->buildFn = std::move(build);
  return FutureProvider<T>(std::move(def));
}

}  // namespace platform
