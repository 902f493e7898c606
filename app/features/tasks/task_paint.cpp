/*
 * Gathers what task views need to show and drag tasks. FactsSource takes a snapshot of the tables
 * and turns a task into TaskFacts, which the painters, the accessible texts and the delegates then
 * use without asking the tables again. HeldFacts tracks how long facts already read stay true, so
 * that a caller can keep them across updates. TaskItemList replaces the stock mouse and drag
 * handling of QListView with callbacks, and TaskItemDelegate fades the row whose id the list
 * reports as dragged. Details of a row are measured by layoutWrap first and painted by paintMeta
 * from the stored rectangles.
 */
#include "features/tasks/task_paint.h"

#include "core/color_scheme_hct.h"
#include "core/dates.h"
#include "core/local_zone.h"
#include "features/tasks/level_controls.h"
#include "features/tasks/subtask_guard.h"
#include "l10n/l10n.h"
#include "platform/provider_binding.h"
#include "state/root_providers.h"
#include "state/session_providers.h"
#include "state/table_providers.h"
#include "widgets/elided_label.h"
#include "widgets/icons.h"
#include "widgets/painted_items.h"
#include "widgets/row_actions.h"
#include "widgets/safe_text.h"
#include "widgets/theme.h"

#include <QDrag>
#include <QHash>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QResizeEvent>
#include <QScrollArea>

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace features::tasks {

using models::Task;
using models::TaskPtr;

// ---- the drag payload -------------------------------------------------------

QMimeData* taskMimeData(const QString& taskId) {
  // The caller owns the result until it hands it to a QDrag, which then takes it over.
  auto* mime = new QMimeData;
  mime->setData(QString::fromLatin1(kTaskMimeType), taskId.toUtf8());
  return mime;
}

// No payload, a foreign format and an empty id all give nullopt, so callers have one case to
// refuse.
std::optional<QString> taskIdOf(const QMimeData* mime) {
  if (!mime || !mime->hasFormat(QString::fromLatin1(kTaskMimeType))) return std::nullopt;
  QString id = QString::fromUtf8(mime->data(QString::fromLatin1(kTaskMimeType)));
  if (id.isEmpty()) return std::nullopt;
  return id;
}

// ---- facts ------------------------------------------------------------------

FactsSource::FactsSource(platform::ProviderContainer& container) : container_(container) {
  // The time is read once, so facts from one source agree on what is overdue.
  now_ = container.read(state::clockProvider)->now();
  const auto& user = container.read(state::userIdProvider);
  // The value is itself optional: both a user still loading and no user at all leave userId_
  // unset.
  if (user.hasValue() && *user.value()) userId_ = **user.value();
  projects_ = container.read(state::projectsByIdProvider);
  profiles_ = container.read(state::profilesByIdProvider);
  progress_ = container.read(subtaskProgressProvider);
  attachmentRows_ = container.read(state::taskAttachmentsProvider).valueOrEmpty();
  // A missing entry starts at 0, so three rows of one task end up as 3. The rows themselves are
  // kept for sameTablesAs.
  for (const auto& a : attachmentRows_) ++attachments_[a->taskId];
  memberRows_ = container.read(state::membersProvider).valueOrEmpty();
}

// Compares the user and the four tables, but not the subtask progress or the time. renew checks
// the time itself; changed progress is for the caller to notice.
bool FactsSource::sameTablesAs(const FactsSource& earlier) const {
  return userId_ == earlier.userId_ && projects_ == earlier.projects_ &&
         profiles_ == earlier.profiles_ && attachmentRows_ == earlier.attachmentRows_ &&
         memberRows_ == earlier.memberRows_;
}

// Tells whether facts read earlier may be kept. That takes an unchanged look, equal tables and a
// time before the earliest expiry among the tasks read. The first call has no earlier source and
// returns false. After false the caller has to read its facts again.
bool HeldFacts::renew(std::shared_ptr<FactsSource> source, bool sameLook) {
  const bool hold = sameLook && source_ && source && source->sameTablesAs(*source_) &&
                    source->now().toMSecsSinceEpoch() < until_;
  // The new source is taken over in both cases, but after the comparison, which still needs the
  // old one.
  source_ = std::move(source);
  // Starting again from the maximum lets the next reads pull the expiry down. When the facts hold,
  // the old expiry stays because they still depend on it.
  if (!hold) until_ = std::numeric_limits<qint64>::max();
  return hold;
}

// Needs a source, so renew has to come first. The expiry is noted along with the read, so the
// facts can't outlive it unseen.
TaskFacts HeldFacts::read(const TaskPtr& task) const {
  noteRead(*task);
  return source_->factsOf(task);
}

// Keeps the earliest expiry: after tasks that hold until 18:00 and until midnight, it is 18:00.
void HeldFacts::noteRead(const models::Task& task) const {
  until_ = std::min(until_, source_->holdsUntil(task));
}

// Gives the first instant at which the task's facts could change through time alone. A task
// without a due date does not depend on the clock. At 14:00, an open task due today at 18:00 holds
// until 18:00, and one due tomorrow at 09:00 until midnight, when "tomorrow" becomes "today".
qint64 FactsSource::holdsUntil(const models::Task& task) const {
  constexpr qint64 kAlways = std::numeric_limits<qint64>::max();
  if (!task.dueAt) return kAlways;
  const auto zone = core::LocalZone::current();
  const qint64 nowMs = now_.toMSecsSinceEpoch();
  // "Today", "tomorrow" and the like change at midnight.
  qint64 until = zone->toMs(zone->dateOf(nowMs).addDays(1), QTime(0, 0));
  if (!task.isDone) {
    // As Task::isOverdue: an all-day task from the first instant of the next day.
    const qint64 dueMs = task.dueAt->toMSecsSinceEpoch();
    const qint64 overdueFrom =
        task.dueAllDay ? zone->toMs(zone->dateOf(dueMs).addDays(1), QTime(0, 0)) : dueMs;
    // A moment already past brings no further change, so such a task holds until midnight.
    if (overdueFrom > nowMs) until = std::min(until, overdueFrom);
  }
  return until;
}

// A task without a project counts as editable. Other answers are cached for the life of this
// source, because many rows share a project; a changed right shows with a new source.
bool FactsSource::canEdit(const std::optional<QString>& projectId) {
  if (!projectId) return true;
  const auto it = canEdit_.constFind(*projectId);
  if (it != canEdit_.constEnd()) return *it;
  const bool can = container_.read(state::canEditProjectProvider(projectId));
  canEdit_.insert(*projectId, can);
  return can;
}

// A project missing from the table gives nullopt, as no project does, and the row is then drawn
// without one.
std::optional<ProjectTag> FactsSource::projectOf(const std::optional<QString>& projectId) const {
  if (!projectId) return std::nullopt;
  const auto it = projects_.constFind(*projectId);
  if (it == projects_.constEnd()) return std::nullopt;
  return ProjectTag{(*it)->name, (*it)->color};
}

TaskFacts FactsSource::factsOf(const TaskPtr& task) {
  TaskFacts f;
  f.task = task;
  const Task& t = *task;
  f.canEdit = canEdit(t.projectId);
  const auto progress = progress_.constFind(t.id);
  // A task without an entry keeps the default progress. pending is filled just when the subtasks
  // block the task, and views test it to choose between the mark and the check box.
  if (progress != progress_.constEnd()) {
    f.subtasks = *progress;
    if (blockedBySubtasks(t, *progress)) f.pending = *progress;
  }
  const auto zone = core::LocalZone::current();
  f.overdue = t.isOverdue(now_, *zone);
  if (t.dueAt) {
    // The due time is turned into local time before formatting, so the text names the user's day
    // and hour.
    const QDateTime due = zone->toLocal(*t.dueAt);
    f.dueText = core::fmtDateTime(due, *container_.read(state::clockProvider), t.dueAllDay);
  }
  f.project = projectOf(t.projectId);
  if (t.assigneeId) {
    // An assignee without a known profile is left unset, so the row shows no name rather than a
    // raw id.
    const auto it = profiles_.constFind(*t.assigneeId);
    if (it != profiles_.constEnd()) f.assignee = (*it)->label();
  }
  f.attachments = attachments_.value(t.id);
  // awaiting and struck exclude each other. A done task that requires confirmation is awaiting
  // until it is confirmed, and struck after that; a done task without the requirement is struck at
  // once. An open task is neither.
  f.awaiting = t.requiresConfirmation && t.isDone && !t.isConfirmed;
  f.struck = t.isDone && (!t.requiresConfirmation || t.isConfirmed);
  // Confirming is offered to the owner alone, and not while the user is unknown.
  f.canConfirm = f.awaiting && userId_ && t.ownerId == *userId_;
  return f;
}

// Listens to the same five sources that sameTablesAs compares. Subtask progress and the clock are
// not among them, so an owner that shows these has to follow them separately.
void bindFactSources(QObject* owner, platform::ProviderContainer& container,
                     const std::function<void()>& onChange) {
  // Without this, onChange would run during binding, when the owner may still be under
  // construction.
  const platform::ListenOptions later{.fireImmediately = false};
  platform::bind(
      owner, container, state::projectsByIdProvider, [onChange](const auto&) { onChange(); },
      later);
  platform::bind(
      owner, container, state::profilesByIdProvider, [onChange](const auto&) { onChange(); },
      later);
  platform::bind(
      owner, container, state::membersProvider, [onChange](const auto&) { onChange(); }, later);
  platform::bind(
      owner, container, state::taskAttachmentsProvider, [onChange](const auto&) { onChange(); },
      later);
  platform::bind(
      owner, container, state::userIdProvider, [onChange](const auto&) { onChange(); }, later);
}

// ---- painting ---------------------------------------------------------------

QColor outlineColor(const core::ColorScheme& scheme) {
  // A scheme with an outline of 0 has none set, and the text colour stands in.
  return widgets::roleColor(scheme.outline ? scheme.outline : scheme.onSurface);
}

// Answers from a cache keyed by the pair of colours. The cache is static and has no lock, so calls
// have to stay on one thread.
QColor projectTextColor(qint64 projectColor, QRgb surface) {
  // Painting asks for the same few pairs over and over; the palette's solver is not free.
  static QHash<quint64, QRgb> known;
  const auto colour = static_cast<QRgb>(projectColor);
  // The project colour fills the upper 32 bits and the surface the lower: 0xFF112233 on 0xFFFFFFFF
  // gives 0xFF112233FFFFFFFF. Different pairs therefore can't share a key.
  const quint64 key = (quint64(colour) << 32) | surface;
  auto it = known.constFind(key);
  if (it == known.cend()) {
    // Bounds the cache by starting over once it holds more than 256 pairs. The iterator is taken
    // from the insert that follows, so the clearing does not leave it dangling.
    if (known.size() > 256) known.clear();
    it = known.insert(key, core::hct::readableOn(colour, surface));
  }
  return QColor::fromRgba(*it);
}

void paintCheck(QPainter& p, const QRectF& box, bool checked, bool enabled, bool round,
                const core::ColorScheme& scheme) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  const double alpha = enabled ? 1.0 : 0.38;
  const QColor accent = widgets::roleColor(scheme.primary, alpha);
  const QColor border = widgets::roleColor(scheme.onSurfaceVariant, alpha);
  // The border's pen is 2 wide and reaches 1 to each side of the path, so this inset keeps it
  // within the box.
  const QRectF r = box.adjusted(1, 1, -1, -1);
  QPainterPath path;
  if (round) {
    path.addEllipse(r);
  } else {
    path.addRoundedRect(r, 3, 3);
  }
  if (checked) {
    p.fillPath(path, accent);
    // The tick's width follows the box but does not fall below 1.5. A box of 18 leaves 16 inside,
    // and 16 / 9 gives about 1.8.
    QPen pen(widgets::roleColor(scheme.onPrimary), std::max(1.5, r.width() / 9));
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    p.setPen(pen);
    const double w = r.width();
    const double h = r.height();
    // The corners of the tick are fractions of the box, so its shape holds at other sizes.
    const QPointF points[] = {r.topLeft() + QPointF(w * 0.27, h * 0.52),
                              r.topLeft() + QPointF(w * 0.44, h * 0.69),
                              r.topLeft() + QPointF(w * 0.74, h * 0.34)};
    p.drawPolyline(points, 3);
  } else {
    p.setPen(QPen(border, 2));
    p.drawPath(path);
  }
  p.restore();
}

