#include "data/api_client.h"

#include "models/json.h"

#include <QHostAddress>
#include <QMetaObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QtDebug>

#include <coroutine>

#include <algorithm>
#include <memory>

namespace data {

namespace {

// A reply is released on a later turn of the loop, never inside its own
// signal; the guard also copes with a reply its manager already deleted.
class ReplyHolder {
 public:
  explicit ReplyHolder(QNetworkReply* reply) : reply_(reply) {}
  ReplyHolder(const ReplyHolder&) = delete;
  ReplyHolder& operator=(const ReplyHolder&) = delete;
  ~ReplyHolder() {
    if (reply_) {
      reply_->disconnect();
      reply_->deleteLater();
    }
  }
  QNetworkReply* get() const { return reply_; }
  QNetworkReply* operator->() const { return reply_; }

 private:
  QPointer<QNetworkReply> reply_;
};

// Waits for a reply to finish or to be destroyed with its manager (the client
// going away), and resumes on a later turn of the loop. The connections and
// the queued resumption die with the awaiter, so a destroyed frame is never
// resumed.
class ReplyDone {
 public:
  explicit ReplyDone(QNetworkReply* reply) : reply_(reply) {}
  // Moved only before it suspends; its callbacks point at it from then on.
  ReplyDone(ReplyDone&&) = default;
  bool await_ready() const noexcept { return !reply_ || reply_->isFinished(); }
  void await_suspend(std::coroutine_handle<> handle) {
    handle_ = handle;
    watcher_ = std::make_unique<QObject>();
    const auto resume = [this] {
      if (!resumption_) resumption_ = platform::detail::queueResume(handle_);
    };
    QObject::connect(reply_, &QNetworkReply::finished, watcher_.get(), resume);
    QObject::connect(reply_, &QObject::destroyed, watcher_.get(), resume);
  }
  void await_resume() noexcept { watcher_.reset(); }

