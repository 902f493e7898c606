#pragma once
// One running program per user and data folder on Linux, and the links a
// later start hands to it. Which start is the program is decided by a lock
// (flock) on a file in the program's own data folder, never by the socket:
// the start that holds it is the program, for as long as it runs (the system
// lets go of it when the program ends, however it ends). A later start on the
// same data does not get the lock and never writes the data: it connects to
// the running program's socket and, with a link as its first argument, sends
// that link (one line), else the wish to see the window, waits for the
// acknowledgement and ends; when it cannot hand over, it ends all the same
// (Role::failed) with a line in the log.
//
// The socket is the user's alone: it lives in XDG_RUNTIME_DIR, else in a
// folder of our own in the user's cache folder (never a shared one); either
// folder is checked (no link, the user's own, closed to others) and one that
// fails is not used. Where neither gives a path that fits a socket's address
// (a long home folder), the address is an abstract one, which names no file;
// anyone may take such a name, so both ends refuse a peer that runs as
// another user, and a later start sends nothing to one. A line is at most
// DEEP_LINKS_MAX_LENGTH characters in link form (the check the Windows plugin
// makes); anything else is dropped unanswered. What a link means is the
// sign-in service's business, as with every other source.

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
    running,     // this start holds the data: it is the program
    handedOver,  // another program holds the data and took the link (or raised its window)
    failed,      // this start does not hold the data and could not hand over
  };
  static constexpr int answerTimeoutMs = 5000;

  // The socket of this user for a program name ("daybern", "daybern-demo"):
  // a path, or "@" and an abstract address where no checked folder gives a
  // path short enough.
  static QString socketName(const QString& program);
  // The folder at path, made 0700 when missing; empty (and a line in the log)
  // when it is a link, no folder, another user's, or open to others.
  static QString privateFolder(const QString& path);
  // Whether the program at the other end of a connected socket runs as this user.
  static bool peerIsThisUser(const QLocalSocket& socket);

  // arguments: the program's own (the first is the program's path); lockPath:
  // a file in the data folder the program writes (made when missing).
  LocalDeepLinkSource(QStringList arguments, QString socketName, QString lockPath,
                      QObject* parent = nullptr);
  ~LocalDeepLinkSource() override;

  // Takes the data's lock and listens, or hands over to the program that
  // holds it. Blocks for at most about answerTimeoutMs; run before the event
  // loop.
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
  bool lockData();
  bool listen();
  // Connects to the running program, which may still be on its way to
  // listening; false when it does not answer in time.
  bool connectTo(QLocalSocket& socket) const;
  Role handOver(QLocalSocket& socket);
  void accept();
  void read(QLocalSocket* socket);

  QStringList arguments_;
  QString name_;
  QString lockPath_;
  int lock_ = -1;  // the open lock file while this start holds the data
  QLocalServer* server_ = nullptr;
  EventStreamController<QString> links_;
  EventStreamController<bool> raise_;
};

}  // namespace platform
