#pragma once
// A stream provider: the AsyncValue<T> of a Stream<T> its build returns
// (a table's rows and every change). Loading until the first value, then
// data or error; a stream's error keeps its last data. A rebuild starts a new
// stream, and its state starts over.

#include "platform/async_value.h"
#include "platform/provider.h"
#include "platform/provider_element.h"
#include "platform/stream.h"

#include <QString>

#include <exception>
#include <functional>
#include <memory>

namespace platform {

namespace detail {

template <typename T>
class StreamElement final : public ValueElement<AsyncValue<T>> {
 public:
  StreamElement(ProviderContainer& home, const DefBase& identity,
                std::function<Stream<T>(Ref&)> build)
      : ValueElement<AsyncValue<T>>(home, identity), buildFn_(std::move(build)) {}

 protected:
  bool build() override {
    // A new stream: its state starts over, without the old stream's data.
    current_ = AsyncValue<T>::loading();
    inBuild_ = true;
    try {
      Stream<T> stream = buildFn_(this->ref());
      std::weak_ptr<void> life = this->life();
      this->keepSubscription(stream.listen(
          [this, life](const T& value) {
            if (!life.expired()) deliver(AsyncValue<T>::data(value));
          },
          [this, life](std::exception_ptr error) {
            if (!life.expired()) deliver(AsyncValue<T>::error(error, current_.value()));
          }));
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
  void deliver(AsyncValue<T> next) {
    current_ = std::move(next);
    if (inBuild_) return;  // the build's own result
    if (this->setValue(current_)) this->changedFromOutside();
  }

  std::function<Stream<T>(Ref&)> buildFn_;
  AsyncValue<T> current_;
  bool inBuild_ = false;
};

template <typename T>
struct StreamDef final : DefBase {
  std::function<Stream<T>(Ref&)> buildFn;
  std::unique_ptr<ElementBase> createElement(ProviderContainer& home,
                                             const DefBase& identity) const override {
    return std::make_unique<StreamElement<T>>(home, identity, buildFn);
  }
};

}  // namespace detail

template <typename T>
class StreamProvider : public Provider<AsyncValue<T>> {
 public:
  using Provider<AsyncValue<T>>::Provider;
  using Provider<AsyncValue<T>>::overrideWith;
  Override overrideWithStream(std::function<Stream<T>(Ref&)> build) const {
    auto def = std::make_shared<detail::StreamDef<T>>();
    def->name = this->name();
    def->options = this->def().options;
    def->buildFn = std::move(build);
    return Override{&this->def(), std::move(def)};
  }
};

template <typename T>
StreamProvider<T> streamProvider(QString name, std::function<Stream<T>(Ref&)> build,
                                 ProviderOptions options = {}) {
  auto def = std::make_shared<detail::StreamDef<T>>();
  def->name = std::move(name);
  def->options = std::move(options);
  def->buildFn = std::move(build);
  return StreamProvider<T>(std::move(def));
}

}  // namespace platform
