#pragma once
// The projects section of the home shell: the pending invitations and the
// cards of the user's projects, joining by an invitation code and a new
// project. On windows that are not compact the section shows the open project
// (openProjectProvider) in place of the list.
//
// The card grid is one painted widget: projects are few, so the grid draws
// every card itself and grows to its full height inside the page's scrolling
// column, under the invitation cards.

#include "data/app_repository.h"
#include "features/common/unread_counts.h"
#include "models/note.h"
#include "models/project.h"
#include "models/task.h"
#include "platform/providers.h"
#include "widgets/jobs.h"
#include "widgets/painted_items.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class QPainter;
class QPushButton;
class QScrollArea;
class QStackedLayout;
class QToolButton;
class QVBoxLayout;

namespace widgets {
class AsyncViewBase;
class EmptyState;
}  // namespace widgets

namespace features::projects {

class InviteCard;
class ProjectScreen;

// Opens a project from anywhere: a pushed page on a compact window, else the
// project inside the projects section (through openProjectProvider).
void openProject(QWidget* parent, platform::ProviderContainer& container, const QString& projectId);

// What one grid tile shows of its project.
struct ProjectCard {
  int unread = 0;  // unread chat messages
  std::shared_ptr<const models::Project> project;
  int openTasks = 0;  // top-level tasks only, as doneTasks
  int doneTasks = 0;
  int notes = 0;
  int members = 0;
};

// Shows the project editor around project (at most 480 wide) and returns
// when it closes.
QCoro::Task<void> editProject(QWidget* context, platform::ProviderContainer* container,
                              models::Project project);

// clamp(floor(logical width / 360), 1, 4).
int projectGridColumns(double logicalWidth);

// The cards of projects in their order, counting from the tables; unread
// gives the project's unread count.
std::vector<ProjectCard> projectCards(const data::Rows<models::Project>& projects,
                                      const data::Rows<models::Task>& tasks,
                                      const data::Rows<models::Note>& notes,
                                      const data::Rows<models::ProjectMember>& members,
                                      const std::function<int(const QString&)>& unread);

// The painted grid of project cards: 132 px tiles 8 px apart, 96 px free below.
// Each card is a painted item (its name, progress and counts) for assistive
// tools; the arrow keys move over the cards, Enter and Space open one.
class ProjectGrid final : public QWidget, public widgets::PaintedItems {
  Q_OBJECT

 public:
  static constexpr int kTileHeight = 132;
  static constexpr int kGap = 8;
  static constexpr int kBottomSpace = 96;

  explicit ProjectGrid(QWidget* parent = nullptr);

  void setCards(std::vector<ProjectCard> cards);
  const std::vector<ProjectCard>& cards() const { return cards_; }
  // From the width the page offers (the scroll bar does not change it).
  void setColumns(int columns);
  int columns() const { return columns_; }
  // The tile of card index, in this widget's coordinates.
  QRect tileRect(int index) const;
  // The card under pos; -1 for none.
  int cardAt(QPoint pos) const;

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;

  int paintedCount() const override { return static_cast<int>(cards_.size()); }
  widgets::PaintedItem paintedItem(int index) const override;
  void activateItem(int index) override;

 signals:
  void activated(const QString& projectId);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  void paintCard(QPainter& painter, const ProjectCard& card, const QRectF& rect, bool hover,
                 bool focus) const;
  int rowsFor(int count) const;

  std::vector<ProjectCard> cards_;
  int columns_ = 1;
  int hover_ = -1;
};

class ProjectsScreen final : public QWidget {
  Q_OBJECT

 public:
  explicit ProjectsScreen(platform::ProviderContainer& container, QWidget* parent = nullptr);
  ~ProjectsScreen() override;

  // The parts, for tests.
  QToolButton* joinButton() const { return join_; }
  QPushButton* newProjectButton() const { return fab_; }
  QWidget* listPage() const { return listPage_; }
  widgets::AsyncViewBase* async() const;
  widgets::EmptyState* emptyState() const { return empty_; }
  QScrollArea* scrollArea() const { return scroll_; }
  ProjectGrid* grid() const { return grid_; }
  std::vector<InviteCard*> inviteCards() const;
  // The open project shown in place of the list; null while the list shows.
  ProjectScreen* embedded() const;

  // What the controls do.
  void joinByCode();
  void newProject();

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void refreshColumns();
  QWidget* buildList(const data::Rows<models::Project>& projects, QWidget* current);
  void refreshList();
  void refreshCards();
  void refreshInvites();
  void refreshShown();
  void placeButton();
  widgets::Job join();

  platform::ProviderContainer& container_;
  QStackedLayout* stack_;
  QWidget* listPage_;
  QToolButton* join_;
  QPushButton* fab_;
  widgets::AsyncViewBase* async_;
  QWidget* body_ = nullptr;
  QStackedLayout* bodyStack_ = nullptr;
  widgets::EmptyState* empty_ = nullptr;
  QScrollArea* scroll_ = nullptr;
  QVBoxLayout* invitesColumn_ = nullptr;
  ProjectGrid* grid_ = nullptr;
  std::map<QString, QPointer<InviteCard>> invites_;  // by invitation id
  QPointer<ProjectScreen> embedded_;

  data::Rows<models::Project> projects_;  // sorted by name
  common::UnreadCounts unread_{container_, [this] { refreshCards(); }};
  widgets::Jobs jobs_{this};
};

}  // namespace features::projects
