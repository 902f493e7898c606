#pragma once
// The errors of data and sign-in operations. Each has a reason (a kind, which
// code tells errors apart by, and the kind's arguments: core/error_reason.h)
// and no words of its own: a screen makes them from the reason when it shows
// the error, message() makes them in the language of now. A NetworkException
// means the server could not be reached (or said it is temporarily
// unavailable); it never carries a status. Code that tells them apart tests
// for NetworkException first.

#include "core/error_reason.h"

#include <QString>

#include <optional>

namespace data {

using core::ErrorKind;
using core::ErrorReason;

class AppException : public core::ReasonedError {
 public:
  // Words given as they are (the kind Text).
  explicit AppException(QString message, std::optional<int> status = std::nullopt);
  explicit AppException(ErrorKind kind, l10n::TrArgs arguments = {},
                        std::optional<int> status = std::nullopt);
  AppException(ErrorReason reason, std::optional<int> status);

  ErrorKind kind() const { return reason().kind; }
  const l10n::TrArgs& arguments() const { return reason().arguments; }
  // The words for the reason, in the interface language of now.
  QString message() const { return core::errorWords(reason()); }
  std::optional<int> status() const { return status_; }
  // The text form is the message alone, so nothing is prepended on screen.
  QString toString() const { return message(); }

 private:
  std::optional<int> status_;
};

class NetworkException : public AppException {
 public:
  explicit NetworkException(QString message) : AppException(std::move(message)) {}
  explicit NetworkException(ErrorKind kind) : AppException(kind) {}
};

}  // namespace data
