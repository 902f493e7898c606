/*
 * Loads pictures by key from a web address, a data address or given bytes, and keeps the decoded
 * images in a cache of limited size. A call looks in the cache, then joins the flight for its key
 * or starts one, which gets the bytes, checks their format, decodes them on a pool thread and
 * stores the picture. Web bytes come through a loop that checks the host before each hop and
 * connects to the very address it checked. The fetcher may be destroyed while a coroutine waits,
 * so after a co_await its members are used only once a QPointer shows it is still there.
 */
#include "services/image_fetcher.h"

#include "core/picture_decoding.h"

#include "platform/async.h"

#include <QAuthenticator>
#include <QBuffer>
#include <QCoro/QCoroFuture>
#include <QCoro/QCoroSignal>
#include <QFuture>
#include <QHostInfo>
#include <QImageReader>
#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QPromise>
#include <QThreadPool>

#include <algorithm>
#include <coroutine>
#include <iterator>

namespace services {

namespace {

// Cookies set by a picture's host are neither kept nor sent.
class RefusingCookieJar final : public QNetworkCookieJar {
 public:
  using QNetworkCookieJar::QNetworkCookieJar;
  QList<QNetworkCookie> cookiesForUrl(const QUrl&) const override { return {}; }
  bool setCookiesFromUrl(const QList<QNetworkCookie>&, const QUrl&) override { return false; }
};

// An address without a host is refused too, as the steps that follow need a name to compare or
// look up.
bool isWebScheme(const QUrl& url) {
  const QString scheme = url.scheme().toLower();
  return (scheme == QLatin1String("http") || scheme == QLatin1String("https")) &&
         !url.host().isEmpty();
}

// Looks a host name up, for at most timeoutMs, and resumes on a later turn
// with its addresses (none when it failed or took too long). The answer and
// the timer die with the awaiter, so a destroyed frame is never resumed.
class HostLookup {
 public:
  HostLookup(QString host, platform::TimerFactory& timers, qint64 timeoutMs)
      : host_(std::move(host)), timers_(timers), timeoutMs_(timeoutMs) {}
  // Moved only before it suspends (nothing is under way yet); its callbacks
  // point at it from then on.
  HostLookup(HostLookup&&) = default;
  ~HostLookup() {
    // The id is nonnegative only between the start of the lookup and its answer, so a finished
    // lookup is not aborted.
    if (id_ >= 0) QHostInfo::abortHostLookup(id_);
  }
  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<> handle) {
    handle_ = handle;
    context_ = std::make_unique<QObject>();
    timer_ = timers_.oneShot();
    timer_->setCallback([this] { finish(); });
    timer_->start(timeoutMs_);
    id_ = QHostInfo::lookupHost(host_, context_.get(), [this](const QHostInfo& info) {
      id_ = -1;
      if (info.error() == QHostInfo::NoError) addresses_ = info.addresses();
      finish();
    });
  }
  QList<QHostAddress> await_resume() {
    // After a timeout the lookup may still be running, and after an answer the timer may be.
    // Dropping both here keeps the late one from calling in.
    timer_.reset();
    context_.reset();
    return addresses_;
  }

 private:
  void finish() {
    // The answer and the timer both end here. The first queues the resumption and the second finds
    // it set, so the coroutine is resumed once.
    if (!resumption_) resumption_ = platform::detail::queueResume(handle_);
  }

