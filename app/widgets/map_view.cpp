/*
 * Draws a Web-Mercator tile map and keeps it supplied with PNG tiles over HTTP. The latitude,
 * longitude and whole zoom level are the only stored position; world pixels are worked out from
 * them when needed. Drags, flings and zooming end in setCentrePixel, which stores the new centre,
 * schedules a repaint, runs fetch and emits positionChanged; setCenter does the same by itself.
 * fetch compares the wanted tiles with tiles_, pending_ and failed_, and each finished reply calls
 * it again, so the queue drains a few requests at a time.
 */
#include "widgets/map_view.h"

#include "core/build_config.h"
#include "core/picture_decoding.h"
#include "platform/atomic_file.h"
#include "widgets/theme.h"

#include <QDir>
#include <QMouseEvent>
#include <QNetworkAccessManager>
#include <QNetworkDiskCache>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPainter>
#include <QStandardPaths>
#include <QVariantAnimation>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

namespace widgets {

namespace {

// At this latitude asinh(tan(lat)) reaches pi, so the projected world is exactly as high as it is
// wide.
constexpr double kMaxLatitude = 85.05112878;
constexpr int kFadeMs = 100;
// Tiles kept in memory beyond those wanted now (a few screens' worth).
constexpr int kMemoryTiles = 160;

// The world's side in pixels doubles with each level: 2048 at zoom 3, where 8 tiles of 256 lie
// side by side.
double worldSize(int zoom) { return MapView::kTileSize * std::ldexp(1.0, zoom); }

}  // namespace

MapTileSource defaultMapTileSource() {
  MapTileSource source;
  source.urlTemplate = QString::fromUtf8(daybern::build::mapTileUrl);
  const QString cache = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
  // Without a cache location cacheDir stays empty, and MapView then runs with no disk cache.
  if (!cache.isEmpty()) source.cacheDir = QDir(cache).filePath(QStringLiteral("map-tiles"));
  return source;
}

const platform::Provider<MapTileSource> mapTileSourceProvider = platform::provider<MapTileSource>(
    QStringLiteral("mapTileSourceProvider"), [](platform::Ref&) { return defaultMapTileSource(); });

QByteArray mapUserAgent() {
  return QByteArray("DaybernMap/") + daybern::build::version + " (ru.daybern.app)";
}

// Up to zoom 19 a wrapped x and y stay below 2^19, so the 24-bit shifts keep the three numbers
// from overlapping before the value is hashed.
size_t qHash(const TileId& tile, size_t seed) {
  return ::qHash((static_cast<quint64>(tile.z) << 48) ^ (static_cast<quint64>(tile.x) << 24) ^
                     static_cast<quint64>(tile.y),
                 seed);
}

std::optional<QUrl> tileUrl(const QString& urlTemplate, TileId tile) {
  // The zoom is checked before it is used as a shift count, since shifting by a negative count is
  // undefined.
  if (tile.z < 0 || tile.z > MapView::kMaxZoom) return std::nullopt;
  const int n = 1 << tile.z;
  if (tile.y < 0 || tile.y >= n) return std::nullopt;
  // C++ remainders keep the sign of x, hence the second step: at zoom 3, x = -1 gives -1, then 7,
  // the easternmost column. Rows do not wrap; a y beyond the poles has no tile.
  const int x = ((tile.x % n) + n) % n;
  QString address = urlTemplate;
  address.replace(QLatin1String("{z}"), QString::number(tile.z));
  address.replace(QLatin1String("{x}"), QString::number(x));
  address.replace(QLatin1String("{y}"), QString::number(tile.y));
  QUrl url(address, QUrl::StrictMode);
  if (!url.isValid()) return std::nullopt;
  return url;
}

QPointF worldPixel(double latitude, double longitude, int zoom) {
  const double size = worldSize(zoom);
  // The clamp keeps tan finite at the poles and y within the world. Longitude is not clamped, so
  // 190 degrees lands past the right edge. Latitude 0, longitude 0 at zoom 3 is the pixel (1024,
  // 1024).
  const double lat = std::clamp(latitude, -kMaxLatitude, kMaxLatitude) * std::numbers::pi / 180.0;
  const double x = (longitude + 180.0) / 360.0 * size;
  const double y = (1.0 - std::asinh(std::tan(lat)) / std::numbers::pi) / 2.0 * size;
  return {x, y};
}

std::pair<double, double> latLonOf(QPointF pixel, int zoom) {
  const double size = worldSize(zoom);
  // Dragging past the date line leaves the world's pixel range, and fmod keeps the sign. At zoom
  // 3, x = -10 becomes 2038, which is about 178.24 degrees east.
  double x = std::fmod(pixel.x(), size);
  if (x < 0) x += size;
  const double lon = x / size * 360.0 - 180.0;
  const double y = std::clamp(pixel.y(), 0.0, size);
  const double lat =
      std::atan(std::sinh(std::numbers::pi * (1.0 - 2.0 * y / size))) * 180.0 / std::numbers::pi;
  return {lat, lon};
}

MapView::MapView(MapTileSource source, QWidget* parent)
    : QWidget(parent), source_(std::move(source)), network_(new QNetworkAccessManager(this)) {
  setObjectName(QStringLiteral("mapView"));
  setMouseTracking(false);
  setCursor(Qt::OpenHandCursor);
  // Qt does not clear the background for such a widget, so paintEvent has to cover the whole area
  // itself, which its first fillRect does.
  setAttribute(Qt::WA_OpaquePaintEvent);
  // The places the user looked at are no one else's: the cache is made
  // private like the data folder before the disk cache fills it.
  if (!source_.cacheDir.isEmpty() && platform::ensurePrivateFolder(source_.cacheDir)) {
    auto* cache = new QNetworkDiskCache(network_);
    cache->setCacheDirectory(source_.cacheDir);
    cache->setMaximumCacheSize(source_.cacheBytes);
    network_->setCache(cache);
  }
}

MapView::~MapView() {
  for (QNetworkReply* reply : std::as_const(pending_)) {
    // abort() emits finished, which would run finished() and change pending_ while this loop walks
    // it, so the connection is cut first.
    reply->disconnect(this);
    reply->abort();
    reply->deleteLater();
  }
}

void MapView::setCenter(double latitude, double longitude, std::optional<int> zoom) {
  // A running fling would overwrite the new centre with its next step.
  stopFling();
  latitude_ = std::clamp(latitude, -kMaxLatitude, kMaxLatitude);
  longitude_ = longitude;
  if (zoom) zoom_ = std::clamp(*zoom, kMinZoom, kMaxZoom);
  update();
  fetch();
  emit positionChanged(false);
}

void MapView::setZoom(int zoom) {
  const int next = std::clamp(zoom, kMinZoom, kMaxZoom);
  if (next == zoom_) return;
  zoomAbout(next, QPointF(width() / 2.0, height() / 2.0), false);
}

QPointF MapView::centrePixel() const { return worldPixel(latitude_, longitude_, zoom_); }

void MapView::setCentrePixel(QPointF pixel, bool byGesture) {
  const auto [lat, lon] = latLonOf(pixel, zoom_);
  latitude_ = lat;
  longitude_ = lon;
  update();
  fetch();
  emit positionChanged(byGesture);
}

// Keeps the map point under viewPoint in place while the level changes. With the centre at x =
// 1000 and the cursor 100 pixels to its right, the anchor is 1100; one level in, it is 2200, so
// the new centre is 2100. The anchor must be read before zoom_ changes and the centre set after,
// because both conversions use zoom_.
void MapView::zoomAbout(int zoom, QPointF viewPoint, bool byGesture) {
  const int next = std::clamp(zoom, kMinZoom, kMaxZoom);
  if (next == zoom_) return;
  const QPointF offset = viewPoint - QPointF(width() / 2.0, height() / 2.0);
  const QPointF anchor = centrePixel() + offset;
  const double scale = std::ldexp(1.0, next - zoom_);
  zoom_ = next;
  setCentrePixel(anchor * scale - offset, byGesture);
}

QList<TileId> MapView::wantedTiles() const {
  // The view and one ring around it, nearest the centre first.
  const QPointF centre = centrePixel();
  const double left = centre.x() - width() / 2.0;
  const double top = centre.y() - height() / 2.0;
  // floor, not a plain cast, because left can be negative west of the date line: -10 has to give
  // column -1, and a cast would give 0.
  const int x0 = static_cast<int>(std::floor(left / kTileSize)) - 1;
  const int x1 = static_cast<int>(std::floor((left + width()) / kTileSize)) + 1;
  const int y0 = static_cast<int>(std::floor(top / kTileSize)) - 1;
  const int y1 = static_cast<int>(std::floor((top + height()) / kTileSize)) + 1;
  const int n = 1 << zoom_;
  QList<TileId> tiles;
  for (int y = std::max(0, y0); y <= std::min(n - 1, y1); ++y) {
    for (int x = x0; x <= x1; ++x) tiles.append({zoom_, ((x % n) + n) % n, y});
  }
  // A tile's index names its left or top edge, so half a tile is taken off to measure from tile
  // middles: a centre at pixel 384 gives 1.0, exactly tile 1, which spans 256 to 512.
  const double cx = centre.x() / kTileSize - 0.5;
  const double cy = centre.y() / kTileSize - 0.5;
  std::stable_sort(tiles.begin(), tiles.end(), [&](const TileId& a, const TileId& b) {
    return std::hypot(a.x - cx, a.y - cy) < std::hypot(b.x - cx, b.y - cy);
  });
  tiles.erase(std::unique(tiles.begin(), tiles.end()), tiles.end());
  return tiles;
}

void MapView::fetch() {
  if (width() <= 0 || height() <= 0) return;
  const QList<TileId> wanted = wantedTiles();
  const QSet<TileId> wantedSet(wanted.begin(), wanted.end());
  // Requests for tiles that left the view stop.
  for (auto it = pending_.begin(); it != pending_.end();) {
    if (wantedSet.contains(it.key())) {
      ++it;
      continue;
    }
    // The entry is erased and the reply disconnected before abort(), whose finished signal would
    // otherwise re-enter fetch through finished() in the middle of this loop.
    QNetworkReply* reply = it.value();
    it = pending_.erase(it);
    reply->disconnect(this);
    reply->abort();
    reply->deleteLater();
  }
  // Memory stays bounded: tiles far from the view go first.
  if (tiles_.size() > kMemoryTiles) {
    // Once the limit is passed, every tile outside the wanted set goes at once; wanted tiles stay
    // even if they alone exceed the limit.
    for (auto it = tiles_.begin(); it != tiles_.end();) {
      it = wantedSet.contains(it.key()) ? std::next(it) : tiles_.erase(it);
    }
  }
  for (const TileId& tile : wanted) {
    // wanted is sorted nearest first, so the free slots go to the middle of the view. Tiles left
    // over wait for the next fetch, which a finished reply triggers.
    if (pending_.size() >= kMaxRequests) break;
    if (tiles_.contains(tile) || pending_.contains(tile) || failed_.contains(tile)) continue;
    request(tile);
  }
}

void MapView::request(TileId tile) {
  const std::optional<QUrl> url = tileUrl(source_.urlTemplate, tile);
  if (!url) {
    // No request is made, so no slot is taken and tileFinished is not emitted for this tile.
    failed_.insert(tile);
    return;
  }
  QNetworkRequest request(*url);
  request.setHeader(QNetworkRequest::UserAgentHeader, mapUserAgent());
  request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::PreferCache);
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                       QNetworkRequest::NoLessSafeRedirectPolicy);
  // A stalled transfer is aborted and arrives in finished() as an error, which frees its slot.
  request.setTransferTimeout(30'000);
  QNetworkReply* reply = network_->get(request);
  pending_.insert(tile, reply);
  connect(reply, &QNetworkReply::downloadProgress, this, [reply](qint64 received, qint64 total) {
    // A tile that says or turns out to be too large is not read on.
    if (received > kMaxTileBytes || total > kMaxTileBytes) reply->abort();
  });
  connect(reply, &QNetworkReply::finished, this, [this, tile, reply] { finished(tile, reply); });
}

