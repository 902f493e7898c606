// The sign-in screen over a scripted sign-in service, inside the real root
// view (messages, prompts), in virtual time.
#include "features/auth/login_screen.h"
#include "features/home/home_shell.h"
#include "l10n/l10n.h"
#include "layout_check.h"
#include "state/appearance.h"
#include "ui_harness.h"
#include "widgets/message_host.h"
#include "widgets/modal_layer.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAccessible>
#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>

#include <functional>

using shell::DaybernApp;
using shell::testing::UiHarness;

namespace {

features::LoginScreen& screen(UiHarness& h) {
  features::LoginScreen* login = h.app->loginScreen();
  EXPECT_NE(login, nullptr);
  return *login;
}

QString message(UiHarness& h) {
  return h.app->messageHost()->isShowing() ? h.app->messageHost()->text() : QString();
}

int openDialogs(UiHarness& h) { return widgets::ModalLayer::of(h.app.get())->count(); }

// The field of the dialog on top of the modal layer.
QLineEdit* promptField(UiHarness& h) {
  widgets::Route* top = widgets::ModalLayer::of(h.app.get())->top();
  return top ? top->findChild<QLineEdit*>() : nullptr;
}

}  // namespace

TEST(LoginScreenTest, PhoneStepOnlyOnceTheServiceOffersIt) {
  for (bool offered : {true, false}) {
    UiHarness h;
    h.auth->phoneLogin = offered;
    features::LoginScreen& login = screen(h);
    EXPECT_FALSE(login.phoneField()->isVisible());  // before the answer
    EXPECT_TRUE(login.yandexButton()->isVisible());
    h.advance(100);
    EXPECT_EQ(login.phoneField()->isVisible(), offered);
    // Typing goes to the number as soon as it shows.
    EXPECT_EQ(h.app->focusWidget() == login.phoneField(), offered);
    EXPECT_EQ(login.sendCodeButton()->isVisible(), offered);
    EXPECT_FALSE(login.codeField()->isVisible());
    EXPECT_TRUE(login.yandexButton()->isVisible());
    EXPECT_EQ(h.auth->phoneLoginAsked, 1);
  }
}

TEST(LoginScreenTest, PhoneFieldTakesOnlyPhoneCharacters) {
  UiHarness h;
  h.advance(100);
  QLineEdit* phone = screen(h).phoneField();
  QTest::keyClicks(phone, "abc");
  EXPECT_EQ(phone->text(), "+7 ");
  phone->clear();
  phone->insert("+7 (912) 345-67-89");  // a pasted number is kept whole
  EXPECT_EQ(phone->text(), "+7 (912) 345-67-89");
  phone->insert("x");
  EXPECT_EQ(phone->text(), "+7 (912) 345-67-89");
}

// The phone beside the number is a picture: assistive tools meet the field,
// named once, and no button under it; the picture is still drawn before the
// text, which starts after it.
TEST(LoginScreenTest, ThePhoneFieldsPictureIsNoButton) {
  UiHarness h;
  h.advance(100);
  QLineEdit* phone = screen(h).phoneField();
  ASSERT_TRUE(phone->isVisible());
  QAccessibleInterface* field = QAccessible::queryAccessibleInterface(phone);
  ASSERT_NE(field, nullptr);
  EXPECT_EQ(field->text(QAccessible::Name), l10n::tr("Номер телефона"));
  for (int i = 0; i < field->childCount(); ++i) {
    QAccessibleInterface* child = field->child(i);
    if (!child || child->state().invisible) continue;
    ADD_FAILURE() << "a child of the field: role " << child->role() << " named "
                  << child->text(QAccessible::Name).toStdString();
  }
  EXPECT_TRUE(phone->findChildren<QAbstractButton*>().isEmpty());

  // The room the picture keeps before the text, which only it may draw in.
  const int room = phone->textMargins().left();
  ASSERT_GT(room, 0);
  const QImage picture = phone->grab().toImage();
  const double ratio = picture.devicePixelRatio();
  const QColor background =
      picture.pixelColor(picture.width() - int(4 * ratio), picture.height() / 2);
  int ink = 0;
  for (int x = int(2 * ratio); x < int(room * ratio); ++x)
    for (int y = picture.height() / 4; y < picture.height() * 3 / 4; ++y)
      if (std::abs(picture.pixelColor(x, y).lightness() - background.lightness()) > 60) ++ink;
  EXPECT_GT(ink, 10) << "no picture before the text";
}