void paintPendingMark(QPainter& p, const QRectF& area, const SubtaskProgress& progress, double size,
                      bool showCount, const core::ColorScheme& scheme, const QFont& base) {
  const QColor color = outlineColor(scheme);
  QFont font = base;
  // QFont refuses a pixel size of 0, which a very small mark could otherwise round down to.
  font.setPixelSize(std::max(1, static_cast<int>(size * SubtasksPendingMark::kCountFontFactor)));
  const QString count =
      showCount ? QString::number(progress.done) + u'/' + QString::number(progress.total)
                : QString();
  const double textWidth = showCount ? QFontMetricsF(font).horizontalAdvance(count) : 0;
  // Icon, gap and count are centred as one group. Without the count the icon alone stands in the
  // middle.
  const double width = size + (showCount ? SubtasksPendingMark::kGap + textWidth : 0);
  const QPointF origin(area.center().x() - width / 2, area.center().y() - size / 2);
  widgets::paintIcon(p, QRectF(origin, QSizeF(size, size)), QStringLiteral("checklist"), color);
  if (showCount) {
    p.save();
    p.setFont(font);
    p.setPen(color);
    p.drawText(QRectF(origin.x() + size + SubtasksPendingMark::kGap, origin.y(), textWidth, size),
               Qt::AlignVCenter | Qt::AlignLeft, count);
    p.restore();
  }
}

