// The nickname dialog in the real root view, in virtual time: the proposal,
// the check 400 ms after the last keystroke with stale answers dropped, the
// normalised save, failures and the way out during onboarding.
#include "features/account/nickname_dialog.h"
#include "layout_check.h"
#include "models/profile.h"
#include "ui_harness.h"
#include "widgets/modal_layer.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using features::NicknameDialog;
using Check = features::NicknameDialog::Check;
using shell::testing::UiHarness;

namespace {

// Types each character as a key press carrying its text. QTest::keyClicks
// passes characters through Latin-1 and aborts on a Cyrillic one.
void typeKeys(QWidget* widget, const QString& text) {
  for (const QChar ch : text) {
    // The upper-case code point matches Qt's key codes for Latin letters and digits. For other
    // characters the key code is just a number, and the character itself travels in the text
    // argument.
    QTest::sendKeyEvent(QTest::Click, widget, static_cast<Qt::Key>(ch.toUpper().unicode()),
                        QString(ch), Qt::NoModifier);
  }
}

// Signs u1 in, gives the account a profile and opens the dialog over the running app. Passing no
// nickname makes the dialog propose one from the display name; passing "old_nick" sets up an
// account that already has one.
struct DialogHarness {
  explicit DialogHarness(
      QString displayName, std::optional<QString> nickname = std::nullopt, bool onboarding = false,
      platform::ColorSchemePreference scheme = platform::ColorSchemePreference::light)
      : h({.user = QStringLiteral("u1"), .scheme = scheme}) {
    // The app's start-up work runs first, so the profile below arrives as a change to an app that
    // is already up.
    h.flush();
    models::Profile p;
    p.id = "u1";
    p.displayName = std::move(displayName);
    p.nickname = std::move(nickname);
    // Offered already: the shell's own offer stays away.
    h.prefs->setBool("nickname.offered.u1", true);
    h.repo().profiles.add({std::make_shared<const models::Profile>(std::move(p))});
    h.flush();
    // Drops whatever was asked before the dialog opened, so the tests count the dialog's own
    // questions.
    h.repo().nicknameQuestions.clear();
    // Started without waiting for its end, because the dialog has to stay open while the test
    // drives it.
    platform::spawn(features::showNicknameDialog(h.app.get(), onboarding), "dialog");
    h.flush();
    dialog = shown();
  }
  // Null when no route is open or the top one holds no nickname dialog. The count is checked
  // before top() is used.
  NicknameDialog* shown() {
    widgets::ModalLayer* layer = widgets::ModalLayer::of(h.app.get());
    return layer->count() > 0 ? layer->top()->findChild<NicknameDialog*>() : nullptr;
  }
  // Replaces the whole text in one step, unlike typeKeys, which sends one key at a time. The flush
  // runs what the change sets off without moving the clock to the next check.
  void type(const QString& text) {
    dialog->field()->setText(text);
    h.flush();
  }

  UiHarness h;
  // Not owned, and not reset when the dialog closes, so tests ask shown() whether it is still
  // open.
  NicknameDialog* dialog = nullptr;
};

}  // namespace

TEST(NicknameDialogTest, ACyrillicNamesProposalIsCheckedAtOnce) {
  DialogHarness d("Иван Петров");
  ASSERT_NE(d.dialog, nullptr);
  const QString proposal = models::suggestNickname("Иван Петров");
  ASSERT_FALSE(proposal.isEmpty());
  EXPECT_EQ(d.dialog->field()->text(), proposal);
  // The state is already "checking" during the delay, before a request has gone out.
  EXPECT_EQ(d.dialog->check(), Check::checking);
  EXPECT_EQ(d.dialog->hint()->text(), "Проверяем…");
  d.h.advance(NicknameDialog::checkDelayMs);
  EXPECT_EQ(d.h.repo().nicknameQuestions, std::vector<QString>{proposal});
  // The answer takes some virtual time too; 100 ms after the question is enough for it.
  d.h.advance(100);
  EXPECT_EQ(d.dialog->check(), Check::free);
  EXPECT_EQ(d.dialog->hint()->text(), "Ник свободен");
}

