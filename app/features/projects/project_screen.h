#pragma once
// One project: its tasks, calendar, notes, chat and members in five tabs,
// the invitation button for managers, the project menu and the floating
// button of the tasks and notes tabs for those who may edit. Shown inside the
// projects section (embedded) or as a pushed page. Each tab's view is made
// the first time the tab is shown: a glance at the tasks builds no calendar
// and no chat.

#include "models/project.h"
#include "platform/providers.h"
#include "widgets/jobs.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <array>
#include <memory>
#include <optional>

class QAction;
class QLabel;
class QMenu;
class QPushButton;
class QStackedLayout;
class QStackedWidget;
class QTabBar;
class QToolButton;

namespace widgets {
class EmptyState;
class ItemIcon;
}  // namespace widgets

namespace features::projects {

class ProjectScreen final : public QWidget {
  Q_OBJECT

 public:
  enum Tab : int { tasksTab = 0, calendarTab, notesTab, chatTab, membersTab };
  static constexpr int kTabCount = 5;

  ProjectScreen(platform::ProviderContainer& container, QString projectId, bool embedded,
                QWidget* parent = nullptr);
  ~ProjectScreen() override;

  const QString& projectId() const { return projectId_; }
  bool isEmbedded() const { return embedded_; }
  // The project is not (or no longer) among the user's projects.
  bool isUnavailable() const;

  // The parts, for tests; null while the project is unavailable.
  widgets::EmptyState* unavailableState() const { return unavailable_; }
  QToolButton* backButton() const;
  QLabel* titleLabel() const { return title_; }
  QToolButton* inviteButton() const { return invite_; }
  QToolButton* menuButton() const { return menuButton_; }
  // The menu's entries as they stand: "edit", "archive", "delete", "leave".
  QList<QAction*> menuActions() const;
  QTabBar* tabBar() const { return tabs_; }
  // The view of a tab, null until the tab was first shown.
  QWidget* tabView(int tab) const;
  QPushButton* floatingButton() const { return fab_; }
  // The count the chat tab's badge shows (0: no badge).
  int chatBadge() const { return unread_; }

  void setCurrentTab(int tab);
  // Leaves the project: an embedded screen returns the section to the list,
  // a pushed page closes.
  void closeProject();

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void buildUnavailable();
  void buildContent();
  void refreshProject();
  void refreshRole();
  void refreshChatIcon();
  void refreshTabBar();
  void refreshButton();
  void placeButton();
  void ensureView(int tab);
  void passRoleToMembers();
  QToolButton* backArrow();
  void onFloatingButton();
  void onEdit();
  widgets::Job deleteProject();
  widgets::Job leaveProject();

  platform::ProviderContainer& container_;
  const QString projectId_;
  const bool embedded_;
  std::shared_ptr<const models::Project> project_;
  std::optional<models::ProjectRole> role_;
  bool canEdit_ = false;
  int unread_ = 0;

  QStackedLayout* stack_;
  QWidget* unavailablePage_ = nullptr;
  widgets::EmptyState* unavailable_ = nullptr;
  QToolButton* unavailableBack_ = nullptr;
  QWidget* content_ = nullptr;
  QToolButton* back_ = nullptr;
  widgets::ItemIcon* icon_ = nullptr;
  QLabel* title_ = nullptr;
  QToolButton* invite_ = nullptr;
  QToolButton* menuButton_ = nullptr;
  QMenu* menu_ = nullptr;
  QAction* edit_ = nullptr;
  QAction* archive_ = nullptr;
  QAction* delete_ = nullptr;
  QAction* leave_ = nullptr;
  QTabBar* tabs_ = nullptr;
  QStackedWidget* pages_ = nullptr;
  std::array<QPointer<QWidget>, kTabCount> views_{};
  QPushButton* fab_ = nullptr;
  widgets::Jobs jobs_{this};
};

}  // namespace features::projects
