// The tile map against a loopback tile server, and the map dialog in virtual
// time against a fake repository that records its lookups.

#include "widgets/map_view.h"
#include "../data/run_task.h"
#include "data/demo_seed.h"
#include "fake_repository.h"
#include "features/common/place_field.h"
#include "kit_harness.h"
#include "tile_server.h"
#include "widgets/modal_layer.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <sys/stat.h>

using namespace widgets;
using namespace features::common;
using widgets::testing::KitHarness;
using widgets::testing::TileServer;

namespace {

// Waits until the map has nothing left to fetch.
bool settle(MapView& map) {
  // Events are processed inside the condition, because replies and the requests that follow them
  // are driven by the event loop. A count of zero may be a mere gap between two batches, hence the
  // 50 extra rounds, which wait again if new requests appear. The result is false once a wait
  // gives up.
  bool ok = testing_support::pumpUntil([&] {
    QApplication::processEvents();
    return map.requestsInFlight() == 0;
  });
  // One more round: a finished reply starts the next requests.
  for (int i = 0; i < 50 && ok; ++i) {
    QApplication::processEvents();
    if (map.requestsInFlight() > 0)
      ok = testing_support::pumpUntil([&] { return map.requestsInFlight() == 0; });
  }
  return ok;
}

// Holds the server and the cache folder that a map works with. Declare it before the map, so that
// the map is destroyed first and both are still there while it lives.
struct MapFixture {
  TileServer server;
  QTemporaryDir cache;
  MapTileSource source() const { return {server.urlTemplate(), cache.path(), 8 * 1024 * 1024}; }
};

}  // namespace

TEST(MapViewTest, TileAddressesWrapXAndRefuseYOutsideTheWorld) {
  const QString t = QStringLiteral("https://tiles.example/{z}/{x}/{y}.png");
  EXPECT_EQ(tileUrl(t, {11, 1238, 640})->toString(), "https://tiles.example/11/1238/640.png");
  // Zoom 3 has 2^3 = 8 columns, 0 to 7, and the world repeats sideways: column -1 is 7 and column
  // 9 is 1. Rows do not repeat, so 8 and -1 have no address, and neither has zoom 20, one past the
  // deepest level.
  EXPECT_EQ(tileUrl(t, {3, -1, 2})->toString(), "https://tiles.example/3/7/2.png");
  EXPECT_EQ(tileUrl(t, {3, 9, 2})->toString(), "https://tiles.example/3/1/2.png");
  EXPECT_FALSE(tileUrl(t, {3, 0, 8}));
  EXPECT_FALSE(tileUrl(t, {3, 0, -1}));
  EXPECT_FALSE(tileUrl(t, {20, 0, 0}));
  // World pixels count 256 to a tile, so dividing by 256 and dropping the fraction gives the tile:
  // 1238, 640 at zoom 11. The other tests look for this same tile around Moscow.
  const QPointF moscow = worldPixel(55.7558, 37.6173, 11);
  EXPECT_EQ(static_cast<int>(moscow.x() / 256), 1238);
  EXPECT_EQ(static_cast<int>(moscow.y() / 256), 640);
  const auto [lat, lon] = latLonOf(moscow, 11);
  EXPECT_NEAR(lat, 55.7558, 1e-9);
  EXPECT_NEAR(lon, 37.6173, 1e-9);
}

TEST(MapViewTest, LoadsMoscowFromTheServerWithItsUserAgentThenFromTheDiskCache) {
  MapFixture f;
  {
    // The inner block destroys this map before the second is made, so the second can share nothing
    // with it but the server and the folder on disk.
    MapView map(f.source());
    map.resize(640, 480);
    map.show();
    map.setCenter(55.7558, 37.6173, 11);
    // Setting the centre asks for many tiles at once, yet no more than kMaxRequests may be under
    // way; the others start as replies come in.
    EXPECT_LE(map.requestsInFlight(), MapView::kMaxRequests);
    ASSERT_TRUE(settle(map));
    EXPECT_TRUE(map.hasTile({11, 1238, 640}));
    EXPECT_TRUE(f.server.requested("/11/1238/640.png"));
    // The view (3 × 2 tiles or so) and one ring: nothing further.
    EXPECT_GE(f.server.requests().size(), 12);
    EXPECT_LE(f.server.requests().size(), 30);
    for (const auto& r : f.server.requests()) {
      EXPECT_EQ(r.userAgent, mapUserAgent()) << r.path.toStdString();
    }
  }
  EXPECT_TRUE(mapUserAgent().startsWith("DaybernMap/"));
  EXPECT_TRUE(mapUserAgent().endsWith(" (ru.daybern.app)"));
  // The count is taken before the second map opens. If it is the same after that map has its tile,
  // the tile came from the disk.
  const qsizetype asked = f.server.requests().size();
  MapView again(f.source());
  again.resize(640, 480);
  again.show();
  again.setCenter(55.7558, 37.6173, 11);
  ASSERT_TRUE(settle(again));
  EXPECT_TRUE(again.hasTile({11, 1238, 640}));
  EXPECT_EQ(f.server.requests().size(), asked);
}

