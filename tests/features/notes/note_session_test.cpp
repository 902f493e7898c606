// What the note editor stores and uploads, without a window: the demo
// repository behind a layer that can refuse a save, virtual time, scripted
// file dialogs and a recording URL opener.
#include "features/notes/note_session.h"
#include "../windowless_harness.h"
#include "data/app_exception.h"
#include "state/table_providers.h"
#include "support/forwarding_repository.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

namespace features::notes::note_session_test {
namespace {

using models::Note;
using testing_support::start;

// Saves pass through unless the next one is refused.
class RefusingNotes final : public testing_support::ForwardingRepository {
 public:
  using ForwardingRepository::ForwardingRepository;
  // Cleared as it is used, so one value refuses one save and a second try goes through to the
  // inner repository.
  std::optional<QString> refuseNextSave;
  // A plain function rather than a coroutine: the exception leaves the call itself, before any
  // task exists to await. The text is copied first because reset() destroys the stored string.
  QCoro::Task<void> saveNote(Note note) override {
    if (refuseNextSave) {
      const QString error = *refuseNextSave;
      refuseNextSave.reset();
      throw data::AppException(error);
    }
    return inner_->saveNote(std::move(note));
  }
};

// A base class rather than a member, and listed before WindowlessHarness, so that the pointer is
// already constructed when the harness's constructor runs. As a member it would be initialised
// after the bases, wiping anything the repository factory had put there by then.
struct NotesSlot {
  std::shared_ptr<RefusingNotes> notes;
};

struct NoteSessionTest : ::testing::Test, NotesSlot, features::testing::WindowlessHarness {
  NoteSessionTest()
      : WindowlessHarness(
            {state::repositoryFactoryProvider.overrideWithValue(state::RepositoryFactory(
                [this](const QString&) -> std::shared_ptr<data::AppRepository> {
                  // The harness's repository is read when the factory runs, not when the lambda is
                  // made. Later calls get the same wrapper, so refuseNextSave acts on the object
                  // the container saves through.
                  if (!notes) notes = std::make_shared<RefusingNotes>(repository);
                  return notes;
                }))}) {
    // These reads set the two tables loading and make the factory fill `notes`; stored() and
    // attachments() look into the same tables later.
    container->read(state::notesProvider);
    container->read(state::attachmentsProvider);
    flush();
  }

