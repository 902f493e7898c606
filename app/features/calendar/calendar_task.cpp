/*
 * Shows one task as a calendar row in two forms that must look alike: CalendarTaskTile, a live
 * widget that follows its providers, and paintTaskRow, which draws a TaskRowLook with no widget
 * behind it. The tile takes its colour, subtask progress, edit right and project from bindings,
 * each of which updates or rebuilds the child widgets; TaskRowSource gathers the same facts once
 * for many painted rows. Both forms share taskRowHeight, taskTimeColumnWidth and paintTaskRowText,
 * so a change of spacing belongs there and in the tile's own textRect and place. Ticks and taps go
 * out through saveDoneWithUndo and openTaskFromCalendar, and the tick shown comes from the stored
 * task.
 */
#include "features/calendar/calendar_task.h"

#include "core/color_scheme_hct.h"
#include "core/dates.h"
#include "core/local_zone.h"
#include "features/calendar/editor/event_editor.h"
#include "features/tasks/subtask_guard.h"
#include "features/tasks/task_undo.h"
#include "l10n/l10n.h"
#include "platform/async.h"
#include "platform/provider_binding.h"
#include "state/derived_providers.h"
#include "state/repository_providers.h"
#include "state/root_providers.h"
#include "state/session_providers.h"
#include "widgets/check_state.h"
#include "widgets/elided_label.h"
#include "widgets/icons.h"
#include "widgets/item_color.h"
#include "widgets/metrics.h"
#include "widgets/safe_text.h"
#include "widgets/theme.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace features::calendar {

namespace {

// Unscaled sizes; Metrics turns them into pixels at each use. A row is never lower than the check
// plus both paddings: 22 + 2 * 8 = 38 before scaling.
constexpr double kTileCheck = 22;
constexpr double kTilePadV = 8;
constexpr double kTileGap = 12;

const QString kFolderIcon = QStringLiteral("folder_shared");

// Time comes from the container's clock, so the labels and the overdue state of a row are judged
// by the same source.
QDateTime nowOf(platform::ProviderContainer& container) {
  return container.read(state::clockProvider)->now();
}

}  // namespace

// Keyed by the pair (project id, calendar id), so tasks that share both share one value. The task
// built here carries nothing else: taskColor must not come to depend on another field of the task,
// or this provider would answer from a default value.
const platform::Family<ItemColorKey, std::int64_t> taskColorProvider =
    platform::family<ItemColorKey, std::int64_t>(QStringLiteral("taskColorProvider"),
                                                 [](platform::Ref& ref, const ItemColorKey& key) {
                                                   models::Task task;
                                                   task.projectId = key.first;
                                                   task.calendarId = key.second;
                                                   return taskColor(ref, task);
                                                 },
                                                 {.autoDispose = true});

// The event counterpart, with the same limit: only the two ids are filled in and the occurrence's
// times are left empty. An event's calendar id is a plain string, so a key without a calendar
// becomes an empty one.
const platform::Family<ItemColorKey, std::int64_t> eventColorProvider =
    platform::family<ItemColorKey, std::int64_t>(
        QStringLiteral("eventColorProvider"),
        [](platform::Ref& ref, const ItemColorKey& key) {
          auto event = std::make_shared<models::CalendarEvent>();
          event->projectId = key.first;
          event->calendarId = key.second.value_or(QString());
          return eventColor(ref, models::EventOccurrence{event, {}, {}});
        },
        {.autoDispose = true});

// A done task that still waits for confirmation does not count: isDone with requiresConfirmation
// and not isConfirmed gives false, and the same task once confirmed gives true. Without
// requiresConfirmation, isDone alone decides.
bool showsAsDone(const models::Task& task) {
  return task.isDone && !(task.requiresConfirmation && !task.isConfirmed);
}

namespace {

// Starts at once: the undo message's host is taken before the first wait,
// while the tile still exists.
QCoro::Task<> saveDone(QWidget* context, std::shared_ptr<data::TasksRepository> repository,
                       models::Task before, models::Task after) {
  // Both versions of the task are this coroutine's own copies and are moved into the save, so
  // nothing here refers to the caller's task once the save is waiting.
  QCoro::Task<bool> save =
      tasks::saveTaskWithUndo(context, std::move(repository), std::move(before), std::move(after));
  co_await std::move(save);
}

}  // namespace

