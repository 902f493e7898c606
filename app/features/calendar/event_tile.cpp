/*
 * Shows one event occurrence as a row with a time column, a colour bar, the title with its repeat
 * and bell marks, and an optional subtitle. The free functions gather the row's data into an
 * EventRowLook, measure it and paint it without needing a widget. EventTile holds the same data,
 * refreshes colour and subtitle through provider bindings, and paints through the same function.
 * Measuring and painting use the same fonts and gaps, so a change to one has to be made in the
 * other. A left tap on a tile with an event opens the editor.
 */
#include "features/calendar/event_tile.h"

#include "core/dates.h"
#include "features/calendar/calendar_task.h"
#include "features/calendar/editor/event_editor.h"
#include "l10n/l10n.h"
#include "platform/async.h"
#include "platform/provider_binding.h"
#include "state/derived_providers.h"
#include "widgets/elided_label.h"
#include "widgets/icons.h"
#include "widgets/item_color.h"
#include "widgets/metrics.h"
#include "widgets/theme.h"

#include <QMouseEvent>
#include <QPainter>

namespace features::calendar {

namespace {
// Unscaled sizes; paintEventRow passes both through Metrics before drawing.
constexpr double kBarWidth = 4;
constexpr double kMarkIcon = 14;
}  // namespace

EventTile::EventTile(platform::ProviderContainer& container, models::EventOccurrence occurrence,
                     QDate day, bool dense, QWidget* parent)
    : QWidget(parent),
      container_(container),
      occurrence_(std::move(occurrence)),
      day_(day),
      dense_(dense) {
  setObjectName(QStringLiteral("eventTile"));
  setCursor(Qt::PointingHandCursor);
  // With a fixed vertical policy the layout takes the height from sizeHint(), so a change of
  // height has to be announced with updateGeometry().
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  if (occurrence_.event) {
    const models::CalendarEvent& e = *occurrence_.event;
    // A new colour changes no measurement, so a repaint is enough here.
    platform::bind(this, container_, eventColorProvider({e.projectId, e.calendarId}),
                   [this](std::int64_t color) {
                     color_ = color;
                     update();
                   });
  }
  // The subtitle is stored as finished text, so a change in either map has to rebuild it: the
  // project gives the name, or the calendar does when there is no project.
  platform::bind(this, container_, state::projectsByIdProvider,
                 [this](const auto&) { refreshSubtitle(); });
  platform::bind(this, container_, state::calendarsByIdProvider,
                 [this](const auto&) { refreshSubtitle(); });
}

// Joins the location with one owner name, for example "Room 4 · Work". A project id that is not in
// the map falls back to the calendar's name; if nothing is found, the result is empty and the row
// has no second line. The maps are read once, so the caller must ask again after a change.
QString eventSubtitle(platform::ProviderContainer& container, const models::CalendarEvent& e) {
  QStringList parts;
  if (!e.location.isEmpty()) parts << e.location;
  std::shared_ptr<const models::Project> project;
  if (e.projectId) project = container.read(state::projectsByIdProvider).value(*e.projectId);
  if (project) {
    parts << project->name;
  } else if (const auto calendar =
                 container.read(state::calendarsByIdProvider).value(e.calendarId)) {
    parts << calendar->name;
  }
  return parts.join(QStringLiteral(" · "));
}

// A missing event and an empty title both give the placeholder.
QString eventTitleText(const models::EventOccurrence& occurrence) {
  const QString title = occurrence.event ? occurrence.event->title : QString();
  return title.isEmpty() ? l10n::tr("Без названия") : title;
}

// Takes a snapshot for painting a row without a tile. An occurrence without an event keeps the
// default colour, the placeholder title, and no subtitle or marks.
EventRowLook eventRowLook(platform::ProviderContainer& container,
                          const models::EventOccurrence& occurrence, QDate day, bool dense) {
  EventRowLook look;
  look.time = occurrenceTimeLabel(occurrence, day);
  look.title = eventTitleText(occurrence);
  look.dense = dense;
  std::int64_t color = defaultEventColor;
  if (occurrence.event) {
    const models::CalendarEvent& e = *occurrence.event;
    look.subtitle = eventSubtitle(container, e);
    look.repeat = e.isRecurring();
    look.bell = e.reminderMinutes.has_value();
    color = eventColor(container.read(state::projectsByIdProvider),
                       container.read(state::calendarsByIdProvider), e);
  }
  look.color = widgets::itemColor(color);
  return look;
}

// With a 20 px title line, a 16 px small line and a scale of 1, a row with a subtitle is 20 + 2 +
// 16 + 2 * 10 = 58 px high, or 46 when dense; without a subtitle it is 40 or 28.
int eventRowHeight(const widgets::Metrics& m, const QFont& base, bool hasSubtitle, bool dense) {
  const QFontMetrics title(m.font(widgets::TextRole::body, base));
  const QFontMetrics small(m.font(widgets::TextRole::bodySmall, base));
  int h = title.height();
  if (hasSubtitle) h += m.px(2) + small.height();
  return h + 2 * m.px(dense ? 4 : 10);
}

// The width comes from the longest label forms, not from the row's own time, so the bars and
// titles of rows with the same font and scale line up.
int eventTimeColumnWidth(const widgets::Metrics& m, const QFont& base) {
  const QFont font = m.font(widgets::TextRole::bodySmall, base);
  // Asked for by every row painted; the same font, language and scale give
  // the same width (the UI thread's only).
  struct Last {
    QFont font;
    QString allDay;
    int minimum = -1;
    int width = 0;
  };
  static Last last;
  const QString allDay = l10n::tr("Весь день");
  const int minimum = m.px(EventTile::kTimeWidth);
  // Only the last result is kept, so callers that alternate between two fonts or scales measure
  // again each time.
  if (last.minimum == minimum && last.allDay == allDay && last.font == font) return last.width;
  // Noon gives an hour of two digits; the date plays no part in the label.
  const QString time =
      withWidestDigits(core::fmtTime(QDateTime(QDate(2001, 1, 28), QTime(12, 0))), font);
  const QStringList texts{allDay, time + QChar(0x2013) + time,
                          l10n::tr("с {time}", {{"time", time}}),
                          l10n::tr("до {time}", {{"time", time}})};
  // The added 8 px is the gap before the bar, which paintEventRow takes off again: a widest text
  // of 90 gives a column of 98 and leaves 90 for the text.
  last = {font, allDay, minimum, std::max(minimum, widestAdvance(texts, font) + m.px(8))};
  return last.width;
}

// Coordinates below are relative to the rect's corner, and the text block is centred in whatever
// height the rect has. The painter's state is restored at the end, so one painter can draw many
// rows.
void paintEventRow(QPainter& painter, const QRect& rect, const EventRowLook& look,
                   const widgets::Metrics& m, const core::ColorScheme& s, const QFont& base) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.translate(rect.topLeft());
  const int width = rect.width();
  const int height = rect.height();
  const QFont body = m.font(widgets::TextRole::body, base);
  const QFont small = m.font(widgets::TextRole::bodySmall, base);
  const QFontMetrics titleMetrics(body);
  const QFontMetrics smallMetrics(small);
  const int textH =
      titleMetrics.height() + (look.subtitle.isEmpty() ? 0 : m.px(2) + smallMetrics.height());
  const int top = (height - textH) / 2;
  const int left = m.px(8);

