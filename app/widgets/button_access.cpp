#include "widgets/button_access.h"

#include "widgets/metrics.h"
#include "widgets/theme.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QComboBox>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>

#include <algorithm>
#include <optional>
#include <utility>

namespace widgets {

namespace {
namespace button_access {

bool opensMenuOnPress(const QObject* object) {
  const auto* button = qobject_cast<const QToolButton*>(object);
  return button && button->menu() && button->popupMode() == QToolButton::InstantPopup;
}

// Opened on the next turn: the assistive tool's call returns first, and the
// menu's own loop does not run inside it.
void openMenuSoon(QAbstractButton* button) {
  QMetaObject::invokeMethod(
      button,
      [guard = QPointer<QAbstractButton>(button)] {
        if (!guard || !guard->isEnabled() || !guard->isVisible()) return;
        if (auto* tool = qobject_cast<QToolButton*>(guard.data())) {
          tool->showMenu();
        } else if (auto* push = qobject_cast<QPushButton*>(guard.data())) {
          push->showMenu();
        }
      },
      Qt::QueuedConnection);
}

QString withoutMnemonic(QString text) {
  for (qsizetype i = 0; i < text.size(); ++i) {
    if (text[i] == QLatin1Char('&')) text.remove(i, 1);  // "&&" keeps one
  }
  return text;
}

class MenuButtonInterface final : public QAccessibleWidget {
 public:
  explicit MenuButtonInterface(QToolButton* button)
      : QAccessibleWidget(button, QAccessible::ButtonMenu) {}

  QString text(QAccessible::Text t) const override {
    if (t == QAccessible::Name) {
      QString name = widget()->accessibleName();
      if (name.isEmpty()) name = withoutMnemonic(button()->text());
      if (!name.isEmpty()) return name;
    }
    return QAccessibleWidget::text(t);
  }
  QAccessible::State state() const override {
    QAccessible::State s = QAccessibleWidget::state();
    s.hasPopup = true;
    if (button()->isDown()) s.pressed = true;
    if (button()->isCheckable()) {
      s.checkable = true;
      s.checked = button()->isChecked();
    }
    return s;
  }
  QStringList actionNames() const override {
    QStringList names;
    if (widget()->isEnabled()) names << showMenuAction() << pressAction();
    return names + QAccessibleWidget::actionNames();
  }
  void doAction(const QString& name) override {
    if (name == showMenuAction() || name == pressAction()) {
      if (widget()->isEnabled()) openMenuSoon(button());
      return;
    }
    QAccessibleWidget::doAction(name);
  }

