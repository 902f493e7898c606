#include "platform/local_deep_links.h"

#include "deep_links_link_form.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace platform {

namespace {

// The running program's answer to a line it took.
const QByteArray kAcknowledged = QByteArrayLiteral("ok\n");
// A line without a link: raise the window.
const QByteArray kRaise = QByteArrayLiteral("\n");
// The longest path a socket's address holds (with its final zero byte).
constexpr qsizetype kMaxSocketPath = sizeof(sockaddr_un::sun_path) - 1;

bool isAbstract(const QString& name) { return name.startsWith(QLatin1Char('@')); }

// The name as Qt takes it: an abstract address without its "@".
QString serverName(const QString& name) { return isAbstract(name) ? name.mid(1) : name; }

// Whether the folder is the user's alone: a folder, not a link, the user's
// own, closed to others. `what` names it in the log.
bool isPrivateFolder(const QByteArray& native, const char* what) {
  struct stat info {};
  if (::lstat(native.constData(), &info) != 0 || !S_ISDIR(info.st_mode)) {
    qWarning("links: %s is a link or no folder", what);
    return false;
  }
  if (info.st_uid != ::geteuid()) {
    qWarning("links: %s belongs to another user", what);
    return false;
  }
  if ((info.st_mode & 0077) != 0) {
    // Ours, but others might have put something in it meanwhile.
    qWarning("links: %s is open to others", what);
    return false;
  }
  return true;
}

// The folder of the socket: the runtime folder when it is the user's alone,
// else a folder of our own in the cache folder; empty when neither is.
QString socketFolder() {
  QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
  // "dir/" would look through a link where "dir" does not.
  while (runtime.size() > 1 && runtime.endsWith(QLatin1Char('/'))) runtime.chop(1);
  if (!runtime.isEmpty()) {
    if (QDir::isAbsolutePath(runtime) &&
        isPrivateFolder(QFile::encodeName(runtime), "the runtime folder (XDG_RUNTIME_DIR)")) {
      return runtime;
    }
  }
  // Never in a shared folder such as the temporary one: another user could
  // make a folder of our name there first. The user's own cache folder is
  // theirs alone; the user id in the name keeps apart the users that share a
  // home (sudo keeps HOME).
  const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
  if (cache.isEmpty() || !QDir().mkpath(cache)) {
    qWarning("links: no cache folder for the program's socket");
    return {};
  }
  return LocalDeepLinkSource::privateFolder(
      QDir(cache).filePath(QStringLiteral("daybern-") + QString::number(::geteuid())));
}

void setAbstract(QLocalSocket& socket, const QString& name) {
  if (isAbstract(name)) socket.setSocketOptions(QLocalSocket::AbstractNamespaceOption);
}

}  // namespace

QString LocalDeepLinkSource::socketName(const QString& program) {
  const QString folder = socketFolder();
  if (!folder.isEmpty()) {
    const QString path = folder + QLatin1Char('/') + program + QStringLiteral(".links");
    if (QFile::encodeName(path).size() <= kMaxSocketPath) return path;
    qWarning("links: the socket's path is too long for an address; an abstract one is used");
  }
  // An abstract address names no file, so it fits whatever the folders are.
  // The folder's digest keeps apart the programs of one user with two homes.
  QString name = QLatin1Char('@') + program + QLatin1Char('-') + QString::number(::geteuid());
  if (!folder.isEmpty()) {
    const QByteArray digest =
        QCryptographicHash::hash(QFile::encodeName(folder), QCryptographicHash::Sha256).toHex();
    name += QLatin1Char('-') + QString::fromLatin1(digest.left(16));
  }
  return name;
}

QString LocalDeepLinkSource::privateFolder(const QString& path) {
  const QByteArray native = QFile::encodeName(path);
  if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST) {
    qWarning("links: the private folder for the program's socket cannot be made");
    return {};
  }
  if (!isPrivateFolder(native, "the private folder for the program's socket")) return {};
  return path;
}

bool LocalDeepLinkSource::peerIsThisUser(const QLocalSocket& socket) {
  struct ucred peer {};
  socklen_t size = sizeof(peer);
  const auto fd = static_cast<int>(socket.socketDescriptor());
  if (fd < 0 || ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0) return false;
  return peer.uid == ::geteuid();
}

LocalDeepLinkSource::LocalDeepLinkSource(QStringList arguments, QString socketName,
                                         QString lockPath, QObject* parent)
    : QObject(parent),
      arguments_(std::move(arguments)),
      name_(std::move(socketName)),
      lockPath_(std::move(lockPath)) {}

LocalDeepLinkSource::~LocalDeepLinkSource() {
  if (server_) server_->close();
  if (lock_ >= 0) ::close(lock_);
}

std::optional<QString> LocalDeepLinkSource::linkOf(const QStringList& arguments) {
  if (arguments.size() < 2) return std::nullopt;
  const QByteArray first = arguments[1].toUtf8();
  if (!acceptable(first)) return std::nullopt;
  return arguments[1];
}

bool LocalDeepLinkSource::acceptable(const QByteArray& line) {
  if (line.isEmpty() || QString::fromUtf8(line).size() > DEEP_LINKS_MAX_LENGTH) return false;
  if (line.contains('\0')) return false;
  return deep_links_is_link(line.constData());
}