void MapView::finished(TileId tile, QNetworkReply* reply) {
  reply->deleteLater();
  // Only the reply still registered for the tile may change the state.
  if (pending_.value(tile) != reply) return;
  pending_.remove(tile);
  const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  const QByteArray bytes = reply->error() == QNetworkReply::NoError && status == 200
                               ? reply->read(kMaxTileBytes + 1)
                               : QByteArray();
  bool used = false;
  if (!bytes.isEmpty() && bytes.size() <= kMaxTileBytes &&
      core::pictureFormatOf(bytes) == core::PictureFormat::png) {
    // The pictures' one decoder; the size is read from the header before
    // anything is decoded.
    const QSize side(kTileSize, kTileSize);
    if (core::pictureSizeOf(bytes) == side) {
      const QImage image = core::decodePicture(bytes, side);
      if (!image.isNull() && image.size() == side) {
        Tile shown{QPixmap::fromImage(image), {}};
        // The fade in paintEvent counts from this moment.
        shown.shown.start();
        tiles_.insert(tile, std::move(shown));
        used = true;
        update();
      }
    }
  }
  // Marked before fetch runs, which would otherwise ask for the same tile again straight away.
  if (!used) failed_.insert(tile);
  fetch();
  emit tileFinished();
}

void MapView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const core::ColorScheme& scheme = Theme::scheme(this);
  painter.fillRect(rect(), roleColor(scheme.surfaceContainerHighest));
  const QPointF centre = centrePixel();
  const QPointF origin = centre - QPointF(width() / 2.0, height() / 2.0);
  const int n = 1 << zoom_;
  bool fading = false;
  const int x0 = static_cast<int>(std::floor(origin.x() / kTileSize));
  const int x1 = static_cast<int>(std::floor((origin.x() + width()) / kTileSize));
  const int y0 = std::max(0, static_cast<int>(std::floor(origin.y() / kTileSize)));
  const int y1 = std::min(n - 1, static_cast<int>(std::floor((origin.y() + height()) / kTileSize)));
  for (int y = y0; y <= y1; ++y) {
    for (int x = x0; x <= x1; ++x) {
      // The lookup uses the wrapped column but drawing uses the unwrapped x, so a view wider than
      // the world shows the same tile more than once. Tiles not held leave the background visible.
      const auto it = tiles_.constFind({zoom_, ((x % n) + n) % n, y});
      if (it == tiles_.constEnd()) continue;
      const qint64 age = it->shown.elapsed();
      fading = fading || age < kFadeMs;
      // A tile 50 ms old is drawn at half opacity; from 100 ms on it is opaque.
      painter.setOpacity(std::clamp(age / double(kFadeMs), 0.0, 1.0));
      painter.drawPixmap(QPointF(x * kTileSize - origin.x(), y * kTileSize - origin.y()),
                         it->pixmap);
    }
  }
  // Queued, so the next repaint is asked for after this one ends; the chain stops when no drawn
  // tile is younger than kFadeMs.
  if (fading) QMetaObject::invokeMethod(this, qOverload<>(&QWidget::update), Qt::QueuedConnection);
}

