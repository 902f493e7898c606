// The chat's logic without a window: a container with virtual time, the demo
// sign-in and the chat test repository, scripted file dialogs.
#include "features/projects/chat_session.h"
#include "../windowless_harness.h"
#include "chat_test_repository.h"
#include "models/file_limits.h"
#include "state/chat_read_notifier.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace features::projects::chat_session_test {
namespace {

using models::ChatMessage;
using testing::ChatTestRepository;
using testing_support::start;
using Status = ChatSession::SendResult::Status;

const QString kProject = QStringLiteral("prj-home");

// Made before the harness, which signs in and so asks for the repository.
struct ChatSlot {
  // Null until the repository factory first runs. It sits in a base class because bases are built
  // before members: as a member of the fixture it would not exist yet when the harness constructor
  // calls the factory.
  std::shared_ptr<ChatTestRepository> chat;
};

// The order of the bases matters, since they are built from left to right: the slot must exist
// before the harness, whose sign-in can already fill it.
struct ChatSessionTest : ::testing::Test, ChatSlot, features::testing::WindowlessHarness {
  ChatSessionTest()
      : WindowlessHarness(
            {state::repositoryFactoryProvider.overrideWithValue(state::RepositoryFactory(
                [this](const QString&) -> std::shared_ptr<data::AppRepository> {
                  // Built once and then handed out again on every later call, so the recordings
                  // and scripts a test holds through chat stay those of the repository in use.
                  if (!chat) chat = std::make_shared<ChatTestRepository>(repository, clock, timers);
                  return chat;
                }))}) {
    // Reading the provider makes sure the factory has run, so chat is set before the session and
    // the test body use it.
    container->read(state::repositoryProvider);
    session = std::make_unique<ChatSession>(*container, kProject);
  }
  // The session works on the harness's container, so it goes first, while the container and the
  // temporary folder still exist.
  ~ChatSessionTest() override { session.reset(); }

  // For sends that finish without time passing. With sendLatencyMs above zero the send would still
  // be open after the flush and the check would fail, so such tests start the send themselves and
  // advance the clock.
  ChatSession::SendResult send(const QString& text) {
    auto out = start(session->send(text));
    flush();
    EXPECT_TRUE(out->done);
    return out->value.value_or(ChatSession::SendResult{});
  }
  // The dialog's answer is queued before the attach starts, because the session opens the dialog
  // while it runs. The result is the text to show the user, or nullopt when there is nothing to
  // report.
  std::optional<QString> attach(std::vector<platform::PickedFile> files, bool images = false) {
    dialogs->answerOpen(std::move(files));
    auto out = start(session->attach(images));
    flush();
    EXPECT_TRUE(out->done);
    return out->value.value_or(std::nullopt);
  }
  // Only the last part of the name is used for the path on disk, while the picked file keeps the
  // name as given, so a test can pass one with folders in it. With real false no file is made, and
  // an attempt to read it would find nothing.
  platform::PickedFile picked(const QString& name, qint64 size, bool real = true) {
    const QString path = dir.filePath(QFileInfo(name).fileName());
    if (real) {
      QFile file(path);
      EXPECT_TRUE(file.open(QIODevice::WriteOnly));
      EXPECT_TRUE(file.resize(size));  // sparse: nothing is written
    }
    return platform::PickedFile{name, path, size, {}};
  }
  // A negative secondsAgo puts the message ahead of the virtual clock: -3600 is one hour in the
  // future.
  ChatMessage message(const QString& id, qint64 secondsAgo, bool pending = false) {
    ChatMessage m;
    m.id = id;
    m.projectId = kProject;
    m.authorId = QStringLiteral("demo-velina");
    m.body = QStringLiteral("текст");
    m.createdAt = clock->now().addSecs(-secondsAgo);
    m.pending = pending;
    return m;
  }
  QDateTime readUntil() { return container->read(state::chatReadProvider).readUntil(kProject); }

