#pragma once
// The members of a project with their roles: the project screen's fifth tab.
// Owners and admins change other members' roles and remove them from here,
// and invite people by phone or by a code (showInviteDialog, also opened
// from the project screen). Labels and codes are shown as plain text. The
// members are one painted list (a model and a delegate), so a project with
// thousands of members makes no widget per member.

#include "models/profile.h"
#include "models/project.h"
#include "platform/providers.h"
#include "widgets/jobs.h"

#include <QAbstractListModel>
#include <QCoro/QCoroTask>
#include <QListView>
#include <QPointer>
#include <QString>
#include <QStyledItemDelegate>
#include <QWidget>

#include <optional>
#include <vector>

class QLabel;
class QMenu;
class QPushButton;

namespace features::projects {

// The translated one-line description of what the role may do.
QString roleHint(models::ProjectRole role);

// One member as its row shows it.
struct MemberRow {
  QString userId;
  models::ProjectRole role = models::ProjectRole::viewer;
  std::optional<models::Profile> profile;
  QString title;     // the label, "{name} (вы)" on my own row
  QString subtitle;  // "@nickname · role" or the role
  bool hasMenu = false;
};

class MembersModel final : public QAbstractListModel {
  Q_OBJECT

 public:
  enum Role { userIdRole = Qt::UserRole + 1, subtitleRole };
  using QAbstractListModel::QAbstractListModel;
  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  void setRows(std::vector<MemberRow> rows);
  const std::vector<MemberRow>& rows() const { return rows_; }
  const MemberRow* rowAt(const QModelIndex& index) const;

 private:
  std::vector<MemberRow> rows_;
};

// Paints a row: the letter avatar, the title over the muted subtitle and,
// where the row has a menu, its button.
class MembersDelegate final : public QStyledItemDelegate {
  Q_OBJECT

 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  // The menu button's box inside a row drawn at rect.
  static QRect menuButtonRect(const QWidget* context, const QRect& rect);
  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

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

  // The list of members ("membersList") and its rows in order; below it
  // "roleHints" and "inviteButton".
  QListView* list() const { return list_; }
  const std::vector<MemberRow>& rows() const { return model_->rows(); }
  // The role menu of a member's row ("roleMenu"), made afresh; null where
  // the row has none. A click on the row's button, the context menu and
  // Enter on the row show it.
  QMenu* roleMenu(const QString& userId);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void rebuild();
  void rebuildSoon();
  void popUpMenu(const QModelIndex& index, std::optional<QPoint> global);
  void fitList();
  widgets::Job changeRole(QString userId, models::ProjectRole role);
  widgets::Job removeMember(QString userId);

  platform::ProviderContainer& container_;
  QString projectId_;
  std::optional<models::ProjectRole> myRole_;
  MembersModel* model_ = nullptr;
  QListView* list_ = nullptr;
  QLabel* hints_ = nullptr;
  QPushButton* invite_ = nullptr;
  QPointer<QMenu> menu_;
  bool rebuildPending_ = false;
  widgets::Jobs jobs_{this};
};

// Shows the dialog "Пригласить в проект" for the project over parent;
// completes when it closes.
QCoro::Task<> showInviteDialog(QWidget* parent, platform::ProviderContainer& container,
                               QString projectId);

}  // namespace features::projects
