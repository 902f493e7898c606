#include "services/image_fetcher.h"

#include "platform/async.h"

#include <QAuthenticator>
#include <QBuffer>
#include <QCoro/QCoroFuture>
#include <QCoro/QCoroSignal>
#include <QFuture>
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

namespace services {

namespace {

// Cookies set by a picture's host are neither kept nor sent.
class RefusingCookieJar final : public QNetworkCookieJar {
 public:
  using QNetworkCookieJar::QNetworkCookieJar;
  QList<QNetworkCookie> cookiesForUrl(const QUrl&) const override { return {}; }
  bool setCookiesFromUrl(const QList<QNetworkCookie>&, const QUrl&) override { return false; }
};

bool isWebScheme(const QUrl& url) {
  const QString scheme = url.scheme().toLower();
  return (scheme == QLatin1String("http") || scheme == QLatin1String("https")) &&
         !url.host().isEmpty();
}

}  // namespace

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
  network_->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
  // Whoever asks for a login gets none: the request fails, on a later turn
  // so the network client is not re-entered from its own signal.
  auto refuse = [](QNetworkReply* reply) {
    QMetaObject::invokeMethod(reply, &QNetworkReply::abort, Qt::QueuedConnection);
  };
  connect(network_, &QNetworkAccessManager::authenticationRequired, this,
          [refuse](QNetworkReply* reply, QAuthenticator*) { refuse(reply); });
  connect(network_, &QNetworkAccessManager::proxyAuthenticationRequired, this,
          [](const QNetworkProxy&, QAuthenticator*) {});
}

ImageFetcher::~ImageFetcher() = default;

std::optional<QImage> ImageFetcher::cached(const QString& key) const {
  auto it = cache_.constFind(key);
  if (it == cache_.constEnd()) return std::nullopt;
  return it->image;
}

void ImageFetcher::store(const QString& key, const QImage& image) {
  const qint64 cost = image.sizeInBytes();
  if (cost > limits_.cacheBytes) return;
  if (auto it = cache_.find(key); it != cache_.end()) {
    cachedBytes_ -= it->cost;
    cache_.erase(it);
  }
  while (cachedBytes_ + cost > limits_.cacheBytes && !cache_.isEmpty()) {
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
  std::exception_ptr error;
  QImage image;
  try {
    image = co_await std::move(joined);
  } catch (...) {
    error = std::current_exception();
  }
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
  if (!self) throw ImageLoadError(ImageLoadError::Reason::network, "the fetcher has ended");
  QCoro::Task<QImage> decoding = decodeLater(std::move(bytes));
  QImage image = co_await std::move(decoding);
  if (image.isNull()) throw ImageLoadError(ImageLoadError::Reason::undecodable, "not a picture");
  if (self) self->store(key, image);
  co_return image;
}

QCoro::Task<QImage> ImageFetcher::decodeLater(QByteArray bytes) {
  auto promise = std::make_shared<QPromise<QImage>>();
  QFuture<QImage> future = promise->future();
  promise->start();
  const QSize bound = limits_.decodeBound;
  // The worker sees only its own copies: bytes in, a picture out.
  QThreadPool::globalInstance()->start([promise, bytes = std::move(bytes), bound] {
    promise->addResult(decode(bytes, bound));
    promise->finish();
  });
  co_return co_await future;
}

QCoro::Task<QByteArray> ImageFetcher::fetchBytes(QUrl url) {
  if (!isWebScheme(url)) throw ImageLoadError(ImageLoadError::Reason::refused, "not a web address");
  // A login written into the address is not sent either.
  url.setUserInfo(QString());
  QNetworkRequest request(url);
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                       QNetworkRequest::NoLessSafeRedirectPolicy);
  request.setMaximumRedirectsAllowed(limits_.maxRedirects);
  request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
  request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
  request.setAttribute(QNetworkRequest::AuthenticationReuseAttribute, QNetworkRequest::Manual);
  request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
  ++requests_;

  struct Progress {
    QByteArray bytes;
    std::optional<ImageLoadError::Reason> failure;
  };
  auto progress = std::make_shared<Progress>();
  const qint64 maxBytes = limits_.maxBytes;
  QNetworkReply* reply = network_->get(request);
  QPointer<QNetworkReply> guard(reply);
  std::unique_ptr<platform::Timer> timer = timers_->oneShot();
  timer->setCallback([guard, progress] {
    if (!guard || guard->isFinished()) return;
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
  connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, maxBytes, tooLarge] {
    const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
    if (length.isValid() && length.toLongLong() > maxBytes) tooLarge();
  });
  connect(reply, &QNetworkReply::readyRead, reply,
          [reply, progress, maxBytes, tooLarge, stall, timeoutMs] {
            if (progress->failure) return;
            const qint64 room = maxBytes - progress->bytes.size();
            progress->bytes += reply->read(std::max<qint64>(room + 1, 0));
            if (progress->bytes.size() > maxBytes) {
              tooLarge();
              return;
            }
            stall->start(timeoutMs);
          });
  connect(network_, &QNetworkAccessManager::authenticationRequired, reply,
          [reply, progress](QNetworkReply* asking, QAuthenticator*) {
            if (asking == reply) progress->failure = ImageLoadError::Reason::refused;
          });

  if (!reply->isFinished()) co_await qCoro(reply, &QNetworkReply::finished);
  timer.reset();
  if (!guard) throw ImageLoadError(ImageLoadError::Reason::network, "the request ended");
  reply->deleteLater();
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
  if (reply->error() != QNetworkReply::NoError || status < 200 || status >= 300) {
    throw ImageLoadError(ImageLoadError::Reason::network, "the picture could not be fetched");
  }
  progress->bytes += reply->read(std::max<qint64>(maxBytes - progress->bytes.size() + 1, 0));
  if (progress->bytes.size() > maxBytes) {
    throw ImageLoadError(ImageLoadError::Reason::tooLarge, "the picture is too large");
  }
  co_return std::move(progress->bytes);
}