  QString host_;
  platform::TimerFactory& timers_;
  qint64 timeoutMs_;
  int id_ = -1;
  std::coroutine_handle<> handle_;
  std::unique_ptr<QObject> context_;
  std::unique_ptr<platform::Timer> timer_;
  std::unique_ptr<QObject> resumption_;
  QList<QHostAddress> addresses_;
};

// Whether bytes that are none of the formats decoded begin like a picture of
// another kind (SVG or other XML, compressed SVG, TIFF, ICO, HEIC or AVIF,
// XPM, the netpbm family, ICNS), so that the refusal can say so. Read by this
// table only: no image handler is asked.
bool isOtherPictureFormat(const QByteArray& bytes) {
  QByteArrayView head(bytes.constData(), std::min<qsizetype>(bytes.size(), 512));
  if (head.startsWith("\xef\xbb\xbf")) head = head.sliced(3);
  head = head.trimmed();
  // Lower-cased so that "<SVG" matches as well; the longest text compared has 13 characters, so 14
  // are enough.
  const QByteArray start = head.first(std::min<qsizetype>(head.size(), 14)).toByteArray().toLower();
  if (start.startsWith("<svg") || start.startsWith("<?xml") || start.startsWith("<!doctype svg") ||
      head.startsWith("\x1f\x8b"))
    return true;
  // The length is given because the literal holds a zero byte: without it the view would end
  // there, and "MM" alone would match.
  if (head.startsWith("II*") || head.startsWith(QByteArrayView("MM\0*", 4))) return true;
  // Here the explicit length matters even more: a view cut at the first zero byte would be empty,
  // and every input starts with an empty prefix.
  if (head.startsWith(QByteArrayView("\0\0\1\0", 4)) ||
      head.startsWith(QByteArrayView("\0\0\2\0", 4)))
    return true;
  if (head.size() >= 12 && head.sliced(4, 4) == "ftyp") return true;
  if (head.startsWith("/* XPM */") || head.startsWith("icns")) return true;
  // "P6", a line break and a width match, "P6x" does not. The cast keeps a byte above 127 from
  // becoming a negative number.
  return head.size() >= 3 && head[0] == 'P' && head[1] >= '1' && head[1] <= '7' &&
         QChar::isSpace(uchar(head[2]));
}

}  // namespace

// The work shared by callers of one key. Each caller holds it by shared_ptr, so it outlives its
// entry in the map while somebody still waits.
struct ImageFetcher::Flight {
  platform::SingleFlight<QImage> single;
};

ImageFetcher::ImageFetcher(std::shared_ptr<platform::TimerFactory> timers, QObject* parent)
    : ImageFetcher(std::move(timers), Limits(), parent) {}

ImageFetcher::ImageFetcher(std::shared_ptr<platform::TimerFactory> timers, Limits limits,
                           QObject* parent)
    : QObject(parent),
      timers_(std::move(timers)),
      limits_(limits),
      network_(new QNetworkAccessManager(this)) {
  network_->setCookieJar(new RefusingCookieJar(network_));
  network_->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
  // Whoever asks for a login gets none: the request fails, on a later turn
  // so the network client is not re-entered from its own signal.
  auto refuse = [](QNetworkReply* reply) {
    QMetaObject::invokeMethod(reply, &QNetworkReply::abort, Qt::QueuedConnection);
  };
  connect(network_, &QNetworkAccessManager::authenticationRequired, this,
          [refuse](QNetworkReply* reply, QAuthenticator*) { refuse(reply); });
  // The authenticator is left unfilled, so the proxy gets no credentials. This signal names no
  // reply that could be aborted.
  connect(network_, &QNetworkAccessManager::proxyAuthenticationRequired, this,
          [](const QNetworkProxy&, QAuthenticator*) {});
}

ImageFetcher::~ImageFetcher() = default;

// A look here does not count as a use: the entry keeps its place in the order of eviction, which a
// hit in loadShared would renew.
std::optional<QImage> ImageFetcher::cached(const QString& key) const {
  auto it = cache_.constFind(key);
  if (it == cache_.constEnd()) return std::nullopt;
  return it->image;
}

