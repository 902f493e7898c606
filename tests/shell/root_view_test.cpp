// The start-up and the root view: a stored login offline, the demo's way in
// and out, what a change of user or language closes, the progress and error
// pages, and the review pictures of the sign-in screen and the shell.
#include "data/api_client.h"
#include "data/local_store.h"
#include "features/auth/login_screen.h"
#include "features/home/home_navigation.h"
#include "features/home/home_shell.h"
#include "layout_check.h"
#include "platform/memory_secret_store.h"
#include "shell/startup.h"
#include "state/appearance.h"
#include "state/derived_providers.h"
#include "state/session_providers.h"
#include "ui_harness.h"
#include "widgets/modal_layer.h"
#include "widgets/navigator.h"
#include "widgets/ui_helpers.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

using shell::DaybernApp;
using shell::testing::UiHarness;

namespace {

// A loopback port nobody listens on: every request fails at once, offline.
quint16 closedPort() {
  // Port 0 lets the system pick a free port. The number is read before close(), since a server
  // that no longer listens reports port 0.
  QTcpServer server;
  server.listen(QHostAddress::LocalHost, 0);
  const quint16 port = server.serverPort();
  server.close();
  return port;
}

// The secret store is a member because two sides need the same one: storeLogin() writes the login
// into it and facilities() hands it to the program. A stored login therefore has to be written
// before shell::start, as the first test does.
struct ServerRun : testing_support::VirtualTime {
  std::shared_ptr<platform::MemorySecretStore> secrets =
      std::make_shared<platform::MemorySecretStore>();

  // Clock, timers and secrets are shared with this object, so a test moves the program's time
  // through `clock`. The other stores and fakes are made anew on each call, and two programs
  // started from two calls share no preferences.
  shell::Facilities facilities() const {
    shell::Facilities f;
    f.prefs = std::make_shared<platform::MemoryPreferencesStore>();
    f.clock = clock;
    f.timers = timers;
    f.urlOpener = std::make_shared<platform::RecordingUrlOpener>();
    f.fileDialogs = std::make_shared<platform::ScriptedFileDialogs>();
    f.colorScheme = std::make_shared<platform::FakeSystemColorScheme>();
    f.secrets = secrets;
    f.deepLinks = std::make_shared<platform::FakeDeepLinkSource>();
    f.lifecycle = std::make_shared<platform::FakeAppLifecycle>();
    f.apiUrl = QStringLiteral("http://127.0.0.1:%1/api").arg(closedPort());
    f.allowLoopbackHttp = true;
    // A factory, not a store: each call makes a separate object, which the caller owns.
    f.localStore = [] { return std::make_unique<data::MemoryLocalStore>(); };
    return f;
  }

  // What an earlier sign-in left in the secret store.
  void storeLogin(const QString& userId) {
    // This client lives only for the length of the call. What remains is what setSession puts into
    // the shared secret store, written against the same virtual clock the program will run on.
    data::ApiClient client(QStringLiteral("http://127.0.0.1:1/api"), nullptr, *secrets, *clock,
                           *timers);
    client.setSession(data::Json{{"access_token", "a"},
                                 {"refresh_token", "r"},
                                 {"user_id", userId.toStdString()},
                                 {"expires_in", 3600}});
  }
};

// One pass may not be enough: flushed work can post Qt events, and handling those can queue more
// work for the clock. Three rounds let such chains finish, while the fixed count keeps the loop
// from hanging on work that renews itself.
void settle(platform::VirtualClock& clock) {
  for (int i = 0; i < 3; ++i) {
    clock.flush();
    QApplication::processEvents();
  }
}

// A coroutine that keeps a dialog's answer.
QCoro::Task<> keepAnswer(QCoro::Task<bool> dialog, std::shared_ptr<std::optional<bool>> answer) {
  *answer = co_await std::move(dialog);
}

}  // namespace

