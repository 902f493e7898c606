#include "widgets/modal_layer.h"

#include "widgets/focus_stops.h"
#include "widgets/metrics.h"
#include "widgets/press_clock.h"
#include "widgets/theme.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleHints>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <optional>

namespace widgets {

namespace {

constexpr int kDialogMargin = 24;

// The last press of the mouse anywhere in the application, as Qt stamped
// it: the second press of a double click comes within the double-click
// interval of it.
struct LastPress {
  bool seen = false;
  quint64 time = 0;
  Qt::MouseButton button = Qt::NoButton;
};
LastPress lastPress;

class PressClock final : public QObject {
 public:
  explicit PressClock(QObject* parent) : QObject(parent) { qApp->installEventFilter(this); }
  ~PressClock() override {
    if (qApp) qApp->removeEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // Each press reaches every widget it travels through; its window sees
    // it first and once.
    if (event->type() == QEvent::MouseButtonPress && watched->isWindowType()) {
      const auto* press = static_cast<QMouseEvent*>(event);
      lastPress = {true, press->timestamp(), press->button()};
    }
    return false;
  }
};

bool canTakeTabFocus(const QWidget* w) {
  return w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus);
}

// The card under the content: a rounded surface of the palette's window
// colour, which the theme's style sheet may paint over.
class ModalCard final : public QFrame {
 public:
  ModalCard(QWidget* parent, bool rounded);

 protected:
  void paintEvent(QPaintEvent* event) override {
    // The theme's style sheet paints the surface; without one, the palette.
    if (Theme::current()) {
      QFrame::paintEvent(event);
      return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(palette().color(QPalette::Window));
    const double radius = rounded_ ? 28 : 0;
    painter.drawRoundedRect(QRectF(rect()), radius, radius);
    painter.end();
    QFrame::paintEvent(event);
  }

 private:
  bool rounded_;
};

// The card as assistive tools see it: a dialog named by its content's title
// (the content's window title, else its first title or headline label).
class ModalCardAccess final : public QAccessibleWidget {
 public:
  explicit ModalCardAccess(QWidget* card) : QAccessibleWidget(card, QAccessible::Dialog) {}
  QString text(QAccessible::Text t) const override {
    if (t != QAccessible::Name || !widget()->accessibleName().isEmpty()) {
      return QAccessibleWidget::text(t);
    }
    for (QWidget* content : widget()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
      if (!content->windowTitle().isEmpty()) return content->windowTitle();
    }
    for (QLabel* label : widget()->findChildren<QLabel*>()) {
      const QString role = label->property("textRole").toString();
      if (label->isVisible() && !label->text().isEmpty() &&
          (role == QLatin1String(textRoleName(TextRole::titleLarge)) ||
           role.startsWith(QLatin1String("headline")))) {
        return label->text();
      }
    }
    return {};
  }
};

QAccessibleInterface* modalCardAccess(const QString&, QObject* object) {
  auto* card = dynamic_cast<ModalCard*>(object);
  return card ? new ModalCardAccess(card) : nullptr;
}

ModalCard::ModalCard(QWidget* parent, bool rounded) : QFrame(parent), rounded_(rounded) {
  static const bool accessInstalled = [] {
    QAccessible::installFactory(&modalCardAccess);
    return true;
  }();
  (void)accessInstalled;
}

}  // namespace

// One dialog, sheet or full-screen page: covers its window, paints the scrim
// and holds the content in a card.
class ModalRoute final : public Route {
 public:
  ModalRoute(ModalLayer* layer, QWidget* window, QWidget* content, const ModalOptions& options)
      : Route(window), layer_(layer), options_(options) {
    setObjectName(QStringLiteral("modalRoute"));
    setFocusPolicy(Qt::NoFocus);
    card_ = new ModalCard(this, options.placement != ModalPlacement::fullScreen);
    card_->setObjectName(QStringLiteral("modalCard"));
    switch (options_.placement) {
      case ModalPlacement::dialog:
        card_->setProperty("surface", QStringLiteral("dialog"));
        break;
      case ModalPlacement::bottomSheet:
        card_->setProperty("surface", QStringLiteral("sheet"));
        break;
      case ModalPlacement::fullScreen:
        // Opaque: the page lies over the screen it was opened from.
        card_->setProperty("surface", QStringLiteral("editor"));
        break;
    }
    auto* layout = new QVBoxLayout(card_);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content);
    content_ = content;
    previousFocus_ = QApplication::focusWidget();
    openingPress_ = lastPress;
    if (options_.owner) {
      ownerWatch_ =
          connect(options_.owner, &QObject::destroyed, this, [this] { finish(std::nullopt); });
    }
    window->installEventFilter(this);
    // Until the route sees a press of its own, a double click's second press
    // (which Qt delivers as the double click) belongs to the click that
    // opened it: it must neither close the route nor move its focus. The
    // user's first press or key also holds a dialog's top edge in place.
    qApp->installEventFilter(this);
    focusWatch_ = connect(qApp, &QApplication::focusChanged, this,
                          [this](QWidget*, QWidget* now) { keepFocusInside(now); });
    setGeometry(window->rect());
    placeCard();
  }

