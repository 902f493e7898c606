/*
 * Exercises file storage, preferences and secrets by looking at what ends up on disk, on the
 * console and in a scripted keychain. The file tests call the atomic write functions directly. The
 * preferences tests then go through a store built on the same files, where changes wait for an
 * event loop turn, a flush or the store's destruction. Scoped helpers switch on a simulated crash
 * or capture console lines, and switch back when their block ends, so the braces inside a test
 * decide what is under way at each check. The secret tests depend on whether a secret service runs
 * on the session bus, except those using the in-memory store or a fake backend.
 */
#include "platform/atomic_file.h"
#include "platform/json_preferences_store.h"
#include "platform/keychain_secret_store.h"
#include "platform/memory_preferences_store.h"
#include "platform/memory_secret_store.h"
#include "support/log_capture.h"
#include "support/printers.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <vector>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sys/stat.h>

using namespace platform;

namespace {

// A file that cannot be opened gives a marker instead of empty bytes, so a comparison tells a
// missing file from an empty one.
QByteArray readAll(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return "<missing>";
  return file.readAll();
}

// A failed assertion here returns from this helper alone; the calling test is marked failed but
// carries on. The bytes are flushed when the local QFile closes at the end.
void writeRaw(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  file.write(bytes);
}

// Collects console lines for the life of the object.
class ConsoleCapture {
 public:
  ConsoleCapture() {
    // The list is shared by all captures, so each one starts by dropping what an earlier one
    // collected.
    lines().clear();
    previous_ = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext& context, const QString& message) {
          // Messages from other sources, such as Qt itself, are dropped here, so the exact line
          // counts in the tests are not upset by them.
          if (testing_support::isOwnMessage(context)) lines().append(message);
        });
  }
  ~ConsoleCapture() { qInstallMessageHandler(previous_); }
  // The handler is a plain function pointer and its lambda can capture nothing, so the lines live
  // in a static that it can reach without an object.
  static QStringList& lines() {
    static QStringList all;
    return all;
  }

 private:
  QtMessageHandler previous_;
};

// Keeps the simulated crash on for one block. The destructor switches it off even when an
// assertion leaves the test early, so later writes are not affected.
struct CrashBeforeRename {
  CrashBeforeRename() { detail::simulateCrashBeforeRename(true); }
  ~CrashBeforeRename() { detail::simulateCrashBeforeRename(false); }
};

}  // namespace

TEST(AtomicFile, ReplacesTheFileAndCreatesTheFolder) {
  QTemporaryDir dir;
  const QString path = dir.filePath("a/b/data.json");
  ASSERT_TRUE(writeFileAtomically(path, "one"));
  ASSERT_TRUE(writeFileAtomically(path, "two"));
  EXPECT_EQ(readAll(path), "two");
  EXPECT_FALSE(QFile::exists(path + ".tmp"));

  QString error;
  // The first write made "a" as a parent folder, so the final name is already taken by something a
  // file cannot replace.
  EXPECT_FALSE(writeFileAtomically(dir.filePath("a"), "x", &error));  // a folder is in the way
  EXPECT_FALSE(error.isEmpty());
}

// A killed write leaves its complete temporary file under a name of the
// writer's own form, which the next start can tell from the user's files.
TEST(AtomicFile, ACrashBeforeTheRenameLeavesThePreviousFileAndAMarkedTemporary) {
  QTemporaryDir dir;
  const QString path = dir.filePath("outbox.json");
  ASSERT_TRUE(writeFileAtomically(path, "previous"));
  {
    CrashBeforeRename crash;
    EXPECT_FALSE(writeFileAtomically(path, "half-done"));
  }
  EXPECT_EQ(readAll(path), "previous");
  const QStringList left = QDir(dir.path()).entryList({"outbox.json.part-*"}, QDir::Files);
  ASSERT_EQ(left.size(), 1) << left.join(' ').toStdString();
  // Six characters follow the fixed part; the cleanup of leftovers recognises that length.
  EXPECT_EQ(left.front().size(), QString("outbox.json.part-").size() + 6);
  EXPECT_EQ(readAll(dir.filePath(left.front())), "half-done");
  ASSERT_TRUE(writeFileAtomically(path, "next"));
  EXPECT_EQ(readAll(path), "next");
  // A count of one shows two things: the successful write above did not clear the old leftover,
  // and it left no temporary of its own.
  EXPECT_EQ(removeLeftoverTemporaries(path), 1);
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"outbox.json"});
}

