/*
 * Builds the sign-in page and drives its two ways in: a phone number followed by a code, and
 * Yandex ID. The service is first asked whether it offers phone sign-in, and until it answers the
 * question is repeated with growing pauses. Handlers turn a click into an action that runStep
 * executes with busy_ set, so one step runs at a time. What is shown follows from phoneOffered_,
 * codeSentTo_, unreachable_, asking_ and busy_: code that changes one of them calls refresh, which
 * sets visibility and enabled states. Errors from a return link come separately, through a stream
 * the screen listens to.
 */
#include "features/auth/login_screen.h"

#include "l10n/l10n.h"
#include "models/profile.h"
#include "platform/async.h"
#include "services/auth_service.h"
#include "state/root_providers.h"
#include "widgets/app_logo.h"
#include "widgets/divider.h"
#include "widgets/field_icon.h"
#include "widgets/hint_line_edit.h"
#include "widgets/icons.h"
#include "widgets/metrics.h"
#include "widgets/modal_layer.h"
#include "widgets/safe_text.h"
#include "widgets/text_limits.h"
#include "widgets/theme.h"
#include "widgets/wrap_button.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QIconEngine>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace features {

namespace {

// Before scaling; applyColors converts it with Metrics and sets it as the column's greatest width.
constexpr double kColumnWidth = 400;
constexpr QRgb kYandexRed = 0xFFFC3F1D;

// The Yandex mark: a red circle with a white bold "Я", drawn at whatever size
// and pixel ratio the button asks for.
class YandexMarkEngine final : public QIconEngine {
 public:
  void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override {
    // The painter may be the button's own, so its pen, brush, font and opacity are put back at the
    // end.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    if (mode == QIcon::Disabled) painter->setOpacity(0.38);
    // At the leading edge: a wider box leaves its room to the text.
    const double side = std::min(rect.width(), rect.height());
    // QRect::center() rounds down for an even height, hence the + 1. For a box 24 wide and 20 high
    // at the origin, side is 20, center().y() is 9, and the top is 9 + 1 - 10 = 0: the circle
    // fills the height and leaves 4 free at the right.
    const QRectF circle(rect.left(), rect.center().y() + 1 - side / 2, side, side);
    painter->setPen(Qt::NoPen);
    painter->setBrush(QColor::fromRgba(kYandexRed));
    painter->drawEllipse(circle);
    QFont font = painter->font();
    font.setBold(true);
    // The letter scales with the circle: a side of 20 gives 12.4, cut to 12. The lower bound of 1
    // is there because a font refuses a pixel size of zero.
    font.setPixelSize(std::max(1, static_cast<int>(side * 0.62)));
    painter->setFont(font);
    painter->setPen(Qt::white);
    painter->drawText(circle, Qt::AlignCenter, QStringLiteral("Я"));
    painter->restore();
  }
  QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
    return scaledPixmap(size, mode, state, 1.0);
  }
  QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state,
                       qreal scale) override {
    // Allocated in device pixels but painted in logical ones: a size of 24 by 20 at scale 2 makes
    // a 48 by 40 pixmap with ratio 2, and paint() still works in a 24 by 20 box. So the ratio has
    // to be set before the painter is opened.
    QPixmap pixmap(size * scale);
    pixmap.setDevicePixelRatio(scale);
    // A new pixmap has undefined contents, and the area around the circle is never painted.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    paint(&painter, QRect(QPoint(0, 0), size), mode, state);
    return pixmap;
  }
  // The engine has no fields, so a fresh one is an exact copy.
  QIconEngine* clone() const override { return new YandexMarkEngine; }
};

QLabel* textLabel(const QString& text, widgets::TextRole role, QWidget* parent) {
  QLabel* label = widgets::plainLabel(text, parent);
  label->setWordWrap(true);
  label->setAlignment(Qt::AlignHCenter);
  widgets::setTextRole(label, role);
  return label;
}

// The column's buttons wrap their labels rather than widen the column: at
// the largest scales "Войти с Яндекс ID" is wider than a narrow window.
QPushButton* button(const QString& text, widgets::ButtonVariant variant, QWidget* parent) {
  auto* b = new widgets::WrapButton(parent);
  widgets::setButtonText(b, text);
  widgets::setVariant(b, variant);
  b->setCursor(Qt::PointingHandCursor);
  return b;
}

