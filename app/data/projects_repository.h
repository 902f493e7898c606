#pragma once
// Projects, their boards, members and invitations (members of every project
// the user belongs to).
//
// Modes and failures as in data/repository_contract.h; AppRepository is the
// sum of every facet.

#include "data/repository_contract.h"
#include "models/project.h"
#include "platform/stream.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <optional>
#include <vector>

namespace data {

class ProjectsRepository {
 public:
  virtual ~ProjectsRepository() = default;

  // local: the id of the user the repository belongs to (the same for every
  // facet of one repository)
  virtual QString userId() const = 0;

  virtual platform::Stream<TableRows<models::Project>> watchProjects() = 0;  // local
  virtual platform::Stream<TableRows<models::ProjectMember>>
  watchMembers() = 0;                                                  // local, all projects
  virtual QCoro::Task<void> saveProject(models::Project project) = 0;  // online
  virtual QCoro::Task<void> deleteProject(QString projectId) = 0;      // online
  virtual QCoro::Task<void> saveBoardColumns(
      QString projectId,
      std::vector<models::BoardColumn> columns) = 0;  // online
  virtual QCoro::Task<void> setMemberRole(QString projectId, QString userId,
                                          models::ProjectRole role) = 0;          // online
  virtual QCoro::Task<void> removeMember(QString projectId, QString userId) = 0;  // online
  // online: the server's result text ("member", "invited", ...)
  virtual QCoro::Task<QString> inviteByPhone(QString projectId, QString phone,
                                             models::ProjectRole role) = 0;
  virtual QCoro::Task<QString> createInviteCode(QString projectId,
                                                models::ProjectRole role) = 0;  // online
  // online: the joined project's id
  virtual QCoro::Task<QString> joinByCode(QString code) = 0;
  virtual platform::Stream<TableRows<models::ProjectInvite>> watchInvites() = 0;  // local
  // online: the project's id, or nothing
  virtual QCoro::Task<std::optional<QString>> answerInvite(QString inviteId, bool accept) = 0;
};

}  // namespace data
