/*
 * Plays the service over HTTP on the loopback address, with all its data in memory, so that tests
 * can run real clients against it. handleRequest() records a request, takes the first scripted
 * fault that matches, and otherwise passes the request to the sign-in routes, the file storage or,
 * once its bearer token names a user, the API routes. Rows are JSON objects in named tables, and
 * one growing number, seq_, orders row writes, deletions and settings changes. putRow() and
 * deleteRow() draw that number, and sync() compares it with the client's cursor to choose what to
 * send. A row changed without them would therefore miss incremental syncs. The separateAccounts
 * switch decides whether all users share everything or see and change rows by ownership and
 * project role.
 */
#include "fake_service.h"

#include <QDateTime>
#include <QHostAddress>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>
#include <QtHttpServer/QHttpServerRequest>

#include <algorithm>

namespace fake {

namespace {

std::string s(const QString& text) { return text.toStdString(); }
// Non-string values come back as their JSON text, so 5 gives "5" and true gives "true". Null gives
// an empty string, which lets callers test a cleared field with isEmpty().
QString q(const Json& value) {
  if (value.is_string()) return QString::fromStdString(value.get<std::string>());
  if (value.is_null()) return {};
  return QString::fromStdString(value.dump());
}
// A missing key, a null value and a parent that is no object all give an empty string. The routes
// lean on this to check a request body they haven't validated yet; code that must tell "absent"
// from "null" has to ask contains() itself, as refusedWrite() does for project_id.
QString field(const Json& object, const char* key) {
  if (!object.is_object()) return {};
  auto it = object.find(key);
  return it == object.end() ? QString() : q(*it);
}

// A phone number as the service keeps and compares it: its digits with the
// country code ("+7 999 000-00-01", "8 999 000 00 01" and "79990000001"
// are one number).
QString phoneDigits(const QString& text) {
  QString digits;
  // The range check keeps ASCII digits alone, so spaces, brackets, dashes and the plus all drop
  // out.
  for (QChar c : text)
    if (c >= u'0' && c <= u'9') digits += c;
  // Eleven digits with a leading 8 get a 7 in its place, and ten digits with a leading 9 get a 7
  // in front: "9990000001" becomes "79990000001". Other lengths stay as they are, and text with no
  // digits gives an empty string, which sync() takes as "no phone".
  if (digits.size() == 11 && digits[0] == u'8') {
    digits[0] = u'7';
  } else if (digits.size() == 10 && digits[0] == u'9') {
    digits.prepend(u'7');
  }
  return digits;
}

Response json(const Json& body, int status = 200) {
  return {status, QByteArray::fromStdString(body.dump()), "application/json; charset=utf-8"};
}
Response error(int status, const QString& text) { return json({{"error", s(text)}}, status); }
Response empty() { return {204, {}, {}}; }
Response notFound() { return error(404, QStringLiteral("Не найдено")); }

QByteArray reason(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 201:
      return "Created";
    case 204:
      return "No Content";
    case 400:
      return "Bad Request";
    case 401:
      return "Unauthorized";
    case 403:
      return "Forbidden";
    case 404:
      return "Not Found";
    case 409:
      return "Conflict";
    case 429:
      return "Too Many Requests";
    case 500:
      return "Internal Server Error";
    case 502:
      return "Bad Gateway";
    case 503:
      return "Service Unavailable";
    case 504:
      return "Gateway Timeout";
    default:
      return "Status";
  }
}

QString methodName(QHttpServerRequest::Method method) {
  switch (method) {
    case QHttpServerRequest::Method::Get:
      return QStringLiteral("GET");
    case QHttpServerRequest::Method::Put:
      return QStringLiteral("PUT");
    case QHttpServerRequest::Method::Delete:
      return QStringLiteral("DELETE");
    case QHttpServerRequest::Method::Post:
      return QStringLiteral("POST");
    case QHttpServerRequest::Method::Head:
      return QStringLiteral("HEAD");
    case QHttpServerRequest::Method::Options:
      return QStringLiteral("OPTIONS");
    case QHttpServerRequest::Method::Patch:
      return QStringLiteral("PATCH");
    default:
      return QStringLiteral("OTHER");
  }
}

bool matches(const QStringList& pattern, const QStringList& segments) {
  if (pattern == QStringList{QStringLiteral("*")}) return true;
  if (pattern.size() != segments.size()) return false;
  for (qsizetype i = 0; i < pattern.size(); ++i)
    if (pattern[i] != QLatin1String("*") && pattern[i] != segments[i]) return false;
  return true;
}

QStringList splitPattern(const QString& path) {
  if (path == QLatin1String("*")) return {path};
  return path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
}

// Row-write path names -> sync table names and deletion names.
QString tableOfRowsPath(const QString& name) {
  // An empty result means the table can't be written through /rows, and routeRows() answers 404
  // for it. Members, invites and attachments change through their own routes.
  if (name == QLatin1String("calendar_accounts")) return QStringLiteral("accounts");
  for (const char* t : {"tasks", "notes", "events", "projects", "calendars"})
    if (name == QLatin1String(t)) return name;
  return {};
}
// These names go into the "deleted" list of a sync answer alone. The row lists of the same answer
// use the plain table names, so a deleted member is reported under project_members while living
// ones come under members.
QString deletionName(const QString& table) {
  if (table == QLatin1String("accounts")) return QStringLiteral("calendar_accounts");
  if (table == QLatin1String("members")) return QStringLiteral("project_members");
  if (table == QLatin1String("attachments")) return QStringLiteral("note_attachments");
  return table;
}

}  // namespace

// ---- recorded requests -------------------------------------------------------

QByteArray RecordedRequest::header(const QByteArray& name) const {
  // HTTP header names are case-insensitive, and the first match wins if a header is repeated. A
  // missing header and one with an empty value both give an empty result; hasHeader() tells them
  // apart.
  for (const auto& [key, value] : headers)
    if (key.compare(name, Qt::CaseInsensitive) == 0) return value;
  return {};
}
bool RecordedRequest::hasHeader(const QByteArray& name) const {
  for (const auto& entry : headers)
    if (entry.first.compare(name, Qt::CaseInsensitive) == 0) return true;
  return false;
}
// The first of several equal keys counts. An absent key gives nullopt and a key without a value
// gives a string, so sync() can tell a request without a cursor from one whose cursor is
// unreadable.
std::optional<QString> RecordedRequest::queryValue(const QString& key) const {
  for (const auto& [k, v] : query)
    if (k == key) return v;
  return std::nullopt;
}
Json RecordedRequest::json() const {
  if (body.isEmpty()) return nullptr;
  // Parsing runs with exceptions off, so a malformed body becomes null just as an empty one does.
  // The routes that check is_object() or look for a required field then answer 400.
  Json parsed = Json::parse(body.constBegin(), body.constEnd(), nullptr, false);
  return parsed.is_discarded() ? Json(nullptr) : parsed;
}

// ---- set-up --------------------------------------------------------------------

FakeService::FakeService(QObject* parent)
    : QAbstractHttpServer(parent),
      runId_(QString::number(QRandomGenerator::global()->generate() & 0xffffff, 16)) {
  // Indexing creates every table empty at the start. scopeOf() reads some of them with at(), which
  // throws for a table that doesn't exist.
  for (const QString& name : tableNames()) tables_[name];
}

FakeService::~FakeService() = default;

quint16 FakeService::start(quint16 port) {
  // Port 0 lets the system pick a free port, and a result of 0 means listening failed. The chosen
  // port is kept because origin() builds the URLs from it and setReachable() has to listen on the
  // same one again.
  port_ = listen(QHostAddress::LocalHost, port);
  return port_;
}

bool FakeService::setReachable(bool reachable) {
  if (reachable == reachable_) return true;
  if (!reachable) {
    // Closing a listening server stops new connections but leaves accepted ones open, so the known
    // sockets are cut separately below.
    for (QTcpServer* server : servers()) server->close();
    // The network client keeps connections open between calls; a service
    // that is down answers none of them.
    auto open = std::move(connections_);
    connections_.clear();
    for (const QPointer<QTcpSocket>& socket : open)
      if (socket) socket->abort();
    reachable_ = false;
    return true;
  }
  // The same port is taken again, since clients still hold the old base URL. If that fails,
  // reachable_ stays false and the call can be repeated; servers that are already listening are
  // then skipped.
  for (QTcpServer* server : servers())
    if (!server->isListening() && !server->listen(QHostAddress::LocalHost, port_)) return false;
  reachable_ = true;
  return true;
}

QString FakeService::origin() const { return QStringLiteral("http://127.0.0.1:%1").arg(port_); }
QString FakeService::baseUrl() const { return origin() + QStringLiteral("/api"); }