void paintLevelMark(QPainter& p, const QRectF& area, int64_t level, bool urgency, double size,
                    const core::ColorScheme& scheme) {
  // Urgency keeps one icon and shows an unset level by fading alone, while importance also
  // switches to the outlined flag.
  const bool set = level >= 3;
  const QString icon = urgency ? QStringLiteral("bolt")
                               : (set ? QStringLiteral("flag") : QStringLiteral("outlined_flag"));
  p.save();
  // Multiplied with the painter's opacity rather than replacing it, so a mark inside a row that is
  // faded for dragging fades with it.
  p.setOpacity(p.opacity() * (set ? 1.0 : LevelMark::kFadedOpacity));
  const QRectF r(area.center().x() - size / 2, area.center().y() - size / 2, size, size);
  widgets::paintIcon(p, r, icon, levelColor(level, scheme));
  p.restore();
}

// Room for 6 at each side and 2 above and below. It measures the same text paintBadge draws; the
// two have to change together.
QSizeF badgeSize(const QFont& font) {
  const QFontMetricsF fm(font);
  return {fm.horizontalAdvance(l10n::tr("ждёт подтверждения")) + 12, fm.height() + 4};
}

void paintBadge(QPainter& p, const QRectF& rect, const QFont& font,
                const core::ColorScheme& scheme) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath path;
  path.addRoundedRect(rect, 6, 6);
  p.fillPath(path, widgets::roleColor(scheme.tertiaryContainer));
  p.setPen(widgets::roleColor(scheme.onTertiaryContainer));
  p.setFont(font);
  p.drawText(rect, Qt::AlignCenter, l10n::tr("ждёт подтверждения"));
  p.restore();
}

