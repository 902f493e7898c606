/*
 * Gives a place text field address suggestions, a map to pick a point on, and a link to an outside
 * map search. PlaceAutocomplete watches the field, waits for a pause in typing, asks the account
 * repository and hangs a popup under the field. PlaceField puts the field between its two buttons
 * and writes the map dialog's result back into it. The dialog reuses PlaceAutocomplete for its own
 * search and resolves the map's centre to an address. Requests carry a sequence number, and an
 * answer is dropped when its number is no longer the newest, because text, focus or map may change
 * while it is awaited.
 */
#include "features/common/place_field.h"

#include "core/build_config.h"
#include "l10n/l10n.h"
#include "platform/async.h"
#include "platform/clock.h"
#include "platform/provider_binding.h"
#include "platform/url_opener.h"
#include "state/repository_providers.h"
#include "state/root_providers.h"
#include "widgets/elided_label.h"
#include "widgets/icons.h"
#include "widgets/map_view.h"
#include "widgets/metrics.h"
#include "widgets/modal_layer.h"
#include "widgets/safe_text.h"
#include "widgets/text_limits.h"
#include "widgets/theme.h"

#include <QApplication>
#include <QEvent>
#include <QFocusEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace features::common {

// The kit's pieces, as in the kit itself.
using namespace widgets;

namespace {

// The quiet time after the last text change before suggestions are requested.
constexpr qint64 kSuggestDelayMs = 300;
// The quiet time after the last map gesture before the address is requested.
constexpr qint64 kLookupDelayMs = 400;
// Counted after trimming, for typed queries and for the text the map dialog opens with: "ул" asks
// nothing, "ул." does.
constexpr int kMinQuery = 3;
constexpr double kPopupMaxHeight = 300;
constexpr double kInitialLatitude = 55.7558;
constexpr double kInitialLongitude = 37.6173;
// Used when the map jumps to a suggestion; closer than the zoom of 11 it opens with.
constexpr int kFoundZoom = 16;

void setOutlineColour(QLabel* label) {
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, roleColor(Theme::scheme(label).outline));
  label->setPalette(palette);
}

QToolButton* iconButton(const QString& glyph, const QString& tip, QWidget* parent = nullptr) {
  auto* button = new QToolButton(parent);
  button->setIcon(icon(glyph, roleColor(Theme::scheme(parent).onSurfaceVariant)));
  button->setIconSize(QSize(Metrics::of(parent).px(22), Metrics::of(parent).px(22)));
  button->setAutoRaise(true);
  setToolTipText(button, tip);
  // The button shows only an icon, so the tip also serves as its name for screen readers.
  button->setAccessibleName(tip);
  return button;
}

}  // namespace

// ---- helpers ----

QUrl mapsSearchUrl(const QString& text) {
  // The text goes into the query alone, never into the host or path. For example "a+b & c" becomes
  // text=a%2Bb%20%26%20c.
  QUrl url;
  url.setScheme(QStringLiteral("https"));
  url.setHost(QString::fromUtf8(daybern::build::mapsSearchHost));
  url.setPath(QStringLiteral("/maps/"));
  // Encoded whole: a "+" read as a space, or "&", "#", "=" read as syntax,
  // would change what the search gets.
  url.setQuery(
      QStringLiteral("text=") + QString::fromLatin1(QUrl::toPercentEncoding(text.trimmed())),
      QUrl::StrictMode);
  return url;
}

// Opens only a valid https address with a host; QUrl keeps the scheme in lower case, so one
// comparison is enough. A missing opener or a standard exception from reading or calling it gives
// false, so callers need no handler for those.
bool openHttpsLink(platform::ProviderContainer& container, const QUrl& url) {
  if (!url.isValid() || url.scheme() != QLatin1String("https") || url.host().isEmpty())
    return false;
  try {
    const auto opener = container.read(state::urlOpenerProvider);
    return opener && opener->open(url);
  } catch (const std::exception& e) {
    qWarning("place: no link opener: %s", e.what());
    return false;
  }
}

QString coordinatesText(double latitude, double longitude) {
  // QString::number ignores the user's locale, so the decimal mark is a point and the comma only
  // separates the two numbers: 55.7558 and 37.6173 give "55.75580, 37.61730". Five decimals are
  // about a metre of latitude.
  return QString::number(latitude, 'f', 5) + QStringLiteral(", ") +
         QString::number(longitude, 'f', 5);
}