void saveDoneWithUndo(widgets::Jobs& jobs, QWidget* context, platform::ProviderContainer& container,
                      const models::Task& task, bool done) {
  // Asking for the state the task already has starts no job, so no save and no undo message
  // follow.
  if (done == task.isDone) return;
  // The task as it stands goes in as the state to return to, and a copy that differs only in
  // isDone as the state to store.
  jobs.run(QStringLiteral("calendar.task.done"),
           saveDone(context, container.read(state::tasksRepositoryProvider), task,
                    task.copyWith({.isDone = done})));
}

void openTaskFromCalendar(widgets::Jobs& jobs, QWidget* context,
                          platform::ProviderContainer& container, const models::Task& task) {
  const TaskEditorOpener open = container.read(taskEditorOpenerProvider);
  jobs.run(QStringLiteral("calendar.task.open"), open(context, container, task, false));
}

// ---- RoundCheck --------------------------------------------------------------

RoundCheck::RoundCheck(QColor color, double size, QWidget* parent)
    : QAbstractButton(parent), color_(std::move(color)), size_(size) {
  setCheckable(true);  // announced as a check box with its state
  setCursor(Qt::PointingHandCursor);
  // Reached with the Tab key only; a click does not move the focus here.
  setFocusPolicy(Qt::TabFocus);
}

void RoundCheck::setColor(QColor color) {
  color_ = std::move(color);
  update();
}

// Inert differs from merely disabled: the button takes no input but paintEvent keeps its full
// colour. Leaving the inert state also enables the button, so a caller that wants it disabled has
// to call setEnabled(false) afterwards.
void RoundCheck::setInert(bool inert) {
  inert_ = inert;
  setEnabled(!inert);
  setCursor(inert ? Qt::ArrowCursor : Qt::PointingHandCursor);
  setFocusPolicy(inert ? Qt::NoFocus : Qt::TabFocus);
  update();
}

QSize RoundCheck::sizeHint() const {
  const int side = widgets::Metrics::of(this).px(size_);
  return {side, side};
}

void RoundCheck::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // Only a button that is disabled without being inert is dimmed.
  const double alpha = isEnabled() || inert_ ? 1.0 : 0.38;
  QColor ink = color_;
  // Multiplied into the colour's own alpha, so a translucent colour stays proportionally lighter:
  // 0.5 becomes 0.19 when dimmed.
  ink.setAlphaF(ink.alphaF() * alpha);
  const double side = std::min(width(), height());
  // The largest centred square, so the icon keeps its shape in any geometry: in a 30 by 22 widget
  // it is 22 wide and starts at x = 4.
  const QRectF box((width() - side) / 2, (height() - side) / 2, side, side);
  widgets::paintIcon(
      painter, box,
      isChecked() ? QStringLiteral("check_circle") : QStringLiteral("radio_button_unchecked"), ink);
}

// ---- ProjectMark -------------------------------------------------------------

ProjectMark::ProjectMark(QString name, std::int64_t color, double fontSize, QWidget* parent)
    : QWidget(parent), name_(std::move(name)), color_(color), fontSize_(fontSize) {
  setObjectName(QStringLiteral("projectMark"));
  setAccessibleName(name_);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void ProjectMark::set(QString name, std::int64_t color) {
  // The tile calls this on every publish of the project map, so an unchanged mark must not ask for
  // a new layout or repaint.
  if (name == name_ && color == color_) return;
  name_ = std::move(name);
  color_ = color;
  setAccessibleName(name_);
  // The preferred width follows the name.
  updateGeometry();
  update();
}

QFont ProjectMark::textFont() const {
  return widgets::Metrics::of(this).font(fontSize_, font(), QFont::Medium);
}

QSize ProjectMark::sizeHint() const {
  const widgets::Metrics m = widgets::Metrics::of(this);
  const QFontMetrics fm(textFont());
  // The icon is two units larger than the text: 13 for a font size of 11. paintProjectMark uses
  // the same sum and the same gap of 3, and the three must change together for the name to fit the
  // hinted width.
  const int icon = m.px(fontSize_ + 2);
  return {icon + m.px(3) + fm.horizontalAdvance(name_), projectMarkHeight(m, font(), fontSize_)};
}

QSize ProjectMark::minimumSizeHint() const {
  const widgets::Metrics m = widgets::Metrics::of(this);
  // The mark may shrink to its icon alone, since the name is elided when painted.
  return {m.px(fontSize_ + 2), sizeHint().height()};
}

void ProjectMark::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  paintProjectMark(painter, rect(), name_, widgets::itemColor(color_), fontSize_,
                   widgets::Metrics::of(this), font(), widgets::Theme::scheme(this).surface);
}