// A chosen file (an export) keeps the mode of the file it replaces, or gets
// the umask's; the program's own files are always 0600.
TEST(AtomicFile, AReplacementKeepsTheReplacedFilesModeOrTakesTheUmasks) {
  // umask() sets the new mask and returns the old one, which the struct holds and puts back at the
  // end of the test. The mask belongs to the whole process, so leaving it changed would alter the
  // modes seen by later tests.
  struct UmaskScope {
    mode_t old;
    ~UmaskScope() { ::umask(old); }
  } usual{::umask(022)};
  QTemporaryDir dir;
  const auto modeOf = [&](const char* name) {
    // Zeroed first, so a file that stat() cannot find reads as mode 0 and fails the comparison.
    struct stat info {};
    ::stat(QFile::encodeName(dir.filePath(name)).constData(), &info);
    // Drops the file type bits and keeps the permissions with setuid, setgid and sticky.
    return info.st_mode & 07777;
  };
  ASSERT_TRUE(writeFileAtomically(dir.filePath("new.md"), "x", nullptr, FileAccess::asUsual));
  // 0666 with the mask 022 taken away gives 0644.
  EXPECT_EQ(modeOf("new.md"), 0644u);
  writeRaw(dir.filePath("shared.md"), "old");
  // chmod() ignores the umask, so 0664 is set as written. The mask 022 would have removed the
  // group's write bit, so finding 0664 after the write proves that the mode came from the replaced
  // file.
  ASSERT_EQ(::chmod(QFile::encodeName(dir.filePath("shared.md")).constData(), 0664), 0);
  ASSERT_TRUE(writeFileAtomically(dir.filePath("shared.md"), "x", nullptr, FileAccess::asUsual));
  EXPECT_EQ(modeOf("shared.md"), 0664u);
  // Without asUsual the file is treated as the program's own, and the 0664 it had is not carried
  // over.
  ASSERT_TRUE(writeFileAtomically(dir.filePath("shared.md"), "x"));
  EXPECT_EQ(modeOf("shared.md"), 0600u);
}

TEST(AtomicFile, WritesThroughALinkAndLeavesTheUsersOtherFilesAlone) {
  QTemporaryDir dir;
  // The user's chosen name is a link to a file elsewhere, and a file of the
  // user's happens to be named like a temporary one.
  ASSERT_TRUE(QDir().mkpath(dir.filePath("real")));
  const QString target = dir.filePath("real/notes.md");
  writeRaw(target, "old");
  const QString link = dir.filePath("notes.md");
  ASSERT_TRUE(QFile::link(target, link));
  writeRaw(link + ".tmp", "the user's own");
  ASSERT_TRUE(writeFileAtomically(link, "new", nullptr, FileAccess::asUsual));
  // Renaming onto the link's own name would have replaced the link with a plain file and left the
  // target with its old text.
  EXPECT_TRUE(QFileInfo(link).isSymLink());
  EXPECT_EQ(readAll(target), "new");
  EXPECT_EQ(readAll(link + ".tmp"), "the user's own");
  EXPECT_EQ(QDir(dir.filePath("real")).entryList(QDir::Files), QStringList{"notes.md"});
  // QDir::System also lists links that point nowhere, so a broken link left behind would show up
  // here too.
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::System),
            (QStringList{"notes.md", "notes.md.tmp"}));
}