TEST(LoginScreenTest, NumbersThatDoNotNormaliseAreNeverSent) {
  for (const char* typed : {"+7 12", "", "+", "12345"}) {
    UiHarness h;
    h.advance(100);
    features::LoginScreen& login = screen(h);
    login.phoneField()->setText(QString::fromUtf8(typed));
    login.sendCodeButton()->click();
    h.advance(100);
    EXPECT_EQ(message(h), "Проверьте номер телефона") << typed;
    EXPECT_TRUE(h.auth->sentTo.empty()) << typed;
    EXPECT_FALSE(login.codeSentTo().has_value());
  }
}

TEST(LoginScreenTest, CodeStepVerifiesAndChangeNumberGoesBack) {
  UiHarness h;
  h.advance(100);
  features::LoginScreen& login = screen(h);
  login.phoneField()->setText("8 (912) 345-67-89");
  QTest::keyClick(login.phoneField(), Qt::Key_Return);  // Enter requests the code
  EXPECT_TRUE(login.isBusy());
  EXPECT_FALSE(login.sendCodeButton()->isEnabled());
  EXPECT_FALSE(login.yandexButton()->isEnabled());
  EXPECT_TRUE(login.phoneField()->isEnabled());  // fields stay editable
  h.advance(100);
  ASSERT_EQ(h.auth->sentTo, std::vector<QString>{"+79123456789"});
  EXPECT_FALSE(login.isBusy());
  EXPECT_FALSE(login.phoneField()->isVisible());
  EXPECT_TRUE(login.codeField()->isVisible());
  EXPECT_EQ(login.codeSentLabel()->text(),
            l10n::tr("Код отправлен на {phone}", {{"phone", models::formatPhone("+79123456789")}}));

  // At most eight digits, nothing else.
  QTest::keyClicks(login.codeField(), "12ab345678901");
  EXPECT_EQ(login.codeField()->text(), "12345678");

  // A wrong code: the message, and the screen stays in its step.
  login.verifyButton()->click();
  h.advance(100);
  EXPECT_EQ(message(h), "Неверный код");
  EXPECT_TRUE(login.codeField()->isVisible());
  EXPECT_EQ(h.app->homeKind(), DaybernApp::HomeKind::signIn);

  // Another number: back, the fields keep their texts, a new code request.
  login.changeNumberButton()->click();
  EXPECT_TRUE(login.phoneField()->isVisible());
  EXPECT_EQ(login.phoneField()->text(), "8 (912) 345-67-89");
  login.phoneField()->setText("+7 999 000-11-22");
  login.sendCodeButton()->click();
  h.advance(100);
  EXPECT_EQ(login.codeSentLabel()->text(),
            l10n::tr("Код отправлен на {phone}", {{"phone", models::formatPhone("+79990001122")}}));
  EXPECT_EQ(login.codeField()->text(), "12345678");
}

TEST(LoginScreenTest, SignInReplacesTheScreenWhileItsStepEnds) {
  UiHarness h;
  h.advance(100);
  QPointer<features::LoginScreen> login = h.app->loginScreen();
  login->phoneField()->setText("+7 912 345 67 89");
  login->sendCodeButton()->click();
  h.advance(100);
  login->codeField()->setText("1234");
  QTest::keyClick(login->codeField(), Qt::Key_Return);
  h.advance(100);
  // The step's own end found the screen gone and ended quietly.
  EXPECT_TRUE(login.isNull());
  EXPECT_EQ(h.app->homeKind(), DaybernApp::HomeKind::shell);
  ASSERT_EQ(h.auth->verified.size(), 1u);
  EXPECT_EQ(h.auth->verified[0].first, "+79123456789");
}

TEST(LoginScreenTest, ABrowserThatDidNotOpenIsToldAndNoCodeIsAskedFor) {
  UiHarness h;
  h.auth->browserOpens = false;
  h.advance(100);
  screen(h).yandexButton()->click();
  h.advance(100);
  EXPECT_EQ(message(h), "Не удалось открыть страницу входа Яндекса");
  EXPECT_EQ(openDialogs(h), 0);
  EXPECT_TRUE(screen(h).yandexButton()->isEnabled());

  // Once the browser opens, the page's code is asked for.
  h.auth->browserOpens = true;
  screen(h).yandexButton()->click();
  h.advance(100);
  ASSERT_EQ(openDialogs(h), 1);
  QLineEdit* field = promptField(h);
  ASSERT_NE(field, nullptr);
  // An empty answer does nothing.
  field->setText("   ");
  QTest::keyClick(field, Qt::Key_Return);
  h.advance(100);
  EXPECT_TRUE(h.auth->exchanged.empty());
  EXPECT_EQ(h.app->homeKind(), DaybernApp::HomeKind::signIn);

  screen(h).yandexButton()->click();
  h.advance(100);
  field = promptField(h);
  ASSERT_NE(field, nullptr);
  field->setText(" code-42 ");
  QTest::keyClick(field, Qt::Key_Return);
  h.advance(100);
  EXPECT_EQ(h.auth->exchanged, std::vector<QString>{" code-42 "});
  EXPECT_EQ(h.app->homeKind(), DaybernApp::HomeKind::shell);
}

