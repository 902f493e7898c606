// One running program per data folder: the start that locks the data is the
// program; a later start hands its link over through the local socket and
// ends, and one that cannot hand over ends too; a socket left by a crashed
// run is taken over; lines that are no link of this program are dropped
// unanswered.
#include "platform/local_deep_links.h"

#include "deep_links_link_form.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <cstring>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using platform::LocalDeepLinkSource;

namespace {

const QString kLink = QStringLiteral("daybern://auth/return?login_error=test");

struct Running {
  Running(QString socket, QString lock, QStringList arguments = {"daybern"})
      : source(std::move(arguments), std::move(socket), std::move(lock)) {
    role = source.start();
    subscriptions.push_back(
        source.links().listen([this](const QString& link) { links.push_back(link); }));
    subscriptions.push_back(source.raiseRequests().listen([this](const bool&) { ++raised; }));
  }
  LocalDeepLinkSource source;
  LocalDeepLinkSource::Role role;
  std::vector<QString> links;
  int raised = 0;
  std::vector<platform::Subscription> subscriptions;
};

// Runs a later start to its end while this process answers it: 0 handed
// over, 1 ended without the data, 3 became the program.
int secondStart(const QString& socket, const QString& lock, const QStringList& arguments) {
  QProcess child;
  QEventLoop loop;
  QObject::connect(&child, &QProcess::finished, &loop, &QEventLoop::quit);
  QObject::connect(&child, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
  child.start(QStringLiteral(DAYBERN_LINK_CHILD), QStringList{socket, lock} + arguments);
  // A guard against a hang, not a measure of time.
  QTimer::singleShot(30000, &loop, &QEventLoop::quit);
  loop.exec();
  return child.state() == QProcess::NotRunning && child.exitStatus() == QProcess::NormalExit
             ? child.exitCode()
             : -1;
}

// A socket file nobody listens on, as a killed run leaves it.
void leaveStaleSocket(const QString& path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const QByteArray bytes = path.toLocal8Bit();
  ASSERT_LT(bytes.size(), static_cast<int>(sizeof(address.sun_path)));
  std::memcpy(address.sun_path, bytes.constData(), bytes.size());
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
  ::close(fd);
  ASSERT_TRUE(QFile::exists(path));
}

}  // namespace

TEST(LocalDeepLinksTest, ALaterStartHandsItsLinkOverAndEnds) {
  QTemporaryDir dir;
  const QString lock = dir.filePath("instance.lock");
  Running first(dir.filePath("links"), lock, {"daybern", "daybern://auth/return?code=1"});
  ASSERT_EQ(first.role, LocalDeepLinkSource::Role::running);
  EXPECT_EQ(QCoro::waitFor(first.source.initialLink()), "daybern://auth/return?code=1");

  // The link reaches the program, and its window comes forward.
  EXPECT_EQ(secondStart(dir.filePath("links"), lock, {kLink}), 0);
  EXPECT_EQ(first.links, std::vector<QString>{kLink});
  EXPECT_EQ(first.raised, 1);
  // Without a link (a file path is none) the running window comes forward too.
  EXPECT_EQ(secondStart(dir.filePath("links"), lock, {}), 0);
  EXPECT_EQ(secondStart(dir.filePath("links"), lock, {"/home/me/notes.txt"}), 0);
  EXPECT_EQ(first.raised, 3);
  EXPECT_EQ(first.links.size(), 1u);
}

// Which start is the program is the lock's decision, never the socket's: a
// start that cannot lock the data ends when it cannot hand over, and one on
// other data is a program of its own.
TEST(LocalDeepLinksTest, AStartThatCannotLockTheDataNeverRunsOnIt) {
  QTemporaryDir dir;
  const QString lock = dir.filePath("instance.lock");
  {
    Running first(QString(), lock);  // holds the data, takes no links
    ASSERT_EQ(first.role, LocalDeepLinkSource::Role::running);
    EXPECT_EQ(secondStart(QString(), lock, {kLink}), 1);
    EXPECT_EQ(secondStart(dir.filePath("links"), dir.filePath("other.lock"), {}), 3);
  }
  // The lock goes with the program that held it.
  EXPECT_EQ(secondStart(dir.filePath("links"), lock, {}), 3);
}

TEST(LocalDeepLinksTest, AStaleSocketIsTakenOver) {
  QTemporaryDir dir;
  const QString lock = dir.filePath("instance.lock");
  leaveStaleSocket(dir.filePath("links"));
  Running first(dir.filePath("links"), lock);
  ASSERT_EQ(first.role, LocalDeepLinkSource::Role::running);
  EXPECT_EQ(secondStart(dir.filePath("links"), lock, {kLink}), 0);
  EXPECT_EQ(first.links, std::vector<QString>{kLink});
}

TEST(LocalDeepLinksTest, LinesThatAreNoLinkAreDroppedUnanswered) {
  QTemporaryDir dir;
  Running first(dir.filePath("links"), dir.filePath("instance.lock"));
  const QByteArray longest =
      "daybern://auth/return?x=" + QByteArray(DEEP_LINKS_MAX_LENGTH - 24, 'a');
  struct Case {
    const char* name;
    QByteArray line;
    bool taken;
  };
  for (const Case& c : {Case{"oversized", longest + "a\n", false},
                        Case{"no end of line, oversized", QByteArray(40000, 'a'), false},
                        Case{"no link", "hello world\n", false},
                        Case{"control character", "daybern://x\x01y\n", false},
                        Case{"at the limit", longest + "\n", true}}) {
    SCOPED_TRACE(c.name);
    first.links.clear();
    QLocalSocket peer;
    peer.connectToServer(dir.filePath("links"));
    ASSERT_TRUE(peer.waitForConnected(5000));
    peer.write(c.line);
    QByteArray answer;
    QEventLoop loop;
    QObject::connect(&peer, &QLocalSocket::disconnected, &loop, &QEventLoop::quit);
    QObject::connect(&peer, &QLocalSocket::readyRead, &loop, [&] { answer += peer.readAll(); });
    QTimer::singleShot(30000, &loop, &QEventLoop::quit);
    if (peer.state() == QLocalSocket::ConnectedState) loop.exec();
    answer += peer.readAll();
    EXPECT_EQ(answer, c.taken ? QByteArray("ok\n") : QByteArray());
    EXPECT_EQ(first.links.size(), c.taken ? 1u : 0u);
  }
}

TEST(LocalDeepLinksTest, LinkOfTheArguments) {
  using Args = QStringList;
  EXPECT_EQ(LocalDeepLinkSource::linkOf(Args{"daybern", kLink}), kLink);
  EXPECT_EQ(LocalDeepLinkSource::linkOf(Args{"daybern"}), std::nullopt);
  EXPECT_EQ(LocalDeepLinkSource::linkOf(Args{"daybern", "C:\\x"}), std::nullopt);
  EXPECT_EQ(LocalDeepLinkSource::linkOf(Args{"daybern", "--help"}), std::nullopt);
  // The user's own folder: in the runtime folder when there is one.
  QTemporaryDir runtime;
  qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
  EXPECT_EQ(LocalDeepLinkSource::socketName("daybern"), runtime.filePath("daybern.links"));
}

namespace {

// Sets an environment variable for the life of the object.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const QByteArray* value) : name_(name), saved_(qgetenv(name)) {
    had_ = qEnvironmentVariableIsSet(name);
    if (value) {
      qputenv(name, *value);
    } else {
      qunsetenv(name);
    }
  }
  ~ScopedEnv() {
    if (had_) {
      qputenv(name_, saved_);
    } else {
      qunsetenv(name_);
    }
  }