TEST(AtomicFile, TheProgramsDataIsTheUsersAlone) {
  QTemporaryDir dir;
  // Everything that is not the owner's. Masking with this and comparing with the empty set checks
  // the group's and others' bits without fixing the owner's.
  const auto others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                      QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
  const QString path = dir.filePath("a/b/data.json");
  ASSERT_TRUE(writeFileAtomically(path, "one"));
  EXPECT_EQ(QFileInfo(path).permissions() & others, QFileDevice::Permissions());
  // Both folders were created on the way to the file, so both have to be private, not just the
  // innermost one.
  EXPECT_EQ(QFileInfo(dir.filePath("a")).permissions() & others, QFileDevice::Permissions());
  EXPECT_EQ(QFileInfo(dir.filePath("a/b")).permissions() & others, QFileDevice::Permissions());
  // A file left readable is made private when it is replaced.
  QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                  QFileDevice::ReadGroup | QFileDevice::ReadOther);
  ASSERT_TRUE(writeFileAtomically(path, "two"));
  EXPECT_EQ(QFileInfo(path).permissions() & others, QFileDevice::Permissions());
  // The log does not exist yet, so this checks the mode that appending gives to a file it creates.
  ASSERT_TRUE(appendToFile(dir.filePath("a/log"), "x"));
  EXPECT_EQ(QFileInfo(dir.filePath("a/log")).permissions() & others, QFileDevice::Permissions());

  // Tightening leaves links and what they point to alone.
  const QString outside = dir.filePath("outside.txt");
  writeRaw(outside, "x");
  QFile::setPermissions(outside,
                        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther);
  // The link lies inside the tightened folder and its target outside. chmod() follows links, so a
  // pass that did not skip them would take the read bit from the outside file.
  ASSERT_TRUE(QFile::link(outside, dir.filePath("a/link")));
  tightenPrivateFolder(dir.filePath("a"));
  EXPECT_TRUE(QFileInfo(outside).permissions() & QFileDevice::ReadOther);
}

// Tightening takes away what group and others may do, nothing of the owner's:
// a folder or file the user made read-only stays read-only.
TEST(AtomicFile, TighteningKeepsTheOwnersBits) {
  QTemporaryDir dir;
  const QString root = dir.filePath("data");
  ASSERT_TRUE(QDir().mkpath(root + "/kept"));
  ASSERT_TRUE(QDir().mkpath(root + "/open"));
  writeRaw(root + "/kept/prefs.json", "{}");
  writeRaw(root + "/open/snapshot.json", "{}");
  // Each "after" is "before" with the group's and others' bits cleared: 0444 & 0700 is 0400, and
  // 0750 & 0700 is 0700. Paths are relative to the root, and the empty one is the root itself.
  struct Case {
    const char* path;
    mode_t before;
    mode_t after;
  };
  // Children before their folders: a 0500 folder lets nobody change them.
  const Case cases[] = {
      {"kept/prefs.json", 0444, 0400},
      {"open/snapshot.json", 0666, 0600},
      {"kept", 0555, 0500},
      {"open", 0777, 0700},
      {"", 0750, 0700},
  };
  auto modeOf = [&](const char* path) {
    struct stat info {};
    ::stat(QFile::encodeName(root + "/" + path).constData(), &info);
    return info.st_mode & 07777;
  };
  for (const Case& c : cases) ::chmod(QFile::encodeName(root + "/" + c.path).constData(), c.before);
  // One call on the root has to reach the nested folders and the files in them.
  tightenPrivateFolder(root);
  for (const Case& c : cases) EXPECT_EQ(modeOf(c.path), c.after) << c.path;
  // The temporary folder's cleanup needs to get in again.
  ::chmod(QFile::encodeName(root + "/kept").constData(), 0700);
}