// With no pen, an outline can't add to the diameter. drawEllipse takes radii, hence the halves.
void paintDot(QPainter& p, const QPointF& centre, double diameter, const QColor& color) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(color);
  p.drawEllipse(centre, diameter / 2, diameter / 2);
  p.restore();
}

// Must count the same parts paintMeta draws. For a plain item the gap of 3 applies only when there
// is both an icon and a text: an icon of 14 with a text of 40 needs 57, the text alone 40.
double metaWidth(const MetaItem& item, const QFontMetricsF& fm, double iconSize,
                 const QFont& badgeFont) {
  switch (item.kind) {
    case MetaItem::Kind::badge:
      return badgeSize(badgeFont).width();
    case MetaItem::Kind::confirm: {
      QFont bold = badgeFont;
      bold.setWeight(QFont::DemiBold);
      // The extra pixel gives the bold text a little slack.
      return QFontMetricsF(bold).horizontalAdvance(item.text) + 1;
    }
    case MetaItem::Kind::plain:
      break;
  }
  double w = item.icon.isEmpty() ? 0 : iconSize;
  if (!item.text.isEmpty()) w += (item.icon.isEmpty() ? 0 : 3) + fm.horizontalAdvance(item.text);
  return w;
}

// Sets each item's rectangle from left to right, breaks to a new line when the next one does not
// fit, and returns the total height. With a width of 200 and a gap of 8, items of 90, 90 and 50
// start at 0, at 98 and on the second line, because 196 + 50 exceeds 200. Two lines of 18 with a
// gap of 4 return 40.
double layoutWrap(std::vector<MetaItem>& items, const QPointF& origin, double width, double hGap,
                  double vGap, const QFont& font, double iconSize, const QFont& badgeFont) {
  if (items.empty()) return 0;
  const QFontMetricsF fm(font);
  // Lines share the height of the tallest kind of item, so mixed items can be centred on one
  // another.
  const double lineHeight = std::max({fm.height(), iconSize, badgeSize(badgeFont).height()});
  double x = 0;
  double y = 0;
  for (MetaItem& item : items) {
    // Whole pixels: a text given exactly its own advance, less the icon's,
    // can come out a hair short and be elided for nothing.
    const double w = std::min(width, std::ceil(metaWidth(item, fm, iconSize, badgeFont)));
    // The first item of a line stays there even if it fills it; breaking before it would leave an
    // empty line. An item wider than the room was cut to the full width above, and paintMeta
    // elides its text.
    if (x > 0 && x + w > width) {
      x = 0;
      y += lineHeight + vGap;
    }
    item.rect = QRectF(origin.x() + x, origin.y() + y, w, lineHeight);
    x += w + hGap;
  }
  return y + lineHeight;
}