  Note fresh() {
    Note n;
    n.id = QStringLiteral("n-fresh");
    n.ownerId = repository->userId();
    return n;
  }
  // Suits only tasks that finish within one flush() and return a value.
  template <typename T>
  T run(QCoro::Task<T> task) {
    auto out = start(std::move(task));
    flush();
    EXPECT_TRUE(out->done);
    return *out->value;
  }
  // Looks in the provider's table, not in the repository, so a note counts as stored once the
  // change has reached the state the screens read.
  std::optional<Note> stored(const QString& id) {
    for (const auto& n : container->read(state::notesProvider).valueOrEmpty()) {
      if (n->id == id) return *n;
    }
    return std::nullopt;
  }
  int attachments() {
    return int(container->read(state::attachmentsProvider).valueOrEmpty().size());
  }
};

TEST_F(NoteSessionTest, ANewNoteIsStoredOnceItHasTextAndThenExists) {
  NoteSession session(*container, fresh());
  // Blank text counts as no text: two spaces in the title do not make a new note dirty.
  EXPECT_FALSE(session.dirty(QStringLiteral("  "), QString()));
  NoteSession::SaveResult empty =
      run(session.save(session.current(QString(), QStringLiteral(" "))));
  // ok reports that nothing failed, not that something was written.
  EXPECT_TRUE(empty.ok);
  EXPECT_FALSE(session.exists()) << "an empty new note is not stored";
  EXPECT_FALSE(stored(QStringLiteral("n-fresh")));

  EXPECT_TRUE(session.dirty(QStringLiteral(" Покупки "), QString()));
  const NoteSession::SaveResult saved =
      run(session.save(session.current(QStringLiteral(" Покупки "), QString())));
  EXPECT_TRUE(saved.ok);
  EXPECT_TRUE(saved.overridden.empty());
  EXPECT_TRUE(session.exists());
  EXPECT_TRUE(session.note().createdAt) << "stamped, so the page calls it a note, not a new one";
  ASSERT_TRUE(stored(QStringLiteral("n-fresh")));
  // current() trims the title: " Покупки " goes in and "Покупки" is stored.
  EXPECT_EQ(stored(QStringLiteral("n-fresh"))->title, QStringLiteral("Покупки"));
}

TEST_F(NoteSessionTest, AnUntouchedBodyIsStoredAsItCame) {
  Note n = fresh();
  n.body = QStringLiteral("a\r\nb");
  NoteSession session(*container, n);
  // The field turns "\r\n" into "\n", so its text differs from the note's body before anyone
  // types. Comparing with the loaded text keeps the note clean, and current() then hands back the
  // original "a\r\nb" instead of rewriting its line ends.
  session.setLoadedBody(QStringLiteral("a\nb"));  // as the field holds it
  EXPECT_FALSE(session.dirty(QString(), QStringLiteral("a\nb")));
  EXPECT_EQ(session.current(QString(), QStringLiteral("a\nb")).body, n.body);
  // The texts are the same as before; the changed pin alone makes the session dirty.
  session.note().isPinned = true;
  EXPECT_TRUE(session.dirty(QString(), QStringLiteral("a\nb")));
}

TEST_F(NoteSessionTest, ARefusedSaveSaysWhyAndStoresNothing) {
  NoteSession session(*container, fresh());
  notes->refuseNextSave = QStringLiteral("Нет сети");
  const NoteSession::SaveResult refused =
      run(session.save(session.current(QStringLiteral("Заметка"), QString())));
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.error, QStringLiteral("Нет сети"));
  // The note stays a new one after the refusal.
  EXPECT_FALSE(session.exists());
  EXPECT_FALSE(session.saved());
}

TEST_F(NoteSessionTest, UploadsSkipFilesAboveTheLimitAndNameUnreadableOnes) {
  QTemporaryDir dir;
  const QString gone = dir.filePath(QStringLiteral("gone.txt"));  // removed since it was picked
  // The three ways a picked file can arrive: too large (21 * 1024 * 1024 = 22020096 bytes against
  // 20 MB, 20971520), with its bytes at hand and no path, and with a path that leads nowhere.
  std::vector<platform::PickedFile> files = {
      {.name = QStringLiteral("big.bin"), .path = gone, .size = 21 * 1024 * 1024, .bytes = {}},
      {.name = QStringLiteral("a.txt"), .path = {}, .size = 1, .bytes = QByteArray("a")},
      {.name = QStringLiteral("gone.txt"), .path = gone, .size = 1, .bytes = {}},
  };
  // Takes the large file out of the vector itself and returns the message, leaving two of three.
  // Only the declared size can decide here, as big.bin has neither bytes nor an existing path.
  EXPECT_EQ(NoteSession::dropOversized(files), QStringList{QStringLiteral("Файл больше 20 МБ")});
  ASSERT_EQ(files.size(), 2u);

  NoteSession unsaved(*container, fresh());
  EXPECT_TRUE(run(unsaved.upload(files)).stored.isEmpty()) << "only a stored note takes files";

  Note n = fresh();
  // Saved past the session, straight into the wrapped repository; the session below then starts
  // from the stored copy.
  start(repository->saveNote(n));
  flush();
  NoteSession session(*container, *stored(n.id));
  // run() returns after the upload has ended, so uploading() can be seen as true only from within
  // the signal. The "or" keeps that sighting when later signals report false.
  bool sawUploading = false;
  QObject::connect(&session, &NoteSession::changed,
                   [&] { sawUploading = sawUploading || session.uploading(); });
  const NoteSession::UploadResult result = run(session.upload(files));
  ASSERT_EQ(result.stored.size(), 1);
  EXPECT_EQ(result.stored[0].fileName, QStringLiteral("a.txt"));
  // An unreadable file becomes an error by name and does not stop the others.
  EXPECT_EQ(result.errors, QStringList{QStringLiteral("Не удалось прочитать файл gone.txt")});
  EXPECT_TRUE(sawUploading);
  EXPECT_FALSE(session.uploading());
  EXPECT_EQ(attachments(), 1);

  opener->setResult(false);
  EXPECT_EQ(run(session.open(result.stored[0])),
            QStringLiteral("Не удалось открыть файл: Неверная ссылка"));
  // The result is an error, if there was one, so false means the deletion worked.
  EXPECT_FALSE(run(session.deleteAttachment(result.stored[0])));
  EXPECT_EQ(attachments(), 0);
}

TEST_F(NoteSessionTest, RemoveDeletesOnlyAStoredNote) {
  NoteSession unsaved(*container, fresh());
  // Removing a note that was not stored is no error either.
  EXPECT_FALSE(run(unsaved.remove()));
  Note n = fresh();
  start(repository->saveNote(n));
  flush();
  NoteSession session(*container, *stored(n.id));
  EXPECT_FALSE(run(session.remove()));
  EXPECT_FALSE(stored(n.id));
}

}  // namespace
}  // namespace features::notes::note_session_test
