#include "features/calendar/time_grid/strip_label.h"

#include "l10n/l10n.h"
#include "widgets/icons.h"
#include "widgets/metrics.h"
#include "widgets/safe_text.h"
#include "widgets/theme.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>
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

// The icon under the text, where the strip overflows.
int iconPart(const widgets::Metrics& m, bool overflows) {
  return overflows ? m.px(2) + m.px(16) + m.px(2) : 0;
}

// The label's small text, smaller still where its longest word would not fit
// the gutter's width (the largest text scales) or its two lines the height
// (a strip a short view keeps low; height < 0: any height): a word is never
// cut.
QFont stripLabelFont(const QWidget* context, int width, int height, bool overflows) {
  const widgets::Metrics m = widgets::Metrics::of(context);
  const QFont font = m.font(9, context->font());
  const QFontMetricsF fm(font);
  double widest = 0;
  for (const QString& word : l10n::tr("Без времени").split(u' ', Qt::SkipEmptyParts)) {
    widest = std::max(widest, fm.horizontalAdvance(word));
  }
  const double room = width - m.px(4);
  double factor = widest > room && room > 0 ? room / widest : 1.0;
  if (height >= 0) {
    const double lines = fm.lineSpacing() + fm.height();
    const double tall = height - m.px(2) - iconPart(m, overflows);
    if (lines > tall && tall > 0) factor = std::min(factor, tall / lines);
  }
  return factor < 1.0 ? widgets::resizedFont(font, factor) : font;
}

// Where the label's text goes: up to two lines, wrapped at the width; its
// height holds the second line's descent, as drawText clips to the box.
QRect stripLabelText(const QWidget* context, const QFont& font, int width) {
  const widgets::Metrics m = widgets::Metrics::of(context);
  const QFontMetricsF fm(font);
  const int top = m.px(2);
  const int twoLines = static_cast<int>(std::ceil(top + fm.lineSpacing() + fm.height())) - top;
  const QRect box(0, top, width - m.px(4), twoLines);
  const QRectF needed = fm.boundingRect(
      QRectF(box), Qt::AlignRight | Qt::AlignTop | Qt::TextWordWrap, l10n::tr("Без времени"));
  const int height = std::min(box.height(), static_cast<int>(std::ceil(needed.height())));
  return {box.x(), box.y(), box.width(), height};
}

}  // namespace

int StripLabel::heightFor(const QWidget* context, int width, bool overflows) {
  const widgets::Metrics m = widgets::Metrics::of(context);
  const QRect text = stripLabelText(context, stripLabelFont(context, width, -1, overflows), width);
  return text.bottom() + 1 + iconPart(m, overflows);
}

void StripLabel::paintEvent(QPaintEvent*) {
  const widgets::Metrics m = widgets::Metrics::of(this);
  const core::ColorScheme& s = widgets::Theme::scheme(this);
  QPainter painter(this);
  const QFont font = stripLabelFont(this, width(), height(), overflows_);
  painter.setFont(font);
  painter.setPen(widgets::roleColor(s.onSurfaceVariant));
  const QRect text = stripLabelText(this, font, width());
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