const QStringList& FakeService::tableNames() {
  static const QStringList names = {QStringLiteral("profiles"),
                                    QStringLiteral("projects"),
                                    QStringLiteral("members"),
                                    QStringLiteral("tasks"),
                                    QStringLiteral("notes"),
                                    QStringLiteral("attachments"),
                                    QStringLiteral("task_attachments"),
                                    QStringLiteral("accounts"),
                                    QStringLiteral("calendars"),
                                    QStringLiteral("events"),
                                    QStringLiteral("chat_messages"),
                                    QStringLiteral("chat_attachments"),
                                    QStringLiteral("invites")};
  return names;
}

QString FakeService::stamp() {
  // Strictly increasing, so two writes in one millisecond still order.
  qint64 ms = std::max(QDateTime::currentMSecsSinceEpoch(), lastStampMs_ + 1);
  lastStampMs_ = ms;
  // The text has a fixed width and is in UTC, so comparing two stamps as strings orders them by
  // time. The "before" filter and the sort in chat() depend on that.
  return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC)
      .toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzzZ"));
}

QString FakeService::newId(const char* prefix) {
  // One counter serves all prefixes, so a first session may get "access-1" and "refresh-2". Ids
  // are distinct, but the numbers under one prefix have gaps, and a test shouldn't count on a
  // particular one.
  return QStringLiteral("%1-%2").arg(QLatin1String(prefix)).arg(++counter_);
}

// ---- tables --------------------------------------------------------------------

std::vector<FakeService::Row>& FakeService::table(const QString& name) { return tables_[name]; }

const std::vector<FakeService::Row>* FakeService::findTable(const QString& name) const {
  // A lookup with find() leaves the map unchanged, which a const method needs. table() indexes
  // instead and creates a table for a name it doesn't know.
  auto it = tables_.find(name);
  return it == tables_.end() ? nullptr : &it->second;
}

// Members have no id of their own; their key joins both ids, as in "p1:user-2". addMember(),
// roleOf(), the member routes and sync() build or split the same form, so a change here has to be
// made there too.
QString FakeService::keyOf(const QString& table, const Json& row) {
  if (table == QLatin1String("members"))
    return field(row, "project_id") + QLatin1Char(':') + field(row, "user_id");
  return field(row, "id");
}

std::vector<Json> FakeService::rows(const QString& name) const {
  // The rows are copied out, so a caller may loop over the result and write to the same table
  // meanwhile, as the caldav/sync route does.
  std::vector<Json> out;
  if (const auto* t = findTable(name))
    for (const Row& r : *t) out.push_back(r.data);
  return out;
}

std::optional<Json> FakeService::row(const QString& name, const QString& id) const {
  // The result is a copy too: it keeps its values after the row is changed or deleted. Accepting
  // an invite relies on this, reading the role after the invite's row is gone.
  if (const auto* t = findTable(name))
    for (const Row& r : *t)
      if (r.key == id) return r.data;
  return std::nullopt;
}

// Inserts a row, or merges the given keys into the stored one with the same key. Keys that aren't
// given keep their values: a change of {"id": "T", "title": "B"} leaves the notes alone. A null is
// stored as null rather than removing the key, and a nested object is replaced whole. The answer
// is the full row after the merge.
Json FakeService::putRow(const QString& name, Json data) {
  auto& t = table(name);
  const QString key = keyOf(name, data);
  // The service's own stamp replaces whatever updated_at the caller sent, so a device with a wrong
  // clock can't decide which change is newer. Members and invites carry no such field.
  if (name != QLatin1String("members") && name != QLatin1String("invites"))
    data["updated_at"] = s(stamp());
  for (Row& r : t) {
    if (r.key == key) {
      for (auto it = data.begin(); it != data.end(); ++it) r.data[it.key()] = it.value();
      // The number moves on even when no value differs, so the next incremental sync carries the
      // row again.
      r.seq = ++seq_;
      return r.data;
    }
  }
  t.push_back({key, data, ++seq_});
  return data;
}

void FakeService::deleteRow(const QString& name, const QString& id) {
  auto& t = table(name);
  std::erase_if(t, [&](const Row& r) { return r.key == id; });
  // The deletion gets a number of its own, as the row that held one is gone, and incremental syncs
  // find it by that. It is recorded even if no row had the key. For a member the reported id is
  // the joined "project:user" key.
  deletions_.push_back({deletionName(name), id, ++seq_});
}

void FakeService::linkPhone(const QString& phone, const QString& userId) {
  // This link decides which account a phone sign-in opens and whether an invited number already
  // belongs to a member. It doesn't touch the profile, whose phone decides which invites sync()
  // delivers, so a test that needs both has to set both.
  phoneUsers_.insert(phoneDigits(phone), userId);
}

void FakeService::addMember(const QString& projectId, const QString& userId, const QString& role) {
  const QString key = projectId + QLatin1Char(':') + userId;
  // This must be read before putRow(), after which the member exists in either case. Say the
  // client's cursor is 40 and the new member row gets number 41: joinedAt_ holds 41, so the next
  // sync adds the project's old rows, and one from cursor 41 on no longer does. A change of role
  // alone leaves joinedAt_ as it was.
  const bool joins = !row(QStringLiteral("members"), key);
  putRow(QStringLiteral("members"), {{"project_id", s(projectId)},
                                     {"user_id", s(userId)},
                                     {"role", s(role)},
                                     {"created_at", s(stamp())}});
  // The project's older rows are news to the new member: its next sync,
  // incremental as any other, carries them.
  if (joins) joinedAt_.insert(key, seq_);
}

QString FakeService::roleOf(const QString& projectId, const QString& user) const {
  const auto member = row(QStringLiteral("members"), projectId + QLatin1Char(':') + user);
  return member ? field(*member, "role") : QString();
}

// Attachments of tasks and notes hold no project id, so the answer comes from their parent row. An
// empty result means a personal row, or a parent that no longer exists.
QString FakeService::projectOfRow(const QString& table, const Json& data) const {
  if (table == QLatin1String("projects")) return field(data, "id");
  if (table == QLatin1String("task_attachments")) {
    const auto task = row(QStringLiteral("tasks"), field(data, "task_id"));
    return task ? field(*task, "project_id") : QString();
  }
  if (table == QLatin1String("attachments")) {
    const auto note = row(QStringLiteral("notes"), field(data, "note_id"));
    return note ? field(*note, "project_id") : QString();
  }
  return field(data, "project_id");
}

std::optional<Response> FakeService::refusedWrite(const QString& table, const QString& user,
                                                  const std::optional<Json>& stored,
                                                  const Json& body) const {
  // A nullopt result means the write may go on. With shared accounts nothing is refused. Below,
  // only tasks, notes and events are judged; projects have their own role check in routeRows().
  if (!separateAccounts) return std::nullopt;
  const bool task = table == QLatin1String("tasks");
  const bool note = table == QLatin1String("notes");
  if (!task && !note && table != QLatin1String("events")) return std::nullopt;
  // Both the project the row is in and the one it moves to.
  QStringList projects;
  // Moving a task from p1 to p2 puts both in the list, and the writer needs a writing role in
  // each. A body without project_id leaves the row where it is, so only the stored project counts.
  if (stored) projects << field(*stored, "project_id");
  if (body.is_object() && body.contains("project_id")) projects << field(body, "project_id");
  if (!stored && !body.contains("project_id")) projects << QString();
  for (const QString& project : projects) {
    // An empty project also comes from a body that sets project_id to null. So taking a row out of
    // a project passes this owner check as well: a member with writing rights can't make another
    // person's task personal. A new row has no stored owner and passes.
    if (project.isEmpty()) {
      // A personal row is its owner's alone.
      if (stored && field(*stored, "owner_id") != user)
        return error(403, QStringLiteral("Запись не найдена или нет прав"));
      continue;
    }
    const QString role = roleOf(project, user);
    if (role.isEmpty()) return error(403, QStringLiteral("Вы не участник проекта"));
    if (role == QLatin1String("viewer")) {
      return error(403, task   ? QStringLiteral("Нет прав изменять задачу")
                        : note ? QStringLiteral("Нет прав изменять заметку")
                               : QStringLiteral("Нет доступа"));
    }
  }
  return std::nullopt;
}