 private:
  QToolButton* button() const { return static_cast<QToolButton*>(object()); }
};

constexpr char kArrowGroup[] = "kitArrowGroup";

bool inArrowGroup(const QAbstractButton* button) {
  const QWidget* parent = button->parentWidget();
  return parent && parent->property(kArrowGroup).toBool();
}

// -1 or 1 for an arrow key alone, else 0.
int arrowStep(const QKeyEvent& key) {
  if ((key.modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) return 0;
  switch (key.key()) {
    case Qt::Key_Left:
    case Qt::Key_Up:
      return -1;
    case Qt::Key_Right:
    case Qt::Key_Down:
      return 1;
    default:
      return 0;
  }
}

// The focus to the group's next or previous button in reading order; the
// last and the first keep it.
void moveInGroup(QAbstractButton* button, int step) {
  QList<QAbstractButton*> buttons;
  for (QAbstractButton* each :
       button->parentWidget()->findChildren<QAbstractButton*>(Qt::FindDirectChildrenOnly)) {
    if (each == button || (each->isVisible() && each->isEnabled())) buttons << each;
  }
  std::stable_sort(buttons.begin(), buttons.end(), [](QAbstractButton* a, QAbstractButton* b) {
    return std::pair(a->y(), a->x()) < std::pair(b->y(), b->x());
  });
  const qsizetype at = buttons.indexOf(button) + step;
  if (at >= 0 && at < buttons.size()) buttons[at]->setFocus(Qt::TabFocusReason);
}

constexpr char kKeyboardFocus[] = "keyboardFocus";

// Buttons and drop-downs draw their focus ring only for the focus the
// keyboard gave (the style sheet and the kit's style read the property):
// none where a click, the program's start or a sheet opened by the mouse
// put the focus.
bool showsRing(const QObject* object) {
  return qobject_cast<const QAbstractButton*>(object) || qobject_cast<const QComboBox*>(object);
}

// The fill's on-colour a filled button or a selected choice takes its ring
// in; none for the others, whose ring is their border against the page.
std::optional<QRgb> insetRingColor(const QAbstractButton* button) {
  const core::ColorScheme& s = Theme::scheme(button);
  if (button->property("choice").isValid()) {
    if (button->isChecked()) return s.onPrimary;
    return std::nullopt;
  }
  const QString variant = button->property("variant").toString();
  if (variant == QLatin1String("filled")) return s.onPrimary;
  if (variant == QLatin1String("destructive")) return s.onError;
  return std::nullopt;
}

constexpr char kInsetRing[] = "insetFocusRing";

// On a filled button or a selected choice a ring at the edge would lie
// between the fill and the page, and one of the two is always close to any
// colour it takes (the page in the light theme, the fill in the dark). The
// ring goes just inside the edge in the fill's on-colour instead: fill on
// both sides of it, 3:1 from them in either theme.
class InsetRing final : public QWidget {
 public:
  explicit InsetRing(QAbstractButton* button) : QWidget(button), button_(button) {
    setObjectName(QLatin1String(kInsetRing));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    button->installEventFilter(this);
    connect(button, &QAbstractButton::toggled, this, [this] { follow(); });
    follow();
  }

  void follow() {
    const bool shown = button_->hasFocus() && button_->property(kKeyboardFocus).toBool() &&
                       insetRingColor(button_).has_value();
    setGeometry(button_->rect());
    setVisible(shown);
    if (shown) raise();
    update();
  }

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Resize) follow();
    return false;
  }

  void paintEvent(QPaintEvent*) override {
    const std::optional<QRgb> color = insetRingColor(button_);
    if (!color) return;
    const Metrics m = Metrics::of(button_);
    const double stroke = std::max(2.0, 2.0 * m.uiScale());
    const double inset = stroke * 1.5;
    const QRectF ring = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
    // The corners as the style sheet rounds the button: a chip a little, a
    // segment at the outer ends of its row, a button all round.
    const QString choice = button_->property("choice").toString();
    const QString edge = button_->property("edge").toString();
    const double full =
        std::min(double(m.px(choice == QLatin1String("chip") ? 8 : 20)), height() / 2.0);
    const bool left = choice != QLatin1String("segment") || edge == QLatin1String("first") ||
                      edge == QLatin1String("only");
    const bool right = choice != QLatin1String("segment") || edge == QLatin1String("last") ||
                       edge == QLatin1String("only");
    const double l = left ? std::max(0.0, full - inset) : 0.0;
    const double r = right ? std::max(0.0, full - inset) : 0.0;
    QPainterPath path;
    path.moveTo(ring.left() + l, ring.top());
    path.lineTo(ring.right() - r, ring.top());
    path.arcTo(QRectF(ring.right() - 2 * r, ring.top(), 2 * r, 2 * r), 90, -90);
    path.lineTo(ring.right(), ring.bottom() - r);
    path.arcTo(QRectF(ring.right() - 2 * r, ring.bottom() - 2 * r, 2 * r, 2 * r), 0, -90);
    path.lineTo(ring.left() + l, ring.bottom());
    path.arcTo(QRectF(ring.left(), ring.bottom() - 2 * l, 2 * l, 2 * l), 270, -90);
    path.lineTo(ring.left(), ring.top() + l);
    path.arcTo(QRectF(ring.left(), ring.top(), 2 * l, 2 * l), 180, -90);
    path.closeSubpath();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(roleColor(*color), stroke));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(path);
  }