TEST(MapViewTest, IgnoresRepliesThatAreNoTile) {
  MapFixture f;
  // Three neighbours in one row fail in different ways: too many bytes, not a PNG, and a PNG of
  // the wrong size. Each reply must still count as finished, or settle would never see zero
  // requests.
  f.server.setBad("/11/1238/640.png", TileServer::Bad::oversized);
  f.server.setBad("/11/1239/640.png", TileServer::Bad::notPng);
  f.server.setBad("/11/1237/640.png", TileServer::Bad::wrongSize);
  MapView map(f.source());
  map.resize(640, 480);
  map.show();
  map.setCenter(55.7558, 37.6173, 11);
  ASSERT_TRUE(settle(map));
  EXPECT_FALSE(map.hasTile({11, 1238, 640}));
  EXPECT_FALSE(map.hasTile({11, 1239, 640}));
  EXPECT_FALSE(map.hasTile({11, 1237, 640}));
  // A good tile from the row above shows that the bad replies did not stop the rest from loading.
  EXPECT_TRUE(map.hasTile({11, 1238, 639}));
}

TEST(MapViewTest, TheTileCacheIsTheUsersAloneWhateverTheUmask) {
  // A fresh cache under missing folders, and one an earlier version left open.
  TileServer server;
  QTemporaryDir root;
  const QString fresh = root.filePath(QStringLiteral("cache/daybern/map-tiles"));
  const QString earlier = root.filePath(QStringLiteral("map-tiles"));
  ASSERT_TRUE(QDir().mkpath(earlier));
  // The mode is set outright with chmod, so the folder really is open to others before the map
  // sees it.
  ASSERT_EQ(::chmod(QFile::encodeName(earlier).constData(), 0755), 0);
  // Puts the old mask back when the test ends, even when an ASSERT returns early; the mask belongs
  // to the whole process and would otherwise leak into other tests. umask returns the previous
  // mask, which is what initialises old. With 022 a plain mkdir gives 0777 & ~022 = 0755, so a
  // folder at 0700 must have been restricted on purpose.
  struct UmaskScope {
    mode_t old;
    ~UmaskScope() { ::umask(old); }
  } usual{::umask(022)};
  for (const QString& folder : {fresh, earlier}) {
    SCOPED_TRACE(folder.toStdString());
    MapView map({server.urlTemplate(), folder, 8 * 1024 * 1024});
    map.resize(320, 240);
    map.show();
    map.setCenter(55.7558, 37.6173, 11);
    ASSERT_TRUE(settle(map));
    ASSERT_TRUE(map.hasTile({11, 1238, 640}));
    // Climbs from the cache folder to just below the root, whose own path lacks the trailing slash
    // and ends the loop. For the fresh cache that covers map-tiles, daybern and cache; for the
    // earlier one, map-tiles alone.
    for (QString at = folder; at.startsWith(root.path() + QLatin1Char('/'));
         at = QFileInfo(at).path()) {
      struct stat info {};
      ASSERT_EQ(::stat(QFile::encodeName(at).constData(), &info), 0) << at.toStdString();
      // The mask drops the file type bits, leaving the permissions to compare.
      EXPECT_EQ(info.st_mode & 0777, 0700u) << at.toStdString();
    }
  }
}