// The rectangles must already be set by layoutWrap with the same fonts and icon size, or texts
// would be elided or overlap.
void paintMeta(QPainter& p, const std::vector<MetaItem>& items, const QFont& font, double iconSize,
               const QFont& badgeFont, const core::ColorScheme& scheme) {
  p.save();
  for (const MetaItem& item : items) {
    switch (item.kind) {
      case MetaItem::Kind::badge: {
        // The badge keeps its own height and is centred in the line, which can be taller.
        const QSizeF size = badgeSize(badgeFont);
        paintBadge(p,
                   QRectF(item.rect.x(), item.rect.center().y() - size.height() / 2, size.width(),
                          size.height()),
                   badgeFont, scheme);
        break;
      }
      case MetaItem::Kind::confirm: {
        QFont bold = badgeFont;
        bold.setWeight(QFont::DemiBold);
        p.setFont(bold);
        p.setPen(widgets::roleColor(scheme.primary));
        p.drawText(item.rect, Qt::AlignVCenter | Qt::AlignLeft, item.text);
        break;
      }
      case MetaItem::Kind::plain: {
        double x = item.rect.x();
        if (!item.icon.isEmpty()) {
          widgets::paintIcon(p,
                             QRectF(x, item.rect.center().y() - iconSize / 2, iconSize, iconSize),
                             item.icon, item.color);
          x += iconSize + 3;
        }
        if (!item.text.isEmpty()) {
          p.setFont(font);
          p.setPen(item.color);
          // When the icon uses up a narrow rectangle, the text gets a width of 0 instead of a
          // negative one.
          const QRectF textRect(x, item.rect.y(), std::max(0.0, item.rect.right() - x),
                                item.rect.height());
          p.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft,
                     widgets::elidedText(QFontMetricsF(font), item.text, Qt::ElideRight,
                                         textRect.width()));
        }
        break;
      }
    }
  }
  p.restore();
}

// Builds the spoken description of a row. Parts that have nothing to say are left out, so the
// separator stands between real parts only. Facts without a task still give their due date and
// project.
QString taskRowDescription(const TaskFacts& facts) {
  QStringList parts;
  if (!facts.dueText.isEmpty()) {
    parts << (facts.overdue ? l10n::tr("Просрочено: {date}", {{"date", facts.dueText}})
                            : l10n::tr("Срок: {date}", {{"date", facts.dueText}}));
  }
  if (facts.project) parts << facts.project->name;
  if (!facts.task) return parts.join(QStringLiteral(" · "));
  const models::Task& t = *facts.task;
  // What the row's marks and its line of details show, in words.
  const auto set = [](int64_t level) {
    // The stored level is normalized before the comparison, so other stored numbers are read by
    // the same rule.
    return models::Level::normalize(level) == models::Level::yes.value;
  };
  if (set(t.urgency)) parts << l10n::tr("Срочно");
  if (set(t.importance)) parts << l10n::tr("Важно");
  if (facts.subtasks.total > 0) {
    parts << l10n::tr("Подзадачи: {done} из {total}",
                      {{"done", facts.subtasks.done}, {"total", facts.subtasks.total}});
  }
  if (facts.assignee) parts << l10n::tr("Исполнитель: {name}", {{"name", *facts.assignee}});
  if (facts.attachments > 0) parts << l10n::tr("Файлы: {n}", {{"n", facts.attachments}});
  // At most one of these two lines appears, since awaiting requires a done task.
  if (t.requiresConfirmation && !t.isDone) parts << l10n::tr("Задача с подтверждением");
  if (facts.awaiting) parts << l10n::tr("ждёт подтверждения");
  return parts.join(QStringLiteral(" · "));
}

// An empty name means that the row offers no toggle. These are the cases in which ticking would be
// refused: no right to edit, or open subtasks in the way.
QString taskToggleName(const TaskFacts& facts) {
  if (!facts.task || !facts.canEdit || facts.pending) return {};
  return widgets::doneToggleName(facts.task->isDone);
}