// ---- PlaceAutocomplete ----

PlaceAutocomplete::PlaceAutocomplete(platform::ProviderContainer& container, QLineEdit* field,
                                     OnSelected onSelected)
    : QObject(field), container_(container), field_(field), onSelected_(std::move(onSelected)) {
  timer_ = container_.read(state::timerFactoryProvider)->oneShot();
  field_->installEventFilter(this);
  connect(field_, &QLineEdit::textChanged, this, [this] { textChanged(); });
}

PlaceAutocomplete::~PlaceAutocomplete() {
  // The popup is a child of the dialog or window, not of this object, so it would otherwise stay
  // behind when the field goes.
  if (popup_) popup_->deleteLater();
}

bool PlaceAutocomplete::isPopupVisible() const { return popup_ && popup_->isVisible(); }

QStringList PlaceAutocomplete::shownSuggestions() const {
  QStringList values;
  if (!isPopupVisible()) return values;
  for (const auto& suggestion : shown_) values << suggestion.value;
  return values;
}

void PlaceAutocomplete::textChanged() {
  const QString text = field_->text().trimmed();
  // Counted up before any test, so an answer on its way becomes stale even when the new text asks
  // for nothing.
  const int seq = ++suggestSeq_;
  timer_->stop();
  // No query for a text just chosen from the list, one that is too short, or one set by the
  // program while the field has no focus.
  if (choosing_ || text.size() < kMinQuery || !field_->hasFocus()) {
    hidePopup();
    return;
  }
  timer_->setCallback([this, text, seq] {
    // Typing on meanwhile restarted the wait; this one asks once.
    if (seq != suggestSeq_) return;
    jobs_.run(QStringLiteral("place.suggestions"), suggest(text, seq));
  });
  // Each change restarts the wait: with changes at 0, 100 and 250 ms a single request goes out at
  // 550 ms.
  timer_->start(kSuggestDelayMs);
}

Job PlaceAutocomplete::suggest(QString text, int seq) {
  std::vector<models::PlaceSuggestion> found;
  try {
    // The local shared pointer keeps the repository alive across the await, even if the provider
    // drops its own.
    const std::shared_ptr<data::AccountRepository> repository =
        container_.read(state::accountRepositoryProvider);
    found = co_await repository->suggestPlaces(text);
  } catch (...) {
    // Suggestions are a convenience: a failure shows none.
    found.clear();
  }
  // A text change or a loss of focus during the wait has moved suggestSeq_ on, and this answer
  // must not open a list for the old text.
  if (seq != suggestSeq_ || !field_) co_return;
  // A single suggestion equal to the typed text offers nothing to choose.
  if (found.size() == 1 && found.front().value == text) found.clear();
  show(std::move(found));
}

void PlaceAutocomplete::show(std::vector<models::PlaceSuggestion> suggestions) {
  if (suggestions.empty() || !field_->hasFocus()) {
    hidePopup();
    return;
  }
  // The list rows are filled from shown_ in the same order, and choose() uses the row as an index
  // into it, so the two must change together.
  shown_ = std::move(suggestions);
  // The popup is built on first use and kept; later calls only refill and move it.
  if (!popup_) {
    // Over the dialog that holds the field, or over its window.
    QWidget* host = routeOf(field_);
    if (!host) host = field_->window();
    auto* popup = new QFrame(host);
    popup->setObjectName(QStringLiteral("placeSuggestions"));
    popup->setProperty("surface", QStringLiteral("card"));
    popup->setFrameShape(QFrame::StyledPanel);
    // The popup and its list must not take focus. A click on a row would otherwise send the field
    // a FocusOut, which hides the popup and clears shown_ before the row can be chosen.
    popup->setFocusPolicy(Qt::NoFocus);
    auto* column = new QVBoxLayout(popup);
    column->setContentsMargins(0, 4, 0, 4);
    column->setSpacing(0);
    list_ = new QListWidget(popup);
    list_->setObjectName(QStringLiteral("placeSuggestionList"));
    list_->setFocusPolicy(Qt::NoFocus);
    list_->setFrameShape(QFrame::NoFrame);
    // All rows have one height, which placePopup() relies on when it multiplies the first row's
    // height by the count.
    list_->setUniformItemSizes(true);
    list_->setTextElideMode(Qt::ElideRight);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    connect(list_, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* item) { choose(list_->row(item)); });
    column->addWidget(list_);
    QLabel* source = plainLabel(l10n::tr("Подсказки: DaData"));
    source->setObjectName(QStringLiteral("placeSuggestionSource"));
    setTextRole(source, TextRole::labelSmall);
    setOutlineColour(source);
    source->setContentsMargins(12, 4, 12, 2);
    column->addWidget(source);
    popup_ = popup;
    // The list hangs under the field wherever the field goes: a sheet or
    // page that scrolls moves the field's ancestors, never the field.
    for (QWidget* w = field_->parentWidget(); w && w != host; w = w->parentWidget()) {
      w->installEventFilter(this);
    }
  }
  list_->clear();
  const QIcon place = icon(QStringLiteral("place"), roleColor(Theme::scheme(list_).outline));
  for (const auto& suggestion : shown_) {
    // QListWidgetItem shows its text as plain text.
    list_->addItem(new QListWidgetItem(place, suggestion.value));
  }
  // The first row starts selected, so Enter takes it without an arrow key.
  list_->setCurrentRow(0);
  placePopup();
  popup_->show();
  popup_->raise();
}