Json FakeService::mentionsIn(const QString& projectId, const QString& text,
                             const QString& author) const {
  // "@" not after a letter, digit or underscore, then 3 to 32 of them.
  static const QRegularExpression pattern(
      QStringLiteral("(?<![A-Za-z0-9_])@([A-Za-z0-9_]{3,32})(?![A-Za-z0-9_])"));
  // Nicknames are lower-cased here and again at the lookup, so "@Anna" and "@anna" name one
  // person. A member without a profile or nickname is left out and can't be mentioned.
  QHash<QString, QString> members;  // nickname, lower-cased -> user id
  for (const Json& member : rows(QStringLiteral("members"))) {
    if (field(member, "project_id") != projectId) continue;
    const QString id = field(member, "user_id");
    const QString nickname =
        field(row(QStringLiteral("profiles"), id).value_or(Json::object()), "nickname");
    if (!nickname.isEmpty()) members.insert(nickname.toLower(), id);
  }
  Json ids = Json::array();
  QSet<QString> seen;
  // Matches are taken in text order, and a repeated name, the author and anybody outside the
  // project are skipped: "@bob @anna @Bob" gives Bob's id, then Anna's. In "mail@host" the letter
  // before "@" rules the match out, and a name of 33 characters isn't cut to 32, because the
  // pattern also looks at what follows.
  for (const QRegularExpressionMatch& match : pattern.globalMatch(text)) {
    const QString id = members.value(match.captured(1).toLower());
    if (id.isEmpty() || id == author || seen.contains(id)) continue;
    seen.insert(id);
    ids.push_back(s(id));
  }
  return ids;
}

// ---- accounts ------------------------------------------------------------------

QString FakeService::ensureUser(const QString& userId, const QString& phone) {
  // Whether the account is new must be known before its profile is written. An existing profile
  // stays untouched, yet a phone passed along is still linked to it. The onNewAccount hook runs
  // last, so it finds the profile and the link in place and can add rows for the user.
  const bool created = !row(QStringLiteral("profiles"), userId);
  if (created) {
    putRow(QStringLiteral("profiles"),
           {{"id", s(userId)},
            {"nickname", nullptr},
            {"display_name", nullptr},
            {"phone", phone.isEmpty() ? Json(nullptr) : Json(s(phoneDigits(phone)))},
            {"yandex_id", nullptr}});
  }
  if (!phone.isEmpty()) linkPhone(phone, userId);
  if (created && onNewAccount) onNewAccount(userId);
  return userId;
}

// Issues a new pair of tokens and leaves the user's earlier sessions alone, so several devices can
// be signed in to one account at once.
Json FakeService::sessionAnswer(const QString& userId) {
  const QString access = newId("access");
  const QString refresh = newId("refresh");
  accessTokens_.insert(access, {userId, true});
  refreshTokens_.insert(refresh, userId);
  Json answer = {
      {"access_token", s(access)}, {"refresh_token", s(refresh)}, {"user_id", s(userId)}};
  // The lifetime is only reported to the client. Whether a token still works here depends on its
  // valid flag, which expireAccessTokens() clears, and not on the time passed.
  if (expiresIn) answer["expires_in"] = *expiresIn;
  return answer;
}

Json FakeService::signIn(const QString& userId) {
  ensureUser(userId);
  return sessionAnswer(userId);
}

QString FakeService::issueLoginCode(const QString& userId) {
  ensureUser(userId);
  const QString code = newId("login");
  // The code is tied to the user until the login-code route takes it out, so it opens one session.
  loginCodes_.insert(code, userId);
  return code;
}

void FakeService::expireAccessTokens() {
  // Refresh tokens survive this: a client's next call gets 401 and it can still refresh. For a
  // session that is over for good, a test calls revokeRefreshTokens() as well.
  for (auto& session : accessTokens_) session.valid = false;
}

void FakeService::revokeRefreshTokens() { refreshTokens_.clear(); }

QString FakeService::userOfToken(const QString& accessToken) const {
  // An unknown token and an expired one give the same empty result, and handleRequest() answers
  // 401 to both.
  auto it = accessTokens_.find(accessToken);
  return it != accessTokens_.end() && it->valid ? it->userId : QString();
}

// ---- scripting -----------------------------------------------------------------

void FakeService::failNext(const QString& method, const QString& path, int status, int times,
                           std::optional<QString> errorText) {
  // With a text the answer has the service's usual {"error": ...} body. Without one it has no body
  // and no content type, so the client has only the status to go by.
  Response response =
      errorText ? error(status, *errorText) : Response{status, QByteArray(), QByteArray()};
  respondNext(method, path, std::move(response), times);
}

void FakeService::respondNext(const QString& method, const QString& path, Response response,
                              int times) {
  scripts_.push_back({method, splitPattern(path), Kind::status, times, std::move(response)});
}

void FakeService::dropNext(const QString& method, const QString& path, int times) {
  // A dropped request is cut off before it is routed, so nothing in the tables changes.
  scripts_.push_back({method, splitPattern(path), Kind::drop, times, {}});
}

void FakeService::loseNext(const QString& method, const QString& path, int times) {
  // Unlike a dropped request, a lost one is carried out first and then the connection is cut. The
  // client sees the same failure, but the write did happen, which is the case a retry has to cope
  // with.
  scripts_.push_back({method, splitPattern(path), Kind::lose, times, {}});
}

void FakeService::holdNext(const QString& method, const QString& path, int times,
                           std::optional<Response> answer) {
  // The last value tells handleRequest() whether an answer was given. Without one the request is
  // routed as usual when it arrives, so the tables change at once and the answer alone waits for
  // releaseHeld().
  scripts_.push_back({method, splitPattern(path), Kind::hold, times, answer.value_or(Response{}), 0,
                      answer.has_value()});
}

void FakeService::delayNext(const QString& method, const QString& path, int ms, int times) {
  // The delay runs on a QTimer, in real milliseconds; a virtual clock that a test moves has no
  // effect on it.
  scripts_.push_back({method, splitPattern(path), Kind::delay, times, {}, ms});
}

void FakeService::trickleNext(const QString& method, const QString& path, int times,
                              std::optional<Response> answer) {
  scripts_.push_back({method, splitPattern(path), Kind::trickle, times, answer.value_or(Response{}),
                      0, answer.has_value()});
}

int FakeService::trickle(qsizetype bytes) {
  // Answers already sent in full, and those whose client has gone, are removed first. Then each
  // remaining one gets up to the given number of bytes, and the result counts those still
  // unfinished. For one body of 10 bytes, three calls with 4 send 4, 4 and 2 bytes and return 1, 1
  // and 0.
  std::erase_if(trickling_, [](const Trickling& t) {
    return !t.socket || t.socket->state() != QAbstractSocket::ConnectedState ||
           t.sent >= t.body.size();
  });
  for (Trickling& t : trickling_) {
    const QByteArray piece = t.body.mid(t.sent, bytes);
    t.socket->write(piece);
    t.sent += piece.size();
  }
  return static_cast<int>(std::count_if(trickling_.begin(), trickling_.end(),
                                        [](const Trickling& t) { return t.sent < t.body.size(); }));
}

int FakeService::heldCount() const {
  int n = 0;
  // A held request whose socket has been destroyed, for instance after the client gave up, no
  // longer counts.
  for (const Held& h : held_)
    if (h.socket) ++n;
  return n;
}

void FakeService::releaseHeld() {
  auto held = std::move(held_);
  // A moved-from container has no promised content, hence the explicit clear().
  held_.clear();
  for (Held& h : held)
    if (h.socket) write(h.socket, h.response);
}

std::optional<FakeService::Script> FakeService::takeScript(const RecordedRequest& request) {
  // Scripts are tried in the order they were set, and the first match is used up before a later
  // one for the same path. So a failure followed by a delay for one path plays out in that order.
  for (auto it = scripts_.begin(); it != scripts_.end(); ++it) {
    if (it->method != QLatin1String("*") && it->method != request.method) continue;
    if (!matches(it->path, request.segments)) continue;
    // The copy is taken before the entry may be erased, which would leave the iterator invalid. A
    // count of 1 or less is good for one request.
    Script script = *it;
    if (--it->remaining <= 0) scripts_.erase(it);
    return script;
  }
  return std::nullopt;
}

QList<RecordedRequest> FakeService::requestsTo(const QString& method, const QString& path) const {
  const QStringList pattern = splitPattern(path);
  QList<RecordedRequest> out;
  // The search covers what handleRequest() recorded, including requests that were dropped, failed
  // by a script or refused for lack of a token. With recordRequests off the result stays empty.
  for (const RecordedRequest& r : requests_)
    if ((method == QLatin1String("*") || r.method == method) && matches(pattern, r.segments))
      out << r;
  return out;
}

int FakeService::count(const QString& method, const QString& path) const {
  return static_cast<int>(requestsTo(method, path).size());
}

// ---- HTTP ----------------------------------------------------------------------

QByteArray FakeService::headOf(const Response& response) {
  QByteArray head =
      "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + reason(response.status) + "\r\n";
  if (!response.contentType.isEmpty()) head += "Content-Type: " + response.contentType + "\r\n";
  // The length is that of the whole body even when the body follows later. For a trickled answer
  // this tells the client that more bytes are due.
  head += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n\r\n";
  return head;
}