// The file store and the in-memory double keep the same contract.
template <typename Store>
class PreferencesContract : public testing::Test {
 protected:
  // Returns either store through the common interface, so the test body cannot depend on which one
  // it has. The file store may come back null when it cannot be opened, which is why callers
  // assert on the result first.
  std::unique_ptr<PreferencesStore> make() {
    if constexpr (std::is_same_v<Store, JsonPreferencesStore>) {
      return JsonPreferencesStore::open(dir_.filePath("prefs/preferences.json"));
    } else {
      return std::make_unique<MemoryPreferencesStore>();
    }
  }
  // googletest builds a new fixture for each test, so every run starts with an empty folder. The
  // store is a local of the test body and is destroyed before this folder is removed.
  QTemporaryDir dir_;
};
using StoreKinds = testing::Types<JsonPreferencesStore, MemoryPreferencesStore>;
TYPED_TEST_SUITE(PreferencesContract, StoreKinds);

TYPED_TEST(PreferencesContract, TypedValuesOpaqueKeysAndPrefixes) {
  // The base class depends on the type parameter, so its members are found only through this->.
  auto store = this->make();
  ASSERT_TRUE(store);
  store->setString("calendar.mode", "week");
  store->setStringList("settings.dirty", {"a", "b/c"});
  // 2^32 - 1 does not fit a signed 32-bit integer, so a store that narrowed the value would fail.
  // It is still far below 2^53, up to which a double holds whole numbers exactly.
  store->setInt("big", 4294967295LL);
  store->setBool("nickname.offered.u1", true);
  store->setString("chat.read/u1.p.x", "2026-01-01T00:00:00Z");  // "/" is just a character

  EXPECT_EQ(store->getString("calendar.mode"), QString("week"));
  EXPECT_EQ(store->getStringList("settings.dirty"), (QStringList{"a", "b/c"}));
  EXPECT_EQ(store->getInt("big"), 4294967295LL);
  EXPECT_EQ(store->getBool("nickname.offered.u1"), true);
  EXPECT_EQ(store->getString("chat.read/u1.p.x"), QString("2026-01-01T00:00:00Z"));
  // A value of another type reads as absent.
  EXPECT_EQ(store->getInt("calendar.mode"), std::nullopt);
  // No conversion happens in this direction either: a number is not handed out as text.
  EXPECT_EQ(store->getString("big"), std::nullopt);
  EXPECT_EQ(store->getBool("missing"), std::nullopt);

  auto keys = store->keys("chat.read/");
  EXPECT_EQ(keys, QStringList{"chat.read/u1.p.x"});
  EXPECT_EQ(store->keys().size(), 5);
  store->remove("calendar.mode");
  EXPECT_EQ(store->getString("calendar.mode"), std::nullopt);
  EXPECT_EQ(store->keys().size(), 4);
}

TEST(JsonPreferencesStore, EveryWriteReachesTheFile) {
  QTemporaryDir dir;
  const QString path = dir.filePath("preferences.json");
  {
    // Neither flush() nor the event loop runs in this block, so the values can reach the file only
    // when the store is destroyed at its end. The reopening below relies on that.
    auto store = JsonPreferencesStore::open(path);
    store->setString("calendar.mode", "day");
    store->setInt("calendar.days", 3);
  }
  auto reopened = JsonPreferencesStore::open(path);
  EXPECT_EQ(reopened->getString("calendar.mode"), QString("day"));
  EXPECT_EQ(reopened->getInt("calendar.days"), 3);
}