void PlaceAutocomplete::placePopup() {
  if (!popup_ || !field_) return;
  QWidget* host = popup_->parentWidget();
  if (popup_->isVisible() && field_->visibleRegion().isEmpty()) {
    // Scrolled out of sight: a list under nothing would float over other fields.
    hidePopup();
    return;
  }
  const Metrics metrics = Metrics::of(field_);
  // Goes by way of the window because mapTo() needs an ancestor of the field, and the window is
  // one for both the field and the host.
  const QPoint below = field_->mapTo(host->window(), QPoint(0, field_->height()));
  const QPoint at = host->mapFrom(host->window(), below);
  const int rows = list_->count();
  const int rowHeight = std::max(list_->sizeHintForRow(0), metrics.px(32));
  // Item 1 is the source line, the second widget added to the column in show(); a change of that
  // order breaks this height.
  const int footer = popup_->layout()->itemAt(1)->sizeHint().height();
  // The 8 is the column's top and bottom margin of 4 each. At scale 1 with rows of 32 and a footer
  // of 20, five rows want 160 + 20 + 8 = 188 pixels, while twelve want 412 and are cut to 300, the
  // list scrolling inside.
  const int wanted = rows * rowHeight + footer + 8 + 2 * list_->frameWidth();
  const int height = std::min(wanted, metrics.px(kPopupMaxHeight));
  popup_->setGeometry(at.x(), at.y(), field_->width(), height);
}

void PlaceAutocomplete::hidePopup() {
  shown_.clear();
  if (popup_) popup_->hide();
}

void PlaceAutocomplete::choose(int row) {
  // Also covers row -1, which the list gives when no row is current.
  if (row < 0 || row >= static_cast<int>(shown_.size())) return;
  // A copy, because hidePopup() clears shown_ and a reference would dangle.
  const models::PlaceSuggestion chosen = shown_[static_cast<std::size_t>(row)];
  hidePopup();
  {
    // The chosen text is no query: setting it asks nothing, so the list
    // does not open again by itself.
    const QScopedValueRollback<bool> choosing(choosing_, true);
    field_->setText(chosen.value);
  }
  // Called last, when the popup is closed and the field already holds the text, so the callback
  // may move the focus.
  if (onSelected_) onSelected_(chosen);
}

bool PlaceAutocomplete::eventFilter(QObject* watched, QEvent* event) {
  if (watched == field_) {
    // Keys are taken only while the list is open. Returning true keeps them from the field and
    // from the dialog around it, so Escape closes just the list; when it is closed, Enter and
    // Escape keep their usual meaning.
    if (event->type() == QEvent::KeyPress && isPopupVisible()) {
      auto* key = static_cast<QKeyEvent*>(event);
      const int row = list_->currentRow();
      switch (key->key()) {
        case Qt::Key_Down:
          // Stops at the last row, as Up stops at the first; the selection does not wrap around.
          list_->setCurrentRow(std::min(row + 1, list_->count() - 1));
          return true;
        case Qt::Key_Up:
          list_->setCurrentRow(std::max(row - 1, 0));
          return true;
        case Qt::Key_Return:
        case Qt::Key_Enter:
          choose(row);
          return true;
        case Qt::Key_Escape:
          hidePopup();
          return true;
        default:
          break;
      }
    } else if (event->type() == QEvent::FocusOut) {
      ++suggestSeq_;  // an answer on its way is no longer wanted
      timer_->stop();
      hidePopup();
    } else if (event->type() == QEvent::Resize || event->type() == QEvent::Move) {
      placePopup();
    }
  } else if (isPopupVisible() &&
             (event->type() == QEvent::Move || event->type() == QEvent::Resize)) {
    placePopup();  // an ancestor of the field moved (a scroll) or changed its size
  }
  return QObject::eventFilter(watched, event);
}