 private:
  const char* name_;
  QByteArray saved_;
  bool had_ = false;
};

constexpr uid_t kNobody = 65534;

// A listener of another user at path (its folder must be open to that user);
// -1 when it cannot be made.
int listenAsNobody(const QString& path) {
  if (::seteuid(kNobody) != 0) return -1;
  const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const QByteArray bytes = QFile::encodeName(path);
  std::memcpy(address.sun_path, bytes.constData(), bytes.size());
  const bool listening =
      listener >= 0 &&
      ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
      ::listen(listener, 4) == 0;
  const bool back = ::seteuid(0) == 0;
  if (!listening || !back) {
    if (listener >= 0) ::close(listener);
    return -1;
  }
  return listener;
}

}  // namespace

// The runtime folder is checked like the cache folder: one another user
// owns (with that user's listener where the socket would be), or a link to
// such a folder, is not used, and a second start on the same data still
// hands its link over and ends.
TEST(LocalDeepLinksTest, ARuntimeFolderOfAnotherUserOrALinkLeavesTheGuardOn) {
  if (::geteuid() != 0)
    GTEST_SKIP() << "needs root to make a folder and a listener as another user";
  for (const bool linked : {false, true}) {
    SCOPED_TRACE(linked ? "a link to another user's folder" : "another user's folder");
    QTemporaryDir tmp;
    ASSERT_EQ(::chown(QFile::encodeName(tmp.path()).constData(), kNobody, kNobody), 0);
    const QString foreign = tmp.filePath("foreign");
    ASSERT_EQ(::mkdir(QFile::encodeName(foreign).constData(), 0700), 0);
    ASSERT_EQ(::chown(QFile::encodeName(foreign).constData(), kNobody, kNobody), 0);
    const int listener = listenAsNobody(foreign + "/daybern.links");
    ASSERT_GE(listener, 0);
    const QString runtime = linked ? tmp.filePath("runtime") : foreign;
    if (linked) {
      ASSERT_TRUE(QFile::link(foreign, runtime));
    }
    const QByteArray runtimeBytes = QFile::encodeName(runtime);
    const QByteArray cache = QFile::encodeName(tmp.filePath("home/.cache"));
    ScopedEnv runtimeFolder("XDG_RUNTIME_DIR", &runtimeBytes);
    ScopedEnv cacheHome("XDG_CACHE_HOME", &cache);

    const QString socket = LocalDeepLinkSource::socketName("daybern");
    EXPECT_TRUE(socket.startsWith(tmp.filePath("home/.cache/daybern-"))) << socket.toStdString();
    const QString lock = tmp.filePath("instance.lock");
    Running first(socket, lock);
    ASSERT_EQ(first.role, LocalDeepLinkSource::Role::running);
    EXPECT_EQ(secondStart(socket, lock, {kLink}), 0);
    EXPECT_EQ(first.links, std::vector<QString>{kLink});
    ::close(listener);
  }
}