TEST(NicknameDialogTest, AtAndCapitalsAreCheckedAndSavedNormalised) {
  DialogHarness d("", "old_nick");
  d.type("@Ivan_1");
  // 400 ms of delay plus 100 ms for the answer. The leading @ is gone and the capital lowered in
  // what is asked.
  d.h.advance(500);
  EXPECT_EQ(d.h.repo().nicknameQuestions, std::vector<QString>{"ivan_1"});
  d.dialog->save();
  // Read before the clock moves: save() must lock the button at once, so a second press cannot
  // send the name again.
  EXPECT_TRUE(d.dialog->saving());
  EXPECT_FALSE(d.dialog->saveButton()->isEnabled());
  d.h.advance(100);
  EXPECT_EQ(d.h.repo().savedNicknames, std::vector<std::optional<QString>>{"ivan_1"});
  EXPECT_EQ(d.shown(), nullptr);  // closed
}

TEST(NicknameDialogTest, TextStatesWithoutARequest) {
  DialogHarness d("", "old_nick");
  struct Case {
    const char* text;
    Check state;
  };
  // "ab" is one short of the minimum of 3. Blank text counts as no nickname rather than a wrong
  // one, so it idles and saving stays possible. "@@" comes last because the hint read after the
  // loop belongs to it.
  for (const Case& c : {Case{"ab", Check::invalid}, Case{"  ", Check::idle}, Case{"", Check::idle},
                        Case{"@@", Check::invalid}}) {
    SCOPED_TRACE(c.text);
    d.h.repo().nicknameQuestions.clear();
    d.type(c.text);
    // Well past the 400 ms delay, so an unwanted request would have shown up by now.
    d.h.advance(1000);
    EXPECT_EQ(d.dialog->check(), c.state);
    EXPECT_TRUE(d.h.repo().nicknameQuestions.empty());
    EXPECT_EQ(d.dialog->saveButton()->isEnabled(), c.state != Check::invalid);
  }
  EXPECT_EQ(d.dialog->hint()->text(), "От 3 до 32 латинских букв, цифр или _");
  // The field takes only what a nickname may hold, 33 characters at most.
  d.dialog->field()->clear();
  // The Cyrillic letters, spaces and hyphen are refused, leaving "an1"; of the 40 x's, 30 fit,
  // since 3 + 30 = 33.
  typeKeys(d.dialog->field(), QString("ив an-1 ") + QString(40, 'x'));
  EXPECT_EQ(d.dialog->field()->text(), "an1" + QString(30, 'x'));
}

TEST(NicknameDialogTest, FastTypingAsksOnceAndAStaleAnswerIsDropped) {
  DialogHarness d("", "old_nick");
  d.h.advance(1000);
  d.h.repo().nicknameQuestions.clear();
  d.h.repo().takenNicknames = {"ivan"};
  // The keys come 100 ms apart, each restarting the delay. "ivan" is typed at 300 ms and the loop
  // ends at 400, so the 300 ms after it reach 700, exactly 400 after the last key.
  for (const char* text : {"i", "iv", "iva", "ivan"}) {
    d.type(text);
    d.h.advance(100);
  }
  d.h.advance(300);
  EXPECT_EQ(d.h.repo().nicknameQuestions, std::vector<QString>{"ivan"});
  // The answer for "ivan" (taken) arrives after the text changed: dropped.
  d.type("ivan2");
  d.h.advance(100);
  EXPECT_EQ(d.dialog->check(), Check::checking);
  // 500 ms after "ivan2" was typed: its own delay and answer.
  d.h.advance(400);
  EXPECT_EQ(d.dialog->check(), Check::free);
  d.type("ivan");
  d.h.advance(500);
  EXPECT_EQ(d.dialog->check(), Check::taken);
  EXPECT_EQ(d.dialog->hint()->text(), "Этот ник уже занят");
  EXPECT_FALSE(d.dialog->saveButton()->isEnabled());
}

