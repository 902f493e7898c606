#include "widgets/button_access.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>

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

QAccessibleInterface* factory(const QString&, QObject* object) {
  return opensMenuOnPress(object) ? new MenuButtonInterface(static_cast<QToolButton*>(object))
                                  : nullptr;
}

}  // namespace button_access
}  // namespace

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
  if (event->type() != QEvent::KeyPress) return false;
  auto* button = qobject_cast<QAbstractButton*>(watched);
  if (!button || !button->hasFocus() || button->isCheckable() || !button->isEnabled()) {
    return false;
  }
  auto* key = static_cast<QKeyEvent*>(event);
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
