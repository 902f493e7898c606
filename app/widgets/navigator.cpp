/*
 * Keeps a pile of pages in a stacked layout, the root at index 0 and each pushed page wrapped in a
 * route of its own. routes_ holds the pushed routes, bottom first, as guarded pointers, so an
 * entry may turn null and readers have to allow for it. A route that closes comes back through
 * leave() to removeRoute(), which shows what lies beneath and restores the focus. Back keys arrive
 * as key events the page left unhandled, the mouse's back button through a filter on the
 * application, and both end in pop().
 */
#include "widgets/navigator.h"

#include "platform/async.h"
#include "widgets/focus_stops.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStackedLayout>
#include <QVBoxLayout>

#include <algorithm>

namespace widgets {

namespace {

// Focus goes to the first control of the page shown, or to the page itself,
// so that the navigator's keys reach it.
void focusInside(QWidget* page) {
  // The focus chain is a ring through the whole window, so the walk stops on coming back to page
  // and skips widgets outside it.
  for (QWidget* w = page->nextInFocusChain(); w && w != page; w = w->nextInFocusChain()) {
    if (page->isAncestorOf(w) && w->isVisible() && w->isEnabled() &&
        (w->focusPolicy() & Qt::TabFocus)) {
      w->setFocus(Qt::OtherFocusReason);
      return;
    }
  }
  if (page->focusPolicy() == Qt::NoFocus) page->setFocusPolicy(Qt::ClickFocus);
  page->setFocus(Qt::OtherFocusReason);
}

// Takes the task by value, so that the coroutine's frame keeps it alive while it waits; the answer
// is dropped.
Job awaitPage(QCoro::Task<std::optional<std::any>> answer) { co_await std::move(answer); }

}  // namespace

// One pushed page.
class NavigatorRoute final : public Route {
 public:
  NavigatorRoute(Navigator* navigator, QWidget* page) : Route(navigator), navigator_(navigator) {
    setObjectName(QStringLiteral("navigatorPage"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(page);
    page_ = page;
  }
  QWidget* page() const { return page_; }
  std::function<void()> leaveRequest;
  // What had focus when the page was pushed: it takes it back when the page
  // goes (the row the page was opened from).
  QPointer<QWidget> previousFocus;

 protected:
  void leave() override {
    // The page beneath is brought up before this one hides. Deletion waits for the event loop,
    // since the page's own code may still be running when it closes itself.
    if (navigator_) navigator_->removeRoute(this);
    hide();
    deleteLater();
  }

 private:
  QPointer<Navigator> navigator_;
  QPointer<QWidget> page_;
};

Navigator::Navigator(QWidget* root, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("navigator"));
  stack_ = new QStackedLayout(this);
  stack_->setContentsMargins(0, 0, 0, 0);
  if (root) setRoot(root);
  qApp->installEventFilter(this);
}

// Pages still pushed answer nothing as they go with the navigator.
Navigator::~Navigator() = default;

// Starts at the parent, so a navigator asked about itself gets the one around it.
Navigator* Navigator::of(const QWidget* widget) {
  for (QWidget* w = widget ? widget->parentWidget() : nullptr; w; w = w->parentWidget()) {
    if (auto* navigator = qobject_cast<Navigator*>(w)) return navigator;
  }
  return nullptr;
}

QWidget* Navigator::rootParent() const { return const_cast<Navigator*>(this); }

void Navigator::setRoot(QWidget* root) {
  QWidget* old = root_;
  root_ = root;
  stack_->insertWidget(0, root);
  if (routes_.empty()) stack_->setCurrentWidget(root);
  if (old && old != root) {
    stack_->removeWidget(old);
    old->deleteLater();
  }
}

QCoro::Task<std::optional<std::any>> Navigator::push(QWidget* page) {
  auto* route = new NavigatorRoute(this, page);
  // Read before the stack changes, because showing the route and focusInside() can both move the
  // focus.
  route->previousFocus = QApplication::focusWidget();
  readTabsInOrder(route);
  routes_.emplace_back(route);
  stack_->addWidget(route);
  stack_->setCurrentWidget(route);
  focusInside(route);
  emit depthChanged(depth());
  return route->answer();
}

void Navigator::open(QWidget* page) {
  jobs_.run(QStringLiteral("navigator.open"), awaitPage(push(page)));
}

bool Navigator::pop() {
  if (routes_.empty()) return false;
  Route* top = routes_.back();
  // A route destroyed without closing leaves a null entry: with [A, null] the null is dropped and
  // the second call closes A.
  if (!top) {
    routes_.pop_back();
    return pop();
  }
  auto* route = static_cast<NavigatorRoute*>(top);
  if (route->leaveRequest) {
    // The page decides; a copy, because the request may close the page.
    std::function<void()> request = route->leaveRequest;
    request();
    // True although the page may stay: the request was taken, so the key or press goes no further.
    return true;
  }
  top->finish(std::nullopt);
  return true;
}

// Call it after push(): the page is looked up among the pushed routes, and an unknown one is
// ignored. An empty request lifts the guard.
void Navigator::guardLeave(QWidget* page, std::function<void()> request) {
  for (const QPointer<Route>& route : routes_) {
    auto* r = static_cast<NavigatorRoute*>(route.data());
    if (r && r->page() == page) r->leaveRequest = std::move(request);
  }
}

void Navigator::clear() {
  // Works on a copy, as a closing route erases itself from routes_. The top goes first, and guards
  // are not asked.
  std::vector<QPointer<Route>> routes = routes_;
  std::reverse(routes.begin(), routes.end());
  for (const QPointer<Route>& route : routes) {
    if (route) route->finish(std::nullopt);
  }
  routes_.clear();
}

int Navigator::depth() const {
  return static_cast<int>(std::count_if(routes_.begin(), routes_.end(),
                                        [](const QPointer<Route>& r) { return !r.isNull(); }));
}

QWidget* Navigator::currentPage() const {
  for (auto it = routes_.rbegin(); it != routes_.rend(); ++it) {
    if (*it) return static_cast<NavigatorRoute*>(it->data())->page();
  }
  return root_;
}

void Navigator::removeRoute(Route* route) {
  // Must be read before the erase. With [A, B], closing B shows A, while closing A leaves B and
  // its focus alone.
  const bool wasTop = !routes_.empty() && routes_.back() == route;
  const QPointer<QWidget> previous = static_cast<NavigatorRoute*>(route)->previousFocus;
  std::erase(routes_, QPointer<Route>(route));
  stack_->removeWidget(route);
  if (wasTop) {
    QWidget* shown = routes_.empty() ? root_.data() : routes_.back().data();
    if (shown) {
      stack_->setCurrentWidget(shown);
      // Checked after the page beneath is shown, since until then its widgets do not count as
      // visible.
      if (previous && shown->isAncestorOf(previous) && previous->isVisible() &&
          previous->isEnabled()) {
        previous->setFocus(Qt::OtherFocusReason);
      } else {
        focusInside(shown);
      }
    }
  }
  emit depthChanged(depth());
}

void Navigator::keyPressEvent(QKeyEvent* event) {
  const bool back = event->key() == Qt::Key_Escape ||
                    (event->key() == Qt::Key_Left && event->modifiers() == Qt::AltModifier) ||
                    event->key() == Qt::Key_Back;
  // At the root pop() is false and the key travels on to the parent, such as an outer navigator.
  if (back && pop()) {
    event->accept();
    return;
  }
  QWidget::keyPressEvent(event);
}

bool Navigator::eventFilter(QObject* watched, QEvent* event) {
  // The mouse's back button counts wherever it is pressed over the pages:
  // controls such as text fields take every button's press for themselves.
  if (event->type() == QEvent::MouseButtonPress &&
      static_cast<QMouseEvent*>(event)->button() == Qt::BackButton && watched->isWidgetType()) {
    auto* widget = static_cast<QWidget*>(watched);
    if ((widget == this || isAncestorOf(widget)) && !routeAbove(widget) && pop()) return true;
  }
  return QWidget::eventFilter(watched, event);
}

bool Navigator::routeAbove(const QWidget* widget) const {
  // A dialog over the navigator's window is not the navigator's page.
  for (const QWidget* w = widget; w && w != this; w = w->parentWidget()) {
    // NavigatorRoute has no Q_OBJECT, so it takes a dynamic_cast to tell it from other routes.
    if (qobject_cast<const Route*>(w) && !dynamic_cast<const NavigatorRoute*>(w)) return true;
  }
  return false;
}

}  // namespace widgets
