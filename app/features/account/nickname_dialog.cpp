/*
 * Runs the nickname dialog: it proposes a name, checks it while the user types and stores it in
 * the profile. Each edit passes through onChanged, which judges the form of the text and starts a
 * timer; the timer leads to askAvailability and the ask job, whose answer lands in check_. Saving
 * goes through save and the store job, which closes the dialog or leaves an error in saveError_.
 * Whatever changes check_, saving_ or saveError_ calls refresh afterwards, as that is where the
 * hint, the mark and the buttons are brought in line with them.
 */
#include "features/account/nickname_dialog.h"

#include "l10n/l10n.h"
#include "models/profile.h"
#include "platform/async.h"
#include "platform/provider_binding.h"
#include "state/derived_providers.h"
#include "state/repository_providers.h"
#include "state/root_providers.h"
#include "widgets/icons.h"
#include "widgets/modal_layer.h"
#include "widgets/safe_text.h"
#include "widgets/theme.h"
#include "widgets/tooltip_access.h"
#include "widgets/ui_helpers.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace features {

namespace {

// Material green, shade 700: the colour of a free nickname.
const QColor kFreeColor(0x38, 0x8E, 0x3C);

}  // namespace

NicknameDialog::NicknameDialog(platform::ProviderContainer& container, bool onboarding,
                               QWidget* parent)
    : widgets::DialogBox(onboarding ? l10n::tr("Придумайте никнейм") : l10n::tr("Никнейм"), parent),
      container_(container),
      onboarding_(onboarding) {
  setObjectName(QStringLiteral("nicknameDialog"));
  // One timer is reused for all keystrokes; onChanged stops and restarts it.
  checkTimer_ = container_.read(state::timerFactoryProvider)->oneShot();
  checkTimer_->setCallback([this] { askAvailability(); });

  QLabel* intro = addMessage(
      l10n::tr("По нику участники проектов смогут обратиться к вам в чате: наберите @ и ник."));
  intro->setObjectName(QStringLiteral("nicknameIntro"));

  setContentWidth(400);
  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  QLabel* label = widgets::plainLabel(l10n::tr("Ник"), content);
  widgets::setStyleProperty(label, "muted", true);
  auto* row = new QHBoxLayout;
  row->setContentsMargins(0, 0, 0, 0);
  QLabel* prefix = widgets::plainLabel(QStringLiteral("@"), content);
  prefix->setObjectName(QStringLiteral("nicknamePrefix"));
  field_ = new QLineEdit(content);
  field_->setObjectName(QStringLiteral("nicknameField"));
  field_->setAccessibleName(l10n::tr("Ник"));
  // One more than the 32 characters a nickname may have, so a full-length name typed with its "@"
  // still fits.
  field_->setMaxLength(33);
  // Filters characters only. It lets "@" stand anywhere and accepts one or two letters, which the
  // hint's lower limit of 3 excludes; whether the text is a nickname is decided by
  // normalizeNickname.
  field_->setValidator(new QRegularExpressionValidator(
      QRegularExpression(QStringLiteral("[A-Za-z0-9_@]{0,33}")), field_));
  field_->setInputMethodHints(Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase | Qt::ImhLatinOnly);
  label->setBuddy(field_);
  stateIcon_ = field_->addAction(QIcon(), QLineEdit::TrailingPosition);
  stateIcon_->setVisible(false);
  row->addWidget(prefix);
  row->addWidget(field_, 1);
  hint_ = widgets::plainLabel(QString(), content);
  hint_->setObjectName(QStringLiteral("nicknameHint"));
  hint_->setWordWrap(true);
  column->addWidget(label);
  column->addLayout(row);
  column->addWidget(hint_);
  addContent(content);

  close_ =
      addButton(onboarding ? l10n::tr("Позже") : l10n::tr("Отмена"), widgets::ButtonVariant::text);
  close_->setObjectName(QStringLiteral("laterButton"));
  save_ = addButton(l10n::tr("Сохранить"), widgets::ButtonVariant::filled);
  save_->setObjectName(QStringLiteral("saveButton"));
  connect(close_, &QPushButton::clicked, this, [this] { widgets::dismiss(this); });
  connect(save_, &QPushButton::clicked, this, &NicknameDialog::save);
  connect(field_, &QLineEdit::returnPressed, this, &NicknameDialog::save);
  setFocusProxy(field_);

  // The profile as it is when the dialog opens.
  const std::shared_ptr<const models::Profile> profile = container_.read(state::myProfileProvider);
  // Three cases: a nickname already in the profile is offered as it is; a profile without one
  // gives a suggestion made from the display name; no profile gives a suggestion made from an
  // empty string.
  const QString start = profile && profile->nickname
                            ? *profile->nickname
                            : models::suggestNickname(profile ? profile->displayName : QString());
  // Set before textChanged is connected, so the starting text does not trigger onChanged by
  // itself; the branch below calls it exactly once.
  field_->setText(start);
  connect(field_, &QLineEdit::textChanged, this, &NicknameDialog::onChanged);
  if (!start.isEmpty()) {
    onChanged();
  } else {
    // With no starting text check_ is still idle, and this call just fills in the hint and the
    // button states.
    refresh();
  }
}