TEST(NicknameDialogTest, FailuresKeepTheDialogOpen) {
  DialogHarness d("", "old_nick");
  // A failed check says nothing; a refused save shows the server's text.
  d.h.repo().nicknamesOffline = true;
  d.type("ivan");
  d.h.advance(500);
  // Idle, not invalid or taken: without an answer the user may still try to save.
  EXPECT_EQ(d.dialog->check(), Check::idle);
  d.h.repo().nicknamesOffline = false;
  d.h.repo().takenNicknames = {"ivan"};
  // The failed check left the dialog unaware that the name is taken, so the save reaches the
  // server and is refused there.
  d.dialog->save();
  d.h.advance(100);
  ASSERT_EQ(d.shown(), d.dialog);
  EXPECT_FALSE(d.dialog->saving());
  // Worded differently from the check's own "Этот ник уже занят", which shows that the text came
  // from the save.
  EXPECT_EQ(d.dialog->saveError(), "Такой ник уже занят");
  EXPECT_EQ(d.dialog->hint()->text(), "Такой ник уже занят");
  d.type("ivan3");  // the next change clears it
  EXPECT_EQ(d.dialog->saveError(), std::nullopt);
}

TEST(NicknameDialogTest, SignedOutTheCheckIdlesAndTheSaveSaysSo) {
  UiHarness h;  // nobody signed in
  // Built directly rather than through the modal layer, so the test deletes it itself while the
  // container it uses still exists.
  auto* dialog = new NicknameDialog(*h.container, false, h.app.get());
  dialog->field()->setText("ivan");
  h.advance(500);
  EXPECT_EQ(dialog->check(), Check::idle);
  dialog->save();
  h.flush();
  EXPECT_FALSE(dialog->saving());
  EXPECT_EQ(dialog->saveError(), "Пользователь не вошёл");
  delete dialog;
}

TEST(NicknameDialogTest, DuringOnboardingOnlyLaterCloses) {
  DialogHarness d("Иван", std::nullopt, true);
  ASSERT_NE(d.dialog, nullptr);
  EXPECT_EQ(d.dialog->titleLabel()->text(), "Придумайте никнейм");
  EXPECT_EQ(d.dialog->closeButton()->text(), "Позже");
  widgets::Route* top = widgets::ModalLayer::of(d.h.app.get())->top();
  // A point in the corner of the route, outside the dialog's panel. During onboarding a click
  // there must not dismiss it.
  QTest::mouseClick(top, Qt::LeftButton, {}, QPoint(3, 3));
  d.h.flush();
  EXPECT_EQ(d.shown(), d.dialog);
  d.dialog->closeButton()->click();
  d.h.flush();
  EXPECT_EQ(d.shown(), nullptr);
}

// Every state of the check, with its hint under the field, fits the dialog.
TEST(NicknameDialogTest, EveryStateOfTheCheckIsSoundInBothThemes) {
  for (auto scheme :
       {platform::ColorSchemePreference::light, platform::ColorSchemePreference::dark}) {
    DialogHarness d("Иван Петров", std::nullopt, false, scheme);
    ASSERT_NE(d.dialog, nullptr);
    d.h.repo().takenNicknames = {"taken"};
    struct State {
      const char* text;
      qint64 wait;
      Check check;
    };
    // A wait of 0 stops inside the delay and shows "checking"; 600 ms covers the delay and the
    // answer. "ivan" therefore appears twice, first before its answer and then after it.
    for (const State& s : {State{"", 0, Check::idle}, State{"ivan", 0, Check::checking},
                           State{"ivan", 600, Check::free}, State{"taken", 600, Check::taken},
                           State{"ab", 0, Check::invalid}}) {
      d.type(s.text);
      d.h.advance(s.wait);
      // Stops here on a wrong state, since the layout check below would otherwise judge a
      // different hint.
      ASSERT_EQ(d.dialog->check(), s.check) << s.text;
      testing_layout::expectSound(
          d.dialog, QStringLiteral("\"%1\", %2")
                        .arg(QString::fromLatin1(s.text),
                             scheme == platform::ColorSchemePreference::dark ? "dark" : "light"));
    }
  }
}
