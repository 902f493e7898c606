/*
 * Gives a widget that paints its items itself what real child widgets would have: a keyboard
 * cursor, a focus ring and a place in the accessibility tree. The view class derives from
 * PaintedItems and describes its items by index; they are not stored here but read afresh when
 * needed. Shared state is the cursor, kept as an index plus the item's identity, and
 * madeInterface, through which the cursor code reaches the accessible view. After its items change
 * the view has to call itemsChanged(), which moves the cursor with its item and drops stale
 * accessible children.
 */
#include "widgets/painted_items.h"

#include "l10n/l10n.h"
#include "widgets/childless_interface.h"
#include "widgets/metrics.h"
#include "widgets/theme.h"
#include "widgets/ui_helpers.h"

#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollArea>

#include <algorithm>
#include <map>

namespace widgets {

namespace {
namespace painted_items {

PaintedItems* itemsOf(QObject* object) {
  auto* widget = qobject_cast<QWidget*>(object);
  return widget ? dynamic_cast<PaintedItems*>(widget) : nullptr;
}

// One painted item as assistive tools see it. It names its view and its
// index; a view whose items change drops its children, so an index never
// outlives the item it was made for.
class ItemInterface final : public ChildlessInterface<QWidget>, public QAccessibleActionInterface {
 public:
  ItemInterface(QWidget* view, int index) : ChildlessInterface(view), index_(index) {}

  // The other queries test this first, as the view may be gone or the index past the end; only
  // then may itemsOf() be dereferenced.
  bool isValid() const override {
    const PaintedItems* items = view_ ? itemsOf(view_) : nullptr;
    return items && index_ < items->paintedCount();
  }
  QString text(QAccessible::Text t) const override {
    if (!isValid()) return {};
    const PaintedItem item = itemsOf(view_)->paintedItem(index_);
    switch (t) {
      case QAccessible::Name:
        return item.name;
      case QAccessible::Description:
        return item.description;
      default:
        return {};
    }
  }
  QRect rect() const override {
    if (!isValid()) return {};
    const QRect r = itemsOf(view_)->paintedItem(index_).rect;
    // Item rects are in view coordinates and tools want screen ones: with the view at (100, 200),
    // an item at (0, 40) reports (100, 240).
    return QRect(view_->mapToGlobal(r.topLeft()), r.size());
  }
  QAccessible::Role role() const override {
    return isValid() ? itemsOf(view_)->paintedItem(index_).role : QAccessible::NoRole;
  }
  QAccessible::State state() const override {
    QAccessible::State s;
    if (!isValid()) {
      s.invalid = true;
      return s;
    }
    const PaintedItems* items = itemsOf(view_);
    const PaintedItem item = items->paintedItem(index_);
    s.focusable = true;
    s.focused = view_->hasFocus() && items->focusedItem() == index_;
    if (!view_->isVisible() || !view_->visibleRegion().intersects(item.rect)) s.offscreen = true;
    if (item.checked) {
      s.checkable = true;
      s.checked = *item.checked;
    }
    return s;
  }

  void* interface_cast(QAccessible::InterfaceType type) override {
    // The cast shifts the pointer to the second base; a bare this would reach the caller as the
    // wrong type through void*.
    if (type == QAccessible::ActionInterface) return static_cast<QAccessibleActionInterface*>(this);
    return nullptr;
  }
  QStringList actionNames() const override {
    if (!isValid()) return {};
    QStringList out{pressAction(), setFocusAction()};
    if (!itemsOf(view_)->paintedItem(index_).toggleName.isEmpty()) out << toggleAction();
    return out;
  }
  QString localizedActionName(const QString& name) const override {
    if (name == toggleAction() && isValid()) return itemsOf(view_)->paintedItem(index_).toggleName;
    return QAccessibleActionInterface::localizedActionName(name);
  }
  void doAction(const QString& name) override {
    if (!isValid()) return;
    PaintedItems* items = itemsOf(view_);
    if (name == setFocusAction()) {
      // The view takes focus first, because announceFocus() stays silent while the view lacks it.
      view_->setFocus(Qt::OtherFocusReason);
      items->setFocusedItem(index_);
    } else if (name == pressAction()) {
      items->activateItem(index_);
    } else if (name == toggleAction() && !items->paintedItem(index_).toggleName.isEmpty()) {
      items->toggleItem(index_);
    }
  }
  QStringList keyBindingsForAction(const QString&) const override { return {}; }

 private:
  const int index_;
};

// The view: its painted items first, then its child widgets (a scroll
// bar, a "more" line).
class ViewInterface final : public QAccessibleWidget {
 public:
  explicit ViewInterface(QWidget* view) : QAccessibleWidget(view, QAccessible::List) {
    itemsOf(view)->madeInterface = this;
  }
  ~ViewInterface() override { dropItems(); }

  // The items changed: each child is made again when asked for.
  void dropItems() {
    // Registered interfaces belong to Qt's accessibility cache, so they are removed there by id
    // rather than with delete.
    for (const auto& [index, id] : ids_) QAccessible::deleteAccessibleInterface(id);
    ids_.clear();
  }