int projectMarkHeight(const widgets::Metrics& m, const QFont& base, double fontSize) {
  const QFontMetrics fm(m.font(fontSize, base, QFont::Medium));
  // The taller of icon and text line, so neither is cut off. The widget and the painted row both
  // take their height from here.
  return std::max(m.px(fontSize + 2), fm.height());
}

void paintProjectMark(QPainter& painter, const QRect& rect, const QString& name, QColor color,
                      double fontSize, const widgets::Metrics& m, const QFont& base, QRgb surface) {
  // The project's colour is fitted to the surface behind it before use, and the icon and the name
  // share the result.
  color = QColor::fromRgba(core::hct::readableOn(color.rgba(), surface));
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  const double icon = m.scaled(fontSize + 2);
  widgets::paintIcon(painter,
                     QRectF(rect.left(), rect.top() + (rect.height() - icon) / 2, icon, icon),
                     kFolderIcon, color);
  painter.setFont(m.font(fontSize, base, QFont::Medium));
  painter.setPen(color);
  const QRect text = rect.adjusted(int(icon) + m.px(3), 0, 0, 0);
  // Drawn as plain text: names come from other users.
  painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                   widgets::elidedText(painter.fontMetrics(), name, Qt::ElideRight, text.width()));
  painter.restore();
}

// ---- CalendarTaskTile --------------------------------------------------------

CalendarTaskTile::CalendarTaskTile(platform::ProviderContainer& container, models::Task task,
                                   double timeWidth, QWidget* parent)
    : QWidget(parent), container_(container), task_(std::move(task)), timeWidth_(timeWidth) {
  setObjectName(QStringLiteral("calendarTaskTile"));
  setCursor(Qt::PointingHandCursor);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  // The constructor makes no child itself: the check, the pending mark and the project mark all
  // come from the callbacks below. Each callback therefore has to cope with children that do not
  // exist yet.
  platform::bind(this, container_, taskColorProvider({task_.projectId, task_.calendarId}),
                 [this](std::int64_t color) {
                   color_ = color;
                   if (check_) check_->setColor(widgets::itemColor(color_));
                   // The pending mark gets its colour only when it is constructed, so a new colour
                   // means a new mark.
                   if (pending_) rebuildDone();
                   if (mark_) mark_->set(mark_->name(), color_);
                   update();
                 });
  // A progress value means the task is held back by its subtasks and shows the pending mark; no
  // value means the ordinary round check.
  tasks::bindPendingSubtasks(this, container_, task_,
                             [this](const std::optional<tasks::SubtaskProgress>& progress) {
                               progress_ = progress;
                               rebuildDone();
                             });
  platform::bind(this, container_, state::canEditProjectProvider(task_.projectId),
                 [this](bool editable) {
                   // Kept in a field as well, because rebuildDone may make a new check later and
                   // has to give it the same right.
                   editable_ = editable;
                   if (check_) check_->setEnabled(editable_);
                 });
  platform::bind(this, container_, state::projectsByIdProvider, [this](const auto& projects) {
    std::shared_ptr<const models::Project> project;
    // A project id that the map does not hold leaves this null, and the row then looks like one
    // without a project.
    if (task_.projectId) project = projects.value(*task_.projectId);
    if (project && !mark_) {
      mark_ = new ProjectMark(project->name, project->color, 11, this);
      mark_->show();
    } else if (!project && mark_) {
      delete mark_;
      mark_ = nullptr;
    }
    // With a mark present the project cannot be null here: the branches above have just removed
    // the mark if it was.
    if (mark_) mark_->set(project->name, project->color);
    updateGeometry();
    // updateGeometry only asks the layout for a new size. If the size stays the same no resize
    // event comes, so the children are placed here as well.
    place();
  });
}

