#pragma once
// What every accessible interface of a painted piece of a view (a list's row,
// a drawn item) has alike: no object and no children of its own, the view's
// window as its window and the view as its parent, and a text that cannot be
// set. The piece gives its name, place, role, state and actions.

#include <QAccessible>
#include <QPointer>
#include <QWidget>
#include <QWindow>

namespace widgets {

template <typename View>
class ChildlessInterface : public QAccessibleInterface {
 public:
  QObject* object() const override { return nullptr; }
  QWindow* window() const override {
    return view_ && view_->window() ? view_->window()->windowHandle() : nullptr;
  }
  QAccessibleInterface* parent() const override {
    return view_ ? QAccessible::queryAccessibleInterface(view_.data()) : nullptr;
  }
  QAccessibleInterface* child(int) const override { return nullptr; }
  int childCount() const override { return 0; }
  int indexOfChild(const QAccessibleInterface*) const override { return -1; }
  QAccessibleInterface* childAt(int, int) const override { return nullptr; }
  void setText(QAccessible::Text, const QString&) override {}

 protected:
  explicit ChildlessInterface(View* view) : view_(view) {}

  QPointer<View> view_;
};

}  // namespace widgets
