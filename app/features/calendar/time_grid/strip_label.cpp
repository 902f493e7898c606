#include "features/calendar/time_grid/strip_label.h"

#include "l10n/l10n.h"
#include "widgets/icons.h"
#include "widgets/metrics.h"
#include "widgets/safe_text.h"
#include "widgets/theme.h"

#include <QMouseEvent>
#include <QPainter>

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

void StripLabel::paintEvent(QPaintEvent*) {
  const widgets::Metrics m = widgets::Metrics::of(this);
  const core::ColorScheme& s = widgets::Theme::scheme(this);
  QPainter painter(this);
  painter.setFont(m.font(9, font()));
  painter.setPen(widgets::roleColor(s.onSurfaceVariant));
  const QFontMetrics fm(painter.font());
  const QRect text(0, m.px(3), width() - m.px(4), 2 * fm.height());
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