std::optional<QByteArray> ImageFetcher::dataUrlBytes(const QString& address, qint64 maxBytes) {
  if (!address.startsWith(QLatin1String("data:"), Qt::CaseInsensitive)) return std::nullopt;
  const qsizetype comma = address.indexOf(QLatin1Char(','));
  if (comma < 0) return std::nullopt;
  const QStringView header = QStringView(address).mid(5, comma - 5);
  const QStringView payload = QStringView(address).mid(comma + 1);
  const bool base64 = header.endsWith(QLatin1String(";base64"), Qt::CaseInsensitive);
  // Refuse before decoding what could only exceed the cap: base64 gives three
  // bytes per four characters (some room for line breaks), an escape one per three.
  const qint64 most = base64 ? (maxBytes / 3 + 1) * 4 + 4096 : maxBytes * 3;
  if (payload.size() > most) return std::nullopt;
  QByteArray bytes;
  if (base64) {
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
  if (bytes.size() > maxBytes) return std::nullopt;
  return bytes;
}

QImage ImageFetcher::decode(const QByteArray& bytes, QSize bound) {
  QBuffer buffer;
  buffer.setData(bytes);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  reader.setAutoTransform(true);
  const QSize size = reader.size();
  if (size.isValid()) {
    // Refuse by the header before anything is allocated.
    const qint64 limitBytes = qint64(QImageReader::allocationLimit()) * 1024 * 1024;
    if (limitBytes > 0 && qint64(size.width()) * size.height() * 4 > limitBytes) return {};
    if (size.width() > bound.width() || size.height() > bound.height()) {
      reader.setScaledSize(size.scaled(bound, Qt::KeepAspectRatio));
    }
  }
  QImage image = reader.read();
  if (image.isNull()) return {};
  if (image.width() > bound.width() || image.height() > bound.height()) {
    image = image.scaled(bound, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  }
  return image;
}

}  // namespace services
