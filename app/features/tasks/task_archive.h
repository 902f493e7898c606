#pragma once
// The task archive: a full page with the done tasks of a scope (from the
// live task list) and the deleted ones (fetched from the service, which
// keeps them for 30 days). From it a done task goes back to work, a deleted
// one is restored or deleted for ever. The rows are painted by a delegate.

#include "data/tasks_repository.h"
#include "features/tasks/task_paint.h"
#include "models/task.h"
#include "platform/providers.h"
#include "widgets/jobs.h"
#include "widgets/row_list_model.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QSet>
#include <QString>
#include <QStyledItemDelegate>
#include <QWidget>

#include <optional>
#include <vector>

class QLabel;
class QLineEdit;
class QStackedWidget;
class QTabBar;

namespace widgets {
class EmptyState;
template <typename T>
class AsyncView;
}  // namespace widgets

namespace features::tasks {

// How long the service keeps a deleted task.
inline constexpr int kArchiveRetentionDays = 30;

// The deleted tasks to list, in their order: all but the subtasks deleted
// together with their parent (same deletion time), which count under it.
data::Rows<models::Task> archiveRoots(const data::Rows<models::Task>& tasks);
// The time left before the purge of a task deleted at deletedAt:
// "Удалится через {n}" in whole days rounded up, or "Удалится сегодня" at
// 23 hours or less.
QString purgeHint(const QDateTime& deletedAt, const QDateTime& now);
// The archive's search: query trimmed, case-insensitive, in the title or the
// description; an empty query matches everything.
bool archiveMatches(const models::Task& task, const QString& query);

// Pushes the archive of a project, of the personal tasks (personalOnly), or
// of all the user's tasks on the nearest navigator; returns when it closes.
QCoro::Task<void> openTaskArchive(QWidget* parent, platform::ProviderContainer& container,
                                  std::optional<QString> projectId, bool personalOnly = false);

// One row of either tab.
struct ArchiveRow {
  models::TaskPtr task;
  models::TaskPtr parent;  // when known
  QString status;
  bool deleted = false;
  int subtasks = 0;  // deleted together with it
  bool canEdit = false;
  std::optional<ProjectTag> project;
};

class ArchiveModel final : public widgets::RowListModel<ArchiveRow> {
  Q_OBJECT

 public:
  using RowListModel::RowListModel;
  const ArchiveRow* rowAt(const QModelIndex& index) const;

 protected:
  QVariant rowData(int i, int role) const override;
};

class ArchiveDelegate final : public QStyledItemDelegate {
  Q_OBJECT

 public:
  enum class Part { none, restore, deleteForever };
  struct Layout {
    QRectF icon, title, sub, restore, deleteForever;  // buttons empty when absent
  };

  explicit ArchiveDelegate(QObject* parent = nullptr) : QStyledItemDelegate(parent) {}
  static Layout layoutOf(const ArchiveRow& row, const QRect& rect, const QFont& font);
  static Part partAt(const ArchiveRow& row, const QRect& rect, const QFont& font, QPoint pos);
  // The sub-line: status, project, parent.
  static QString subLine(const ArchiveRow& row);

  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

class TaskArchiveScreen final : public QWidget {
  Q_OBJECT

 public:
  TaskArchiveScreen(platform::ProviderContainer& container, std::optional<QString> projectId,
                    bool personalOnly, QWidget* parent = nullptr);
  ~TaskArchiveScreen() override;

  const std::optional<QString>& projectId() const { return projectId_; }
  bool personalOnly() const { return personalOnly_; }

  QLabel* titleLabel() const { return title_; }
  QLineEdit* searchField() const { return search_; }
  QTabBar* tabs() const { return tabs_; }
  TaskItemList* doneList() const { return doneList_; }
  TaskItemList* deletedList() const { return deletedList_; }
  const std::vector<ArchiveRow>& doneRows() const { return doneModel_->rows(); }
  const std::vector<ArchiveRow>& deletedRows() const { return deletedModel_->rows(); }
  // The deleted tab's placeholder when it shows one (loading: null).
  widgets::EmptyState* deletedEmpty() const;
  widgets::EmptyState* doneEmpty() const;
  bool isLoadingDeleted() const;

  bool inScope(const models::Task& task) const;

  // ---- actions ----
  QCoro::Task<void> load();
  QCoro::Task<void> returnToWork(models::Task task);
  QCoro::Task<void> restore(models::Task task);
  QCoro::Task<void> deleteForever(models::Task task, int subtasks);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  widgets::Job loading();
  widgets::Job restoring(models::Task task);
  widgets::Job erasing(models::Task task, int subtasks);
  QWidget* buildDonePage();
  QWidget* buildDeletedPage();
  TaskItemList* makeList(ArchiveModel* model);
  void refreshTitle();
  void rebuildDone();
  void rebuildDeleted();
  void onRowClick(const ArchiveRow& row, const QRect& rect, QPoint pos);
  std::shared_ptr<data::TasksRepository> repository() const;
  // The ids of the live task list (the tasks that are not in the archive).
  QSet<QString> liveTaskIds() const;
  // The loaded deleted tasks less those that are live again.
  data::Rows<models::Task> stillDeleted() const;

  platform::ProviderContainer& container_;
  const std::optional<QString> projectId_;
  const bool personalOnly_;
  std::optional<data::Rows<models::Task>> deleted_;  // nothing before the first success
  std::optional<QString> loadError_;
  int loadSerial_ = 0;
  int pull_ = 0;  // wheel turns past the top of the deleted list

  QLabel* title_ = nullptr;
  QLineEdit* search_ = nullptr;
  QTabBar* tabs_ = nullptr;
  QStackedWidget* pages_ = nullptr;
  widgets::AsyncView<data::TableRows<models::Task>>* doneView_ = nullptr;
  QStackedWidget* doneStack_ = nullptr;
  ArchiveModel* doneModel_ = nullptr;
  TaskItemList* doneList_ = nullptr;
  widgets::EmptyState* doneEmpty_ = nullptr;
  QStackedWidget* deletedStack_ = nullptr;
  QWidget* deletedLoading_ = nullptr;
  widgets::EmptyState* deletedError_ = nullptr;
  ArchiveModel* deletedModel_ = nullptr;
  TaskItemList* deletedList_ = nullptr;
  widgets::EmptyState* deletedEmpty_ = nullptr;
  widgets::Jobs jobs_{this};
};

}  // namespace features::tasks