 private:
  QPointer<QNetworkReply> reply_;
  std::coroutine_handle<> handle_;
  std::unique_ptr<QObject> watcher_;
  std::unique_ptr<QObject> resumption_;
};

// How far the network client reads an answer ahead of the client.
constexpr qint64 kReadAheadBytes = 1 << 20;

// Moves what the reply holds to the end of `body`; false (and nothing moved)
// when that would make the body longer than maxReplyBytes.
bool takeAvailable(QNetworkReply& reply, QByteArray& body) {
  const qint64 available = reply.bytesAvailable();
  if (available <= 0) return true;
  if (body.size() + available > maxReplyBytes) return false;
  const qsizetype at = body.size();
  body.resize(at + static_cast<qsizetype>(available));
  const qint64 read = reply.read(body.data() + at, available);
  body.resize(at + static_cast<qsizetype>(std::max<qint64>(read, 0)));
  return true;
}

// What a call still under way learns when the client is gone.
NetworkException clientGone() { return NetworkException(ErrorKind::NoConnection); }

QString encodeStrict(const QString& text) {
  // Only the unreserved characters stay as they are; "+" becomes %2B, so no
  // server can read it as a space.
  return QString::fromLatin1(QUrl::toPercentEncoding(text));
}

Json decodeBody(const QByteArray& body) {
  if (body.isEmpty()) return nullptr;
  // Copying, printing and comparing a JSON tree recurse once per level: a
  // server's deeply nested answer would end the program, so it counts as no
  // JSON, like any other malformed answer.
  if (!models::jsonNestsWithin(std::string_view(body.constData(), std::size_t(body.size())),
                               maxAnswerDepth))
    return nullptr;
  Json json = Json::parse(body.constBegin(), body.constEnd(), nullptr, false);
  if (json.is_discarded()) return nullptr;
  return json;
}

// The service's refusal: its own message as it sent it, or else its status.
ErrorReason refusalOf(const Json& json, int status) {
  if (json.is_object()) {
    auto it = json.find("error");
    // Only a text is a message; anything else says nothing a user can read.
    if (it != json.end() && it->is_string())
      return {ErrorKind::ServerMessage,
              {{QStringLiteral("text"), QString::fromStdString(it->get<std::string>())}}};
  }
  return {ErrorKind::ServerStatus, {{QStringLiteral("code"), status}}};
}

std::optional<QString> textField(const Json& object, const char* key) {
  if (!object.is_object()) return std::nullopt;
  auto it = object.find(key);
  if (it == object.end() || !it->is_string()) return std::nullopt;
  return QString::fromStdString(it->get<std::string>());
}

// A server's "expires_in" is read as whole seconds and held within a century
// either way, so the expiry is always a date the clock can compare with.
constexpr qint64 maxSessionSeconds = 100LL * 366 * 24 * 3600;

// Set in the preferences before the stored login is removed, cleared once it
// is gone or a new sign-in is stored: a removal that fails (a keychain that
// does not answer) must not bring the ended session back at the next start.
const QString kSignedOutKey = QStringLiteral("daybern.session.signed_out");

// The stored expiry: ISO-8601 local time without a zone.
QString expiryText(const QDateTime& expiry) {
  return expiry.toLocalTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
}

}  // namespace

QString pathSegment(const QString& value) { return encodeStrict(value); }

ApiClient::ApiClient(QString baseAddress, platform::PreferencesStore* preferences,
                     platform::SecretStore& secrets, const platform::Clock& clock,
                     platform::TimerFactory& timers, QObject* parent)
    : QObject(parent),
      base_(std::move(baseAddress)),
      preferences_(preferences),
      secrets_(secrets),
      clock_(clock),
      timers_(timers),
      network_(new QNetworkAccessManager(this)),
      expiry_(QDateTime::fromMSecsSinceEpoch(0, Qt::UTC)) {
  while (base_.endsWith(QLatin1Char('/'))) base_.chop(1);
}

ApiClient::~ApiClient() = default;

bool ApiClient::isSafeServerAddress(const QUrl& address) const {
  if (!address.isValid() || address.host().isEmpty()) return false;
  const QString scheme = address.scheme().toLower();
  if (scheme == QLatin1String("https")) return true;
  if (scheme == QLatin1String("http") && allowLoopbackHttp_) {
    const QString host = address.host();
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0) return true;
    QHostAddress ip;
    return ip.setAddress(host) && ip.isLoopback();
  }
  return false;
}

std::optional<QUrl> ApiClient::safeServerAddress(const QString& address) const {
  QUrl url(address, QUrl::StrictMode);
  if (!isSafeServerAddress(url)) return std::nullopt;
  return url;
}

QUrl ApiClient::uri(const QString& path, const Query& query) const {
  QUrl url(base_ + path, QUrl::TolerantMode);
  if (!query.empty()) {
    QStringList parts;
    parts.reserve(static_cast<qsizetype>(query.size()));
    for (const auto& [key, value] : query)
      parts << encodeStrict(key) + QLatin1Char('=') + encodeStrict(value);
    url.setQuery(parts.join(QLatin1Char('&')), QUrl::StrictMode);
  }
  return url;
}

// ---- session ---------------------------------------------------------------