// Keeps cachedBytes_ equal to the sum of the entries' costs. A picture that alone exceeds the cap
// is not stored, since emptying the whole cache would not make room for it.
void ImageFetcher::store(const QString& key, const QImage& image) {
  const qint64 cost = image.sizeInBytes();
  if (cost > limits_.cacheBytes) return;
  if (auto it = cache_.find(key); it != cache_.end()) {
    // The replaced entry is taken off before room is made, or its cost would count twice and push
    // out others needlessly.
    cachedBytes_ -= it->cost;
    cache_.erase(it);
  }
  while (cachedBytes_ + cost > limits_.cacheBytes && !cache_.isEmpty()) {
    // The lowest use number is the least recently used entry. With a cap of 100, 90 in use and a
    // cost of 30, entries go until 70 or less is left.
    auto oldest = std::min_element(cache_.begin(), cache_.end(),
                                   [](const Entry& a, const Entry& b) { return a.used < b.used; });
    cachedBytes_ -= oldest->cost;
    cache_.erase(oldest);
  }
  cache_.insert(key, Entry{image, cost, ++clock_});
  cachedBytes_ += cost;
}

QCoro::Task<QImage> ImageFetcher::load(QString key, QUrl url) {
  return loadShared(std::move(key), std::move(url), std::nullopt);
}

QCoro::Task<QImage> ImageFetcher::loadBytes(QString key, QByteArray bytes) {
  return loadShared(std::move(key), QUrl(), std::move(bytes));
}

// The key alone decides what is shared: a call with a known key gets the cached or pending picture
// without its address or bytes being compared. Callers must give different pictures different
// keys.
QCoro::Task<QImage> ImageFetcher::loadShared(QString key, QUrl url,
                                             std::optional<QByteArray> bytes) {
  if (auto it = cache_.find(key); it != cache_.end()) {
    it->used = ++clock_;
    co_return it->image;
  }
  std::shared_ptr<Flight> flight = flights_.value(key);
  if (!flight) {
    flight = std::make_shared<Flight>();
    flights_.insert(key, flight);
  }
  QPointer<ImageFetcher> self(this);
  QCoro::Task<QImage> joined =
      flight->single.run([this, key, url, bytes] { return loadNow(key, url, bytes); });
  // The error is held until the map has been tidied, so a failed flight is removed just like a
  // successful one and a later call can try again.
  std::exception_ptr error;
  QImage image;
  try {
    image = co_await std::move(joined);
  } catch (...) {
    error = std::current_exception();
  }
  // The comparison keeps a late waiter from removing a newer flight under the same key, and
  // inFlight() keeps it from removing one still at work.
  if (self && self->flights_.value(key) == flight && !flight->single.inFlight()) {
    self->flights_.remove(key);
  }
  if (error) std::rethrow_exception(error);
  co_return image;
}

QCoro::Task<QImage> ImageFetcher::loadNow(QString key, QUrl url, std::optional<QByteArray> given) {
  QPointer<ImageFetcher> self(this);
  QByteArray bytes;
  if (given) {
    // Given bytes do not pass through fetchBytes or dataUrlBytes, which apply the cap for the
    // other two sources.
    if (given->size() > limits_.maxBytes) {
      throw ImageLoadError(ImageLoadError::Reason::tooLarge, "the picture is too large");
    }
    bytes = std::move(*given);
  } else if (url.scheme().compare(QLatin1String("data"), Qt::CaseInsensitive) == 0) {
    std::optional<QByteArray> decoded = dataUrlBytes(url.toString(), limits_.maxBytes);
    if (!decoded) throw ImageLoadError(ImageLoadError::Reason::tooLarge, "data address refused");
    bytes = std::move(*decoded);
  } else {
    QCoro::Task<QByteArray> fetching = fetchBytes(url);
    bytes = co_await std::move(fetching);
  }
  // Only the web branch suspends, but after it the fetcher may be gone, and limits_ is read below.
  if (!self) throw ImageLoadError(ImageLoadError::Reason::network, "the fetcher has ended");
  // The format is recognised before the bytes reach the decoder. The second table accepts nothing;
  // it only chooses which error is thrown.
  if (!core::pictureFormatOf(bytes)) {
    if (isOtherPictureFormat(bytes))
      throw ImageLoadError(ImageLoadError::Reason::format, "a picture format that is not shown");
    throw ImageLoadError(ImageLoadError::Reason::undecodable, "not a picture");
  }
  QCoro::Task<QImage> decoding = decodeOffThread(std::move(bytes), limits_.decodeBound);
  QImage image = co_await std::move(decoding);
  if (image.isNull()) throw ImageLoadError(ImageLoadError::Reason::undecodable, "not a picture");
  // Storing is the one step left that needs the fetcher; a picture decoded after its end is still
  // returned.
  if (self) self->store(key, image);
  co_return image;
}