// The step's work after its await, only while the screen is there.
QCoro::Task<void> sendAndRemember(std::shared_ptr<services::AuthService> auth, QString phone,
                                  QPointer<LoginScreen> screen,
                                  std::function<void(const QString&)> remember) {
  // If sending fails, the exception leaves here before remember is called, and the screen stays at
  // the number step. The phone is a copy held by the coroutine, so it is still valid after the
  // wait.
  co_await auth->sendPhoneCode(phone);
  if (screen) remember(phone);
}

// A step whose outcome nobody waits for: its failure is shown already.
widgets::Job withoutResult(QCoro::Task<bool> step) { co_await std::move(step); }

}  // namespace

// Attempt counts from zero: 0 gives 2 s, 1 gives 4 s, then 8, 16 and 32 s. Attempt 5 would be 64 s
// and is cut to 60 s, as are all later ones. The loop also stops once the limit is passed, so a
// large attempt number cannot overflow the value.
qint64 phoneLoginRetryDelayMs(int attempt) {
  constexpr qint64 first = 2000;
  constexpr qint64 longest = 60 * 1000;
  qint64 delay = first;
  for (int i = 0; i < attempt && delay < longest; ++i) delay *= 2;
  return std::min(delay, longest);
}

// The service, the demo flag and the timer factory are read once here; the container itself is not
// kept. The numbered sections below follow the order on the page.
LoginScreen::LoginScreen(platform::ProviderContainer& container, QWidget* parent)
    : QWidget(parent),
      auth_(container.read(state::authServiceProvider)),
      demo_(container.read(state::isDemoProvider)),
      timers_(container.read(state::timerFactoryProvider)) {
  setObjectName(QStringLiteral("loginScreen"));
  widgets::setStyleProperty(this, "surface", QStringLiteral("page"));
  const widgets::Metrics metrics = widgets::Metrics::of(this);

  auto* scroll = new QScrollArea(this);
  scroll_ = scroll;
  // Lets the canvas follow the viewport's size, so the column can be centred in a tall window and
  // scrolls in a short one.
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->viewport()->setAutoFillBackground(false);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(scroll);

  auto* canvas = new QWidget;
  canvas->setAutoFillBackground(false);
  scroll->setWidget(canvas);
  auto* rows = new QHBoxLayout(canvas);
  rows->setContentsMargins(metrics.px(24), metrics.px(24), metrics.px(24), metrics.px(24));
  auto* column = new QWidget(canvas);
  column_ = column;
  column->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  // The column takes the available width up to the maximum set in applyColors, and keeps its own
  // height, centred vertically.
  rows->addWidget(column, 1, Qt::AlignVCenter);

  auto* layout = new QVBoxLayout(column);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(metrics.px(12));

  // 1. Logo, product name, subtitle.
  auto* logo = new widgets::AppLogo(96, column);
  layout->addWidget(logo, 0, Qt::AlignHCenter);
  QLabel* name = textLabel(QStringLiteral("Daybern"), widgets::TextRole::headlineMedium, column);
  name->setObjectName(QStringLiteral("brandTitle"));
  // Bold over the text role's weight.
  name->setStyleSheet(QStringLiteral("font-weight: 700;"));
  layout->addWidget(name);
  QLabel* subtitle =
      textLabel(l10n::tr("Календарь, задачи, заметки и проекты"), widgets::TextRole::body, column);
  widgets::setStyleProperty(subtitle, "muted", true);
  layout->addWidget(subtitle);

  // 2. Demo card.
  if (demo_) {
    // Exists in demo mode only, so any use of it elsewhere has to depend on demo_.
    demoCard_ = new QFrame(column);
    widgets::setStyleProperty(demoCard_, "surface", QStringLiteral("card"));
    auto* cardLayout = new QVBoxLayout(demoCard_);
    cardLayout->setContentsMargins(metrics.px(16), metrics.px(12), metrics.px(16), metrics.px(12));
    QLabel* demoText = textLabel(l10n::tr("Демо-режим: сервер не настроен, данные хранятся только "
                                          "на этом устройстве. Подойдёт любой номер и любой код."),
                                 widgets::TextRole::bodySmall, demoCard_);
    cardLayout->addWidget(demoText);
    layout->addWidget(demoCard_);
  }

  // 3. The gap before the controls.
  layout->addSpacing(metrics.px(12));

  // Before the steps: the service could not be asked whether it offers the
  // phone sign-in; it is asked again by itself and on "Повторить".
  unreachableNotice_ = new QWidget(column);
  unreachableNotice_->setObjectName(QStringLiteral("unreachableNotice"));
  auto* noticeLayout = new QVBoxLayout(unreachableNotice_);
  noticeLayout->setContentsMargins(0, 0, 0, 0);
  noticeLayout->setSpacing(metrics.px(4));
  QLabel* noticeText =
      textLabel(l10n::tr("Нет связи с сервером. Проверьте подключение к интернету — попытка "
                         "повторится сама."),
                widgets::TextRole::body, unreachableNotice_);
  noticeLayout->addWidget(noticeText);
  retryButton_ = button(l10n::tr("Повторить"), widgets::ButtonVariant::text, unreachableNotice_);
  retryButton_->setObjectName(QStringLiteral("retryButton"));
  // The button and the timer below start the same job; asking_ keeps them from overlapping.
  connect(retryButton_, &QPushButton::clicked, this,
          [this] { jobs_.run(QStringLiteral("auth.phone_login"), askPhoneLogin()); });
  noticeLayout->addWidget(retryButton_, 0, Qt::AlignHCenter);
  layout->addWidget(unreachableNotice_);
  retryTimer_ = timers_->oneShot();
  retryTimer_->setCallback(
      [this] { jobs_.run(QStringLiteral("auth.phone_login"), askPhoneLogin()); });

  // 4. Phone step.
  phoneStep_ = new QWidget(column);
  auto* phoneLayout = new QVBoxLayout(phoneStep_);
  phoneLayout->setContentsMargins(0, 0, 0, 0);
  phoneLayout->setSpacing(metrics.px(8));
  QLabel* phoneLabel = widgets::plainLabel(l10n::tr("Номер телефона"), phoneStep_);
  widgets::setTextRole(phoneLabel, widgets::TextRole::bodySmall);
  // The field starts with the country code, so a user in Russia types just the rest of the number.
  phoneField_ = new QLineEdit(QStringLiteral("+7 "), phoneStep_);
  phoneField_->setObjectName(QStringLiteral("phoneField"));
  phoneField_->setAccessibleName(l10n::tr("Номер телефона"));
  phoneField_->setInputMethodHints(Qt::ImhDialableCharactersOnly);
  // Lets through digits, plus, minus, brackets and spaces, so a number can be pasted in its usual
  // written form. Whether it is a complete number is judged by normalizePhone in sendCode.
  phoneField_->setValidator(new QRegularExpressionValidator(
      QRegularExpression(QStringLiteral("[0-9+\\-() ]*")), phoneField_));
  widgets::limitLength(phoneField_, widgets::text_limits::phone);
  phoneLabel->setBuddy(phoneField_);
  connect(phoneField_, &QLineEdit::returnPressed, this, &LoginScreen::sendCode);
  sendCodeButton_ = button(l10n::tr("Получить код"), widgets::ButtonVariant::filled, phoneStep_);
  connect(sendCodeButton_, &QPushButton::clicked, this, &LoginScreen::sendCode);
  phoneLayout->addWidget(phoneLabel);
  phoneLayout->addWidget(phoneField_);
  phoneLayout->addWidget(sendCodeButton_);
  layout->addWidget(phoneStep_);

  // 5. Code step.
  codeStep_ = new QWidget(column);
  auto* codeLayout = new QVBoxLayout(codeStep_);
  codeLayout->setContentsMargins(0, 0, 0, 0);
  codeLayout->setSpacing(metrics.px(8));
  codeSentLabel_ = textLabel(QString(), widgets::TextRole::body, codeStep_);
  codeField_ = new widgets::HintLineEdit(codeStep_);
  codeField_->setObjectName(QStringLiteral("codeField"));
  codeField_->setPlaceholderText(l10n::tr("Код из SMS"));
  codeField_->setAccessibleName(l10n::tr("Код из SMS"));
  codeField_->setAlignment(Qt::AlignCenter);
  codeField_->setMaxLength(8);
  codeField_->setInputMethodHints(Qt::ImhDigitsOnly);
  // Any length up to 8 passes, including none; the service decides whether the code is right.
  codeField_->setValidator(new QRegularExpressionValidator(
      QRegularExpression(QStringLiteral("[0-9]{0,8}")), codeField_));
  QFont codeFont = codeField_->font();
  codeFont.setLetterSpacing(QFont::AbsoluteSpacing, metrics.scaled(6));
  codeField_->setFont(codeFont);
  connect(codeField_, &QLineEdit::returnPressed, this, &LoginScreen::verify);
  verifyButton_ = button(l10n::tr("Войти"), widgets::ButtonVariant::filled, codeStep_);
  connect(verifyButton_, &QPushButton::clicked, this, &LoginScreen::verify);
  changeNumberButton_ = button(l10n::tr("Изменить номер"), widgets::ButtonVariant::text, codeStep_);
  connect(changeNumberButton_, &QPushButton::clicked, this, &LoginScreen::changeNumber);
  codeLayout->addWidget(codeSentLabel_);
  codeLayout->addWidget(codeField_);
  codeLayout->addWidget(verifyButton_);
  codeLayout->addWidget(changeNumberButton_, 0, Qt::AlignHCenter);
  layout->addWidget(codeStep_);

  // 6. "или".
  orRow_ = new QWidget(column);
  auto* orLayout = new QHBoxLayout(orRow_);
  orLayout->setContentsMargins(0, metrics.px(4), 0, metrics.px(4));
  orLayout->addWidget(new widgets::Divider(Qt::Horizontal, orRow_), 1);
  QLabel* word = widgets::plainLabel(l10n::tr("или"), orRow_);
  widgets::setStyleProperty(word, "muted", true);
  orLayout->addWidget(word);
  orLayout->addWidget(new widgets::Divider(Qt::Horizontal, orRow_), 1);
  layout->addWidget(orRow_);

  // 7. Yandex ID.
  yandexButton_ = button(l10n::tr("Войти с Яндекс ID"), widgets::ButtonVariant::outlined, column);
  yandexButton_->setObjectName(QStringLiteral("yandexButton"));
  // QIcon takes ownership of the engine. At scale 1 the icon box set below is 20 + 8 - 4 = 24 wide
  // and 20 high: the circle takes the left 20, and the remaining 4 plus the button's own 4 make
  // the gap of 8.
  yandexButton_->setIcon(QIcon(new YandexMarkEngine));
  // The button puts 4 pixels after its icon; the mark stands 8 from the text.
  yandexButton_->setIconSize(QSize(metrics.px(20) + metrics.px(8) - 4, metrics.px(20)));
  connect(yandexButton_, &QPushButton::clicked, this,
          [this] { jobs_.run(QStringLiteral("auth.yandex"), signInWithYandex()); });
  layout->addWidget(yandexButton_);

  // 8. The error of a failed return link.
  loginError_ = textLabel(QString(), widgets::TextRole::body, column);
  loginError_->setObjectName(QStringLiteral("loginError"));
  layout->addWidget(loginError_);

  // 9. The small print.
  QLabel* footnote = textLabel(l10n::tr("Аккаунт создаётся автоматически при первом входе."),
                               widgets::TextRole::bodySmall, column);
  widgets::setStyleProperty(footnote, "muted", true);
  layout->addWidget(footnote);

  // Called once by hand, since the theme's signal reports later changes only. It needs the column,
  // the phone field and the error label to exist.
  applyColors();
  if (widgets::Theme* theme = widgets::Theme::current()) {
    connect(theme, &widgets::Theme::changed, this, &LoginScreen::applyColors);
  }
  QPointer<LoginScreen> self(this);
  // Connected after the error label and scroll area are built, as the handler uses both. The
  // guarded pointer covers a message that comes when the screen is already gone.
  loginErrors_ = auth_->watchLoginError().listen([self](const std::optional<QString>& text) {
    if (self) self->showLoginError(text);
  });
  // Sets the first visible state before the service has answered.
  refresh();
  jobs_.run(QStringLiteral("auth.phone_login"), askPhoneLogin());
}

