#pragma once
// The errors of data and sign-in operations. The message is already in the
// interface language when the exception is made; it is what the user reads.
// A NetworkException means the server could not be reached (or said it is
// temporarily unavailable); it never carries a status. Code that tells them
// apart tests for NetworkException first.

#include <QByteArray>
#include <QString>

#include <exception>
#include <optional>

namespace data {

class AppException : public std::exception {
 public:
  explicit AppException(QString message, std::optional<int> status = std::nullopt);

  const QString& message() const { return message_; }
  std::optional<int> status() const { return status_; }
  // The text form is the message alone, so nothing is prepended on screen.
  QString toString() const { return message_; }
  const char* what() const noexcept override { return utf8_.constData(); }

 private:
  QString message_;
  std::optional<int> status_;
  QByteArray utf8_;
};

class NetworkException : public AppException {
 public:
  explicit NetworkException(QString message) : AppException(std::move(message)) {}
};

}  // namespace data
