// Projects, their board columns, members, invitations and join codes. None
// of these works offline: the local tables change only after the server has
// answered.

#include "data/api_repository.h"
#include "data/api_repository_ops.h"
#include "models/json.h"

namespace data {

namespace {

QString projectPath(const QString& projectId) {
  return QStringLiteral("/projects/") + pathSegment(projectId);
}

// Shared by the role change (PATCH) and the removal (DELETE), so both address the same membership.
QString memberPath(const QString& projectId, const QString& userId) {
  return projectPath(projectId) + QStringLiteral("/members/") + pathSegment(userId);
}

Json roleBody(models::ProjectRole role) {
  return Json{{"role", models::nameOf(role).toStdString()}};
}

}  // namespace

// The project is taken by value and moved into the job, so the job holds its own copy while the
// request is under way and the caller's may go.
QCoro::Task<void> ApiRepository::saveProject(models::Project project) {
  return engine_.jobs().call("repository.save_project", saveProjectJob(std::move(project)));
}

platform::Work<void> ApiRepository::saveProjectJob(models::Project project) {
  // The creation stamp tells a new project from a stored one: without it the row is posted to the
  // collection, with it the row under the project's id is patched. A new project must therefore
  // come here with createdAt unset.
  const bool isNew = !project.createdAt;
  QCoro::Task<Json> request =
      isNew ? client_.post(QStringLiteral("/rows/projects"), project.toJson())
            : client_.patch(QStringLiteral("/rows/projects/") + pathSegment(project.id),
                            project.toJson());
  const Json row = co_await std::move(request);
  if (engine_.disposed()) co_return;
  // The table takes the row the server answered with, not the one passed in, so values the server
  // set or changed are the ones kept. An answer that is not an object puts no row.
  engine_.tables().projects.putJson(ops::rowsOf(row));
  if (!isNew) co_return;
  // The server makes the owner's membership and the like with a new
  // project; they are here when the call completes.
  QCoro::Task<void> pass = engine_.refresh();
  co_await std::move(pass);
}

QCoro::Task<void> ApiRepository::deleteProject(QString projectId) {
  return engine_.jobs().call("repository.delete_project", deleteProjectJob(std::move(projectId)));
}

platform::Work<void> ApiRepository::deleteProjectJob(QString projectId) {
  QCoro::Task<Json> request =
      client_.del(QStringLiteral("/rows/projects/") + pathSegment(projectId));
  co_await std::move(request);
  if (engine_.disposed()) co_return;
  // The deletion takes the project's dependent rows along and returns the tables it touched.
  // Publishing waits until the removals are done, so a table is not shown while rows tied to the
  // project remain in another.
  for (TableCacheBase* table : engine_.applyDeletion(QStringLiteral("projects"), projectId))
    table->publish();
}

QCoro::Task<void> ApiRepository::saveBoardColumns(QString projectId,
                                                  std::vector<models::BoardColumn> columns) {
  return engine_.jobs().call("repository.save_board_columns",
                             saveBoardColumnsJob(std::move(projectId), std::move(columns)));
}

platform::Work<void> ApiRepository::saveBoardColumnsJob(QString projectId,
                                                        std::vector<models::BoardColumn> columns) {
  // No list means the board goes back to the default columns.
  Json list = nullptr;
  // An empty vector leaves the value null, which is sent as such; an empty array would be a
  // different request. Two columns give an array of two objects in the vector's order.
  if (!columns.empty()) {
    list = Json::array();
    for (const auto& column : columns) list.push_back(column.toJson());
  }
  QCoro::Task<Json> request =
      client_.patch(QStringLiteral("/rows/projects/") + pathSegment(projectId),
                    Json{{"board_columns", std::move(list)}});
  const Json row = co_await std::move(request);
  if (engine_.disposed()) co_return;
  engine_.tables().projects.putJson(ops::rowsOf(row));
}

QCoro::Task<void> ApiRepository::setMemberRole(QString projectId, QString userId,
                                               models::ProjectRole role) {
  return engine_.jobs().call(
      "repository.set_member_role",
      setMemberRoleJob(std::move(projectId), std::move(userId), std::move(role)));
}

platform::Work<void> ApiRepository::setMemberRoleJob(QString projectId, QString userId,
                                                     models::ProjectRole role) {
  QCoro::Task<Json> request = client_.patch(memberPath(projectId, userId), roleBody(role));
  co_await std::move(request);
  if (engine_.disposed()) co_return;
  // The answer's body is not used here: the row is built from the arguments once the request has
  // succeeded. A failed request throws at the await above and leaves the old role in the table.
  Json row = {{"project_id", projectId.toStdString()},
              {"user_id", userId.toStdString()},
              {"role", models::nameOf(role).toStdString()}};
  engine_.tables().members.putJson(ops::rowsOf(row));
}

QCoro::Task<void> ApiRepository::removeMember(QString projectId, QString userId) {
  return engine_.jobs().call("repository.remove_member",
                             removeMemberJob(std::move(projectId), std::move(userId)));
}

platform::Work<void> ApiRepository::removeMemberJob(QString projectId, QString userId) {
  // Compares the removed member with the current user once, up front; the leaving mark is set
  // before the request goes out, so it already stands while the answer is awaited.
  const bool leaving = userId == engine_.userId();
  if (leaving) engine_.setLeaving(projectId, true);
  QCoro::Task<Json> request = client_.del(memberPath(projectId, userId));
  try {
    co_await std::move(request);
  } catch (...) {
    // The request failed, so the user is still a member as far as this device knows: the mark is
    // taken back before the error goes on to the caller, and the tables stay as they were.
    if (leaving) engine_.setLeaving(projectId, false);
    throw;
  }
  if (engine_.disposed()) co_return;
  // The mark covers just the request; it is cleared before the local rows go. The row id below
  // joins both ids with a colon, "p1:u1" for project p1 and user u1, the form the deletion rules
  // split again to see whether the user is the current one.
  if (leaving) engine_.setLeaving(projectId, false);
  // Removing oneself is leaving: the project goes from this device.
  for (TableCacheBase* table : engine_.applyDeletion(QStringLiteral("project_members"),
                                                     projectId + QLatin1Char(':') + userId))
    table->publish();
}

QCoro::Task<QString> ApiRepository::inviteByPhone(QString projectId, QString phone,
                                                  models::ProjectRole role) {
  return engine_.jobs().call(
      "repository.invite_by_phone",
      inviteByPhoneJob(std::move(projectId), std::move(phone), std::move(role)));
}

platform::Work<QString> ApiRepository::inviteByPhoneJob(QString projectId, QString phone,
                                                        models::ProjectRole role) {
  Json body = {{"phone", phone.toStdString()}, {"role", models::nameOf(role).toStdString()}};
  QCoro::Task<Json> request =
      client_.post(projectPath(projectId) + QStringLiteral("/invite"), std::move(body));
  const Json reply = co_await std::move(request);
  // The pass is only asked for, not awaited, so the caller gets the result text without waiting
  // for the tables to catch up.
  engine_.refreshSoon();
  co_return ops::textOf(reply, "result");
}

// Touches no table and starts no pass: the code is handed straight to the caller, and an answer
// without one gives an empty string.
QCoro::Task<QString> ApiRepository::createInviteCode(QString projectId, models::ProjectRole role) {
  QCoro::Task<Json> request =
      client_.post(projectPath(projectId) + QStringLiteral("/invite-code"), roleBody(role));
  const Json reply = co_await std::move(request);
  co_return ops::textOf(reply, "code");
}

QCoro::Task<QString> ApiRepository::joinByCode(QString code) {
  return engine_.jobs().call("repository.join_by_code", joinByCodeJob(std::move(code)));
}

platform::Work<QString> ApiRepository::joinByCodeJob(QString code) {
  // Blanks around a typed or pasted code are trimmed before it is sent.
  QCoro::Task<Json> request =
      client_.post(QStringLiteral("/join"), Json{{"code", models::trimText(code).toStdString()}});
  const Json reply = co_await std::move(request);
  const QString projectId = ops::textOf(reply, "project_id");
  // The joined project, its members and rows arrive with this pass.
  QCoro::Task<void> pass = engine_.refresh();
  co_await std::move(pass);
  co_return projectId;
}

QCoro::Task<std::optional<QString>> ApiRepository::answerInvite(QString inviteId, bool accept) {
  return engine_.jobs().call("repository.answer_invite",
                             answerInviteJob(std::move(inviteId), accept));
}

platform::Work<std::optional<QString>> ApiRepository::answerInviteJob(QString inviteId,
                                                                      bool accept) {
  const QString path = QStringLiteral("/invites/") + pathSegment(inviteId) +
                       (accept ? QStringLiteral("/accept") : QStringLiteral("/decline"));
  QCoro::Task<Json> request = client_.post(path, Json::object());
  const Json reply = co_await std::move(request);
  // Read before the disposed check, so the caller gets the project id even when the engine has
  // gone meanwhile. It stays optional: an answer that names no project gives nullopt, not an empty
  // id.
  const std::optional<QString> projectId = ops::optionalTextOf(reply, "project_id");
  if (engine_.disposed()) co_return projectId;
  // The invite goes after either answer, accepted or declined, and is published before the pass,
  // so it leaves the screen without waiting for the next sync.
  engine_.tables().invites.remove(inviteId);
  engine_.tables().invites.publish();
  QCoro::Task<void> pass = engine_.refresh();
  co_await std::move(pass);
  co_return projectId;
}

}  // namespace data