LoginScreen::~LoginScreen() = default;

widgets::Job LoginScreen::askPhoneLogin() {
  // One question at a time: "Повторить" while the timer's is on its way waits for its answer.
  if (asking_) co_return;
  // Set before the first suspension, which is what makes the check above hold: a second call made
  // during the wait already sees it.
  asking_ = true;
  // A press of "Повторить" overtakes the scheduled repeat, which would otherwise ask again shortly
  // after this answer.
  retryTimer_->stop();
  refresh();
  std::shared_ptr<services::AuthService> auth = auth_;
  services::PhoneLogin answer = services::PhoneLogin::unreachable;
  try {
    // Whatever is thrown here counts as an unreachable service, so it leads to the notice and
    // another try rather than to an error message.
    answer = co_await auth->askPhoneLogin();
  } catch (...) {
    answer = services::PhoneLogin::unreachable;
  }
  phoneLoginAnswered(answer);
}

void LoginScreen::phoneLoginAnswered(services::PhoneLogin answer) {
  asking_ = false;
  unreachable_ = answer == services::PhoneLogin::unreachable;
  // An unreachable service says nothing about what it offers, so phoneOffered_ is changed only by
  // a real answer.
  if (unreachable_) {
    // The counter is passed on before it grows: the first failure waits 2 s, the second 4 s. A
    // real answer sets it back to zero, so a later series starts from 2 s again.
    retryTimer_->start(phoneLoginRetryDelayMs(failedAsks_++));
  } else {
    failedAsks_ = 0;
    phoneOffered_ = answer == services::PhoneLogin::offered;
  }
  refresh();
}