QCoro::Task<QImage> ImageFetcher::decodeOffThread(QByteArray bytes, QSize bound) {
  // A QPromise can be moved but not copied, so it is shared. The worker's share also keeps it
  // alive when the waiting coroutine has gone.
  auto promise = std::make_shared<QPromise<QImage>>();
  QFuture<QImage> future = promise->future();
  promise->start();
  // The worker sees only its own copies: bytes in, a picture out.
  QThreadPool::globalInstance()->start([promise, bytes = std::move(bytes), bound] {
    // A null image is passed on like any other result; loadNow turns it into an error.
    promise->addResult(core::decodePicture(bytes, bound));
    promise->finish();
  });
  co_return co_await future;
}

namespace {

bool isPublicIPv4(quint32 ip) {
  const auto in = [ip](quint32 network, int bits) {
    return (ip >> (32 - bits)) == (network >> (32 - bits));
  };
  return !(in(0x00000000, 8)       // "this network": 0.0.0.0 reaches the machine itself
           || in(0x0A000000, 8)    // 10/8
           || in(0x64400000, 10)   // 100.64/10, the carrier's shared space
           || in(0x7F000000, 8)    // loopback
           || in(0xA9FE0000, 16)   // link-local
           || in(0xAC100000, 12)   // 172.16/12
           || in(0xC0000000, 24)   // 192.0.0/24, protocol assignments
           || in(0xC0A80000, 16)   // 192.168/16
           || in(0xC6120000, 15)   // 198.18/15, benchmarking
           || in(0xE0000000, 3));  // multicast, reserved, broadcast
}

}  // namespace

bool ImageFetcher::isPublicAddress(const QHostAddress& address) {
  bool v4 = false;
  // An IPv4-mapped IPv6 address reaches the IPv4 one.
  const quint32 ip = address.toIPv4Address(&v4);
  if (v4) return isPublicIPv4(ip);
  // An address that is neither IPv4 nor IPv6, such as a null one, is not public.
  if (address.protocol() != QAbstractSocket::IPv6Protocol) return false;
  const Q_IPV6ADDR bytes = address.toIPv6Address();
  const auto startsWith = [&bytes](std::initializer_list<quint8> prefix) {
    return std::equal(prefix.begin(), prefix.end(), std::begin(bytes.c));
  };
  const auto ipv4At = [&bytes](int first) {
    return quint32(bytes.c[first]) << 24 | quint32(bytes.c[first + 1]) << 16 |
           quint32(bytes.c[first + 2]) << 8 | quint32(bytes.c[first + 3]);
  };
  // Forms that carry an IPv4 address the packets end up at are judged by it:
  // IPv4-compatible (::/96, :: and ::1 among them), the well-known NAT64
  // prefix and 6to4.
  if (startsWith({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0})) return isPublicIPv4(ipv4At(12));
  if (startsWith({0, 0x64, 0xff, 0x9b, 0, 0, 0, 0, 0, 0, 0, 0})) return isPublicIPv4(ipv4At(12));
  // In 6to4 the IPv4 address follows the two prefix bytes: 2002:c0a8:101:: carries 192.168.1.1.
  if (startsWith({0x20, 0x02})) return isPublicIPv4(ipv4At(2));
  // The local-use NAT64 prefix is a site's own translator, and where the IPv4
  // address sits in it depends on that site: none is reachable from outside.
  if (startsWith({0, 0x64, 0xff, 0x9b, 0, 0x01})) return false;
  if (startsWith({0x01, 0, 0, 0, 0, 0, 0, 0})) return false;  // 100::/64, discard only
  if (startsWith({0x20, 0x01, 0x0d, 0xb8})) return false;     // 2001:db8::/32, documentation
  return !(address.isLoopback() || address.isLinkLocal() || address.isSiteLocal() ||
           address.isUniqueLocalUnicast() || address.isMulticast());
}

