// The project chat with 10,000 messages from 4 authors over 60 days (5 %
// with attachments, some mentions), profiles and members loaded, offscreen
// at 1280 × 800:
// - open: the view built and grabbed (rows, layout of every row, first frame);
// - scroll frame: one page up, then rendered.
// Each is run 15 times after one warm-up; the medians are printed, and the
// last line is the scroll frame.
#include "data/memory_repository.h"
#include "features/projects/chat_rows.h"
#include "features/projects/project_chat_view.h"
#include "platform/memory_preferences_store.h"
#include "platform/provider_binding.h"
#include "platform/virtual_clock.h"
#include "services/demo_auth_service.h"
#include "state/root_providers.h"
#include "state/session_providers.h"
#include "state/table_providers.h"
#include "widgets/theme.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QListView>
#include <QRandomGenerator>
#include <QScrollBar>
#include <QTabBar>
#include <QTimeZone>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

using models::ChatAttachment;
using models::ChatMessage;

// The modulo tests in makeData turn this into 500 attachments (every 20th), 200 edited messages
// (every 50th) and 1,112 mentions (every 9th, from 0).
constexpr int kMessages = 10'000;
constexpr int kRuns = 15;
const QString kProject = QStringLiteral("p-bench");
// Runs parallel to kNicks and to the names in makeData: one index is one person. The first is also
// the user the rows are built for in main.
const QString kAuthors[] = {QStringLiteral("demo-user"), QStringLiteral("u-anna"),
                            QStringLiteral("u-boris"), QStringLiteral("u-vera")};
const QString kNicks[] = {QStringLiteral("demo"), QStringLiteral("anna"), QStringLiteral("boris"),
                          QStringLiteral("vera")};

struct Data {
  data::Rows<ChatMessage> messages;
  data::Rows<ChatAttachment> attachments;
  data::Rows<models::Profile> profiles;
  data::Rows<models::ProjectMember> members;
};

// Builds the whole chat ending just before now, in ascending order of time. The same now gives the
// same data on every run, as the random choices come from a fixed seed.
Data makeData(const QDateTime& now) {
  QRandomGenerator random(38);
  Data d;
  const QString bodies[] = {
      QStringLiteral("Ок"),
      QStringLiteral("Договорились, завтра в десять у подъезда"),
      QStringLiteral("Посмотрите, пожалуйста, смету: там обновились цены на плитку и клей, "
                     "а ещё нужно решить, кто едет за краской в субботу"),
      QStringLiteral("Привет!\nЯ купила валики и две банки грунтовки.\nЧеки в заметках."),
  };
  // 5,184,000 seconds. It is 64-bit because the product with i below reaches about 5.2e10, more
  // than 32 bits hold.
  const qint64 span = 60LL * 24 * 3600;
  for (int i = 0; i < kMessages; ++i) {
    ChatMessage m;
    m.id = QStringLiteral("msg-%1").arg(i);
    m.projectId = kProject;
    const int author = random.bounded(4);
    m.authorId = kAuthors[author];
    // Every body its own text, as in a real chat, though words repeat.
    m.body = bodies[random.bounded(4)] + QStringLiteral(" (№%1)").arg(i);
    if (i % 9 == 0) {
      // The next author in the list, wrapping from 3 to 0, so nobody mentions themselves.
      const int other = (author + 1) % 4;
      m.body = QStringLiteral("@") + kNicks[other] + QStringLiteral(", ") + m.body;
      // The text names the person by nickname, the mention list by user id; both come from the
      // same index.
      m.mentions = {kAuthors[other]};
    }
    // Message 0 falls exactly 60 days before now and the last one 519 seconds before it; the step
    // is about 518 seconds.
    m.createdAt = now.addSecs(-span + span * i / kMessages);
    if (i % 50 == 0) m.editedAt = m.createdAt.addSecs(30);
    d.messages.push_back(std::make_shared<const ChatMessage>(std::move(m)));
    if (i % 20 == 0) {
      ChatAttachment a;
      a.id = QStringLiteral("att-%1").arg(i);
      // Repeats the message's id from i, since m has been moved from by this point.
      a.messageId = QStringLiteral("msg-%1").arg(i);
      a.projectId = kProject;
      // Attachments sit at multiples of 20, so those at multiples of 40 are pictures and the rest
      // are documents: 250 of each.
      const bool picture = i % 40 == 0;
      a.fileName =
          picture ? QStringLiteral("photo-%1.jpg").arg(i) : QStringLiteral("smeta-%1.pdf").arg(i);
      a.mimeType = picture ? QStringLiteral("image/jpeg") : QStringLiteral("application/pdf");
      a.sizeBytes = 100'000 + i;
      d.attachments.push_back(std::make_shared<const ChatAttachment>(std::move(a)));
    }
  }
  const QString names[] = {QStringLiteral("Я"), QStringLiteral("Анна"), QStringLiteral("Борис"),
                           QStringLiteral("Вера")};
  for (int i = 0; i < 4; ++i) {
    models::Profile p;
    p.id = kAuthors[i];
    p.nickname = kNicks[i];
    p.displayName = names[i];
    d.profiles.push_back(std::make_shared<const models::Profile>(p));
    d.members.push_back(std::make_shared<const models::ProjectMember>(models::ProjectMember{
        kProject, kAuthors[i], i == 0 ? models::ProjectRole::owner : models::ProjectRole::editor}));
  }
  return d;
}