// The home is checked straight after start, before show() or any event turn, so the stored login
// has to be taken up within start itself. The count of homeChanged signals then rules out a brief
// visit to another page that the final homeKind() check could not reveal.
TEST(RootViewTest, StoredLoginOfflineShowsTheShellWithNothingBetween) {
  ServerRun run;
  run.storeLogin(QStringLiteral("u-stored"));
  std::unique_ptr<shell::Program> program = shell::start(shell::Mode::server, run.facilities());
  DaybernApp& root = program->root();
  // Connected after start, so the first choice of the home is not counted; only a later change
  // would raise this above 0.
  int changes = 0;
  QObject::connect(&root, &DaybernApp::homeChanged, [&changes] { ++changes; });
  // Before the first frame, and it stays so while the requests fail.
  EXPECT_EQ(root.homeKind(), DaybernApp::HomeKind::shell);
  root.show();
  settle(*run.clock);
  run.clock->advance(20'000);  // a poll against the closed port
  settle(*run.clock);
  EXPECT_EQ(root.homeKind(), DaybernApp::HomeKind::shell);
  // An ASSERT rather than an EXPECT, because the next check dereferences the pointer.
  ASSERT_NE(root.homeShell(), nullptr);
  EXPECT_EQ(root.homeShell()->userId(), "u-stored");
  EXPECT_EQ(changes, 0);
  EXPECT_FALSE(program->container().read(state::isDemoProvider));
}

TEST(RootViewTest, DemoSignsInToTheShellAndOutWithOldDialogsAndPagesGone) {
  ServerRun run;
  shell::Facilities f = run.facilities();
  f.secrets = nullptr;  // the demo needs none of the server's facilities
  f.deepLinks = nullptr;
  f.localStore = nullptr;
  std::unique_ptr<shell::Program> program = shell::start(shell::Mode::demo, std::move(f));
  DaybernApp& root = program->root();
  root.resize(1200, 800);
  root.show();
  settle(*run.clock);
  ASSERT_EQ(root.homeKind(), DaybernApp::HomeKind::signIn);
  EXPECT_TRUE(program->container().read(state::isDemoProvider));
  EXPECT_EQ(program->client(), nullptr);
  // The click only begins the sign-in; the settle() after it lets the service, the providers and
  // the root view catch up before the home is read.
  root.loginScreen()->yandexButton()->click();  // the demo signs in at once
  settle(*run.clock);
  ASSERT_EQ(root.homeKind(), DaybernApp::HomeKind::shell);
  EXPECT_EQ(root.homeShell()->userId(), "demo-user");

  // A dialog and a page of the shell, then sign-out.
  auto answer = std::make_shared<std::optional<bool>>();
  // The returned task is dropped on purpose: a QCoro task starts at once, runs up to its co_await,
  // which opens the dialog, and goes on without its handle. The coroutine holds its own shared_ptr
  // to the answer, so the result has somewhere to go whenever the dialog closes.
  keepAnswer(widgets::confirm(root.homeShell(), QStringLiteral("Удалить?")), answer);
  root.navigator()->push(new QLabel("page"));
  settle(*run.clock);
  // Dialogs and pages are counted in different places: the modal layer holds the question, the
  // navigator the pushed page. Both must stand at 1 here, or the zeros after sign-out would prove
  // nothing.
  ASSERT_EQ(widgets::ModalLayer::of(&root)->count(), 1);
  ASSERT_EQ(root.navigator()->depth(), 1);
  // The task is kept but not awaited, as the test body is no coroutine; settle() drives it to its
  // end.
  auto signOut = program->container().read(state::authServiceProvider)->signOut();
  settle(*run.clock);
  EXPECT_EQ(root.homeKind(), DaybernApp::HomeKind::signIn);
  EXPECT_EQ(widgets::ModalLayer::of(&root)->count(), 0);
  EXPECT_EQ(root.navigator()->depth(), 0);
  // An empty optional would mean that the dialog vanished and left its caller waiting. The value
  // false shows that the waiting coroutine was resumed with an answer.
  EXPECT_EQ(*answer, std::optional<bool>(false));  // answered as dismissed
}

// The demo's own profile shows the number the user signed in with, not a
// number of its own.
TEST(RootViewTest, TheDemoProfileShowsTheNumberSignedInWith) {
  ServerRun run;
  shell::Facilities f = run.facilities();
  f.secrets = nullptr;
  f.deepLinks = nullptr;
  f.localStore = nullptr;
  std::unique_ptr<shell::Program> program = shell::start(shell::Mode::demo, std::move(f));
  program->root().resize(1200, 800);
  program->root().show();
  settle(*run.clock);
  auto auth = program->container().read(state::authServiceProvider);
  // Neither task is awaited: both calls are made in order and the settle() below carries them
  // through. The tasks stay in locals until the test ends.
  auto sent = auth->sendPhoneCode(QStringLiteral("+79161234567"));
  auto verified = auth->verifyPhoneCode(QStringLiteral("+79161234567"), QStringLiteral("1234"));
  settle(*run.clock);
  ASSERT_EQ(program->root().homeKind(), DaybernApp::HomeKind::shell);
  const auto own =
      program->container().read(state::profilesByIdProvider).value(QStringLiteral("demo-user"));
  ASSERT_NE(own, nullptr);
  // The number goes in as "+79161234567" and is kept as digits only, "79161234567", so the
  // comparison has no plus sign.
  EXPECT_EQ(own->phone, std::optional<QString>(QStringLiteral("79161234567")));
}

TEST(RootViewTest, LanguageSwitchRebuildsOnALaterTurnClosingDialogs) {
  UiHarness h(UiHarness::Options{.user = QStringLiteral("u1")});
  // A QPointer turns null when its object is destroyed, which is how the test tells a rebuilt
  // shell from one that was merely updated.
  QPointer<features::HomeShell> before = h.app->homeShell();
  // Two levels of optional keep two cases apart: the outer one is empty until the prompt answers,
  // and the inner one is empty when it answered without a text.
  auto answer = std::make_shared<std::optional<std::optional<QString>>>();
  // The task and the result pointer are passed as parameters by value, so they live in the
  // coroutine's own frame while it is suspended, not in the lambda or the caller.
  auto prompt = [](QCoro::Task<std::optional<QString>> dialog,
                   std::shared_ptr<std::optional<std::optional<QString>>> out) -> QCoro::Task<> {
    *out = co_await std::move(dialog);
  };
  prompt(widgets::promptText(before, QStringLiteral("Имя"), QStringLiteral("Проект")), answer);
  h.flush();
  ASSERT_EQ(widgets::ModalLayer::of(h.app.get())->count(), 1);

  // As the language choice's click handler does: nothing goes inside it.
  QWidget* window = h.app.get();
  // The setting is written but no turn has run yet, so the old shell and the old language must
  // still be there. Rebuilding at this point would delete the very widget whose click handler is
  // still on the stack.
  h.setSetting("app.language", "en");
  EXPECT_FALSE(before.isNull());
  EXPECT_EQ(h.app->language(), l10n::AppLanguage::ru);
  h.flush();
  EXPECT_TRUE(before.isNull());
  EXPECT_EQ(h.app.get(), window);  // the window stays
  EXPECT_EQ(h.app->language(), l10n::AppLanguage::en);
  EXPECT_EQ(widgets::ModalLayer::of(h.app.get())->count(), 0);
  // The outer value must be present before it is dereferenced; the inner std::nullopt then says
  // that the prompt was dismissed, not answered with "Проект".
  ASSERT_TRUE(answer->has_value());
  EXPECT_EQ(**answer, std::nullopt);
  ASSERT_NE(h.app->homeShell(), nullptr);
  EXPECT_EQ(h.app->homeShell()->bar()->button(0)->text(), "Calendar");

  // std::nullopt takes the choice away instead of naming a language, and the harness falls back to
  // Russian. The shell is fetched anew below, since this switch replaces it as well.
  h.setSetting("app.language", std::nullopt);
  h.flush();
  EXPECT_EQ(h.app->homeShell()->bar()->button(0)->text(), "Календарь");
}

TEST(RootViewTest, ProgressWhileTheUserIdLoadsThenItsErrorAsPlainText) {
  // The test holds the controller, so it decides when the user id arrives. Until the first event
  // the provider has neither value nor error, which is the loading state.
  auto ids = std::make_shared<platform::EventStreamController<std::optional<QString>>>();
  UiHarness h(UiHarness::Options{.overrides = {state::userIdProvider.overrideWithStream(
                                     [ids](platform::Ref&) { return ids->stream(); })}});
  EXPECT_EQ(h.app->homeKind(), DaybernApp::HomeKind::loading);
  EXPECT_NE(h.app->home()->objectName(), QString());
  // The message holds a tag and an ampersand because a QLabel left to detect its format would take
  // it for rich text and hide the tags. It must appear character for character.
  ids->addError(std::make_exception_ptr(std::runtime_error("<b>нет</b> & связи")));
  h.flush();
  ASSERT_EQ(h.app->homeKind(), DaybernApp::HomeKind::error);
  auto* text = h.app->home()->findChild<QLabel*>("errorText");
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->text(), "<b>нет</b> & связи");
  EXPECT_EQ(text->textFormat(), Qt::PlainText);
  // An error does not end the stream: a later event replaces the error page, and an empty id means
  // that nobody is signed in.
  ids->add(std::nullopt);
  h.flush();
  EXPECT_EQ(h.app->homeKind(), DaybernApp::HomeKind::signIn);
}