// A socket's address holds 107 bytes: under a long home the socket's path
// would not fit, and an abstract address takes its place, which only this
// user's starts may talk to.
TEST(LocalDeepLinksTest, AHomeTooLongForASocketsAddressLeavesTheGuardOn) {
  QTemporaryDir tmp;
  const QString home = tmp.path() + '/' + QString(119 - tmp.path().size(), 'h');
  ASSERT_EQ(home.size(), 120);
  const QByteArray homeBytes = QFile::encodeName(home);
  ScopedEnv homeFolder("HOME", &homeBytes);
  ScopedEnv noRuntime("XDG_RUNTIME_DIR", nullptr);
  ScopedEnv noCache("XDG_CACHE_HOME", nullptr);

  const QString socket = LocalDeepLinkSource::socketName("daybern");
  EXPECT_TRUE(socket.startsWith('@')) << socket.toStdString();
  const QString lock = tmp.filePath("instance.lock");
  Running first(socket, lock);
  ASSERT_EQ(first.role, LocalDeepLinkSource::Role::running);
  EXPECT_EQ(secondStart(socket, lock, {kLink}), 0);
  EXPECT_EQ(first.links, std::vector<QString>{kLink});

  if (::geteuid() != 0) return;  // another user's connection needs root
  QLocalSocket peer;
  peer.setSocketOptions(QLocalSocket::AbstractNamespaceOption);
  ASSERT_EQ(::seteuid(kNobody), 0);
  peer.connectToServer(socket.mid(1));
  const bool connected = peer.waitForConnected(5000);
  ASSERT_EQ(::seteuid(0), 0);
  ASSERT_TRUE(connected);
  peer.write(kLink.toUtf8() + '\n');
  QEventLoop loop;
  QObject::connect(&peer, &QLocalSocket::disconnected, &loop, &QEventLoop::quit);
  QTimer::singleShot(30000, &loop, &QEventLoop::quit);
  if (peer.state() == QLocalSocket::ConnectedState) loop.exec();
  EXPECT_EQ(peer.readAll(), QByteArray());
  EXPECT_EQ(first.links, std::vector<QString>{kLink}) << "another user's link was taken";
}

TEST(LocalDeepLinksTest, WithoutARuntimeFolderTheSocketLivesInAFolderOfOurOwn) {
  QTemporaryDir tmp;
  const QByteArray shared = QFile::encodeName(tmp.filePath("shared"));
  const QByteArray cache = QFile::encodeName(tmp.filePath("home/.cache"));
  ASSERT_TRUE(QDir().mkpath(tmp.filePath("shared")));
  ScopedEnv noRuntime("XDG_RUNTIME_DIR", nullptr);
  ScopedEnv temporary("TMPDIR", &shared);
  ScopedEnv cacheHome("XDG_CACHE_HOME", &cache);
  // In the user's cache folder, made when missing; never in the shared one.
  const QString folder = tmp.filePath(QStringLiteral("home/.cache/daybern-%1").arg(::geteuid()));
  EXPECT_EQ(LocalDeepLinkSource::socketName("daybern"), folder + "/daybern.links");
  EXPECT_TRUE(QDir(tmp.filePath("shared")).isEmpty());
  struct stat info {};
  ASSERT_EQ(::lstat(QFile::encodeName(folder).constData(), &info), 0);
  EXPECT_TRUE(S_ISDIR(info.st_mode));
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  EXPECT_EQ(info.st_uid, ::geteuid());
  // Again: the same folder, checked again.
  EXPECT_EQ(LocalDeepLinkSource::socketName("daybern"), folder + "/daybern.links");

  // Made by someone else first: a link to a folder of theirs, or one open to
  // all. Neither is used: the address is an abstract one.
  const QString abstract = QStringLiteral("@daybern-%1").arg(::geteuid());
  ASSERT_TRUE(QDir(folder).removeRecursively());
  ASSERT_TRUE(QDir().mkpath(tmp.filePath("elsewhere")));
  ASSERT_TRUE(QFile::link(tmp.filePath("elsewhere"), folder));
  EXPECT_EQ(LocalDeepLinkSource::socketName("daybern"), abstract);
  ASSERT_TRUE(QFile::remove(folder));
  ASSERT_EQ(::mkdir(QFile::encodeName(folder).constData(), 0700), 0);
  ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0777), 0);
  EXPECT_EQ(LocalDeepLinkSource::socketName("daybern"), abstract);
  EXPECT_TRUE(QDir(tmp.filePath("elsewhere")).isEmpty());

  // Without a socket the program that holds the data runs, sending nothing anywhere.
  LocalDeepLinkSource alone({"daybern", kLink}, QString(), tmp.filePath("instance.lock"));
  EXPECT_EQ(alone.start(), LocalDeepLinkSource::Role::running);
}