// Scheme, host and effective port must all agree: https without a port equals https with port 443,
// but not http on the same host. A match spares the address the lookup and the public-address
// check in fetchBytes, so a service on a private network stays reachable.
bool ImageFetcher::isServiceOrigin(const QUrl& url) const {
  const QString scheme = url.scheme().toLower();
  const int defaultPort = scheme == QLatin1String("https") ? 443 : 80;
  return std::any_of(serviceOrigins_.cbegin(), serviceOrigins_.cend(), [&](const QUrl& origin) {
    const QString originScheme = origin.scheme().toLower();
    return originScheme == scheme && origin.host().compare(url.host(), Qt::CaseInsensitive) == 0 &&
           origin.port(originScheme == QLatin1String("https") ? 443 : 80) == url.port(defaultPort);
  });
}

// One answer: either the body or the target of a redirect, never both.
struct ImageFetcher::Hop {
  QByteArray bytes;
  std::optional<QUrl> redirect;  // as the answer wrote it, not yet resolved
};

// Runs the checks again for each hop, because a public host may redirect to a private one. The url
// keeps the host's name throughout; only fetchOnce puts the pinned address in its place.
QCoro::Task<QByteArray> ImageFetcher::fetchBytes(QUrl url) {
  QPointer<ImageFetcher> self(this);
  for (int redirects = 0;; ++redirects) {
    if (!isWebScheme(url))
      throw ImageLoadError(ImageLoadError::Reason::refused, "not a web address");
    // A login written into the address is not sent either.
    url.setUserInfo(QString());
    // Stays empty for a service origin, which fetchOnce then connects to by name.
    std::optional<QHostAddress> pinned;
    if (!isServiceOrigin(url)) {
      QList<QHostAddress> addresses;
      // An address written as a number needs no lookup but goes through the same check.
      if (QHostAddress literal; literal.setAddress(url.host())) {
        addresses = {literal};
      } else {
        addresses = co_await HostLookup(url.host(), *timers_, limits_.transferTimeoutMs);
        if (!self) throw ImageLoadError(ImageLoadError::Reason::network, "the fetcher has ended");
      }
      if (addresses.isEmpty())
        throw ImageLoadError(ImageLoadError::Reason::network, "the host is not known");
      const auto found = std::find_if(addresses.cbegin(), addresses.cend(), addressCheck_);
      if (found == addresses.cend())
        throw ImageLoadError(ImageLoadError::Reason::privateAddress,
                             "the host is on a private network");
      // Fixed for this hop: if the network client looked the name up again, it could get a
      // different answer from the one just checked.
      pinned = *found;
    }
    Hop hop = co_await fetchOnce(url, pinned);
    if (!self) throw ImageLoadError(ImageLoadError::Reason::network, "the fetcher has ended");
    if (!hop.redirect) co_return std::move(hop.bytes);
    // With a limit of 3, up to four requests go out, and a redirect in the fourth answer ends the
    // load.
    if (redirects >= limits_.maxRedirects)
      throw ImageLoadError(ImageLoadError::Reason::network, "too many redirects");
    // A relative target is completed from the current address: "/b.png" keeps the scheme, host and
    // port.
    const QUrl next = url.resolved(*hop.redirect);
    // A step from http up to https is allowed; only the way down is refused.
    if (url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 &&
        next.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) != 0)
      throw ImageLoadError(ImageLoadError::Reason::refused, "a redirect to a less safe address");
    url = next;
  }
}

