/*
 * The base class parses each HTTP request and passes it to handleRequest, which logs it and then
 * picks the reply from the table filled by setBad. A path without an entry there gets a good tile.
 * The log and the table have no lock, and replies need a running event loop.
 */
#pragma once
// A map tile server on 127.0.0.1 for the map's tests: it answers
// /<z>/<x>/<y>.png with a generated 256 × 256 PNG that may be cached for a
// week, or with a scripted bad reply for chosen tiles, and records every
// request with its headers.

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QHash>
#include <QImage>
#include <QList>
#include <QPair>
#include <QString>
#include <QTcpSocket>
#include <QtHttpServer/QAbstractHttpServer>
#include <QtHttpServer/QHttpServerRequest>

namespace widgets::testing {

class TileServer final : public QAbstractHttpServer {
 public:
  enum class Bad { oversized, notPng, wrongSize };

  struct Request {
    QString path;
    QByteArray userAgent;
  };

  // Port 0 lets the system choose a free port, so test programs running side by side don't clash.
  TileServer() { port_ = listen(QHostAddress::LocalHost, 0); }

  // Only %1 is filled in; {z}, {x} and {y} stay as placeholders.
  QString urlTemplate() const {
    return QStringLiteral("http://127.0.0.1:%1/{z}/{x}/{y}.png").arg(port_);
  }
  const QList<Request>& requests() const { return requests_; }
  bool requested(const QString& path) const {
    for (const Request& r : requests_) {
      if (r.path == path) return true;
    }
    return false;
  }
  // The reply for one tile path ("/11/1238/640.png").
  void setBad(const QString& path, Bad bad) { bad_.insert(path, bad); }

 protected:
  bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override {
    Request r;
    r.path = request.url().path();
    for (const auto& [name, value] : request.headers()) {
      if (name.compare("User-Agent", Qt::CaseInsensitive) == 0) r.userAgent = value;
    }
    // Logged before the reply is chosen, so requests for bad tiles count too.
    requests_ << r;
    QByteArray body;
    QByteArray type = "image/png";
    if (!bad_.contains(r.path)) {
      // The remainder keeps the hue within 0 to 359, and a path keeps its colour through a run.
      body = png(256, QColor::fromHsv(static_cast<int>(qHash(r.path) % 360), 80, 230));
    } else if (bad_[r.path] == Bad::oversized) {
      // A whole PNG comes first and 614,400 filler bytes follow, so the image may still decode and
      // the size is what gives it away.
      body = png(256, Qt::red) + QByteArray(600 * 1024, 'x');
    } else if (bad_[r.path] == Bad::notPng) {
      body = "<html>not a tile</html>";
      type = "text/html";
    } else {
      body = png(128, Qt::blue);
    }
    // Bad replies carry status 200 as well, so a client can tell them only by type, length or
    // content.
    QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: " + type +
                      "\r\nCache-Control: public, max-age=604800\r\nContent-Length: " +
                      QByteArray::number(body.size()) + "\r\n\r\n";
    socket->write(head + body);
    return true;
  }
  void missingHandler(const QHttpServerRequest&, QTcpSocket* socket) override {
    socket->write("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n");
  }

 private:
  static QByteArray png(int side, const QColor& color) {
    QImage image(side, side, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
  }

  quint16 port_ = 0;
  QList<Request> requests_;
  QHash<QString, Bad> bad_;
};

}  // namespace widgets::testing
