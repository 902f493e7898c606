#pragma once
// What painted views (the calendar's feed days, time grid columns, chip
// lists and one-day header, the projects grid) give keyboard and assistive-tool
// users in place of a widget per row: a view that paints its items lists
// them here, and gets a keyboard cursor over them (Tab gives the view the
// focus on an item in view, the arrow keys, Home and End move it, Enter
// does what a tap on the item does, Space what a tap on its done mark
// does) with a focus ring around the item, and an accessible interface
// with one child per item: its name, description, role, rectangle and
// press (and, for a task, toggle) action.

#include <QAccessible>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QKeyEvent;
class QPainter;

namespace widgets {

struct PaintedItem {
  QString name;
  QString description;
  QRect rect;  // in the view's pixels
  QAccessible::Role role = QAccessible::ListItem;
  std::optional<bool> checked;  // a task's done state
  // What the done mark's toggle does, where the user may tick the task;
  // empty where there is no toggle.
  QString toggleName;
};

// The done mark's toggle named by the state it leaves.
QString doneToggleName(bool isDone);

class PaintedItems {
 public:
  explicit PaintedItems(QWidget* view);
  virtual ~PaintedItems();
  PaintedItems(const PaintedItems&) = delete;
  PaintedItems& operator=(const PaintedItems&) = delete;

  virtual int paintedCount() const = 0;
  virtual PaintedItem paintedItem(int index) const = 0;
  // What a tap on the item does.
  virtual void activateItem(int index) = 0;
  // What a tap on the item's done mark does; items without one activate.
  virtual void toggleItem(int index) { activateItem(index); }
  // What tells the item from the others across a change of the items (by
  // default its name and description): the cursor stays on its item, and
  // leaves the view when that item is gone.
  virtual QString itemIdentity(int index) const;

  QWidget* paintedView() const { return view_; }
  // The item the keyboard is on, or -1.
  int focusedItem() const { return focused_; }
  void setFocusedItem(int index);
  // Brings the rectangle (the view's pixels) into view; by default through
  // the nearest scroll area around the view.
  std::function<void(QRect)> reveal;

 protected:
  // The view calls these from its own handlers.
  // After the items changed: keeps the cursor on its item (none when the
  // item went, say dragged to another day) and lets the view take Tab only
  // while it has items.
  void itemsChanged();
  // A key the cursor uses; false leaves it to the view's parent (past the
  // first or last item).
  bool itemKey(QKeyEvent* event);
  // On focus in: the cursor goes to an item in view.
  void itemsFocusIn(Qt::FocusReason reason);
  // Puts the cursor on the item under a click.
  void clickedItem(int index);
  // The focus ring, drawn last while the view has the focus.
  void paintFocusRing(QPainter& painter) const;

 private:
  void moveTo(int index);
  void defaultReveal(QRect rect) const;
  void announceFocus() const;

  void placeCursor(int index);

  QWidget* view_;
  int focused_ = -1;
  QString focusedIdentity_;

 public:
  // Set by the view's accessible interface once it is made (it lives as
  // long as the view).
  QAccessibleInterface* madeInterface = nullptr;
};

}  // namespace widgets