  ~ModalRoute() override {
    // The base class's destructor deletes the card and the content, which
    // moves the focus and may end the owner: neither may reach this route's
    // part by then (Qt drops the connections only after that).
    disconnect(focusWatch_);
    disconnect(ownerWatch_);
    if (qApp) qApp->removeEventFilter(this);
  }

  QWidget* card() const { return card_; }

  void showAndFocus() {
    show();
    raise();
    placeCard();
    focusFirst();
  }

 protected:
  void leave() override {
    if (layer_) std::erase(layer_->routes_, QPointer<Route>(this));
    hide();
    if (previousFocus_ && previousFocus_->isVisible())
      previousFocus_->setFocus(Qt::OtherFocusReason);
    deleteLater();
  }

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (takesEarlierClick(watched, event)) return true;
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
      setGeometry(parentWidget()->rect());
      placeCard();
    }
    return Route::eventFilter(watched, event);
  }

  bool event(QEvent* event) override {
    // The card's content grew or shrank (a row added, an answer arrived):
    // the card follows, within its limits.
    if (event->type() == QEvent::LayoutRequest) placeCard();
    return Route::event(event);
  }

  void resizeEvent(QResizeEvent* event) override {
    Route::resizeEvent(event);
    placeCard();
  }

  void paintEvent(QPaintEvent*) override {
    if (options_.placement == ModalPlacement::fullScreen) return;
    QPainter painter(this);
    QColor scrim = palette().color(QPalette::Shadow);
    scrim.setAlphaF(0.32f);
    painter.fillRect(rect(), scrim);
  }

  void mousePressEvent(QMouseEvent* event) override {
    event->accept();
    if (options_.placement == ModalPlacement::fullScreen) {
      if (event->button() == Qt::BackButton && options_.dismissible) finish(std::nullopt);
      return;
    }
    if (!card_->geometry().contains(event->position().toPoint()) && options_.dismissible) {
      finish(std::nullopt);
    }
  }

  void keyPressEvent(QKeyEvent* event) override {
    event->accept();
    if (!options_.dismissible) return;
    const bool back = event->key() == Qt::Key_Escape ||
                      (options_.placement == ModalPlacement::fullScreen &&
                       event->key() == Qt::Key_Left && event->modifiers() == Qt::AltModifier);
    if (back) finish(std::nullopt);
  }

  bool focusNextPrevChild(bool next) override {
    std::vector<QWidget*> chain = tabChain();
    if (chain.empty()) return true;
    QWidget* current = QApplication::focusWidget();
    auto it = std::find(chain.begin(), chain.end(), current);
    std::size_t index = 0;
    if (it != chain.end()) {
      const auto at = static_cast<std::size_t>(it - chain.begin());
      index = next ? (at + 1) % chain.size() : (at + chain.size() - 1) % chain.size();
    } else if (!next) {
      index = chain.size() - 1;
    }
    chain[index]->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
  }

 private:
  bool isTop() const { return layer_ && layer_->top() == this; }

  // A press (or the double click Qt makes of it) within the double-click
  // interval of the press that opened the route: the rest of that click.
  bool continuesOpeningClick(const QMouseEvent* event) const {
    if (event->type() == QEvent::MouseButtonDblClick) return true;
    if (!openingPress_.seen || event->button() != openingPress_.button) return false;
    const auto interval =
        static_cast<quint64>(QGuiApplication::styleHints()->mouseDoubleClickInterval());
    return event->timestamp() >= openingPress_.time &&
           event->timestamp() - openingPress_.time <= interval;
  }

  // Swallows the rest of a click that began before the route opened: the
  // double click whose first press opened it, and that press's release.
  bool takesEarlierClick(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonDblClick &&
        type != QEvent::MouseButtonRelease && type != QEvent::KeyPress) {
      return false;
    }
    if (watched->isWindowType()) {
      // Taken before the window hands it on: Qt gives a widget the focus of
      // a press or double click before any filter of the widget sees it.
      if (type == QEvent::KeyPress || watched != window()->windowHandle()) {
        return false;
      }
      const auto* mouse = static_cast<QMouseEvent*>(event);
      if (!rect().contains(mapFrom(window(), mouse->position().toPoint()))) return false;
      if (type == QEvent::MouseButtonRelease) {
        if (!swallowingRelease_) return false;
        swallowingRelease_ = false;
        return true;
      }
      if (ownPress_ || !continuesOpeningClick(mouse)) return false;
      swallowingRelease_ = true;
      return true;
    }
    if (!watched->isWidgetType()) return false;
    auto* widget = static_cast<QWidget*>(watched);
    if (widget != this && !isAncestorOf(widget)) return false;
    if ((type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick) && !ownPress_ &&
        continuesOpeningClick(static_cast<QMouseEvent*>(event))) {
      swallowingRelease_ = true;
      return true;
    }
    if (type == QEvent::MouseButtonRelease && swallowingRelease_) {
      swallowingRelease_ = false;
      return true;
    }
    if (type == QEvent::MouseButtonPress || type == QEvent::KeyPress) {
      // The route's own: from now on clicks are the user's, and the card
      // stays where the user found it.
      if (type == QEvent::MouseButtonPress) ownPress_ = true;
      if (!heldTop_ && isVisible()) heldTop_ = HeldTop{card_->y(), size()};
      if (ownPress_) qApp->removeEventFilter(this);
    }
    return false;
  }

  // What Tab visits, in the order the user reads the route: line by line
  // from the top, and from the left within a line (two widgets share a line
  // when their middles lie within half a row of each other), whatever the
  // order in which the content made its widgets.
  std::vector<QWidget*> tabChain() const {
    std::vector<QWidget*> stops;
    for (QWidget* w = nextInFocusChain(); w && w != this; w = w->nextInFocusChain()) {
      if (isAncestorOf(w) && canTakeTabFocus(w)) stops.push_back(w);
    }
    return inReadingOrder(this, std::move(stops));
  }

  void focusFirst() {
    if (QWidget* proxy = content_ ? content_->focusProxy() : nullptr) {
      proxy->setFocus(Qt::PopupFocusReason);
      return;
    }
    for (QWidget* w = nextInFocusChain(); w && w != this; w = w->nextInFocusChain()) {
      if (isAncestorOf(w) && canTakeTabFocus(w)) {
        w->setFocus(Qt::PopupFocusReason);
        return;
      }
    }
    card_->setFocusPolicy(Qt::ClickFocus);
    card_->setFocus(Qt::PopupFocusReason);
  }

  // Focus that leaves the top route for its window (a click cannot reach
  // the window, but code or a shortcut can) is taken back.
  void keepFocusInside(QWidget* now) {
    if (!now || isFinished() || !isTop() || !isVisible()) return;
    if (now == this || isAncestorOf(now) || now->window() != window()) return;
    // A route above this one (a menu, a nested dialog) holds its own focus.
    for (QWidget* w = now; w; w = w->parentWidget()) {
      if (qobject_cast<Route*>(w)) return;
    }
    focusFirst();
  }

  void placeCard() {
    const QRect area = rect();
    if (options_.placement == ModalPlacement::fullScreen) {
      card_->setGeometry(area);
      return;
    }
    const bool sheet = options_.placement == ModalPlacement::bottomSheet;
    const Metrics metrics = Metrics::of(this);
    const int margin = sheet ? 0 : metrics.px(kDialogMargin);
    int maxW = std::max(0, area.width() - 2 * margin);
    if (options_.maxWidth > 0)
      maxW = std::min(maxW, static_cast<int>(std::floor(metrics.scaled(options_.maxWidth))));
    const int maxH = static_cast<int>(std::floor(area.height() * options_.maxHeightFraction));
    const QSize hint = card_->sizeHint();
    const int w = sheet || options_.fillWidth
                      ? maxW
                      : std::min(maxW, std::max(hint.width(), std::min(metrics.px(280), maxW)));
    int h = card_->hasHeightForWidth() ? card_->heightForWidth(w) : hint.height();
    h = std::min(std::max(h, card_->minimumSizeHint().height()), maxH);
    const int x = area.x() + (area.width() - w) / 2;
    int y = sheet ? area.bottom() + 1 - h : area.y() + (area.height() - h) / 2;
    if (!sheet && heldTop_ && heldTop_->area == size()) {
      // Once the user works in a dialog, rows that come and go grow and
      // shrink it downwards, so what lies above them never moves; it goes
      // up only as far as the window needs.
      const int lowest = area.bottom() + 1 - h - (area.height() - maxH) / 2;
      y = std::max(area.y(), std::min(heldTop_->y, lowest));
      heldTop_->y = y;
    } else if (heldTop_) {
      heldTop_.reset();  // a new window size: centred again
    }
    card_->setGeometry(x, y, w, h);
  }

  QPointer<ModalLayer> layer_;
  ModalOptions options_;
  QFrame* card_;
  QPointer<QWidget> content_;
  QPointer<QWidget> previousFocus_;
  QMetaObject::Connection focusWatch_;
  QMetaObject::Connection ownerWatch_;
  bool swallowingRelease_ = false;
  bool ownPress_ = false;
  LastPress openingPress_;
  struct HeldTop {
    int y;
    QSize area;  // the window's size it was held in
  };
  std::optional<HeldTop> heldTop_;
};

