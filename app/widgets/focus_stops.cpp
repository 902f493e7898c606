#include "widgets/focus_stops.h"

#include "widgets/metrics.h"

#include <QApplication>
#include <QEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionFocusRect>

#include <algorithm>

#include <vector>

namespace widgets {

namespace {

constexpr char kReadingOrderProperty[] = "_daybern_readTabsInOrder";

// A widget with a focus proxy (a tab widget and its bar) is no stop of its
// own: its proxy is, where it lies.
bool canTakeTabFocus(const QWidget* w) {
  return w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus) && !w->focusProxy();
}

// The nearest page marked with readTabsInOrder that holds widget.
QWidget* pageOf(QWidget* widget) {
  for (QWidget* w = widget; w && !w->isWindow(); w = w->parentWidget()) {
    if (w->property(kReadingOrderProperty).toBool()) return w;
  }
  return nullptr;
}

bool inside(const QWidget* page, const QWidget* w) { return w == page || page->isAncestorOf(w); }

// The page's stops in reading order.
std::vector<QWidget*> readingOrder(QWidget* page) {
  std::vector<QWidget*> stops;
  for (QWidget* w = page->nextInFocusChain(); w && w != page; w = w->nextInFocusChain()) {
    if (page->isAncestorOf(w) && canTakeTabFocus(w) && pageOf(w) == page) stops.push_back(w);
  }
  return inReadingOrder(page, std::move(stops));
}

// The first stop of the window's chain after (or before) from that lies
// outside page (null: none); a stop inside a page of its own stands for
// that page's first (or last) stop in reading order.
QWidget* nextOutside(QWidget* from, const QWidget* page, bool next) {
  for (QWidget* w = next ? from->nextInFocusChain() : from->previousInFocusChain(); w && w != from;
       w = next ? w->nextInFocusChain() : w->previousInFocusChain()) {
    if ((page && inside(page, w)) || !canTakeTabFocus(w)) continue;
    if (QWidget* other = pageOf(w)) {
      const std::vector<QWidget*> order = readingOrder(other);
      if (!order.empty()) return next ? order.front() : order.back();
    }
    return w;
  }
  return nullptr;
}

}  // namespace

namespace {

// Where the reader meets w within `within`: a scroll area's content is read
// from its top whatever its scroll, so a field scrolled out of view above
// still comes after the bar above the area.
QPoint readingPlace(const QWidget* w, const QWidget* within) {
  QPoint at(0, 0);
  for (const QWidget* step = w; step && step != within; step = step->parentWidget()) {
    const QWidget* viewport = step->parentWidget();
    const auto* area =
        viewport ? qobject_cast<const QScrollArea*>(viewport->parentWidget()) : nullptr;
    if (!(area && area->widget() == step)) at += step->pos();
  }
  return at;
}

}  // namespace

std::vector<QWidget*> inReadingOrder(const QWidget* within, std::vector<QWidget*> widgets) {
  struct Place {
    QWidget* widget;
    int middle;
    int left;
  };
  std::vector<Place> places;
  places.reserve(widgets.size());
  for (QWidget* w : widgets) {
    const QPoint at =
        within->isAncestorOf(w) ? readingPlace(w, within) : w->mapTo(within, QPoint(0, 0));
    places.push_back({w, at.y() + w->height() / 2, at.x()});
  }
  std::stable_sort(places.begin(), places.end(),
                   [](const Place& a, const Place& b) { return a.middle < b.middle; });
  // Lines: a run of widgets whose middles stay within half a row of the
  // line's first; each line is read from the left.
  const int halfRow = Metrics::of(within).px(20);
  std::vector<QWidget*> order;
  order.reserve(places.size());
  for (std::size_t start = 0; start < places.size();) {
    std::size_t end = start + 1;
    while (end < places.size() && places[end].middle - places[start].middle <= halfRow) ++end;
    std::stable_sort(places.begin() + static_cast<std::ptrdiff_t>(start),
                     places.begin() + static_cast<std::ptrdiff_t>(end),
                     [](const Place& a, const Place& b) { return a.left < b.left; });
    for (std::size_t i = start; i < end; ++i) order.push_back(places[i].widget);
    start = end;
  }
  return order;
}

void readTabsInOrder(QWidget* page) {
  if (page) page->setProperty(kReadingOrderProperty, true);
}

