/*
 * Runs speech recognition in a bottom sheet and hands the recognised words to an awaiting caller.
 * listenSpeech() opens the sheet and starts a run; the recogniser's callbacks then bring in sound
 * levels, words and the end of the run. The state lives in listening_, text_ and error_, and
 * refresh() derives the visible controls from them. The callbacks may come after the sheet is gone
 * or after a newer run began, so they check a shared alive flag and a run number before touching
 * anything.
 */
#include "features/common/voice_sheet.h"

#include "l10n/l10n.h"
#include "platform/async.h"
#include "platform/provider_binding.h"
#include "state/voice_providers.h"
#include "widgets/icons.h"
#include "widgets/metrics.h"
#include "widgets/modal_layer.h"
#include "widgets/route.h"
#include "widgets/safe_text.h"
#include "widgets/theme.h"

#include <QAccessible>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>

namespace features::common {

namespace {

constexpr double kMicDiameter = 72;
// The largest scale setLevel() can ask for, 1 + 10 / 25 = 1.4. sizeHint() reserves room by it, so
// the two must change together.
constexpr double kMaxScale = 1.4;

}  // namespace

// ---- MicButton -------------------------------------------------------------------

MicButton::MicButton(QWidget* parent) : QAbstractButton(parent) {
  setObjectName(QStringLiteral("micButton"));
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::StrongFocus);
  animation_ = new QVariantAnimation(this);
  animation_->setDuration(120);
  connect(animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
    scale_ = value.toDouble();
    update();
  });
  setListening(false);
}

void MicButton::setListening(bool listening) {
  listening_ = listening;
  setAccessibleName(listening ? l10n::tr("Закончить") : l10n::tr("Говорить ещё раз"));
  widgets::setToolTipText(this, accessibleName());
  // Only the way back to normal size starts here; growing is left to setLevel().
  if (!listening) animateTo(1.0);
  update();
}

void MicButton::setLevel(double level) {
  // A level that arrives after listening ended would leave the idle button enlarged.
  if (!listening_) return;
  // Level 5 gives 1.2, a negative level 1.0, and 30 is cut to 10 and gives 1.4.
  animateTo(1.0 + std::clamp(level, 0.0, 10.0) / 25.0);
}

void MicButton::animateTo(double scale) {
  // Compared with the target, not with the scale drawn now, so a repeated level does not restart a
  // running animation.
  if (scale == target_) return;
  target_ = scale;
  animation_->stop();
  // Starts from the scale on screen, so a change of direction halfway does not jump: at 1.2 on the
  // way to 1.4, a new target of 1.0 shrinks from 1.2.
  animation_->setStartValue(scale_);
  animation_->setEndValue(scale);
  animation_->start();
}

QSize MicButton::sizeHint() const {
  // 72 * 1.4 + 8 = 108.8 before conversion to pixels. The extra 8 leaves 4 on each side for the
  // focus ring, which lies 3 outside the circle with half of its stroke beyond that. The size
  // ignores the current scale, so the layout stays still while the button pulses.
  const int side = widgets::Metrics::of(this).px(kMicDiameter * kMaxScale + 8);
  return {side, side};
}

void MicButton::paintEvent(QPaintEvent*) {
  const core::ColorScheme& scheme = widgets::Theme::scheme(this);
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const widgets::Metrics m = widgets::Metrics::of(this);
  const double diameter = m.px(kMicDiameter) * scale_;
  const QRectF circle(QPointF(width() / 2.0 - diameter / 2, height() / 2.0 - diameter / 2),
                      QSizeF(diameter, diameter));
  const double iconSide = m.px(32) * scale_;
  const QRectF iconRect(circle.center() - QPointF(iconSide / 2, iconSide / 2),
                        QSizeF(iconSide, iconSide));
  if (listening_) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(widgets::roleColor(scheme.primary));
    painter.drawEllipse(circle);
    widgets::paintIcon(painter, iconRect, QStringLiteral("mic"),
                       widgets::roleColor(scheme.onPrimary));
  } else {
    painter.setPen(QPen(widgets::roleColor(scheme.outline), m.px(1.5)));
    painter.setBrush(Qt::NoBrush);
    // Drawn slightly inside the circle, because a stroke is centred on its path and would
    // otherwise reach beyond the filled circle's edge.
    painter.drawEllipse(circle.adjusted(1, 1, -1, -1));
    widgets::paintIcon(painter, iconRect, QStringLiteral("mic_none"),
                       widgets::roleColor(scheme.onSurfaceVariant));
  }
  if (hasFocus()) {
    painter.setPen(QPen(widgets::roleColor(scheme.primary, 0.6), m.px(2)));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(circle.adjusted(-3, -3, 3, 3));
  }
}

