#pragma once
// One running program per user on Linux, and the links a later start hands
// to it. The first start listens on a local socket and answers initialLink()
// from its own first argument. A later start connects: with a link as its
// first argument it sends that link (one line) and waits for the running
// program's acknowledgement; with or without one the running program
// raises its window. Either way it then ends, so two programs never write the
// same outbox and snapshot.
//
// The socket is the user's alone: it lives in XDG_RUNTIME_DIR (a folder only
// the user may enter), else in a folder of our own in the user's cache folder
// (never a shared one), made 0700 and checked (no link, the user's own, closed to others) before
// each use; and a later start sends nothing to a listener that runs as
// another user. A socket that fails these checks is never used: the program
// then runs alone, and says so in the log. A line is at
// most DEEP_LINKS_MAX_LENGTH characters in link form (the check the Windows
// plugin makes); anything else is dropped unanswered. What a link means is
// the sign-in service's business, as with every other source.

#include "platform/deep_links.h"
#include "platform/stream.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>

class QLocalServer;
class QLocalSocket;

namespace platform {

class LocalDeepLinkSource final : public QObject, public DeepLinkSource {
  Q_OBJECT

 public:
  enum class Role {
    running,     // this start listens: it is the program
    handedOver,  // another program runs and took the link (or raised its window)
    failed,      // another program runs and did not answer
  };
  static constexpr int answerTimeoutMs = 5000;

  // The socket of this user for a program name ("daybern", "daybern-demo");
  // empty when there is no safe folder for it.
  static QString socketName(const QString& program);
  // The folder at path, made 0700 when missing; empty (and a line in the log)
  // when it is a link, no folder, another user's, or open to others.
  static QString privateFolder(const QString& path);
  // Whether the program at the other end of a connected socket runs as this user.
  static bool peerIsThisUser(const QLocalSocket& socket);

  // arguments: the program's own (the first is the program's path).
  LocalDeepLinkSource(QStringList arguments, QString socketName, QObject* parent = nullptr);
  ~LocalDeepLinkSource() override;

  // Listens, or hands over to the program that does. Blocks for at most
  // answerTimeoutMs; run before the event loop.
  Role start();

  QCoro::Task<std::optional<QString>> initialLink() override;
  Stream<QString> links() const override { return links_.stream(); }
  // A later start, with a link taken or without one: the window comes to
  // the front.
  Stream<bool> raiseRequests() const { return raise_.stream(); }

  // The link of arguments (their first after the program), when it has link form.
  static std::optional<QString> linkOf(const QStringList& arguments);
  // Whether a received line is one this program takes.
  static bool acceptable(const QByteArray& line);

 private:
  bool listen();
  Role handOver(QLocalSocket& socket);
  void accept();
  void read(QLocalSocket* socket);

  QStringList arguments_;
  QString name_;
  QLocalServer* server_ = nullptr;
  EventStreamController<QString> links_;
  EventStreamController<bool> raise_;
};

}  // namespace platform
