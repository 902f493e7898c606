/*
 * Turns an area's chosen style into pixels and keeps the result. A Backdrop takes its style and
 * picture through setAppearance, paints background and veil into a pixmap on the first paint that
 * needs it, and copies the exposed part from there on later paints. A change of style, size or
 * theme empties the pixmap. Previews share paintBackground but paint directly, without a veil, and
 * pictures for both come from one process-wide cache of decoded images.
 */
#include "widgets/backdrop.h"

#include "core/picture_decoding.h"
#include "platform/provider_binding.h"
#include "state/appearance_notifier.h"
#include "widgets/metrics.h"
#include "widgets/theme.h"

#include <QLinearGradient>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <list>
#include <utility>

namespace widgets {

namespace {

// Keeps the low 32 bits, so a colour stored as a negative number still reads: -1 becomes
// 0xFFFFFFFF.
QRgb argbOf(qint64 value) { return static_cast<QRgb>(static_cast<quint64>(value) & 0xFFFFFFFFu); }

// Undoes the sRGB curve for one 0..255 channel, with a straight part near black: 0 gives 0 and 255
// gives 1.
double channel(int value) {
  const double c = value / 255.0;
  return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

// A few decoded pictures, newest first; an entry keeps its bytes, so the
// shared data it is keyed by stays alive and unique.
struct DecodedEntry {
  QByteArray bytes;
  QImage image;
};
// Used without a lock, so it must be reached from one thread.
std::list<DecodedEntry>& decodedCache() {
  static std::list<DecodedEntry> cache;
  return cache;
}
constexpr std::size_t kDecodedCacheSize = 8;

}  // namespace

double relativeLuminance(QRgb argb) {
  // The weights add up to 1, so white gives 1 and black 0.
  return 0.2126 * channel(qRed(argb)) + 0.7152 * channel(qGreen(argb)) +
         0.0722 * channel(qBlue(argb));
}

double effectiveVeil(const state::BackgroundStyle& style, core::Brightness brightness) {
  double veil = style.veil;
  if (brightness == core::Brightness::dark) {
    // Stays at -1 for a picture, whose brightness is not measured, so the test below leaves its
    // veil alone. A white to black gradient averages 0.5, and in a dark theme its veil of 0.2
    // rises to 0.75.
    double luminance = -1;
    if (style.kind == state::BackgroundKind::color) {
      luminance = relativeLuminance(argbOf(style.color1));
    } else if (style.kind == state::BackgroundKind::gradient) {
      luminance =
          (relativeLuminance(argbOf(style.color1)) + relativeLuminance(argbOf(style.color2))) / 2;
    }
    if (luminance > 0.4) veil = std::max(veil, 0.75);
  }
  return state::clampedVeil(veil);
}

QImage decodedPicture(const QByteArray& bytes) {
  if (bytes.isEmpty()) return {};
  auto& cache = decodedCache();
  for (auto it = cache.begin(); it != cache.end(); ++it) {
    // Address and length are compared, not contents: equal bytes in another buffer are decoded
    // again.
    if (it->bytes.constData() == bytes.constData() && it->bytes.size() == bytes.size()) {
      cache.splice(cache.begin(), cache, it);
      return cache.front().image;
    }
  }
  // The one decoder of outside pictures: a picture may have come from the
  // server, so only the formats that cannot name other files, within bounds.
  QImage image = core::decodePicture(bytes, core::kLargestPicture);
  // A failed decode is stored too, as a null image, so a broken picture is not tried again on the
  // next paint.
  cache.push_front({bytes, image});
  if (cache.size() > kDecodedCacheSize) cache.pop_back();
  return image;
}

void paintBackground(QPainter& painter, const QRectF& rect, const state::BackgroundStyle& style,
                     const QByteArray& picture, const core::ColorScheme& scheme) {
  switch (style.kind) {
    case state::BackgroundKind::none:
      painter.fillRect(rect, QColor::fromRgba(scheme.surface));
      return;
    case state::BackgroundKind::color:
      painter.fillRect(rect, QColor::fromRgba(argbOf(style.color1)));
      return;
    case state::BackgroundKind::gradient: {
      QLinearGradient gradient(rect.topLeft(), rect.bottomRight());
      gradient.setColorAt(0, QColor::fromRgba(argbOf(style.color1)));
      gradient.setColorAt(1, QColor::fromRgba(argbOf(style.color2)));
      painter.fillRect(rect, gradient);
      return;
    }
    case state::BackgroundKind::image:
      break;
  }
  const QImage image = decodedPicture(picture);
  if (image.isNull()) {
    // A scheme that leaves this role at 0 falls back to the surface colour.
    const QRgb placeholder =
        scheme.surfaceContainerHighest ? scheme.surfaceContainerHighest : scheme.surface;
    painter.fillRect(rect, QColor::fromRgba(placeholder));
    return;
  }
  // Cover: scaled so both sides fill the box, centred, the overflow cut off.
  const double scale = std::max(rect.width() / image.width(), rect.height() / image.height());
  // The part of the picture that shows, in its own pixels. For 400x200 in a 100x100 box the scale
  // is 0.5, so 200x200 is taken, starting at x 100.
  const QSizeF shown(rect.width() / scale, rect.height() / scale);
  const QRectF source((image.width() - shown.width()) / 2, (image.height() - shown.height()) / 2,
                      shown.width(), shown.height());
  painter.save();
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.drawImage(rect, image, source);
  painter.restore();
}

BackgroundPreview::BackgroundPreview(QWidget* parent) : QWidget(parent) {}

BackgroundPreview::BackgroundPreview(const state::BackgroundStyle& style, const QByteArray& picture,
                                     QWidget* parent)
    : QWidget(parent), style_(style), picture_(picture) {}

void BackgroundPreview::setBackground(const state::BackgroundStyle& style,
                                      const QByteArray& picture) {
  style_ = style;
  picture_ = picture;
  update();
}

void BackgroundPreview::paintEvent(QPaintEvent*) {
  const core::ColorScheme& scheme = Theme::scheme(this);
  const double unit = Metrics::of(this).uiScale();
  const double stroke = std::max(1.0, unit);
  // The pen is centred on the path, so the box is inset by half its width to keep the outline
  // within the widget.
  const QRectF box = QRectF(rect()).adjusted(stroke / 2, stroke / 2, -stroke / 2, -stroke / 2);
  const double radius = 8.0 * unit;
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath shape;
  shape.addRoundedRect(box, radius, radius);
  painter.save();
  painter.setClipPath(shape);
  paintBackground(painter, box, style_, picture_, scheme);
  // Lifts the clip before the outline, whose outer half would otherwise be cut away.
  painter.restore();
  painter.setPen(QPen(QColor::fromRgba(scheme.outline), stroke));
  painter.setBrush(Qt::NoBrush);
  painter.drawPath(shape);
}

Backdrop::Backdrop(QString area, QWidget* child, platform::ProviderContainer& container,
                   QWidget* parent)
    : QWidget(parent), area_(std::move(area)) {
  init(child);
  platform::bind(this, container, state::appearanceProvider,
                 [this](const state::Appearance& appearance) { setAppearance(appearance); });
}

Backdrop::Backdrop(QString area, QWidget* child, const state::Appearance& appearance,
                   QWidget* parent)
    : QWidget(parent), area_(std::move(area)) {
  init(child);
  setAppearance(appearance);
}

void Backdrop::init(QWidget* child) {
  setChild(child);
  // A change of theme (brightness, accent) repaints with the new scheme.
  if (Theme* theme = Theme::current()) {
    connect(theme, &Theme::changed, this, [this] {
      // The old scheme's surface and veil are baked into the pixmap, so a repaint alone would show
      // stale colours.
      cache_ = QPixmap();
      update();
    });
  }
}

void Backdrop::setChild(QWidget* child) {
  // Without this check, setting the current child again would delete it and then use it.
  if (child_ == child) return;
  delete child_;
  child_ = child;
  if (child_) {
    // A child made under the backdrop stays where it is: moving a built tree
    // restyles every widget in it.
    if (child_->parentWidget() != this) child_->setParent(this);
    child_->setGeometry(rect());
    // Qt hides a widget when its parent changes, so it has to be shown again.
    child_->show();
  }
}

void Backdrop::setAppearance(const state::Appearance& appearance) {
  state::BackgroundStyle style = appearance.background(area_);
  QByteArray picture = appearance.imageFor(area_);
  const bool any = appearance.hasAnyBackground();
  // The picture is compared by shared buffer, as in the decoded cache. Returning here keeps the
  // pixmap when another area changed.
  if (style == style_ && picture.constData() == picture_.constData() &&
      picture.size() == picture_.size() && any == hasAnyBackground_) {
    return;
  }
  style_ = style;
  picture_ = std::move(picture);
  hasAnyBackground_ = any;
  cache_ = QPixmap();
  update();
}

bool Backdrop::paintsBackground() const {
  if (style_.kind != state::BackgroundKind::none) return true;
  return area_ == QLatin1String("app") && hasAnyBackground_;
}

QSize Backdrop::sizeHint() const { return child_ ? child_->sizeHint() : QWidget::sizeHint(); }

void Backdrop::resizeEvent(QResizeEvent*) {
  if (child_) child_->setGeometry(rect());
  cache_ = QPixmap();
}

void Backdrop::paintEvent(QPaintEvent* event) {
  if (!paintsBackground()) return;
  const core::ColorScheme& scheme = Theme::scheme(this);
  // Measured in device pixels, so a move to a screen with another ratio repaints too: 200x100 at
  // 1.5 needs 300x150.
  if (cache_.isNull() || cache_.size() != size() * devicePixelRatioF()) {
    QPixmap pixmap(size() * devicePixelRatioF());
    pixmap.setDevicePixelRatio(devicePixelRatioF());
    pixmap.fill(Qt::transparent);
    {
      QPainter painter(&pixmap);
      const QRectF box(QPointF(0, 0), QSizeF(size()));
      if (style_.kind == state::BackgroundKind::none) {
        // "app" under another area's background: the plain surface.
        painter.fillRect(box, QColor::fromRgba(scheme.surface));
      } else {
        paintBackground(painter, box, style_, picture_, scheme);
        const double veil = effectiveVeil(style_, scheme.brightness);
        if (veil > 0) painter.fillRect(box, roleColor(scheme.surface, veil));
      }
    }
    cache_ = pixmap;
  }
  QPainter painter(this);
  // The target is in logical pixels and the source in the pixmap's own: at ratio 2, an exposed
  // corner at 10,20 reads from 20,40.
  painter.drawPixmap(event->rect(), cache_,
                     QRectF(QPointF(event->rect().topLeft()) * devicePixelRatioF(),
                            QSizeF(event->rect().size()) * devicePixelRatioF()));
}

}  // namespace widgets