TEST(RootViewTest, TheDemoKeepsAPreferencesFolderOfItsOwn) {
  // Test mode turns the standard paths away from the user's real folders. It holds for the whole
  // process, so it is switched off again at the end.
  QStandardPaths::setTestModeEnabled(true);
  EXPECT_NE(shell::appSupportDir(shell::Mode::demo), shell::appSupportDir(shell::Mode::server));
  // The added "/" makes this a test for being inside the folder; without it a sibling whose name
  // merely begins the same way would pass.
  EXPECT_TRUE(shell::preferencesPath(shell::Mode::demo)
                  .startsWith(shell::appSupportDir(shell::Mode::demo) + "/"));
  EXPECT_NE(shell::preferencesPath(shell::Mode::demo), shell::preferencesPath(shell::Mode::server));
  QStandardPaths::setTestModeEnabled(false);
}

// Another user of the machine reads nothing of the program's data: what a
// first start makes is 0700 (folders) and 0600 (files), and what an earlier
// version left readable is tightened at start.
TEST(RootViewTest, TheDataFolderIsTheUsersAloneAfterAFirstStart) {
  QTemporaryDir home;
  ASSERT_TRUE(home.isValid());
  // qgetenv gives a null array for an unset variable and an empty one for a variable set to
  // nothing. The restoring code at the end relies on that difference.
  const QByteArray previous = qgetenv("XDG_DATA_HOME");
  qputenv("XDG_DATA_HOME", QFile::encodeName(home.path()));
  // Keeps only the group and other bits, so an empty result means that nobody but the owner has
  // access. The owner's own bits are not compared.
  auto modeOf = [](const QString& path) {
    return QFileInfo(path).permissions() &
           (QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
            QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther);
  };
  const QString base = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
  // Makes sure the redirection took effect before anything is written; otherwise the test would
  // work on the user's real data folder.
  ASSERT_TRUE(base.startsWith(home.path()));
  const QString dir = shell::appSupportDir(shell::Mode::server);
  {
    // The inner scope destroys the facilities before the files are examined, so whatever they do
    // on destruction is already done. The two localStore() calls make two stores, and both are
    // expected to write under the same "offline" folder.
    shell::Facilities f = shell::desktopFacilities(shell::Mode::server);
    f.prefs->setString(QStringLiteral("calendar.mode"), QStringLiteral("week"));
    ASSERT_TRUE(f.localStore()->write(QStringLiteral("snapshot.u1"), "{}"));
    ASSERT_TRUE(f.localStore()->append(QStringLiteral("outbox.u1"), "{}\n"));
  }
  const QStringList made = {base,
                            dir,
                            dir + "/preferences.json",
                            dir + "/offline",
                            dir + "/offline/snapshot.u1.json",
                            dir + "/offline/outbox.u1.json"};
  for (const QString& path : made) {
    // Existence comes first because a missing file reports no permissions at all and would pass
    // the mode check below.
    ASSERT_TRUE(QFileInfo::exists(path)) << path.toStdString();
    EXPECT_EQ(modeOf(path), QFileDevice::Permissions()) << path.toStdString();
  }
  // What an earlier version left with the umask's modes.
  const QString old = dir + "/offline/snapshot.old.json";
  {
    QFile file(old);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  }
  // The modes are set outright, 0644 for the file and 0755 for the folder below, so the test does
  // not depend on the umask it runs under.
  QFile::setPermissions(old, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                 QFileDevice::ReadGroup | QFileDevice::ReadOther);
  QFile::setPermissions(dir + "/offline", QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                              QFileDevice::ExeOwner | QFileDevice::ReadGroup |
                                              QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                              QFileDevice::ExeOther);
  // Confirms that the file really is open to others now; only then does the check after the second
  // start show that the start tightened it.
  ASSERT_NE(modeOf(old), QFileDevice::Permissions());
  { shell::Facilities again = shell::desktopFacilities(shell::Mode::server); }
  EXPECT_EQ(modeOf(old), QFileDevice::Permissions());
  EXPECT_EQ(modeOf(dir + "/offline"), QFileDevice::Permissions());
  if (previous.isNull()) {
    qunsetenv("XDG_DATA_HOME");
  } else {
    qputenv("XDG_DATA_HOME", previous);
  }
}

