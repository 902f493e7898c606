#pragma once
// A slippy map of our own: 256-pixel Web-Mercator PNG tiles from an address
// template, drawn around a centre point at whole zoom levels 3 to 19, never
// rotated. Drag and fling move it, the mouse wheel zooms about the cursor, a
// double click zooms in there. Every move is reported with whether a gesture
// made it.
//
// Tiles are fetched with the map's User-Agent through a bounded disk cache
// that honours the server's cache headers; at most two requests run at once,
// requests for tiles that left the view are aborted, and nothing beyond the
// view and one ring of tiles around it is fetched. A reply is used only when
// it is a PNG of at most 512 KB that decodes to 256 × 256.

#include "platform/providers.h"
#include "widgets/press_tracker.h"

#include <QElapsedTimer>
#include <QHash>
#include <QPixmap>
#include <QPointF>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QUrl>
#include <QWidget>

#include <optional>

class QNetworkAccessManager;
class QNetworkReply;
class QVariantAnimation;

namespace widgets {

struct MapTileSource {
  QString urlTemplate;  // "{z}", "{x}" and "{y}" are filled in
  QString cacheDir;     // the disk cache's folder; empty: no disk cache
  qint64 cacheBytes = 64LL * 1024 * 1024;
  bool operator==(const MapTileSource&) const = default;
};
// The build's tile server with a cache in the user's cache folder.
MapTileSource defaultMapTileSource();
// What maps draw from; tests point it at a loopback server.
extern const platform::Provider<MapTileSource> mapTileSourceProvider;

// "DaybernMap/<version> (ru.daybern.app)".
QByteArray mapUserAgent();

struct TileId {
  int z = 0;
  int x = 0;
  int y = 0;
  bool operator==(const TileId&) const = default;
};
size_t qHash(const TileId& tile, size_t seed = 0);

// The tile's address: x wrapped into 0..2^z−1; nothing when z is outside
// 0..19 or y outside 0..2^z−1.
std::optional<QUrl> tileUrl(const QString& urlTemplate, TileId tile);

// Web-Mercator world pixels at a zoom (256 × 2^zoom wide).
QPointF worldPixel(double latitude, double longitude, int zoom);
// Latitude and longitude of a world pixel (x wrapped).
std::pair<double, double> latLonOf(QPointF pixel, int zoom);

class MapView final : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kMinZoom = 3;
  static constexpr int kMaxZoom = 19;
  static constexpr int kTileSize = 256;
  static constexpr qint64 kMaxTileBytes = 512 * 1024;
  static constexpr int kMaxRequests = 2;

  explicit MapView(MapTileSource source, QWidget* parent = nullptr);
  ~MapView() override;

  double latitude() const { return latitude_; }
  double longitude() const { return longitude_; }
  int zoom() const { return zoom_; }
  // Moves made by the program: reported as not by a gesture.
  void setCenter(double latitude, double longitude, std::optional<int> zoom = std::nullopt);
  // Clamped to 3..19; the centre stays.
  void setZoom(int zoom);

  // What the map holds: tiles drawn, requests running.
  bool hasTile(TileId tile) const { return tiles_.contains(tile); }
  int tileCount() const { return static_cast<int>(tiles_.size()); }
  int requestsInFlight() const { return static_cast<int>(pending_.size()); }

  QSize sizeHint() const override { return {640, 480}; }

 signals:
  void positionChanged(bool byGesture);
  // After each tile reply, used or not.
  void tileFinished();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;

 private:
  struct Tile {
    QPixmap pixmap;
    QElapsedTimer shown;
  };
  QPointF centrePixel() const;
  void setCentrePixel(QPointF pixel, bool byGesture);
  void zoomAbout(int zoom, QPointF viewPoint, bool byGesture);
  QList<TileId> wantedTiles() const;
  void fetch();
  void request(TileId tile);
  void finished(TileId tile, QNetworkReply* reply);
  void stopFling();

  MapTileSource source_;
  QNetworkAccessManager* network_;
  double latitude_ = 55.7558;
  double longitude_ = 37.6173;
  int zoom_ = 11;
  int wheelRest_ = 0;  // of the wheel's eighths of a degree, less than a notch
  QHash<TileId, Tile> tiles_;
  QHash<TileId, QNetworkReply*> pending_;
  QSet<TileId> failed_;
  PressTracker press_;
  QPointF velocity_;  // pixels per millisecond of the drag's last move
  qint64 lastMoveTime_ = 0;
  QPointer<QVariantAnimation> fling_;
};

}  // namespace widgets