// A write killed between writing and renaming leaves "<name>.part-XXXXXX"
// beside the file; the next start removes exactly those, nothing the user put
// there. Names of Qt's form ("<name>.XXXXXX", what earlier versions left)
// stay: a user's copy such as "preferences.json.backup" has it too.
TEST(JsonPreferencesStore, OpeningRemovesTheTemporariesOfInterruptedWrites) {
  struct Name {
    const char* name;
    bool removed;
  };
  // The near misses each break one part of the form: "aB3xZ" has five characters, "aB3xZ9x" has
  // seven, "aB-xZ9" has six but one is a dash, and the last entry lacks the dot before "part".
  const Name names[] = {
      {"preferences.json.part-aB3xZ9", true},
      {"preferences.json.part-000000", true},
      {"preferences.json.k3Xy9Q", false},   // Qt's form, as earlier versions left
      {"preferences.json.backup", false},   // the user's copy
      {"preferences.json.corrupt", false},  // a kept copy, not a temporary
      {"preferences.json.part-aB3xZ", false},
      {"preferences.json.part-aB3xZ9x", false},
      {"preferences.json.part-aB-xZ9", false},
      {"preferences.json.partaB3xZ9", false},
      {"preferences.json.tmp", false},
      {"settings.json.part-aB3xZ9", false},  // beside another file
      {"preferences.jsonpart-aB3xZ9", false},
  };
  QTemporaryDir dir;
  const QString path = dir.filePath("preferences.json");
  ASSERT_TRUE(writeFileAtomically(path, R"({"k":"v"})"));
  {
    // Produces a leftover through the real write path, so the test also fails if the writer's
    // naming and the cleanup's pattern drift apart.
    CrashBeforeRename crash;  // the write of a killed process
    EXPECT_FALSE(writeFileAtomically(path, R"({"k":"w"})"));
  }
  const QStringList killed = QDir(dir.path()).entryList({"preferences.json.part-*"}, QDir::Files);
  // Counted before the made-up names are written, since some of them match the same pattern.
  EXPECT_EQ(killed.size(), 1);
  for (const Name& n : names) writeRaw(dir.filePath(n.name), "half");
  // "Folder" and "Linked" are six letters each, so these two names fit the pattern exactly. Only
  // their being a folder and a link keeps them from being removed.
  ASSERT_TRUE(QDir(dir.path()).mkdir("preferences.json.part-Folder"));
  ASSERT_TRUE(QFile::link(path, dir.filePath("preferences.json.part-Linked")));

  auto store = JsonPreferencesStore::open(path);
  ASSERT_TRUE(store);
  // The interrupted write held "w". Reading "v" shows that the leftover was deleted, not taken
  // over as newer data.
  EXPECT_EQ(store->getString("k"), QString("v"));
  for (const QString& name : killed)
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(name))) << name.toStdString();
  for (const Name& n : names)
    EXPECT_EQ(QFileInfo::exists(dir.filePath(n.name)), !n.removed) << n.name;
  EXPECT_TRUE(QFileInfo(dir.filePath("preferences.json.part-Folder")).isDir());
  EXPECT_TRUE(QFileInfo(dir.filePath("preferences.json.part-Linked")).isSymLink());
}

TEST(JsonPreferencesStore, ACrashDuringAWriteKeepsThePreviousState) {
  QTemporaryDir dir;
  const QString path = dir.filePath("preferences.json");
  auto store = JsonPreferencesStore::open(path);
  store->setString("k", "before");
  // Puts "before" on disk now; otherwise it would still be waiting and there would be no earlier
  // state for the crash to preserve.
  store->flush();
  {
    CrashBeforeRename crash;
    // Keeps the failed write's messages off the test output; the lines themselves are not checked.
    ConsoleCapture console;
    store->setString("k", "after");
    store->flush();
  }
  // Opened while the first store is still alive, so nothing its destructor does can influence what
  // is read here.
  auto reopened = JsonPreferencesStore::open(path);
  EXPECT_EQ(reopened->getString("k"), QString("before"));
}