void MapView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // A larger view wants more tiles, and a smaller one drops requests it no longer needs.
  fetch();
}

void MapView::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  stopFling();
  press_.press(*event);
  velocity_ = {};
  lastMoveTime_ = event->timestamp();
  setCursor(Qt::ClosedHandCursor);
  event->accept();
}

void MapView::mouseMoveEvent(QMouseEvent* event) {
  if (!press_.held()) return;
  press_.move(*event);
  const QPointF delta = press_.step();
  // Two events can carry the same timestamp; counting at least 1 ms avoids dividing by zero. A
  // step of 12 pixels in 8 ms gives 1.5.
  const qint64 elapsed = std::max<qint64>(1, event->timestamp() - lastMoveTime_);
  velocity_ = delta / double(elapsed);
  lastMoveTime_ = event->timestamp();
  // The map follows the pointer, so the centre moves the opposite way.
  if (!delta.isNull()) setCentrePixel(centrePixel() - delta, true);
  event->accept();
}

void MapView::mouseReleaseEvent(QMouseEvent* event) {
  if (!press_.held() || event->button() != Qt::LeftButton) return;
  // Applies the last stretch of the drag. It has to come before the release is recorded, because
  // mouseMoveEvent does nothing unless the press is held.
  mouseMoveEvent(event);
  press_.release(*event);
  setCursor(Qt::OpenHandCursor);
  // A quick release carries the map on, slowing down.
  const double speed = std::hypot(velocity_.x(), velocity_.y());
  if (speed > 0.5 && event->timestamp() - lastMoveTime_ < 50) {
    // At 2 pixels per millisecond the map travels 500 pixels. Each step is computed from the fixed
    // start, so skipped animation frames do not change where it ends.
    const QPointF travel = velocity_ * 250.0;
    const QPointF start = centrePixel();
    fling_ = new QVariantAnimation(this);
    fling_->setStartValue(0.0);
    fling_->setEndValue(1.0);
    fling_->setDuration(500);
    fling_->setEasingCurve(QEasingCurve::OutCubic);
    connect(fling_, &QVariantAnimation::valueChanged, this,
            [this, start, travel](const QVariant& v) {
              setCentrePixel(start - travel * v.toDouble(), true);
            });
    fling_->start(QAbstractAnimation::DeleteWhenStopped);
  }
  event->accept();
}

void MapView::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  zoomAbout(zoom_ + 1, event->position(), true);
  event->accept();
}

void MapView::wheelEvent(QWheelEvent* event) {
  // Fine wheels and touchpads send parts of a notch: they add up to one.
  wheelRest_ += event->angleDelta().y();
  // Division truncates towards zero, so both directions work alike: two deltas of 90 make 180, one
  // step with 60 left, and -150 makes one step back with -30 left. A single event changes the zoom
  // by one level at most.
  const int steps = wheelRest_ / 120;
  wheelRest_ -= steps * 120;
  if (steps != 0) zoomAbout(zoom_ + (steps > 0 ? 1 : -1), event->position(), true);
  event->accept();
}

void MapView::stopFling() {
  if (fling_) {
    // Disconnected first so that no further value moves the map. The animation deletes itself once
    // stopped, and the QPointer then becomes null.
    fling_->disconnect(this);
    fling_->stop();
  }
}

}  // namespace widgets