TEST(MapViewTest, GesturesAreReportedAsSuchAndZoomStaysInItsRange) {
  MapFixture f;
  MapView map(f.source());
  map.resize(400, 300);
  map.show();
  std::vector<bool> reports;
  QObject::connect(&map, &MapView::positionChanged,
                   [&](bool byGesture) { reports.push_back(byGesture); });
  // Values beyond either end are clamped to the limit, not refused.
  map.setZoom(30);
  EXPECT_EQ(map.zoom(), MapView::kMaxZoom);
  map.setZoom(-4);
  EXPECT_EQ(map.zoom(), MapView::kMinZoom);
  map.setZoom(11);
  ASSERT_FALSE(reports.empty());
  // A zoom set by the program is reported with false; the wheel below must report true. The picker
  // relies on this difference to decide when to look up an address.
  EXPECT_FALSE(reports.back());
  // The point lies off the centre of the 400 by 300 map, so zooming about the centre instead of
  // the cursor would show up below. The angle delta of 120 is one full wheel notch.
  const QPointF at(100, 80);
  QWheelEvent wheel(at, map.mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                    Qt::NoScrollPhase, false);
  // The world pixel under the cursor is the centre's plus the cursor's distance from the middle of
  // the view, here (-100, -70).
  const QPointF before = worldPixel(map.latitude(), map.longitude(), 11) + at -
                         QPointF(map.width() / 2.0, map.height() / 2.0);
  QApplication::sendEvent(&map, &wheel);
  EXPECT_EQ(map.zoom(), 12);
  EXPECT_TRUE(reports.back());
  // The point under the cursor stays under it.
  const QPointF after = worldPixel(map.latitude(), map.longitude(), 12) + at -
                        QPointF(map.width() / 2.0, map.height() / 2.0);
  // One zoom level doubles the world's pixels, so the same place has twice the coordinates. For it
  // to stay under the cursor the map must shift its centre while zooming.
  EXPECT_NEAR(after.x(), before.x() * 2, 1e-6);
  EXPECT_NEAR(after.y(), before.y() * 2, 1e-6);

  // A fine wheel or a touchpad sends parts of a notch: eight of 15 make one
  // step in, three of -40 one step out, and a part alone makes none.
  const auto turn = [&](int delta) {
    QWheelEvent part(at, map.mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton,
                     Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&map, &part);
  };
  // Seven parts add up to 105, short of the 120 of a notch; the eighth completes it and zooms from
  // 12 to 13.
  for (int i = 0; i < 7; ++i) turn(15);
  EXPECT_EQ(map.zoom(), 12);
  turn(15);
  EXPECT_EQ(map.zoom(), 13);
  // The eight parts came to exactly 120, so nothing is left over to delay the way back: -80 does
  // nothing yet, and -120 steps out.
  turn(-40);
  turn(-40);
  EXPECT_EQ(map.zoom(), 13);
  turn(-40);
  EXPECT_EQ(map.zoom(), 12);
  // Lets the fetches started by all this zooming end before the map goes. The result does not
  // matter here.
  settle(map);
}

// ---- the map dialog ----

namespace {

// Opens the real picker over the harness, with the loopback tiles, a recording opener and a fake
// repository in place of the outside world. The order of members matters: tiles comes before h, so
// the server outlives the window whose map fetches from it.
struct Dialog {
  MapFixture tiles;
  std::unique_ptr<KitHarness> h;
  std::shared_ptr<state::testing::FakeRepository> repository;
  std::shared_ptr<platform::RecordingUrlOpener> opener =
      std::make_shared<platform::RecordingUrlOpener>();
  std::shared_ptr<testing_support::Outcome<std::optional<QString>>> outcome;
  Route* route = nullptr;

