#pragma once
// The one client of the service's REST API, shared by the sign-in service, the
// push service and every repository. It owns the login session (kept in the
// secret store, restored synchronously at start), refreshes the access token
// before it runs out and after a 401 (one refresh shared by every caller, each
// request repeated at most once), ends a call that moves no byte for 60
// seconds (before the head or within the body) or that is still under way at
// its deadline, and maps every failure to AppException or NetworkException.
// It keeps the online flag the sync status shows.
//
// Never logged: tokens, passwords, request bodies, the Authorization header.

#include "data/app_exception.h"
#include "platform/async.h"
#include "platform/clock.h"
#include "platform/preferences_store.h"
#include "platform/secret_store.h"
#include "platform/stream.h"

#include <QByteArray>
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>
#include <nlohmann/json.hpp>

#include <optional>
#include <utility>
#include <vector>

class QNetworkAccessManager;

namespace data {

using Json = nlohmann::ordered_json;
// Query entries in the order they are sent.
using Query = std::vector<std::pair<QString, QString>>;

// One path segment (an id, a slot, a nickname) in its percent-encoded form:
// everything outside [A-Za-z0-9-._~] is encoded, "/" and "?" included.
QString pathSegment(const QString& value);

// The secret store's key of the stored login.
inline constexpr const char* sessionKey = "daybern.session";
// A call that moves no byte, either way, for this long fails.
inline constexpr int requestTimeoutMs = 60'000;
// However its bytes keep coming, a call ends this long after it was sent
// (with the time its request body takes at minimumBytesPerSecond on top):
// the answers of ordinary calls are small.
inline constexpr qint64 callDeadlineMs = 180'000;
// A page of GET /sync may be as long as any answer that is read
// (maxReplyBytes): about 110 KB a second.
inline constexpr qint64 syncPageDeadlineMs = 600'000;
// The slowest transfer that a request body or an upload is given time for.
inline constexpr qint64 minimumBytesPerSecond = 16 * 1024;
// The deepest nesting of arrays and objects read in an answer; a deeper one
// counts as malformed (a sync page skips such a row and reads the rest).
inline constexpr int maxAnswerDepth = 64;
// An upload that makes no progress for this long fails, and so does one
// still under way this long plus its size at minimumBytesPerSecond after it
// began.
inline constexpr int uploadInactivityMs = 60'000;
// The largest answer of an API call that is read; a longer one fails the call
// as soon as its length, or the bytes it has brought, pass this.
inline constexpr qint64 maxReplyBytes = 64LL * 1024 * 1024;
// What an upload buffers of the storage's answer at a time.
inline constexpr qint64 uploadReplyBufferBytes = 64 * 1024;

// The named options of one call: send(...) with a bearer token unless auth is
// false (the sign-in calls), a JSON body, a query, and the time the call may
// take in all (each request of it: a repeat after a 401 has its own).
struct SendOptions {
  bool auth = true;
  std::optional<Json> body;  // a JSON object (or list) sent as UTF-8
  Query query;
  qint64 deadlineMs = callDeadlineMs;

  static SendOptions withoutAuth(std::optional<Json> body = std::nullopt) {
    SendOptions options;
    options.auth = false;
    options.body = std::move(body);
    return options;
  }
};

// The time a transfer of this many bytes is given at minimumBytesPerSecond.
constexpr qint64 transferMs(qint64 bytes) { return bytes * 1000 / minimumBytesPerSecond; }
// The deadline of an upload of this many bytes.
constexpr qint64 uploadDeadlineMs(qint64 bytes) { return uploadInactivityMs + transferMs(bytes); }

class ApiClient : public QObject {
  Q_OBJECT

 public:
  // preferences may be null (the store failed to open); nothing is read yet.
  ApiClient(QString baseAddress, platform::PreferencesStore* preferences,
            platform::SecretStore& secrets, const platform::Clock& clock,
            platform::TimerFactory& timers, QObject* parent = nullptr);
  ~ApiClient() override;

