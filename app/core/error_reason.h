#pragma once
// What went wrong, as a kind and its arguments, without words: whoever shows
// it makes the words in the interface language of that moment
// (errorWords), so a reason kept for a while (the sync status, a refusal
// waiting for its screen) is shown in the language the user reads then. The
// layers below the screens keep reasons; they make no words of their own.

#include "l10n/l10n.h"

#include <QByteArray>
#include <QLatin1String>
#include <QString>

#include <exception>

namespace core {

enum class ErrorKind {
  // Words given by whoever made the error (a caller's own text): "text".
  Text,
  // The service refused with a message of its own: "text", as it sent it.
  ServerMessage,
  // The service refused without a message: "code", the status.
  ServerStatus,
  // The server could not be reached.
  NoConnection,
  // The server took too long to answer.
  TimedOut,
  // The server said it is temporarily unavailable.
  Unavailable,
  // The server's answer was larger than the client takes.
  AnswerTooLarge,
  // A file upload never reached the storage.
  StorageUnreachable,
  // The storage refused a file: "code", its status.
  StorageRefused,
  // The service refused a change because another device changed the record
  // after the change was based on it.
  ChangedElsewhere,
  // The service's sync answer could not be read.
  UnreadableAnswer,
  // A record the service answered with could not be read.
  UnreadableRecord,
  // The service answered with a link the client does not open.
  BadLink,
};

struct ErrorReason {
  ErrorKind kind = ErrorKind::Text;
  l10n::TrArgs arguments;

  // The argument of that key; empty when there is none.
  QString argument(QLatin1String key) const;

  friend bool operator==(const ErrorReason& a, const ErrorReason& b);
};

size_t qHash(const ErrorReason& reason, size_t seed = 0) noexcept;

// Words given as they are.
ErrorReason textReason(QString text);

// The words for a reason, in the interface language of now.
QString errorWords(const ErrorReason& reason);

// An error that carries its reason. Its what() is the words in the language
// of the moment it is first asked, for console lines; a screen makes its
// words from reason().
class ReasonedError : public std::exception {
 public:
  explicit ReasonedError(ErrorReason reason) : reason_(std::move(reason)) {}

  const ErrorReason& reason() const { return reason_; }
  const char* what() const noexcept override;

 private:
  ErrorReason reason_;
  mutable QByteArray utf8_;
};

}  // namespace core