void ApiClient::restore() {
  const QString key = QString::fromLatin1(sessionKey);
  if (preferences_ && preferences_->getBool(kSignedOutKey).value_or(false)) {
    // The user signed out and the stored login may still be there: never
    // restore it, and try the removal again.
    if (preferences_->keys(key).contains(key)) preferences_->remove(key);
    bool removed = false;
    try {
      secrets_.remove(key);
      removed = true;
    } catch (const std::exception&) {
      qWarning().noquote() << "Хранилище секретов: вход после выхода снова не удалён";
    }
    if (removed) preferences_->remove(kSignedOutKey);
    return;
  }
  std::optional<QString> entry;
  try {
    entry = secrets_.read(key);
  } catch (const std::exception&) {
    qWarning().noquote() << "Хранилище секретов: сохранённый вход не прочитан";
  }
  if (preferences_ && preferences_->keys(key).contains(key)) {
    // An older build kept the login in the preferences file, in the clear:
    // move it into the secret store, and delete the plain copy in any case.
    if (auto legacy = preferences_->getString(key); legacy && !entry) {
      entry = legacy;
      try {
        secrets_.write(key, *legacy);
      } catch (const std::exception&) {
        qWarning().noquote() << "Хранилище секретов: вход не перенесён, он действует до выхода";
      }
    }
    preferences_->remove(key);
  }
  if (!entry) return;

  const QByteArray bytes = entry->toUtf8();
  Json json = Json::parse(bytes.constBegin(), bytes.constEnd(), nullptr, false);
  bool broken = !json.is_object();
  if (!broken) {
    for (const char* field : {"access_token", "refresh_token", "user_id", "expires_at"}) {
      auto it = json.find(field);
      if (it != json.end() && !it->is_null() && !it->is_string()) broken = true;
    }
  }
  if (broken) {
    try {
      secrets_.remove(key);
    } catch (const std::exception&) {
      qWarning().noquote() << "Хранилище секретов: испорченный вход не удалён";
    }
    if (preferences_) preferences_->remove(key);
    return;
  }
  accessToken_ = textField(json, "access_token");
  refreshToken_ = textField(json, "refresh_token");
  userId_ = textField(json, "user_id");
  const QString expiresAt = textField(json, "expires_at").value_or(QString());
  const QDateTime parsed = QDateTime::fromString(expiresAt, Qt::ISODateWithMs);
  if (parsed.isValid()) expiry_ = parsed.toUTC();
}

void ApiClient::setSession(const Json& answer) {
  const std::optional<QString> previous = userId_;
  endedByService_ = false;
  auto access = textField(answer, "access_token");
  auto refreshToken = textField(answer, "refresh_token");
  auto user = textField(answer, "user_id");
  // The caller's failure: it passed something that is not a session answer.
  if (!access) throw models::JsonTypeError("access_token", "session answer: no access_token text");
  if (!refreshToken)
    throw models::JsonTypeError("refresh_token", "session answer: no refresh_token text");
  if (!user) throw models::JsonTypeError("user_id", "session answer: no user_id text");
  qint64 seconds = 3600;
  if (auto it = answer.find("expires_in"); it != answer.end() && it->is_number())
    seconds = std::clamp<qint64>(models::parseInt(*it), -maxSessionSeconds, maxSessionSeconds);

  // The session is taken in memory first: a failing secret store costs the
  // stored copy, never the sign-in that just succeeded.
  accessToken_ = std::move(access);
  refreshToken_ = std::move(refreshToken);
  userId_ = std::move(user);
  expiry_ = clock_.now().toUTC().addSecs(seconds);
  persistSession();
  if (userId_ != previous) userIds_.add(userId_);
}

void ApiClient::persistSession() {
  Json entry = Json::object();
  entry["access_token"] = accessToken_.value_or(QString()).toStdString();
  entry["refresh_token"] = refreshToken_.value_or(QString()).toStdString();
  entry["user_id"] = userId_.value_or(QString()).toStdString();
  entry["expires_at"] = expiryText(expiry_).toStdString();
  try {
    secrets_.write(QString::fromLatin1(sessionKey), QString::fromStdString(entry.dump()));
    // The stored login is the new one: it may be restored again.
    if (preferences_) preferences_->remove(kSignedOutKey);
  } catch (const std::exception&) {
    qWarning().noquote() << "Хранилище секретов: вход не сохранён, он действует до выхода";
  }
}

void ApiClient::clearSession() { endSession(false); }

