#pragma once
// A test double of the service on 127.0.0.1, started by the tests themselves.
// It speaks every endpoint the client uses, over real HTTP, with in-memory
// tables: sign-in (phone code, code exchange, login code, refresh with
// rotating refresh tokens, expiry), /sync with a change cursor and deletions,
// row writes that stamp updated_at, attachments with an upload target,
// projects, members, invitations, chat, calendars and accounts, settings and
// pictures, the profile, voice, places, export, the assistant status and the
// push list. All users share the tables; invitations are per user.
//
// Each test can script it (a status for the next N calls of a route, a delay,
// a held answer, a dropped connection) and edit rows as a second device, and
// every request is recorded (method, path, query, headers, body).
//
// The program daybern-fake-service runs it for people: on a fixed port, with
// accounts kept apart, and taken off the network and back on demand.

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QtHttpServer/QAbstractHttpServer>

#include <nlohmann/json.hpp>

#include <functional>
#include <map>
#include <optional>
#include <vector>

class QTcpSocket;

namespace fake {

using Json = nlohmann::ordered_json;

struct RecordedRequest {
  QString method;                                // "GET", "PATCH", ...
  QString rawPath;                               // as sent, still percent-encoded
  QString path;                                  // below the API root, decoded: "/rows/tasks/a b"
  QStringList segments;                          // decoded segments of path
  QString rawQuery;                              // as sent
  QList<QPair<QString, QString>> query;          // decoded, in order
  QList<QPair<QByteArray, QByteArray>> headers;  // names as sent
  QByteArray body;

  QByteArray header(const QByteArray& name) const;  // case-insensitive; empty when missing
  bool hasHeader(const QByteArray& name) const;
  std::optional<QString> queryValue(const QString& key) const;
  Json json() const;  // null when the body is not JSON
};

struct Response {
  int status = 200;
  QByteArray body;
  QByteArray contentType = "application/json; charset=utf-8";
};

class FakeService : public QAbstractHttpServer {
  Q_OBJECT

 public:
  explicit FakeService(QObject* parent = nullptr);
  ~FakeService() override;

  // Listens on 127.0.0.1 on the port (0: a free one); returns the port (0 on failure).
  quint16 start(quint16 port = 0);
  // Unreachable: the port is closed and every open connection dropped, as
  // when the service is down; the data and the sessions stay for its return.
  // Returns false when the port cannot be opened again.
  bool setReachable(bool reachable);
  bool reachable() const { return reachable_; }
  // Off for a long-running service: it keeps no record of requests.
  bool recordRequests = true;
  // On: each account gets only its own rows and those of its projects, as
  // from the real service. Off (what the tests script): every user sees every
  // row.
  bool separateAccounts = false;
  // Called once for each account that sign-in (or signIn) creates.
  std::function<void(const QString& userId)> onNewAccount;
  // Called with every answer as it is sent (not for dropped connections).
  std::function<void(const RecordedRequest& request, const Response& response)> onAnswer;
  // Random, new for each service: part of every account id it makes.
  const QString& runId() const { return runId_; }
  QString origin() const;   // "http://127.0.0.1:<port>"
  QString baseUrl() const;  // origin + "/api"

  // ---- accounts and tokens ----
  QString smsCode = QStringLiteral("123456");
  QString yandexCode = QStringLiteral("yandex-code");
  bool phoneLogin = true;
  bool googleOAuth = true;
  std::optional<int> expiresIn = 3600;  // nullopt: the answer leaves "expires_in" out
  // A session answer for the user (created when new), as sign-in would give.
  Json signIn(const QString& userId);
  // Phone sign-in with this number signs in as the user. Numbers are
  // compared as the service compares them: their digits with the country
  // code, however they are written.
  void linkPhone(const QString& phone, const QString& userId);
  // A login code that /auth/login-code exchanges for the user's session.
  QString issueLoginCode(const QString& userId);
  // Every access token issued so far answers 401 from now on.
  void expireAccessTokens();
  void revokeRefreshTokens();
  int refreshCount() const { return refreshCount_; }
  QString userOfToken(const QString& accessToken) const;