  std::unique_ptr<ChatSession> session;
  QTemporaryDir dir;
};

TEST_F(ChatSessionTest, SendsTrimmedTextWithThePendingFilesOnlyOneAtATime) {
  EXPECT_EQ(send(QStringLiteral("  \n ")).status, Status::skipped) << "spaces alone send nothing";
  EXPECT_FALSE(attach({picked("a.txt", 5)}));
  ASSERT_EQ(session->pending().size(), 1u);
  // Holds the next send open until the clock has moved 5000 ms; a flush alone does not finish it,
  // which leaves room to try a second send.
  chat->sendLatencyMs = 5000;
  int taken = 0;
  QObject::connect(session.get(), &ChatSession::messageTaken, [&] { ++taken; });
  auto first = start(session->send(QStringLiteral(" привет ")));
  EXPECT_EQ(taken, 1) << "the composer starts afresh at once";
  EXPECT_TRUE(session->sending());
  EXPECT_TRUE(session->pending().empty()) << "the files left with the message";
  auto second = start(session->send(QStringLiteral("ещё")));
  flush();
  ASSERT_TRUE(second->done);
  EXPECT_EQ(second->value->status, Status::skipped) << "a send while one runs";
  clock->advance(5000);
  ASSERT_TRUE(first->done);
  EXPECT_EQ(first->value->status, Status::sent);
  EXPECT_FALSE(session->sending());
  ASSERT_EQ(chat->sent.size(), 1u);
  // The repository records the text as it receives it, before its own trimming, so this shows that
  // the session trimmed it.
  EXPECT_EQ(chat->sent[0].text, QStringLiteral("привет"));
  EXPECT_EQ(chat->sent[0].files.size(), 1u);
}

TEST_F(ChatSessionTest, AFailedSendPutsItsFilesBeforeThosePickedMeanwhile) {
  chat->sendLatencyMs = 5000;
  chat->failNextSend = QStringLiteral("Нет сети");
  attach({picked("first.txt", 3)});
  auto sending = start(session->send(QStringLiteral("первое")));
  // Picked while the first send is still open, as attach flushes but does not move the clock. The
  // failure then has to put first.txt back in front of a list that already holds second.txt.
  attach({picked("second.txt", 3)});
  clock->advance(5000);
  ASSERT_TRUE(sending->done);
  EXPECT_EQ(sending->value->status, Status::failed);
  EXPECT_EQ(sending->value->error, QStringLiteral("Нет сети"));
  EXPECT_EQ(sending->value->text, QStringLiteral("первое")) << "for the view to put back";
  ASSERT_EQ(session->pending().size(), 2u);
  EXPECT_EQ(session->pending()[0].fileName, QStringLiteral("first.txt"));
  EXPECT_EQ(session->pending()[1].fileName, QStringLiteral("second.txt"));
}

TEST_F(ChatSessionTest, EditingDropsPickedFilesAndSavesOnlyText) {
  const ChatMessage mine = message(QStringLiteral("mine"), 60);
  chat->addMessage(mine);
  flush();
  attach({picked("a.txt", 3)});
  session->startEditing(mine);
  EXPECT_TRUE(session->pending().empty());
  // A blank edit must not end the editing, or the user would lose the message being changed; the
  // next send still saves to it.
  EXPECT_EQ(send(QStringLiteral("  ")).status, Status::skipped) << "an empty edit saves nothing";
  EXPECT_TRUE(session->editing());
  const ChatSession::SendResult saved = send(QStringLiteral("стало"));
  EXPECT_EQ(saved.status, Status::sent);
  EXPECT_TRUE(saved.edit);
  ASSERT_EQ(chat->edits.size(), 1u);
  EXPECT_EQ(chat->edits[0], std::make_pair(QStringLiteral("mine"), QStringLiteral("стало")));
  EXPECT_FALSE(session->editing());
  EXPECT_TRUE(chat->sent.empty());
}

// The size limit is inclusive: a file of exactly kMaxFileBytes is taken and one byte more is
// refused. A refused file does not stop the others in the same pick.
TEST_F(ChatSessionTest, AttachKeepsTenFilesWithinTwentyMebibytesEach) {
  // The larger one has no file behind it: it must be refused by its size alone.
  EXPECT_EQ(attach({picked("exact.bin", models::kMaxFileBytes),
                    picked("big.bin", models::kMaxFileBytes + 1, false),
                    picked("folder/../name.txt", 1)}),
            QStringLiteral("Больше 20 МБ, не добавлены: big.bin"));
  ASSERT_EQ(session->pending().size(), 2u);
  EXPECT_EQ(session->pending()[0].bytes.size(), models::kMaxFileBytes);
  EXPECT_EQ(session->pending()[1].fileName, QStringLiteral("name.txt")) << "a name, never a path";

  std::vector<platform::PickedFile> many;
  // Two files are already pending, so of these nine only 10 - 2 = 8 fit and the last one is
  // dropped, with a text that gives the number added.
  for (int i = 0; i < 9; ++i) many.push_back(picked(QStringLiteral("f%1.png").arg(i), 3));
  EXPECT_EQ(attach(many, true),
            QStringLiteral("Добавлено файлов: 8, больше в одно сообщение нельзя"));
  ASSERT_EQ(session->pending().size(), 10u);
  EXPECT_EQ(dialogs->openRequests().back().title, QStringLiteral("Выберите фото"));
  EXPECT_FALSE(dialogs->openRequests().back().withData);

  const std::size_t asked = dialogs->openRequests().size();
  // Started directly and not through the helper, which would queue a dialog answer that nothing
  // takes.
  auto full = start(session->attach(false));
  flush();
  EXPECT_EQ(dialogs->openRequests().size(), asked) << "no dialog with ten pending";
  EXPECT_EQ(full->value->value_or(QString()),
            QStringLiteral("В одном сообщении не больше 10 файлов"));
}

TEST_F(ChatSessionTest, OlderHistoryLoadsUntilTheStart) {
  // One scripted answer covers the first load; the queue is then empty, and the repository answers
  // the second load with false.
  chat->olderAnswers = {true};
  std::vector<bool> loading;
  QObject::connect(session.get(), &ChatSession::historyChanged,
                   [&] { loading.push_back(session->loadingOlder()); });
  start(session->loadOlder());
  flush();
  EXPECT_EQ(chat->olderLoads, 1);
  EXPECT_EQ(loading, (std::vector<bool>{true, false})) << "the list shows the load while it runs";
  EXPECT_TRUE(session->hasMore());
  // At the start of the chat the service has no more.
  start(session->loadOlder());
  flush();
  EXPECT_EQ(chat->olderLoads, 2);
  EXPECT_FALSE(session->hasMore());
}

TEST_F(ChatSessionTest, ARefusedDeleteAnswersWithTheServicesText) {
  chat->addMessage(message(QStringLiteral("m"), 60));
  flush();
  chat->refuseNextDelete = QStringLiteral("Нет прав");
  auto refused = start(session->remove(QStringLiteral("m")));
  flush();
  ASSERT_TRUE(refused->done);
  EXPECT_EQ(refused->value->value_or(QString()), QStringLiteral("Нет прав"));
  // A refusal is used up by one delete, so the same request now goes through. Both attempts are
  // counted below, because the repository records a delete before it refuses.
  auto deleted = start(session->remove(QStringLiteral("m")));
  flush();
  // Two optionals are nested here: the outer one says the operation finished, the inner one holds
  // the error text and is empty on success.
  EXPECT_FALSE(deleted->value->has_value());
  EXPECT_EQ(chat->deletions.size(), 2u);
}

// The pending message is stamped an hour ahead of the clock. If the mark followed it, messages
// arriving within that hour would already count as read, so the mark must stop at the confirmed
// one.
TEST_F(ChatSessionTest, TheReadMarkGoesToTheNewestConfirmedMessage) {
  clock->advance(10'000);
  const ChatMessage confirmed = message(QStringLiteral("seen"), 0);
  chat->addMessage(confirmed);
  chat->addMessage(message(QStringLiteral("ahead"), -3600, true));  // my copy, clock ahead
  flush();
  session->markRead();
  EXPECT_EQ(readUntil(), confirmed.createdAt);
}

// Each operation must still finish, with a skipped status or no error text, instead of hanging or
// throwing. The fixture keeps its own pointer to the repository, so its counters can be read after
// the sign-out.
TEST_F(ChatSessionTest, SignedOutEveryOperationIsQuiet) {
  attach({picked("a.txt", 3)});
  start(auth->signOut());
  flush();
  EXPECT_EQ(send(QStringLiteral("привет")).status, Status::skipped);
  EXPECT_EQ(session->pending().size(), 1u) << "the files stay";
  auto older = start(session->loadOlder());
  auto removed = start(session->remove(QStringLiteral("m")));
  flush();
  EXPECT_FALSE(older->value->has_value());
  EXPECT_FALSE(removed->value->has_value());
  session->refresh();
  flush();
  EXPECT_TRUE(chat->sent.empty());
  EXPECT_EQ(chat->olderLoads, 0);
}

}  // namespace
}  // namespace features::projects::chat_session_test