// Leaves exactly one of the two widgets alive. The old ones are deleted and their pointers cleared
// first, because place() and the colour and edit callbacks test those pointers to see which one is
// there.
void CalendarTaskTile::rebuildDone() {
  delete pending_;
  pending_ = nullptr;
  delete check_;
  check_ = nullptr;
  if (progress_) {
    pending_ = new tasks::SubtasksPendingMark(*progress_, kTileCheck, widgets::itemColor(color_),
                                              true, this);
  } else {
    check_ = new RoundCheck(widgets::itemColor(color_), kTileCheck, this);
    check_->setObjectName(QStringLiteral("doneCheck"));
    check_->setAccessibleName(task_.isDone ? l10n::tr("Снять отметку «выполнено»")
                                           : l10n::tr("Отметить выполненной"));
    check_->setChecked(task_.isDone);
    check_->setEnabled(editable_);
    // The mark shows the stored task: the save's answer brings the tick.
    widgets::actOnCheck(
        check_,
        [this](bool on) {
          // Compared with the stored task, not with the button, so a report of the state already
          // saved changes nothing.
          if (on != task_.isDone) saveDoneWithUndo(jobs_, this, container_, task_, on);
        },
        [this] { return task_.isDone; });
  }
  // Placed before it is shown, so it does not appear at a wrong position; a child added to a
  // visible parent stays hidden until show() is called.
  place();
  (pending_ ? static_cast<QWidget*>(pending_) : check_)->show();
}

bool CalendarTaskTile::isOverdue() const {
  // Worked out on each call rather than stored, so every repaint judges the task by the current
  // time.
  return task_.isOverdue(nowOf(container_), *core::LocalZone::current());
}

QString CalendarTaskTile::timeText() const { return taskRowTimeText(task_, nowOf(container_)); }

QSize CalendarTaskTile::sizeHint() const {
  const widgets::Metrics m = widgets::Metrics::of(this);
  // The height depends on whether a project mark exists, which is why adding or removing one calls
  // updateGeometry.
  return {m.px(320), taskRowHeight(m, font(), mark_ != nullptr)};
}

QRect CalendarTaskTile::textRect() const {
  const widgets::Metrics m = widgets::Metrics::of(this);
  // The same sum as textLeft in taskRowParts, so the mark widget lines up with the painted title.
  // At scale 1 with a time column of 60 it is 8 + 22 + 12 + 60 = 102, and a 320 wide tile leaves
  // 320 - 102 - 8 = 210 for text.
  const int left =
      m.px(8) + m.px(kTileCheck) + m.px(kTileGap) + taskTimeColumnWidth(m, font(), timeWidth_);
  return QRect(left, m.px(kTilePadV), std::max(0, width() - left - m.px(8)),
               height() - 2 * m.px(kTilePadV));
}

void CalendarTaskTile::place() {
  const widgets::Metrics m = widgets::Metrics::of(this);
  QWidget* done = pending_ ? static_cast<QWidget*>(pending_) : check_;
  if (done) {
    // The pending mark with its count scales itself down to the column.
    const QSize size =
        done->sizeHint().boundedTo(QSize(m.px(kTileCheck + kTileGap - 4), m.px(kTileCheck)));
    done->setGeometry(m.px(8), (height() - size.height()) / 2, size.width(), size.height());
  }
  if (mark_) {
    const QRect text = textRect();
    const QFontMetrics fm(m.font(widgets::TextRole::body, font()));
    const int markH = mark_->sizeHint().height();
    // Title line, gap of 2 and mark are centred as one block, as in taskRowParts. With a title of
    // 20 and a mark of 14 the block is 36 and the row 52, so the title starts at 8 and the mark at
    // 30.
    const int top = (height() - (fm.height() + m.px(2) + markH)) / 2;
    mark_->setGeometry(text.left(), top + fm.height() + m.px(2), text.width(), markH);
  }
}

void CalendarTaskTile::resizeEvent(QResizeEvent* event) {
  place();
  QWidget::resizeEvent(event);
}

void CalendarTaskTile::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // Only the time and title are painted here; the check and the project mark are child widgets.
  // The project name is still set, because it makes taskRowParts move the title up to leave room
  // for the mark.
  TaskRowLook look;
  look.time = timeText();
  look.overdue = isOverdue();
  look.struck = isStruckThrough();
  if (mark_) look.projectName = mark_->name();
  look.timeWidth = timeWidth_;
  auto task = std::make_shared<const models::Task>(task_);
  look.task = std::move(task);
  paintTaskRowText(painter, rect(), look, widgets::Metrics::of(this), widgets::Theme::scheme(this),
                   font());
}

