/*
 * Gives the rows of an item view keyboard actions and accessible interfaces of their own.
 * setRowActions puts a Holder under the view; its event filter turns key presses into the
 * callbacks, and its presence tells factory() to make a ViewInterface. That interface lists the
 * rows that have a name, makes a RowInterface for one when asked and drops them all when the model
 * changes. Rows look the callbacks up in the Holder at each use, so keyboard and assistive tools
 * share one set.
 */
#include "widgets/row_actions.h"

#include "widgets/childless_interface.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QListView>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QWindow>

#include <algorithm>
#include <map>
#include <vector>

namespace widgets {

namespace {
namespace row_actions {

class Holder final : public QObject {
 public:
  Holder(QAbstractItemView* view, RowActions actions)
      : QObject(view), actions(std::move(actions)), view_(view) {
    view->installEventFilter(this);
  }

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched != view_ || event->type() != QEvent::KeyPress) return false;
    auto* key = static_cast<QKeyEvent*>(event);
    // Keypad Enter carries KeypadModifier, so that one is masked out; Ctrl+Enter or Shift+Space
    // still goes on to the view.
    if ((key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) return false;
    const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    const bool space = key->key() == Qt::Key_Space;
    if (!enter && !space) return false;
    const QModelIndex current = view_->currentIndex();
    if (!current.isValid() || !(current.flags() & Qt::ItemIsEnabled)) return false;
    const bool checkable = current.data(Qt::CheckStateRole).isValid();
    // Space toggles a row with a check state; without a check state or a toggle callback it opens
    // the row as Enter does.
    if (space && checkable && actions.toggle) {
      actions.toggle(current);
    } else if (actions.open) {
      actions.open(current);
    } else {
      return false;
    }
    return true;
  }

  RowActions actions;

 private:
  QAbstractItemView* view_;
};

// Holder declares no Q_OBJECT, so it is found by dynamic_cast. Null for a view that setRowActions
// did not set up.
Holder* holderOf(const QObject* view) {
  for (QObject* child : view->children()) {
    if (auto* holder = dynamic_cast<Holder*>(child)) return holder;
  }
  return nullptr;
}

QString rowName(const QModelIndex& index) {
  QString name = index.data(Qt::AccessibleTextRole).toString();
  if (name.isEmpty()) name = index.data(Qt::DisplayRole).toString();
  return name;
}

bool rowEnabled(const QModelIndex& index) { return index.flags() & Qt::ItemIsEnabled; }

// One row as assistive tools see it. It holds its model index, so it dies
// with its row; the view drops its rows whenever the model changes.
class RowInterface final : public ChildlessInterface<QAbstractItemView>,
                           public QAccessibleActionInterface {
 public:
  RowInterface(QAbstractItemView* view, const QModelIndex& index)
      : ChildlessInterface(view), index_(index) {}

  // The gate for the other methods: past it they use index_ and the Holder without testing them
  // again.
  bool isValid() const override { return view_ && index_.isValid() && holderOf(view_); }
  QString text(QAccessible::Text t) const override {
    if (!isValid()) return {};
    switch (t) {
      case QAccessible::Name:
        return rowName(index_);
      case QAccessible::Description:
        return index_.data(Qt::AccessibleDescriptionRole).toString();
      default:
        return {};
    }
  }
  QRect rect() const override {
    if (!isValid()) return {};
    const QRect r = view_->visualRect(index_);
    return QRect(view_->viewport()->mapToGlobal(r.topLeft()), r.size());
  }
  QAccessible::Role role() const override {
    if (!isValid()) return QAccessible::NoRole;
    return rowEnabled(index_) ? QAccessible::ListItem : QAccessible::StaticText;
  }
  QAccessible::State state() const override {
    QAccessible::State s;
    if (!isValid()) {
      s.invalid = true;
      return s;
    }
    if (rowEnabled(index_)) {
      s.focusable = true;
      s.focused = view_->hasFocus() && view_->currentIndex() == QModelIndex(index_);
    }
    if (!view_->isVisible() || !view_->viewport()->rect().intersects(view_->visualRect(index_))) {
      s.offscreen = true;
    }
    if (const RowActions& actions = holderOf(view_)->actions; actions.selected) {
      s.selectable = true;
      s.selected = actions.selected(index_);
    }
    const QVariant check = index_.data(Qt::CheckStateRole);
    if (check.isValid()) {
      s.checkable = true;
      // Only Qt::Checked (2) counts: a partly checked row, with value 1, is reported as checkable
      // but not checked.
      s.checked = check.toInt() == Qt::Checked;
    }
    return s;
  }

  void* interface_cast(QAccessible::InterfaceType type) override {
    if (type == QAccessible::ActionInterface) return static_cast<QAccessibleActionInterface*>(this);
    return nullptr;
  }
  QStringList actionNames() const override {
    if (!isValid() || !rowEnabled(index_)) return {};
    QStringList out{pressAction(), setFocusAction()};
    if (!toggleName().isEmpty()) out << toggleAction();
    return out + moreNames();
  }
  QString localizedActionName(const QString& name) const override {
    if (name == toggleAction()) {
      const QString own = toggleName();
      if (!own.isEmpty()) return own;
    }
    return QAccessibleActionInterface::localizedActionName(name);
  }
  void doAction(const QString& name) override {
    if (!isValid() || !rowEnabled(index_)) return;
    // Copied to the stack because an action may change the model, whose signals make dropItems()
    // delete this very object. For the same reason nothing may touch a member after a callback has
    // run.
    const QModelIndex index = index_;
    const RowActions& actions = holderOf(view_)->actions;
    if (name == setFocusAction()) {
      view_->setFocus(Qt::OtherFocusReason);
      view_->setCurrentIndex(index);
    } else if (name == pressAction()) {
      if (actions.open) actions.open(index);
    } else if (name == toggleAction() && !toggleName().isEmpty()) {
      // A non-empty toggleName() implies that actions.toggle is set, so it is called without a
      // test.
      actions.toggle(index);
    } else if (actions.more && moreNames().contains(name)) {
      actions.more(index, name);
    }
  }
  QStringList keyBindingsForAction(const QString&) const override { return {}; }

 private:
  // Call after isValid() only: the Holder is used without a null test.
  QStringList moreNames() const {
    const RowActions& actions = holderOf(view_)->actions;
    return actions.moreNames ? actions.moreNames(index_) : QStringList();
  }

  // The toggle's name where the row has one the user may use.
  QString toggleName() const {
    if (!isValid() || !index_.data(Qt::CheckStateRole).isValid()) return {};
    const RowActions& actions = holderOf(view_)->actions;
    if (!actions.toggle || !actions.toggleName) return {};
    return actions.toggleName(index_);
  }

  // Persistent, so it turns invalid when its row is removed, where a plain QModelIndex would keep
  // stale numbers.
  const QPersistentModelIndex index_;
};

// The view: one child per named row, in the model's order.
class ViewInterface final : public QAccessibleWidget {
 public:
  explicit ViewInterface(QAbstractItemView* view) : QAccessibleWidget(view, QAccessible::List) {}
  ~ViewInterface() override {
    // The connections have no receiver object to end them, and their lambda captures this, so they
    // must be cut before the interface goes.
    for (const QMetaObject::Connection& c : connections_) QObject::disconnect(c);
    dropItems();
  }