// A return link's error ends the browser's attempt: the prompt that covered
// the error goes, and the error shows.
TEST(LoginScreenTest, ReturnLinkErrorWhileThePromptIsOpenShowsInPlaceOfIt) {
  UiHarness h(UiHarness::Options{.size = QSize(420, 700)});
  h.advance(100);
  features::LoginScreen& login = screen(h);
  login.yandexButton()->click();
  h.advance(100);
  ASSERT_EQ(openDialogs(h), 1);
  h.auth->failReturnLink("Вход через Яндекс не выполнен: access_denied");
  h.advance(100);
  EXPECT_EQ(openDialogs(h), 0);
  ASSERT_TRUE(login.loginErrorLabel()->isVisible());
  EXPECT_EQ(login.loginErrorLabel()->text(), "Вход через Яндекс не выполнен: access_denied");
  // Inside the part of the column the window shows.
  QWidget* viewport = login.loginErrorLabel()->parentWidget()->parentWidget()->parentWidget();
  const QRect shown(login.loginErrorLabel()->mapTo(viewport, QPoint(0, 0)),
                    login.loginErrorLabel()->size());
  EXPECT_TRUE(viewport->rect().contains(shown)) << "off the screen";
  EXPECT_TRUE(h.auth->exchanged.empty());
  EXPECT_EQ(h.app->homeKind(), DaybernApp::HomeKind::signIn);
}

// Started while the service is down: the screen says so, asks again after a
// wait that grows up to a minute and at once on "Повторить", and shows the
// phone step once the service answers.
TEST(LoginScreenTest, ServiceDownAtStartIsToldAndAskedAgainUntilItAnswers) {
  UiHarness h;
  h.auth->serviceDown = true;
  h.advance(100);
  features::LoginScreen& login = screen(h);
  ASSERT_TRUE(login.serviceUnreachable());
  EXPECT_TRUE(login.unreachableNotice()->isVisible());
  EXPECT_TRUE(login.retryButton()->isVisible());
  EXPECT_FALSE(login.phoneField()->isVisible());
  EXPECT_TRUE(login.yandexButton()->isVisible());
  EXPECT_TRUE(testing_layout::layoutSound(h.app.get()));
  ASSERT_EQ(h.auth->phoneLoginAsked, 1);

  EXPECT_EQ(features::phoneLoginRetryDelayMs(0), 2000);
  qint64 previous = 0;
  for (int attempt = 0; attempt < 8; ++attempt) {
    const qint64 wait = features::phoneLoginRetryDelayMs(attempt);
    EXPECT_GE(wait, previous) << attempt;
    EXPECT_LE(wait, 60 * 1000) << attempt;
    previous = wait;
    const int asked = h.auth->phoneLoginAsked;
    h.advance(wait - 1);
    EXPECT_EQ(h.auth->phoneLoginAsked, asked) << "asked early, attempt " << attempt;
    h.advance(1);
    EXPECT_EQ(h.auth->phoneLoginAsked, asked + 1) << "not asked, attempt " << attempt;
    h.advance(100);  // the answer
  }
  EXPECT_EQ(previous, 60 * 1000);

  // "Повторить" asks at once; pressed again while asking it waits for that answer.
  const int asked = h.auth->phoneLoginAsked;
  login.retryButton()->click();
  EXPECT_FALSE(login.retryButton()->isEnabled());
  login.retryButton()->click();
  EXPECT_EQ(h.auth->phoneLoginAsked, asked + 1);
  h.advance(100);
  EXPECT_TRUE(login.unreachableNotice()->isVisible());

  h.auth->serviceDown = false;
  login.retryButton()->click();
  h.advance(100);
  EXPECT_FALSE(login.serviceUnreachable());
  EXPECT_FALSE(login.unreachableNotice()->isVisible());
  EXPECT_TRUE(login.phoneField()->isVisible());
  EXPECT_EQ(h.app->focusWidget(), login.phoneField()) << "the hidden retry button kept it";
  EXPECT_TRUE(login.sendCodeButton()->isVisible());
  // Answered: nothing more is asked.
  const int answered = h.auth->phoneLoginAsked;
  h.advance(10 * 60 * 1000);
  EXPECT_EQ(h.auth->phoneLoginAsked, answered);
}