// Only the build for a service on this machine (plain http, which only a
// loopback address may be) takes a profile, and only a plain name: its folder
// is made of it.
TEST(RootViewTest, OnlyTheLocalBuildTakesAProfileAndOnlyAPlainName) {
  // Each row gives the service address, the requested name and the profile expected. An https
  // address yields no profile even when "2" is asked for. A loopback address falls back to "1"
  // both for an empty request and for "../x", which as part of a path would lead out of the
  // folder.
  const struct {
    const char* api;
    const char* requested;
    const char* profile;
  } cases[] = {
      {"https://daybern.ru/api", "2", ""},
      {"http://127.0.0.1:8765/api", "", "1"},
      {"http://127.0.0.1:8765/api", "2", "2"},
      {"http://127.0.0.1:8765/api", "../x", "1"},
      {"http://localhost:9/api", "second_one", "second_one"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(shell::localProfileOf(QString::fromLatin1(c.api), QString::fromLatin1(c.requested)),
              QString::fromLatin1(c.profile))
        << c.api << " " << c.requested;
}

// A later start (with a link or without) brings a minimised window back as
// it was before, maximised or not.
TEST(RootViewTest, ALaterStartBringsAMinimisedWindowBackAsItWas) {
  for (const Qt::WindowStates before :
       {Qt::WindowStates(Qt::WindowNoState), Qt::WindowStates(Qt::WindowMaximized)}) {
    QWidget window;
    window.setWindowState(before);
    window.show();
    // Adding the flag keeps the others: a maximised window is now both maximised and minimised.
    // bringToFront must therefore clear the minimised flag alone, as resetting the whole state
    // would lose the maximised one.
    window.setWindowState(window.windowState() | Qt::WindowMinimized);
    shell::bringToFront(window);
    EXPECT_EQ(window.windowState(), before);
    EXPECT_TRUE(window.isVisible());
  }
}

// The sign-in screen and the shell at three widths in light and dark.
TEST(RootViewTest, SignInAndTheShellAreSoundAtThreeWidthsInBothThemes) {
  const struct {
    const char* name;
    platform::ColorSchemePreference scheme;
  } looks[] = {{"light", platform::ColorSchemePreference::light},
               {"dark", platform::ColorSchemePreference::dark}};
  for (const auto& look : looks) {
    for (int width : {420, 900, 1280}) {
      // Only the 420 pixel width is below 600 and gets the taller 820; 900 and 1280 are shown at
      // 760.
      const QSize size(width, width < 600 ? 820 : 760);
      {
        // The scope ends this signed-out window before the signed-in one is built, so the two
        // harnesses do not exist at once.
        UiHarness h(UiHarness::Options{.size = size, .scheme = look.scheme});
        h.advance(100);
        ASSERT_EQ(h.app->homeKind(), DaybernApp::HomeKind::signIn);
        testing_layout::expectSound(h.app.get(),
                                    QStringLiteral("sign-in, %1 px, %2").arg(width).arg(look.name));
      }
      UiHarness h(
          UiHarness::Options{.user = QStringLiteral("u1"), .size = size, .scheme = look.scheme});
      models::Project a;
      a.id = "p1";
      // The ampersand is deliberate: many Qt controls read a single "&" in their text as a
      // shortcut mark and would not draw it.
      a.name = "Дача & сад";
      a.icon = "garden";
      a.color = 0xFF43A047;
      models::Project b;
      b.id = "p2";
      b.name = "Работа";
      b.icon = "work";
      b.color = 0xFF1E88E5;
      // The projects arrive through the repository's stream, so the flush after this must run
      // before the shell can show them.
      h.repo().projects.add(
          {std::make_shared<const models::Project>(a), std::make_shared<const models::Project>(b)});
      h.flush();
      h.app->homeShell()->select(1);
      h.flush();
      testing_layout::expectSound(h.app.get(),
                                  QStringLiteral("the shell, %1 px, %2").arg(width).arg(look.name));
    }
  }
}
