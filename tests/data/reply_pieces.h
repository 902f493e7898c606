#pragma once
// How many pieces of its body the one answer a client is waiting for has
// brought so far: a test that trickles an answer waits for each piece before
// it moves virtual time on, so the client has seen it when the time passes.

#include <QNetworkReply>
#include <QObject>

namespace testing_support {

class ReplyPieces {
 public:
  // False when the client waits for no answer, or for more than one.
  bool watch(const QObject& client) {
    const auto replies = client.findChildren<QNetworkReply*>();
    if (replies.size() != 1) return false;
    QObject::connect(replies.front(), &QNetworkReply::readyRead, &context_, [this] { ++count; });
    return true;
  }
  int count = 0;

 private:
  QObject context_;  // the connection ends with this object
};

}  // namespace testing_support
