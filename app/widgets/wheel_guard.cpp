#include "widgets/wheel_guard.h"

#include "widgets/date_time_wheel.h"

#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QScrollBar>
#include <QWheelEvent>

namespace widgets {

namespace {

// Focus on the control or inside it (the line edit of a spin box or of an
// editable drop-down).
bool holdsFocus(const QWidget* widget) {
  const QWidget* focus = QApplication::focusWidget();
  return focus && (focus == widget || widget->isAncestorOf(focus));
}

bool onScrollingPage(const QWidget* widget) {
  for (const QWidget* w = widget->parentWidget(); w && !w->isWindow(); w = w->parentWidget()) {
    if (qobject_cast<const QAbstractScrollArea*>(w)) return true;
  }
  return false;
}

}  // namespace

WheelGuard::WheelGuard(QObject* parent) : QObject(parent) { qApp->installEventFilter(this); }

WheelGuard::~WheelGuard() {
  if (qApp) qApp->removeEventFilter(this);
}

bool WheelGuard::takesWheel(const QWidget* widget) {
  if (qobject_cast<const QComboBox*>(widget) || qobject_cast<const QAbstractSpinBox*>(widget) ||
      qobject_cast<const ScrollWheel*>(widget)) {
    return true;
  }
  // A scroll bar moves the page; that is what the wheel is for.
  return qobject_cast<const QAbstractSlider*>(widget) && !qobject_cast<const QScrollBar*>(widget);
}

bool WheelGuard::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  if ((type != QEvent::Wheel && type != QEvent::Polish) || !watched->isWidgetType()) {
    return false;
  }
  auto* widget = static_cast<QWidget*>(watched);
  if (!takesWheel(widget)) return false;
  if (type == QEvent::Polish) {
    // Drop-downs and spin boxes take focus from the wheel by default, and a
    // focused control keeps the wheel: a wheel turn would pick a value.
    if (widget->focusPolicy() == Qt::WheelFocus) widget->setFocusPolicy(Qt::StrongFocus);
    return false;
  }
  if (holdsFocus(widget)) return false;
  // The wheels of the date dialog are the dialog itself, not a form on a
  // page: each turns under the pointer.
  if (qobject_cast<ScrollWheel*>(widget) && !onScrollingPage(widget)) return false;
  // Ignored, the event travels on to the parents up to the page that
  // scrolls.
  event->ignore();
  return true;
}

}  // namespace widgets
