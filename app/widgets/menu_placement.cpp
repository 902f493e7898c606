/*
 * Filters the events of the whole application to catch each menu at its Show event, and shifts it
 * into the window it was opened from without consuming the event.
 */
#include "widgets/menu_placement.h"

#include <QApplication>
#include <QEvent>
#include <QMenu>

#include <algorithm>

namespace widgets {

MenuPlacement::MenuPlacement(QObject* parent) : QObject(parent) { qApp->installEventFilter(this); }

MenuPlacement::~MenuPlacement() {
  // The application object may already be gone when the keeper is destroyed, and qApp is null
  // then.
  if (qApp) qApp->removeEventFilter(this);
}

void MenuPlacement::keepInWindow(QMenu* menu) {
  // The window of the widget the menu opens from; a submenu follows its
  // parent menu's window.
  QWidget* from = menu->parentWidget();
  while (from && qobject_cast<QMenu*>(from)) from = from->parentWidget();
  QWidget* window = from ? from->window() : QApplication::activeWindow();
  if (!window || window == menu) return;
  const QRect area(window->mapToGlobal(QPoint(0, 0)), window->size());
  QRect placed = menu->geometry();
  // Left and top are corrected last, so they win when the menu is larger than the window. A 400
  // wide menu at x 50 in a 300 wide window at 0 first moves to -100, then back to 0.
  if (placed.right() > area.right()) placed.moveRight(area.right());
  if (placed.bottom() > area.bottom()) placed.moveBottom(area.bottom());
  if (placed.left() < area.left()) placed.moveLeft(area.left());
  if (placed.top() < area.top()) placed.moveTop(area.top());
  if (placed.topLeft() != menu->pos()) menu->move(placed.topLeft());
}

bool MenuPlacement::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Show && watched->isWidgetType()) {
    if (auto* menu = qobject_cast<QMenu*>(watched)) keepInWindow(menu);
  }
  return false;
}

}  // namespace widgets