TEST(JsonPreferencesStore, ChangesOfOneTurnReachTheFileTogetherOnALaterTurn) {
  QTemporaryDir dir;
  const QString path = dir.filePath("preferences.json");
  auto store = JsonPreferencesStore::open(path);
  store->setString("a", "1");
  store->setInt("b", 2);
  store->remove("a");
  EXPECT_EQ(store->getInt("b"), 2) << "reads see a change at once";
  EXPECT_FALSE(QFile::exists(path)) << "nothing is written inside the turn";
  // Runs the write that the changes above scheduled.
  QCoreApplication::processEvents();
  // One write carries the end state of the turn: "a" was set and removed before it, so it never
  // appears in the file.
  EXPECT_EQ(readAll(path), QByteArray(R"({"b":2})"));
  store->setInt("b", 3);
  // The event loop does not run after the last change, so the destructor has to write it.
  store.reset();
  EXPECT_EQ(readAll(path), QByteArray(R"({"b":3})")) << "the last change is written at the end";
}

TEST(JsonPreferencesStore, ACorruptOrUnreadableFileIsKeptAsideAndTheStoreStartsEmpty) {
  QTemporaryDir dir;
  const QString path = dir.filePath("preferences.json");
  // Three kinds of damage: JSON cut off in the middle, valid JSON whose top level is a list and
  // not an object, and bytes that are not JSON text at all.
  const QByteArray damaged[] = {QByteArray("{\"k\": \"trunc"), QByteArray("[1, 2]"),
                                QByteArray("\xff\xfe")};
  // The first kept copy has no number and the following ones count from 2, so an earlier copy is
  // not overwritten.
  const QString kept[] = {path + ".corrupt", path + ".corrupt.2", path + ".corrupt.3"};
  for (int i = 0; i < 3; ++i) {
    // From the second round on, this overwrites the good file that the previous round's store left
    // behind.
    writeRaw(path, damaged[i]);
    ConsoleCapture console;
    auto store = JsonPreferencesStore::open(path);
    ASSERT_TRUE(store);
    EXPECT_TRUE(store->keys().isEmpty());
    // The damaged file was moved, not copied, so the name is free for the store's next write.
    EXPECT_FALSE(QFile::exists(path));
    for (int j = 0; j <= i; ++j) EXPECT_EQ(readAll(kept[j]), damaged[j]) << "every copy is kept";
    // Must come before the file is opened again below; the capture is new in each round, so the
    // count covers this opening alone.
    ASSERT_EQ(ConsoleCapture::lines().size(), 1);
    EXPECT_TRUE(ConsoleCapture::lines().front().startsWith("Настройки: "));
    store->setBool("fresh", true);
    store->flush();
    // Having set a damaged file aside, the store still has to save normally, and a second store
    // must be able to read the result.
    EXPECT_EQ(JsonPreferencesStore::open(path)->getBool("fresh"), true);
  }

  // A file that cannot be opened at all (here a folder in its place; file
  // modes do not stop the tests' user) is kept like a damaged one.
  QFile::remove(path);
  // Makes a folder with the file's name. The child folder lets the check below see that the whole
  // folder was moved aside with its contents.
  ASSERT_TRUE(QDir().mkpath(path + "/inside"));
  ConsoleCapture console;
  auto store = JsonPreferencesStore::open(path);
  ASSERT_TRUE(store);
  ASSERT_EQ(ConsoleCapture::lines().size(), 1);
  EXPECT_TRUE(QFileInfo(path + ".corrupt.4/inside").isDir());
  store->setBool("fresh", true);
  store->flush();
  EXPECT_EQ(JsonPreferencesStore::open(path)->getBool("fresh"), true);
}

TEST(JsonPreferencesStore, AFolderThatCannotBeCreatedMeansNoStore) {
  QTemporaryDir dir;
  writeRaw(dir.filePath("file"), "x");
  ConsoleCapture console;
  // "file" is a regular file, so no folder can be made beneath it. The caller gets null and has to
  // handle having no store.
  EXPECT_EQ(JsonPreferencesStore::open(dir.filePath("file/sub/preferences.json")), nullptr);
}

TEST(SecretStore, MemoryDoubleReadsWritesRemoves) {
  MemorySecretStore store;
  EXPECT_EQ(store.read("daybern.session"), std::nullopt);
  store.write("daybern.session", "token");
  EXPECT_EQ(store.read("daybern.session"), QString("token"));
  store.remove("daybern.session");
  EXPECT_EQ(store.read("daybern.session"), std::nullopt);
}