// ---- PlaceField ----

PlaceField::PlaceField(platform::ProviderContainer& container, QLineEdit* field, bool enabled,
                       QWidget* parent)
    : QWidget(parent), container_(container), field_(field) {
  setObjectName(QStringLiteral("placeField"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(Metrics::of(this).px(4));
  QLabel* label = plainLabel(l10n::tr("Место"));
  setTextRole(label, TextRole::bodySmall);
  label->setProperty("muted", true);
  label->setBuddy(field_);
  column->addWidget(label);
  auto* row = new QHBoxLayout;
  row->setSpacing(Metrics::of(this).px(4));
  mapButton_ = iconButton(QStringLiteral("place"), l10n::tr("Выбрать на карте"), this);
  mapButton_->setObjectName(QStringLiteral("pickOnMapButton"));
  mapButton_->setEnabled(enabled);
  row->addWidget(mapButton_);
  // The caller's field becomes a child of this widget, which deletes it from now on.
  field_->setParent(this);
  field_->setEnabled(enabled);
  field_->setAccessibleName(l10n::tr("Место"));
  row->addWidget(field_, 1);
  // Unlike the map button and the field, this one ignores enabled, so a place that cannot be
  // edited can still be opened.
  openButton_ =
      iconButton(QStringLiteral("open_in_new"), l10n::tr("Открыть в Яндекс Картах"), this);
  openButton_->setObjectName(QStringLiteral("openMapsButton"));
  row->addWidget(openButton_);
  column->addLayout(row);
  // No callback is given: here only the text counts, and a suggestion's coordinates are not used.
  // The field owns the object.
  autocomplete_ = new PlaceAutocomplete(container_, field_);

  const auto follow = [this] { openButton_->setVisible(!field_->text().trimmed().isEmpty()); };
  connect(field_, &QLineEdit::textChanged, this, follow);
  // Called once by hand, because the signal does not fire for text the field already holds.
  follow();
  connect(mapButton_, &QToolButton::clicked, this,
          [this] { jobs_.run(QStringLiteral("place.map"), pickOnMap()); });
  connect(openButton_, &QToolButton::clicked, this, [this] { openOutside(); });
}

Job PlaceField::pickOnMap() {
  const QString text = field_->text();
  std::optional<QString> picked = co_await showMapPicker(this, text);
  // A dialog closed without a choice returns no value and leaves the text as it was.
  if (picked) field_->setText(*picked);
}

void PlaceField::openOutside() {
  const QString text = field_->text().trimmed();
  if (text.isEmpty()) return;
  openHttpsLink(container_, mapsSearchUrl(text));
}

// ---- the map dialog ----

namespace {

// The chosen point: a primary plus over a larger white one, and a small
// primary dot ringed in white. The map under it takes every pointer event.
class CentreCross final : public QWidget {
 public:
  explicit CentreCross(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("mapCross"));
    // Needed because the cross lies over the very middle of the map and would otherwise catch
    // drags that start there.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
    const int side = Metrics::of(parent).px(40);
    resize(side, side);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor primary = roleColor(Theme::scheme(this).primary);
    const QPointF c(width() / 2.0, height() / 2.0);
    // Sizes follow the width. At 40 pixels the arm is 16, the white stroke 5.6 thick and 17.5
    // long, the primary one 2.4 thick and 16 long, and the dot's radius 3.6.
    const double arm = width() * 0.4;
    const auto plus = [&](const QColor& color, double thickness, double length) {
      painter.setPen(QPen(color, thickness, Qt::SolidLine, Qt::RoundCap));
      painter.drawLine(c - QPointF(length, 0), c + QPointF(length, 0));
      painter.drawLine(c - QPointF(0, length), c + QPointF(0, length));
    };
    // White goes first and reaches further, so it remains as a rim that keeps the cross visible on
    // any map colour.
    plus(Qt::white, width() * 0.14, arm + 1.5);
    plus(primary, width() * 0.06, arm);
    painter.setPen(QPen(Qt::white, 2));
    painter.setBrush(primary);
    painter.drawEllipse(c, width() * 0.09, width() * 0.09);
  }
};

// The content of the map dialog, which closes with the address or, without one, the coordinates as
// text. point_, address_ and lookingUp_ hold its state and refreshStatus() shows it, so code that
// changes them calls it afterwards. A gesture starts a delayed lookup of the address, while a
// chosen suggestion brings its own address and cancels any lookup.
class MapPickerDialog final : public QWidget {
 public:
  MapPickerDialog(platform::ProviderContainer& container, QString text)
      : container_(container), text_(std::move(text)) {
    setObjectName(QStringLiteral("mapPicker"));
    timers_ = container_.read(state::timerFactoryProvider);
    const Metrics metrics = Metrics::of(nullptr);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(metrics.px(16), metrics.px(16), metrics.px(16), metrics.px(16));
    column->setSpacing(metrics.px(12));

    // The text is set before PlaceAutocomplete connects to the field, so opening the dialog pops
    // up no list.
    search_ = new QLineEdit(text_);
    search_->setObjectName(QStringLiteral("mapSearch"));
    limitLength(search_, text_limits::address);
    search_->setPlaceholderText(l10n::tr("Найти адрес"));
    search_->setAccessibleName(l10n::tr("Найти адрес"));
    search_->addAction(icon(QStringLiteral("search"), roleColor(Theme::scheme(this).outline)),
                       QLineEdit::LeadingPosition);
    column->addWidget(search_);
    // Owned by search_, so no pointer is kept. A suggestion without both coordinates fills in the
    // text and leaves the map where it is.
    new PlaceAutocomplete(container_, search_, [this](const models::PlaceSuggestion& chosen) {
      search_->clearFocus();
      if (chosen.lat && chosen.lon) moveTo(chosen);
    });

    map_ = new MapView(container_.read(mapTileSourceProvider));
    // Done before positionChanged is connected; point_ already holds the same coordinates.
    map_->setCenter(point_.first, point_.second, 11);
    // The cross, the buttons and the credit are plain children of the map without a layout, so
    // each resize has to place them again.
    map_->installEventFilter(this);
    column->addWidget(map_, 1);
    cross_ = new CentreCross(map_);
    zoomIn_ = iconButton(QStringLiteral("add"), l10n::tr("Приблизить"), map_);
    zoomIn_->setObjectName(QStringLiteral("zoomInButton"));
    zoomOut_ = iconButton(QStringLiteral("remove"), l10n::tr("Отдалить"), map_);
    zoomOut_->setObjectName(QStringLiteral("zoomOutButton"));
    for (QToolButton* b : {zoomIn_, zoomOut_}) {
      b->setAutoRaise(false);
      b->setProperty("surface", QStringLiteral("card"));
    }
    attribution_ = new QPushButton(map_);
    attribution_->setObjectName(QStringLiteral("attributionButton"));
    setButtonText(attribution_, l10n::tr("Участники OpenStreetMap"));
    attribution_->setFlat(true);
    attribution_->setCursor(Qt::PointingHandCursor);
    QFont underlined = attribution_->font();
    underlined.setUnderline(true);
    attribution_->setFont(underlined);
    setTextRole(attribution_, TextRole::labelSmall);
    attribution_->setStyleSheet(
        QStringLiteral("QPushButton { background: rgba(255,255,255,0.8); color: #333; padding: 2px "
                       "6px; border: none; border-radius: 0; min-height: 0; }"));

    auto* bottom = new QHBoxLayout;
    bottom->setSpacing(metrics.px(12));
    auto* texts = new QVBoxLayout;
    texts->setSpacing(metrics.px(2));
    status_ = plainLabel(QString());
    status_->setObjectName(QStringLiteral("mapStatus"));
    texts->addWidget(status_);
    coords_ = plainLabel(QString());
    coords_->setObjectName(QStringLiteral("mapCoords"));
    setTextRole(coords_, TextRole::bodySmall);
    setOutlineColour(coords_);
    texts->addWidget(coords_);
    bottom->addLayout(texts, 1);
    auto* cancel = new QPushButton;
    cancel->setObjectName(QStringLiteral("cancelButton"));
    setButtonText(cancel, l10n::tr("Отмена"));
    setVariant(cancel, ButtonVariant::text);
    bottom->addWidget(cancel);
    select_ = new QPushButton;
    select_->setObjectName(QStringLiteral("selectButton"));
    setButtonText(select_, l10n::tr("Выбрать"));
    setVariant(select_, ButtonVariant::filled);
    bottom->addWidget(select_);
    column->addLayout(bottom);

    connect(cancel, &QPushButton::clicked, this, [this] { dismiss(this); });
    connect(select_, &QPushButton::clicked, this, [this] {
      closeWith(this, address_.value_or(coordinatesText(point_.first, point_.second)));
    });
    connect(zoomIn_, &QToolButton::clicked, this, [this] { map_->setZoom(map_->zoom() + 1); });
    connect(zoomOut_, &QToolButton::clicked, this, [this] { map_->setZoom(map_->zoom() - 1); });
    connect(attribution_, &QPushButton::clicked, this, [this] {
      openHttpsLink(container_, QUrl(QString::fromUtf8(daybern::build::mapAttributionUrl)));
    });
    // point_ follows every reported move, but only the user's own gesture asks for an address.
    // Without this test the jump to a suggestion would start a lookup and replace the suggestion's
    // text.
    connect(map_, &MapView::positionChanged, this, [this](bool byGesture) {
      point_ = {map_->latitude(), map_->longitude()};
      refreshStatus();
      if (byGesture) lookup();
    });
    refreshStatus();
    // Started last, since the job uses the map and the labels created above.
    jobs_.run(QStringLiteral("place.map_start"), locateInitial());
  }

  QSize sizeHint() const override {
    // As tall as the layer lets a dialog be (0.82 of the window).
    return {Metrics::of(this).px(640), 100000};
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == map_ && event->type() == QEvent::Resize) placeOverlays();
    return QWidget::eventFilter(watched, event);
  }

 private:
  void placeOverlays() {
    const Metrics metrics = Metrics::of(this);
    const int gap = metrics.px(8);
    // Centres the cross on the map, whose centre is the chosen point: on a map of 600 by 400 a
    // cross of 40 goes to 280, 180.
    cross_->move((map_->width() - cross_->width()) / 2, (map_->height() - cross_->height()) / 2);
    const QSize button = zoomIn_->sizeHint().expandedTo(QSize(metrics.px(36), metrics.px(36)));
    // At scale 1, with buttons of 36 and a map 600 wide, this one goes to 556, 8 and the other
    // below it to 556, 52.
    zoomIn_->setGeometry(map_->width() - gap - button.width(), gap, button.width(),
                         button.height());
    zoomOut_->setGeometry(map_->width() - gap - button.width(), gap * 2 + button.height(),
                          button.width(), button.height());
    const QSize credit = attribution_->sizeHint();
    attribution_->setGeometry(0, map_->height() - credit.height(), credit.width(), credit.height());
    cross_->raise();
    zoomIn_->raise();
    zoomOut_->raise();
    attribution_->raise();
  }

  void refreshStatus() {
    // At most two lines, the second ending in "…": a long address is never
    // cut through its letters.
    if (lookingUp_) {
      setElidedText(status_, l10n::tr("Ищу адрес…"), 2);
    } else if (address_) {
      setElidedText(status_, *address_, 2);
    } else {
      setElidedText(status_, l10n::tr("Адреса рядом нет, сохраню координаты"), 2);
    }
    setPlainText(coords_, coordinatesText(point_.first, point_.second));
    // Off during a lookup, so the previous point's address cannot be returned for the new one.
    select_->setEnabled(!lookingUp_);
  }

  void moveTo(const models::PlaceSuggestion& place) {
    // Both coordinates must be present; the two callers check that before calling.
    point_ = {*place.lat, *place.lon};
    // A program move: no reverse lookup, the suggestion is the address.
    ++lookupSeq_;
    lookingUp_ = false;
    address_ = place.value;
    // Comes after the state is set, because the move can run the positionChanged handler, which
    // refreshes the labels from that state.
    map_->setCenter(*place.lat, *place.lon, kFoundZoom);
    refreshStatus();
  }

  void lookup() {
    // Each call starts a job of its own, and the new number makes the earlier ones give up at
    // their next check.
    const int seq = ++lookupSeq_;
    lookingUp_ = true;
    refreshStatus();
    jobs_.run(QStringLiteral("place.lookup"), runLookup(timers_, seq));
  }

  // The timer factory is passed by value, so the coroutine holds its own share of it while it
  // sleeps.
  Job runLookup(std::shared_ptr<platform::TimerFactory> timers, int seq) {
    // Gathers a series of gestures into one request: with gestures at 0, 150 and 300 ms only the
    // last job gets past the check, at 700 ms.
    co_await platform::sleepFor(*timers, kLookupDelayMs);
    if (seq != lookupSeq_) co_return;  // a newer lookup finishes the work
    const auto [lat, lon] = point_;
    std::optional<QString> answer;
    try {
      const std::shared_ptr<data::AccountRepository> repository =
          container_.read(state::accountRepositoryProvider);
      answer = co_await repository->placeAt(lat, lon);
    } catch (...) {
      answer.reset();  // no address: the coordinates serve
    }
    // Checked again because the map may have moved during the request. A stale job leaves
    // lookingUp_ alone: it now belongs to the newer lookup or was already cleared by moveTo().
    if (seq != lookupSeq_) co_return;
    address_ = answer;
    lookingUp_ = false;
    refreshStatus();
  }

  Job locateInitial() {
    const QString text = text_.trimmed();
    if (text.size() >= kMinQuery) {
      std::optional<models::PlaceSuggestion> found;
      try {
        const std::shared_ptr<data::AccountRepository> repository =
            container_.read(state::accountRepositoryProvider);
        const std::vector<models::PlaceSuggestion> places =
            co_await repository->suggestPlaces(text);
        for (const auto& place : places) {
          // Takes the first suggestion that has both coordinates, not simply the first, since the
          // map cannot go to one without them.
          if (place.lat && place.lon) {
            found = place;
            break;
          }
        }
      } catch (...) {
        found.reset();
      }
      if (found) {
        moveTo(*found);
        co_return;
      }
    }
    // Reached when the text is too short, the request failed or no suggestion had coordinates: the
    // address of the starting point is looked up instead.
    lookup();
  }

  platform::ProviderContainer& container_;
  std::shared_ptr<platform::TimerFactory> timers_;
  QString text_;
  // Latitude first, then longitude, as setCenter() and placeAt() take them.
  std::pair<double, double> point_{kInitialLatitude, kInitialLongitude};
  // Empty when no address is known for the point; the coordinates are then shown and returned.
  std::optional<QString> address_;
  bool lookingUp_ = false;
  int lookupSeq_ = 0;
  QLineEdit* search_ = nullptr;
  MapView* map_ = nullptr;
  CentreCross* cross_ = nullptr;
  QToolButton* zoomIn_ = nullptr;
  QToolButton* zoomOut_ = nullptr;
  QPushButton* attribution_ = nullptr;
  QLabel* status_ = nullptr;
  QLabel* coords_ = nullptr;
  QPushButton* select_ = nullptr;
  // Declared last and so destroyed first, while the members its jobs use still exist.
  Jobs jobs_{this};
};

QCoro::Task<std::optional<QString>> openMapPicker(QWidget* parent, QString text) {
  platform::ProviderContainer* container = platform::containerFor(parent);
  // Without a container there is nothing to ask, and the caller gets the same empty result as
  // after a cancel.
  if (!container) co_return std::nullopt;
  auto* dialog = new MapPickerDialog(*container, std::move(text));
  ModalOptions options;
  options.owner = parent;
  options.maxWidth = 640;
  options.fillWidth = true;
  // The dialog's huge size hint always meets this limit: in a window 1000 pixels high it is at
  // most 820.
  options.maxHeightFraction = 0.82;
  // The type has to match what the select button passes to closeWith(), a QString.
  co_return co_await ModalLayer::of(parent)->openAs<QString>(dialog, options);
}

}  // namespace

QCoro::Task<std::optional<QString>> showMapPicker(QWidget* parent, QString text) {
  return openMapPicker(parent, std::move(text));
}

}  // namespace features::common
