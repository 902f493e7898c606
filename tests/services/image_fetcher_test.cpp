// The picture fetcher against a loopback server that records every request's
// headers: a picture's host learns nothing of the user's login, sizes are
// capped before they cost memory, and a stalled transfer ends on the timers.

#include "services/image_fetcher.h"
#include "../data/run_task.h"
#include "core/picture_decoding.h"
#include "data/api_client.h"
#include "platform/memory_secret_store.h"
#include "platform/virtual_clock.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QHostAddress>
#include <QImage>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtHttpServer/QAbstractHttpServer>
#include <QtHttpServer/QHttpServerRequest>

#include <map>
#include <optional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using services::ImageFetcher;
using services::ImageLoadError;
using testing_support::run;

namespace {

// Builds a square of one colour in the named format. A format that Qt has no writer for fails the
// expectation here, and the caller still gets whatever was written, perhaps nothing.
QByteArray encoded(int side, const char* format, QColor color = Qt::darkCyan) {
  QImage image(side, side, QImage::Format_RGB32);
  image.fill(color);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  EXPECT_TRUE(image.save(&buffer, format)) << format;
  return bytes;
}

QByteArray png(int side) { return encoded(side, "PNG"); }

// An SVG that draws the picture at path (a local file, a share) over itself.
QByteArray svgNaming(const QString& path) {
  // The inner image covers the whole 32 × 32 canvas, so if it were drawn, any pixel would show the
  // named file. The path goes in unescaped and must hold no quotes or other XML characters.
  return "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
         "width=\"32\" height=\"32\"><image x=\"0\" y=\"0\" width=\"32\" height=\"32\" "
         "xlink:href=\"" +
         path.toUtf8() + "\"/></svg>";
}

// The checksum that ends each PNG chunk, taken bit by bit. A decoder may reject a chunk with a
// wrong one before it looks at the size, and then the size limit would go untested.
quint32 crc32(const QByteArray& data) {
  quint32 crc = 0xFFFFFFFFu;
  for (char c : data) {
    // Without the cast a byte such as 0x89 could be sign-extended to 0xFFFFFF89 and disturb the
    // upper bits of crc.
    crc ^= quint8(c);
    // 0u - (crc & 1u) is all ones when the low bit is set and zero otherwise, so the constant is
    // mixed in only when a one is shifted out.
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

// A valid PNG signature and header that announce width × height pixels,
// with one empty data chunk behind them.
QByteArray pngHeaderOnly(quint32 width, quint32 height) {
  // The chunk is built with its name in front because the checksum covers name and data but not
  // the length.
  QByteArray ihdr("IHDR");
  char field[4];
  qToBigEndian(width, field);
  ihdr.append(field, 4);
  qToBigEndian(height, field);
  ihdr.append(field, 4);
  // The length is passed because a plain literal would end at its first zero byte.
  ihdr.append("\x08\x06\x00\x00\x00", 5);
  QByteArray out("\x89PNG\r\n\x1a\n", 8);
  // 13 counts the data alone: 4 bytes of width, 4 of height and the 5 above. The name is left out.
  qToBigEndian(quint32(13), field);
  out.append(field, 4);
  out.append(ihdr);
  qToBigEndian(crc32(ihdr), field);
  out.append(field, 4);
  // 12 is the name's 4 bytes plus 8 of data, and it is those 8 that the length below announces.
  // Change the data and both numbers must follow.
  const QByteArray idat("IDAT\x78\x9c\x03\x00\x00\x00\x00\x01", 12);
  qToBigEndian(quint32(8), field);
  out.append(field, 4);
  out.append(idat);
  qToBigEndian(crc32(idat), field);
  out.append(field, 4);
  // The end chunk has no data, so its length and checksum are constants and need no computing.
  out.append(QByteArray("\x00\x00\x00\x00IEND\xae\x42\x60\x82", 12));
  return out;
}

// Writes raw HTTP to the socket, so that a test can send what a well-behaved server would not: no
// answer at all, or a body of unstated length. It answers from the event loop, so the client side
// has to keep events running while it waits.
class PictureServer final : public QAbstractHttpServer {
 public:
  // A header sent twice keeps its later value, so count() on a name gives 0 or 1: whether it was
  // sent, not how often.
  struct Request {
    QString path;
    std::map<QByteArray, QByteArray> headers;  // lower-case names
  };

  // Port 0 lets the system pick a free port, so that two servers can run side by side in one test.
  PictureServer() { port_ = listen(QHostAddress::LocalHost, 0); }
  QString url(const QString& path) const {
    return QStringLiteral("http://127.0.0.1:%1%2").arg(port_).arg(path);
  }
  const std::vector<Request>& requests() const { return requests_; }
  QString redirectTo;                    // where "/redirect" sends the client
  std::map<QString, QByteArray> bodies;  // further paths, each sent as image/png
  // Searches from the back, so a path asked for twice gives its latest request, and nullptr if it
  // was never asked for. The pointer leads into requests_ and may dangle once another request is
  // recorded.
  const Request* last(const QString& path) const {
    for (auto it = requests_.rbegin(); it != requests_.rend(); ++it) {
      if (it->path == path) return &*it;
    }
    return nullptr;
  }

 protected:
  // Records the request before choosing an answer, so that even one left hanging can be seen by
  // the test. Entries in bodies win over the built-in paths, and a path that matches nothing gets
  // a 64 × 64 PNG, which is why tests can make up names such as "/a.png". The path is compared
  // without its query.
  bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override {
    Request r;
    r.path = request.url().path();
    for (const auto& [name, value] : request.headers()) r.headers[name.toLower()] = value;
    requests_.push_back(r);
    // Returning true claims the request, so no 404 is sent and the connection stays open and
    // silent.
    if (r.path == QLatin1String("/stall")) return true;  // never answers
    if (auto it = bodies.find(r.path); it != bodies.end()) {
      socket->write("HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nContent-Length: " +
                    QByteArray::number(it->second.size()) + "\r\n\r\n" + it->second);
      return true;
    }
    if (r.path == QLatin1String("/redirect")) {
      // redirectTo is read at each request, so a test can point it elsewhere between two loads.
      socket->write("HTTP/1.1 302 Found\r\nLocation: " + redirectTo.toUtf8() +
                    "\r\nContent-Length: 0\r\n\r\n");
      return true;
    }
    if (r.path == QLatin1String("/login")) {
      socket->write(
          "HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"x\"\r\n"
          "Content-Length: 0\r\n\r\n");
      return true;
    }
    if (r.path == QLatin1String("/big")) {
      // 25 MiB announced and sent.
      const QByteArray body(25 * 1024 * 1024, 'x');
      socket->write("HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nContent-Length: " +
                    QByteArray::number(body.size()) + "\r\n\r\n" + body);
      return true;
    }
    if (r.path == QLatin1String("/big-unannounced")) {
      // With no Content-Length, the closing of the connection marks the end of the body. The
      // client can find out the size only by counting what arrives.
      socket->write("HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nConnection: close\r\n\r\n");
      socket->write(QByteArray(25 * 1024 * 1024, 'x'));
      // Closes only after the pending bytes are written, so the body is not cut short.
      socket->disconnectFromHost();
      return true;
    }
    QByteArray body = r.path == QLatin1String("/huge.png") ? pngHeaderOnly(30000, 30000) : png(64);
    // The cookie goes out with each default picture, so a client that kept cookies would show it
    // on its next request.
    QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nSet-Cookie: session=abc\r\n";
    if (r.path == QLatin1String("/api/me")) {
      body = "{}";
      head = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n";
    }
    socket->write(head + "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body);
    return true;
  }
  void missingHandler(const QHttpServerRequest&, QTcpSocket* socket) override {
    socket->write("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n");
  }

 private:
  quint16 port_ = 0;
  std::vector<Request> requests_;
};

// Each test gets its own clock, server and fetcher, so cached pictures and request counts do not
// carry over. The server is on loopback, which the fetcher refuses by default; naming its origin
// in SetUp is what lets the loads through.
class ImageFetcherTest : public testing::Test {
 protected:
  // The server below stands for the service's own, as in the `local` build.
  void SetUp() override { fetcher.setServiceOrigins({QUrl(server.url(QStringLiteral("/")))}); }

  // The order of these members matters: the timers are built on the clock and the fetcher on the
  // timers, and destruction runs the other way, so the fetcher goes first.
  platform::VirtualClock clock;
  std::shared_ptr<platform::VirtualTimerFactory> timers =
      std::make_shared<platform::VirtualTimerFactory>(clock);
  PictureServer server;
  ImageFetcher fetcher{timers};
};

// A load that succeeded or failed with another error is reported here. The network reason is then
// returned only because something must be; no test here expects it, so the caller's comparison
// fails as well.
ImageLoadError::Reason reasonOf(const testing_support::Outcome<QImage>& outcome) {
  auto error = outcome.errorAs<ImageLoadError>();
  EXPECT_TRUE(error.has_value()) << "the load did not fail as a picture error";
  return error ? error->reason() : ImageLoadError::Reason::network;
}

// The signed-in API call comes first as a control: it proves that the server would see an
// authorization header, so the later counts of 0 mean that none was sent.
TEST_F(ImageFetcherTest, SendsNoLoginAndNoCookiesEvenBesideASignedInApiClient) {
  platform::MemorySecretStore secrets;
  data::ApiClient api(server.url(QStringLiteral("/api")), nullptr, secrets, clock, *timers);
  api.setSession({{"access_token", "secret-token"}, {"refresh_token", "r"}, {"user_id", "u1"}});
  auto asked = run(api.get(QStringLiteral("/me")));
  ASSERT_TRUE(asked.value.has_value());
  ASSERT_NE(server.last(QStringLiteral("/api/me")), nullptr);
  EXPECT_EQ(server.last(QStringLiteral("/api/me"))->headers.count("authorization"), 1u)
      << "the server records the header when it is sent";

  // Twice: the first answer sets a cookie that the second must not carry. An
  // address with a login in it does not send that login either.
  auto first = run(fetcher.load(QStringLiteral("a"), QUrl(server.url(QStringLiteral("/a.png")))));
  ASSERT_TRUE(first.value.has_value());
  EXPECT_EQ(first.value->size(), QSize(64, 64));
  QUrl withLogin(server.url(QStringLiteral("/b.png")));
  withLogin.setUserInfo(QStringLiteral("user:password"));
  auto second = run(fetcher.load(QStringLiteral("b"), withLogin));
  ASSERT_TRUE(second.value.has_value());
  for (const QString& path : {QStringLiteral("/a.png"), QStringLiteral("/b.png")}) {
    const auto* request = server.last(path);
    ASSERT_NE(request, nullptr) << path.toStdString();
    EXPECT_EQ(request->headers.count("authorization"), 0u) << path.toStdString();
    EXPECT_EQ(request->headers.count("cookie"), 0u) << path.toStdString();
  }

  // A host that asks for a login gets none, and the load fails.
  auto login = run(fetcher.load(QStringLiteral("c"), QUrl(server.url(QStringLiteral("/login")))));
  EXPECT_FALSE(login.value.has_value());
  EXPECT_EQ(server.last(QStringLiteral("/login"))->headers.count("authorization"), 0u);
}

TEST_F(ImageFetcherTest, OneLoadPerKeyIsSharedAndCached) {
  const QUrl address(server.url(QStringLiteral("/shared.png")));
  // Both loads start before events are pumped, so the second arrives while the first is under way.
  // The third, below, comes after both are done and has to be met from the cache. A single request
  // for all three shows both.
  auto a = testing_support::start(fetcher.load(QStringLiteral("attachment:x"), address));
  auto b = testing_support::start(fetcher.load(QStringLiteral("attachment:x"), address));
  ASSERT_TRUE(testing_support::pumpUntil([&] { return a->done && b->done; }));
  ASSERT_TRUE(a->value && b->value);
  auto again = run(fetcher.load(QStringLiteral("attachment:x"), address));
  ASSERT_TRUE(again.value.has_value());
  EXPECT_EQ(fetcher.requestCount(), 1);
  EXPECT_TRUE(fetcher.cached(QStringLiteral("attachment:x")).has_value());
}

TEST_F(ImageFetcherTest, BodiesOverTheCapFailWhetherAnnouncedOrNot) {
  for (const QString& path : {QStringLiteral("/big"), QStringLiteral("/big-unannounced")}) {
    SCOPED_TRACE(path.toStdString());
    // The path is also the key, so the second load cannot be answered with the outcome of the
    // first.
    auto outcome = run(fetcher.load(path, QUrl(server.url(path))));
    EXPECT_FALSE(outcome.value.has_value());
    EXPECT_EQ(reasonOf(outcome), ImageLoadError::Reason::tooLarge);
  }
  // data: addresses obey the same cap without any request.
  const int before = fetcher.requestCount();
  // 21 MiB of data become 28 MiB of base64 text. The decoded size is itself over the cap, so the
  // refusal does not hang on the text being a third longer.
  const QString big = QStringLiteral("data:image/png;base64,") +
                      QString::fromLatin1(QByteArray(21 * 1024 * 1024, 'x').toBase64());
  EXPECT_FALSE(ImageFetcher::dataUrlBytes(big, fetcher.limits().maxBytes).has_value());
  EXPECT_EQ(fetcher.requestCount(), before);
}

TEST_F(ImageFetcherTest, AHugePictureHeaderFailsWithoutDecoding) {
  // The file is 65 bytes long, but at four bytes a pixel its picture would take 3.6 billion bytes.
  // A cap on the body cannot catch that; the announced size has to be checked before decoding.
  const QByteArray header = pngHeaderOnly(30000, 30000);
  EXPECT_TRUE(core::decodePicture(header, QSize(2560, 2560)).isNull());
  auto outcome =
      run(fetcher.load(QStringLiteral("huge"), QUrl(server.url(QStringLiteral("/huge.png")))));
  EXPECT_EQ(reasonOf(outcome), ImageLoadError::Reason::undecodable);
  // A reasonable picture larger than the bound is read at the bound.
  QImage wide(4000, 1000, QImage::Format_RGB32);
  wide.fill(Qt::red);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  wide.save(&buffer, "PNG");
  // The proportions are kept: the width needs a factor of 2000 / 4000 = 0.5, so the height becomes
  // 1000 × 0.5 = 500, not 2000.
  EXPECT_EQ(core::decodePicture(bytes, QSize(2000, 2000)).size(), QSize(2000, 500));
}

TEST_F(ImageFetcherTest, OnlyPngJpegGifWebpAndBmpAreDecodedByTheirFirstBytes) {
  // The smallest GIF: one pixel, no writer in Qt.
  const QByteArray gif =
      QByteArray::fromBase64("R0lGODlhAQABAIAAAAAAAP///yH5BAEAAAAALAAAAAABAAEAAAIBRAA7");
  using R = ImageLoadError::Reason;
  // The name serves as both trace label and load key, so names must differ. The noise row states
  // its length, 9, because it begins with a zero byte, at which a plain literal would end.
  const struct {
    const char* name;
    QByteArray bytes;
    std::optional<R> refusal;  // none: decoded
  } cases[] = {
      {"png", encoded(8, "PNG"), std::nullopt},
      {"jpeg", encoded(8, "JPEG"), std::nullopt},
      {"gif", gif, std::nullopt},
      {"webp", encoded(8, "WEBP"), std::nullopt},
      {"bmp", encoded(8, "BMP"), std::nullopt},
      // Other formats, told apart from bytes that are no picture at all.
      {"svg", svgNaming(QStringLiteral("x.png")), R::format},
      {"svg after a byte-order mark and white space",
       "\xef\xbb\xbf \n<?xml version=\"1.0\"?>" + svgNaming(QStringLiteral("x.png")), R::format},
      {"xpm", encoded(8, "XPM"), R::format},
      {"tiff", encoded(8, "TIFF"), R::format},
      {"ico", encoded(8, "ICO"), R::format},
      {"ppm", encoded(8, "PPM"), R::format},
      {"a web page", "<!DOCTYPE html><html><body>Not found</body></html>", R::undecodable},
      {"noise", QByteArray("\0\0\0\x07noise", 9), R::undecodable},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Empty bytes would mean that Qt could not write the format, and a refusal would then prove
    // nothing about it.
    ASSERT_FALSE(c.bytes.isEmpty());
    // Recognition, decoding and the fetcher's own load must agree on each row, so that no path
    // accepts a format that another one refuses.
    EXPECT_EQ(core::pictureFormatOf(c.bytes).has_value(), !c.refusal);
    EXPECT_EQ(core::decodePicture(c.bytes, QSize(64, 64)).isNull(), c.refusal.has_value());
    auto outcome = run(fetcher.loadBytes(QString::fromLatin1(c.name), c.bytes));
    EXPECT_EQ(outcome.value.has_value(), !c.refusal);
    if (c.refusal) {
      EXPECT_EQ(reasonOf(outcome), *c.refusal);
    }
  }
}

TEST_F(ImageFetcherTest, AnSvgThatNamesALocalFileIsRefusedUnread) {
  // A member's picture that would draw the viewer's own file, or wait on a
  // FIFO for ever; served from a host the fetcher lets through, as a PNG.
  QTemporaryDir home;
  // A real, readable picture, so that a renderer following the SVG's link would succeed and show
  // red. The inner block closes the file, and so flushes it, before any load starts.
  const QString secret = home.filePath(QStringLiteral("photo.png"));
  {
    QFile photo(secret);
    ASSERT_TRUE(photo.open(QIODevice::WriteOnly));
    photo.write(encoded(32, "PNG", Qt::red));
  }
  const QString fifo = home.filePath(QStringLiteral("pipe.png"));
  // Opening a FIFO for reading blocks until a writer comes, so a decoder that followed this link
  // would hang.
  ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
  server.bodies[QStringLiteral("/photo.svg")] = svgNaming(secret);
  server.bodies[QStringLiteral("/pipe.svg")] = svgNaming(fifo);
  for (const QString& path : {QStringLiteral("/photo.svg"), QStringLiteral("/pipe.svg")}) {
    SCOPED_TRACE(path.toStdString());
    auto outcome = testing_support::start(fetcher.load(path, QUrl(server.url(path))));
    // The wait is bounded because a load stuck on the FIFO would not end by itself. The result is
    // kept and judged only after the pipe has been released below.
    const bool done = testing_support::pumpUntil([&] { return outcome->done; }, 5000);
    // A reader held on the FIFO is let go, so that a failure ends.
    const int writer =
        ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    // A non-blocking open for writing fails while nobody has the FIFO open for reading, so a
    // negative value is the good outcome. Otherwise, closing the writer gives the blocked reader
    // an end of file.
    if (writer >= 0) ::close(writer);
    EXPECT_LT(writer, 0) << "a worker opened the FIFO";
    ASSERT_TRUE(done || testing_support::pumpUntil([&] { return outcome->done; }));
    if (outcome->value) {
      // (16, 16) is the middle of the 32 × 32 canvas; ffff0000 there would mean that the local red
      // picture was drawn.
      ADD_FAILURE() << "decoded: the centre is " << std::hex << outcome->value->pixel(16, 16);
    } else {
      EXPECT_EQ(reasonOf(*outcome), ImageLoadError::Reason::format);
    }
  }
}

TEST_F(ImageFetcherTest, AStalledReplyTimesOutOnTheTimers) {
  auto outcome = testing_support::start(
      fetcher.load(QStringLiteral("stall"), QUrl(server.url(QStringLiteral("/stall")))));
  // The clock moves only once the request has reached the server, so the transfer is under way
  // when its time is counted.
  ASSERT_TRUE(testing_support::pumpUntil([&] { return !server.requests().empty(); }));
  // One millisecond short of the limit must leave the load pending, and the next one must end it.
  // This pins the exact limit without any real waiting.
  clock.advance(fetcher.limits().transferTimeoutMs - 1);
  EXPECT_FALSE(outcome->done);
  clock.advance(1);
  // The timer fires on the virtual clock, but the load may still need turns of the event loop to
  // finish.
  ASSERT_TRUE(testing_support::pumpUntil([&] { return outcome->done; }));
  EXPECT_EQ(reasonOf(*outcome), ImageLoadError::Reason::timeout);
}

TEST_F(ImageFetcherTest, PicturesOnTheUsersOwnNetworkAreRefusedBeforeAnythingIsSent) {
  // Another member's picture addresses: the viewer's loopback by address and
  // by name, in the forms an address can take, and a redirect from a host
  // that is let through (here the service's own) to the same place.
  PictureServer home;  // a device on the viewer's own network
  const QString port = QString::number(QUrl(home.url(QStringLiteral("/"))).port());
  server.redirectTo = home.url(QStringLiteral("/stolen"));
  const QString addresses[] = {
      home.url(QStringLiteral("/router/reboot?confirm=1")),
      QStringLiteral("http://localhost:%1/x.png").arg(port),
      QStringLiteral("http://0.0.0.0:%1/x.png").arg(port),
      QStringLiteral("http://2130706433:%1/x.png").arg(port),
      QStringLiteral("http://[::ffff:127.0.0.1]:%1/x.png").arg(port),
      QStringLiteral("http://[::1]:%1/x.png").arg(port),
      QStringLiteral("http://192.168.1.1/x.png"),
      server.url(QStringLiteral("/redirect")),
  };
  for (const QString& address : addresses) {
    SCOPED_TRACE(address.toStdString());
    auto outcome = run(fetcher.load(address, QUrl(address)));
    EXPECT_FALSE(outcome.value.has_value());
    EXPECT_EQ(reasonOf(outcome), ImageLoadError::Reason::privateAddress);
  }
  EXPECT_TRUE(home.requests().empty()) << "the listener was reached";

  // A redirect to an address that is let through is followed.
  server.redirectTo = QStringLiteral("/moved.png");
  auto moved =
      run(fetcher.load(QStringLiteral("moved"), QUrl(server.url(QStringLiteral("/redirect")))));
  // The Location was a bare path, so it had to be resolved against the address that sent the
  // redirect.
  ASSERT_TRUE(moved.value.has_value());
  EXPECT_NE(server.last(QStringLiteral("/moved.png")), nullptr);
}

TEST_F(ImageFetcherTest, AHostIsAskedForAtTheAddressThatWasChecked) {
  // The loopback server stands in for a public host here; of the name's
  // addresses, the first that passes is the one asked.
  ImageFetcher open{timers};
  open.setAddressCheck(
      [](const QHostAddress& a) { return a.protocol() == QAbstractSocket::IPv4Protocol; });
  const QString port = QString::number(QUrl(server.url(QStringLiteral("/"))).port());
  auto named = run(open.load(QStringLiteral("named"),
                             QUrl(QStringLiteral("http://localhost:%1/named.png").arg(port))));
  ASSERT_TRUE(named.value.has_value());
  const auto* request = server.last(QStringLiteral("/named.png"));
  ASSERT_NE(request, nullptr);
  // The connection goes to a checked number, but the Host header must still carry the name, since
  // servers with several sites choose by it.
  EXPECT_EQ(request->headers.at("host"), "localhost:" + port.toLatin1());
}

TEST(ImageFetcherAddresses, OnlyPublicAddressesAreFetchedForOthersPictures) {
  const struct {
    const char* address;
    bool fetched;
  } cases[] = {
      {"93.184.216.34", true},
      {"8.8.8.8", true},
      {"172.32.0.1", true},
      {"100.128.0.1", true},
      {"2a00:1450:4010::65", true},
      {"127.0.0.1", false},
      {"127.9.9.9", false},
      {"0.0.0.0", false},
      {"10.1.2.3", false},
      {"172.16.0.1", false},
      {"172.31.255.255", false},
      {"192.168.0.10", false},
      {"100.64.0.1", false},
      {"100.127.255.255", false},
      {"169.254.169.254", false},
      {"224.0.0.1", false},
      {"255.255.255.255", false},
      {"::1", false},
      {"::", false},
      {"fe80::1", false},
      {"fc00::1", false},
      {"fd12:3456::1", false},
      {"fec0::1", false},
      {"ff02::1", false},
      {"::ffff:127.0.0.1", false},
      {"::ffff:10.0.0.1", false},
      {"::ffff:8.8.8.8", true},
      // Reserved for benchmarks, protocol assignments, discarding, documentation.
      {"198.18.0.1", false},
      {"198.19.255.255", false},
      {"198.20.0.1", true},
      {"192.0.0.8", false},
      {"192.0.1.1", true},
      {"::ffff:198.18.0.1", false},
      {"100::1", false},
      {"100::ffff:ffff:ffff:ffff", false},
      {"2001:db8::1", false},
      {"2001:db8:ffff::1", false},
      {"2001:4860:4860::8888", true},
      // IPv6 forms that carry an IPv4 address: judged by it.
      {"::127.0.0.1", false},
      {"::10.0.0.1", false},
      {"::8.8.8.8", true},
      {"64:ff9b::10.0.0.1", false},
      {"64:ff9b::127.0.0.1", false},
      {"64:ff9b::192.168.1.1", false},
      {"64:ff9b::169.254.169.254", false},
      {"64:ff9b::8.8.8.8", true},
      {"2002:0a00:0001::1", false},
      {"2002:7f00:0001::", false},
      {"2002:c0a8:0101::1", false},
      {"2002:0808:0808::1", true},
      // The local-use NAT64 prefix is a site's own: never fetched.
      {"64:ff9b:1::8.8.8.8", false},
      {"64:ff9b:1:c0a8:1:100::", false},
  };
  for (const auto& c : cases) {
    QHostAddress address;
    // Parsing is asserted first, because a mistyped row would leave a null address, and its
    // refusal could pass for a correct one.
    ASSERT_TRUE(address.setAddress(QString::fromLatin1(c.address))) << c.address;
    EXPECT_EQ(ImageFetcher::isPublicAddress(address), c.fetched) << c.address;
  }
}

TEST_F(ImageFetcherTest, DataAddressesDecodeBase64AndPercentForms) {
  const QByteArray bytes = png(8);
  struct Case {
    QString address;
    bool ok;
  };
  // The two accepted rows carry the same bytes in different encodings. The refused ones have
  // invalid base64, no comma before the data, and a scheme other than data.
  const Case cases[] = {
      {QStringLiteral("data:image/png;base64,") + QString::fromLatin1(bytes.toBase64()), true},
      {QStringLiteral("data:image/png,") + QString::fromLatin1(bytes.toPercentEncoding()), true},
      {QStringLiteral("data:image/png;base64,@@@"), false},
      {QStringLiteral("data:image/png;base64"), false},
      {QStringLiteral("https://host/x.png"), false},
  };
  for (const Case& c : cases) {
    // Cut to 40 characters, because the address holds the whole picture.
    SCOPED_TRACE(c.address.left(40).toStdString());
    const auto decoded = ImageFetcher::dataUrlBytes(c.address, fetcher.limits().maxBytes);
    EXPECT_EQ(decoded.has_value(), c.ok);
    if (c.ok) {
      EXPECT_EQ(*decoded, bytes);
    }
  }
  EXPECT_EQ(fetcher.requestCount(), 0);
}

}  // namespace