QCoro::Task<bool> LoginScreen::runStep(widgets::Action action) {
  return jobs_.call("auth.step", runStepJob(std::move(action)), false);
}

// Does not test busy_ itself; sendCode, verify and signInWithYandex do that before they call
// runStep. The result says whether the action succeeded, and busy_ is cleared in either case so
// that the buttons come back.
platform::Work<bool> LoginScreen::runStepJob(widgets::Action action) {
  busy_ = true;
  refresh();
  QCoro::Task<bool> run = widgets::runAction(this, std::move(action));
  const bool done = co_await std::move(run);
  busy_ = false;
  refresh();
  co_return done;
}

void LoginScreen::sendCode() {
  // Enter in the field comes here too, and the field stays enabled while a step runs, so the
  // disabled button alone would not stop a second request.
  if (busy_ || !phoneOffered_ || codeSentTo_) return;
  const std::optional<QString> phone = models::normalizePhone(phoneField_->text());
  if (!phone) {
    widgets::showMessage(this, l10n::tr("Проверьте номер телефона"));
    return;
  }
  QPointer<LoginScreen> self(this);
  std::shared_ptr<services::AuthService> auth = auth_;
  const QString number = *phone;
  // Everything is captured by value because the action runs on after this function has returned.
  // The inner lambda uses self without a test, as sendAndRemember calls it only when the screen
  // still exists.
  widgets::Action action = [auth, number, self]() {
    return sendAndRemember(auth, number, self, [self](const QString& sent) {
      // The order matters: codeSentTo_ makes refresh show the code step, and only then is there a
      // visible field to receive the focus.
      self->codeSentTo_ = sent;
      self->refresh();
      self->codeField_->setFocus();
    });
  };
  jobs_.run(QStringLiteral("auth.step"), withoutResult(runStep(std::move(action))));
}

