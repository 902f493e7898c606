#pragma once
// Shows an asynchronous value: loading -> a centred progress indicator;
// error -> EmptyState with "cloud_off", "Не удалось загрузить данные" and the
// error's text; data (also the latest data kept through a later error or
// reload) -> the builder's view of it.
//
// The builder gets the data and the view it built last time (null at
// first); it returns that view to keep it (after updating it in place) or a
// new one to replace it.
//   auto* view = new AsyncView<TaskRows>([](const TaskRows& rows, QWidget* old) { ... });
//   view->watch(container, tasksProvider);

#include "platform/async_value.h"
#include "platform/provider_binding.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class QStackedLayout;

namespace widgets {

class EmptyState;

class AsyncViewBase : public QWidget {
  Q_OBJECT

 public:
  explicit AsyncViewBase(QWidget* parent = nullptr);

  enum class Showing { loading, error, data };
  Showing showing() const { return showing_; }
  QWidget* dataView() const { return data_; }
  EmptyState* errorView() const { return error_; }

 protected:
  void showLoading();
  void showError(const QString& message);
  // Puts view in place of the current data view (deleting that one unless
  // it is view).
  void showData(QWidget* view);

 private:
  QStackedLayout* stack_;
  QWidget* loading_;
  EmptyState* error_;
  QPointer<QWidget> data_;
  Showing showing_ = Showing::loading;
};

template <typename T>
class AsyncView : public AsyncViewBase {
 public:
  using Builder = std::function<QWidget*(const T& data, QWidget* current)>;

  explicit AsyncView(Builder builder, QWidget* parent = nullptr)
      : AsyncViewBase(parent), builder_(std::move(builder)) {}

  void setValue(const platform::AsyncValue<T>& value) {
    if (value.hasValue()) {
      showData(builder_(*value.value(), dataView()));
    } else if (value.hasError()) {
      showError(value.errorMessage());
    } else {
      showLoading();
    }
  }

  // Follows provider for the life of this view.
  void watch(platform::ProviderContainer& container,
             const platform::Provider<platform::AsyncValue<T>>& provider) {
    platform::bind(this, container, provider,
                   [this](const platform::AsyncValue<T>& value) { setValue(value); });
  }

 private:
  Builder builder_;
};

}  // namespace widgets
