/*
 * Derives one map of subtask progress from the current task list and hands providers and widgets
 * the entry of a single task. Both routes, pendingSubtasks and bindPendingSubtasks, end in
 * blockingEntry, so a caller gets a value only while open subtasks block its task. The mark takes
 * such an entry from its caller and does no watching itself; its size hint, scale and painting all
 * start from naturalSize, so they agree on one unscaled drawing. The badge is independent of that
 * state and only paints a fixed text in theme colours.
 */
#include "features/tasks/subtask_guard.h"

#include "l10n/l10n.h"
#include "platform/provider_binding.h"
#include "state/table_providers.h"
#include "widgets/icons.h"
#include "widgets/metrics.h"
#include "widgets/safe_text.h"
#include "widgets/theme.h"
#include "widgets/ui_helpers.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace features::tasks {

namespace {

const QString kChecklistIcon = QStringLiteral("checklist");

// The rule itself lives in blockedBySubtasks; this only drops an entry that does not block, so
// callers can test for a value instead of repeating the rule.
std::optional<SubtaskProgress> blockingEntry(const models::Task& task,
                                             const std::optional<SubtaskProgress>& entry) {
  return blockedBySubtasks(task, entry) ? entry : std::nullopt;
}

}  // namespace

const platform::Provider<SubtaskProgressMap> subtaskProgressProvider =
    platform::keptProvider<SubtaskProgressMap, SubtaskProgressFollower>(
        QStringLiteral("subtaskProgressProvider"),
        [](platform::Ref& ref, SubtaskProgressFollower& follow) {
          // While the list has no value the follower is given an empty one, so no task counts as
          // blocked until the tasks arrive.
          return follow(ref.watch(state::tasksProvider).valueOrEmpty());
        });

platform::Selection<SubtaskProgressMap, std::optional<SubtaskProgress>> subtaskProgressOf(
    const QString& taskId) {
  // The id is captured by value because the selector runs again on later maps, after the caller's
  // string may be gone.
  return subtaskProgressProvider.select(
      [taskId](const SubtaskProgressMap& map) -> std::optional<SubtaskProgress> {
        const auto it = map.constFind(taskId);
        if (it == map.constEnd()) return std::nullopt;
        return *it;
      });
}

std::optional<SubtaskProgress> pendingSubtasks(platform::Ref& ref, const models::Task& task) {
  // Only the entry is watched. The task is the caller's copy, so a change in the task's own fields
  // must reach this call through something else the provider watches.
  return blockingEntry(task, ref.watch(subtaskProgressOf(task.id)));
}

void bindPendingSubtasks(QObject* owner, platform::ProviderContainer& container,
                         const models::Task& task,
                         std::function<void(const std::optional<SubtaskProgress>&)> onChange) {
  // The lambda keeps its own copy of the task, and blockingEntry goes on judging that copy; an
  // owner whose task changes has to bind again with the new one.
  platform::bind(
      owner, container, subtaskProgressOf(task.id),
      [task, onChange = std::move(onChange)](const std::optional<SubtaskProgress>& entry) {
        onChange(blockingEntry(task, entry));
      });
}

QString pendingSubtasksHint(int open) {
  return l10n::tr("Сначала завершите подзадачи (осталось {n})", {{"n", open}});
}

// ---- SubtasksPendingMark ----------------------------------------------------

SubtasksPendingMark::SubtasksPendingMark(SubtaskProgress progress, double size,
                                         std::optional<QColor> color, bool showCount,
                                         QWidget* parent)
    : QAbstractButton(parent),
      progress_(progress),
      size_(size),
      color_(std::move(color)),
      showCount_(showCount) {
  setObjectName(QStringLiteral("subtasksPendingMark"));
  setCursor(Qt::PointingHandCursor);
  // Tab reaches the mark, a mouse click does not take the focus, so the focus ring in paintEvent
  // belongs to keyboard use.
  setFocusPolicy(Qt::TabFocus);
  // Needs progress_ already set, since the hint is built from its open count.
  refreshTexts();
  connect(this, &QAbstractButton::clicked, this, [this] { widgets::showMessage(this, hint()); });
}

void SubtasksPendingMark::setProgress(SubtaskProgress progress) {
  if (progress == progress_) return;
  progress_ = progress;
  refreshTexts();
  // The count text can change its width, as from 9/10 to 10/10, so the layout must ask for the
  // size hint again before the repaint.
  updateGeometry();
  update();
}

void SubtasksPendingMark::refreshTexts() {
  const QString text = hint();
  widgets::setToolTipText(this, text);
  setAccessibleName(text);
}

QString SubtasksPendingMark::hint() const { return pendingSubtasksHint(progress_.open()); }