namespace {

// interface() is checked before use because it can be null without a usable bus. A service that
// the bus could start but that is not running yet counts as absent, since only registered names
// are asked about.
bool secretServiceRunning() {
  auto bus = QDBusConnection::sessionBus();
  return bus.isConnected() && bus.interface() &&
         bus.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.secrets")).value();
}

}  // namespace

TEST(KeychainSecretStore, WithoutASecretServiceKeepsSecretsInMemoryAndSaysSoOnce) {
  if (secretServiceRunning())
    GTEST_SKIP() << "a secret service is running; the fallback is not reachable";
  const QString secret = QStringLiteral("s3cr3t-refresh-token");
  ConsoleCapture console;
  KeychainSecretStore store(QStringLiteral("daybern-test"));
  store.write("daybern.session", secret);
  EXPECT_TRUE(store.usingMemoryFallback());
  EXPECT_EQ(store.read("daybern.session"), secret);
  // A second write that also falls back, so the line count below shows that the notice is not
  // repeated for each operation.
  store.write("other", "value2");
  // Gone from memory; the keychain could not be asked, and the caller hears so.
  EXPECT_THROW(store.remove("daybern.session"), std::runtime_error);
  EXPECT_EQ(store.read("daybern.session"), std::nullopt);
  ASSERT_EQ(ConsoleCapture::lines().size(), 1) << ConsoleCapture::lines().join("\n").toStdString();
  // The notice must not carry the stored values, since console output may be kept or passed on.
  EXPECT_FALSE(ConsoleCapture::lines().front().contains(secret));
  EXPECT_FALSE(ConsoleCapture::lines().front().contains("value2"));
}

namespace {

// A keychain whose answers the test gives when it likes, as a keyring does
// whose unlock prompt stays open.
struct SlowKeychain {
  // One request as the store made it. The callback is kept, so the test can answer long after the
  // store stopped waiting, or not at all.
  struct Call {
    KeychainSecretStore::Operation operation;
    QString key;
    QString value;
    std::function<void(KeychainSecretStore::Answer)> answer;
  };
  // The returned function holds a pointer to this object, so the keychain has to outlive every
  // store built on it. The test below declares the store in an inner block for that reason.
  KeychainSecretStore::Backend backend() {
    return [this](KeychainSecretStore::Operation operation, const QString& key,
                  const QString& value, std::function<void(KeychainSecretStore::Answer)> answer) {
      calls.push_back({operation, key, value, std::move(answer)});
      // An empty answer counts as success. The call is recorded first, so it shows up in the list
      // whether or not it is answered here.
      if (answerAtOnce) calls.back().answer({});
    };
  }
  std::vector<Call> calls;
  bool answerAtOnce = false;
};

}  // namespace