void ApiClient::endSession(bool byService) {
  endedByService_ = byService;
  const bool hadUser = userId_.has_value();
  userId_.reset();
  refreshToken_.reset();
  accessToken_.reset();
  const QString key = QString::fromLatin1(sessionKey);
  // Recorded first: should the removal fail, the next start still knows.
  if (preferences_) preferences_->setBool(kSignedOutKey, true);
  bool removed = false;
  try {
    secrets_.remove(key);
    removed = true;
  } catch (const std::exception&) {
    qWarning().noquote() << "Хранилище секретов: сохранённый вход не удалён, удалим при запуске";
  }
  if (preferences_) {
    preferences_->remove(key);
    if (removed) preferences_->remove(kSignedOutKey);
  }
  if (hadUser) userIds_.add(std::nullopt);
}

QCoro::Task<bool> ApiClient::refresh() {
  return refreshFlight_.run([this] { return runRefresh(); });
}

QCoro::Task<bool> ApiClient::runRefresh() {
  if (!refreshToken_) co_return false;
  try {
    Json body = {{"refresh_token", refreshToken_->toStdString()}};
    const QByteArray text = QByteArray::fromStdString(body.dump());
    RawReply reply = co_await rawRequest("POST", uri(QStringLiteral("/auth/refresh")), text,
                                         std::nullopt, callDeadlineMs);
    if (reply.status == 200) {
      setSession(decodeBody(reply.body));
      co_return true;
    }
    if (reply.status == 401) endSession(true);
    co_return false;
  } catch (const std::exception&) {
    co_return false;
  }
}

// ---- requests --------------------------------------------------------------

QCoro::Task<ApiClient::RawReply> ApiClient::rawRequest(QByteArray method, QUrl url,
                                                       std::optional<QByteArray> body,
                                                       std::optional<QString> bearer,
                                                       qint64 deadlineMs) {
  QPointer<ApiClient> self(this);
  QNetworkRequest request(url);
  // A redirect would carry the bearer token to wherever it points.
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                       QNetworkRequest::ManualRedirectPolicy);
  if (bearer) request.setRawHeader("Authorization", "Bearer " + bearer->toUtf8());
  if (body)
    request.setHeader(QNetworkRequest::ContentTypeHeader,
                      QByteArrayLiteral("application/json; charset=utf-8"));
  ReplyHolder reply(body ? network_->sendCustomRequest(request, method, *body)
                         : network_->sendCustomRequest(request, method));

  // Two limits. One on silence: every byte that moves either way starts it
  // again, so an answer that stops (a suspended laptop, a half-open
  // connection) ends like a head that never came. One on the whole call, so
  // that a server that trickles its answer cannot hold the call (and a sync
  // pass waiting on it) for ever.
  bool timedOut = false;
  QPointer<QNetworkReply> weak(reply.get());
  const auto expire = [&timedOut, weak] {
    timedOut = true;
    // Aborting finishes the reply at once; do it on a later turn so this
    // callback never runs while the awaiting frame tears its timers down.
    if (weak) QMetaObject::invokeMethod(weak, &QNetworkReply::abort, Qt::QueuedConnection);
  };
  std::unique_ptr<platform::Timer> timer = timers_.oneShot();
  timer->setCallback(expire);
  std::unique_ptr<platform::Timer> deadline = timers_.oneShot();
  deadline->setCallback(expire);
  platform::Timer* rawTimer = timer.get();
  const auto moved = [rawTimer] { rawTimer->start(requestTimeoutMs); };
  QObject::connect(reply.get(), &QNetworkReply::metaDataChanged, reply.get(), moved);
  QObject::connect(reply.get(), &QNetworkReply::uploadProgress, reply.get(), moved);
  // Every piece of the body, unlike the progress signal, which the network
  // client holds back when pieces come close together.
  QObject::connect(reply.get(), &QNetworkReply::readyRead, reply.get(), moved);
  // The body is taken in as it comes, and an answer past the limit is cut
  // off where it reaches it: at once when its length says so, else (chunked,
  // without a length) as its bytes arrive. The network client reads no more
  // than a piece ahead, so the answer never sits in memory whole.
  reply->setReadBufferSize(kReadAheadBytes);
  QByteArray received;
  bool tooLarge = false;
  const auto refuse = [&tooLarge, weak] {
    tooLarge = true;
    if (weak) QMetaObject::invokeMethod(weak, &QNetworkReply::abort, Qt::QueuedConnection);
  };
  QObject::connect(reply.get(), &QNetworkReply::metaDataChanged, reply.get(),
                   [&received, &tooLarge, refuse, weak] {
                     const QVariant length = weak->header(QNetworkRequest::ContentLengthHeader);
                     if (tooLarge || !length.isValid()) return;
                     if (length.toLongLong() > maxReplyBytes) {
                       refuse();
                     } else {
                       received.reserve(static_cast<qsizetype>(length.toLongLong()));
                     }
                   });
  QObject::connect(reply.get(), &QNetworkReply::readyRead, reply.get(),
                   [&received, &tooLarge, refuse, weak] {
                     if (tooLarge) return;
                     if (!takeAvailable(*weak, received)) refuse();
                   });
  timer->start(requestTimeoutMs);
  deadline->start(deadlineMs + (body ? transferMs(body->size()) : 0));

  co_await ReplyDone(reply.get());
  timer->stop();
  deadline->stop();
  if (!self || !reply.get()) throw clientGone();
  QObject::disconnect(reply.get(), &QNetworkReply::metaDataChanged, nullptr, nullptr);
  QObject::disconnect(reply.get(), &QNetworkReply::uploadProgress, nullptr, nullptr);
  QObject::disconnect(reply.get(), &QNetworkReply::readyRead, nullptr, nullptr);
  if (!tooLarge && !takeAvailable(*reply.get(), received)) tooLarge = true;
  if (tooLarge) {
    setOnline(true);
    throw AppException(ErrorKind::AnswerTooLarge);
  }

  const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
  if (timedOut) {
    setOnline(false);
    throw NetworkException(ErrorKind::TimedOut);
  }
  const QNetworkReply::NetworkError error = reply->error();
  if (!status.isValid() || (error != QNetworkReply::NoError && error < 200)) {
    // No head at all, or the transfer broke off: the server was not reached
    // in a way that gives an answer.
    setOnline(false);
    throw NetworkException(ErrorKind::NoConnection);
  }
  RawReply result{status.toInt(), std::move(received)};
  if (result.status == 502 || result.status == 503 || result.status == 504) {
    setOnline(false);
    throw NetworkException(ErrorKind::Unavailable);
  }
  setOnline(true);
  co_return result;
}

