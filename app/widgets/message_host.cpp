#include "widgets/message_host.h"

#include "l10n/l10n.h"
#include "platform/async.h"
#include "platform/provider_binding.h"
#include "platform/system_clock.h"
#include "state/root_providers.h"
#include "widgets/icons.h"
#include "widgets/metrics.h"
#include "widgets/safe_text.h"
#include "widgets/theme.h"
#include "widgets/ui_helpers.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QToolButton>

#include <algorithm>

namespace widgets {

namespace {

constexpr int kMargin = 16;
constexpr int kMaxWidth = 560;
constexpr int kMinWidth = 288;
constexpr int kAboveGap = 8;  // between the message and what it keeps clear
constexpr char kKeepAboveProperty[] = "_daybern_keepMessagesAbove";

// To a screen reader the message is an alert named by its text: readers speak
// an alert as it shows.
class MessageInterface final : public QAccessibleWidget {
 public:
  explicit MessageInterface(QWidget* host) : QAccessibleWidget(host, QAccessible::AlertMessage) {}
  QString text(QAccessible::Text t) const override {
    if (t == QAccessible::Name) {
      if (auto* host = qobject_cast<MessageHost*>(object())) return host->text();
    }
    return QAccessibleWidget::text(t);
  }
};

QAccessibleInterface* messageInterface(const QString&, QObject* object) {
  if (auto* host = qobject_cast<MessageHost*>(object)) return new MessageInterface(host);
  return nullptr;
}

// Places the showing message again when something it keeps clear shows,
// hides, moves or changes size.
class KeepAboveWatcher final : public QObject {
 public:
  using QObject::QObject;
  static KeepAboveWatcher* instance() {
    static QPointer<KeepAboveWatcher> watcher;
    if (!watcher) watcher = new KeepAboveWatcher(qApp);
    return watcher;
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    switch (event->type()) {
      case QEvent::Show:
      case QEvent::Hide:
      case QEvent::Move:
      case QEvent::Resize:
        if (watched->isWidgetType() && !QCoreApplication::closingDown()) {
          MessageHost* host = MessageHost::of(static_cast<QWidget*>(watched));
          if (host && host->isShowing()) host->place();
        }
        break;
      default:
        break;
    }
    return false;
  }
};

// Runs the undo operation to its end; the operation object stays in this
// frame meanwhile, so a lambda's captures live as long as its task.
Job runUndoOperation(MessageHost* host, MessageHost::UndoAction undo) {
  std::exception_ptr failure;
  try {
    co_await undo();
  } catch (...) {
    failure = std::current_exception();
  }
  if (!failure) co_return;
  // The failure's text as it is: nothing is stripped here.
  QString text;
  try {
    std::rethrow_exception(failure);
  } catch (const std::exception& e) {
    text = QString::fromUtf8(e.what());
  } catch (...) {
    text = errorText(failure);
  }
  host->showMessage(text);
}

}  // namespace

MessageHost::MessageHost(QWidget* window, std::shared_ptr<platform::TimerFactory> timers)
    : QWidget(window), timers_(std::move(timers)) {
  if (!timers_) {
    // The container's timers where the window has one, else real ones.
    if (platform::ProviderContainer* container =
            window ? platform::containerFor(window) : nullptr) {
      timers_ = container->read(state::timerFactoryProvider);
    } else {
      timers_ = std::make_shared<platform::QtTimerFactory>();
    }
  }
  setObjectName(QStringLiteral("messageHost"));
  setAttribute(Qt::WA_StyledBackground, false);
  // The inverse surface: the scheme's roles through the palette.
  setProperty("surface", QStringLiteral("inverse"));
  label_ = plainLabel(QString(), this);
  label_->setWordWrap(true);
  label_->setObjectName(QStringLiteral("messageText"));
  // Named, so the style sheet sizes it with the scales wherever the host
  // lies (it sits on the window, beside the root view).
  setTextRole(label_, TextRole::body);
  undoButton_ = new QPushButton(this);
  setVariant(undoButton_, ButtonVariant::text);
  undoButton_->setObjectName(QStringLiteral("messageAction"));
  closeButton_ = new QToolButton(this);
  closeButton_->setIconSize(QSize(20, 20));
  closeButton_->setAutoRaise(true);
  closeButton_->setObjectName(QStringLiteral("messageClose"));
  translateControls();

  auto* grid = new QGridLayout(this);
  grid->setContentsMargins(16, 6, 8, 6);
  grid->setSpacing(8);
  grid->setColumnStretch(0, 1);
  arrange(false);

  // A click on the message leaves focus where it is (a field, a dialog).
  undoButton_->setFocusPolicy(Qt::TabFocus);
  closeButton_->setFocusPolicy(Qt::TabFocus);
  connect(undoButton_, &QPushButton::clicked, this, [this] { runUndo(); });
  connect(closeButton_, &QToolButton::clicked, this, [this] { hideMessage(); });
  timer_ = timers_->oneShot();
  timer_->setCallback([self = QPointer<MessageHost>(this)] {
    if (self) self->hideMessage();
  });
  if (window) window->installEventFilter(this);
  static const bool accessible = [] {
    QAccessible::installFactory(&messageInterface);
    return true;
  }();
  (void)accessible;
  // The colours are worked out from the scheme, so a new look makes them
  // again (the palette alone does not reach the action's colour).
  if (Theme* theme = Theme::current()) {
    connect(theme, &Theme::changed, this, [this] {
      applyColors();
      update();
    });
  }
  hide();
}

MessageHost::~MessageHost() = default;

MessageHost* MessageHost::of(const QWidget* widget) {
  for (const QWidget* w = widget; w; w = w->parentWidget()) {
    if (auto* host = qobject_cast<MessageHost*>(const_cast<QWidget*>(w))) return host;
    if (auto* host = w->findChild<MessageHost*>(QString(), Qt::FindDirectChildrenOnly)) return host;
  }
  return nullptr;
}

void MessageHost::showMessage(const QString& text) {
  undo_ = nullptr;
  source_ = nullptr;
  present(text, false);
  if (timer_) timer_->start(kShowMs);
}

void MessageHost::showUndo(const QString& text, UndoAction undo) {
  undo_ = std::move(undo);
  source_ = nullptr;
  // In the language of now: the host outlives a change of language.
  translateControls();
  present(text, true);
  if (timer_) timer_->stop();
}

void MessageHost::showUndo(TextSource text, UndoAction undo) {
  const QString now = text ? text() : QString();
  showUndo(now, std::move(undo));
  source_ = std::move(text);
}

void MessageHost::showAction(const QString& text, const QString& actionName, UndoAction action) {
  undo_ = std::move(action);
  source_ = nullptr;
  translateControls();
  setButtonText(undoButton_, actionName);
  present(text, true);
  if (timer_) timer_->stop();
}

void MessageHost::hideMessage() {
  if (timer_) timer_->stop();
  undo_ = nullptr;
  source_ = nullptr;
  hide();
}

void MessageHost::retranslate() {
  translateControls();
  if (!isShowing()) return;
  if (!source_) {
    hideMessage();
    return;
  }
  setPlainText(label_, source_());
  label_->setAccessibleName(label_->text());
  place();
}

void MessageHost::translateControls() {
  setButtonText(undoButton_, l10n::tr("Отменить"));
  setToolTipText(closeButton_, l10n::tr("Закрыть"));
  closeButton_->setAccessibleName(l10n::tr("Закрыть"));
}

bool MessageHost::isShowing() const { return !isHidden(); }

QString MessageHost::text() const { return isShowing() ? label_->text() : QString(); }

bool MessageHost::hasUndo() const { return isShowing() && static_cast<bool>(undo_); }

void MessageHost::present(const QString& text, bool undoForm) {
  setPlainText(label_, text);
  label_->setAccessibleName(text);
  undoButton_->setVisible(undoForm);
  undoButton_->setEnabled(undoForm);
  closeButton_->setVisible(undoForm);
  applyColors();
  // A message that replaces another shows anew, so a screen reader speaks it
  // as it does a first one.
  if (isShowing()) hide();
  show();
  place();
  raise();
}

void MessageHost::arrange(bool stacked) {
  auto* grid = static_cast<QGridLayout*>(layout());
  if (stacked_ == stacked) return;
  stacked_ = stacked;
  // The same widgets move between cells: nothing is made or deleted, so a
  // pointer held to the action stays good.
  for (QWidget* w : {static_cast<QWidget*>(label_), static_cast<QWidget*>(undoButton_),
                     static_cast<QWidget*>(closeButton_)}) {
    grid->removeWidget(w);
  }
  if (stacked) {
    grid->addWidget(label_, 0, 0, 1, 3);
    grid->addWidget(undoButton_, 1, 1);
    grid->addWidget(closeButton_, 1, 2);
  } else {
    grid->addWidget(label_, 0, 0);
    grid->addWidget(undoButton_, 0, 1);
    grid->addWidget(closeButton_, 0, 2);
  }
}

void MessageHost::place() {
  QWidget* window = parentWidget();
  if (!window) return;
  const Metrics metrics = Metrics::of(this);
  const int margin = metrics.px(kMargin);
  const int available = std::max(0, window->width() - 2 * margin);
  // As wide as the text on one line wants, within the message's limits.
  const QMargins margins = layout()->contentsMargins();
  const int spacing = static_cast<QGridLayout*>(layout())->horizontalSpacing();
  const QFontMetrics text = label_->fontMetrics();
  int controls = 0;
  for (QWidget* control :
       {static_cast<QWidget*>(undoButton_), static_cast<QWidget*>(closeButton_)}) {
    if (!control->isHidden()) controls += spacing + control->sizeHint().width();
  }
  const int wanted =
      margins.left() + margins.right() + text.horizontalAdvance(label_->text()) + 2 + controls;
  const int w = std::clamp(wanted, std::min(metrics.px(kMinWidth), available),
                           std::min(metrics.px(kMaxWidth), available));
  // The action goes under a text it would crowd: one whose longest word does
  // not fit beside it, or that would take more than two lines there.
  const int beside = w - margins.left() - margins.right() - controls;
  int longestWord = 0;
  for (const QString& word : label_->text().split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
    longestWord = std::max(longestWord, text.horizontalAdvance(word));
  }
  arrange(controls > 0 && (longestWord + 2 > beside ||
                           label_->heightForWidth(beside) > 2 * text.lineSpacing() + 1));
  const int h = std::max(heightForWidth(w), minimumSizeHint().height());
  const int x = (window->width() - w) / 2;
  // Above what lies under the message and is kept clear (a bottom bar, a
  // chat's composer).
  int bottom = window->height() - margin;
  const QList<QWidget*> all = window->findChildren<QWidget*>();
  for (QWidget* other : all) {
    if (!other->property(kKeepAboveProperty).toBool() || !other->isVisibleTo(window)) continue;
    const QRect area(other->mapTo(window, QPoint(0, 0)), other->size());
    if (area.right() < x || area.left() >= x + w || area.top() >= window->height()) continue;
    bottom = std::min(bottom, area.top() - metrics.px(kAboveGap));
  }
  setGeometry(x, std::max(0, bottom - h), w, h);
}

void MessageHost::applyColors() {
  // Text on the inverse surface (the palette's tooltip roles); the action in
  // the scheme's inverse primary colour.
  const QColor text = palette().color(QPalette::ToolTipText);
  QPalette inverse = palette();
  for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::ButtonText, QPalette::Text}) {
    inverse.setColor(role, text);
  }
  label_->setPalette(inverse);
  closeButton_->setPalette(inverse);
  closeButton_->setIcon(icon(QStringLiteral("close"), text));
  const QColor action = roleColor(Theme::scheme(this).inversePrimary);
  undoButton_->setStyleSheet(
      QStringLiteral("QPushButton { color: %1; background: transparent; border: none; }"
                     "QPushButton:hover, QPushButton:focus { background: %2; }")
          .arg(action.name(QColor::HexArgb),
               QColor(action.red(), action.green(), action.blue(), 30).name(QColor::HexArgb)));
}

void MessageHost::changeEvent(QEvent* event) {
  if (event->type() == QEvent::PaletteChange) applyColors();
  QWidget::changeEvent(event);
}

void MessageHost::runUndo() {
  if (!undo_) return;
  UndoAction undo = std::move(undo_);
  undo_ = nullptr;
  hideMessage();
  jobs_.run(QStringLiteral("message.undo"), runUndoOperation(this, std::move(undo)));
}

bool MessageHost::eventFilter(QObject* watched, QEvent* event) {
  if (watched == parentWidget() && event->type() == QEvent::Resize && isShowing()) place();
  return QWidget::eventFilter(watched, event);
}

void MessageHost::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath path;
  path.addRoundedRect(QRectF(rect()), 4, 4);
  // An inverse surface, so the message stands out on any page.
  painter.fillPath(path, palette().color(QPalette::ToolTipBase));
}

void keepMessagesAbove(QWidget* widget) {
  if (!widget || widget->property(kKeepAboveProperty).toBool()) return;
  widget->setProperty(kKeepAboveProperty, true);
  widget->installEventFilter(KeepAboveWatcher::instance());
}

}  // namespace widgets