// The store gives up waiting (at once here) while the prompt is open, and a
// refreshed login comes meanwhile; the console's last word is the end state.
TEST(KeychainSecretStore, AnAnswerAfterTheWaitIsLoggedAsWhatBecameOfTheLogin) {
  using Answer = KeychainSecretStore::Answer;
  struct Case {
    const char* name;
    std::optional<Answer> late;  // none: no answer before the program ends
    const char* lastLine;
    bool inMemory;
    // The values the keychain was asked to store, in order, whatever it answered.
    std::vector<QString> writtenToKeychain;
  };
  const QString prefix = QStringLiteral("Хранилище секретов: системное хранилище ");
  // In the first case the late success for "login-1" makes the store send the newer "login-2" as
  // well, so both are written. After a refusal or with no answer, "login-2" stays in memory and
  // the keychain has seen "login-1" alone.
  const Case cases[] = {
      {"stored after all",
       Answer{},
       "ответило позже, вход хранится в нём",
       false,
       {"login-1", "login-2"}},
      {"refused",
       Answer{Answer::Kind::failed, QStringLiteral("пользователь не разрешил доступ"), {}},
       "недоступно (пользователь не разрешил доступ), вход хранится только в памяти до выхода "
       "из программы",
       true,
       {"login-1"}},
      {"never answered",
       std::nullopt,
       "так и не ответило до выхода из программы, вход этого запуска хранился только в памяти",
       true,
       {"login-1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SlowKeychain keychain;
    ConsoleCapture console;
    bool inMemory = false;
    {
      // A wait of 0 seconds makes the first write give up at once, which brings about the open
      // prompt without slowing the test.
      KeychainSecretStore store(keychain.backend(), 0);
      store.write("daybern.session", "login-1");
      EXPECT_TRUE(store.usingMemoryFallback());
      EXPECT_EQ(store.read("daybern.session"), QString("login-1"));
      store.write("daybern.session", "login-2");
      ASSERT_EQ(keychain.calls.size(), 1u) << "nothing more is asked of a keychain still silent";
      ASSERT_EQ(ConsoleCapture::lines().size(), 1);
      EXPECT_TRUE(ConsoleCapture::lines()[0].startsWith(prefix + "не ответило за 0 с"))
          << ConsoleCapture::lines()[0].toStdString();

      // Must be on before the late answer is given: that answer makes the store write "login-2",
      // and this second request needs an answer too.
      keychain.answerAtOnce = true;
      if (c.late) keychain.calls[0].answer(*c.late);
      // Taken while the store still exists; the checks after the block need it.
      inMemory = store.usingMemoryFallback();
      if (!inMemory) {
        // The value returned does not matter. The point is that the read goes to the keychain
        // again and is not served from the copy in memory.
        store.read("daybern.session");
        EXPECT_EQ(keychain.calls.back().operation, KeychainSecretStore::Operation::read)
            << "the keychain is asked again";
      }
    }
    EXPECT_EQ(inMemory, c.inMemory);
    std::vector<QString> written;
    for (const auto& call : keychain.calls)
      if (call.operation == KeychainSecretStore::Operation::write) written.push_back(call.value);
    EXPECT_EQ(written, c.writtenToKeychain);
    // Counted after the store is gone, because in the case without an answer the second line is
    // written on its destruction. Exactly two lines means that the giving up and the outcome are
    // each reported once.
    ASSERT_EQ(ConsoleCapture::lines().size(), 2)
        << ConsoleCapture::lines().join("\n").toStdString();
    EXPECT_EQ(ConsoleCapture::lines()[1], prefix + QString::fromUtf8(c.lastLine));
    // Covers both logins at once, since their values share this beginning.
    for (const QString& line : ConsoleCapture::lines()) EXPECT_FALSE(line.contains("login-"));
  }
}

// The one test against a real keychain: run it under
//   dbus-run-session -- sh -c 'echo | gnome-keyring-daemon --unlock --components=secrets; <test>'
TEST(KeychainSecretStore, RoundTripsThroughTheSecretService) {
  if (!secretServiceRunning()) GTEST_SKIP() << "no secret service on the session bus";
  KeychainSecretStore store(QStringLiteral("daybern-test"));
  store.write("daybern.session", "token-1");
  EXPECT_FALSE(store.usingMemoryFallback());
  // A second store with the same name has nothing in its own memory, so the value it reads can
  // only have come from the service.
  KeychainSecretStore another(QStringLiteral("daybern-test"));
  EXPECT_EQ(another.read("daybern.session"), QString("token-1"));
  another.remove("daybern.session");
  // The first store wrote this value itself, yet must see the removal made through the other one;
  // a copy kept in memory would still return "token-1".
  EXPECT_EQ(store.read("daybern.session"), std::nullopt);
  // A missing entry is an ordinary answer from the keychain and must not push the store into the
  // fallback.
  EXPECT_FALSE(store.usingMemoryFallback());
}
