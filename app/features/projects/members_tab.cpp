#include "features/projects/members_tab.h"

namespace features::projects {

QString roleHint(models::ProjectRole) { return {}; }

MembersTab::MembersTab(platform::ProviderContainer& container, QString projectId,
                       std::optional<models::ProjectRole> myRole, QWidget* parent)
    : QWidget(parent), container_(container), projectId_(std::move(projectId)), myRole_(myRole) {}

MembersTab::~MembersTab() = default;

bool MembersTab::isManager() const {
  return myRole_ == models::ProjectRole::owner || myRole_ == models::ProjectRole::admin;
}

void MembersTab::setMyRole(std::optional<models::ProjectRole> role) { myRole_ = role; }

void MembersTab::rebuild() {}

void MembersTab::rebuildSoon() {}

QCoro::Task<> showInviteDialog(QWidget*, platform::ProviderContainer&, QString) { co_return; }

}  // namespace features::projects
