#pragma once
// Pictures that other people chose: note images and chat pictures. Their
// addresses are written by any member of a shared note or chat, so the
// fetcher is a stranger to the API: its own network client, no
// Authorization header, no cookies, no stored credentials (a server that asks
// for a login gets nothing), at most a few redirects and never from https to
// http. Nor does it reach the user's own network for them: a host whose
// address is loopback, link-local, private or unique-local is refused, for
// the first address and for every redirect, checked on the address the name
// resolves to, and the request then goes to that very address (a name that
// resolves anew to another cannot slip past). Only the service's own origins
// are fetched wherever they lie (the `local` build's service on loopback).
// Sizes are bounded twice: the bytes (an announced length over the cap
// stops before the body, and so do the bytes received) and the decoded
// picture (read at a bounded size; a header that announces more pixels than
// the allocation limit fails before anything is allocated). Decoding runs on
// a worker thread, so a large picture never holds up the interface.
//
// Only PNG, JPEG, GIF, WebP and BMP are decoded, told by their first bytes
// whatever the address or the media type claim: no other installed format
// is ever asked, so a picture that can name other files (SVG's <image>
// reads a local path or a share, and a FIFO there would hold a worker for
// ever) is refused before it is read. Every picture from outside the user's
// own file dialog is decoded here (decode), for others too (the backdrop's
// pictures from the server, the map's tiles).
//
// Results are kept in one bounded cache keyed by the source as the caller
// names it (a note's "attachment:<id>" keeps its picture while its temporary
// address changes), and loads of one key in progress are shared.

#include "core/picture_decoding.h"
#include "platform/clock.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QHash>
#include <QHostAddress>
#include <QImage>
#include <QList>
#include <QObject>
#include <QSize>
#include <QString>
#include <QUrl>

#include <memory>
#include <optional>
#include <stdexcept>

class QNetworkAccessManager;

namespace services {

class ImageLoadError : public std::runtime_error {
 public:
  // privateAddress and format are refusals on purpose the picture's place
  // names; refused covers the others (a login asked for, a less safe redirect).
  enum class Reason { refused, privateAddress, format, network, tooLarge, timeout, undecodable };
  ImageLoadError(Reason reason, const char* what) : std::runtime_error(what), reason_(reason) {}
  Reason reason() const { return reason_; }

 private:
  Reason reason_;
};

class ImageFetcher final : public QObject {
  Q_OBJECT

 public:
  struct Limits {
    qint64 maxBytes = 20 * 1024 * 1024;
    qint64 transferTimeoutMs = 30'000;  // without a byte arriving
    int maxRedirects = 5;
    qint64 cacheBytes = 64 * 1024 * 1024;  // decoded pixels
    QSize decodeBound = core::kLargestPicture;
  };

  // timers run the transfer timeout (virtual ones in tests).
  explicit ImageFetcher(std::shared_ptr<platform::TimerFactory> timers, QObject* parent = nullptr);
  ImageFetcher(std::shared_ptr<platform::TimerFactory> timers, Limits limits,
               QObject* parent = nullptr);
  ~ImageFetcher() override;

  // The picture of an http, https or data: address under key, from the
  // cache when it holds it. Throws ImageLoadError.
  QCoro::Task<QImage> load(QString key, QUrl url);
  // The picture of bytes already at hand (a data: address's), the same way.
  QCoro::Task<QImage> loadBytes(QString key, QByteArray bytes);
  // The cached picture of key, without loading.
  std::optional<QImage> cached(const QString& key) const;

  // The bytes at an http or https address, under the same rules and cap.
  QCoro::Task<QByteArray> fetchBytes(QUrl url);

  // The bytes of a data: address (base64 or percent-encoded), or nothing when
  // it is not one or is larger than maxBytes.
  static std::optional<QByteArray> dataUrlBytes(const QString& address, qint64 maxBytes);
  // core::decodePicture on a worker thread.
  static QCoro::Task<QImage> decodeOffThread(QByteArray bytes, QSize bound);

  // Addresses on these origins (scheme, host and port: the service's API and
  // file storage) are fetched wherever they point.
  void setServiceOrigins(QList<QUrl> origins) { serviceOrigins_ = std::move(origins); }
  // Whether an address may be fetched for someone else's picture: not
  // loopback, link-local, private, shared (100.64/10), unique-local,
  // unspecified, multicast, reserved, for benchmarks or documentation. An
  // IPv6 form that carries an IPv4 address (mapped, compatible, NAT64, 6to4)
  // is judged by that address; the local-use NAT64 prefix is refused.
  static bool isPublicAddress(const QHostAddress& address);
  // The check itself, for tests that stand a loopback server in for a public one.
  using AddressCheck = bool (*)(const QHostAddress&);
  void setAddressCheck(AddressCheck check) { addressCheck_ = check; }

  const Limits& limits() const { return limits_; }
  void setTransferTimeoutMs(qint64 ms) { limits_.transferTimeoutMs = ms; }
  // Requests made so far (for tests and diagnostics).
  int requestCount() const { return requests_; }
  qint64 cachedBytes() const { return cachedBytes_; }

 private:
  struct Flight;
  QCoro::Task<QImage> loadShared(QString key, QUrl url, std::optional<QByteArray> bytes);
  QCoro::Task<QImage> loadNow(QString key, QUrl url, std::optional<QByteArray> bytes);
  struct Hop;
  QCoro::Task<Hop> fetchOnce(QUrl url, std::optional<QHostAddress> pinned);
  bool isServiceOrigin(const QUrl& url) const;
  void store(const QString& key, const QImage& image);

  std::shared_ptr<platform::TimerFactory> timers_;
  Limits limits_;
  QNetworkAccessManager* network_;
  QList<QUrl> serviceOrigins_;
  AddressCheck addressCheck_ = &ImageFetcher::isPublicAddress;
  struct Entry {
    QImage image;
    qint64 cost = 0;
    quint64 used = 0;
  };
  QHash<QString, Entry> cache_;
  qint64 cachedBytes_ = 0;
  quint64 clock_ = 0;
  QHash<QString, std::shared_ptr<Flight>> flights_;
  int requests_ = 0;
};

}  // namespace services