  // ---- scripting; path "*" matches any route, "*" as a segment any segment ----
  void failNext(const QString& method, const QString& path, int status, int times = 1,
                std::optional<QString> errorText = std::nullopt);
  void respondNext(const QString& method, const QString& path, Response response, int times = 1);
  // Closes the connection without an answer. The network client resends a
  // dropped request by itself, mostly once, so one failed call takes two
  // drops; now and then it resends twice. A test that must not depend on that
  // drops more and forgets what is left (forgetScripts) once the call failed.
  void dropNext(const QString& method, const QString& path, int times = 2);
  // The request is carried out (a write is stored) but the connection is
  // closed without the answer, as when the answer is lost on the way. Like
  // dropNext, it counts the network client's own resend.
  void loseNext(const QString& method, const QString& path, int times = 2);
  // The answer waits until releaseHeld() (or forever). With an answer given,
  // that answer is what is released, and the request is not carried out.
  void holdNext(const QString& method, const QString& path, int times = 1,
                std::optional<Response> answer = std::nullopt);
  void delayNext(const QString& method, const QString& path, int ms, int times = 1);
  // The answer's head is sent at once, with the body's whole length; the body
  // comes only as trickle() sends it. With an answer given, that answer is
  // what trickles, and the request is not carried out.
  void trickleNext(const QString& method, const QString& path, int times = 1,
                   std::optional<Response> answer = std::nullopt);
  // Sends the next bytes of the body of every answer under way by
  // trickleNext; returns how many of them are still open.
  int trickle(qsizetype bytes = 1);
  int heldCount() const;
  // Scripted answers not used yet.
  int pendingScripts() const { return static_cast<int>(scripts_.size()); }
  void forgetScripts() { scripts_.clear(); }
  void releaseHeld();

  // ---- what was asked ----
  const QList<RecordedRequest>& requests() const { return requests_; }
  QList<RecordedRequest> requestsTo(const QString& method, const QString& path) const;
  int count(const QString& method, const QString& path) const;
  void clearRequests() { requests_.clear(); }

  // ---- the data, as a second device would change it ----
  // Tables by their sync names: profiles, projects, members, tasks, notes,
  // attachments, task_attachments, accounts, calendars, events,
  // chat_messages, chat_attachments, invites.
  static const QStringList& tableNames();
  std::vector<Json> rows(const QString& table) const;
  std::optional<Json> row(const QString& table, const QString& id) const;
  // Stores the row (merged into an existing one), stamps updated_at, moves the cursor.
  Json putRow(const QString& table, Json row);
  // Deletes the row and records the deletion under its wire name.
  void deleteRow(const QString& table, const QString& id);
  qint64 cursor() const { return seq_; }
  // The next /sync answers in full whatever cursor it gets.
  void forceFullSync() { forceFull_ = true; }

  // Each account's settings map, null while it has none; every account has
  // its own, as on the service, whether or not accounts see each other's rows.
  Json& settingsOf(const QString& userId) { return settings_[userId]; }
  Json aliceStatus = {{"available", true},      {"reason", nullptr}, {"is_tester", false},
                      {"for_all", true},        {"linked", false},   {"linked_at", nullptr},
                      {"last_used_at", nullptr}};
  Json pushReminders = nullptr;            // the last list sent to PUT /push/reminders
  QHash<QString, QByteArray> storedFiles;  // upload target token -> bytes
  // On: every download link carries a signature of its own, and one that
  // expireFileLinks() has retired answers 403, as the storage's short-lived
  // signed links do.
  bool signedFileLinks = false;
  void expireFileLinks() { liveSignatures_.clear(); }
  int fileLinksIssued() const { return signaturesIssued_; }

 signals:
  void requestReceived();

 protected:
  bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override;
  void missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) override;

 private:
  enum class Kind { status, drop, lose, hold, delay, trickle };
  struct Script {
    QString method;
    QStringList path;
    Kind kind;
    int remaining;
    Response response;
    int delayMs = 0;
    bool scripted = false;  // a held or trickled request answered with `response`
  };
  struct Row {
    QString key;
    Json data;
    qint64 seq;
  };
  struct Deletion {
    QString table;
    QString id;
    qint64 seq;
  };
  struct Session {
    QString userId;
    bool valid = true;
  };
  struct Slot {
    QString kind;  // "task", "note", "chat"
    QString ownerId;
    QString parentId;
    Json meta;
    bool uploaded = false;
  };
  struct Held {
    QPointer<QTcpSocket> socket;
    Response response;
  };
  struct Trickling {
    QPointer<QTcpSocket> socket;
    QByteArray body;
    qsizetype sent = 0;
  };