LocalDeepLinkSource::Role LocalDeepLinkSource::start() {
  if (lockData()) {
    // This start holds the data: it is the program, whatever becomes of its
    // socket.
    if (!listen()) {
      qWarning("links: no socket to listen on; later starts cannot hand their links over");
    }
    return Role::running;
  }
  QLocalSocket socket;
  if (connectTo(socket)) return handOver(socket);
  qWarning("links: another program has this data and does not answer");
  return Role::failed;
}

bool LocalDeepLinkSource::lockData() {
  if (lockPath_.isEmpty()) return false;
  // Opened by this process alone: a program it starts does not keep the lock.
  const int fd = ::open(QFile::encodeName(lockPath_).constData(),
                        O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    qWarning("links: the data folder's lock cannot be opened: %s", std::strerror(errno));
    return false;
  }
  int result = 0;
  do {
    result = ::flock(fd, LOCK_EX | LOCK_NB);
  } while (result != 0 && errno == EINTR);
  if (result != 0) {
    const int error = errno;
    ::close(fd);
    if (error != EWOULDBLOCK)
      qWarning("links: the data folder cannot be locked: %s", std::strerror(error));
    return false;
  }
  lock_ = fd;
  return true;
}

bool LocalDeepLinkSource::listen() {
  if (name_.isEmpty()) return false;
  const QString name = serverName(name_);
  server_ = new QLocalServer(this);
  server_->setSocketOptions(isAbstract(name_) ? QLocalServer::AbstractNamespaceOption
                                              : QLocalServer::UserAccessOption);
  if (!server_->listen(name)) {
    // The name is taken: by a socket file a run that ended left, which goes,
    // or by a program that listens on it (another user's, or one of ours on
    // other data), which keeps it.
    QLocalSocket probe;
    setAbstract(probe, name_);
    probe.connectToServer(name);
    const bool answered = probe.waitForConnected(answerTimeoutMs);
    probe.abort();
    const bool taken = !answered && !isAbstract(name_) && QLocalServer::removeServer(name) &&
                       server_->listen(name);
    if (!taken) {
      delete server_;
      server_ = nullptr;
      return false;
    }
  }
  connect(server_, &QLocalServer::newConnection, this, &LocalDeepLinkSource::accept);
  return true;
}

bool LocalDeepLinkSource::connectTo(QLocalSocket& socket) const {
  if (name_.isEmpty()) return false;
  setAbstract(socket, name_);
  // The program that holds the data may not be listening yet: it takes the
  // lock first.
  const QDeadlineTimer deadline(answerTimeoutMs);
  for (;;) {
    socket.connectToServer(serverName(name_));
    if (socket.waitForConnected(static_cast<int>(deadline.remainingTime()))) return true;
    socket.abort();
    if (deadline.hasExpired()) return false;
    QThread::msleep(50);
  }
}

LocalDeepLinkSource::Role LocalDeepLinkSource::handOver(QLocalSocket& socket) {
  if (!peerIsThisUser(socket)) {
    // Never a link to someone else: it may carry a login code.
    qWarning("links: the program's socket is held by another user; nothing is sent to it");
    return Role::failed;
  }
  const std::optional<QString> link = linkOf(arguments_);
  socket.write(link ? link->toUtf8() + '\n' : kRaise);
  if (!socket.waitForBytesWritten(answerTimeoutMs)) return Role::failed;
  QByteArray answer;
  while (!answer.contains('\n')) {
    if (!socket.waitForReadyRead(answerTimeoutMs)) return Role::failed;
    answer += socket.readAll();
    if (answer.size() > kAcknowledged.size()) break;
  }
  return answer == kAcknowledged ? Role::handedOver : Role::failed;
}

void LocalDeepLinkSource::accept() {
  while (QLocalSocket* socket = server_->nextPendingConnection()) {
    socket->setParent(this);
    // An abstract address is open to every user: only this one's starts talk.
    if (!peerIsThisUser(*socket)) {
      qWarning("links: a connection of another user was refused");
      socket->abort();
      socket->deleteLater();
      continue;
    }
    // One line, a bounded one; a silent peer is dropped after a while.
    socket->setReadBufferSize(DEEP_LINKS_MAX_LENGTH * 4 + 2);
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] { read(socket); });
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    QTimer::singleShot(answerTimeoutMs, socket, [socket] { socket->abort(); });
    if (socket->bytesAvailable() > 0) read(socket);
  }
}
void LocalDeepLinkSource::read(QLocalSocket* socket) {
  if (!socket->canReadLine()) {
    // A line longer than any link this program takes is not waited for.
    if (socket->bytesAvailable() > DEEP_LINKS_MAX_LENGTH * 4 + 1) {
      qWarning("links: a line too long was dropped");
      socket->abort();
    }
    return;
  }
  QByteArray line = socket->readLine(DEEP_LINKS_MAX_LENGTH * 4 + 2);
  line.chop(1);  // the newline
  if (line.isEmpty()) {
    socket->write(kAcknowledged);
    socket->flush();
    socket->disconnectFromServer();
    raise_.add(true);
    return;
  }
  if (!acceptable(line)) {
    qWarning("links: a line that is no link was dropped");
    socket->abort();
    return;
  }
  socket->write(kAcknowledged);
  socket->flush();
  socket->disconnectFromServer();
  links_.add(QString::fromUtf8(line));
  // The user followed the link to this program (a sign-in return, a task):
  // its window comes forward as for a start without one.
  raise_.add(true);
}

QCoro::Task<std::optional<QString>> LocalDeepLinkSource::initialLink() {
  co_return linkOf(arguments_);
}

}  // namespace platform