// Serves assistive technology as well as the view: the check state and the description put into
// data what the delegate only paints.
QVariant taskRowData(const TaskFacts& facts, int role) {
  if (!facts.task) return {};
  switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
      return facts.task->title;
    case Qt::CheckStateRole:
      return facts.task->isDone ? Qt::Checked : Qt::Unchecked;
    case Qt::AccessibleDescriptionRole:
      return taskRowDescription(facts);
    default:
      return {};
  }
}

// ---- a list of draggable items ------------------------------------------------

QPixmap dragPicture(const QWidget* view, const QSizeF& size,
                    const std::function<void(QPainter&, const QRectF&)>& paint) {
  // The pixmap is sized in device pixels and painted in logical ones. At a ratio of 1.5 a picture
  // of 240 by 56 takes 360 by 84 pixels, and paint still gets a rectangle of 240 by 56. The ratio
  // has to be set before the painter opens.
  const qreal ratio = view->devicePixelRatioF();
  QPixmap picture(QSize(static_cast<int>(std::ceil(size.width() * ratio)),
                        static_cast<int>(std::ceil(size.height() * ratio))));
  picture.setDevicePixelRatio(ratio);
  // A new pixmap's contents are undefined, and what the callback leaves unpainted must be
  // see-through.
  picture.fill(Qt::transparent);
  QPainter p(&picture);
  paint(p, QRectF(QPointF(0, 0), size));
  return picture;
}

// For a scroll area this leaves out the scroll bar, whose width the rows can't use.
int viewportWidth(const QWidget* listView) {
  if (const auto* area = qobject_cast<const QAbstractScrollArea*>(listView)) {
    return area->viewport()->width();
  }
  return listView->width();
}

// Ignoring a move tells Qt that this spot does not take the drop, and the cursor shows it.
void answerDrop(QDropEvent* event, bool taken) {
  if (taken) {
    event->setDropAction(Qt::MoveAction);
    event->accept();
  } else {
    event->ignore();
  }
}

void TaskItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                             const QModelIndex& index) const {
  const QString id = taskIdAt(index);
  // The empty id is ruled out first, so a row without one can't pass for the dragged row.
  const bool dragged = !id.isEmpty() && list_->draggingId() && *list_->draggingId() == id;
  painter->save();
  // Set after save, so the fading ends with this row.
  if (dragged) painter->setOpacity(0.35);
  paintItem(*painter, option, index, (option.state & QStyle::State_MouseOver) && !dragged);
  painter->restore();
}

// The list has no parent yet; the layout or widget that takes it in becomes its owner. In batches,
// a long list is laid out a part at a time and the window stays responsive.
TaskItemList* sectionTaskList(const QString& name, int batchSize) {
  auto* list = new TaskItemList;
  list->setObjectName(name);
  list->setLayoutMode(QListView::Batched);
  list->setBatchSize(batchSize);
  // Only the list itself: a rule without a selector reaches its scroll bar
  // too, which the style sheet then draws as a box with a black frame.
  list->setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
  return list;
}