void FakeService::write(QTcpSocket* socket, const Response& response) {
  // Held and delayed answers are written long after their request, when the client may have hung
  // up; such an answer is dropped silently.
  if (!socket || socket->state() != QAbstractSocket::ConnectedState) return;
  socket->write(headOf(response) + response.body);
}

void FakeService::missingHandler(const QHttpServerRequest&, QTcpSocket* socket) {
  write(socket, notFound());
}

bool FakeService::handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) {
  RecordedRequest r;
  r.method = methodName(request.method());
  const QUrl url = request.url();
  r.rawPath = url.path(QUrl::FullyEncoded);
  r.rawQuery = url.query(QUrl::FullyEncoded);
  for (const auto& [k, v] : QUrlQuery(r.rawQuery).queryItems(QUrl::FullyDecoded))
    r.query << qMakePair(k, v);
  r.headers = request.headers();
  r.body = request.body();
  QStringList raw = r.rawPath.split(QLatin1Char('/'), Qt::SkipEmptyParts);
  const bool api = !raw.isEmpty() && raw.first() == QLatin1String("api");
  if (api) raw.removeFirst();
  // The path is split before its segments are decoded, so an encoded slash stays inside its id:
  // rows/tasks/a%2Fb has the three segments rows, tasks and "a/b".
  for (const QString& segment : raw) r.segments << QUrl::fromPercentEncoding(segment.toUtf8());
  // The marker keeps storage and file paths apart from API ones, so a script for "/files/x"
  // doesn't catch a download link. It also takes a place in the list, which is why the storage
  // checks below expect three segments.
  if (!api) r.segments.prepend(QStringLiteral("@outside"));
  r.path = QLatin1Char('/') + r.segments.join(QLatin1Char('/'));
  // Recording comes before any fault is applied, so a test can count attempts that got no answer.
  if (recordRequests) requests_ << r;
  emit requestReceived();
  if (!reachable_) {
    socket->abort();
    return true;
  }
  // A kept-alive connection brings many requests on one socket, so it is remembered once. Entries
  // whose socket has been destroyed are cleared out on the same occasion, and setReachable() cuts
  // the rest.
  if (std::none_of(connections_.begin(), connections_.end(),
                   [socket](const QPointer<QTcpSocket>& known) { return known == socket; })) {
    std::erase_if(connections_, [](const QPointer<QTcpSocket>& known) { return !known; });
    connections_.emplace_back(socket);
  }

  std::optional<Script> script = takeScript(r);
  if (script && script->kind == Kind::drop) {
    QPointer<QTcpSocket> weak(socket);
    // The abort waits for the event loop, because the server is still working with the socket
    // during this call. The weak pointer covers a socket that is destroyed before the timer fires.
    QTimer::singleShot(0, this, [weak] {
      if (weak) weak->abort();
    });
    return true;
  }

  Response response;
  // A given answer replaces the routing altogether: the token isn't checked and no table changes.
  if (script && (script->kind == Kind::status || script->scripted)) {
    response = script->response;
  } else if (!api) {
    // The file storage beside the API: upload targets and download links.
    if (r.method == QLatin1String("PUT") && r.segments.size() == 3 &&
        r.segments[1] == QLatin1String("storage") && slots_.contains(r.segments[2])) {
      // The upload carries no bearer token; the slot's token in the path identifies it. The flag
      // set here is what confirm() and a chat message with files ask for, and the stored bytes are
      // later served under the same name.
      slots_[r.segments[2]].uploaded = true;
      storedFiles.insert(r.segments[2], r.body);
      response = empty();
      response.status = 200;
    } else if (r.method == QLatin1String("GET") && r.segments.size() == 3 &&
               r.segments[1] == QLatin1String("files")) {
      if (signedFileLinks &&
          !liveSignatures_.contains(r.queryValue(QStringLiteral("sig")).value_or(QString()))) {
        response = error(403, QStringLiteral("Ссылка устарела"));
      } else {
        response = {200, storedFiles.value(r.segments[2]), "application/octet-stream"};
      }
    } else {
      response = notFound();
    }
  } else if (!r.segments.isEmpty() && r.segments.first() == QLatin1String("auth")) {
    // Sign-in and refresh come before the token check, since a client calling them has no working
    // access token.
    response = routeAuth(r);
  } else {
    QByteArray authorization = r.header("Authorization");
    QString user;
    if (authorization.startsWith("Bearer "))
      user = userOfToken(QString::fromUtf8(authorization.mid(7)));
    // The token is checked before the path, so an unknown API path gives 401 without a valid token
    // and 404 with one.
    response = user.isEmpty() ? error(401, QStringLiteral("Требуется вход")) : route(r, user);
  }

  // The hook runs after routing, so the request's effect is already in the tables. For a held,
  // delayed or trickled answer it runs on arrival, before the client has the whole answer; for a
  // lost one it isn't called.
  if (onAnswer && !(script && script->kind == Kind::lose)) onAnswer(r, response);
  if (script && script->kind == Kind::lose) {
    QPointer<QTcpSocket> weak(socket);
    QTimer::singleShot(0, this, [weak] {
      if (weak) weak->abort();
    });
  } else if (script && script->kind == Kind::hold) {
    held_.push_back({QPointer<QTcpSocket>(socket), response});
  } else if (script && script->kind == Kind::trickle) {
    socket->write(headOf(response));
    trickling_.push_back({QPointer<QTcpSocket>(socket), response.body});
  } else if (script && script->kind == Kind::delay) {
    QPointer<QTcpSocket> weak(socket);
    QTimer::singleShot(script->delayMs, this, [this, weak, response] { write(weak, response); });
  } else {
    write(socket, response);
  }
  return true;
}

// ---- routes --------------------------------------------------------------------

Response FakeService::routeAuth(const RecordedRequest& r) {
  const QStringList& p = r.segments;
  const Json body = r.json();
  const QString sub = p.mid(1).join(QLatin1Char('/'));
  if (r.method == QLatin1String("GET") && sub == QLatin1String("config"))
    return json({{"phone_login", phoneLogin}});
  if (r.method == QLatin1String("GET") && sub == QLatin1String("yandex/start")) {
    // The page ends in the return link, which carries the attempt's state
    // back as the client requires, and shows the code to paste.
    QString link =
        QStringLiteral("daybern://auth/return?login_code=") +
        QString::fromLatin1(QUrl::toPercentEncoding(issueLoginCode(QStringLiteral("yandex-user"))));
    if (const auto state = r.queryValue(QStringLiteral("state")))
      link += QStringLiteral("&state=") + QString::fromLatin1(QUrl::toPercentEncoding(*state));
    // Both values go into one arg() call, which fills the places in a single pass. With chained
    // calls, an encoded character such as %2F in the link would be taken for the place %2.
    // Escaping for HTML turns the link's "&" into "&amp;", as an attribute value needs.
    const QString page = QStringLiteral(
                             "<html><body><p><a href=\"%1\">Войти</a></p><p>Код: %2</p>"
                             "</body></html>")
                             .arg(link.toHtmlEscaped(), yandexCode.toHtmlEscaped());
    return {200, page.toUtf8(), "text/html; charset=utf-8"};
  }
  if (r.method != QLatin1String("POST")) return notFound();
  if (sub == QLatin1String("phone/send")) {
    if (field(body, "phone").isEmpty()) return error(400, QStringLiteral("Укажите номер телефона"));
    return json(Json::object());
  }
  if (sub == QLatin1String("phone/verify")) {
    const QString phone = field(body, "phone");
    if (phone.isEmpty() || field(body, "code") != smsCode)
      return error(400, QStringLiteral("Неверный код"));
    // The number is looked up in its normal form, so it may be typed another way at the next
    // sign-in and still open the same account. For an unknown number ensureUser() creates the
    // account and links the phone, which makes the second sign-in find it.
    QString user = phoneUsers_.value(phoneDigits(phone));
    if (user.isEmpty())
      user = ensureUser(QStringLiteral("user-%1-%2").arg(runId_).arg(++counter_), phone);
    return json(sessionAnswer(user));
  }
  if (sub == QLatin1String("yandex/exchange")) {
    if (field(body, "code") != yandexCode) return error(400, QStringLiteral("Неверный код"));
    return json(sessionAnswer(ensureUser(QStringLiteral("yandex-user-") + runId_)));
  }
  if (sub == QLatin1String("login-code")) {
    // Taking the code removes it, so opening the same link twice gives 400 the second time.
    const QString user = loginCodes_.take(field(body, "login_code"));
    if (user.isEmpty()) return error(400, QStringLiteral("Ссылка для входа устарела"));
    return json(sessionAnswer(user));
  }
  if (sub == QLatin1String("refresh")) {
    // Failed attempts count too, so a test can see how often clients tried to refresh.
    ++refreshCount_;
    // Refresh tokens rotate: each one works once.
    const QString user = refreshTokens_.take(field(body, "refresh_token"));
    if (user.isEmpty()) return error(401, QStringLiteral("Требуется вход"));
    return json(sessionAnswer(user));
  }
  if (sub == QLatin1String("logout")) {
    refreshTokens_.remove(field(body, "refresh_token"));
    return json(Json::object());
  }
  return notFound();
}