  int childCount() const override { return static_cast<int>(items().size()); }
  // index counts the rows that are items, while ids_ is keyed by model row. With four rows of
  // which row 1 has no name, items() is {0, 2, 3} and child(1) is row 2. A row's interface is made
  // on first request and registered with Qt, which keeps it until dropItems() deletes it by id.
  QAccessibleInterface* child(int index) const override {
    const std::vector<int>& rows = items();
    if (index < 0 || index >= static_cast<int>(rows.size())) return nullptr;
    const int row = rows[static_cast<std::size_t>(index)];
    const auto it = ids_.find(row);
    if (it != ids_.end()) return QAccessible::accessibleInterface(it->second);
    auto* made = new RowInterface(view(), view()->model()->index(row, 0, view()->rootIndex()));
    ids_.emplace(row, QAccessible::registerAccessibleInterface(made));
    return made;
  }
  // Searches only the interfaces made so far; one that child() did not make gives -1.
  int indexOfChild(const QAccessibleInterface* child) const override {
    for (const auto& [row, id] : ids_) {
      if (QAccessible::accessibleInterface(id) != child) continue;
      const std::vector<int>& rows = items();
      const auto at = std::find(rows.begin(), rows.end(), row);
      return at == rows.end() ? -1 : static_cast<int>(at - rows.begin());
    }
    return -1;
  }
  QAccessibleInterface* childAt(int x, int y) const override {
    const QModelIndex at = view()->indexAt(view()->viewport()->mapFromGlobal(QPoint(x, y)));
    return at.isValid() ? childForRow(at.row()) : nullptr;
  }
  QAccessibleInterface* focusChild() const override {
    const QModelIndex current = view()->currentIndex();
    if (view()->hasFocus() && current.isValid()) return childForRow(current.row());
    return nullptr;
  }

 private:
  QAbstractItemView* view() const { return static_cast<QAbstractItemView*>(widget()); }

