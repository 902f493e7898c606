// A member taken out of a project by someone else, seen on the projects
// section over the server repository and the service's test double.
#include "../../e2e/sync_container.h"
#include "../../e2e/sync_harness.h"
#include "features/home/sync_banner.h"
#include "features/projects/projects_screen.h"
#include "platform/provider_binding.h"
#include "state/root_providers.h"
#include "widgets/empty_state.h"
#include "widgets/message_host.h"

#include <QApplication>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace features::removed_member_test {
namespace {

using e2e::kUser;

// Runs the projects section against a repository that syncs with the service double, so a removal
// made on the service reaches the screen only through a poll. The test seeds the service, opens
// the repository, builds the window over it, then deletes the membership and advances the clock.
class RemovedMemberTest : public e2e::SyncTest {
 protected:
  void TearDown() override {
    // The widgets hold references to the container, so the window goes first, and the base's own
    // teardown runs last.
    window.reset();
    container.reset();
    e2e::SyncTest::TearDown();
  }

  // Lets the sync work finish first, then gives Qt several rounds to carry the result to the
  // widgets.
  void pump() {
    settle();
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  }

  std::unique_ptr<platform::ProviderContainer> container;
  std::unique_ptr<QWidget> window;
  widgets::MessageHost* host = nullptr;
};

TEST_F(RemovedMemberTest, IsToldWhichProjectOnTheScreenTheyAreOn) {
  // The rows are on the service before open(), so the project is present from the start and its
  // later absence is a change.
  seed(QStringLiteral("projects"), {{"id", "P"}, {"owner_id", "user-2"}, {"name", "Дача"}});
  seed(QStringLiteral("members"),
       {{"project_id", "P"}, {"user_id", kUser.toStdString()}, {"role", "editor"}});
  seed(QStringLiteral("members"), {{"project_id", "P"}, {"user_id", "user-2"}, {"role", "owner"}});
  open();
  settle();
  container = e2e::containerOver(*repo, time, timers);
  window = std::make_unique<QWidget>();
  window->resize(900, 700);
  platform::attachContainer(window.get(), container.get());
  host = new widgets::MessageHost(window.get(), container->read(state::timerFactoryProvider));
  auto* layout = new QVBoxLayout(window.get());
  new SyncBanner(*container, window.get());
  auto* screen = new projects::ProjectsScreen(*container);
  layout->addWidget(screen, 1);
  window->show();
  pump();
  // The empty state may be missing or merely hidden here; either means that the project is listed.
  ASSERT_FALSE(screen->emptyState() && screen->emptyState()->isVisible());

  // The project's owner takes the user out.
  service.deleteRow(QStringLiteral("members"), QStringLiteral("P:") + kUser);
  // One full polling interval, after which the repository asks the service again and learns of the
  // removal.
  advance(data::ApiRepository::kPollMs);
  pump();
  EXPECT_TRUE(host->isShowing());
  EXPECT_EQ(host->text(), QStringLiteral("Вас удалили из проекта «Дача»"));
  ASSERT_TRUE(screen->emptyState());
  EXPECT_TRUE(screen->emptyState()->isVisible());
}

}  // namespace
}  // namespace features::removed_member_test