TaskItemList::TaskItemList(QWidget* parent) : QListView(parent) {
  setSelectionMode(QAbstractItemView::NoSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setFrameShape(QFrame::NoFrame);
  setMouseTracking(true);
  // Titles wrap to different numbers of lines, so the height of one row says nothing about the
  // others.
  setUniformItemSizes(false);
  setResizeMode(QListView::Adjust);
  // Our own drag and drop, not the view's: it would move model rows.
  setDragEnabled(false);
  setAcceptDrops(true);
  viewport()->setAcceptDrops(true);
  setAutoFillBackground(false);
  viewport()->setAutoFillBackground(false);
  // The actions look at the callbacks when they run, so these can be set after construction. Names
  // stay empty without a handler behind them, which keeps an action that would do nothing from
  // being offered.
  widgets::setRowActions(
      this, {.open =
                 [this](const QModelIndex& index) {
                   if (onActivate) onActivate(index);
                 },
             .toggle =
                 [this](const QModelIndex& index) {
                   if (onToggle) onToggle(index);
                 },
             .toggleName =
                 [this](const QModelIndex& index) {
                   return onToggle && toggleNameOf ? toggleNameOf(index) : QString();
                 },
             .moreNames =
                 [this](const QModelIndex& index) {
                   return onMoreAction && moreActionsOf ? moreActionsOf(index) : QStringList();
                 },
             .more =
                 [this](const QModelIndex& index, const QString& name) {
                   if (onMoreAction) onMoreAction(index, name);
                 }});
}

void TaskItemList::setModel(QAbstractItemModel* model) {
  // The old model is disconnected first, or its resets would go on moving the current row.
  if (QAbstractItemModel* old = this->model()) {
    disconnect(old, &QAbstractItemModel::modelAboutToBeReset, this, &TaskItemList::keepCurrent);
    disconnect(old, &QAbstractItemModel::modelReset, this, &TaskItemList::restoreCurrent);
  }
  QListView::setModel(model);
  if (!model) return;
  // Connected after QListView::setModel, so restoreCurrent runs after the view's own reset, which
  // clears the current index.
  connect(model, &QAbstractItemModel::modelAboutToBeReset, this, &TaskItemList::keepCurrent);
  connect(model, &QAbstractItemModel::modelReset, this, &TaskItemList::restoreCurrent);
}

void TaskItemList::keepCurrent() {
  // Cleared first, so that leaving early does not keep a row from an earlier reset.
  keptRow_.reset();
  keptId_.clear();
  const QModelIndex current = currentIndex();
  // Only the keyboard's row: a list the user is not in keeps its scroll.
  if (!hasFocus() || !current.isValid()) return;
  keptRow_ = current.row();
  // The id is empty for a row that can't be dragged; restoreCurrent then goes by position.
  if (dragIdOf) keptId_ = dragIdOf(current);
}

void TaskItemList::restoreCurrent() {
  if (!keptRow_) return;
  // Taking the row out means that it is restored once at most.
  const int kept = *std::exchange(keptRow_, std::nullopt);
  const int n = model()->rowCount(rootIndex());
  if (n == 0) return;
  // Rows that are disabled or have no accessible text are passed over.
  const auto usable = [this](int row) {
    const QModelIndex index = model()->index(row, 0, rootIndex());
    return (index.flags() & Qt::ItemIsEnabled) &&
           !index.data(Qt::AccessibleTextRole).toString().isEmpty();
  };
  // The same item where it still is; else the row now in its place (after a
  // tick the next one), else the nearest one before.
  int pick = -1;
  if (!keptId_.isEmpty() && dragIdOf) {
    for (int row = 0; row < n && pick < 0; ++row) {
      if (usable(row) && dragIdOf(model()->index(row, 0, rootIndex())) == keptId_) pick = row;
    }
  }
  // The start is limited to the last row: if row 4 was current and three rows remain, the search
  // starts at row 2. It goes down first, and the loop after it goes up from the same place.
  for (int row = std::min(kept, n - 1); row < n && pick < 0; ++row) {
    if (usable(row)) pick = row;
  }
  for (int row = std::min(kept, n - 1); row >= 0 && pick < 0; --row) {
    if (usable(row)) pick = row;
  }
  if (pick >= 0) setCurrentIndex(model()->index(pick, 0, rootIndex()));
}

void TaskItemList::paintEvent(QPaintEvent* event) {
  QListView::paintEvent(event);
  const QModelIndex current = currentIndex();
  if (!hasFocus() || !current.isValid()) return;
  // The focused row: a ring in the primary colour round the row's card.
  const widgets::Metrics m = widgets::Metrics::of(this);
  const double stroke = m.scaled(2);
  QPainter painter(viewport());
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(widgets::roleColor(widgets::Theme::scheme(this).primary), stroke));
  painter.setBrush(Qt::NoBrush);
  // The inset keeps the whole stroke inside the row. With a stroke of 2 the path runs 2 inside the
  // edge and the pen covers 1 to 3.
  const QRectF ring = QRectF(visualRect(current)).adjusted(stroke, stroke, -stroke, -stroke);
  painter.drawRoundedRect(ring, m.scaled(12), m.scaled(12));
}

void TaskItemList::resizeEvent(QResizeEvent* event) {
  // Rows wrap their text to the width, so a new width means new heights
  // and a new length of the list; a list in one column lays its rows out
  // again only when its height changes.
  if (event->size().width() != event->oldSize().width()) {
    // Calls past QListView on purpose and asks for the new layout itself. The layout is delayed,
    // so several resizes in a row lead to one pass.
    QAbstractItemView::resizeEvent(event);
    scheduleDelayedItemsLayout();
    return;
  }
  QListView::resizeEvent(event);
}

void TaskItemList::keyPressEvent(QKeyEvent* event) {
  const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
  // Without a handler or a current row, the key keeps its usual meaning in the view.
  if (enter && onActivate && currentIndex().isValid()) {
    event->accept();
    onActivate(currentIndex());
    return;
  }
  QListView::keyPressEvent(event);
}

// The base class is not called, so a press does not move the current row or start a selection. The
// row is remembered for the move or release that follows.
void TaskItemList::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    pressed_ = indexAt(event->position().toPoint());
    press_.press(*event);
  }
  event->accept();
}