// ---- VoiceSheet ------------------------------------------------------------------

VoiceSheet::VoiceSheet(platform::ProviderContainer& container, QString title,
                       std::optional<QString> example, bool dictation, QStringList hints,
                       QWidget* parent)
    : QWidget(parent),
      container_(container),
      dictation_(dictation),
      hints_(std::move(hints)),
      exampleText_(std::move(example)) {
  setObjectName(QStringLiteral("voiceSheet"));
  const widgets::Metrics m = widgets::Metrics::of(this);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(m.px(24), m.px(16), m.px(24), m.px(16));
  layout->setSpacing(m.px(12));

  QLabel* titleLabel = widgets::plainLabel(title);
  titleLabel->setObjectName(QStringLiteral("voiceTitle"));
  titleLabel->setAlignment(Qt::AlignCenter);
  titleLabel->setWordWrap(true);
  widgets::setTextRole(titleLabel, widgets::TextRole::titleMedium);
  layout->addWidget(titleLabel);

  mic_ = new MicButton;
  layout->addWidget(mic_, 0, Qt::AlignHCenter);
  // stop() does not change the state here: the sheet counts as listening until the recogniser
  // reports the end through done().
  connect(mic_, &QAbstractButton::clicked, this, [this] {
    if (listening_) {
      if (speech_) speech_->stop();
    } else {
      start();
    }
  });

  // Recognised words are the user's speech: plain text, never rich.
  status_ = widgets::plainLabel(QString());
  status_->setObjectName(QStringLiteral("voiceStatus"));
  status_->setAlignment(Qt::AlignCenter);
  status_->setWordWrap(true);
  // Keeps one line of height while the status is empty, so the sheet does not jump when the first
  // text appears.
  status_->setMinimumHeight(status_->fontMetrics().lineSpacing());
  layout->addWidget(status_);

  example_ = widgets::plainLabel(exampleText_.value_or(QString()));
  example_->setObjectName(QStringLiteral("voiceExample"));
  example_->setAlignment(Qt::AlignCenter);
  example_->setWordWrap(true);
  widgets::setTextRole(example_, widgets::TextRole::bodySmall);
  example_->setStyleSheet(
      QStringLiteral("color: %1;")
          .arg(widgets::roleColor(widgets::Theme::scheme(this).outline).name(QColor::HexArgb)));
  layout->addWidget(example_);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  cancel_ = new QPushButton;
  cancel_->setObjectName(QStringLiteral("voiceCancel"));
  widgets::setButtonText(cancel_, l10n::tr("Отмена"));
  widgets::setVariant(cancel_, widgets::ButtonVariant::text);
  connect(cancel_, &QPushButton::clicked, this, [this] {
    // Cancelled before the sheet is dismissed, so that a late result cannot close it with words.
    cancelListening();
    widgets::dismiss(this);
  });
  buttons->addWidget(cancel_);
  done_ = new QPushButton;
  done_->setObjectName(QStringLiteral("voiceDone"));
  widgets::setButtonText(done_, l10n::tr("Готово"));
  widgets::setVariant(done_, widgets::ButtonVariant::text);
  connect(done_, &QPushButton::clicked, this, [this] {
    // Unlike "Отмена", this keeps the words heard so far; done() closes the sheet with them once
    // the recogniser reports the end.
    if (speech_) speech_->stop();
  });
  buttons->addWidget(done_);
  retry_ = new QPushButton;
  retry_->setObjectName(QStringLiteral("voiceRetry"));
  widgets::setButtonText(retry_, l10n::tr("Повторить"));
  widgets::setVariant(retry_, widgets::ButtonVariant::tonal);
  connect(retry_, &QPushButton::clicked, this, [this] { start(); });
  buttons->addWidget(retry_);
  layout->addLayout(buttons);

  refresh();
}

VoiceSheet::~VoiceSheet() {
  *alive_ = false;
  // Gone while listening (the caller's screen went away): no late result
  // may reach anybody.
  cancelListening();
}

void VoiceSheet::start() {
  // Raised before run() takes its copy of the number: callbacks of earlier runs no longer match
  // from here on.
  ++run_;
  text_.clear();
  error_.reset();
  listening_ = true;
  refresh();
  jobs_.run(QStringLiteral("voice.listen"), run());
}