void CalendarTaskTile::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) press_.press(*event);
  QWidget::mousePressEvent(event);
}

void CalendarTaskTile::mouseReleaseEvent(QMouseEvent* event) {
  // The tile follows no moves: where the pointer is let go tells a tap.
  press_.move(*event);
  // The tracker is asked first, so it sees the release of every button. Letting go outside the
  // tile does not open the task.
  const bool tap = press_.release(*event) == widgets::PressTracker::Gesture::tap &&
                   event->button() == Qt::LeftButton &&
                   rect().contains(event->position().toPoint());
  if (tap) openTaskFromCalendar(jobs_, window(), container_, task_);
  QWidget::mouseReleaseEvent(event);
}

// ---- a task row without a widget ---------------------------------------------

QString taskRowTimeText(const models::Task& task, const QDateTime& now) {
  if (!task.dueAt) return {};
  const QDateTime due = core::LocalZone::current()->toLocal(*task.dueAt);
  // Tested before the all-day case, so an all-day task due on 3 March shows that date when it is
  // carried over to 5 March. A task due at 09:00 today is not carried over at noon and still shows
  // its time.
  if (isCarriedOver(task, now)) return core::fmtShortDate(due);
  if (task.dueAllDay) return l10n::tr("Задача");
  return core::fmtTime(due);
}

// Takes the time, the projects and the subtask progress once, and watches nothing. Rows built from
// one source agree with each other but do not follow later changes; those need a new source.
TaskRowSource::TaskRowSource(platform::ProviderContainer& container)
    : container_(container),
      now_(nowOf(container)),
      projects_(container.read(state::projectsByIdProvider)),
      progress_(container.read(tasks::subtaskProgressProvider)) {}

bool TaskRowSource::hasProject(const models::Task& task) const {
  // The same condition under which lookOf sets a project name, so a height computed from this
  // answer fits the row that is painted.
  return task.projectId && projects_.contains(*task.projectId);
}

TaskRowLook TaskRowSource::lookOf(const models::TaskPtr& task, double timeWidth) {
  TaskRowLook look;
  look.task = task;
  look.timeWidth = timeWidth;
  // The task must not be null; it is dereferenced without a test.
  const models::Task& t = *task;
  look.time = taskRowTimeText(t, now_);
  look.overdue = t.isOverdue(now_, *core::LocalZone::current());
  look.struck = showsAsDone(t);
  const ItemColorKey key{t.projectId, t.calendarId};
  // Colours are read once per pair of ids: a hundred tasks of one project and calendar cost a
  // single provider read.
  auto color = colors_.find(key);
  if (color == colors_.end())
    color = colors_.emplace(key, container_.read(taskColorProvider(key))).first;
  look.color = widgets::itemColor(color->second);
  if (t.projectId) {
    if (const auto project = projects_.value(*t.projectId)) {
      look.projectName = project->name;
      look.projectColor = project->color;
    }
  }
  const auto progress = progress_.constFind(t.id);
  // Having subtasks is not enough: the pending mark replaces the check only when they block this
  // task.
  if (progress != progress_.constEnd() && tasks::blockedBySubtasks(t, *progress)) {
    look.pending = *progress;
  }
  // All tasks without a project share the empty key, while the provider itself is still asked with
  // no id.
  const QString projectKey = t.projectId.value_or(QString());
  auto edit = canEdit_.constFind(projectKey);
  if (edit == canEdit_.constEnd()) {
    edit = canEdit_.insert(projectKey, container_.read(state::canEditProjectProvider(t.projectId)));
  }
  look.editable = *edit;
  return look;
}

int taskRowHeight(const widgets::Metrics& m, const QFont& base, bool hasProject) {
  const QFontMetrics fm(m.font(widgets::TextRole::body, base));
  int text = fm.height();
  // The 11 is the mark's font size, repeated wherever the row lays out or paints a mark; a
  // different size in one place would make the mark overflow its space.
  if (hasProject) text += m.px(2) + projectMarkHeight(m, base, 11);
  return std::max(text, m.px(kTileCheck)) + 2 * m.px(kTilePadV);
}