void TaskItemList::mouseMoveEvent(QMouseEvent* event) {
  // Moves without a pressed row go to the base class, which keeps the hover state.
  if (!(event->buttons() & Qt::LeftButton) || !pressed_.isValid()) {
    QListView::mouseMoveEvent(event);
    return;
  }
  if (press_.move(*event) != widgets::PressTracker::Gesture::drag) return;
  // The press is ended before the drag starts, because the drag runs its own event loop and the
  // release must not count as a click afterwards.
  press_.cancel();
  const QModelIndex index = pressed_;
  pressed_ = QPersistentModelIndex();
  if (dragIdOf && !dragIdOf(index).isEmpty()) startTaskDrag(index);
}

void TaskItemList::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && pressed_.isValid()) {
    const QModelIndex index = pressed_;
    // Cleared before the callback, which may replace the rows or open a window.
    pressed_ = QPersistentModelIndex();
    press_.release(*event);
    // A click counts only when the button comes up over the row where it went down.
    if (index == indexAt(event->position().toPoint()) && onClick) {
      onClick(index, event->position().toPoint());
    }
  }
  event->accept();
}

bool TaskItemList::viewportEvent(QEvent* event) {
  if (event->type() == QEvent::ToolTip && toolTipOf) {
    auto* help = static_cast<QHelpEvent*>(event);
    const QModelIndex index = indexAt(help->pos());
    const QString tip = index.isValid() ? toolTipOf(index, help->pos()) : QString();
    // An empty text hides the tooltip.
    widgets::showToolTipText(help->globalPos(), tip, viewport());
    // Handled here even with an empty text, so the base class does not show a tooltip of its own.
    return true;
  }
  return QListView::viewportEvent(event);
}

void TaskItemList::dragEnterEvent(QDragEnterEvent* event) { dragMoveEvent(event); }

void TaskItemList::dragMoveEvent(QDragMoveEvent* event) {
  // With false the handler is only asked whether it would accept; nothing is applied. Without a
  // handler the list refuses drops.
  answerDrop(event,
             dropHandler && dropHandler(event->mimeData(), event->position().toPoint(), false));
}

void TaskItemList::dragLeaveEvent(QDragLeaveEvent* event) {
  if (onDragLeave) onDragLeave();
  event->accept();
}

void TaskItemList::dropEvent(QDropEvent* event) {
  answerDrop(event,
             dropHandler && dropHandler(event->mimeData(), event->position().toPoint(), true));
  // Qt sends no leave event after a drop, so the highlight is cleared through the same callback
  // here.
  if (onDragLeave) onDragLeave();
}

// Blocks until the drag ends. Needs dragIdOf, which mouseMoveEvent checks before the call. Qt
// disposes of the QDrag itself.
void TaskItemList::startTaskDrag(const QModelIndex& index) {
  const QString id = dragIdOf(index);
  const QRect rect = visualRect(index);
  auto* drag = new QDrag(this);
  drag->setMimeData(taskMimeData(id));
  if (dragPixmapOf) {
    const QPixmap picture = dragPixmapOf(index);
    QPixmap faded(picture.size());
    // The same ratio as the source, so drawing at the origin covers it exactly on scaled screens.
    faded.setDevicePixelRatio(picture.devicePixelRatio());
    faded.fill(Qt::transparent);
    {
      QPainter p(&faded);
      p.setOpacity(dragOpacity);
      p.drawPixmap(0, 0, picture);
    }
    drag->setPixmap(faded);
    // Anchored where it was grabbed, within the picture.
    const QPoint grab = press_.pressedAt().toPoint() - rect.topLeft();
    const QSize logical = picture.deviceIndependentSize().toSize();
    // The picture can be smaller than the row. Grabbing a wide row at x 500 with a picture 240
    // wide puts the hot spot at 239, its last column.
    drag->setHotSpot(QPoint(std::clamp(grab.x(), 0, logical.width() - 1),
                            std::clamp(grab.y(), 0, logical.height() - 1)));
  }
  // Set before exec, since the delegate fades the dragged row while the drag is running.
  draggingId_ = id;
  viewport()->update();
  const QPointer<TaskItemList> self(this);
  drag->exec(Qt::MoveAction);
  // The list can be destroyed while exec runs its event loop, for instance when its screen closes,
  // so the members are touched only if it is still there.
  if (!self) return;
  draggingId_.reset();
  viewport()->update();
}

}  // namespace features::tasks
