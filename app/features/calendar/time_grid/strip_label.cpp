#include "features/calendar/time_grid/strip_label.h"

#include "l10n/l10n.h"
#include "widgets/icons.h"
#include "widgets/metrics.h"
#include "widgets/safe_text.h"
#include "widgets/theme.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <utility>

namespace features::calendar::detail {

StripLabel::StripLabel(std::function<void()> onToggle, QWidget* parent)
    : QWidget(parent), onToggle_(std::move(onToggle)) {
  setObjectName(QStringLiteral("stripLabel"));
  setToolTip(widgets::tooltipSafe(l10n::tr("Задачи без времени: перетащите на нужный час")));
}

void StripLabel::setState(bool overflows, bool expanded) {
  overflows_ = overflows;
  expanded_ = expanded;
  setCursor(overflows_ ? Qt::PointingHandCursor : Qt::ArrowCursor);
  update();
}

namespace {

// Where the label's text goes: up to two lines, wrapped at the width.
QRect stripLabelText(const QWidget* context, int width) {
  const widgets::Metrics m = widgets::Metrics::of(context);
  const QFontMetrics fm(m.font(9, context->font()));
  const QRect box(0, m.px(3), width - m.px(4), 2 * fm.height());
  const QRect needed = fm.boundingRect(box, Qt::AlignRight | Qt::AlignTop | Qt::TextWordWrap,
                                       l10n::tr("Без времени"));
  return {box.x(), box.y(), box.width(), std::min(box.height(), needed.height())};
}

}  // namespace

int StripLabel::heightFor(const QWidget* context, int width, bool overflows) {
  const widgets::Metrics m = widgets::Metrics::of(context);
  const QRect text = stripLabelText(context, width);
  return text.bottom() + 1 + (overflows ? m.px(2) + m.px(16) : 0) + m.px(3);
}

void StripLabel::paintEvent(QPaintEvent*) {
  const widgets::Metrics m = widgets::Metrics::of(this);
  const core::ColorScheme& s = widgets::Theme::scheme(this);
  QPainter painter(this);
  painter.setFont(m.font(9, font()));
  painter.setPen(widgets::roleColor(s.onSurfaceVariant));
  const QRect text = stripLabelText(this, width());
  painter.drawText(text, Qt::AlignRight | Qt::AlignTop | Qt::TextWordWrap, l10n::tr("Без времени"));
  if (overflows_) {
    const int size = m.px(16);
    widgets::paintIcon(painter,
                       QRectF(width() - m.px(6) - size, text.bottom() + m.px(2), size, size),
                       expanded_ ? QStringLiteral("expand_less") : QStringLiteral("expand_more"),
                       widgets::roleColor(s.onSurfaceVariant));
  }
}

void StripLabel::mouseReleaseEvent(QMouseEvent* event) {
  if (overflows_ && event->button() == Qt::LeftButton) onToggle_();
  event->accept();
}

}  // namespace features::calendar::detail