  QAccessibleInterface* childForRow(int row) const {
    const std::vector<int>& rows = items();
    const auto at = std::find(rows.begin(), rows.end(), row);
    return at == rows.end() ? nullptr : child(static_cast<int>(at - rows.begin()));
  }

  // The rows that are items, worked out again after each change of the
  // model.
  const std::vector<int>& items() const {
    QAbstractItemModel* model = view()->model();
    // Giving the view another model sends no signal heard here, so the model is compared at each
    // query.
    if (model != model_) watch(model);
    if (!dirty_) return items_;
    items_.clear();
    dirty_ = false;
    if (!model) return items_;
    const auto* list = qobject_cast<const QListView*>(view());
    const int n = model->rowCount(view()->rootIndex());
    for (int row = 0; row < n; ++row) {
      if (list && list->isRowHidden(row)) continue;
      if (!rowName(model->index(row, 0, view()->rootIndex())).isEmpty()) items_.push_back(row);
    }
    return items_;
  }

  void watch(QAbstractItemModel* model) const {
    for (const QMetaObject::Connection& c : connections_) QObject::disconnect(c);
    connections_.clear();
    dropItems();
    model_ = model;
    if (!model) return;
    // Before a change as well as after it: a handler of the change (the
    // view putting its cursor back) may ask for a row before this one hears
    // of the change, and must not get one of the old rows.
    auto changed = [this] { dropItems(); };
    // The later signals are needed too: a query between a pair, say rowsAboutToBeRemoved and
    // rowsRemoved, rebuilds items_ from the old rows and clears dirty_, and the second call sets
    // it again. dataChanged has no earlier partner; it is here because a changed name can make a
    // row an item or stop it being one.
    connections_ = {
        QObject::connect(model, &QAbstractItemModel::modelAboutToBeReset, changed),
        QObject::connect(model, &QAbstractItemModel::layoutAboutToBeChanged, changed),
        QObject::connect(model, &QAbstractItemModel::rowsAboutToBeInserted, changed),
        QObject::connect(model, &QAbstractItemModel::rowsAboutToBeRemoved, changed),
        QObject::connect(model, &QAbstractItemModel::rowsAboutToBeMoved, changed),
        QObject::connect(model, &QAbstractItemModel::modelReset, changed),
        QObject::connect(model, &QAbstractItemModel::layoutChanged, changed),
        QObject::connect(model, &QAbstractItemModel::rowsInserted, changed),
        QObject::connect(model, &QAbstractItemModel::rowsRemoved, changed),
        QObject::connect(model, &QAbstractItemModel::rowsMoved, changed),
        QObject::connect(model, &QAbstractItemModel::dataChanged, changed),
    };
  }

  // Deleting by id also takes the interface out of Qt's cache. items_ keeps its old numbers until
  // items() rebuilds it, which dirty_ asks for.
  void dropItems() const {
    for (const auto& [row, id] : ids_) QAccessible::deleteAccessibleInterface(id);
    ids_.clear();
    dirty_ = true;
  }

  // A QPointer, so a destroyed model reads as null and a new one at the same address still counts
  // as another.
  mutable QPointer<QAbstractItemModel> model_;
  mutable std::vector<QMetaObject::Connection> connections_;
  mutable std::vector<int> items_;
  mutable bool dirty_ = true;
  mutable std::map<int, QAccessible::Id> ids_;
};

// Null lets Qt go on to its other factories, so a view without a Holder keeps its stock interface.
QAccessibleInterface* factory(const QString&, QObject* object) {
  auto* view = qobject_cast<QAbstractItemView*>(object);
  return view && holderOf(view) ? new ViewInterface(view) : nullptr;
}

}  // namespace row_actions
}  // namespace

void setRowActions(QAbstractItemView* view, RowActions actions) {
  static const bool installed = [] {
    QAccessible::installFactory(&row_actions::factory);
    return true;
  }();
  (void)installed;
  // A second call swaps the callbacks in place; interfaces already made read them from the Holder
  // at each use and need no rebuilding.
  if (row_actions::Holder* holder = row_actions::holderOf(view)) {
    holder->actions = std::move(actions);
    return;
  }
  // Owned by the view as its child. It must exist before the query below, because factory() looks
  // for it.
  new row_actions::Holder(view, std::move(actions));
  // With a screen reader running, Qt makes the view's stock interface as soon
  // as the view is made or given its model, and keeps it: drop it so that the
  // next query makes this one.
  QAccessibleInterface* made = QAccessible::queryAccessibleInterface(view);
  // When nothing was cached, the query has just made a ViewInterface, and that one stays.
  if (made && !dynamic_cast<row_actions::ViewInterface*>(made)) {
    QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
  }
}

}  // namespace widgets