void LoginScreen::verify() {
  if (busy_ || !codeSentTo_) return;
  std::shared_ptr<services::AuthService> auth = auth_;
  // The number the code was sent to, not the phone field's current text.
  const QString phone = *codeSentTo_;
  const QString code = codeField_->text();
  widgets::Action action = [auth, phone, code]() { return auth->verifyPhoneCode(phone, code); };
  jobs_.run(QStringLiteral("auth.step"), withoutResult(runStep(std::move(action))));
}

void LoginScreen::changeNumber() {
  if (busy_) return;
  // An empty codeSentTo_ is what brings the number step back; the number typed earlier is still in
  // its field for correction.
  codeSentTo_.reset();
  refresh();
  phoneField_->setFocus();
}

// Two steps with a prompt between them: opening the sign-in page, then completing with the pasted
// code. busy_ is set during each step but not while the prompt waits.
widgets::Job LoginScreen::signInWithYandex() {
  if (busy_) co_return;
  std::shared_ptr<services::AuthService> auth = auth_;
  widgets::Action start = [auth]() { return auth->startYandexLogin(); };
  QCoro::Task<bool> starting = runStep(std::move(start));
  const bool started = co_await std::move(starting);
  // The demo signs in at once. A page that never opened shows no code: its
  // failure is the message, and no code is asked for.
  if (demo_ || !started) co_return;
  // The server's page ends in a return link or in a code to paste here.
  widgets::PromptOptions options{
      .initial = QString(), .action = l10n::tr("Войти"), .maxLength = widgets::text_limits::code};
  // The task is stored first and awaited further down, because the prompt's entry has to be picked
  // up in between: showLoginError needs it to close the prompt.
  QCoro::Task<std::optional<QString>> asked =
      widgets::promptText(this, l10n::tr("Скопируйте код со страницы Яндекса"),
                          l10n::tr("Код подтверждения Яндекса"), std::move(options));
  // The prompt is on top of the layer from the moment it is asked.
  codePrompt_ = widgets::ModalLayer::of(this)->top();
  const std::optional<QString> code = co_await std::move(asked);
  codePrompt_.clear();
  // Ends quietly for a cancelled prompt, a blank code, or a prompt closed by showLoginError, which
  // finishes it with no value.
  if (!code || code->trimmed().isEmpty()) co_return;
  const QString pasted = *code;
  widgets::Action complete = [auth, pasted]() { return auth->completeYandexWithCode(pasted); };
  QCoro::Task<bool> completed = runStep(std::move(complete));
  co_await std::move(completed);
}