// The timer's callback holds this, so the timer goes first, while the fields the callback uses
// still exist.
NicknameDialog::~NicknameDialog() { checkTimer_.reset(); }

void NicknameDialog::onChanged() {
  // Cancels the question scheduled by the previous keystroke. Keys at 0, 100 and 300 ms lead to a
  // single question at 700 ms.
  checkTimer_->stop();
  const std::optional<QString> nickname = models::normalizeNickname(field_->text());
  // The error belonged to the text that was refused; once the text changes it no longer applies
  // and must not cover the new state.
  saveError_.reset();
  // An empty field is tested before the form, so it shows the neutral rule and not an error.
  if (field_->text().trimmed().isEmpty()) {
    check_ = Check::idle;
  } else if (!nickname) {
    check_ = Check::invalid;
  } else {
    // Shown from the keystroke on, although the question itself leaves only after the delay.
    check_ = Check::checking;
  }
  refresh();
  if (nickname) checkTimer_->start(checkDelayMs);
}

void NicknameDialog::askAvailability() {
  // The text is read again when the timer fires, and nothing is asked if it does not normalise.
  if (const std::optional<QString> nickname = models::normalizeNickname(field_->text())) {
    jobs().run(QStringLiteral("account.nickname.check"), ask(*nickname));
  }
}

// The nickname is taken by value: the coroutine keeps its own copy, which must outlive the
// caller's local while the answer is awaited.
widgets::Job NicknameDialog::ask(QString nickname) {
  bool available = false;
  bool failed = false;
  try {
    std::shared_ptr<data::AccountRepository> repository =
        container_.read(state::accountRepositoryProvider);
    available = co_await repository->isNicknameAvailable(nickname);
  } catch (...) {
    // Signed out meanwhile, no connection: the check says nothing.
    failed = true;
  }
  // An answer for a text that is no longer there is dropped.
  if (models::normalizeNickname(field_->text()) != nickname) co_return;
  // A failure ends the "Проверяем…" state without a verdict, and saving stays possible. If check_
  // already holds an answer for the same nickname, that answer stands.
  if (failed) {
    if (check_ == Check::checking) check_ = Check::idle;
  } else {
    check_ = available ? Check::free : Check::taken;
  }
  refresh();
}