QCoro::Task<ImageFetcher::Hop> ImageFetcher::fetchOnce(QUrl url,
                                                       std::optional<QHostAddress> pinned) {
  QUrl target = url;
  QNetworkRequest request;
  if (pinned) {
    // To the address that was checked, under the host's own name: the Host
    // header for the server, the name for the certificate check.
    QHostAddress address = *pinned;
    bool v4 = false;
    // An IPv4-mapped address is written in plain IPv4 form, without the ::ffff: prefix and
    // brackets.
    if (const quint32 ip = address.toIPv4Address(&v4); v4) address = QHostAddress(ip);
    target.setHost(address.protocol() == QAbstractSocket::IPv6Protocol
                       ? QLatin1Char('[') + address.toString() + QLatin1Char(']')
                       : address.toString());
    // The authority keeps a port given in the address, which the server expects in this header.
    request.setRawHeader("Host", url.authority(QUrl::FullyEncoded | QUrl::RemoveUserInfo).toUtf8());
    request.setPeerVerifyName(url.host(QUrl::FullyEncoded));
    // HTTP/2 names the host from the address it connects to.
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
  }
  request.setUrl(target);
  // Redirects are followed here, each checked like the first address.
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                       QNetworkRequest::ManualRedirectPolicy);
  // Manual here means that the network client neither adds nor saves cookies and reuses no login
  // by itself.
  request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
  request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
  request.setAttribute(QNetworkRequest::AuthenticationReuseAttribute, QNetworkRequest::Manual);
  request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
  ++requests_;

  // Shared with the callbacks. The failure records why the transfer was stopped from this side,
  // which the reply's own error would not tell.
  struct Progress {
    QByteArray bytes;
    std::optional<ImageLoadError::Reason> failure;
  };
  auto progress = std::make_shared<Progress>();
  const qint64 maxBytes = limits_.maxBytes;
  QNetworkReply* reply = network_->get(request);
  // The reply is a child of the network manager and can be destroyed with the fetcher while this
  // coroutine waits.
  QPointer<QNetworkReply> guard(reply);
  std::unique_ptr<platform::Timer> timer = timers_->oneShot();
  timer->setCallback([guard, progress] {
    if (!guard || guard->isFinished()) return;
    // Set before the abort, because abort() emits finished, and whoever resumes on that reads the
    // reason.
    progress->failure = ImageLoadError::Reason::timeout;
    guard->abort();
  });
  timer->start(limits_.transferTimeoutMs);
  platform::Timer* stall = timer.get();
  const qint64 timeoutMs = limits_.transferTimeoutMs;
  auto tooLarge = [reply, progress] {
    progress->failure = ImageLoadError::Reason::tooLarge;
    reply->abort();
  };
  // Refuses by the announced length before the body is taken in. A missing or understated length
  // is caught by the count in readyRead.
  connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, maxBytes, tooLarge] {
    const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
    if (length.isValid() && length.toLongLong() > maxBytes) tooLarge();
  });
  connect(reply, &QNetworkReply::readyRead, reply,
          [reply, progress, maxBytes, tooLarge, stall, timeoutMs] {
            if (progress->failure) return;
            const qint64 room = maxBytes - progress->bytes.size();
            // One byte more than fits is enough to prove the excess. With a cap of 100 and 90
            // held, up to 11 are read; all 11 make 101 and end the transfer, so the buffer never
            // holds more than the cap plus one.
            progress->bytes += reply->read(std::max<qint64>(room + 1, 0));
            if (progress->bytes.size() > maxBytes) {
              tooLarge();
              return;
            }
            // Each chunk starts the limit anew, so it bounds silence rather than the whole
            // download: at 30 seconds, a server that sends something every 20 is not cut off.
            stall->start(timeoutMs);
          });
  // Only notes the reason. The abort comes from the constructor's handler of the same signal,
  // which queues it, so the reason is in place first.
  connect(network_, &QNetworkAccessManager::authenticationRequired, reply,
          [reply, progress](QNetworkReply* asking, QAuthenticator*) {
            if (asking == reply) progress->failure = ImageLoadError::Reason::refused;
          });

  // A reply that has already finished will not emit the signal again, and waiting for it would not
  // end.
  if (!reply->isFinished()) co_await qCoro(reply, &QNetworkReply::finished);
  timer.reset();
  if (!guard) throw ImageLoadError(ImageLoadError::Reason::network, "the request ended");
  reply->deleteLater();
  // Looked at before the status and the reply's error: an aborted reply has an error too and would
  // be reported as a network failure.
  if (progress->failure) {
    switch (*progress->failure) {
      case ImageLoadError::Reason::tooLarge:
        throw ImageLoadError(ImageLoadError::Reason::tooLarge, "the picture is too large");
      case ImageLoadError::Reason::timeout:
        throw ImageLoadError(ImageLoadError::Reason::timeout, "the picture did not arrive");
      default:
        throw ImageLoadError(ImageLoadError::Reason::refused, "the server asked for a login");
    }
  }
  const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  // Other 3xx answers, such as 304, are not followed and fail the status check below.
  if (status == 301 || status == 302 || status == 303 || status == 307 || status == 308) {
    const QByteArray location = reply->rawHeader("Location");
    if (location.isEmpty())
      throw ImageLoadError(ImageLoadError::Reason::network, "a redirect without an address");
    co_return Hop{{}, QUrl::fromEncoded(location)};
  }
  if (reply->error() != QNetworkReply::NoError || status < 200 || status >= 300) {
    throw ImageLoadError(ImageLoadError::Reason::network, "the picture could not be fetched");
  }
  // Takes what arrived without a readyRead of its own, again with one byte to spare to detect an
  // excess.
  progress->bytes += reply->read(std::max<qint64>(maxBytes - progress->bytes.size() + 1, 0));
  if (progress->bytes.size() > maxBytes) {
    throw ImageLoadError(ImageLoadError::Reason::tooLarge, "the picture is too large");
  }
  co_return Hop{std::move(progress->bytes), std::nullopt};
}