// Sends an authorized request to the handler of its area. Order matters: the project chat has to
// be picked out before projects(), which would answer 404 for it, and misc() comes last and gives
// 404 to whatever no handler knows.
Response FakeService::route(const RecordedRequest& r, const QString& user) {
  const QStringList& p = r.segments;
  if (p.isEmpty()) return notFound();
  const QString& head = p.first();
  if (head == QLatin1String("sync") && p.size() == 1 && r.method == QLatin1String("GET"))
    return sync(r, user);
  if (head == QLatin1String("rows")) return routeRows(r, user);
  if (head == QLatin1String("tasks") && p.size() == 2 && p[1] == QLatin1String("archive")) {
    Json tasks = Json::array();
    const Scope scope = scopeOf(user);
    // A task counts as archived when deleted_at holds a value; a null or missing one means it is
    // still in use. The rows pass the same visibility test as in sync().
    for (const Json& t : rows(QStringLiteral("tasks")))
      if (t.contains("deleted_at") && !t["deleted_at"].is_null() &&
          visible(scope, QStringLiteral("tasks"), t))
        tasks.push_back(t);
    return json({{"tasks", tasks}});
  }
  const Json body = r.json();
  if (r.method == QLatin1String("POST") && p.size() == 3 && p[2] == QLatin1String("attachments")) {
    if (head == QLatin1String("tasks")) return slot(QStringLiteral("task"), p[1], user, body);
    if (head == QLatin1String("notes")) return slot(QStringLiteral("note"), p[1], user, body);
  }
  if (p.size() == 2 && p[1] == QLatin1String("confirm") && r.method == QLatin1String("POST")) {
    if (head == QLatin1String("task-attachments")) return confirm(QStringLiteral("task"), body);
    if (head == QLatin1String("attachments")) return confirm(QStringLiteral("note"), body);
  }
  if (head == QLatin1String("task-attachments") || head == QLatin1String("attachments") ||
      head == QLatin1String("chat-attachments")) {
    const QString table =
        head == QLatin1String("task-attachments") ? QStringLiteral("task_attachments")
        : head == QLatin1String("attachments")    ? QStringLiteral("attachments")
                                                  : QStringLiteral("chat_attachments");
    if (p.size() == 3 && p[2] == QLatin1String("url") && r.method == QLatin1String("GET"))
      return fileUrl(table, p[1]);
    if (p.size() == 2 && r.method == QLatin1String("DELETE")) {
      if (!row(table, p[1])) return notFound();
      deleteRow(table, p[1]);
      return empty();
    }
  }
  if (head == QLatin1String("projects") && p.size() >= 3 && p[2] == QLatin1String("chat"))
    return chat(r, user);
  if (head == QLatin1String("chat")) return chat(r, user);
  if (head == QLatin1String("projects") || head == QLatin1String("join") ||
      head == QLatin1String("invites"))
    return projects(r, user);
  if (head == QLatin1String("caldav") || head == QLatin1String("calendar") ||
      head == QLatin1String("google"))
    return calendars(r, user);
  return misc(r, user);
}

// Collects once per request the ids a user may see, so that visible() needs only set lookups for a
// row. With shared accounts the sets stay empty and the everything flag answers instead.
FakeService::Scope FakeService::scopeOf(const QString& user) const {
  Scope scope;
  scope.user = user;
  scope.everything = !separateAccounts;
  if (scope.everything) return scope;
  // The projects must be gathered first, because the test for tasks and notes below reads them.
  for (const Row& m : tables_.at(QStringLiteral("members")))
    if (field(m.data, "user_id") == user) scope.projects.insert(field(m.data, "project_id"));
  // A row without a project belongs to its owner. A row in a project goes by membership alone, so
  // someone who has left the project no longer sees even the tasks they created there.
  const auto own = [&](const Json& row) {
    const QString project = field(row, "project_id");
    return project.isEmpty() ? field(row, "owner_id") == user : scope.projects.contains(project);
  };
  for (const Row& t : tables_.at(QStringLiteral("tasks")))
    if (own(t.data)) scope.tasks.insert(t.key);
  for (const Row& n : tables_.at(QStringLiteral("notes")))
    if (own(n.data)) scope.notes.insert(n.key);
  // Account rows are stored without an owner, so an account becomes visible through a calendar of
  // the user's that points to it.
  for (const Row& c : tables_.at(QStringLiteral("calendars"))) {
    if (field(c.data, "owner_id") != user) continue;
    scope.calendars.insert(c.key);
    if (const QString account = field(c.data, "account_id"); !account.isEmpty())
      scope.accounts.insert(account);
  }
  return scope;
}

bool FakeService::visible(const Scope& scope, const QString& table, const Json& row) const {
  if (scope.everything) return true;
  const auto in = [&](const QSet<QString>& set, const char* key) {
    return set.contains(field(row, key));
  };
  if (table == QLatin1String("projects")) return in(scope.projects, "id");
  if (table == QLatin1String("members") || table == QLatin1String("chat_messages") ||
      table == QLatin1String("chat_attachments"))
    return in(scope.projects, "project_id");
  if (table == QLatin1String("tasks")) return in(scope.tasks, "id");
  if (table == QLatin1String("notes")) return in(scope.notes, "id");
  if (table == QLatin1String("task_attachments")) return in(scope.tasks, "task_id");
  if (table == QLatin1String("attachments")) return in(scope.notes, "note_id");
  if (table == QLatin1String("calendars")) return in(scope.calendars, "id");
  if (table == QLatin1String("accounts")) return in(scope.accounts, "id");
  // An event is visible for any of three reasons: the user owns it, is a member of its project, or
  // owns the calendar it is in.
  if (table == QLatin1String("events"))
    return field(row, "owner_id") == scope.user || in(scope.projects, "project_id") ||
           in(scope.calendars, "calendar_id");
  return true;  // profiles; invites go by phone
}

Response FakeService::sync(const RecordedRequest& r, const QString& user) {
  bool full = forceFull_;
  // The forced full answer is used up by the first sync that arrives, from whichever device.
  forceFull_ = false;
  qint64 since = 0;
  if (auto value = r.queryValue(QStringLiteral("since"))) {
    bool ok = false;
    since = value->toLongLong(&ok);
    // A cursor above seq_ can't have come from this state. With seq_ at 10, a request with
    // since=25 gets everything, as does one with an unreadable or negative cursor.
    if (!ok || since < 0 || since > seq_) full = true;
  } else {
    full = true;
  }
  Json answer = Json::object();
  answer["full"] = full;
  // The client sends this number back as its next since. The answer holds the state up to and
  // including it, which is why the tests below use "greater than".
  answer["cursor"] = s(QString::number(seq_));
  if (full || settingsSeq_.value(user) > since) answer["settings"] = {{"data", settingsOf(user)}};
  Json deleted = Json::array();
  // A full answer lists no deletions, because it carries the whole current state.
  if (!full)
    for (const Deletion& d : deletions_)
      if (d.seq > since) deleted.push_back({{"tbl", s(d.table)}, {"row_id", s(d.id)}});
  answer["deleted"] = deleted;
  const QString userPhone =
      phoneDigits(field(row(QStringLiteral("profiles"), user).value_or(Json()), "phone"));
  const Scope scope = scopeOf(user);
  QSet<QString> joined;  // projects the user became a member of since the cursor
  if (!full && separateAccounts) {
    // The part before the first colon is taken as the project, so a project id must not contain
    // one; a user id may.
    for (auto it = joinedAt_.cbegin(); it != joinedAt_.cend(); ++it) {
      const qsizetype colon = it.key().indexOf(QLatin1Char(':'));
      if (it.value() > since && it.key().mid(colon + 1) == user)
        joined.insert(it.key().left(colon));
    }
  }
  for (const QString& name : tableNames()) {
    Json list = Json::array();
    const bool whole = name == QLatin1String("profiles") || name == QLatin1String("invites");
    // In an incremental answer a row last written at 5 is skipped for a cursor of 7, unless its
    // project is one the user has joined since. Profiles go out whole every time. Invites also
    // ignore the cursor and are matched by phone, so an invite row without an entry in
    // invitePhones_ reaches nobody.
    for (const Row& row : table(name)) {
      if (name == QLatin1String("invites")) {
        if (userPhone.isEmpty() || invitePhones_.value(row.key) != userPhone) continue;
      } else if (!full && !whole && row.seq <= since &&
                 (joined.isEmpty() || !joined.contains(projectOfRow(name, row.data)))) {
        continue;
      }
      if (!visible(scope, name, row.data)) continue;
      list.push_back(row.data);
    }
    answer[s(name)] = list;
  }
  return json(answer);
}