  // 1. The time column.
  const int timeW = eventTimeColumnWidth(m, base);
  painter.setFont(small);
  painter.setPen(widgets::roleColor(s.onSurfaceVariant));
  const QRect time(left, top, timeW - m.px(8), titleMetrics.height());
  painter.drawText(time, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                   widgets::elidedText(smallMetrics, look.time, Qt::ElideRight, time.width()));

  // 2. The colour bar, shorter when dense.
  const double barH = look.dense ? std::min<double>(height * 0.6, textH) : height - 2 * m.px(6);
  painter.setPen(Qt::NoPen);
  painter.setBrush(look.color);
  const double bw = m.scaled(kBarWidth);
  painter.drawRoundedRect(QRectF(left + timeW, (height - barH) / 2, bw, barH), bw / 2, bw / 2);

  // 3. The title, its marks, and the line under it.
  const int textLeft = left + timeW + int(bw) + m.px(12);
  const int textW = std::max(0, width - textLeft - m.px(8));
  const int icon = m.px(kMarkIcon);
  // Room for the marks is set aside before the title is elided. With 200 px of text width, 14 px
  // icons and both marks, 36 px are reserved and the title gets at most 164; the repeat mark then
  // spans 168 to 182 and the bell 186 to 200, ending exactly at the edge.
  int marksW = 0;
  if (look.repeat) marksW += icon + m.px(4);
  if (look.bell) marksW += icon + m.px(4);
  painter.setFont(body);
  painter.setPen(widgets::roleColor(s.onSurface));
  const QString title =
      widgets::elidedText(titleMetrics, look.title, Qt::ElideRight, std::max(0, textW - marksW));
  const QRect titleRect(textLeft, top, textW, titleMetrics.height());
  painter.drawText(titleRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, title);
  // Measured on the elided title, so the marks follow directly after a short title instead of
  // standing at the right edge.
  double x = textLeft + titleMetrics.horizontalAdvance(title) + m.px(4);
  const QColor muted = widgets::roleColor(s.onSurfaceVariant);
  const double iconTop = top + (titleMetrics.height() - icon) / 2.0;
  if (look.repeat) {
    widgets::paintIcon(painter, QRectF(x, iconTop, icon, icon), QStringLiteral("repeat"), muted);
    x += icon + m.px(4);
  }
  if (look.bell) {
    widgets::paintIcon(painter, QRectF(x, iconTop, icon, icon), QStringLiteral("notifications"),
                       muted);
  }
  if (!look.subtitle.isEmpty()) {
    painter.setFont(small);
    painter.setPen(muted);
    const QRect line(textLeft, top + titleMetrics.height() + m.px(2), textW, smallMetrics.height());
    painter.drawText(
        line, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
        widgets::elidedText(smallMetrics, look.subtitle, Qt::ElideRight, line.width()));
  }
  painter.restore();
}

