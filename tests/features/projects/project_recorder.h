#pragma once
// The demo repository behind a recorder of the project operations: saves,
// role changes, removals, phone invitations and code requests are kept in
// order; the next one fails with failNext when it is set, and inviteAnswer
// replaces the demo answer of a phone invitation. Codes read
// "CODE<n>-<role>". Everything else passes through.

#include "data/app_exception.h"
#include "support/forwarding_repository.h"

#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace features::projects::testing {

class ProjectRecorder final : public testing_support::ForwardingRepository {
 public:
  explicit ProjectRecorder(std::shared_ptr<data::AppRepository> inner)
      : ForwardingRepository(std::move(inner)) {}

  // What the project operations were asked, in order.
  std::vector<models::Project> savedProjects;
  struct RoleChange {
    QString projectId;
    QString userId;
    models::ProjectRole role;
    bool operator==(const RoleChange&) const = default;
  };
  std::vector<RoleChange> roleChanges;
  std::vector<std::pair<QString, QString>> removals;  // project, user
  struct PhoneInvite {
    QString projectId;
    QString phone;
    models::ProjectRole role;
  };
  std::vector<PhoneInvite> phoneInvites;
  std::vector<models::ProjectRole> codeRequests;
  // The answer of inviteByPhone in place of the demo repository's.
  std::optional<QString> inviteAnswer;
  // When set, the next project operation fails with this text.
  std::optional<QString> failNext;
  QCoro::Task<void> saveProject(models::Project project) override {
    savedProjects.push_back(project);
    if (failNext) return refuseVoid();
    return inner_->saveProject(std::move(project));
  }
  QCoro::Task<void> setMemberRole(QString projectId, QString userId,
                                  models::ProjectRole role) override {
    roleChanges.push_back({projectId, userId, role});
    if (failNext) return refuseVoid();
    return inner_->setMemberRole(std::move(projectId), std::move(userId), role);
  }
  QCoro::Task<void> removeMember(QString projectId, QString userId) override {
    removals.push_back({projectId, userId});
    if (failNext) return refuseVoid();
    return inner_->removeMember(std::move(projectId), std::move(userId));
  }
  QCoro::Task<QString> inviteByPhone(QString projectId, QString phone,
                                     models::ProjectRole role) override {
    phoneInvites.push_back({projectId, phone, role});
    if (failNext) return refuseText();
    if (inviteAnswer) return answer(*inviteAnswer);
    return inner_->inviteByPhone(std::move(projectId), std::move(phone), role);
  }
  QCoro::Task<QString> createInviteCode(QString /*projectId*/, models::ProjectRole role) override {
    codeRequests.push_back(role);
    if (failNext) return refuseText();
    return answer(QStringLiteral("CODE%1-%2").arg(codeRequests.size()).arg(models::nameOf(role)));
  }

 private:
  QCoro::Task<void> refuseVoid() {
    const QString text = *std::exchange(failNext, std::nullopt);
    throw data::AppException(text);
    co_return;
  }
  QCoro::Task<QString> refuseText() {
    const QString text = *std::exchange(failNext, std::nullopt);
    throw data::AppException(text);
    co_return QString();
  }
  static QCoro::Task<QString> answer(QString value) { co_return value; }
};

}  // namespace features::projects::testing
