// The file store under "offline": names, atomic replacement, failures.
#include "data/local_store.h"

#include "platform/atomic_file.h"
#include "support/printers.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace data {
namespace {

// encodeKey keeps ASCII letters, digits and "-", ".", "_", "~", and turns other characters into
// their UTF-8 bytes, written as "%" and two uppercase hex digits: "Ж" is the bytes D0 96, so
// "%D0%96". The percent sign is encoded too. Without that, the keys "outbox.a%20" and "outbox.a "
// would share one file; here the first becomes "a%2520" and a space becomes "%20".
TEST(FileStoreTest, EncodesEverythingOutsideTheUnreservedSet) {
  struct Case {
    QString key;
    QString file;
  };
  const Case cases[] = {
      {"snapshot.4f1c-9a_b~x", "snapshot.4f1c-9a_b~x"},
      {"outbox.a*b", "outbox.a%2Ab"},  // "*" is no legal Windows file name
      {"outbox.a/b\\c:d", "outbox.a%2Fb%5Cc%3Ad"},
      {"outbox.it's (me)!", "outbox.it%27s%20%28me%29%21"},
      {"outbox.Жук", "outbox.%D0%96%D1%83%D0%BA"},
      {"outbox.a%20", "outbox.a%2520"},
  };
  for (const Case& c : cases) EXPECT_EQ(FileStore::encodeKey(c.key), c.file) << c.key.toStdString();
}

// Walks one key through its whole life: absent, created, replaced, removed. The key has a "*" so
// that the path check also covers the encoding.
TEST(FileStoreTest, WritesReadsAndRemovesUnderOffline) {
  QTemporaryDir dir;
  FileStore store(dir.path() + "/support");  // the folder does not exist yet
  // Absence is an answer, not an error: no text, and failed() is false as well, even while the
  // folder itself is missing.
  EXPECT_FALSE(store.read("outbox.u*1").text);
  EXPECT_FALSE(store.read("outbox.u*1").failed());

  ASSERT_TRUE(store.write("outbox.u*1", "[1]"));
  // The path is the root, "/offline/", the encoded key and ".json"; the first write had to create
  // both folders.
  EXPECT_EQ(store.pathFor("outbox.u*1"), dir.path() + "/support/offline/outbox.u%2A1.json");
  EXPECT_TRUE(QFile::exists(store.pathFor("outbox.u*1")));
  EXPECT_FALSE(QFile::exists(store.pathFor("outbox.u*1") + ".tmp"));

  ASSERT_TRUE(store.write("outbox.u*1", "[2]"));
  EXPECT_EQ(*store.read("outbox.u*1").text, "[2]");

  EXPECT_TRUE(store.remove("outbox.u*1"));
  EXPECT_FALSE(QFile::exists(store.pathFor("outbox.u*1")));
  EXPECT_TRUE(store.remove("outbox.u*1")) << "removing nothing is fine";
}

// Writes killed between writing and renaming leave "<file>.part-XXXXXX" in
// the folder, also of a user's files that are gone since; the store of the
// next start removes those and nothing else. Qt's form "<file>.XXXXXX" (what
// earlier versions left) stays: the user's own copies have it too.
TEST(FileStoreTest, TheAppsStoreStartsWithoutTheTemporariesOfInterruptedWrites) {
  // The order matters: a good value, two interrupted writes, the planted files, and then the store
  // whose creation is to clean the folder.
  QTemporaryDir dir;
  FileStore files(dir.path());
  ASSERT_TRUE(files.write("snapshot.u1", "{}"));
  // The switch stays on until it is turned off, so both writes below die. One would have replaced
  // a value, the other would have created one.
  platform::detail::simulateCrashBeforeRename(true);
  EXPECT_FALSE(files.write("snapshot.u1", "{\"killed\":1}"));
  EXPECT_FALSE(files.write("outbox.u1", "[]"));
  // It must be off before the files below are planted, because those writes have to succeed.
  platform::detail::simulateCrashBeforeRename(false);
  const QString offline = dir.path() + "/offline/";
  // The suffixes of the two real temporaries are not known beforehand, so they are listed from the
  // folder. This has to happen before more ".part-" files are planted, or the count of 2 would
  // include them.
  const QStringList killed = QDir(offline).entryList({"*.part-*"}, QDir::Files);
  EXPECT_EQ(killed.size(), 2) << killed.join(' ').toStdString();
  // Names to be removed: an encoded key, ".json.part-" and six letters or digits. "outbox.u%2A2"
  // stands for the key "outbox.u*2", which has no value file here, so the clean-up cannot go by
  // the existing values.
  const char* leftovers[] = {"snapshot.u1.json.part-Qx81Lm", "outbox.u%2A2.json.part-a0b1C2",
                             "outbox.u1.journal.json.part-ZZZZZZ"};
  // Near misses that must survive. Among them are a suffix of seven characters, one with a space,
  // one without its hyphen, a name without ".json", and "my copy", whose space encodeKey would
  // have written as "%20".
  const char* others[] = {"snapshot.u1.json.backup",      "snapshot.u1.json.Qx81Lm",
                          "snapshot.u1.json.bad",         "snapshot.u1.json.part-Qx81Lm9",
                          "notes.txt.part-Qx81Lm",        "my copy.json.part-Qx81Lm",
                          "snapshot.u1.json.part-Qx 1Lm", "snapshot.u1.json.partQx81Lm"};
  for (const char* name : leftovers)
    ASSERT_TRUE(platform::writeFileAtomically(offline + name, "["));
  for (const char* name : others)
    ASSERT_TRUE(platform::writeFileAtomically(offline + name, "mine"));

  const auto store = createLocalStore(dir.path());
  for (const QString& name : killed)
    EXPECT_FALSE(QFileInfo::exists(offline + name)) << name.toStdString();
  for (const char* name : leftovers) EXPECT_FALSE(QFileInfo::exists(offline + name)) << name;
  for (const char* name : others) EXPECT_TRUE(QFileInfo::exists(offline + name)) << name;
  // The interrupted replacement left the old value, and the interrupted first write left no value
  // at all.
  EXPECT_EQ(*store->read("snapshot.u1").text, "{}");
  EXPECT_FALSE(store->read("outbox.u1").text);
}

// Both stores have to behave alike here, so the same steps run through the shared interface. The
// casts give the list one element type; two different pointer types would not compile.
TEST(FileStoreTest, AppendAddsAtTheEndAndCreatesTheValue) {
  QTemporaryDir dir;
  FileStore files(dir.path());
  MemoryLocalStore memory;
  for (LocalStore* store : {static_cast<LocalStore*>(&files), static_cast<LocalStore*>(&memory)}) {
    ASSERT_TRUE(store->append("outbox.u1.journal", "a\n"));
    ASSERT_TRUE(store->append("outbox.u1.journal", "b\n"));
    // The optional is compared as a whole, so a missing value fails the check instead of being
    // dereferenced.
    EXPECT_EQ(store->read("outbox.u1.journal").text, QByteArray("a\nb\n"));
  }
  EXPECT_TRUE(QFile::exists(dir.path() + "/offline/outbox.u1.journal.json"));
}

TEST(FileStoreTest, UnreadableValueIsAFailureNotAbsence) {
  QTemporaryDir dir;
  FileStore store(dir.path());
  // A folder where the file should be cannot be read as a file, also as root.
  ASSERT_TRUE(QDir().mkpath(store.pathFor("outbox.u")));
  // Something does exist at the path, so this must differ from a missing value, where failed() is
  // false. The text is empty in both cases, and a caller that looks just at the text would take
  // the value for absent.
  const LocalRead read = store.read("outbox.u");
  EXPECT_TRUE(read.failed());
  EXPECT_FALSE(read.text);
}

// moveAside renames the value's file and returns the new path: ".bad" at first, then ".bad.2"
// because ".bad" is taken. Both contents are read back below to show that neither file was
// overwritten.
TEST(FileStoreTest, MoveAsideNeverReplacesAnEarlierFile) {
  QTemporaryDir dir;
  FileStore store(dir.path());
  ASSERT_TRUE(store.write("outbox.u", "first"));
  const QString first = store.moveAside("outbox.u");
  EXPECT_EQ(first, store.pathFor("outbox.u") + ".bad");
  ASSERT_TRUE(store.write("outbox.u", "second"));
  const QString second = store.moveAside("outbox.u");
  EXPECT_EQ(second, store.pathFor("outbox.u") + ".bad.2");

  QFile a(first), b(second);
  ASSERT_TRUE(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
  EXPECT_EQ(a.readAll(), "first");
  EXPECT_EQ(b.readAll(), "second");
  EXPECT_FALSE(store.read("outbox.u").text);

  QString error;
  // With no file to move, the returned path is empty and the reason is in the error text.
  EXPECT_TRUE(store.moveAside("outbox.none", &error).isEmpty());
  EXPECT_FALSE(error.isEmpty());
}

TEST(FileStoreTest, FailedWriteKeepsThePreviousValue) {
  QTemporaryDir dir;
  FileStore store(dir.path());
  ASSERT_TRUE(store.write("snapshot.u", "old"));
  // A file of that name plus ".tmp" is nobody's business of the store's.
  ASSERT_TRUE(QDir().mkpath(store.pathFor("snapshot.u") + ".tmp"));
  ASSERT_TRUE(store.write("snapshot.u", "newer"));
  EXPECT_EQ(*store.read("snapshot.u").text, "newer");
  // The write dies before its rename.
  platform::detail::simulateCrashBeforeRename(true);
  QString error;
  // EXPECT rather than ASSERT: an ASSERT that fails would leave the test with the crash switch
  // still on, and later writes in the same process would fail too.
  EXPECT_FALSE(store.write("snapshot.u", "new", &error));
  platform::detail::simulateCrashBeforeRename(false);
  EXPECT_FALSE(error.isEmpty());
  EXPECT_EQ(*store.read("snapshot.u").text, "newer");
  EXPECT_TRUE(QFileInfo(store.pathFor("snapshot.u") + ".tmp").isDir());
}

}  // namespace
}  // namespace data