  int itemCount() const {
    const PaintedItems* items = itemsOf(object());
    return items ? items->paintedCount() : 0;
  }
  QAccessibleInterface* item(int index) const {
    if (index < 0 || index >= itemCount()) return nullptr;
    const auto it = ids_.find(index);
    // Asking twice yields the same interface, so tools keep a stable id until dropItems().
    if (it != ids_.end()) return QAccessible::accessibleInterface(it->second);
    auto* made = new ItemInterface(widget(), index);
    ids_.emplace(index, QAccessible::registerAccessibleInterface(made));
    return made;
  }

  int childCount() const override { return itemCount() + QAccessibleWidget::childCount(); }
  QAccessibleInterface* child(int index) const override {
    const int n = itemCount();
    // With 3 items and one scroll bar, indexes 0 to 2 are items and 3 becomes the base class's
    // child 0; indexOfChild() adds the 3 back.
    return index < n ? item(index) : QAccessibleWidget::child(index - n);
  }
  int indexOfChild(const QAccessibleInterface* child) const override {
    for (const auto& [index, id] : ids_) {
      if (QAccessible::accessibleInterface(id) == child) return index;
    }
    const int own = QAccessibleWidget::indexOfChild(child);
    return own < 0 ? -1 : own + itemCount();
  }
  QAccessibleInterface* childAt(int x, int y) const override {
    const PaintedItems* items = itemsOf(object());
    const QPoint at = widget()->mapFromGlobal(QPoint(x, y));
    for (int i = 0; items && i < items->paintedCount(); ++i) {
      if (items->paintedItem(i).rect.contains(at)) return item(i);
    }
    return QAccessibleWidget::childAt(x, y);
  }
  QAccessibleInterface* focusChild() const override {
    const PaintedItems* items = itemsOf(object());
    if (items && widget()->hasFocus() && items->focusedItem() >= 0) {
      return item(items->focusedItem());
    }
    return QAccessibleWidget::focusChild();
  }

