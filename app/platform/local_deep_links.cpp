#include "platform/local_deep_links.h"

#include "deep_links_link_form.h"

#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QStandardPaths>
#include <QTimer>

#include <cerrno>

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// The running program's answer to a line it took.
const QByteArray kAcknowledged = QByteArrayLiteral("ok\n");
// A line without a link: raise the window.
const QByteArray kRaise = QByteArrayLiteral("\n");

}  // namespace

QString LocalDeepLinkSource::socketName(const QString& program) {
  const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
  if (!runtime.isEmpty() && QDir(runtime).exists()) {
    return QDir(runtime).filePath(program + QStringLiteral(".links"));
  }
  // Never in a shared folder such as the temporary one: another user could
  // make a folder of our name there first, and this program would then run
  // alone beside the one already running (two writers of one outbox). The
  // user's own cache folder is theirs alone; the user id in the name keeps
  // apart the users that share a home (sudo keeps HOME).
  const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
  if (cache.isEmpty() || !QDir().mkpath(cache)) {
    qWarning("links: no cache folder for the program's socket");
    return {};
  }
  const QString folder = privateFolder(
      QDir(cache).filePath(QStringLiteral("daybern-") + QString::number(::geteuid())));
  if (folder.isEmpty()) return {};
  return folder + QLatin1Char('/') + program + QStringLiteral(".links");
}

QString LocalDeepLinkSource::privateFolder(const QString& path) {
  const QByteArray native = QFile::encodeName(path);
  if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST) {
    qWarning("links: the private folder for the program's socket cannot be made");
    return {};
  }
  struct stat info {};
  if (::lstat(native.constData(), &info) != 0 || !S_ISDIR(info.st_mode)) {
    qWarning("links: the private folder for the program's socket is a link or no folder");
    return {};
  }
  if (info.st_uid != ::geteuid()) {
    qWarning("links: the private folder for the program's socket belongs to another user");
    return {};
  }
  if ((info.st_mode & 0077) != 0) {
    // Ours, but others might have put something in it meanwhile.
    qWarning("links: the private folder for the program's socket is open to others");
    return {};
  }
  return path;
}

bool LocalDeepLinkSource::peerIsThisUser(const QLocalSocket& socket) {
  struct ucred peer {};
  socklen_t size = sizeof(peer);
  const auto fd = static_cast<int>(socket.socketDescriptor());
  if (fd < 0 || ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0) return false;
  return peer.uid == ::geteuid();
}

LocalDeepLinkSource::LocalDeepLinkSource(QStringList arguments, QString socketName, QObject* parent)
    : QObject(parent), arguments_(std::move(arguments)), name_(std::move(socketName)) {}

LocalDeepLinkSource::~LocalDeepLinkSource() {
  if (server_) server_->close();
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
  if (name_.isEmpty()) {
    qWarning("links: no safe place for the program's socket; this start runs alone");
    return Role::running;
  }
  QLocalSocket socket;
  socket.connectToServer(name_);
  if (socket.waitForConnected(answerTimeoutMs)) return handOver(socket);
  // Nobody listens: a socket left by a crashed run is removed first.
  if (listen()) return Role::running;
  // Another start won the race meanwhile: hand over to it.
  QLocalSocket again;
  again.connectToServer(name_);
  if (again.waitForConnected(answerTimeoutMs)) return handOver(again);
  qWarning("links: could not listen on the program's socket");
  return Role::running;
}

bool LocalDeepLinkSource::listen() {
  server_ = new QLocalServer(this);
  server_->setSocketOptions(QLocalServer::UserAccessOption);
  if (!server_->listen(name_)) {
    QLocalServer::removeServer(name_);
    if (!server_->listen(name_)) {
      delete server_;
      server_ = nullptr;
      return false;
    }
  }
  connect(server_, &QLocalServer::newConnection, this, &LocalDeepLinkSource::accept);
  return true;
}

LocalDeepLinkSource::Role LocalDeepLinkSource::handOver(QLocalSocket& socket) {
  if (!peerIsThisUser(socket)) {
    // Never a link to someone else: it may carry a login code.
    qWarning("links: the program's socket is held by another user; this start runs alone");
    return Role::running;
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