QCoro::Task<QByteArray> ApiClient::sendForBody(QString method, QString path, SendOptions options) {
  QPointer<ApiClient> self(this);
  if (options.auth && refreshToken_ &&
      (!accessToken_ || clock_.now().toUTC() > expiry_.addSecs(-60))) {
    co_await refresh();
    if (!self) throw clientGone();
  }
  const QByteArray verb = method.toUpper().toLatin1();
  const QUrl url = uri(path, options.query);
  std::optional<QByteArray> body;
  if (options.body) body = QByteArray::fromStdString(options.body->dump());

  std::optional<QString> token = options.auth ? accessToken_ : std::nullopt;
  RawReply reply = co_await rawRequest(verb, url, body, token, options.deadlineMs);
  if (!self) throw clientGone();
  if (options.auth && reply.status == 401) {
    // A refresh that finished while this request was under way already gave
    // a new token: repeat with it rather than rotate the tokens again.
    const bool fresh = accessToken_ && accessToken_ != token;
    const bool ok = fresh || co_await refresh();
    if (!self) throw clientGone();
    if (ok && accessToken_) {
      token = accessToken_;
      reply = co_await rawRequest(verb, url, body, token, options.deadlineMs);
      if (!self) throw clientGone();
    }
  }
  if (reply.status >= 200 && reply.status <= 299) co_return std::move(reply.body);
  if (options.auth && reply.status == 401) endSession(true);
  throw AppException(refusalOf(decodeBody(reply.body), reply.status), reply.status);
}

