#pragma once
// Moving events and dated tasks in time by dragging them in the month view
// and the time grid: the one drag payload, the test every drop target asks
// first, and the moves the targets call. Each move has a pure half (the
// records to save, or none) and an acting half that asks whether a repeating
// event moves as a whole or in one occurrence, then saves through the
// signed-in user's repository inside runAction; the views follow the
// providers, so no view changes its own state after a drop.
//
// Stored times are UTC. An all-day task's due time is the local midnight of
// its date (the task editor's form), so it shows on that date in every zone.

#include "models/calendar.h"
#include "models/task.h"
#include "platform/providers.h"

#include <QCoro/QCoroTask>
#include <QDate>
#include <QDateTime>
#include <QPixmap>
#include <QPoint>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QPainter;

namespace features::calendar {

// The payload of every calendar drag: a task or an event occurrence
// (exactly one). It refers to the records as shown.
struct CalendarDragItem {
  models::TaskPtr task;
  std::optional<models::EventOccurrence> occurrence;
};

// Whether the user may move the item, read once: an occurrence by
// canEditEvent, a task by canEditProjectProvider of its project.
bool canDrag(platform::ProviderContainer& container, const CalendarDragItem& item);

// Starting a drag of item from source, the one way every calendar view does
// it. picture draws the item at the origin into an image of size (logical
// pixels, at source's device pixels); framed, the image is the raised,
// rounded calendarDragImage of it, else the picture as drawn. The drag runs
// through calendarDragRunnerProvider and returns when it ends: true while
// source still lives, false when the drop rebuilt the view and source went
// with it (the caller then touches nothing of its own).
struct DragStart {
  CalendarDragItem item;
  QSize size;
  QPoint hotSpot;
  std::function<void(QPainter& painter)> picture;
  bool framed = true;
};
bool startCalendarDrag(QWidget* source, platform::ProviderContainer& container,
                       const DragStart& start);
// The same with an image made beforehand (a widget's own grab).
bool startCalendarDrag(QWidget* source, platform::ProviderContainer& container,
                       const CalendarDragItem& item, const QPixmap& image, QPoint hotSpot);

// ---- pure halves ----

// Where a drop on a whole day sends a task: all-day on that date when asked,
// when the task is all-day or undated; else that date at the task's local
// hour and minute, still timed.
struct TaskDrop {
  QDateTime due;  // local
  bool allDay = false;
};
TaskDrop taskDropOnDay(const models::Task& task, QDate day, bool allDay);
// Where a drop on a whole day sends an occurrence: that date at the local
// hour and minute of its start.
QDateTime occurrenceStartOnDay(const models::EventOccurrence& occurrence, QDate day);

// The task with its new due time, or nothing when it would not change (an
// all-day task dropped on its own date included). The reminder keeps its
// place relative to the due time: whole calendar days at the same local time
// between all-day dates, the lead before 09:00 from an all-day task to a
// timed one, the exact difference otherwise.
std::optional<models::Task> taskMoved(const models::Task& task, const QDateTime& due, bool allDay);
// The task without a due time (its reminder kept), or nothing when it has
// none.
std::optional<models::Task> taskDueCleared(const models::Task& task);

// Ids of the copy a single moved occurrence becomes.
struct NewEventIds {
  QString id;
  QString uid;  // ends in "@daybern"
};
NewEventIds newEventIds();

enum class RepeatMoveChoice { one, all };

// The saves of an occurrence move: for an event that does not repeat, the
// event moved; for a series, what each answer saves, in order.
struct OccurrenceMove {
  bool repeating = false;
  models::CalendarEvent moved;   // the event, or the whole series with its exclusions
  models::CalendarEvent copy;    // repeating: the one occurrence at its new place
  models::CalendarEvent series;  // repeating: the series without that occurrence
  std::vector<models::CalendarEvent> saves(RepeatMoveChoice choice) const;
};
// Nothing when the occurrence stays where it is (unless it becomes timed).
// An all-day event dropped with toTimed becomes a one-hour timed event.
std::optional<OccurrenceMove> occurrenceMoved(const models::EventOccurrence& occurrence,
                                              const QDateTime& newStart, bool toTimed,
                                              const NewEventIds& ids);

// ---- acting halves ----

// Asks "Перенести повторяющееся событие": one, all, or nothing (cancelled,
// dismissed by Escape or an outside tap, or the asking view gone).
using RepeatMoveQuestion =
    std::function<QCoro::Task<std::optional<RepeatMoveChoice>>(QWidget* context)>;
// The real dialog unless overridden (tests answer it themselves).
extern const platform::Provider<RepeatMoveQuestion> repeatMoveQuestionProvider;
QCoro::Task<std::optional<RepeatMoveChoice>> askRepeatMove(QWidget* context);

// The dialog a move and a delete of a repeating event both ask: "Только это
// событие" (one), "Все повторения" (all) or "Отмена" (nothing, as are Escape,
// an outside tap and the asking view gone). The names are the dialog's and
// its two choice buttons' object names.
struct RepeatScopeNames {
  const char* dialog;
  const char* one;
  const char* all;
};
QCoro::Task<std::optional<RepeatMoveChoice>> askRepeatScope(QPointer<QWidget> context,
                                                            QString title, RepeatScopeNames names);

// The container is the drop target's (its nearest one); context shows the
// question and the failure message.
QCoro::Task<void> moveToDay(QWidget* context, platform::ProviderContainer& container,
                            CalendarDragItem item, QDate day, bool allDay = false);
QCoro::Task<void> moveToTime(QWidget* context, platform::ProviderContainer& container,
                             CalendarDragItem item, QDateTime time);
QCoro::Task<void> moveTask(QWidget* context, platform::ProviderContainer& container,
                           models::Task task, QDateTime due, bool allDay = false);
QCoro::Task<void> moveOccurrence(QWidget* context, platform::ProviderContainer& container,
                                 models::EventOccurrence occurrence, QDateTime newStart,
                                 bool toTimed = false);
QCoro::Task<void> clearTaskDue(QWidget* context, platform::ProviderContainer& container,
                               models::Task task);

}  // namespace features::calendar