 private:
  mutable std::map<int, QAccessible::Id> ids_;
};

QAccessibleInterface* factory(const QString&, QObject* object) {
  if (auto* widget = qobject_cast<QWidget*>(object); widget && itemsOf(widget)) {
    return new ViewInterface(widget);
  }
  return nullptr;
}

void installFactoryOnce() {
  static const bool installed = [] {
    QAccessible::installFactory(&factory);
    return true;
  }();
  (void)installed;
}

}  // namespace painted_items
}  // namespace

QString doneToggleName(bool isDone) {
  return isDone ? l10n::tr("Снять отметку «выполнено»") : l10n::tr("Отметить выполненной");
}

// Only keeps the pointer: the view is still being constructed, so its overrides cannot be called
// yet.
PaintedItems::PaintedItems(QWidget* view) : view_(view) { painted_items::installFactoryOnce(); }

PaintedItems::~PaintedItems() = default;

QString PaintedItems::itemIdentity(int index) const {
  const PaintedItem item = paintedItem(index);
  // The line break keeps "ab" + "c" apart from "a" + "bc". Items alike in both texts share an
  // identity.
  return item.name + QLatin1Char('\n') + item.description;
}

// Sets index and identity together, as itemsChanged() compares them. The index must be -1 or
// valid; repainting is left to the caller.
void PaintedItems::placeCursor(int index) {
  focused_ = index;
  focusedIdentity_ = index >= 0 ? itemIdentity(index) : QString();
}

void PaintedItems::setFocusedItem(int index) {
  if (index < -1 || index >= paintedCount()) return;
  if (index == focused_) return;
  placeCursor(index);
  view_->update();
  if (focused_ >= 0) {
    const QRect r = paintedItem(focused_).rect;
    if (reveal) {
      reveal(r);
    } else {
      defaultReveal(r);
    }
  }
  announceFocus();
}

void PaintedItems::itemsChanged() {
  const int n = paintedCount();
  // By index the cursor would pass to whatever now stands there: an item
  // the user never touched would get the ring.
  if (focused_ >= 0 && (focused_ >= n || itemIdentity(focused_) != focusedIdentity_)) {
    int found = -1;
    for (int i = 0; i < n && found < 0; ++i) {
      if (itemIdentity(i) == focusedIdentity_) found = i;
    }
    if (found < 0) focusedIdentity_.clear();
    focused_ = found;
    view_->update();
  }
  // An empty view leaves the Tab order but can still take focus from a click.
  view_->setFocusPolicy(n > 0 ? Qt::StrongFocus : Qt::ClickFocus);
  // Only an interface already made has children to drop.
  if (auto* iface = static_cast<painted_items::ViewInterface*>(madeInterface)) {
    iface->dropItems();
    QAccessibleEvent event(view_, QAccessible::ObjectReorder);
    QAccessible::updateAccessibility(&event);
  }
}

void PaintedItems::moveTo(int index) {
  // The inner max keeps the clamp's bounds in order for an empty view: 0 to 0 instead of 0 to -1.
  // setFocusedItem() then refuses index 0.
  setFocusedItem(std::clamp(index, 0, std::max(0, paintedCount() - 1)));
}

// True means the key was used. At either end the arrow is refused, so the view can pass it on;
// with no cursor (-1) Down goes to 0 and Up is refused.
bool PaintedItems::itemKey(QKeyEvent* event) {
  const int n = paintedCount();
  if (n == 0) return false;
  const int at = focused_;
  switch (event->key()) {
    case Qt::Key_Down:
    case Qt::Key_Right:
      if (at >= n - 1) return false;
      moveTo(at + 1);
      return true;
    case Qt::Key_Up:
    case Qt::Key_Left:
      if (at <= 0) return false;
      moveTo(at - 1);
      return true;
    case Qt::Key_Home:
      moveTo(0);
      return true;
    case Qt::Key_End:
      moveTo(n - 1);
      return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      if (at < 0) return false;
      activateItem(at);
      return true;
    case Qt::Key_Space:
      if (at < 0) return false;
      toggleItem(at);
      return true;
    default:
      return false;
  }
}

void PaintedItems::itemsFocusIn(Qt::FocusReason reason) {
  const int n = paintedCount();
  if (n == 0) return;
  // A click puts the cursor on what it pressed; nothing moves before it.
  if (reason == Qt::MouseFocusReason) {
    view_->update();
    return;
  }
  // Focus that returns in another way, such as by window activation, keeps the cursor; Tab and
  // Backtab choose again from what is in view.
  if (focused_ >= 0 && focused_ < n && reason != Qt::TabFocusReason &&
      reason != Qt::BacktabFocusReason) {
    view_->update();
    announceFocus();
    return;
  }
  // The first item in view (the last going back), else the first one.
  const QRegion shown = view_->visibleRegion();
  int pick = -1;
  for (int i = 0; i < n; ++i) {
    // With 5 items and 1 to 3 in view, Tab picks 1; Backtab counts from 4 down and picks 3.
    const int index = reason == Qt::BacktabFocusReason ? n - 1 - i : i;
    if (shown.intersects(paintedItem(index).rect)) {
      pick = index;
      break;
    }
  }
  if (pick < 0) pick = reason == Qt::BacktabFocusReason ? n - 1 : 0;
  // setFocusedItem() ignores an unchanged index, so the repaint and the announcement are done
  // here.
  if (pick == focused_) {
    view_->update();
    announceFocus();
  } else {
    setFocusedItem(pick);
  }
}

// Unlike setFocusedItem() this does not reveal or announce; scrolling here would move the items
// under the pointer.
void PaintedItems::clickedItem(int index) {
  if (index < 0 || index >= paintedCount()) return;
  placeCursor(index);
  view_->update();
}

void PaintedItems::paintFocusRing(QPainter& painter) const {
  if (!view_->hasFocus() || focused_ < 0 || focused_ >= paintedCount()) return;
  const widgets::Metrics m = widgets::Metrics::of(view_);
  const core::ColorScheme& s = widgets::Theme::scheme(view_);
  const double width = m.scaled(2);
  // Inset by half the pen, because a stroke is centred on its path: a pen 2 wide moves 1 inwards
  // and stays within the item.
  const QRectF r =
      QRectF(paintedItem(focused_).rect).adjusted(width / 2, width / 2, -width / 2, -width / 2);
  painter.save();
  painter.setOpacity(1.0);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(widgets::roleColor(s.primary), width));
  painter.setBrush(Qt::NoBrush);
  const double radius = m.scaled(6);
  painter.drawRoundedRect(r, radius, radius);
  painter.restore();
}

void PaintedItems::defaultReveal(QRect rect) const {
  for (QWidget* up = view_->parentWidget(); up; up = up->parentWidget()) {
    auto* area = qobject_cast<QScrollArea*>(up);
    // Passes over areas whose content does not hold the view. The nearest fitting area scrolls,
    // and those further out are left alone.
    if (!area || !area->widget() || !area->widget()->isAncestorOf(view_)) continue;
    const QPoint centre = view_->mapTo(area->widget(), rect.center());
    const int margin = widgets::Metrics::of(view_).px(8);
    // ensureVisible() takes a point and a margin each way. For an item 40 high at y 100 with a
    // margin of 8, the centre is 119 and the reach 28, so 91 to 147 comes into view.
    area->ensureVisible(centre.x(), centre.y(), rect.width() / 2 + margin,
                        rect.height() / 2 + margin);
    return;
  }
}

void PaintedItems::announceFocus() const {
  if (!QAccessible::isActive() || !view_->hasFocus() || focused_ < 0) return;
  // Called for its side effect: it makes the ViewInterface if there is none yet, and that
  // constructor sets madeInterface.
  QAccessible::queryAccessibleInterface(view_);
  auto* iface = static_cast<painted_items::ViewInterface*>(madeInterface);
  if (!iface) return;
  if (QAccessibleInterface* child = iface->item(focused_)) {
    QAccessibleEvent event(child, QAccessible::Focus);
    QAccessible::updateAccessibility(&event);
  }
}

}  // namespace widgets