namespace {

// The pending mark's own size: the check-list icon and "done/total" after it.
QSizeF pendingNaturalSize(const tasks::SubtaskProgress& progress, const widgets::Metrics& m,
                          const QFont& countFont) {
  const double side = m.scaled(kTileCheck);
  const QString count = QStringLiteral("%1/%2").arg(progress.done).arg(progress.total);
  // Kept unrounded, since paintTaskRow derives its scale factor from this size.
  return {side + m.scaled(tasks::SubtasksPendingMark::kGap) +
              QFontMetricsF(countFont).horizontalAdvance(count),
          side};
}

QFont pendingCountFont(const widgets::Metrics& m, const QFont& base) {
  QFont f = base;
  f.setPixelSize(
      std::max(1, qRound(m.scaled(kTileCheck * tasks::SubtasksPendingMark::kCountFontFactor))));
  return f;
}

}  // namespace

// Gives a text as wide as any other of the same pattern: if 4 is the widest digit, "12:00" becomes
// "44:44", and a column measured with it holds every time of day.
QString withWidestDigits(QString text, const QFont& font) {
  const QFontMetricsF fm(font);
  QChar widest = u'0';
  for (char16_t digit = u'1'; digit <= u'9'; ++digit) {
    // A strict comparison, so in a font whose digits are equally wide the 0 stays.
    if (fm.horizontalAdvance(QChar(digit)) > fm.horizontalAdvance(widest)) widest = QChar(digit);
  }
  for (QChar& c : text) {
    if (c.isDigit()) c = widest;
  }
  return text;
}

int widestAdvance(const QStringList& texts, const QFont& font) {
  const QFontMetricsF fm(font);
  double widest = 0;
  for (const QString& text : texts) widest = std::max(widest, fm.horizontalAdvance(text));
  // Rounded up: eliding compares the unrounded advance with the width.
  return static_cast<int>(std::ceil(widest));
}

// Depends on the font and the requested width but not on the task, so the titles of all rows start
// at the same x.
int taskTimeColumnWidth(const widgets::Metrics& m, const QFont& base, double timeWidth) {
  const QFont font = m.font(widgets::TextRole::bodySmall, base);
  QStringList texts{
      l10n::tr("Задача"),
      withWidestDigits(core::fmtTime(QDateTime(QDate(2001, 1, 28), QTime(12, 0))), font)};
  // Every month is tried because their names differ in width; day 28 exists in each and has two
  // digits.
  for (int month = 1; month <= 12; ++month) {
    texts << withWidestDigits(core::fmtShortDate(QDateTime(QDate(2001, month, 28), QTime(12, 0))),
                              font);
  }
  // The extra 4 is the gap before the title, which taskRowParts takes off again. With a requested
  // 48 and a widest text of 52 the column is 56 and the time gets 52, so it is not elided.
  return std::max(m.px(timeWidth), widestAdvance(texts, font) + m.px(4));
}

TaskRowParts taskRowParts(const QRect& rect, const widgets::Metrics& m, const QFont& base,
                          const TaskRowLook& look) {
  TaskRowParts parts;
  const QFontMetrics fm(m.font(widgets::TextRole::body, base));
  const int h = rect.height();
  QSize done(m.px(kTileCheck), m.px(kTileCheck));
  if (look.pending) {
    done = pendingNaturalSize(*look.pending, m, pendingCountFont(m, base))
               .toSize()
               .boundedTo(QSize(m.px(kTileCheck + kTileGap - 4), m.px(kTileCheck)));
  }
  parts.done = QRect(rect.left() + m.px(8), rect.top() + (h - done.height()) / 2, done.width(),
                     done.height());
  const int markH = look.projectName ? projectMarkHeight(m, base, 11) : 0;
  // With a project, the title and the mark are centred together; without one, the title alone.
  const int titleTop = rect.top() + (look.projectName ? (h - (fm.height() + m.px(2) + markH)) / 2
                                                      : (h - fm.height()) / 2);
  const int timeLeft = rect.left() + m.px(8) + m.px(kTileCheck) + m.px(kTileGap);
  const int timeW = taskTimeColumnWidth(m, base, look.timeWidth);
  parts.time = QRect(timeLeft, titleTop, timeW - m.px(4), fm.height());
  const int textLeft = timeLeft + timeW;
  // QRect::right() is the last pixel inside, hence the + 1. In a rect too narrow for the columns
  // the width stops at 0 instead of going negative.
  const int textW = std::max(0, rect.right() + 1 - textLeft - m.px(8));
  parts.title = QRect(textLeft, titleTop, textW, fm.height());
  if (look.projectName)
    parts.mark = QRect(textLeft, titleTop + fm.height() + m.px(2), textW, markH);
  return parts;
}

