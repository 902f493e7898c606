/*
 * Checks small platform services that have no link with one another: lifecycle events, the link
 * filter, the time zone's name, the clipboard and file dialogs. Where the real service would reach
 * outside the process, a recording or scripted double mostly stands in for it. The process has no
 * GUI application, so lifecycle states are passed in by hand. The dialog tests start a coroutine,
 * then run the event loop to deliver its answer.
 */
#include "platform/app_lifecycle.h"
#include "platform/clipboard.h"
#include "platform/file_dialogs.h"
#include "platform/time_zone_name.h"
#include "platform/url_opener.h"
#include "support/printers.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

using namespace platform;

TEST(AppLifecycle, MapsQtStatesAndReportsEachChangeOnce) {
  using E = LifecycleEvent;
  EXPECT_EQ(QtAppLifecycle::eventFor(Qt::ApplicationActive, true), E::resumed);
  // Among these cases the flag decides the inactive state: with true there is no event, with false
  // it counts as hidden.
  EXPECT_EQ(QtAppLifecycle::eventFor(Qt::ApplicationInactive, true),
            std::nullopt);  // just lost the focus
  EXPECT_EQ(QtAppLifecycle::eventFor(Qt::ApplicationInactive, false), E::hidden);  // minimised
  EXPECT_EQ(QtAppLifecycle::eventFor(Qt::ApplicationHidden, true), E::hidden);
  EXPECT_EQ(QtAppLifecycle::eventFor(Qt::ApplicationSuspended, true), E::paused);

  QtAppLifecycle lifecycle;  // no GUI application here: only what the test sends
  std::vector<E> seen;
  auto subscription = lifecycle.events().listen([&](const E& e) { seen.push_back(e); });
  lifecycle.handleState(Qt::ApplicationActive, true);
  lifecycle.handleState(Qt::ApplicationInactive, true);
  lifecycle.handleState(Qt::ApplicationInactive, false);
  lifecycle.handleState(Qt::ApplicationHidden, false);
  lifecycle.handleState(Qt::ApplicationActive, true);
  lifecycle.handleQuit();
  // Six calls give four events. The inactive state with true reports nothing, and the hidden state
  // repeats the hidden event just sent, so it is dropped. Quitting is reported as paused.
  EXPECT_EQ(seen, (std::vector<E>{E::resumed, E::hidden, E::resumed, E::paused}));

  FakeAppLifecycle fake;
  seen.clear();
  auto fakeSubscription = fake.events().listen([&](const E& e) { seen.push_back(e); });
  fake.send(E::paused);
  fake.send(E::paused);
  // Unlike QtAppLifecycle, the double passes on every send, so a test can repeat an event.
  EXPECT_EQ(seen, (std::vector<E>{E::paused, E::paused}));
}

TEST(UrlOpener, OpensOnlyWebMailAndPhoneLinks) {
  const std::vector<std::pair<QString, bool>> cases{
      {"https://www.openstreetmap.org/copyright", true},
      {"HTTP://example.org/a?b=c", true},
      {"mailto:support@example.org?subject=Daybern", true},
      {"tel:+79990000000", true},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"smb://host/share", false},
      {"x-daybern://auth?code=1", false},
      {"https://", false},
      {"not a url", false},
  };
  for (const auto& [text, allowed] : cases) {
    EXPECT_EQ(UrlOpener::isAllowed(QUrl(text)), allowed) << text.toStdString();
  }
  RecordingUrlOpener opener;
  EXPECT_TRUE(opener.open(QUrl("https://example.org")));
  // A refused link returns false and leaves no record, which is why exactly one entry is expected
  // below.
  EXPECT_FALSE(opener.open(QUrl("file:///tmp/x")));
  ASSERT_EQ(opener.opened().size(), 1u);
  EXPECT_EQ(opener.opened().front(), QUrl("https://example.org"));
}