// Takes its own copy to sort, so the caller's order stays. The list must not be empty; for an even
// count it gives the upper of the two middle values.
double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// Runs prepare and run in turn, 16 times, and times only run. An empty prepare is skipped.
// Whatever the last run leaves behind stays, which main relies on for the open chat.
double measure(const std::function<void()>& prepare, const std::function<void()>& run) {
  std::vector<double> times;
  for (int i = 0; i <= kRuns; ++i) {
    if (prepare) prepare();
    QElapsedTimer timer;
    timer.start();
    run();
    const double ms = static_cast<double>(timer.nsecsElapsed()) / 1e6;
    if (i > 0) times.push_back(ms);  // the first run warms caches
  }
  return median(times);
}

// Overrides a table provider with rows that are already loaded. The lambda holds its own copy of
// the list, whose elements are shared pointers, so the records themselves are not duplicated.
template <typename T>
platform::Override table(const state::TableProvider<T>& provider, data::Rows<T> rows) {
  return provider.overrideWith(
      [rows](platform::Ref&) { return platform::AsyncValue<data::TableRows<T>>::data(rows); });
}

}  // namespace

int main(int argc, char** argv) {
  // Has to be set before QApplication is constructed, which is when Qt picks its platform plugin.
  // A value given from outside is kept.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  widgets::Theme theme;
  theme.setAnimationsEnabled(false);
  theme.apply({});

  auto clock = std::make_shared<platform::VirtualClock>(
      QDateTime(QDate(2026, 3, 10), QTime(9, 0), QTimeZone::utc()));
  auto timers = std::make_shared<platform::VirtualTimerFactory>(*clock);
  auto auth = std::make_shared<services::DemoAuthService>();
  auto repository = std::make_shared<data::MemoryRepository>(clock);
  // Dated from the virtual clock, so the messages keep the same distance from now whatever day the
  // benchmark runs.
  const Data d = makeData(clock->now());
  platform::ProviderContainer container(
      {
          state::prefsProvider.overrideWithValue(
              std::make_shared<platform::MemoryPreferencesStore>()),
          state::clockProvider.overrideWithValue(std::shared_ptr<platform::Clock>(clock)),
          state::timerFactoryProvider.overrideWithValue(
              std::shared_ptr<platform::TimerFactory>(timers)),
          state::authServiceProvider.overrideWithValue(
              std::shared_ptr<services::AuthService>(auth)),
          state::repositoryFactoryProvider.overrideWithValue([repository](const QString&) {
            // The argument is ignored: every call gets the one repository made above.
            return std::shared_ptr<data::AppRepository>(repository);
          }),
          state::isDemoProvider.overrideWithValue(true),
          table(state::chatMessagesProvider, d.messages),
          table(state::chatAttachmentsProvider, d.attachments),
          table(state::profilesProvider, d.profiles),
          table(state::membersProvider, d.members),
      },
      timers.get());
  // The sign-in is started and the clock flushed before any provider is read or any view built.
  QCoro::Task<void> signIn =
      auth->verifyPhoneCode(QStringLiteral("+79990000000"), QStringLiteral("1234"));
  clock->flush();

  QWidget window;
  window.resize(1280, 800);
  platform::attachContainer(&window, &container);
  // On the stack with a parent: being declared after the window, it is destroyed first and leaves
  // the window's children, so the window does not delete it again.
  QTabBar tabs(&window);
  for (int i = 0; i < 5; ++i) tabs.addTab(QStringLiteral("%1").arg(i));
  // The same index is passed to the chat view below.
  tabs.setCurrentIndex(3);
  window.show();

  // The rows alone.
  const auto& messages = container.read(state::projectChatProvider(kProject));
  const auto& files = container.read(state::chatFilesByMessageProvider);
  const auto& profiles = container.read(state::profilesByIdProvider);
  const double rowsMs = measure({}, [&] {
    const auto rows =
        features::projects::buildChatRows({messages, files, profiles, QStringLiteral("demo-user")});
    // One row per message is expected; another count is printed, as the time would then be for
    // different work.
    if (rows.size() != std::size_t(kMessages)) std::printf("rows: %zu\n", rows.size());
  });

  std::unique_ptr<features::projects::ProjectChatView> chat;
  // The previous view is destroyed here, outside the timed part, so that open covers building
  // alone. On the first pass there is none and the reset does nothing.
  const double openMs = measure([&] { chat.reset(); },
                                [&] {
                                  chat = std::make_unique<features::projects::ProjectChatView>(
                                      container, kProject, &tabs, 3, &window);
                                  chat->resize(1280, 800);
                                  chat->show();
                                  // grab() paints the widget at once instead of waiting for a
                                  // paint event, which brings the first frame into the measured
                                  // time.
                                  const QPixmap frame = chat->grab();
                                  if (frame.isNull()) std::printf("no frame\n");
                                });
  clock->flush();
  QListView* list = chat->list();
  QScrollBar* bar = list->verticalScrollBar();
  const double scrollMs = measure({}, [&] {
    // One viewport up, and back to the bottom once the top is reached: with a viewport of 700, a
    // value of 900 goes to 200, and the next step, -500, becomes the maximum.
    int next = bar->value() - list->viewport()->height();
    if (next <= 0) next = bar->maximum();
    bar->setValue(next);
    list->viewport()->grab();
  });

  std::printf("messages: %d\n", chat->rowModel()->messageCount());
  std::printf("rows_ms: %.2f\n", rowsMs);
  std::printf("open_ms: %.2f\n", openMs);
  std::printf("scroll_frame_ms: %.2f\n", scrollMs);
  return 0;
}