TEST(LoginScreenTest, ReturnLinkWhileThePromptIsOpenSignsInAndClosesIt) {
  UiHarness h;
  h.advance(100);
  screen(h).yandexButton()->click();
  h.advance(100);
  ASSERT_EQ(openDialogs(h), 1);
  h.auth->signIn(QStringLiteral("u1"));  // the browser's return link, handled by the service
  h.advance(100);
  EXPECT_EQ(h.app->homeKind(), DaybernApp::HomeKind::shell);
  EXPECT_EQ(openDialogs(h), 0);
  EXPECT_TRUE(h.auth->exchanged.empty());
}

TEST(LoginScreenTest, ReturnLinkErrorIsPlainTextUntilTheNextYandexStart) {
  UiHarness h;
  h.advance(100);
  features::LoginScreen& login = screen(h);
  EXPECT_FALSE(login.loginErrorLabel()->isVisible());
  const QString error = "Вход через Яндекс не выполнен: <b>bad</b> & co";
  h.auth->failReturnLink(error);
  EXPECT_TRUE(login.loginErrorLabel()->isVisible());
  EXPECT_EQ(login.loginErrorLabel()->text(), error);
  EXPECT_EQ(login.loginErrorLabel()->textFormat(), Qt::PlainText);
  login.yandexButton()->click();
  h.advance(100);
  EXPECT_FALSE(login.loginErrorLabel()->isVisible());
}

TEST(LoginScreenTest, DemoCardOnlyInDemoMode) {
  for (bool demo : {false, true}) {
    UiHarness h(UiHarness::Options{.demo = demo});
    EXPECT_EQ(screen(h).demoCard() != nullptr && screen(h).demoCard()->isVisible(), demo);
  }
}

// At the largest text and interface scales, narrow and wide, in both
// languages, with and without the demo card, started there or moved there
// while the screen is open: each step and the Yandex prompt lay out whole,
// and the column scrolls only up and down.
TEST(LoginScreenTest, LargestScalesCutNoTextAndNeverScrollSideways) {
  state::Appearance largest;
  largest.textScale = state::Appearance::kMaxTextScale;
  largest.uiScale = state::Appearance::kMaxUiScale;
  struct Step {
    const char* name;
    std::function<void(UiHarness&)> show;
  };
  const Step steps[] = {
      {"phone step", [](UiHarness&) {}},
      {"code step",
       [](UiHarness& h) {
         screen(h).phoneField()->setText("+7 912 345 67 89");
         screen(h).sendCodeButton()->click();
         h.advance(100);
         ASSERT_TRUE(screen(h).codeField()->isVisible());
       }},
      {"Yandex prompt",
       [](UiHarness& h) {
         screen(h).yandexButton()->click();
         h.advance(100);
         ASSERT_EQ(openDialogs(h), 1);
       }},
  };
  for (const bool english : {false, true}) {
    for (const int width : {420, 1600}) {
      for (const bool demo : {false, true}) {
        for (const Step& step : steps) {
          // The demo signs in at once: it has no prompt.
          if (demo && std::string(step.name) == "Yandex prompt") continue;
          for (const bool live : {false, true}) {
            SCOPED_TRACE(std::string(step.name) + " at " + std::to_string(width) +
                         (english ? " in English" : " in Russian") + (demo ? ", demo" : "") +
                         (live ? ", scales changed while open" : ""));
            auto prefs = std::make_shared<platform::MemoryPreferencesStore>();
            models::Json stored = {{"app.language", english ? "en" : "ru"}};
            if (!live) stored["appearance"] = largest.toJson();
            prefs->setString(QStringLiteral("settings.v1"), QString::fromStdString(stored.dump()));
            UiHarness h(
                UiHarness::Options{.demo = demo,
                                   .size = QSize(width, 900),
                                   .overrides = {state::prefsProvider.overrideWithValue(prefs)}});
            h.advance(100);
            if (live) h.setSetting(QStringLiteral("appearance"), largest.toJson());
            h.flush();
            step.show(h);
            h.flush();
            QWidget* shown = h.app.get();
            if (widgets::Route* dialog = widgets::ModalLayer::of(shown)->top()) shown = dialog;
            EXPECT_TRUE(testing_layout::layoutSound(shown));
            for (auto* area : screen(h).findChildren<QAbstractScrollArea*>()) {
              EXPECT_EQ(area->horizontalScrollBar()->maximum(), 0) << "scrolls sideways";
            }
          }
        }
      }
    }
  }
}