Response FakeService::routeRows(const RecordedRequest& r, const QString& user) {
  const QStringList& p = r.segments;
  if (p.size() < 2) return notFound();
  const QString name = tableOfRowsPath(p[1]);
  if (name.isEmpty()) return notFound();
  Json body = r.json();
  if (r.method == QLatin1String("POST") && p.size() == 2) {
    if (!body.is_object() || field(body, "id").isEmpty())
      return error(400, QStringLiteral("Неверные данные"));
    // The duplicate check comes before the rights check. A client that repeats a create whose
    // answer was lost gets 409 and can tell that the row is there.
    if (row(name, field(body, "id"))) return error(409, QStringLiteral("Запись уже существует"));
    if (auto refused = refusedWrite(name, user, std::nullopt, body)) return *refused;
    if (!body.contains("created_at")) body["created_at"] = s(stamp());
    // A row sent without an owner gets the signed-in user. Without one, a personal row would be
    // visible to nobody once accounts are separate.
    if ((name == QLatin1String("tasks") || name == QLatin1String("notes") ||
         name == QLatin1String("projects") || name == QLatin1String("events") ||
         name == QLatin1String("calendars")) &&
        (!body.contains("owner_id") || body["owner_id"].is_null()))
      body["owner_id"] = s(user);
    if (name == QLatin1String("tasks") && !body.contains("deleted_at"))
      body["deleted_at"] = nullptr;
    Json stored = putRow(name, body);
    // The creator becomes a member at once. Visibility of projects goes by membership, so with
    // separate accounts the project would otherwise be missing from its creator's own sync.
    if (name == QLatin1String("projects"))
      addMember(field(stored, "id"), user, QStringLiteral("owner"));
    return json(stored, 201);
  }
  if (p.size() != 3) return notFound();
  const QString id = p[2];
  const std::optional<Json> stored = row(name, id);
  if (!stored) return error(404, QStringLiteral("Запись не найдена"));
  if (auto refused = refusedWrite(name, user, stored, body)) return *refused;
  if (name == QLatin1String("projects") && separateAccounts) {
    const QString role = roleOf(id, user);
    if (role.isEmpty()) return error(403, QStringLiteral("Вы не участник проекта"));
    // Deleting a project takes the owner; changing it is open to an admin too.
    const bool deleting = r.method == QLatin1String("DELETE");
    if (deleting ? role != QLatin1String("owner")
                 : role != QLatin1String("owner") && role != QLatin1String("admin"))
      return error(403, QStringLiteral("Нет доступа"));
  }
  if (r.method == QLatin1String("PATCH")) {
    if (!body.is_object()) return error(400, QStringLiteral("Неверные данные"));
    // The id in the path wins over one in the body. putRow() finds its row by this field, so
    // another id there would write to a different row or add a new one.
    body["id"] = s(id);
    return json(putRow(name, body));
  }
  if (r.method == QLatin1String("DELETE")) {
    deleteRow(name, id);
    return empty();
  }
  return notFound();
}

// First of three steps for a file: this reserves a token and returns its upload address, the PUT
// to /storage marks the token as uploaded, and confirm() turns it into an attachment row. Until
// then sync() knows nothing of the file.
Response FakeService::slot(const QString& kind, const QString& parentId, const QString& user,
                           const Json& body) {
  const QString table =
      kind == QLatin1String("task") ? QStringLiteral("tasks") : QStringLiteral("notes");
  if (!row(table, parentId)) return error(404, QStringLiteral("Запись не найдена"));
  if (field(body, "file_name").isEmpty()) return error(400, QStringLiteral("Неверные данные"));
  const QString token = newId("upload");
  slots_.insert(token, {kind, user, parentId, body, false});
  return json({{"upload_url", s(origin() + QStringLiteral("/storage/") + token)},
               {"upload_token", s(token)}});
}

Response FakeService::confirm(const QString& kind, const Json& body) {
  const QString token = field(body, "upload_token");
  auto it = slots_.find(token);
  // The kind must match, so a token reserved for a note can't be confirmed as a task's attachment.
  if (it == slots_.end() || it->kind != kind)
    return error(404, QStringLiteral("Загрузка не найдена"));
  // This refusal leaves the slot in place, so the client can still upload the file and confirm
  // again.
  if (!it->uploaded) return error(400, QStringLiteral("Файл не загружен"));
  // The slot is copied before it is erased, as the row below is built from it. A second confirm
  // with the same token finds nothing and gets 404.
  const Slot slot = *it;
  slots_.erase(it);
  Json attachment = {{"id", s(newId("att"))}};
  attachment[kind == QLatin1String("task") ? "task_id" : "note_id"] = s(slot.parentId);
  attachment["owner_id"] = s(slot.ownerId);
  attachment["file_name"] = slot.meta.value("file_name", Json(""));
  attachment["size_bytes"] = slot.meta.value("size", Json(0));
  attachment["mime_type"] = slot.meta.value("mime_type", Json(nullptr));
  // The token doubles as the key in storedFiles, and fileUrl() builds the download link from this
  // field.
  attachment["storage_path"] = s(token);
  attachment["created_at"] = s(stamp());
  return json(putRow(kind == QLatin1String("task") ? QStringLiteral("task_attachments")
                                                   : QStringLiteral("attachments"),
                     attachment));
}

Response FakeService::fileUrl(const QString& table, const QString& id) {
  auto attachment = row(table, id);
  if (!attachment) return notFound();
  QString url = origin() + QStringLiteral("/files/") + field(*attachment, "storage_path");
  if (signedFileLinks) {
    // Each call issues a new signature and records it as live. The file route admits only recorded
    // ones, so with signedFileLinks on, a link put together from storage_path alone is refused
    // with 403.
    const QString signature = QString::number(++signaturesIssued_);
    liveSignatures_.insert(signature);
    url += QStringLiteral("?sig=") + signature;
  }
  return json({{"url", s(url)}});
}