QCoro::Task<Json> ApiClient::send(QString method, QString path, SendOptions options) {
  QCoro::Task<QByteArray> request =
      sendForBody(std::move(method), std::move(path), std::move(options));
  const QByteArray body = co_await std::move(request);
  co_return decodeBody(body);
}

QCoro::Task<Json> ApiClient::get(QString path, Query query) {
  SendOptions options;
  options.query = std::move(query);
  return send(QStringLiteral("GET"), std::move(path), std::move(options));
}

QCoro::Task<QByteArray> ApiClient::getBody(QString path, Query query) {
  SendOptions options;
  options.query = std::move(query);
  return sendForBody(QStringLiteral("GET"), std::move(path), std::move(options));
}

QCoro::Task<Json> ApiClient::post(QString path, Json body) {
  SendOptions options;
  options.body = std::move(body);
  return send(QStringLiteral("POST"), std::move(path), std::move(options));
}

QCoro::Task<Json> ApiClient::patch(QString path, Json body) {
  SendOptions options;
  options.body = std::move(body);
  return send(QStringLiteral("PATCH"), std::move(path), std::move(options));
}

QCoro::Task<Json> ApiClient::del(QString path, Query query) {
  SendOptions options;
  options.query = std::move(query);
  return send(QStringLiteral("DELETE"), std::move(path), std::move(options));
}

QCoro::Task<void> ApiClient::upload(QUrl address, QByteArray bytes,
                                    std::optional<QString> mediaType) {
  if (!isSafeServerAddress(address)) throw AppException(ErrorKind::StorageUnreachable);
  QNetworkRequest request(address);
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                       QNetworkRequest::ManualRedirectPolicy);
  request.setHeader(QNetworkRequest::ContentTypeHeader,
                    mediaType.value_or(QStringLiteral("application/octet-stream")));
  ReplyHolder reply(network_->put(request, bytes));
  // The storage's answer is never used: it is read away as it comes, so a
  // storage that talks forever costs no memory.
  reply->setReadBufferSize(uploadReplyBufferBytes);
  QNetworkReply* raw = reply.get();
  QObject::connect(raw, &QNetworkReply::readyRead, raw, [raw] {
    char sink[4096];
    while (raw->read(sink, sizeof sink) > 0) {
    }
  });

  // A large file may take long, but a transfer that stops moving is over,
  // and so is one slower than any the file's size is given time for.
  bool stalled = false;
  QPointer<QNetworkReply> weak(raw);
  const auto expire = [&stalled, weak] {
    stalled = true;
    if (weak) QMetaObject::invokeMethod(weak, &QNetworkReply::abort, Qt::QueuedConnection);
  };
  std::unique_ptr<platform::Timer> timer = timers_.oneShot();
  timer->setCallback(expire);
  std::unique_ptr<platform::Timer> deadline = timers_.oneShot();
  deadline->setCallback(expire);
  platform::Timer* rawTimer = timer.get();
  const auto moved = [rawTimer] { rawTimer->start(uploadInactivityMs); };
  QObject::connect(raw, &QNetworkReply::uploadProgress, raw, moved);
  // Every piece of the answer: the progress signal is held back when pieces
  // come close together.
  QObject::connect(raw, &QNetworkReply::readyRead, raw, moved);
  timer->start(uploadInactivityMs);
  deadline->start(uploadDeadlineMs(bytes.size()));

  co_await ReplyDone(raw);
  timer->stop();
  deadline->stop();
  if (!reply.get()) throw AppException(ErrorKind::StorageUnreachable);
  reply->disconnect();
  const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
  if (stalled || !status.isValid()) throw AppException(ErrorKind::StorageUnreachable);
  if (status.toInt() >= 300)
    throw AppException(ErrorKind::StorageRefused, {{QStringLiteral("code"), status.toInt()}});
}

}  // namespace data
