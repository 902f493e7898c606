// The project chat in a window of the organiser: the demo repository with a
// chat of the test's own (messages of any author, scripted sends), virtual
// time, scripted file dialogs and a recording URL opener and clipboard. The
// view sits under a tab bar as the project screen will place it.
#include "../../widgets/kit_harness.h"
#include "chat_test_repository.h"
#include "data/demo_seed.h"
#include "features/projects/chat_attachments.h"
#include "features/projects/chat_delegate.h"
#include "features/projects/project_chat_view.h"
#include "layout_check.h"
#include "models/file_limits.h"
#include "platform/clipboard.h"
#include "platform/file_dialogs.h"
#include "platform/url_opener.h"
#include "state/chat_read_notifier.h"
#include "state/clipboard_provider.h"
#include "widgets/empty_state.h"
#include "widgets/message_host.h"
#include "widgets/modal_layer.h"
#include "widgets/press_tracker.h"
#include "widgets/safe_text.h"
#include "widgets/theme.h"

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QListView>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

namespace features::projects::project_chat_test {
namespace {

using models::ChatAttachment;
using models::ChatMessage;
using testing::ChatTestRepository;
using widgets::testing::KitHarness;

// Nothing here saves this project, so it has to exist in the demo data; the fixture only adds
// members to it.
const QString kProject = QStringLiteral("prj-home");
const QString kMe = QStringLiteral("demo-user");
const QString kVelina = QStringLiteral("demo-velina");

// As the first base of ChatWindow these objects exist before KitHarness is built, which is when
// extras() hands them over. Only chat is still null then; the factory in extras() fills it in.
struct ChatFacilities {
  std::shared_ptr<platform::RecordingUrlOpener> opener =
      std::make_shared<platform::RecordingUrlOpener>();
  std::shared_ptr<platform::ScriptedFileDialogs> dialogs =
      std::make_shared<platform::ScriptedFileDialogs>();
  std::shared_ptr<platform::RecordingClipboard> clipboard =
      std::make_shared<platform::RecordingClipboard>();
  std::shared_ptr<ChatTestRepository> chat;
};

// Without a nickname the field stays unset, which is not the same as an empty one; the display
// name may be empty.
models::Profile profile(const char* id, std::optional<const char*> nickname, const char* name) {
  models::Profile p;
  p.id = QString::fromUtf8(id);
  if (nickname) p.nickname = QString::fromUtf8(*nickname);
  p.displayName = QString::fromUtf8(name);
  return p;
}

struct ChatWindow : ChatFacilities, KitHarness {
  ChatWindow() : ChatFacilities(), KitHarness(QSize(1000, 800), extras()) {
    // The read runs the factory in extras(), and until then chat is null. It has to come before
    // the profiles are added through chat.
    container->read(state::repositoryProvider);  // made on first use
    data::Rows<models::Profile> people;
    // The people differ where the suggestions differ: u-boris has no display name, u-nonick has no
    // nickname, and u-out has both but is not made a member below.
    for (const models::Profile& p :
         {profile("demo-user", "demo", "Я"), profile("demo-velina", "velina", "Велина"),
          profile("u-anna", "anna", "Anna Smith"), profile("u-boris", "boris", ""),
          profile("u-zed", "zed", "Зед"), profile("u-nonick", std::nullopt, "Без ника"),
          profile("u-out", "outsider", "Чужой")}) {
      people.push_back(std::make_shared<const models::Profile>(p));
    }
    chat->profiles.add(people);
    // u-out is left out so that a person with a profile but without membership can be shown to
    // stay out of the suggestions.
    for (const char* id : {"u-anna", "u-boris", "u-zed", "u-nonick"}) {
      testing_support::start(repository->setMemberRole(kProject, QString::fromLatin1(id),
                                                       models::ProjectRole::editor));
    }
    flush();
  }

  // The doubles are cast to the interface pointers that the providers hold, while ChatFacilities
  // keeps the concrete types for scripting and for reading back.
  std::vector<platform::Override> extras() {
    return {
        state::urlOpenerProvider.overrideWithValue(std::shared_ptr<platform::UrlOpener>(opener)),
        state::fileDialogsProvider.overrideWithValue(
            std::shared_ptr<platform::FileDialogs>(dialogs)),
        state::clipboardProvider.overrideWithValue(std::shared_ptr<platform::Clipboard>(clipboard)),
        state::repositoryFactoryProvider.overrideWithValue(state::RepositoryFactory(
            [this](const QString&) -> std::shared_ptr<data::AppRepository> {
              // The repository is made once and returned again after a new sign-in, so the
              // counters and requests noted in it run on across a change of user. The address test
              // depends on that.
              if (!chat) chat = std::make_shared<ChatTestRepository>(repository, clock, timers);
              return chat;
            })),
    };
  }

  // The chat under a tab bar whose fourth tab is the chat's.
  ProjectChatView* open() {
    // The window owns the page, and the page owns the tab bar and the view, so the fixture keeps
    // plain pointers to them.
    page = new QWidget(window.get());
    auto* layout = new QVBoxLayout(page);
    tabs = new QTabBar(page);
    for (const char* name : {"Задачи", "Календарь", "Заметки", "Чат", "Участники"})
      tabs->addTab(QString::fromUtf8(name));
    // The chat's tab is selected before the view is made, so the view starts on the shown tab. The
    // index here and the one passed to ProjectChatView must stay the same.
    tabs->setCurrentIndex(3);
    layout->addWidget(tabs);
    view = new ProjectChatView(*container, kProject, tabs, 3, page);
    layout->addWidget(view, 1);
    page->resize(window->size());
    page->show();
    flush();
    return view;
  }

