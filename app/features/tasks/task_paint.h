#pragma once
// What the list rows, board cards and matrix rows share: the facts a view
// shows about one task (read once per rebuild, so painting reads no
// provider), the drag payload, the painting of the small parts, and a list
// view that starts drags past the start distance and reports plain clicks.
// Rows are painted by delegates: no widget exists per task.

#include "core/color_scheme.h"
#include "features/tasks/task_rules.h"
#include "models/task.h"
#include "platform/providers.h"
#include "state/derived_providers.h"
#include "widgets/press_tracker.h"

#include <QColor>
#include <QFont>
#include <QHash>
#include <QListView>
#include <QMimeData>
#include <QPainter>
#include <QPersistentModelIndex>
#include <QPixmap>
#include <QString>
#include <QStyledItemDelegate>

#include <functional>
#include <limits>
#include <memory>
#include <optional>

namespace features::tasks {

// ---- the drag payload -------------------------------------------------------

inline constexpr char kTaskMimeType[] = "application/x-daybern-task";
QMimeData* taskMimeData(const QString& taskId);
// The task id a drag carries, or nothing for anything else.
std::optional<QString> taskIdOf(const QMimeData* mime);

// ---- facts ------------------------------------------------------------------

struct ProjectTag {
  QString name;
  int64_t color = 0;
};

struct TaskFacts {
  models::TaskPtr task;
  bool canEdit = false;
  std::optional<SubtaskProgress> pending;  // open subtasks block completing it
  SubtaskProgress subtasks;                // its direct subtasks
  bool overdue = false;
  QString dueText;  // fmtDateTime of the due time, empty without one
  std::optional<ProjectTag> project;
  std::optional<QString> assignee;  // the assignee's label when known
  int attachments = 0;
  bool struck = false;      // done and not waiting for confirmation
  bool awaiting = false;    // done, needs confirmation, not confirmed
  bool canConfirm = false;  // awaiting, and the user is its author
};

// What facts are made of, read once per rebuild.
class FactsSource {
 public:
  explicit FactsSource(platform::ProviderContainer& container);
  TaskFacts factsOf(const models::TaskPtr& task);
  bool canEdit(const std::optional<QString>& projectId);
  std::optional<ProjectTag> projectOf(const std::optional<QString>& projectId) const;
  const QDateTime& now() const { return now_; }
  const std::optional<QString>& userId() const { return userId_; }

  // Whether facts read from `earlier` hold for this source too, as far as
  // the tables go: the same user, projects, profiles, members and
  // attachments. A task's subtasks show in its row (the counts), the time
  // in holdsUntil.
  bool sameTablesAs(const FactsSource& earlier) const;
  // Until when the facts of a task read now hold: its overdue mark turns at
  // its due time, and a due date is named relative to today.
  qint64 holdsUntil(const models::Task& task) const;

 private:
  platform::ProviderContainer& container_;
  QDateTime now_;
  std::optional<QString> userId_;
  state::ById<models::Project> projects_;
  state::ById<models::Profile> profiles_;
  SubtaskProgressMap progress_;
  QHash<QString, int> attachments_;
  QHash<QString, bool> canEdit_;
  data::TableRows<models::TaskAttachment> attachmentRows_;
  data::TableRows<models::ProjectMember> memberRows_;
};

// The facts a model read for its rows from one source, and whether they still
// hold when the next rows come with a new source: rows kept from before keep
// their facts and sizes while they do.
class HeldFacts {
 public:
  // Takes the source of the next rows; false when what was read before from
  // the last one no longer holds (for the same `look`: what else the rows'
  // facts depend on, such as the colours).
  bool renew(std::shared_ptr<FactsSource> source, bool sameLook);
  FactsSource* source() const { return source_.get(); }
  const std::shared_ptr<FactsSource>& shared() const { return source_; }
  // The facts of a task, read now.
  TaskFacts read(const models::TaskPtr& task) const;
  // Notes that facts of `task` were read now (elsewhere).
  void noteRead(const models::Task& task) const;

