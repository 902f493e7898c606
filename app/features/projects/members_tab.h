#pragma once
// The members of a project with their roles: the project screen's fifth tab.
// Owners and admins change other members' roles and remove them from here,
// and invite people by phone or by a code (showInviteDialog, also opened
// from the project screen). Labels and codes are shown as plain text.

#include "models/project.h"
#include "platform/providers.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

class QVBoxLayout;

namespace features::projects {

// The translated one-line description of what the role may do.
QString roleHint(models::ProjectRole role);

class MembersTab final : public QWidget {
  Q_OBJECT

 public:
  // myRole: the viewing user's role in the project; nothing while it has not
  // arrived (nothing to manage then).
  MembersTab(platform::ProviderContainer& container, QString projectId,
             std::optional<models::ProjectRole> myRole, QWidget* parent = nullptr);
  ~MembersTab() override;

  const QString& projectId() const { return projectId_; }
  std::optional<models::ProjectRole> myRole() const { return myRole_; }
  // The project screen passes the role again when it changes.
  void setMyRole(std::optional<models::ProjectRole> role);
  bool isManager() const;

  // Parts by object name: "memberRow" (one per member, in order; its
  // property "userId"), in a row "memberTitle", "memberSubtitle",
  // "memberAvatar" (an Avatar), "roleMenuButton"; below the rows "roleHints"
  // and "inviteButton".

 private:
  void rebuild();
  void rebuildSoon();
  static QCoro::Task<> changeRole(QPointer<MembersTab> self, QString userId,
                                  models::ProjectRole role);
  static QCoro::Task<> removeMember(QPointer<MembersTab> self, QString userId);

  platform::ProviderContainer& container_;
  QString projectId_;
  std::optional<models::ProjectRole> myRole_;
  QVBoxLayout* rows_ = nullptr;
  bool rebuildPending_ = false;
};

// Shows the dialog "Пригласить в проект" for the project over parent;
// completes when it closes.
QCoro::Task<> showInviteDialog(QWidget* parent, platform::ProviderContainer& container,
                               QString projectId);

}  // namespace features::projects