  // The time is counted back from the virtual clock at the moment of the call. A negative number
  // of seconds gives a message from the future, as the test of the read mark needs.
  ChatMessage message(const QString& id, const QString& author, qint64 secondsAgo,
                      const QString& body = QStringLiteral("текст")) {
    ChatMessage m;
    m.id = id;
    m.projectId = kProject;
    m.authorId = author;
    m.body = body;
    m.createdAt = clock->now().addSecs(-secondsAgo);
    return m;
  }
  void add(const ChatMessage& m) {
    chat->addMessage(m);
    flush();
  }
  // The messages are a minute apart with the oldest first, and each third one is the demo user's.
  // With 200 of them and the default start, the last is 100,000 − 199 × 60 = 88,060 seconds old,
  // so messages made for the last minutes come after them.
  void addMany(int n, qint64 firstSecondsAgo = 100'000) {
    data::Rows<ChatMessage> rows = chat->currentMessages();
    for (int i = 0; i < n; ++i) {
      rows.push_back(std::make_shared<const ChatMessage>(message(
          QStringLiteral("many-%1").arg(i), i % 3 ? kVelina : kMe, firstSecondsAgo - i * 60)));
    }
    // The rows are published in one go, so the view sees a single update and not one for each
    // message.
    chat->setMessages(rows);
    flush();
  }
  // The file name and type matter to the view, while the size is a fixed figure with no file
  // behind it. The list of attachments is republished whole, and it starts empty when nothing was
  // published before.
  void attachment(const QString& id, const QString& messageId, const QString& name,
                  std::optional<QString> mime) {
    ChatAttachment a;
    a.id = id;
    a.messageId = messageId;
    a.projectId = kProject;
    a.fileName = name;
    a.sizeBytes = 2048;
    a.mimeType = std::move(mime);
    data::Rows<ChatAttachment> rows =
        chat->attachments.value().value_or(data::Rows<ChatAttachment>{});
    rows.push_back(std::make_shared<const ChatAttachment>(a));
    chat->attachments.add(rows);
    flush();
  }
  QDateTime readUntil() { return container->read(state::chatReadProvider).readUntil(kProject); }
  int unread() { return container->read(state::unreadChatProvider(kProject)); }
  QString shown() { return host->isShowing() ? host->text() : QString(); }
  const ChatRow& row(int r) { return view->rowModel()->row(r); }
  int rowOf(const QString& id) { return view->rowModel()->rowOf(id); }
  // The row is looked up on each call because a new or older message can shift the row numbers.
  const ChatRowDelegate::Layout& layoutOf(const QString& id) {
    return view->rowDelegate()->layoutOf(view->rowModel()->index(rowOf(id)));
  }
  // The file is created in the temporary directory under the last part of the name, while the
  // picked name keeps its folders, so the view has to strip them itself. With real set to false
  // the path leads to no file.
  platform::PickedFile picked(const QString& name, qint64 size, bool real = true) {
    const QString path = dir.filePath(QFileInfo(name).fileName());
    if (real) {
      QFile file(path);
      EXPECT_TRUE(file.open(QIODevice::WriteOnly));
      EXPECT_TRUE(file.resize(size));  // sparse: nothing is written
    }
    return platform::PickedFile{name, path, size, {}};
  }
  // The number of open modal routes tells the tests whether a message menu is up.
  int routes() { return widgets::ModalLayer::of(window.get())->count(); }