bool moveFocusInReadingOrder(QWidget* window, bool next) {
  QWidget* current = QApplication::focusWidget();
  if (!window || !current || current->window() != window) return false;
  const Qt::FocusReason reason = next ? Qt::TabFocusReason : Qt::BacktabFocusReason;
  QWidget* page = pageOf(current);
  if (page) {
    const std::vector<QWidget*> order = readingOrder(page);
    const auto it = std::find(order.begin(), order.end(), current);
    if (it == order.end()) return false;
    if (next && it + 1 != order.end()) {
      (*(it + 1))->setFocus(reason);
      return true;
    }
    if (!next && it != order.begin()) {
      (*(it - 1))->setFocus(reason);
      return true;
    }
  }
  // Out of the page, or from outside any: on along the window's chain, from
  // the page's last member going forward (its first going back).
  QWidget* from = current;
  if (page) {
    from = page;
    if (next) {
      for (QWidget* w = page->nextInFocusChain(); w && w != page; w = w->nextInFocusChain()) {
        if (page->isAncestorOf(w)) from = w;
      }
    }
  }
  QWidget* target = nextOutside(from, page, next);
  if (!target) return false;
  target->setFocus(reason);
  return true;
}

FocusStops::FocusStops(QObject* parent) : QObject(parent) { qApp->installEventFilter(this); }

FocusStops::~FocusStops() {
  if (qApp) qApp->removeEventFilter(this);
}

namespace {

constexpr char kWatchedProperty[] = "_daybern_scrollStopWatched";
constexpr char kRingName[] = "scrollFocusRing";

// The kit's ring round a scroll area that has the focus itself: drawn over
// its content, which fills the area.
class ScrollRing final : public QWidget {
 public:
  explicit ScrollRing(QScrollArea* area) : QWidget(area), area_(area) {
    setObjectName(QLatin1String(kRingName));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    area->installEventFilter(this);
    follow();
  }

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    switch (event->type()) {
      case QEvent::FocusIn:
      case QEvent::FocusOut:
      case QEvent::Resize:
        follow();
        break;
      default:
        break;
    }
    return false;
  }

  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    QStyleOptionFocusRect ring;
    ring.initFrom(this);
    style()->drawPrimitive(QStyle::PE_FrameFocusRect, &ring, &painter, this);
  }

 private:
  void follow() {
    setGeometry(area_->rect());
    setVisible(area_->hasFocus());
    raise();
  }

  QScrollArea* area_;
};

bool holdsTabStop(const QWidget* content) {
  const auto inside = content->findChildren<QWidget*>();
  return std::any_of(inside.begin(), inside.end(), [content](const QWidget* w) {
    return (w->focusPolicy() & Qt::TabFocus) && w->isEnabled() && w->isVisibleTo(content) &&
           !w->focusProxy();
  });
}

// A scroll area is a stop of its own only while its content scrolls and
// holds no control to take Tab (a page of text, a long message): there the
// arrows and Page Up/Down scroll it.
void updateStop(QScrollArea* area) {
  const bool scrolls =
      area->verticalScrollBar()->maximum() > 0 || area->horizontalScrollBar()->maximum() > 0;
  const bool own = scrolls && area->widget() && !holdsTabStop(area->widget());
  const Qt::FocusPolicy policy = own ? Qt::TabFocus : Qt::NoFocus;
  if (area->focusPolicy() != policy) area->setFocusPolicy(policy);
}

void watch(QScrollArea* area) {
  if (area->property(kWatchedProperty).toBool()) return;
  area->setProperty(kWatchedProperty, true);
  for (QScrollBar* bar : {area->verticalScrollBar(), area->horizontalScrollBar()}) {
    QObject::connect(bar, &QScrollBar::rangeChanged, area, [area] { updateStop(area); });
  }
}

}  // namespace

bool FocusStops::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::Polish:
    case QEvent::Show:
    case QEvent::FocusIn:
      break;
    default:
      return false;
  }
  if (!watched->isWidgetType()) return false;
  // A QScrollArea holds widgets (an item view or a text field is a scroll
  // area of another kind and keeps its stop).
  auto* area = qobject_cast<QScrollArea*>(watched);
  if (!area) return false;
  switch (event->type()) {
    case QEvent::Polish:
      watch(area);
      updateStop(area);
      break;
    case QEvent::Show:
      updateStop(area);
      break;
    default:
      // The ring follows the area's focus from its first on.
      if (!area->findChild<QWidget*>(kRingName, Qt::FindDirectChildrenOnly)) {
        new ScrollRing(area);
      }
      break;
  }
  return false;
}

}  // namespace widgets
