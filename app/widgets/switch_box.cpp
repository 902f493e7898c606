/*
 * Lays out and paints a check box as wrapped text with a sliding track. One test, trackBelowAt,
 * decides for a width whether the track sits beside the text or under it; the text width, the
 * height for a width, the track's rectangle and the painting all ask it, so what is measured
 * matches what is drawn. Checked state and click handling stay with QCheckBox.
 */
#include "widgets/switch_box.h"

#include "widgets/metrics.h"
#include "widgets/theme.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace widgets {

namespace {
constexpr double kGap = 12;  // between the text and the track
}  // namespace

SwitchBox::SwitchBox(const QString& text, QWidget* parent) : QCheckBox(text, parent) {
  setCursor(Qt::PointingHandCursor);
  // As tall as its text needs at the width it gets.
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

QSize SwitchBox::sizeHint() const {
  const Metrics m = Metrics::of(this);
  const QFontMetrics fm(font());
  const int textWidth = text().isEmpty() ? 0 : fm.horizontalAdvance(text()) + m.px(kGap);
  const int height = std::max(m.px(kTrackHeight) + m.px(8), fm.height() + m.px(8));
  // The extra 2 covers the one pixel that trackRect keeps between the track and the widget's edge.
  return {textWidth + m.px(kTrackWidth) + 2, height};
}

// Splits at spaces only, so a hyphenated word counts whole. Empty text gives 0, which leaves the
// minimum width to the track.
int SwitchBox::widestWord() const {
  const QFontMetrics fm(font());
  int widest = 0;
  for (const QString& word : text().split(QLatin1Char(' '), Qt::SkipEmptyParts))
    widest = std::max(widest, fm.horizontalAdvance(word));
  return widest;
}

bool SwitchBox::trackBelowAt(int width) const {
  const Metrics m = Metrics::of(this);
  // At a scale of 1 with a widest word of 60, the limit is 60 + 12 + 40 + 2 = 114: a width of 113
  // puts the track below, 114 keeps it beside.
  return !text().isEmpty() && width < widestWord() + m.px(kGap) + m.px(kTrackWidth) + 2;
}

QSize SwitchBox::minimumSizeHint() const {
  return {std::max(widestWord(), Metrics::of(this).px(kTrackWidth) + 2), sizeHint().height()};
}

int SwitchBox::textWidthAt(int width) const {
  if (trackBelowAt(width)) return std::max(1, width);
  const Metrics m = Metrics::of(this);
  // Never below 1, so a tiny width still gives a usable rectangle to wrap in.
  return std::max(1, width - m.px(kTrackWidth) - 2 - m.px(kGap));
}

int SwitchBox::heightForWidth(int width) const {
  const Metrics m = Metrics::of(this);
  // The very tall rectangle leaves the height open; only the width shapes the lines.
  const int text =
      QFontMetrics(font())
          .boundingRect(QRect(0, 0, textWidthAt(width), 100000), Qt::TextWordWrap, this->text())
          .height();
  // The 12 is three gaps of 4: above the text, between text and track, and below the track,
  // matching paintEvent and trackRect. Text 40 high at a scale of 1 gives 40 + 24 + 12 = 76.
  if (trackBelowAt(width)) return text + m.px(kTrackHeight) + m.px(12);
  return std::max(sizeHint().height(), text + m.px(8));
}

QRectF SwitchBox::trackRect() const {
  const Metrics m = Metrics::of(this);
  const double w = m.scaled(kTrackWidth);
  const double h = m.scaled(kTrackHeight);
  const bool rightToLeft = layoutDirection() == Qt::RightToLeft;
  if (trackBelowAt(width())) {
    // Under the text, at its leading edge.
    return {rightToLeft ? width() - w - 1 : 1, height() - m.scaled(4) - h, w, h};
  }
  const double x = rightToLeft ? 1 : width() - w - 1;
  return {x, (height() - h) / 2, w, h};
}

// The track is not where the style would put a check box's indicator, so the whole rectangle takes
// the click.
bool SwitchBox::hitButton(const QPoint& pos) const { return rect().contains(pos); }

void SwitchBox::paintEvent(QPaintEvent*) {
  const core::ColorScheme& scheme = Theme::scheme(this);
  const Metrics m = Metrics::of(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const bool on = isChecked();
  const bool enabled = isEnabled();
  const QRectF track = trackRect();

  // The text, on as many lines as it needs.
  if (!text().isEmpty() && trackBelowAt(width())) {
    p.setPen(roleColor(scheme.onSurface, enabled ? 1.0 : 0.38));
    p.setFont(font());
    // Starts 4 down and is 8 shorter than the track's top, so it ends 4 above the track.
    const QRectF above(0, m.scaled(4), width(), track.top() - m.scaled(8));
    p.drawText(above, Qt::AlignTop | Qt::AlignLeading | Qt::TextWordWrap, text());
  } else if (!text().isEmpty()) {
    const double gap = m.scaled(kGap);
    QRectF textRect = rect();
    if (layoutDirection() == Qt::RightToLeft) {
      textRect.setLeft(track.right() + gap);
    } else {
      textRect.setRight(track.left() - gap);
    }
    p.setPen(roleColor(scheme.onSurface, enabled ? 1.0 : 0.38));
    p.setFont(font());
    p.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeading | Qt::TextWordWrap, text());
  }

  const double radius = track.height() / 2;
  QColor fill = on ? roleColor(scheme.primary) : roleColor(scheme.surfaceContainerHighest);
  QColor thumb = on ? roleColor(scheme.onPrimary) : roleColor(scheme.outline);
  QColor border = on ? fill : roleColor(scheme.outline);
  if (!enabled) {
    fill = on ? roleColor(scheme.onSurface, 0.12) : roleColor(scheme.surfaceContainerHighest, 0.12);
    thumb = on ? roleColor(scheme.surface) : roleColor(scheme.onSurface, 0.38);
    border = on ? fill : roleColor(scheme.onSurface, 0.12);
  }
  p.setPen(QPen(border, m.scaled(1.5)));
  p.setBrush(fill);
  // Inset by half the border's width at a scale of 1, since a pen draws centred on its outline.
  p.drawRoundedRect(track.adjusted(0.75, 0.75, -0.75, -0.75), radius, radius);
  // At a scale of 1 the thumb is 24 - 8 = 16 across when on and 24 - 12 = 12 when off.
  const double d = on ? track.height() - m.scaled(8) : track.height() - m.scaled(12);
  // The thumb is at the right when on in a left-to-right layout or off in a right-to-left one,
  // else at the left.
  const double cx =
      on == (layoutDirection() != Qt::RightToLeft) ? track.right() - radius : track.left() + radius;
  p.setPen(Qt::NoPen);
  p.setBrush(thumb);
  p.drawEllipse(QPointF(cx, track.center().y()), d / 2, d / 2);
  if (hasFocus()) {
    p.setPen(QPen(roleColor(scheme.secondary), m.scaled(2)));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(track.adjusted(-2, -2, 2, 2), radius + 2, radius + 2);
  }
}

}  // namespace widgets
