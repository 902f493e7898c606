#pragma once
// The state of an asynchronous source: loading, data or error. The latest
// data is kept through a later loading or error state of the same source, so
// screens keep showing rows while a stream reports a failure; a new source
// (a provider recomputed onto another repository) starts without data.

#include <QString>

#include <concepts>
#include <exception>
#include <optional>
#include <utility>

namespace platform {

template <typename T>
class AsyncValue {
 public:
  enum class Status { loading, data, error };

  AsyncValue() = default;  // loading, no data

  static AsyncValue loading(std::optional<T> previous = std::nullopt) {
    AsyncValue v;
    v.value_ = std::move(previous);
    return v;
  }
  static AsyncValue data(T value) {
    AsyncValue v;
    v.status_ = Status::data;
    v.value_ = std::move(value);
    return v;
  }
  static AsyncValue error(std::exception_ptr error, std::optional<T> previous = std::nullopt) {
    AsyncValue v;
    v.status_ = Status::error;
    v.error_ = std::move(error);
    v.value_ = std::move(previous);
    return v;
  }

  Status status() const { return status_; }
  bool isLoading() const { return status_ == Status::loading; }
  bool hasError() const { return status_ == Status::error; }
  bool hasValue() const { return value_.has_value(); }
  // The latest data, also while loading again or after an error.
  const std::optional<T>& value() const { return value_; }
  T valueOr(T fallback) const { return value_ ? *value_ : std::move(fallback); }
  // The latest data, or an empty T while there is none (no copy either way;
  // "a source without a value yet counts as empty").
  const T& valueOrEmpty() const requires std::default_initializable<T> {
    static const T empty{};
    return value_ ? *value_ : empty;
  }
  std::exception_ptr error() const { return error_; }
  // The error's what() as text (empty without an error).
  QString errorMessage() const {
    if (!error_) return {};
    try {
      std::rethrow_exception(error_);
    } catch (const std::exception& e) {
      return QString::fromUtf8(e.what());
    } catch (...) {
      return QStringLiteral("unknown error");
    }
  }

  bool operator==(const AsyncValue& other) const requires std::equality_comparable<T> {
    return status_ == other.status_ && error_ == other.error_ && value_ == other.value_;
  }

 private:
  Status status_ = Status::loading;
  std::optional<T> value_;
  std::exception_ptr error_;
};

}  // namespace platform