QCoro::Task<void> VoiceSheet::run() {
  const int run = run_;
  // The callbacks share this flag with the sheet, so it can still be read after the sheet is
  // destroyed.
  std::shared_ptr<bool> alive = alive_;
  // Taken at the first run and kept for retries.
  if (!speech_) speech_ = container_.read(state::speechInputProvider);
  services::SpeechInput::DoneCallback onDone = [this, alive, run](std::optional<QString> error) {
    // The flag must be tested first, since run_ is a member and cannot be read once the sheet is
    // gone.
    if (*alive && run == run_) done(std::move(error));
  };
  services::SpeechInput::LevelCallback onLevel = [this, alive, run](double level) {
    if (*alive && run == run_ && listening_) mic_->setLevel(level);
  };
  services::SpeechInput::ResultCallback onResult = [this, alive, run](QString words, bool) {
    // The unnamed flag is not used: each report replaces the whole text, whatever its value.
    if (!*alive || run != run_ || !listening_) return;
    text_ = std::move(words);
    refresh();
  };
  // The coroutine's own reference keeps the recogniser alive during the await, even if the sheet
  // and its speech_ go away.
  std::shared_ptr<services::SpeechInput> speech = speech_;
  QCoro::Task<std::optional<QString>> starting =
      speech->start(dictation_, hints_, std::move(onDone), std::move(onLevel), std::move(onResult));
  const std::optional<QString> error = co_await std::move(starting);
  // The sheet may have been destroyed or restarted during the await, so nothing of it is touched
  // before this check. Without an error there is nothing to do: the run goes on and ends through
  // done().
  if (!*alive || run != run_ || !error) co_return;
  listening_ = false;
  error_ = error;
  refresh();
}

void VoiceSheet::done(std::optional<QString> error) {
  // Cleared before closing, so the later cancelListening() calls find nothing to cancel.
  listening_ = false;
  const QString words = text_.trimmed();
  // Words win over an error: if the recogniser fails after hearing "купить хлеб", the sheet still
  // closes with that text. Text of spaces only counts as silence.
  if (!words.isEmpty()) {
    refresh();
    widgets::closeWith(this, words);
    return;
  }
  error_ = error ? std::move(error) : l10n::tr("Не расслышал, попробуйте ещё раз");
  refresh();
}

void VoiceSheet::cancelListening() {
  // The cancel button, listenSpeech() and the destructor may all call this for one sheet; only the
  // first call during a run reaches the recogniser.
  if (!listening_) return;
  listening_ = false;
  // Raised before cancel(), so a report made during the call or after it is already stale and
  // done() does not run.
  ++run_;
  if (speech_) speech_->cancel();
}

void VoiceSheet::refresh() {
  mic_->setListening(listening_);
  QString status;
  // An error hides any text, and recognised words replace the listening prompt.
  if (error_) {
    status = *error_;
  } else if (!text_.isEmpty()) {
    status = text_;
  } else if (listening_) {
    status = l10n::tr("Слушаю…");
  }
  status_->setStyleSheet(
      error_
          ? QStringLiteral("color: %1;")
                .arg(widgets::roleColor(widgets::Theme::scheme(this).error).name(QColor::HexArgb))
          : QString());
  // refresh() also runs when the line stays the same; without this check screen readers would
  // repeat it.
  if (status != shownStatus_) {
    shownStatus_ = status;
    status_->setText(status);
    status_->setAccessibleName(status);
    // Screen readers announce the line as it changes.
    QAccessibleEvent event(status_, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&event);
  }
  // The example gives way to the first words and returns when a retry clears the text.
  example_->setVisible(text_.isEmpty() && exampleText_.has_value());
  done_->setVisible(listening_);
  retry_->setVisible(!listening_);
}

QCoro::Task<std::optional<QString>> listenSpeech(QWidget* parent, QString title, bool dictation,
                                                 std::optional<QString> example,
                                                 QStringList hints) {
  platform::ProviderContainer* container = platform::containerFor(parent);
  if (!container) co_return std::nullopt;
  auto* sheet =
      new VoiceSheet(*container, std::move(title), std::move(example), dictation, std::move(hints));
  // The layer may delete the sheet before the await below resumes, so it is reached only through
  // this guard afterwards.
  QPointer<VoiceSheet> guard(sheet);
  widgets::ModalOptions options{.placement = widgets::ModalPlacement::bottomSheet, .owner = parent};
  QCoro::Task<std::optional<QString>> showing =
      widgets::ModalLayer::of(parent)->openAs<QString>(sheet, options);
  // Started after the sheet is opened, so a recogniser that reports at once finds a sheet it can
  // close, and before the await, which lasts until the sheet is closed.
  sheet->start();
  std::optional<QString> words = co_await std::move(showing);
  // Escape, a tap outside or the owner going away end the sheet without
  // its buttons: the recogniser stops listening for it too.
  if (guard) guard->cancelListening();
  co_return words;
}

}  // namespace features::common