TEST(LocalDeepLinksTest, AnotherUsersFolderInTheSharedTemporaryFolderLeavesTheGuardOn) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to make a folder as another user";
  QTemporaryDir tmp;
  const QByteArray shared = QFile::encodeName(tmp.filePath("shared"));
  const QByteArray cache = QFile::encodeName(tmp.filePath("home/.cache"));
  ASSERT_TRUE(QDir().mkpath(tmp.filePath("shared")));
  const QByteArray squatted = shared + "/daybern-" + QByteArray::number(::geteuid());
  ASSERT_EQ(::mkdir(squatted.constData(), 0700), 0);
  ASSERT_EQ(::chown(squatted.constData(), kNobody, kNobody), 0);
  ScopedEnv noRuntime("XDG_RUNTIME_DIR", nullptr);
  ScopedEnv temporary("TMPDIR", &shared);
  ScopedEnv cacheHome("XDG_CACHE_HOME", &cache);

  const QString socket = LocalDeepLinkSource::socketName("daybern");
  EXPECT_TRUE(socket.startsWith(tmp.filePath("home/.cache/") + "daybern-")) << socket.toStdString();
  Running first(socket, tmp.filePath("instance.lock"));
  ASSERT_EQ(first.role, LocalDeepLinkSource::Role::running);
  EXPECT_EQ(secondStart(socket, tmp.filePath("instance.lock"), {kLink}), 0);
  EXPECT_EQ(first.links, std::vector<QString>{kLink});
}

TEST(LocalDeepLinksTest, AFolderOrAListenerOfAnotherUserIsRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  QTemporaryDir tmp;
  const QString foreign = tmp.filePath("foreign");
  ASSERT_EQ(::mkdir(QFile::encodeName(foreign).constData(), 0700), 0);
  ASSERT_EQ(::chown(QFile::encodeName(foreign).constData(), kNobody, kNobody), 0);
  EXPECT_EQ(LocalDeepLinkSource::privateFolder(foreign), QString());

  // Another user listens on the socket's name first (its folder is open to it).
  ASSERT_EQ(::chown(QFile::encodeName(tmp.path()).constData(), kNobody, kNobody), 0);
  const QString path = tmp.filePath("links");
  ASSERT_EQ(::seteuid(kNobody), 0);
  const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const QByteArray bytes = QFile::encodeName(path);
  std::memcpy(address.sun_path, bytes.constData(), bytes.size());
  const bool listening =
      listener >= 0 &&
      ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
      ::listen(listener, 4) == 0;
  ASSERT_EQ(::seteuid(0), 0);
  ASSERT_TRUE(listening);

  {
    // The data is held by a program of this user; the start finds the other
    // user's listener where it looks for that program's.
    Running first(QString(), tmp.filePath("instance.lock"));
    ASSERT_EQ(first.role, LocalDeepLinkSource::Role::running);
    LocalDeepLinkSource second({"daybern", kLink}, path, tmp.filePath("instance.lock"));
    EXPECT_EQ(second.start(), LocalDeepLinkSource::Role::failed);
  }
  // It was connected to, and was sent nothing.
  const int peer = ::accept4(listener, nullptr, nullptr, SOCK_NONBLOCK);
  ASSERT_GE(peer, 0);
  char buffer[64];
  EXPECT_LE(::recv(peer, buffer, sizeof(buffer), MSG_DONTWAIT), 0);
  ::close(peer);
  ::close(listener);
}