std::optional<QByteArray> ImageFetcher::dataUrlBytes(const QString& address, qint64 maxBytes) {
  if (!address.startsWith(QLatin1String("data:"), Qt::CaseInsensitive)) return std::nullopt;
  const qsizetype comma = address.indexOf(QLatin1Char(','));
  if (comma < 0) return std::nullopt;
  // Five is the length of "data:", so "data:image/png;base64,AAAA" gives "image/png;base64" here
  // and "AAAA" as the payload.
  const QStringView header = QStringView(address).mid(5, comma - 5);
  const QStringView payload = QStringView(address).mid(comma + 1);
  const bool base64 = header.endsWith(QLatin1String(";base64"), Qt::CaseInsensitive);
  // Refuse before decoding what could only exceed the cap: base64 gives three
  // bytes per four characters (some room for line breaks), an escape one per three.
  const qint64 most = base64 ? (maxBytes / 3 + 1) * 4 + 4096 : maxBytes * 3;
  // For a cap of 3000 bytes this lets through 8100 characters of base64, (1000 + 1) * 4 + 4096, or
  // 9000 of escaped text.
  if (payload.size() > most) return std::nullopt;
  QByteArray bytes;
  if (base64) {
    // Strict decoding comes first, so that a well-formed payload is not copied and cleaned for
    // nothing.
    auto result = QByteArray::fromBase64Encoding(
        payload.toLatin1(), QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!result) {
      // Addresses pasted from elsewhere may carry white space or URL escapes.
      QByteArray cleaned = QByteArray::fromPercentEncoding(payload.toLatin1()).simplified();
      cleaned.replace(' ', QByteArray());
      result = QByteArray::fromBase64Encoding(
          cleaned, QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
      if (!result) return std::nullopt;
    }
    bytes = std::move(*result);
  } else {
    bytes = QByteArray::fromPercentEncoding(payload.toUtf8());
  }
  // The check before decoding is only a rough one with room to spare; the decoded size decides.
  if (bytes.size() > maxBytes) return std::nullopt;
  return bytes;
}

}  // namespace services