  QTemporaryDir dir;
  // These three stay null until open() has run.
  QWidget* page = nullptr;
  QTabBar* tabs = nullptr;
  ProjectChatView* view = nullptr;
};

// The text replaces what was in the composer and is set in one step, without key events. Tests
// that are about keys use QTest on top of it.
void type(ProjectChatView* view, const QString& text) {
  view->composer()->setFocus();
  view->composer()->setRawText(text);
}

// ---- the list -------------------------------------------------------------------

TEST(ProjectChat, EmptyChatShowsTheEmptyStateThenTheList) {
  ChatWindow w;
  ProjectChatView* view = w.open();
  // isVisibleTo() asks about the widget within the view, so the answer does not depend on whether
  // the window itself is on screen.
  EXPECT_TRUE(view->emptyState()->isVisibleTo(view));
  EXPECT_EQ(view->emptyState()->title(), QStringLiteral("Сообщений пока нет"));
  w.add(w.message("a", kVelina, 60));
  EXPECT_FALSE(view->emptyState()->isVisibleTo(view));
  EXPECT_TRUE(view->list()->isVisibleTo(view));
  EXPECT_EQ(view->rowModel()->messageCount(), 1);
}

// Messages of one author are grouped while the distance is at most 300 seconds. A grouped message
// shows neither avatar nor name and has a top gap of 2 px instead of 6.
TEST(ProjectChat, GroupedFollowUpsHaveNoAvatarAndASmallGap) {
  ChatWindow w;
  ProjectChatView* view = w.open();
  w.add(w.message("a", kVelina, 1000));
  w.add(w.message("b", kVelina, 700));  // 300 s later: grouped
  w.add(w.message("c", kVelina, 399));  // 301 s later: a new group
  EXPECT_FALSE(w.layoutOf("a").avatar.isNull());
  EXPECT_TRUE(w.layoutOf("b").avatar.isNull());
  EXPECT_TRUE(w.layoutOf("b").author.isNull());
  EXPECT_FALSE(w.layoutOf("c").avatar.isNull());
  EXPECT_EQ(w.layoutOf("b").bubble.top(), 2);
  EXPECT_EQ(w.layoutOf("c").bubble.top(), 6);
  // The oldest loaded message opens its day.
  EXPECT_FALSE(w.layoutOf("a").dayChip.isNull());
  EXPECT_TRUE(w.layoutOf("b").dayChip.isNull());
  // Others' bubbles sit after the 32 px avatar column and a 6 px gap; mine at the end.
  EXPECT_EQ(w.layoutOf("a").bubble.left(), 8 + 32 + 6);
  w.add(w.message("m", kMe, 10));
  const QRect mine = w.layoutOf("m").bubble;
  // QRect::right() is the last pixel inside the rectangle, one less than the true edge, hence the
  // + 1.
  EXPECT_EQ(mine.right() + 1, view->rowDelegate()->width() - 8 - 4);
  EXPECT_TRUE(w.layoutOf("m").avatar.isNull());

  // For people to look at: wrapping, mentions, a notice, a pending message.
  w.add(w.message("long", kVelina, 5,
                  QStringLiteral("@demo посмотри смету: там обновились цены на плитку и клей, "
                                 "а ещё нужно решить, кто едет за краской в субботу.\nИ @velina "
                                 "напиши на me@velina.ru")));
  ChatMessage notice =
      w.message("notice", kVelina, 4, QStringLiteral("Назначена задача «Купить краску»"));
  // A notice differs from a plain message in its kind, and it points to a task that the test does
  // not create.
  notice.kind = models::ChatMessageKind::taskAssigned;
  notice.taskId = QStringLiteral("nope");
  notice.mentions = {kMe};
  w.add(notice);
  ChatMessage pending = w.message("pending", kMe, 0, QStringLiteral("Еду"));
  pending.pending = true;
  w.add(pending);
  // The text has one line break of its own, which alone would give two lines. Being taller than
  // two shows that the long part was wrapped.
  EXPECT_GT(w.layoutOf("long").body.height(), 2 * QFontMetrics(view->font()).height());
  testing_layout::expectSound(view, QStringLiteral("texts"));
}

TEST(ProjectChat, RowsDrawPicturesLargeOrSquareAndFilesAsLinks) {
  ChatWindow w;
  ProjectChatView* view = w.open();
  // The messages in this test have no text, so their layouts consist of the attachments alone.
  w.add(w.message("one", kVelina, 300, QString()));
  w.attachment("jpg", "one", QStringLiteral("photo.jpg"), QStringLiteral("image/jpeg"));
  w.attachment("pdf", "one", QStringLiteral("plan.pdf"), std::nullopt);
  w.add(w.message("two", kVelina, 200, QString()));
  w.attachment("p1", "two", QStringLiteral("a.png"), QStringLiteral("image/png"));
  w.attachment("p2", "two", QStringLiteral("b.png"), QStringLiteral("image/png"));
  // The type says image, yet this picture format is shown as a file link and not as a picture.
  w.add(w.message("heic", kVelina, 100, QString()));
  w.attachment("h", "heic", QStringLiteral("IMG_1.HEIC"), QStringLiteral("image/heic"));
  // The refusal is set up before anything is painted, because painting is what requests the
  // addresses.
  w.chat->refusedUrls.insert(QStringLiteral("bad"));
  w.add(w.message("three", kVelina, 50, QString()));
  w.attachment("ok", "three", QStringLiteral("c.png"), QStringLiteral("image/png"));
  w.attachment("bad", "three", QStringLiteral("d.png"), QStringLiteral("image/png"));
  EXPECT_EQ(w.layoutOf("one").files.size(), 1u);
  EXPECT_LT(w.layoutOf("one").pictures.at(0).bottom(), w.layoutOf("one").files.at(0).top());
  EXPECT_TRUE(w.layoutOf("heic").pictures.empty());
  EXPECT_EQ(w.layoutOf("heic").files.size(), 1u);
  // Painting asks for the pictures; loaded, the squares are square.
  view->grab();
  // Virtual time for the addresses, real events for the decoding worker.
  const bool loaded = testing_support::pumpUntil(
      [&] {
        // Each round moves the virtual side on, while pumpUntil lets real events through for the
        // worker. Waiting on one of the two alone would not finish.
        w.flush();
        if (view->pictures()->state("bad") != ChatPictures::State::addressFailed) return false;
        for (const char* id : {"jpg", "p1", "p2", "ok"}) {
          if (view->pictures()->state(id) != ChatPictures::State::ready) return false;
        }
        return true;
      },
      5000);
  ASSERT_TRUE(loaded);
  // Two or more pictures in a message become squares of 124 px. The next one starts 4 px further
  // on, and the 1 in the sum makes up for right() being the last pixel inside.
  EXPECT_EQ(w.layoutOf("two").pictures.at(0).size(), QSize(124, 124));
  EXPECT_EQ(
      w.layoutOf("two").pictures.at(1).topLeft().x() - w.layoutOf("two").pictures.at(0).right(),
      1 + 4);
  // The width is the limit here: 260 / 8 = 32.5, and 6 × 32.5 = 195, which stays below the 320
  // allowed for the height.
  EXPECT_EQ(w.layoutOf("one").pictures.at(0).size(), QSize(260, 195));  // 8 × 6 fitted in 260 × 320
  // A failed lookup keeps the 0.75 × s placeholder (with a broken picture).
  EXPECT_EQ(w.layoutOf("three").pictures.at(0).size(), QSize(124, 124));
  // The placeholder is three quarters as high as it is wide: 0.75 × 124 = 93.
  EXPECT_EQ(w.layoutOf("three").pictures.at(1).size(), QSize(124, 93));
  testing_layout::expectSound(view, QStringLiteral("pictures and files"));
}

TEST(ProjectChat, DeletedMessagesAndFormerMembers) {
  ChatWindow w;
  ProjectChatView* view = w.open();
  ChatMessage gone = w.message("gone", kVelina, 300, QString());
  // The message is marked both deleted and edited, and the notice of deletion is what has to show.
  gone.deletedAt = w.clock->now();
  gone.editedAt = w.clock->now();
  w.add(gone);
  // The attachment is still in the repository, so the empty list of files below shows that the row
  // itself leaves it out.
  w.attachment("f", "gone", QStringLiteral("plan.pdf"), std::nullopt);
  w.add(w.message("left", QStringLiteral("someone-who-left"), 100, QStringLiteral("пока")));
  const QModelIndex deleted = view->rowModel()->index(w.rowOf("gone"));
  EXPECT_EQ(deleted.data().toString(), QStringLiteral("Сообщение удалено"));
  EXPECT_TRUE(w.layoutOf("gone").files.empty());
  EXPECT_FALSE(w.row(w.rowOf("gone")).hasMenu);
  const ChatRow& left = w.row(w.rowOf("left"));
  // An author without a profile gives a null pointer, so drawing code must not rely on it. The row
  // still keeps its author line and its avatar.
  EXPECT_EQ(left.author, nullptr);
  EXPECT_TRUE(left.showAuthor);
  EXPECT_FALSE(w.layoutOf("left").avatar.isNull());
}

TEST(ProjectChat, NewestAtTheBottomAndOlderHistoryKeepsWhatIsSeen) {
  ChatWindow w;
  ProjectChatView* view = w.open();
  // The tester watches each change of the model and ends the run if one breaks the rules of the Qt
  // model interface.
  QAbstractItemModelTester tester(view->rowModel(),
                                  QAbstractItemModelTester::FailureReportingMode::Fatal);
  w.addMany(200);
  QScrollBar* bar = view->list()->verticalScrollBar();
  // If the messages did not overflow the view, the checks of the scroll position would pass
  // without testing anything.
  ASSERT_GT(bar->maximum(), 0);
  EXPECT_EQ(bar->value(), bar->maximum());
  w.add(w.message("newest", kVelina, 1));
  EXPECT_EQ(bar->value(), bar->maximum()) << "at the bottom it follows the newest";
  bar->setValue(bar->maximum() / 2);
  // This is the row at the top edge of the viewport. It may be partly cut off, so its top can be
  // negative.
  const QModelIndex top = view->list()->indexAt(QPoint(1, 1));
  // The id is remembered and not the row number, because older messages inserted above push the
  // row down.
  const QString seen = w.row(top.row()).message->id;
  const int y = view->list()->visualRect(top).top();
  data::Rows<ChatMessage> rows = w.chat->currentMessages();
  for (int i = 0; i < 50; ++i) {
    // These are at least 200,000 seconds old, twice the age of the oldest one so far. They are
    // appended at the end of the list, so the model has to order them by time itself.
    rows.push_back(std::make_shared<const ChatMessage>(
        w.message(QStringLiteral("older-%1").arg(i), kVelina, 200'000 + i * 60)));
  }
  w.chat->setMessages(rows);
  w.flush();
  EXPECT_EQ(view->list()->visualRect(view->rowModel()->index(w.rowOf(seen))).top(), y);
}

TEST(ProjectChat, ALongChatMeasuresTheRowsNearTheViewAndShowsThemInTheirHeights) {
  ChatWindow w;
  ProjectChatView* view = w.open();
  // Bodies from one word to several lines, so a guess from the length is
  // often wrong.
  const QString words[] = {QStringLiteral("Ок"), QStringLiteral("Договорились, до завтра"),
                           QStringLiteral("Смета: плитка, клей, краска, валики, грунтовка, "
                                          "затирка и ещё шпатели для всех комнат и балкона"),
                           QStringLiteral("Раз\nдва\nтри\nчетыре")};
  data::Rows<ChatMessage> rows;
  for (int i = 0; i < 1000; ++i) {
    QString body = words[i % 4];
    // Between zero and six more phrases are added, so neighbouring rows differ a lot in length and
    // height.
    for (int k = 0; k < i % 7; ++k) body += QStringLiteral(" ") + words[(i + k) % 3];
    rows.push_back(std::make_shared<const ChatMessage>(
        w.message(QStringLiteral("m-%1").arg(i), i % 3 ? kVelina : kMe, 100'000 - i * 60, body)));
  }
  w.chat->setMessages(rows);
  w.flush();
  QListView* list = view->list();
  QScrollBar* bar = list->verticalScrollBar();
  ChatRowDelegate* delegate = view->rowDelegate();
  // The signal tells of a row painted before it was measured, so its count has to stay at zero
  // through the whole test.
  QSignalSpy late(delegate, &ChatRowDelegate::paintedUnmeasured);
  // For the rows that touch the viewport this checks that they were measured and that the list
  // gives them exactly the height of their layout. A wrong height would cut a row off or leave a
  // gap.
  const auto expectSeenExact = [&](const char* where) {
    SCOPED_TRACE(where);
    const int height = list->viewport()->height();
    int seen = 0;
    for (int r = 0; r < view->rowModel()->rowCount(); ++r) {
      const QModelIndex index = view->rowModel()->index(r);
      const QRect rect = list->visualRect(index);
      if (rect.bottom() < 0 || rect.top() >= height) continue;
      ++seen;
      EXPECT_TRUE(delegate->measured(index)) << r;
      EXPECT_EQ(rect.height(), delegate->layoutOf(index).height) << r;
    }
    EXPECT_GT(seen, 0);
    // Grabbing the viewport forces a paint, without which the signal counted on the next line
    // could not come.
    list->viewport()->grab();
    EXPECT_EQ(late.count(), 0) << "no row was painted in a guessed height";
  };
  EXPECT_EQ(bar->value(), bar->maximum());
  expectSeenExact("at the bottom");
  const QModelIndex last = view->rowModel()->index(view->rowModel()->rowCount() - 1);
  // The last row ends exactly at the lower edge, so correcting guessed heights has not left the
  // view short of the end.
  EXPECT_EQ(list->visualRect(last).bottom(), list->viewport()->height() - 1);
  // This keeps the saving in place: measuring all the rows up front would pass the other checks
  // but fail here.
  EXPECT_FALSE(delegate->measured(view->rowModel()->index(500))) << "far rows are guessed";

  // A jump keeps the row it lands on where it landed.
  bar->setValue(bar->maximum() / 2);
  expectSeenExact("in the middle");
  const QModelIndex top = list->indexAt(QPoint(1, 1));
  const int y = list->visualRect(top).top();
  // The view goes up by half its height and back again. Rows measured on the way replace guesses,
  // and that must not shift the row that was at the top.
  bar->setValue(bar->value() - list->viewport()->height() / 2);
  bar->setValue(bar->value() + list->viewport()->height() / 2);
  EXPECT_EQ(list->visualRect(top).top(), y);
  bar->setValue(0);
  expectSeenExact("at the top");
  EXPECT_EQ(list->visualRect(view->rowModel()->index(0)).top(), 0);
  // Keys move through rows measured on the way.
  list->setFocus();
  // The keyboard starts on row 1 because row 0 is not a message.
  list->setCurrentIndex(view->rowModel()->index(1));
  for (int i = 0; i < 40; ++i) {
    QTest::keyClick(list, Qt::Key_PageDown);
    // The whole rectangle is checked and not just a part, so a page step that relied on guessed
    // heights would show up here.
    ASSERT_TRUE(list->viewport()->rect().contains(list->visualRect(list->currentIndex())))
        << "the keyboard's row stays in view, whole, after " << i + 1;
  }
  expectSeenExact("after paging down");
}

TEST(ProjectChat, TheKeyboardsRowStaysCurrentWhenMessagesArrive) {
  ChatWindow w;
  ProjectChatView* view = w.open();
  QAbstractItemModelTester tester(view->rowModel(),
                                  QAbstractItemModelTester::FailureReportingMode::Fatal);
  w.addMany(5);
  // The id is kept so that the check at the end is about the message and not about a row number.
  const QString focused = w.row(2).message->id;
  view->list()->setCurrentIndex(view->rowModel()->index(2));
  w.add(w.message("newest", kVelina, 1));
  const QModelIndex current = view->list()->currentIndex();
  ASSERT_TRUE(current.isValid()) << "a publish must not reset the list";
  ASSERT_TRUE(w.row(current.row()).message);
  EXPECT_EQ(w.row(current.row()).message->id, focused);
}

// The button appears from 100 loaded messages on, and it stays until a load answers that nothing
// more is left.
TEST(ProjectChat, HistoryButtonNeedsAHundredMessagesAndMoreToLoad) {
  struct Case {
    int messages;
    bool shown;
  };
  for (const Case c : {Case{99, false}, Case{100, true}}) {
    ChatWindow w;
    ProjectChatView* view = w.open();
    w.addMany(c.messages);
    EXPECT_EQ(view->historyButtonShown(), c.shown) << c.messages;
    // The delegate draws the button from its own context, which has to agree with the view.
    EXPECT_EQ(view->rowDelegate()->context().historyButton, c.shown);
    if (!c.shown) continue;
    // One answer is scripted, and it says that more remains. The second load finds no script and
    // counts as the end of the history.
    w.chat->olderAnswers = {true};
    // The history button sits in row 0, and its rectangle is kept in the layout's bubble field.
    // Its centre is passed as the point of the click.
    view->activate(0, view->rowDelegate()->layoutOf(view->rowModel()->index(0)).bubble.center());
    w.flush();
    EXPECT_EQ(w.chat->olderLoads, 1);
    EXPECT_TRUE(view->historyButtonShown()) << "more remain";
    view->loadOlder();
    w.flush();
    EXPECT_FALSE(view->historyButtonShown()) << "the service has no more";
  }
}

// ---- read marks and polling ---------------------------------------------------------

TEST(ProjectChat, ASeenChatMarksTheNewestConfirmedMessageAndTheBadgeFollows) {
  ChatWindow w;
  ProjectChatView* view = w.open();
  const QDateTime baseline = w.readUntil();
  // Time moves on so that the next message is newer than the mark; with an equal time it would not
  // count as unread.
  w.advance(10'000);
  w.page->hide();  // another section is shown
  w.flush();
  EXPECT_FALSE(view->isActive());
  const ChatMessage fresh = w.message("fresh", kVelina, 0);
  w.add(fresh);
  EXPECT_EQ(w.readUntil(), baseline) << "a hidden chat marks nothing";
  EXPECT_EQ(w.unread(), 1);

  w.page->show();
  w.flush();
  EXPECT_TRUE(view->isActive());
  // The mark takes the time of the message and not the time at which the chat was seen.
  EXPECT_EQ(w.readUntil(), fresh.createdAt);
  EXPECT_EQ(w.unread(), 0);

  // My pending copy stamped an hour ahead does not move the mark.
  ChatMessage ahead = w.message("ahead", kMe, -3600);
  ahead.pending = true;
  w.add(ahead);
  EXPECT_EQ(w.readUntil(), fresh.createdAt);

  // Another tab: unseen again, and the badge counts.
  w.tabs->setCurrentIndex(0);
  w.flush();
  // One second more makes the next message newer than the mark left by the previous one, so it can
  // count as unread.
  w.advance(1000);
  w.add(w.message("later", kVelina, 0));
  EXPECT_EQ(w.unread(), 1);
  w.tabs->setCurrentIndex(3);
  w.flush();
  EXPECT_EQ(w.unread(), 0);

  // A minimised window is not seen.
  w.window->setWindowState(Qt::WindowMinimized);
  w.flush();
  EXPECT_FALSE(view->isActive());
  w.window->setWindowState(Qt::WindowNoState);
  w.flush();
}

TEST(ProjectChat, RefreshesEveryThreeSecondsOnlyWhileActive) {
  ChatWindow w;
  w.open();
  // Opening the chat may refresh it already, so the test counts from here.
  const int start = w.chat->refreshes;
  // Nine seconds hold three intervals of three seconds.
  w.advance(9000);
  EXPECT_EQ(w.chat->refreshes - start, 3);
  w.tabs->setCurrentIndex(1);
  w.flush();
  // The count is taken after the switch, so that a refresh caused by the switch itself would not
  // be blamed on the timer.
  const int off = w.chat->refreshes;
  w.advance(9000);
  EXPECT_EQ(w.chat->refreshes, off);
  w.tabs->setCurrentIndex(3);  // back on the tab: one refresh at once, then the timer
  w.flush();
  EXPECT_EQ(w.chat->refreshes, off + 1);
  w.page->hide();
  w.flush();
  // The tab is still the chat's, so this covers the other reason to stop: the page is hidden.
  w.advance(9000);
  EXPECT_EQ(w.chat->refreshes, off + 1);
}

// ---- the composer ------------------------------------------------------------------

TEST(ProjectChat, SuggestionsFollowTheMentionBeforeTheCursor) {
  ChatWindow w;
  ProjectChatView* view = w.open();
  struct Case {
    const char* text;
    QStringList nicknames;
  };
  // A match may be in the nickname or in the display name. Missing from the full list are the demo
  // user, u-nonick, who has no nickname to insert, and u-out, who is no member.
  const Case cases[] = {
      {"Привет @", {"anna", "boris", "velina", "zed"}},  // sorted, without me or outsiders
      {"@", {"anna", "boris", "velina", "zed"}},
      {"mail@", {}},  // right after a letter
      {"@an", {"anna"}},
      {"@smi", {"anna"}},  // the display name contains it
      {"@nobody", {}},
      {"@velina ", {}},  // the mention is finished
  };
  for (const Case& c : cases) {
    type(view, QString::fromUtf8(c.text));
    w.flush();
    EXPECT_EQ(view->suggestions()->nicknames(), c.nicknames) << c.text;
    // The panel must be hidden when there is nothing to offer, or it would stand empty above the
    // composer.
    EXPECT_EQ(view->suggestions()->isVisibleTo(view), !c.nicknames.isEmpty()) << c.text;
  }
  type(view, QStringLiteral("Привет, @bo как дела"));
  QTextCursor cursor = view->composer()->textCursor();
  // "Привет, " takes eight characters and "@bo" three, so position 11 is right after the
  // unfinished mention, in the middle of the text.
  cursor.setPosition(11);
  view->composer()->setTextCursor(cursor);
  EXPECT_EQ(view->suggestions()->nicknames(), QStringList{"boris"});
  view->insertMention(QStringLiteral("boris"));
  // The mention brings its own space and the one already there stays, hence the two spaces.
  EXPECT_EQ(view->composer()->rawText(), QStringLiteral("Привет, @boris  как дела"));
  // The mention starts at 8, and "@boris " is seven characters long, so the cursor ends at 15,
  // ready for typing on.
  EXPECT_EQ(view->composer()->textCursor().position(), 15);
}

TEST(ProjectChat, TheSuggestionsPanelIsAsTallAsItsRows) {
  ChatWindow w;
  ProjectChatView* view = w.open();
  QListWidget* list = view->suggestions();
  type(view, QStringLiteral("@an"));
  w.flush();
  ASSERT_EQ(list->count(), 1);
  const int one = list->height();
  // The panel is at most its single row plus the frame on both sides, so no empty space is left
  // below the row.
  EXPECT_LE(one, list->sizeHintForRow(0) + 2 * list->frameWidth());
  EXPECT_GE(list->viewport()->height(), list->sizeHintForRow(0));
  type(view, QStringLiteral("@"));
  w.flush();
  ASSERT_EQ(list->count(), 4);
  EXPECT_GT(list->height(), one);
  // The panel grows with its rows up to this limit, and four rows must still fit without a scroll
  // bar.
  EXPECT_LE(list->height(), 220);
  EXPECT_FALSE(list->verticalScrollBar()->isVisible());
}

TEST(ProjectChat, EnterInsertsASuggestionOrSendsAndShiftEnterBreaksTheLine) {
  ChatWindow w;
  ProjectChatView* view = w.open();
  ChatComposer* field = view->composer();
  type(view, QStringLiteral("@ve"));
  // While a suggestion is offered, Enter takes it and sends nothing. The space it adds ends the
  // mention, so the next Enter is free to send.
  QTest::keyClick(field, Qt::Key_Return);
  w.flush();
  EXPECT_EQ(field->rawText(), QStringLiteral("@velina "));
  EXPECT_TRUE(w.chat->sent.empty());

  QTest::keyClick(field, Qt::Key_Return, Qt::ShiftModifier);
  QTest::keyClicks(field, QStringLiteral("ok"));
  EXPECT_EQ(field->rawText(), QStringLiteral("@velina \nok"));
  EXPECT_TRUE(w.chat->sent.empty());

  // Enter on the number pad is another key and comes with its own modifier, which must not be
  // taken for Shift.
  QTest::keyClick(field, Qt::Key_Enter, Qt::KeypadModifier);
  w.flush();
  ASSERT_EQ(w.chat->sent.size(), 1u);
  // The text is trimmed at its ends only; the space before the line break is inside the text and
  // stays.
  EXPECT_EQ(w.chat->sent[0].text, QStringLiteral("@velina \nok").trimmed());
  EXPECT_EQ(field->rawText(), QString());
}

TEST(ProjectChat, SpacesAloneSendNothingAndFilesGoWithoutText) {
  ChatWindow w;
  ProjectChatView* view = w.open();
  type(view, QStringLiteral("   \n  "));
  view->send();
  w.flush();
  EXPECT_TRUE(w.chat->sent.empty());
  // The answer has to be queued before attach() opens the dialog. The argument false asks for
  // files of all kinds, and true asks for photos.
  w.dialogs->answerOpen({w.picked("a.txt", 5)});
  view->attach(false);
  w.flush();
  ASSERT_EQ(view->session().pending().size(), 1u);
  type(view, QString());
  view->send();
  w.flush();
  ASSERT_EQ(w.chat->sent.size(), 1u);
  // A message may have no text as long as it has files, so the check for an empty message has to
  // look at both.
  EXPECT_EQ(w.chat->sent[0].text, QString());
  EXPECT_EQ(w.chat->sent[0].files.size(), 1u);
  EXPECT_TRUE(view->session().pending().empty());
}

TEST(ProjectChat, AttachKeepsTenFilesAndTwentyMebibytesEach) {
  ChatWindow w;
  ProjectChatView* view = w.open();
  std::vector<platform::PickedFile> nine;
  // Nine files leave room for exactly one more, which puts the next choice of three across the
  // limit.
  for (int i = 0; i < 9; ++i) nine.push_back(w.picked(QStringLiteral("f%1.txt").arg(i), 3));
  w.dialogs->answerOpen(nine);
  view->attach(false);
  w.flush();
  ASSERT_EQ(view->session().pending().size(), 9u);
  // This refers into the list of recorded requests, so it is read before another dialog adds to
  // that list.
  const platform::OpenFileOptions& asked = w.dialogs->openRequests().back();
  EXPECT_TRUE(asked.multiple);
  // The dialog is asked for paths and not for contents, so a file can be refused for its size
  // before it is read.
  EXPECT_FALSE(asked.withData);
  EXPECT_EQ(asked.title, QStringLiteral("Выберите файлы"));

  w.dialogs->answerOpen({w.picked("x.png", 3), w.picked("y.png", 3), w.picked("z.png", 3)});
  view->attach(true);
  w.flush();
  EXPECT_EQ(w.dialogs->openRequests().back().title, QStringLiteral("Выберите фото"));
  // Of the three chosen, the first fills the tenth place and the other two are dropped, with a
  // message that says how many were added.
  ASSERT_EQ(view->session().pending().size(), 10u);
  EXPECT_EQ(view->session().pending().back().fileName, QStringLiteral("x.png"));
  // The file on disk holds nothing but zeros, so the type can only have come from the name.
  EXPECT_EQ(view->session().pending().back().mimeType, QStringLiteral("image/png"));
  EXPECT_EQ(w.shown(), QStringLiteral("Добавлено файлов: 1, больше в одно сообщение нельзя"));

  const std::size_t requests = w.dialogs->openRequests().size();
  view->attach(false);
  w.flush();
  EXPECT_EQ(w.dialogs->openRequests().size(), requests) << "no dialog with 10 pending";
  EXPECT_EQ(w.shown(), QStringLiteral("В одном сообщении не больше 10 файлов"));
}

TEST(ProjectChat, ExactlyTwentyMebibytesIsAcceptedOneByteMoreIsNamed) {
  ChatWindow w;
  ProjectChatView* view = w.open();
  // The larger one has no file behind it: it must be refused by its size alone.
  w.dialogs->answerOpen({w.picked("exact.bin", models::kMaxFileBytes),
                         w.picked("big.bin", models::kMaxFileBytes + 1, false),
                         w.picked("folder/../name.txt", 1)});
  view->attach(false);
  w.flush();
  // The file of exactly the limit and the small one are taken, while the one a byte larger is
  // refused without affecting the others.
  ASSERT_EQ(view->session().pending().size(), 2u);
  // The contents are read in full when the file is attached, so sending does not need the file on
  // disk.
  EXPECT_EQ(view->session().pending()[0].bytes.size(), models::kMaxFileBytes);
  EXPECT_EQ(view->session().pending()[1].fileName, QStringLiteral("name.txt"))
      << "a name, never a path";
  EXPECT_EQ(w.shown(), QStringLiteral("Больше 20 МБ, не добавлены: big.bin"));
}

TEST(ProjectChat, EditingDropsPickedFilesAndHidesAttach) {
  ChatWindow w;
  ProjectChatView* view = w.open();
  const ChatMessage mine = w.message("mine", kMe, 60, QStringLiteral("было"));
  w.add(mine);
  w.dialogs->answerOpen({w.picked("a.txt", 3)});
  view->attach(false);
  w.flush();
  ASSERT_EQ(view->session().pending().size(), 1u);
  view->startEditing(mine);
  // An edit changes only the text of a message, so the files picked for a new one are dropped and
  // the attach button goes until the edit ends.
  EXPECT_TRUE(view->session().pending().empty());
  EXPECT_FALSE(view->attachButton()->isVisibleTo(view));
  EXPECT_TRUE(view->editingBar()->isVisibleTo(view));
  EXPECT_EQ(view->composer()->rawText(), QStringLiteral("было"));
  EXPECT_EQ(view->sendButton()->toolTip(), widgets::tooltipSafe(QStringLiteral("Сохранить")));
  type(view, QStringLiteral("  "));
  view->send();
  w.flush();
  EXPECT_TRUE(w.chat->edits.empty()) << "an empty edit saves nothing";
  // The edit stays open after the refused save, so the user can go on typing.
  EXPECT_TRUE(view->session().editing().has_value());
  type(view, QStringLiteral("стало"));
  view->send();
  w.flush();
  ASSERT_EQ(w.chat->edits.size(), 1u);
  EXPECT_EQ(w.chat->edits[0], std::make_pair(QStringLiteral("mine"), QStringLiteral("стало")));
  EXPECT_FALSE(view->session().editing().has_value());
  EXPECT_TRUE(view->attachButton()->isVisibleTo(view));
}

TEST(ProjectChat, AFailedSendPutsItsTextAndFilesBeforeTheNewer) {
  ChatWindow w;
  ProjectChatView* view = w.open();
  // The delay is in virtual time. It keeps the send under way long enough for a second message to
  // be written meanwhile.
  w.chat->sendLatencyMs = 5000;
  w.chat->failNextSend = QStringLiteral("Нет сети");
  w.dialogs->answerOpen({w.picked("first.txt", 3)});
  view->attach(false);
  w.flush();
  type(view, QStringLiteral("первое"));
  view->send();
  w.flush();
  EXPECT_TRUE(view->session().sending());
  // Row 0 is not a message, so with a single message its row number equals messageCount(), which
  // is 1.
  EXPECT_EQ(w.row(w.view->rowModel()->messageCount()).message->pending, true);
  type(view, QStringLiteral("второе"));
  w.dialogs->answerOpen({w.picked("second.txt", 3)});
  view->attach(false);
  // The send ends exactly here, with the failure. What was typed and picked in the meantime must
  // not be overwritten when the first message returns.
  w.advance(5000);
  EXPECT_FALSE(view->session().sending());
  // The returned text goes first and the newer follows on its own line; the files below keep the
  // same order.
  EXPECT_EQ(view->composer()->rawText(), QStringLiteral("первое\nвторое"));
  ASSERT_EQ(view->session().pending().size(), 2u);
  EXPECT_EQ(view->session().pending()[0].fileName, QStringLiteral("first.txt"));
  EXPECT_EQ(view->session().pending()[1].fileName, QStringLiteral("second.txt"));
  EXPECT_EQ(w.shown(), QStringLiteral("Нет сети"));
  EXPECT_EQ(view->rowModel()->messageCount(), 0) << "the pending copy went";
}

TEST(ProjectChat, TheComposerShowsOneToSixLinesFromTheFirstFrame) {
  ChatWindow w;
  ProjectChatView* view = w.open();
  ChatComposer* field = view->composer();
  const double line = QFontMetricsF(field->font()).lineSpacing();
  const double margins = 2 * field->document()->documentMargin();
  // The room for text, without the document's margins, is measured in lines and may be a fraction.
  // A value from 1 up to 2 means that one line is shown whole and a second is not.
  const auto shownLines = [&] { return (field->viewport()->height() - margins) / line; };
  {
    SCOPED_TRACE("before any key: the hint's line whole, no scroll bar");
    EXPECT_GE(shownLines(), 1.0);
    EXPECT_LT(shownLines(), 2.0);
    EXPECT_FALSE(field->verticalScrollBar()->isVisible());
    EXPECT_TRUE(testing_layout::layoutSound(view));
    // The attach and send buttons stand level with the one line.
    const auto middle = [&](const QWidget* w) { return w->mapTo(view, w->rect().center()).y(); };
    // One pixel of difference is allowed, since halving an odd height rounds.
    EXPECT_NEAR(middle(view->attachButton()), middle(field), 1);
    EXPECT_NEAR(middle(view->sendButton()), middle(field), 1);
  }
  {
    SCOPED_TRACE("three lines");
    type(view, QStringLiteral("один\nдва\nтри"));
    w.flush();
    EXPECT_GE(shownLines(), 3.0);
    EXPECT_LT(shownLines(), 4.0);
    EXPECT_FALSE(field->verticalScrollBar()->isVisible());
  }
  {
    SCOPED_TRACE("ten lines: six shown, the rest scrolls");
    type(view, QStringLiteral("1\n2\n3\n4\n5\n6\n7\n8\n9\n10"));
    w.flush();
    EXPECT_GE(shownLines(), 6.0);
    EXPECT_LT(shownLines(), 7.0);
  }
  {
    SCOPED_TRACE("the send button is filled in the primary colour");
    QToolButton* send = view->sendButton();
    const QImage shot = send->grab().toImage();
    // The point is in the middle from left to right but only three pixels from the top, which
    // keeps it on the button's fill and off a symbol at its centre.
    const QColor centre = shot.pixelColor(shot.width() / 2, 3);
    EXPECT_EQ(centre.rgb(), QColor::fromRgba(widgets::Theme::scheme(view).primary).rgb());
  }
}

TEST(ProjectChat, TheComposerKeepsFourThousandCharactersWithoutSplittingAPair) {
  ChatWindow w;
  ProjectChatView* view = w.open();
  // The emoji takes two UTF-16 units, so 3999 + 2 would be 4001. Cutting at 4000 would leave half
  // of the pair, so the whole emoji goes.
  view->composer()->setPlainText(QString(3999, u'a') + QStringLiteral("😀b"));
  EXPECT_EQ(view->composer()->rawText(), QString(3999, u'a'));
  // Here 3998 + 2 makes exactly 4000, so the emoji fits and only the letter after it is cut.
  view->composer()->setPlainText(QString(3998, u'a') + QStringLiteral("😀b"));
  EXPECT_EQ(view->composer()->rawText(), QString(3998, u'a') + QStringLiteral("😀"));
}

// ---- the message menu --------------------------------------------------------------

TEST(ProjectChat, MenuOnlyOnConfirmedMessagesWithItsEntries) {
  ChatWindow w;
  ProjectChatView* view = w.open();
  ChatMessage gone = w.message("gone", kVelina, 300);
  gone.deletedAt = w.clock->now();
  ChatMessage pending = w.message("pending", kMe, 200);
  pending.pending = true;
  w.add(gone);
  w.add(pending);
  w.add(w.message("hers", kVelina, 100, QStringLiteral("Купи & привези, @demo")));
  // The menu is asked for directly, so this shows that openMenu() itself refuses such rows,
  // whatever the list does with clicks.
  for (const char* id : {"gone", "pending"}) {
    view->openMenu(w.rowOf(id));
    w.flush();
    EXPECT_EQ(w.routes(), 0) << id;
  }
  // The secondary click opens it.
  const QRect bubble = view->list()->visualRect(view->rowModel()->index(w.rowOf("hers")));
  // The event goes to the viewport, with the position in its own coordinates and in global ones,
  // since the list finds the row from the position.
  QContextMenuEvent click(QContextMenuEvent::Mouse, bubble.center(),
                          view->list()->viewport()->mapToGlobal(bubble.center()));
  QApplication::sendEvent(view->list()->viewport(), &click);
  w.flush();
  ASSERT_EQ(w.routes(), 1);
  widgets::Route* sheet = widgets::ModalLayer::of(w.window.get())->top();
  QStringList texts;
  for (auto* button : sheet->findChildren<QPushButton*>()) texts.append(button->text());
  EXPECT_EQ(texts, (QStringList{"Копировать текст", "Упомянуть @velina", "Удалить"}));
  sheet->findChildren<QPushButton*>().front()->click();
  w.flush();
  ASSERT_EQ(w.clipboard->texts().size(), 1u);
  // The copied text has a single "&" as it was written, without the escaping that a button label
  // would need.
  EXPECT_EQ(w.clipboard->texts()[0], QStringLiteral("Купи & привези, @demo"));
  EXPECT_EQ(w.shown(), QStringLiteral("Текст скопирован"));
  EXPECT_EQ(w.routes(), 0);
}

// A held press opens the menu; a press moved beyond the drag distance before
// the hold ends does not.
TEST(ProjectChat, ALongPressOpensTheMenuUnlessThePressMoved) {
  ChatWindow w;
  ProjectChatView* view = w.open();
  w.add(w.message("hers", kVelina, 100));
  w.flush();
  QWidget* viewport = view->list()->viewport();
  const QPoint at = view->list()->visualRect(view->rowModel()->index(w.rowOf("hers"))).center();
  // The press moves by exactly the drag distance, the smallest move that has to count as a drag.
  const QPoint away = at + QPoint(QApplication::startDragDistance(), 0);
  QTest::mousePress(viewport, Qt::LeftButton, {}, at);
  // A move event has no button of its own, so the held left button is given only in the state of
  // the buttons; that marks the press as still going on.
  QMouseEvent move(QEvent::MouseMove, QPointF(away), viewport->mapToGlobal(QPointF(away)),
                   Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(viewport, &move);
  w.advance(widgets::kLongPressMs);
  EXPECT_EQ(w.routes(), 0);
  QTest::mouseRelease(viewport, Qt::LeftButton, {}, away);
  QTest::mousePress(viewport, Qt::LeftButton, {}, at);
  // One millisecond short of the limit nothing may open, and the next millisecond must open the
  // menu.
  w.advance(widgets::kLongPressMs - 1);
  EXPECT_EQ(w.routes(), 0);
  w.advance(1);
  EXPECT_EQ(w.routes(), 1);
}

// ---- attachment addresses ----------------------------------------------------------

TEST(ProjectChat, AddressesAreKeptFortyMinutesPerUser) {
  ChatWindow w;
  ProjectChatView* view = w.open();
  w.add(w.message("m", kVelina, 60, QString()));
  w.attachment("doc", "m", QStringLiteral("plan.pdf"), QStringLiteral("application/pdf"));
  // This is a copy, because the test goes on using the attachment after the user has changed.
  const ChatAttachment doc = *w.row(w.rowOf("m")).attachments.front();
  auto openIt = [&] {
    testing_support::start(openChatFile(view, w.container.get(), doc));
    w.flush();
  };
  openIt();
  ASSERT_EQ(w.opener->opened().size(), 1u);
  EXPECT_EQ(w.opener->opened()[0], QUrl(QStringLiteral("https://files.test/doc")));
  // The two steps stand on either side of the limit: 39 minutes still use the kept address, and
  // two more make 41, which asks for a new one. The file is opened in both cases.
  w.advance(39 * 60 * 1000);
  openIt();
  EXPECT_EQ(w.chat->urlRequests.size(), 1u) << "within 40 minutes";
  EXPECT_EQ(w.opener->opened().size(), 2u);
  w.advance(2 * 60 * 1000);
  openIt();
  EXPECT_EQ(w.chat->urlRequests.size(), 2u) << "after 41 minutes";

  // Another sign-in: the previous user's addresses are gone.
  testing_support::start(w.auth->signOut());
  w.flush();
  testing_support::start(
      w.auth->verifyPhoneCode(QStringLiteral("+79990000000"), QStringLiteral("1234")));
  w.flush();
  // The last address is fresh here, so a third request can only come from the change of user. An
  // address kept for one user must not serve the next.
  openIt();
  EXPECT_EQ(w.chat->urlRequests.size(), 3u);

  // Nothing accepts it: said so.
  w.opener->setResult(false);
  openIt();
  EXPECT_EQ(w.shown(),
            QStringLiteral("Не удалось открыть файл: нет программы, которая его откроет"));
}

}  // namespace
}  // namespace features::projects::project_chat_test