Response FakeService::projects(const RecordedRequest& r, const QString& user) {
  const QStringList& p = r.segments;
  const Json body = r.json();
  if (p.first() == QLatin1String("join") && p.size() == 1 && r.method == QLatin1String("POST")) {
    auto it = inviteCodes_.find(field(body, "code"));
    if (it == inviteCodes_.end()) return error(404, QStringLiteral("Приглашение не найдено"));
    // The code isn't removed, so several people can join with it, each with the role that was
    // chosen when the code was made.
    addMember(it->first, user, it->second);
    return json({{"project_id", s(it->first)}});
  }
  if (p.first() == QLatin1String("invites") && p.size() == 3 && r.method == QLatin1String("POST")) {
    auto invite = row(QStringLiteral("invites"), p[1]);
    if (!invite) return error(404, QStringLiteral("Приглашение не найдено"));
    const QString project = field(*invite, "project_id");
    // The invite goes whether it is accepted or declined, and its deletion reaches clients by
    // sync. The role is still read afterwards from the copy taken above.
    deleteRow(QStringLiteral("invites"), p[1]);
    if (p[2] == QLatin1String("accept")) {
      addMember(project, user, field(*invite, "role"));
      return json({{"project_id", s(project)}});
    }
    if (p[2] == QLatin1String("decline")) return json(Json::object());
    return notFound();
  }
  if (p.size() < 3) return notFound();
  const QString pid = p[1];
  auto project = row(QStringLiteral("projects"), pid);
  if (!project) return error(404, QStringLiteral("Проект не найден"));
  const QString myRole = roleOf(pid, user);
  // With shared accounts everybody may manage members and invitations. Otherwise it takes the
  // owner or an admin, and a user who isn't in the project is turned away below.
  const bool manages =
      !separateAccounts || myRole == QLatin1String("owner") || myRole == QLatin1String("admin");
  if (separateAccounts && myRole.isEmpty())
    return error(403, QStringLiteral("Вы не участник проекта"));
  if (p[2] == QLatin1String("members") && p.size() == 4) {
    const QString key = pid + QLatin1Char(':') + p[3];
    if (!row(QStringLiteral("members"), key))
      return error(404, QStringLiteral("Участник не найден"));
    if (r.method == QLatin1String("PATCH") && !manages)
      return error(403, QStringLiteral("Менять роли может владелец или администратор проекта"));
    // Leaving is every member's own choice.
    if (r.method == QLatin1String("DELETE") && !manages && p[3] != user)
      return error(403, QStringLiteral("Нет прав исключить участника"));
    if (r.method == QLatin1String("PATCH")) {
      // The member is known to exist at this point, so a plain merge will do: created_at is kept
      // and the project's old rows aren't sent again as they are for someone who joins.
      putRow(QStringLiteral("members"), {{"project_id", s(pid)},
                                         {"user_id", s(p[3])},
                                         {"role", body.value("role", Json("editor"))}});
      return json(Json::object());
    }
    if (r.method == QLatin1String("DELETE")) {
      deleteRow(QStringLiteral("members"), key);
      return empty();
    }
  }
  if ((p[2] == QLatin1String("invite") || p[2] == QLatin1String("invite-code")) && !manages)
    return error(403,
                 QStringLiteral("Приглашать участников может владелец или администратор проекта"));
  if (p[2] == QLatin1String("invite") && r.method == QLatin1String("POST")) {
    const QString phone = field(body, "phone");
    const QString role = field(body, "role");
    if (phone.isEmpty()) return error(400, QStringLiteral("Укажите номер телефона"));
    // An account of that phone is invited like anyone else; only one that is
    // already in the project answers "member".
    if (const QString member = phoneUsers_.value(phoneDigits(phone));
        !member.isEmpty() && !roleOf(pid, member).isEmpty())
      return json({{"result", "member"}});
    const QString id = newId("invite");
    // The phone is kept beside the row and not in it, so clients don't receive it. sync() compares
    // it with the phone in the user's profile, which means the invited person may sign up later
    // and still get the invite.
    invitePhones_.insert(id, phoneDigits(phone));
    // The project's name, colour and icon are copied into the invite, because the invited person
    // can't see the project's own row before joining. A later change to the project doesn't reach
    // the copy.
    putRow(QStringLiteral("invites"),
           {{"id", s(id)},
            {"project_id", s(pid)},
            {"project_name", project->value("name", Json(""))},
            {"project_color", project->value("color", Json(nullptr))},
            {"project_icon", project->value("icon", Json(nullptr))},
            {"invited_by_name", nullptr},
            {"role", s(role)},
            {"expires_at", s(QDateTime::currentDateTimeUtc().addDays(7).toString(
                               QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzzZ")))}});
    return json({{"result", "invited"}});
  }
  if (p[2] == QLatin1String("invite-code") && r.method == QLatin1String("POST")) {
    const QString code = newId("code");
    inviteCodes_.insert(code, qMakePair(pid, field(body, "role")));
    return json({{"code", s(code)}});
  }
  return notFound();
}

Response FakeService::chat(const RecordedRequest& r, const QString& user) {
  const QStringList& p = r.segments;
  const Json body = r.json();
  if (p.size() < 2) return notFound();
  if (p.first() == QLatin1String("chat") && p.size() == 2) {
    auto message = row(QStringLiteral("chat_messages"), p[1]);
    if (!message) return error(404, QStringLiteral("Сообщение не найдено"));
    if (r.method == QLatin1String("PATCH")) {
      const Json text = body.value("body", Json(""));
      // Mentions are worked out again from the new text, still leaving out the message's original
      // author. The fields not named here keep their values, so the message stays at its place in
      // the history, which goes by created_at.
      return json(putRow(QStringLiteral("chat_messages"),
                         {{"id", s(p[1])},
                          {"body", text},
                          {"mentions", mentionsIn(field(*message, "project_id"), q(text),
                                                  field(*message, "author_id"))},
                          {"edited_at", s(stamp())}}));
    }
    if (r.method == QLatin1String("DELETE")) {
      // A deleted message stays as a row with deleted_at set. Clients therefore receive it as a
      // changed row and not in the list of deletions.
      putRow(QStringLiteral("chat_messages"), {{"id", s(p[1])}, {"deleted_at", s(stamp())}});
      return empty();
    }
    return notFound();
  }
  const QString pid = p[1];
  if (!row(QStringLiteral("projects"), pid)) return error(404, QStringLiteral("Проект не найден"));
  if (p.size() == 4 && p[3] == QLatin1String("uploads") && r.method == QLatin1String("POST")) {
    const QString token = newId("upload");
    // Chat files need no confirm step: the slot waits until a message names its token among its
    // uploads.
    slots_.insert(token, {QStringLiteral("chat"), user, pid, body, false});
    return json({{"upload_url", s(origin() + QStringLiteral("/storage/") + token)},
                 {"upload_token", s(token)}});
  }
  if (p.size() != 3) return notFound();
  if (r.method == QLatin1String("POST")) {
    // A client may choose the id itself. If it repeats a send whose answer was lost, the 409 below
    // keeps the message from being stored twice.
    const QString id = field(body, "id").isEmpty() ? newId("msg") : field(body, "id");
    if (row(QStringLiteral("chat_messages"), id))
      return error(409, QStringLiteral("Запись уже существует"));
    Json attachments = Json::array();
    // All tokens are checked before anything is written, so one bad token leaves neither a message
    // without its files nor used-up slots.
    for (const Json& token : body.value("uploads", Json::array())) {
      auto it = slots_.find(q(token));
      if (it == slots_.end() || it->kind != QLatin1String("chat") || !it->uploaded)
        return error(400, QStringLiteral("Файл не загружен"));
    }
    if (separateAccounts && roleOf(pid, user).isEmpty())
      return error(403, QStringLiteral("Вы не участник проекта"));
    const Json text = body.value("body", Json(""));
    Json message =
        putRow(QStringLiteral("chat_messages"), {{"id", s(id)},
                                                 {"project_id", s(pid)},
                                                 {"author_id", s(user)},
                                                 {"body", text},
                                                 {"mentions", mentionsIn(pid, q(text), user)},
                                                 {"created_at", s(stamp())},
                                                 {"edited_at", nullptr},
                                                 {"deleted_at", nullptr},
                                                 {"kind", "text"},
                                                 {"task_id", nullptr}});
    for (const Json& token : body.value("uploads", Json::array())) {
      // Taking the slot uses up the token, so a later message can't attach the same upload again.
      const Slot slot = slots_.take(q(token));
      attachments.push_back(putRow(QStringLiteral("chat_attachments"),
                                   {{"id", s(newId("chatfile"))},
                                    {"message_id", s(id)},
                                    {"project_id", s(pid)},
                                    {"file_name", slot.meta.value("file_name", Json(""))},
                                    {"size_bytes", slot.meta.value("size", Json(0))},
                                    {"mime_type", slot.meta.value("mime_type", Json(nullptr))},
                                    {"storage_path", q(token).toStdString()}}));
    }
    return json({{"message", message}, {"attachments", attachments}});
  }
  if (r.method == QLatin1String("GET")) {
    const int limit = r.queryValue(QStringLiteral("limit")).value_or(QStringLiteral("50")).toInt();
    const auto before = r.queryValue(QStringLiteral("before"));
    std::vector<Json> older;
    // The "before" stamp itself is excluded, so a client passes the created_at of its oldest
    // message to get the next page.
    for (const Json& m : rows(QStringLiteral("chat_messages")))
      if (field(m, "project_id") == pid && (!before || field(m, "created_at") < *before))
        older.push_back(m);
    std::sort(older.begin(), older.end(), [](const Json& a, const Json& b) {
      return field(a, "created_at") > field(b, "created_at");
    });
    // Messages are sorted newest first and then cut. With 120 messages and a limit of 50 the pages
    // hold 50, 50 and 20, and has_more is true, true and false.
    const bool hasMore = static_cast<int>(older.size()) > limit;
    if (hasMore) older.resize(static_cast<size_t>(limit));
    Json messages = Json::array();
    Json attachments = Json::array();
    for (const Json& m : older) {
      messages.push_back(m);
      for (const Json& a : rows(QStringLiteral("chat_attachments")))
        if (field(a, "message_id") == field(m, "id")) attachments.push_back(a);
    }
    return json({{"messages", messages}, {"attachments", attachments}, {"has_more", hasMore}});
  }
  return notFound();
}

Response FakeService::calendars(const RecordedRequest& r, const QString& user) {
  const QStringList& p = r.segments;
  const Json body = r.json();
  const QString sub = p.join(QLatin1Char('/'));
  // Adds an account together with one calendar, taking the optional settings from the request
  // body. The calendar carries the owner, and scopeOf() finds the account through it; without the
  // calendar the account would be visible to nobody when accounts are separate. It is read-only
  // unless two_way is set.
  auto addAccount = [&](const QString& provider, const QString& username, const QString& server,
                        const QString& name) {
    const QString id = newId("account");
    putRow(QStringLiteral("accounts"),
           {{"id", s(id)},
            {"provider", s(provider)},
            {"server_url", server.isEmpty() ? Json(nullptr) : Json(s(server))},
            {"username", s(username)},
            {"timezone", body.value("timezone", Json(nullptr))},
            {"sync_interval_minutes", body.value("sync_interval_minutes", Json(60))},
            {"two_way", body.value("two_way", Json(false))},
            {"last_synced_at", nullptr},
            {"last_error", nullptr}});
    putRow(QStringLiteral("calendars"), {{"id", s(newId("calendar"))},
                                         {"owner_id", s(user)},
                                         {"account_id", s(id)},
                                         {"name", s(name)},
                                         {"color", 4283215696LL},
                                         {"is_visible", true},
                                         {"is_readonly", !body.value("two_way", false)},
                                         {"is_default", false}});
    return id;
  };
  if (r.method == QLatin1String("GET") && sub == QLatin1String("calendar/providers"))
    return json({{"google_oauth", googleOAuth}});
  if (r.method != QLatin1String("POST")) return notFound();
  if (sub == QLatin1String("caldav/accounts")) {
    if (field(body, "username").isEmpty() || field(body, "password").isEmpty())
      return error(400, QStringLiteral("Неверный логин или пароль"));
    const QString id = addAccount(field(body, "provider"), field(body, "username"),
                                  field(body, "server_url"), field(body, "username"));
    // Passwords are kept apart from the account rows, because sync() sends those rows to clients
    // as they are.
    accountPasswords_.insert(id, field(body, "password"));
    return json(Json::object());
  }
  if (sub == QLatin1String("calendar/ics")) {
    const QUrl feed(field(body, "url"));
    // A bare word such as "calendar" is a valid relative URL, so the host is checked too. It also
    // serves as the calendar's name when none was given.
    if (!feed.isValid() || feed.host().isEmpty())
      return error(400, QStringLiteral("Неверный адрес календаря"));
    const QString name = field(body, "name");
    addAccount(QStringLiteral("ics"), {}, feed.toString(), name.isEmpty() ? feed.host() : name);
    return json(Json::object());
  }
  if (sub == QLatin1String("google/connect"))
    return json({{"url", s(origin() + QStringLiteral("/google/oauth?state=") + newId("state"))}});
  if (p.size() == 4 && p[0] == QLatin1String("caldav") && p[1] == QLatin1String("accounts") &&
      p[3] == QLatin1String("password")) {
    if (!row(QStringLiteral("accounts"), p[2]))
      return error(404, QStringLiteral("Аккаунт не найден"));
    accountPasswords_.insert(p[2], field(body, "password"));
    return json(Json::object());
  }
  if (sub == QLatin1String("caldav/sync")) {
    const QString account = field(body, "account_id");
    if (!account.isEmpty() && !row(QStringLiteral("accounts"), account))
      return error(404, QStringLiteral("Аккаунт не найден"));
    // Without an account_id every account is marked as synced. Only the stamp is passed, and
    // putRow() keeps the rest of the row.
    for (const Json& a : rows(QStringLiteral("accounts")))
      if (account.isEmpty() || field(a, "id") == account)
        putRow(QStringLiteral("accounts"), {{"id", a["id"]}, {"last_synced_at", s(stamp())}});
    return json(Json::object());
  }
  return notFound();
}

Response FakeService::misc(const RecordedRequest& r, const QString& user) {
  const QStringList& p = r.segments;
  const Json body = r.json();
  const QString& head = p.first();
  if (head == QLatin1String("settings") && p.size() == 1 && r.method == QLatin1String("PATCH")) {
    if (!body.is_object() || !body.contains("data") || !body["data"].is_object())
      return error(400, QStringLiteral("Неверные данные"));
    Json& settings = settingsOf(user);
    if (!settings.is_object()) settings = Json::object();
    // A null removes the key here, while putRow() would store it. Stored {"a": 1, "b": 2} with a
    // change of {"a": null, "c": 3} becomes {"b": 2, "c": 3}.
    for (auto it = body["data"].begin(); it != body["data"].end(); ++it) {
      if (it.value().is_null())
        settings.erase(it.key());
      else
        settings[it.key()] = it.value();
    }
    // The new number is what makes the user's other devices receive the settings: an incremental
    // sync includes them only if this number is above its cursor.
    settingsSeq_.insert(user, ++seq_);
    return json({{"data", settings}});
  }
  if (head == QLatin1String("settings") && p.size() == 3 && p[1] == QLatin1String("images")) {
    if (r.method == QLatin1String("PUT")) {
      if (!body.is_object() || !body.contains("data"))
        return error(400, QStringLiteral("Неверные данные"));
      // Pictures are keyed by user and name, so two accounts can use the same name. They take no
      // sequence number and aren't part of sync(); a client has to ask for them.
      images_.insert(user + QLatin1Char('/') + p[2],
                     {{"version", body.value("version", Json(""))}, {"data", body["data"]}});
      return json(Json::object());
    }
    if (r.method == QLatin1String("GET")) {
      const QString image = user + QLatin1Char('/') + p[2];
      if (!images_.contains(image)) return error(404, QStringLiteral("Картинки нет"));
      return json(images_.value(image));
    }
  }
  if (head == QLatin1String("me") && p.size() == 1 && r.method == QLatin1String("PATCH")) {
    if (!body.is_object()) return error(400, QStringLiteral("Неверные данные"));
    // Only the display name and the nickname are taken from the body, so a client can't change its
    // phone or id this way.
    Json change = {{"id", s(user)}};
    if (body.contains("display_name")) change["display_name"] = body["display_name"];
    if (body.contains("nickname")) {
      const QString wanted = field(body, "nickname");
      // The user's own profile is left out of the comparison, so saving an unchanged nickname
      // succeeds. Clearing it is allowed for any number of users. The check comes before the
      // write, so a refused nickname leaves the display name unchanged too.
      for (const Json& profile : rows(QStringLiteral("profiles")))
        if (!wanted.isEmpty() && field(profile, "nickname") == wanted &&
            field(profile, "id") != user)
          return error(409, QStringLiteral("Этот ник уже занят"));
      change["nickname"] = body["nickname"];
    }
    return json(putRow(QStringLiteral("profiles"), change));
  }
  if (head == QLatin1String("nicknames") && p.size() == 2 && r.method == QLatin1String("GET")) {
    bool available = true;
    for (const Json& profile : rows(QStringLiteral("profiles")))
      if (field(profile, "nickname") == p[1] && field(profile, "id") != user) available = false;
    return json({{"available", available}});
  }
  if (head == QLatin1String("voice") && p.size() == 2 && p[1] == QLatin1String("parse") &&
      r.method == QLatin1String("POST")) {
    const QString prefer = field(body, "prefer");
    // Nothing is parsed: the text comes back as the title, with the kind the client preferred or
    // "task", so a test knows the result in advance.
    return json({{"kind", s(prefer.isEmpty() ? QStringLiteral("task") : prefer)},
                 {"title", body.value("text", Json(""))},
                 {"text", nullptr},
                 {"warnings", Json::array()},
                 {"message", nullptr}});
  }
  if (head == QLatin1String("geo") && p.size() == 2 && r.method == QLatin1String("GET")) {
    if (p[1] == QLatin1String("reverse")) {
      const auto lat = r.queryValue(QStringLiteral("lat"));
      const auto lon = r.queryValue(QStringLiteral("lon"));
      if (!lat || !lon) return error(400, QStringLiteral("Неверные данные"));
      return json({{"value", s(*lat + QStringLiteral(", ") + *lon)}});
    }
    if (p[1] == QLatin1String("suggest")) {
      const QString text = r.queryValue(QStringLiteral("q")).value_or(QString());
      Json items = Json::array();
      // The suggestion repeats the query at fixed coordinates, and an empty query gives an empty
      // list.
      if (!text.isEmpty()) items.push_back({{"value", s(text)}, {"lat", 55.75}, {"lon", 37.62}});
      return json({{"items", items}});
    }
  }
  if (head == QLatin1String("export") && p.size() == 1 && r.method == QLatin1String("POST"))
    return json({{"url", s(origin() + QStringLiteral("/files/export-") +
                           QString::fromLatin1(QUrl::toPercentEncoding(user)))}});
  if (head == QLatin1String("alice") && p.size() == 2) {
    if (p[1] == QLatin1String("status") && r.method == QLatin1String("GET"))
      return json(aliceStatus);
    if (p[1] == QLatin1String("link") && r.method == QLatin1String("DELETE")) {
      aliceStatus["linked"] = false;
      aliceStatus["linked_at"] = nullptr;
      return empty();
    }
  }
  if (head == QLatin1String("push") && p.size() == 2 && p[1] == QLatin1String("reminders") &&
      r.method == QLatin1String("PUT")) {
    if (!body.is_object() || !body.contains("reminders"))
      return error(400, QStringLiteral("Неверные данные"));
    // The new list replaces the previous one whole and is kept for tests to read. It is a single
    // list, not one per user.
    pushReminders = body["reminders"];
    return json(Json::object());
  }
  return notFound();
}

}  // namespace fake