 private:
  QAbstractButton* button_;
};

void setKeyboardFocus(QWidget* widget, bool on) {
  if (widget->property(kKeyboardFocus).toBool() != on) {
    widget->setProperty(kKeyboardFocus, on);
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
    widget->update();
  }
  auto* button = qobject_cast<QAbstractButton*>(widget);
  if (!button || !(button->property("choice").isValid() || button->property("variant").isValid()))
    return;
  QWidget* ring =
      button->findChild<QWidget*>(QLatin1String(kInsetRing), Qt::FindDirectChildrenOnly);
  if (!ring && on) {
    new InsetRing(button);
  } else if (ring) {
    static_cast<InsetRing*>(ring)->follow();
  }
}

bool byKeyboard(const QWidget* widget, Qt::FocusReason reason) {
  switch (reason) {
    case Qt::TabFocusReason:
    case Qt::BacktabFocusReason:
    case Qt::ShortcutFocusReason:
      return true;
    case Qt::MouseFocusReason:
      return false;
    default:
      // The window remembers whether the keyboard moved the focus last.
      return widget->window()->testAttribute(Qt::WA_KeyboardFocusChange);
  }
}

QAccessibleInterface* factory(const QString&, QObject* object) {
  return opensMenuOnPress(object) ? new MenuButtonInterface(static_cast<QToolButton*>(object))
                                  : nullptr;
}

}  // namespace button_access
}  // namespace

void keepArrowsInGroup(QWidget* group) { group->setProperty(button_access::kArrowGroup, true); }

ButtonAccess::ButtonAccess(QObject* parent) : QObject(parent) {
  static const bool installed = [] {
    QAccessible::installFactory(&button_access::factory);
    return true;
  }();
  (void)installed;
  qApp->installEventFilter(this);
}

ButtonAccess::~ButtonAccess() {
  if (qApp) qApp->removeEventFilter(this);
}

bool ButtonAccess::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Polish && button_access::opensMenuOnPress(watched)) {
    // An interface made while the button was being set up (before it had
    // its menu) is the stock one: the next query makes this one.
    QAccessibleInterface* made = QAccessible::queryAccessibleInterface(watched);
    if (made && !dynamic_cast<button_access::MenuButtonInterface*>(made)) {
      QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
    }
    return false;
  }
  switch (event->type()) {
    case QEvent::FocusIn:
      if (button_access::showsRing(watched)) {
        button_access::setKeyboardFocus(
            static_cast<QWidget*>(watched),
            button_access::byKeyboard(static_cast<QWidget*>(watched),
                                      static_cast<QFocusEvent*>(event)->reason()));
      }
      return false;
    case QEvent::FocusOut:
      if (button_access::showsRing(watched)) {
        button_access::setKeyboardFocus(static_cast<QWidget*>(watched), false);
      }
      return false;
    case QEvent::MouseButtonPress:
      // A click puts the keyboard's ring away.
      if (QWidget* focused = QApplication::focusWidget();
          focused && button_access::showsRing(focused)) {
        button_access::setKeyboardFocus(focused, false);
      }
      return false;
    default:
      break;
  }
  if (event->type() != QEvent::KeyPress) return false;
  auto* button = qobject_cast<QAbstractButton*>(watched);
  if (!button || !button->hasFocus() || !button->isEnabled()) return false;
  auto* key = static_cast<QKeyEvent*>(event);
  if (button_access::inArrowGroup(button)) {
    if (const int step = button_access::arrowStep(*key); step != 0) {
      button_access::moveInGroup(button, step);
      return true;
    }
  }
  if (button->isCheckable()) return false;
  if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) return false;
  if ((key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) return false;
  if (!key->isAutoRepeat()) {
    auto* push = qobject_cast<QPushButton*>(button);
    if (button_access::opensMenuOnPress(button) || (push && push->menu())) {
      button_access::openMenuSoon(button);
    } else {
      button->click();
    }
  }
  return true;
}

}  // namespace widgets