  explicit Dialog(QString text = {}) {
    h = std::make_unique<KitHarness>(
        QSize(800, 700),
        std::vector<platform::Override>{mapTileSourceProvider.overrideWithValue(tiles.source()),
                                        state::urlOpenerProvider.overrideWithValue(
                                            std::shared_ptr<platform::UrlOpener>(opener))});
    // The repository runs on the harness's timers, so it needs h first, and it must be in place
    // before the picker starts, as the picker asks it for addresses. Its answers then arrive as
    // h->advance moves the virtual time.
    repository = std::make_shared<state::testing::FakeRepository>(data::demoUserId, *h->timers);
    h->custom = repository;
    outcome = testing_support::start(showMapPicker(h->window.get(), std::move(text)));
    route = ModalLayer::of(h->window.get())->top();
  }
  ~Dialog() {
    // A test that did not choose a place leaves the picker open. Escape closes it, and the wait
    // below lets its coroutine finish while the window still exists.
    if (route && !outcome->done) QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    testing_support::pumpUntil([this] { return outcome->done; });
  }
  template <typename T>
  T* find(const char* name) const {
    // Looks the widget up by object name and type within the picker's route. An unknown name gives
    // null, so the names used by the tests must follow the dialog's.
    return route->findChild<T*>(QString::fromLatin1(name));
  }
  QString status() const { return find<QLabel>("mapStatus")->text(); }
  bool canSelect() const { return find<QPushButton>("selectButton")->isEnabled(); }
  MapView* map() const { return route->findChild<MapView*>(); }
};

// Drags out by the given distance, halfway back and then to the start. The first jump is long
// enough to count as a drag, while the net shift is zero, so the centre ends where it began and
// tests can expect the same coordinates.
void dragBy(MapView* map, QPoint by) {
  const QPoint start(map->width() / 2, map->height() / 2);
  QTest::mousePress(map, Qt::LeftButton, {}, start);
  for (QPoint to : {start + by, start + by / 2, start}) {
    // The move is built by hand to carry the left button as held: a move has no button of its own,
    // hence NoButton before LeftButton.
    QMouseEvent move(QEvent::MouseMove, QPointF(to), map->mapToGlobal(QPointF(to)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(map, &move);
  }
  QTest::mouseRelease(map, Qt::LeftButton, {}, start);
}

}  // namespace

TEST(MapPickerTest, ZoomButtonsStopAtTheLimitsAndKeepTheCentre) {
  Dialog d;
  ASSERT_NE(d.route, nullptr);
  MapView* map = d.map();
  EXPECT_EQ(map->zoom(), 11);
  // Twenty clicks are more than either way needs: 8 from 11 down to 3, then 16 up to 19. The
  // surplus shows that the zoom stops there.
  for (int i = 0; i < 20; ++i)
    QTest::mouseClick(d.find<QToolButton>("zoomOutButton"), Qt::LeftButton);
  EXPECT_EQ(map->zoom(), 3);
  for (int i = 0; i < 20; ++i)
    QTest::mouseClick(d.find<QToolButton>("zoomInButton"), Qt::LeftButton);
  EXPECT_EQ(map->zoom(), 19);
  EXPECT_NEAR(map->latitude(), 55.7558, 1e-9);
  EXPECT_NEAR(map->longitude(), 37.6173, 1e-9);
  // Program moves start no lookup: only the opening one ran.
  d.h->advance(1000);
  // The 1000 ms are well past the 400 ms delay of a lookup, so one started by the buttons would
  // have been counted.
  EXPECT_EQ(d.repository->reverseQueries.size(), 1u);
}

TEST(MapPickerTest, ShowsTilesFromTheServer) {
  Dialog d;
  ASSERT_TRUE(settle(*d.map()));
  EXPECT_TRUE(d.map()->hasTile({11, 1238, 640}));
  EXPECT_TRUE(d.tiles.server.requested("/11/1238/640.png"));
}

TEST(MapPickerTest, AfterADragSelectWaitsForTheLastLookup) {
  Dialog d;
  // Opening with no text looks up the initial point after 400 ms.
  EXPECT_EQ(d.status(), "Ищу адрес…");
  EXPECT_FALSE(d.canSelect());
  d.h->advance(399);
  EXPECT_TRUE(d.repository->reverseQueries.empty());
  // The first millisecond completes the 400 and sends the lookup; the other 100 are the time the
  // fake takes to answer. No address is set, so the coordinates serve as the answer.
  d.h->advance(1 + 100);
  ASSERT_EQ(d.repository->reverseQueries.size(), 1u);
  EXPECT_EQ(d.status(), "Адреса рядом нет, сохраню координаты");
  EXPECT_EQ(d.find<QLabel>("mapCoords")->text(), "55.75580, 37.61730");
  EXPECT_TRUE(d.canSelect());

  // A gesture must disable the button at once, before the new lookup is even sent; otherwise the
  // user could accept the address of the former centre.
  dragBy(d.map(), QPoint(120, 60));
  EXPECT_FALSE(d.canSelect());
  EXPECT_EQ(d.status(), "Ищу адрес…");
  d.h->advance(400);
  EXPECT_FALSE(d.canSelect());  // asked, not answered
  EXPECT_EQ(d.repository->reverseQueries.size(), 2u);
  d.h->advance(100);
  EXPECT_TRUE(d.canSelect());
  QTest::mouseClick(d.find<QPushButton>("selectButton"), Qt::LeftButton);
  ASSERT_TRUE(testing_support::pumpUntil([&] { return d.outcome->done; }));
  ASSERT_TRUE(d.outcome->value);
  // The outer optional tells that the picker returned, the inner one that a place was chosen. With
  // no address the text is the coordinates to five decimals, unchanged because the drag came back
  // to its start.
  EXPECT_EQ(*d.outcome->value, std::optional<QString>("55.75580, 37.61730"));
}

TEST(MapPickerTest, AnAddressFoundThereIsTheAnswer) {
  Dialog d;
  // The answer may be set after the picker has opened, because the lookup waits for virtual time,
  // which has not moved yet. The 500 ms cover the 400 of the delay and the 100 of the reply.
  d.repository->reverseAnswer = QStringLiteral("г Москва, Красная пл, д 1");
  d.h->advance(500);
  EXPECT_EQ(d.status(), "г Москва, Красная пл, д 1");
  QTest::mouseClick(d.find<QPushButton>("selectButton"), Qt::LeftButton);
  ASSERT_TRUE(testing_support::pumpUntil([&] { return d.outcome->done; }));
  EXPECT_EQ(*d.outcome->value, std::optional<QString>("г Москва, Красная пл, д 1"));
}

TEST(MapPickerTest, ALongAddressTakesTwoLinesEndingInAnEllipsis) {
  Dialog d;
  QString address = QStringLiteral("Московская область, городской округ Красногорск");
  for (int i = 0; i < 6; ++i) address += QStringLiteral(", посёлок Отрадное, улица Пятницкая");
  d.repository->reverseAnswer = address;
  d.h->advance(500);
  auto* status = d.find<QLabel>("mapStatus");
  const QStringList lines = status->text().split(QChar(u'\n'));
  ASSERT_EQ(lines.size(), 2);
  EXPECT_TRUE(lines.back().endsWith(QChar(0x2026))) << lines.back().toStdString();
  for (const QString& line : lines) {
    // Each line has to fit the label by its own font, so the break and the ellipsis depend on
    // measured width and not on a number of characters.
    EXPECT_LE(status->fontMetrics().horizontalAdvance(line), status->contentsRect().width());
  }
  // Shortening is for display alone: a screen reader gets the full address, and so does the caller
  // of the picker.
  EXPECT_EQ(status->accessibleName(), address);
  QTest::mouseClick(d.find<QPushButton>("selectButton"), Qt::LeftButton);
  ASSERT_TRUE(testing_support::pumpUntil([&] { return d.outcome->done; }));
  EXPECT_EQ(*d.outcome->value, std::optional<QString>(address));
}

TEST(MapPickerTest, OpensOnTheFirstSuggestionWithCoordinates) {
  Dialog d(QStringLiteral("Тверская 7"));
  // The first suggestion has no latitude and must be passed over, though it has a longitude. The
  // second is complete, and the map opens on it at zoom 16, closer than the 11 used without a
  // text.
  d.repository->placeAnswer = {{QStringLiteral("Тверская 7, без точки"), std::nullopt, 37.6},
                               {QStringLiteral("г Москва, ул Тверская 7"), 55.7614, 37.6092}};
  d.h->advance(100);
  ASSERT_EQ(d.repository->placeQueries, std::vector<QString>({"Тверская 7"}));
  EXPECT_EQ(d.status(), "г Москва, ул Тверская 7");
  EXPECT_EQ(d.map()->zoom(), 16);
  EXPECT_EQ(d.find<QLabel>("mapCoords")->text(), "55.76140, 37.60920");
  // The suggestion already names the place and the map was moved by the program, so even long
  // after the 400 ms no reverse lookup may follow.
  d.h->advance(1000);
  EXPECT_TRUE(d.repository->reverseQueries.empty());
}

TEST(MapPickerTest, TheAttributionOpensTheLicencePage) {
  Dialog d;
  QTest::mouseClick(d.find<QPushButton>("attributionButton"), Qt::LeftButton);
  ASSERT_EQ(d.opener->opened().size(), 1u);
  EXPECT_EQ(d.opener->opened().front().scheme(), "https");
  EXPECT_EQ(d.opener->opened().front().host(), "www.openstreetmap.org");
  // Opening the page must not close the picker or answer it.
  EXPECT_FALSE(d.outcome->done);
}