void paintTaskRowText(QPainter& painter, const QRect& rect, const TaskRowLook& look,
                      const widgets::Metrics& m, const core::ColorScheme& s, const QFont& base) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  const TaskRowParts parts = taskRowParts(rect, m, base, look);
  painter.setFont(m.font(widgets::TextRole::bodySmall, base));
  painter.setPen(widgets::roleColor(look.overdue ? s.error : s.onSurfaceVariant));
  painter.drawText(
      parts.time, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
      widgets::elidedText(painter.fontMetrics(), look.time, Qt::ElideRight, parts.time.width()));
  QFont title = m.font(widgets::TextRole::body, base);
  // Struck out before the title is measured, so eliding uses the very font that is drawn.
  title.setStrikeOut(look.struck);
  painter.setFont(title);
  painter.setPen(widgets::roleColor(look.struck ? s.onSurfaceVariant : s.onSurface));
  const QString text = look.task ? look.task->title : QString();
  painter.drawText(
      parts.title, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
      widgets::elidedText(QFontMetrics(title), text, Qt::ElideRight, parts.title.width()));
  painter.restore();
}

void paintTaskRow(QPainter& painter, const QRect& rect, const TaskRowLook& look,
                  const widgets::Metrics& m, const core::ColorScheme& s, const QFont& base) {
  paintTaskRowText(painter, rect, look, m, s, base);
  const TaskRowParts parts = taskRowParts(rect, m, base, look);
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  if (look.pending) {
    // Centred in its box, scaled down as a whole when the box is smaller.
    const QFont countFont = pendingCountFont(m, base);
    const QSizeF natural = pendingNaturalSize(*look.pending, m, countFont);
    const double scale = std::min(
        {1.0, parts.done.width() / natural.width(), parts.done.height() / natural.height()});
    // Translated before scaling, so the offset stays in row pixels. A natural size of 44 by 22 in
    // a box of 30 by 22 gives a scale of about 0.68: the width is filled and the mark, now 15
    // high, is centred vertically.
    painter.translate(parts.done.left() + (parts.done.width() - natural.width() * scale) / 2.0,
                      parts.done.top() + (parts.done.height() - natural.height() * scale) / 2.0);
    painter.scale(scale, scale);
    const double side = natural.height();
    widgets::paintIcon(painter, QRectF(0, 0, side, side), QStringLiteral("checklist"), look.color);
    painter.setPen(look.color);
    painter.setFont(countFont);
    const double x = side + m.scaled(tasks::SubtasksPendingMark::kGap);
    painter.drawText(QRectF(x, 0, natural.width() - x, side), Qt::AlignVCenter | Qt::AlignLeft,
                     QStringLiteral("%1/%2").arg(look.pending->done).arg(look.pending->total));
  } else {
    QColor ink = look.color;
    // The same dimming a disabled RoundCheck has, so a read-only row looks alike in both forms.
    if (!look.editable) ink.setAlphaF(ink.alphaF() * 0.38);
    const double side = std::min(parts.done.width(), parts.done.height());
    const QRectF box(parts.done.left() + (parts.done.width() - side) / 2,
                     parts.done.top() + (parts.done.height() - side) / 2, side, side);
    // The tick follows isDone alone, while the strike-through follows showsAsDone: a task waiting
    // for confirmation is ticked but not struck through.
    const bool done = look.task && look.task->isDone;
    widgets::paintIcon(
        painter, box,
        done ? QStringLiteral("check_circle") : QStringLiteral("radio_button_unchecked"), ink);
  }
  // Restored before the project mark is drawn; otherwise the pending mark's translation and scale
  // would apply to it too.
  painter.restore();
  if (look.projectName) {
    paintProjectMark(painter, parts.mark, *look.projectName, widgets::itemColor(look.projectColor),
                     11, m, base, s.surface);
  }
}

}  // namespace features::calendar