  // Addresses handed out by the server (upload targets, download and export
  // links, sign-in pages) are used only when they are https. Test builds may
  // also allow plain http to a loopback host.
  void setAllowLoopbackHttp(bool allow) { allowLoopbackHttp_ = allow; }
  bool isSafeServerAddress(const QUrl& address) const;
  // The address when it is safe to use, else nothing.
  std::optional<QUrl> safeServerAddress(const QString& address) const;

  // Loads the stored login; a copy left in the preferences store is moved
  // into the secret store. Emits nothing.
  void restore();

  // One API call. Returns the decoded JSON of a 2xx answer (null for an empty
  // or non-JSON body); throws AppException or NetworkException. An answer
  // longer than maxReplyBytes fails with AppException; a call still under way
  // when the client is destroyed fails with NetworkException.
  QCoro::Task<Json> send(QString method, QString path, SendOptions options = SendOptions());
  QCoro::Task<Json> get(QString path, Query query = {});
  QCoro::Task<Json> post(QString path, Json body = Json::object());
  QCoro::Task<Json> patch(QString path, Json body = Json::object());
  QCoro::Task<Json> del(QString path, Query query = {});
  // The same call, answering the body of a 2xx reply as it came: for large
  // answers read by a faster parser (the sync pages).
  QCoro::Task<QByteArray> sendForBody(QString method, QString path,
                                      SendOptions options = SendOptions());
  QCoro::Task<QByteArray> getBody(QString path, Query query = {});

  // Base address + path, with the query (strictly encoded) when not empty.
  QUrl uri(const QString& path, const Query& query = {}) const;

  // Takes a session answer {"access_token", "refresh_token", "user_id",
  // "expires_in"?}; throws models::JsonTypeError when a required text is missing.
  void setSession(const Json& answer);
  void clearSession();
  // The last session ended because the service refused its tokens (a
  // refresh answered 401), not because this device signed out.
  bool sessionEndedByService() const { return endedByService_; }
  // One shared refresh; true when a new session was taken. Never throws.
  QCoro::Task<bool> refresh();

  // Sends bytes to an upload address of the file storage: PUT, no bearer
  // token, the online flag untouched; fails when the transfer makes no
  // progress for uploadInactivityMs or outlasts its deadline (uploadDeadlineMs).
  // The answer's body is not kept.
  QCoro::Task<void> upload(QUrl address, QByteArray bytes, std::optional<QString> mediaType);

  const std::optional<QString>& userId() const { return userId_; }
  // Every change of the signed-in user (nullopt: signed out); no replay.
  platform::Stream<std::optional<QString>> userIdChanges() const { return userIds_.stream(); }
  // For the sign-out call to the server.
  const std::optional<QString>& refreshToken() const { return refreshToken_; }
  bool hasAccessToken() const { return accessToken_.has_value(); }
  QDateTime expiry() const { return expiry_; }

  bool online() const { return *online_.value(); }
  // The current flag first, then every change.
  platform::Stream<bool> watchOnline() const { return online_.stream(); }
  // Also set by the repository when a connectivity source reports a loss.
  void setOnline(bool online) { online_.add(online); }

 private:
  void endSession(bool byService);
  struct RawReply {
    int status = 0;
    QByteArray body;
  };

  QCoro::Task<RawReply> rawRequest(QByteArray method, QUrl url, std::optional<QByteArray> body,
                                   std::optional<QString> bearer, qint64 deadlineMs);
  QCoro::Task<bool> runRefresh();
  void persistSession();

  QString base_;
  platform::PreferencesStore* preferences_;
  platform::SecretStore& secrets_;
  const platform::Clock& clock_;
  platform::TimerFactory& timers_;
  QNetworkAccessManager* network_;
  bool allowLoopbackHttp_ = false;
  bool endedByService_ = false;

  std::optional<QString> accessToken_;
  std::optional<QString> refreshToken_;
  std::optional<QString> userId_;
  QDateTime expiry_;
  platform::SingleFlight<bool> refreshFlight_;
  platform::ValueStreamController<bool> online_{true};
  platform::EventStreamController<std::optional<QString>> userIds_;
};

}  // namespace data