void EventTile::refreshSubtitle() {
  const QString subtitle =
      occurrence_.event ? eventSubtitle(container_, *occurrence_.event) : QString();
  // The height depends on whether there is a subtitle, not on its words, so a new layout is needed
  // only when it appears or disappears. The test must run before subtitle_ is overwritten.
  if (subtitle.isEmpty() != subtitle_.isEmpty()) updateGeometry();
  subtitle_ = subtitle;
  setAccessibleName(titleText());
  setAccessibleDescription(subtitle_);
  update();
}

QString EventTile::timeText() const { return occurrenceTimeLabel(occurrence_, day_); }

QString EventTile::titleText() const { return eventTitleText(occurrence_); }

bool EventTile::showsRepeat() const {
  return occurrence_.event && occurrence_.event->isRecurring();
}

bool EventTile::showsBell() const {
  return occurrence_.event && occurrence_.event->reminderMinutes.has_value();
}

QColor EventTile::color() const { return widgets::itemColor(color_); }

QSize EventTile::sizeHint() const {
  const widgets::Metrics m = widgets::Metrics::of(this);
  return {m.px(320), eventRowHeight(m, font(), !subtitle_.isEmpty(), dense_)};
}

void EventTile::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // Filled by position, so the order must match the fields of EventRowLook. Colour and subtitle
  // come from the values the bindings keep up to date.
  const EventRowLook look{timeText(),  titleText(), subtitle_, showsRepeat(),
                          showsBell(), color(),     dense_};
  paintEventRow(painter, rect(), look, widgets::Metrics::of(this), widgets::Theme::scheme(this),
                font());
}

void EventTile::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) press_.press(*event);
  QWidget::mousePressEvent(event);
}

void EventTile::mouseReleaseEvent(QMouseEvent* event) {
  // The tile follows no moves: where the pointer is let go tells a tap.
  press_.move(*event);
  // The tracker's release comes first in the condition, so it runs even when the button or the
  // position then rules out a tap.
  const bool tap = press_.release(*event) == widgets::PressTracker::Gesture::tap &&
                   event->button() == Qt::LeftButton &&
                   rect().contains(event->position().toPoint());
  if (tap && occurrence_.event) {
    // The editor takes the event and the occurrence by value, so the sheet works on its own
    // copies; the occurrence tells it which date of a series was tapped.
    jobs_.run(QStringLiteral("calendar.event.open"),
              openEventEditor(window(), container_, *occurrence_.event, occurrence_));
  }
  QWidget::mouseReleaseEvent(event);
}

}  // namespace features::calendar
