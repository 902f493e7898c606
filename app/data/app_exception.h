#pragma once
// The errors of data and sign-in operations. Each has a kind, which code
// tells errors apart by, and the kind's arguments; its message is the words
// for the kind in the interface language, made when the exception is made,
// and is what the user reads. A NetworkException means the server could not
// be reached (or said it is temporarily unavailable); it never carries a
// status. Code that tells them apart tests for NetworkException first.

#include "l10n/l10n.h"

#include <QByteArray>
#include <QString>

#include <exception>
#include <optional>

namespace data {

enum class ErrorKind {
  // Words given by whoever made the error (the service's own message, a
  // caller's text): the argument "text".
  Text,
  // The service refused a change because another device changed the record
  // after the change was based on it.
  ChangedElsewhere,
  // A queued change was given up: "error" is why, in words.
  ChangeNotSaved,
  // Someone else took the user out of a project: "name" is the project's.
  RemovedFromProject,
  // The service's sync answer could not be read.
  UnreadableAnswer,
};

// The words for a kind with its arguments, in the interface language.
QString errorText(ErrorKind kind, const l10n::TrArgs& arguments = {});

class AppException : public std::exception {
 public:
  explicit AppException(QString message, std::optional<int> status = std::nullopt);
  explicit AppException(ErrorKind kind, l10n::TrArgs arguments = {},
                        std::optional<int> status = std::nullopt);

  ErrorKind kind() const { return kind_; }
  const l10n::TrArgs& arguments() const { return arguments_; }
  const QString& message() const { return message_; }
  std::optional<int> status() const { return status_; }
  // The text form is the message alone, so nothing is prepended on screen.
  QString toString() const { return message_; }
  const char* what() const noexcept override { return utf8_.constData(); }

 private:
  ErrorKind kind_ = ErrorKind::Text;
  l10n::TrArgs arguments_;
  QString message_;
  std::optional<int> status_;
  QByteArray utf8_;
};

class NetworkException : public AppException {
 public:
  explicit NetworkException(QString message) : AppException(std::move(message)) {}
};

}  // namespace data