// Reached from the button and from Enter in the field. Enter works even when the button is
// disabled, so the conditions are tested again here. A nickname still being checked, or one whose
// check failed, may be saved: updateNickname then has the last word.
void NicknameDialog::save() {
  if (saving_) return;
  const std::optional<QString> nickname = models::normalizeNickname(field_->text());
  if (!nickname) {
    check_ = Check::invalid;
    refresh();
    return;
  }
  if (check_ == Check::taken || check_ == Check::invalid) return;
  // Set before the job starts, so a second Enter returns at the top, and refresh disables both
  // buttons for the duration.
  saving_ = true;
  refresh();
  jobs().run(QStringLiteral("account.nickname.save"), store(*nickname));
}

widgets::Job NicknameDialog::store(QString nickname) {
  std::optional<QString> error;
  try {
    std::shared_ptr<data::AccountRepository> repository =
        container_.read(state::accountRepositoryProvider);
    std::optional<QString> value = nickname;
    co_await repository->updateNickname(std::move(value));
  } catch (...) {
    // Only the text is kept: current_exception() is meaningful just inside the handler, while the
    // outcome is dealt with after it.
    error = widgets::errorText(std::current_exception());
  }
  // Cleared on both outcomes; after a failure this is what lets the user try again or leave.
  saving_ = false;
  if (!error) {
    widgets::closeWith(this, true);
    co_return;
  }
  // check_ is left as it was, so after a failure the same text can be sent again at once.
  saveError_ = std::move(error);
  refresh();
}

void NicknameDialog::refresh() {
  const core::ColorScheme& scheme = widgets::Theme::scheme(this);
  const QColor errorColor = widgets::roleColor(scheme.error);
  QString text;
  QColor color;
  QString iconName;
  // idle and checking leave the colour invalid and the icon name empty, which below means the
  // default text colour and no mark.
  switch (check_) {
    case Check::idle:
      text = l10n::tr("От 3 до 32 латинских букв, цифр или _");
      break;
    case Check::checking:
      text = l10n::tr("Проверяем…");
      break;
    case Check::free:
      text = l10n::tr("Ник свободен");
      color = kFreeColor;
      iconName = QStringLiteral("check_circle");
      break;
    case Check::taken:
      text = l10n::tr("Этот ник уже занят");
      color = errorColor;
      iconName = QStringLiteral("error_outline");
      break;
    case Check::invalid:
      text = models::nicknameRules();
      color = errorColor;
      iconName = QStringLiteral("error_outline");
      break;
  }
  // A failed save outranks the check's text until the next edit clears it.
  if (saveError_) {
    text = *saveError_;
    color = errorColor;
  }
  hint_->setText(text);
  // The green gives "color: #388e3c;". The empty string in the other case matters as well: it
  // removes the colour left by an earlier state.
  hint_->setStyleSheet(color.isValid() ? QStringLiteral("color: %1;").arg(color.name())
                                       : QString());
  if (iconName.isEmpty()) {
    stateIcon_->setVisible(false);
  } else {
    stateIcon_->setIcon(widgets::icon(iconName, check_ == Check::free ? kFreeColor : errorColor));
    // The mark's button is named by what the hint says.
    widgets::nameFieldAction(stateIcon_, text);
    stateIcon_->setVisible(true);
  }
  close_->setEnabled(!saving_);
  // Stays enabled while a check is pending, so a slow connection does not block saving.
  save_->setEnabled(!saving_ && check_ != Check::taken && check_ != Check::invalid);
}

// Opens nothing when there is no container or no modal layer to show the dialog in; the caller's
// await then simply completes.
QCoro::Task<> showNicknameDialog(QWidget* context, bool onboarding) {
  platform::ProviderContainer* container = platform::containerFor(context);
  widgets::ModalLayer* layer = context ? widgets::ModalLayer::of(context) : nullptr;
  if (!container || !layer) co_return;
  auto* dialog = new NicknameDialog(*container, onboarding);
  widgets::ModalOptions options;
  // As an onboarding offer the dialog is closed by its own buttons, so a stray tap does not
  // discard it.
  options.dismissible = !onboarding;
  options.maxWidth = 480;
  options.owner = context;
  co_await layer->open(dialog, options);
}

}  // namespace features