 private:
  std::shared_ptr<FactsSource> source_;
  mutable qint64 until_ = std::numeric_limits<qint64>::max();
};

// What a reader hears after a task row's name: its due time and project.
QString taskRowDescription(const TaskFacts& facts);
// The done mark's toggle for assistive tools; empty where the user may not
// tick the task.
QString taskToggleName(const TaskFacts& facts);
// A task row's answer to a model's role: the title as its text and its name
// for assistive tools, the done state as its check state, taskRowDescription
// as its description; nothing for other roles or facts not yet read.
QVariant taskRowData(const TaskFacts& facts, int role);

// The providers whose changes change facts: onChange runs after each, for the
// owner's life (not at once).
void bindFactSources(QObject* owner, platform::ProviderContainer& container,
                     const std::function<void()>& onChange);

// ---- painting ---------------------------------------------------------------

// The outline colour, the on-surface colour where a scheme has none.
QColor outlineColor(const core::ColorScheme& scheme);
// Text in a project's colour on surface: a tone of that colour that reads
// there (4.5:1), so a dark project colour stays legible on a dark surface.
QColor projectTextColor(qint64 projectColor, QRgb surface);

// A check box: round, or a square with corners of `radius`.
void paintCheck(QPainter& p, const QRectF& box, bool checked, bool enabled, bool round,
                const core::ColorScheme& scheme);
// The check-list icon of a blocked task, with "done/total" after it when
// showCount.
void paintPendingMark(QPainter& p, const QRectF& area, const SubtaskProgress& progress, double size,
                      bool showCount, const core::ColorScheme& scheme, const QFont& base);
// A level mark: bolt, or flag (filled when set, outlined when not) for
// importance; faded when the level is not set.
void paintLevelMark(QPainter& p, const QRectF& area, int64_t level, bool urgency, double size,
                    const core::ColorScheme& scheme);
QSizeF badgeSize(const QFont& font);
void paintBadge(QPainter& p, const QRectF& rect, const QFont& font,
                const core::ColorScheme& scheme);
void paintDot(QPainter& p, const QPointF& centre, double diameter, const QColor& color);

// One item of a meta line: an icon at iconSize, then (after 3) its text.
struct MetaItem {
  enum class Kind { plain, badge, confirm };
  Kind kind = Kind::plain;
  QString icon;
  QString text;
  QColor color;
  QRectF rect{};  // set by layoutWrap
};
double metaWidth(const MetaItem& item, const QFontMetricsF& fm, double iconSize,
                 const QFont& badgeFont);
// Places the items left to right from origin in rows no wider than width;
// the height used.
double layoutWrap(std::vector<MetaItem>& items, const QPointF& origin, double width, double hGap,
                  double vGap, const QFont& font, double iconSize, const QFont& badgeFont);
void paintMeta(QPainter& p, const std::vector<MetaItem>& items, const QFont& font, double iconSize,
               const QFont& badgeFont, const core::ColorScheme& scheme);

// The width rows of a list view get (its viewport's).
int viewportWidth(const QWidget* listView);

// The picture that follows the pointer in a drag: size in the view's
// logical pixels at its pixel ratio, transparent where paint leaves it.
QPixmap dragPicture(const QWidget* view, const QSizeF& size,
                    const std::function<void(QPainter&, const QRectF&)>& paint);

// ---- a list of draggable items ------------------------------------------------

// Starts a drag of an item once the pointer passed the start distance with
// the button down (no long press); a release without a drag is a click. The
// dragged item is painted faded while its drag runs.
class TaskItemList : public QListView {
  Q_OBJECT

 public:
  explicit TaskItemList(QWidget* parent = nullptr);

  void setModel(QAbstractItemModel* model) override;

  // The task id of the row being dragged, if any.
  const std::optional<QString>& draggingId() const { return draggingId_; }

  // The item at index, or an empty text when it cannot be dragged.
  std::function<QString(const QModelIndex&)> dragIdOf;
  // The picture that follows the pointer, and its opacity.
  std::function<QPixmap(const QModelIndex&)> dragPixmapOf;
  double dragOpacity = 0.9;
  // A click at pos inside the item's rect.
  std::function<void(const QModelIndex&, const QPoint&)> onClick;
  // Enter on the focused row (the current index, drawn with a ring while
  // the list has focus), and the accessible press.
  std::function<void(const QModelIndex&)> onActivate;
  // Space on the focused row, and the accessible toggle: what a tap on the
  // row's done mark does. Rows with a check state only.
  std::function<void(const QModelIndex&)> onToggle;
  // The toggle's name for assistive tools; empty where the user may not
  // tick the row.
  std::function<QString(const QModelIndex&)> toggleNameOf;
  // Further actions of the row for assistive tools ("Подтвердить"), and
  // what one does.
  std::function<QStringList(const QModelIndex&)> moreActionsOf;
  std::function<void(const QModelIndex&, const QString&)> onMoreAction;
  // Drops on the list: whether the payload is accepted at pos (drop false,
  // while it hovers) and the drop itself (drop true); the end of a hover.
  std::function<bool(const QMimeData*, const QPoint&, bool drop)> dropHandler;
  std::function<void()> onDragLeave;
  // The tooltip at pos inside the item, if any.
  std::function<QString(const QModelIndex&, const QPoint&)> toolTipOf;

 protected:
  bool viewportEvent(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dragLeaveEvent(QDragLeaveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  void startTaskDrag(const QModelIndex& index);
  void keepCurrent();
  void restoreCurrent();

  QPersistentModelIndex pressed_;
  widgets::PressTracker press_;
  std::optional<QString> draggingId_;
  // The keyboard's row over a reset of the model: its item and its place.
  std::optional<int> keptRow_;
  QString keptId_;
};

// Paints the rows of a TaskItemList: the row being dragged keeps its place,
// faded and without hover, while its picture follows the pointer.
class TaskItemDelegate : public QStyledItemDelegate {
 public:
  explicit TaskItemDelegate(TaskItemList* list) : QStyledItemDelegate(list), list_(list) {}
  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override;

 protected:
  // The task of the row at index; empty for a row that shows none.
  virtual QString taskIdAt(const QModelIndex& index) const = 0;
  // The row at index in option.rect, its hover shown when hover.
  virtual void paintItem(QPainter& p, const QStyleOptionViewItem& option, const QModelIndex& index,
                         bool hover) const = 0;

  TaskItemList* list_;
};

// A board column's or a matrix quadrant's list: named name, laid out
// batchSize rows a turn, over the background of what holds it.
TaskItemList* sectionTaskList(const QString& name, int batchSize);

// Answers a drag over a task view (or its drop): a move where the view takes
// it, refused otherwise.
void answerDrop(QDropEvent* event, bool taken);

}  // namespace features::tasks