ModalLayer::ModalLayer(QWidget* window) : QObject(window), window_(window) {
  setObjectName(QStringLiteral("modalLayer"));
}

void watchPresses(QObject* owner) { new PressClock(owner); }

ModalLayer* ModalLayer::of(QWidget* widget) {
  QWidget* window = widget->window();
  if (auto* layer = window->findChild<ModalLayer*>(QString(), Qt::FindDirectChildrenOnly)) {
    return layer;
  }
  return new ModalLayer(window);
}

QCoro::Task<std::optional<std::any>> ModalLayer::open(QWidget* content, ModalOptions options) {
  auto* route = new ModalRoute(this, window_, content, options);
  routes_.emplace_back(route);
  route->showAndFocus();
  return route->answer();
}

std::vector<Route*> ModalLayer::routes() const {
  std::vector<Route*> open;
  for (const QPointer<Route>& route : routes_) {
    if (route && !route->isFinished()) open.push_back(route);
  }
  return open;
}

Route* ModalLayer::top() const {
  const std::vector<Route*> open = routes();
  return open.empty() ? nullptr : open.back();
}

int ModalLayer::count() const { return static_cast<int>(routes().size()); }

void ModalLayer::dismissAll() {
  std::vector<Route*> open = routes();
  std::reverse(open.begin(), open.end());
  for (Route* route : open) route->finish(std::nullopt);
}

}  // namespace widgets