// No text and empty text both hide the label. With a real text the label is filled and shown, an
// open code prompt is closed, and the page scrolls to the error.
void LoginScreen::showLoginError(const std::optional<QString>& text) {
  const bool shown = text && !text->isEmpty();
  widgets::setPlainText(loginError_, text.value_or(QString()));
  loginError_->setVisible(shown);
  if (!shown) return;
  // The browser's attempt has ended: its code prompt would hide the error and
  // wait for a code the page never showed.
  if (codePrompt_ && !codePrompt_->isFinished()) codePrompt_->finish(std::nullopt);
  codePrompt_.clear();
  QPointer<LoginScreen> self(this);
  // Once the layout has placed the label.
  QTimer::singleShot(0, this, [self] {
    // Tested again because the screen may be gone, or the error withdrawn, by the time this runs.
    if (self && self->loginError_->isVisible())
      self->scroll_->ensureWidgetVisible(self->loginError_);
  });
}

// Can be called at any time and as often as needed, since it works everything out from the state
// fields. With phone sign-in offered, exactly one of the two steps is visible, depending on
// codeSentTo_.
void LoginScreen::refresh() {
  const bool phoneShows = phoneOffered_ && !codeSentTo_;
  // Has to be read before setVisible below; afterwards the step is no longer hidden and its first
  // appearance could not be told from a repeat.
  const bool phoneAppears = phoneShows && phoneStep_->isHidden();
  phoneStep_->setVisible(phoneShows);
  codeStep_->setVisible(phoneOffered_ && codeSentTo_.has_value());
  // Without phone sign-in the Yandex button stands alone and there is nothing for the "или" line
  // to separate.
  orRow_->setVisible(phoneOffered_);
  unreachableNotice_->setVisible(unreachable_);
  retryButton_->setEnabled(!asking_);
  if (codeSentTo_) {
    widgets::setPlainText(codeSentLabel_, l10n::tr("Код отправлен на {phone}",
                                                   {{"phone", models::formatPhone(*codeSentTo_)}}));
  }
  // The text fields are not in this list, which is why the handlers reached by Enter test busy_
  // themselves.
  for (QPushButton* b : {sendCodeButton_, verifyButton_, changeNumberButton_, yandexButton_}) {
    b->setEnabled(!busy_);
  }
  // The number step comes in after the service answers, often once the window
  // has given its focus elsewhere (to the screen's first button, or to the
  // retry button it hides): typing goes to the number, unless the user is
  // already in a field or a dialog.
  if (phoneAppears) {
    // Three examples: focus on the hidden retry button fails isVisible(), so the number field
    // takes it; focus on the Yandex button is inside the screen and not a text field, so it is
    // taken too; focus in a dialog lies outside this screen and is left alone.
    QWidget* focus = window()->focusWidget();
    const bool elsewhere =
        focus && focus->isVisible() && (!isAncestorOf(focus) || qobject_cast<QLineEdit*>(focus));
    if (!elsewhere) phoneField_->setFocus(Qt::OtherFocusReason);
  }
}

// Runs at construction and on theme and palette changes. The width is recomputed along with the
// colours, so a change of scale that arrives with the theme reaches the column too.
void LoginScreen::applyColors() {
  column_->setMaximumWidth(widgets::Metrics::of(this).px(kColumnWidth));
  const core::ColorScheme& scheme = widgets::Theme::scheme(this);
  // A picture only: the field names itself.
  widgets::setLeadingIcon(phoneField_, widgets::icon(QStringLiteral("phone"),
                                                     widgets::roleColor(scheme.onSurfaceVariant)));
  // Written with its alpha part, as #AARRGGBB, which Qt style sheets accept.
  loginError_->setStyleSheet(
      QStringLiteral("color: %1;").arg(widgets::roleColor(scheme.error).name(QColor::HexArgb)));
}

// The palette can change without the theme's own signal, so the colours are refreshed from here as
// well.
void LoginScreen::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::PaletteChange && phoneField_) applyColors();
}

}  // namespace features