  Response route(const RecordedRequest& request, const QString& user);
  Response routeAuth(const RecordedRequest& request);
  Response routeRows(const RecordedRequest& request, const QString& user);
  Response sync(const RecordedRequest& request, const QString& user);
  Response slot(const QString& kind, const QString& parentId, const QString& user,
                const Json& body);
  Response confirm(const QString& kind, const Json& body);
  Response fileUrl(const QString& table, const QString& id);
  QSet<QString> liveSignatures_;
  int signaturesIssued_ = 0;
  Response projects(const RecordedRequest& request, const QString& user);
  Response chat(const RecordedRequest& request, const QString& user);
  Response calendars(const RecordedRequest& request, const QString& user);
  Response misc(const RecordedRequest& request, const QString& user);

  // What an account may see: everything, or its projects and what it owns.
  struct Scope {
    QString user;
    bool everything = true;
    QSet<QString> projects, tasks, notes, calendars, accounts;
  };
  Scope scopeOf(const QString& user) const;
  // The user's role in the project, or empty when not a member.
  QString roleOf(const QString& projectId, const QString& user) const;
  // The refusal of a row write by the user's role (separate accounts only).
  std::optional<Response> refusedWrite(const QString& table, const QString& user,
                                       const std::optional<Json>& stored, const Json& body) const;
  // The project members' ids whose nicknames the text names with "@".
  Json mentionsIn(const QString& projectId, const QString& text, const QString& author) const;
  // The project a row of the table belongs to, or empty.
  QString projectOfRow(const QString& table, const Json& row) const;
  bool visible(const Scope& scope, const QString& table, const Json& row) const;

  std::optional<Script> takeScript(const RecordedRequest& request);
  void write(QTcpSocket* socket, const Response& response);
  static QByteArray headOf(const Response& response);
  QString stamp();
  QString newId(const char* prefix);
  QString ensureUser(const QString& userId, const QString& phone = {});
  Json sessionAnswer(const QString& userId);
  void addMember(const QString& projectId, const QString& userId, const QString& role);
  std::vector<Row>& table(const QString& name);
  const std::vector<Row>* findTable(const QString& name) const;
  static QString keyOf(const QString& table, const Json& row);

  std::vector<Script> scripts_;
  std::vector<Held> held_;
  std::vector<Trickling> trickling_;
  QList<RecordedRequest> requests_;
  std::map<QString, std::vector<Row>> tables_;
  std::vector<Deletion> deletions_;
  QHash<QString, Session> accessTokens_;
  QHash<QString, QString> refreshTokens_;  // token -> user
  QHash<QString, QString> loginCodes_;
  QHash<QString, QString> phoneUsers_;                   // phone digits -> user
  QHash<QString, QString> invitePhones_;                 // invite id -> phone digits
  QHash<QString, QPair<QString, QString>> inviteCodes_;  // code -> (project, role)
  QHash<QString, Slot> slots_;                           // upload token -> slot
  QHash<QString, QString> accountPasswords_;
  std::map<QString, Json> settings_;  // user -> settings map (null: none)
  QHash<QString, Json> images_;       // "<user>/<slot>" -> {"version", "data"}
  qint64 seq_ = 0;
  qint64 counter_ = 0;
  qint64 lastStampMs_ = 0;
  QHash<QString, qint64> settingsSeq_;  // user -> the change counter at the last patch
  int refreshCount_ = 0;
  bool forceFull_ = false;
  // "pid:uid" -> the change counter when the membership began: the project's
  // older rows are news to the new member's next sync.
  QHash<QString, qint64> joinedAt_;
  // Part of every account id made here, new on each run: an account of an
  // earlier run is never met again.
  QString runId_;
  std::vector<QPointer<QTcpSocket>> connections_;
  bool reachable_ = true;
  quint16 port_ = 0;
};

}  // namespace fake