QString SubtasksPendingMark::countText() const {
  return QStringLiteral("%1/%2").arg(progress_.done).arg(progress_.total);
}

QColor SubtasksPendingMark::color() const {
  // A colour given by the caller wins; otherwise an outline of 0 counts as not set and onSurface
  // takes its place.
  if (color_) return *color_;
  const core::ColorScheme& s = widgets::Theme::scheme(this);
  return widgets::roleColor(s.outline != 0 ? s.outline : s.onSurface);
}

QFont SubtasksPendingMark::countFont() const {
  QFont f = font();
  // With size 24 and no scaling the font is 24 × 0.55 = 13.2, rounded to 13 pixels. The floor of 1
  // is there because Qt refuses a pixel size of 0.
  f.setPixelSize(std::max(1, qRound(widgets::Metrics::of(this).scaled(size_ * kCountFontFactor))));
  return f;
}

// The unscaled drawing: a square icon, then the gap and the count when it is shown. The height is
// the icon's side alone, which paintEvent relies on when it reads the side back from it.
QSizeF SubtasksPendingMark::naturalSize() const {
  const widgets::Metrics m = widgets::Metrics::of(this);
  const double side = m.scaled(size_);
  double w = side;
  if (showCount_) {
    // Line height 1.0: the text is as tall as its font size.
    w += m.scaled(kGap) + QFontMetricsF(countFont()).horizontalAdvance(countText());
  }
  return {w, side};
}

double SubtasksPendingMark::contentScale() const {
  const QSizeF natural = naturalSize();
  // Keeps the divisions below from dividing by zero.
  if (natural.isEmpty()) return 1.0;
  // A 60 × 24 drawing in a 30 × 24 widget gives min(1, 0.5, 1) = 0.5, so the icon and the count
  // shrink together and keep their proportions.
  return std::min({1.0, width() / natural.width(), height() / natural.height()});
}

QSize SubtasksPendingMark::sizeHint() const { return naturalSize().toSize().expandedTo({1, 1}); }

void SubtasksPendingMark::paintEvent(QPaintEvent*) {
  const widgets::Metrics m = widgets::Metrics::of(this);
  const QSizeF natural = naturalSize();
  const double scale = contentScale();
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::TextAntialiasing);
  // Centred in the space given, scaled down as a whole when it is smaller.
  painter.translate((width() - natural.width() * scale) / 2.0,
                    (height() - natural.height() * scale) / 2.0);
  // Scaling comes after the translation, so the centring offset stays in widget pixels.
  painter.scale(scale, scale);
  const QColor ink = color();
  const double side = natural.height();
  widgets::paintIcon(painter, QRectF(0, 0, side, side), kChecklistIcon, ink);
  if (showCount_) {
    painter.setPen(ink);
    painter.setFont(countFont());
    const double x = side + m.scaled(kGap);
    painter.drawText(QRectF(x, 0, natural.width() - x, side), Qt::AlignVCenter | Qt::AlignLeft,
                     countText());
  }
  if (hasFocus()) {
    // The ring follows the widget's edge, not the scaled drawing, so the transform is dropped
    // first; the half-pixel inset keeps the 1-pixel line inside the widget.
    painter.resetTransform();
    painter.setPen(QPen(widgets::roleColor(widgets::Theme::scheme(this).primary), 1));
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
  }
}

// ---- ConfirmationBadge ----------------------------------------------------------

ConfirmationBadge::ConfirmationBadge(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("confirmationBadge"));
  // Both sizeHint and paintEvent read font(), so the measured text and the drawn text match.
  setFont(widgets::Metrics::of(parent).font(widgets::TextRole::labelSmall, font()));
  setAccessibleName(text());
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QString ConfirmationBadge::text() const { return l10n::tr("ждёт подтверждения"); }

QSize ConfirmationBadge::sizeHint() const {
  const widgets::Metrics m = widgets::Metrics::of(this);
  const QFontMetrics fm(font());
  // Room for 6 on each side and 2 above and below: at scale 1 a text of 100 × 14 asks for 112 ×
  // 18.
  return {fm.horizontalAdvance(text()) + 2 * m.px(6), fm.height() + 2 * m.px(2)};
}

void ConfirmationBadge::paintEvent(QPaintEvent*) {
  const core::ColorScheme& s = widgets::Theme::scheme(this);
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath path;
  path.addRoundedRect(QRectF(rect()), widgets::Metrics::of(this).scaled(6),
                      widgets::Metrics::of(this).scaled(6));
  painter.fillPath(path, widgets::roleColor(s.tertiaryContainer));
  painter.setPen(widgets::roleColor(s.onTertiaryContainer));
  painter.setFont(font());
  painter.drawText(rect(), Qt::AlignCenter, text());
}

}  // namespace features::tasks