TEST(UrlOpener, AMailLinkKeepsOnlyItsSubjectBodyAndCopies) {
  // The filter keeps known names instead of removing bad ones, so attach and Attachment go without
  // being listed anywhere. Names match in any case: CC stays, spelled as it came. When no
  // parameter is left, the question mark goes too. Links that are not mailto keep their query,
  // even one called attach.
  const std::vector<std::pair<QString, QString>> cases{
      {"mailto:a@example.org?subject=Hi&attach=/home/u/.ssh/id_rsa&body=Text%20here",
       "mailto:a@example.org?subject=Hi&body=Text%20here"},
      {"mailto:a@example.org?Attachment=%2Fetc%2Fpasswd&CC=b@example.org&bcc=c@example.org",
       "mailto:a@example.org?CC=b@example.org&bcc=c@example.org"},
      {"mailto:a@example.org?attach=file:///etc/passwd", "mailto:a@example.org"},
      {"mailto:a@example.org", "mailto:a@example.org"},
      {"https://example.org/?attach=1", "https://example.org/?attach=1"},
  };
  for (const auto& [link, opened] : cases) {
    RecordingUrlOpener opener;
    // An unwanted parameter does not refuse the link: it still opens, just without that part.
    EXPECT_TRUE(opener.open(QUrl(link)));
    ASSERT_EQ(opener.opened().size(), 1u);
    // Compared fully encoded, so that %20 in the body must come through as it was.
    EXPECT_EQ(opener.opened().front().toString(QUrl::FullyEncoded), opened) << link.toStdString();
  }
}

TEST(TimeZoneName, IsTheSystemZoneAsAnIanaName) {
  // The test runs under TZ set to one IANA zone per ctest entry.
  const QString expected = qEnvironmentVariable("TZ");
  // Without TZ there is nothing to compare with, so the test fails here with a clear cause.
  ASSERT_FALSE(expected.isEmpty());
  EXPECT_EQ(SystemTimeZoneName().ianaName(), expected);
  EXPECT_EQ(FixedTimeZoneName("Asia/Tokyo").ianaName(), "Asia/Tokyo");
}

TEST(Clipboard, RecordingDoubleAndNoGuiApplicationIsHarmless) {
  RecordingClipboard clipboard;
  clipboard.setText("@nick");
  EXPECT_EQ(clipboard.texts(), std::vector<QString>{"@nick"});
  // Has no expectation of its own: the test passes if the call returns without a crash.
  SystemClipboard().setText("ignored without a GUI application");
}

namespace {

// done tells an answer that has not come yet from an empty one, as out alone could not. Both
// pointers are written after the suspension, so they must outlive the dialog's answer.
QCoro::Task<> pickInto(FileDialogs* dialogs, std::vector<PickedFile>* out, bool* done) {
  // Named, not a temporary inside the co_await: GCC 12 destroys such
  // temporaries twice.
  OpenFileOptions options{.title = "Выберите файл", .multiple = true};
  *out = co_await dialogs->openFiles(std::move(options));
  *done = true;
}

// Follows the pattern of pickInto. std::nullopt in out means the user cancelled.
QCoro::Task<> saveInto(FileDialogs* dialogs, std::optional<QString>* out, bool* done) {
  SaveFileOptions options{.title = "Сохранить", .suggestedName = "note.md", .bytes = "# x"};
  *out = co_await dialogs->saveFile(std::move(options));
  *done = true;
}

}  // namespace

TEST(FileDialogs, ScriptedDoubleAnswersInOrderOnALaterTurn) {
  ScriptedFileDialogs dialogs;
  // Queues one answer. Each openFiles call takes the next, so a test must script them in the order
  // of its calls.
  dialogs.answerOpen({PickedFile{"a.png", "/tmp/a.png", 3, "abc"}});
  std::vector<PickedFile> files;
  bool done = false;
  pickInto(&dialogs, &files, &done);
  // The answer is ready already, but it must not arrive inside the call: a real dialog never
  // answers that early.
  EXPECT_FALSE(done);
  QCoreApplication::processEvents();
  ASSERT_TRUE(done);
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files.front().bytes, "abc");
  EXPECT_TRUE(dialogs.openRequests().front().multiple);

  // Without a scripted answer: cancelled.
  std::optional<QString> saved = QString("unset");
  done = false;
  saveInto(&dialogs, &saved, &done);
  QCoreApplication::processEvents();
  ASSERT_TRUE(done);
  // saved began as "unset", so an empty value proves that the answer was written.
  EXPECT_EQ(saved, std::nullopt);
  // The request is recorded even though it ended as cancelled.
  EXPECT_EQ(dialogs.saveRequests().front().suggestedName, "note.md");
}
