/*
 * Turns the drop of a task or an event occurrence into changed records and saves them.
 * startCalendarDrag runs the drag with the item in its mime data; moveToDay and moveToTime settle
 * the target of a drop and pass it to moveTask or moveOccurrence. Those get changed copies from
 * taskMoved and occurrenceMoved, where no value means nothing to save, and a repeating event first
 * asks whether one or all occurrences move. Only the last step, run through widgets::runAction,
 * writes to a repository.
 */
#include "features/calendar/calendar_drag.h"

#include "core/local_zone.h"
#include "data/calendar_repository.h"
#include "data/tasks_repository.h"
#include "features/calendar/calendar_draggable.h"
#include "features/calendar/calendar_state.h"
#include "l10n/l10n.h"
#include "state/derived_providers.h"
#include "state/repository_providers.h"
#include "state/session_providers.h"
#include "widgets/dialog_box.h"
#include "widgets/modal_layer.h"
#include "widgets/theme.h"
#include "widgets/ui_helpers.h"

#include <QDrag>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QUuid>

namespace features::calendar {

namespace {

constexpr qint64 msPerHour = 3'600'000;
constexpr qint64 msPerDay = 24 * msPerHour;

QDateTime utc(qint64 ms) { return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC); }
qint64 msOf(const QDateTime& t) { return t.toMSecsSinceEpoch(); }
// All-day records hold their dates as UTC midnights; read in local time west of Greenwich, they
// would give the day before.
QDate utcDate(const QDateTime& t) { return t.toUTC().date(); }

// The move of a single event or of a detached copy, by the record's own
// start and end.
struct SingleShift {
  // When set, apply uses newStartMs alone and ignores days and exactMs.
  bool becomesTimed;
  qint64 newStartMs;
  int days;        // calendar days, for all-day records
  qint64 exactMs;  // the exact span, for timed records

  void apply(models::CalendarEvent& e) const {
    if (becomesTimed) {
      e.allDay = false;
      e.startsAt = utc(newStartMs);
      e.endsAt = utc(newStartMs + msPerHour);
    } else if (e.allDay) {
      // msPerDay is 64-bit, which keeps the product from overflowing: 25 days are already
      // 2,160,000,000 ms, more than a 32-bit int holds.
      e.startsAt = utc(msOf(e.startsAt) + days * msPerDay);
      e.endsAt = utc(msOf(e.endsAt) + days * msPerDay);
    } else {
      e.startsAt = utc(msOf(e.startsAt) + exactMs);
      e.endsAt = utc(msOf(e.endsAt) + exactMs);
    }
  }
};

// The move of a whole series with its exclusions. Its occurrences are made
// on local wall-clock fields (timed) or UTC dates (all-day), so the series
// moves on those too: an exact span would land an hour off for every
// occurrence on the other side of a clock change from the series' start.
struct SeriesShift {
  bool becomesTimed;
  QTime newTime;  // local, when it becomes timed
  int days;       // calendar days
  qint64 wallMs;  // the local wall-clock difference, for timed series
  std::shared_ptr<const core::LocalZone> zone;

  // Maps a stored start, end or exclusion to its new instant. With days 2 and newTime 14:00, the
  // all-day date 5 May becomes 7 May 14:00 local. For a timed series the difference is added to
  // the wall-clock reading and only then turned back into UTC, so the offset of the new date
  // applies.
  qint64 shifted(qint64 ms, bool allDay) const {
    if (becomesTimed) return zone->toMs(utcDate(utc(ms)).addDays(days), newTime);
    if (allDay) return ms + days * msPerDay;
    return zone->utcMs(zone->localMs(ms) + wallMs);
  }

  void apply(models::CalendarEvent& e) const {
    const bool allDay = e.allDay;
    // The exclusions move by the same rule as the start; otherwise they would no longer match an
    // occurrence, and the excluded ones would come back.
    for (QDateTime& x : e.exdates) x = utc(shifted(msOf(x), allDay));
    if (becomesTimed) {
      const qint64 start = shifted(msOf(e.startsAt), allDay);
      e.allDay = false;
      e.startsAt = utc(start);
      e.endsAt = utc(start + msPerHour);
      return;
    }
    e.startsAt = utc(shifted(msOf(e.startsAt), allDay));
    e.endsAt = utc(shifted(msOf(e.endsAt), allDay));
  }
};

// Repository and task are taken by value, so they live in the coroutine's frame while the save is
// suspended.
QCoro::Task<void> saveTaskNow(std::shared_ptr<data::TasksRepository> repository,
                              models::Task task) {
  co_await repository->saveTask(std::move(task));
}

// In order: a failure leaves the later records unsaved and the earlier ones
// saved.
QCoro::Task<void> saveEventsNow(std::shared_ptr<data::CalendarRepository> repository,
                                std::vector<models::CalendarEvent> events) {
  for (models::CalendarEvent& event : events) {
    QCoro::Task<void> save = repository->saveEvent(std::move(event));
    co_await std::move(save);
  }
}

// The result of runAction is dropped, so callers are not told whether the save succeeded. The
// container is captured by reference and has to outlive the action.
QCoro::Task<void> runTaskSave(QWidget* context, platform::ProviderContainer& container,
                              models::Task task) {
  QCoro::Task<bool> action = widgets::runAction(context, [&container, task] {
    return saveTaskNow(container.read(state::tasksRepositoryProvider), task);
  });
  co_await std::move(action);
}

QCoro::Task<void> runEventSaves(QWidget* context, platform::ProviderContainer& container,
                                std::vector<models::CalendarEvent> events) {
  QCoro::Task<bool> action = widgets::runAction(context, [&container, events] {
    return saveEventsNow(container.read(state::calendarRepositoryProvider), events);
  });
  co_await std::move(action);
}

}  // namespace

// An occurrence is judged before a task, and one without its event record is refused, as is an
// item holding neither.
bool canDrag(platform::ProviderContainer& container, const CalendarDragItem& item) {
  if (item.occurrence) {
    return item.occurrence->event && canEditEvent(container, *item.occurrence->event);
  }
  if (item.task) return container.read(state::canEditProjectProvider(item.task->projectId));
  return false;
}

// Only a timed task on a timed area keeps its time of day: due at 14:30 and dropped on 12 March,
// it gets 12 March 14:30 local, with any seconds cut off. A task without a due date becomes
// all-day.
TaskDrop taskDropOnDay(const models::Task& task, QDate day, bool allDay) {
  const auto zone = core::LocalZone::current();
  if (allDay || task.dueAllDay || !task.dueAt) return {zone->startOfDay(day), true};
  const QTime t = zone->toLocal(*task.dueAt).time();
  return {zone->at(day, QTime(t.hour(), t.minute())), false};
}

// Sets the local time of day anew on the target day instead of adding 24-hour spans, so 10:00
// stays 10:00 across a clock change.
QDateTime occurrenceStartOnDay(const models::EventOccurrence& occurrence, QDate day) {
  const auto zone = core::LocalZone::current();
  const QTime t = zone->toLocal(occurrence.start).time();
  return zone->at(day, QTime(t.hour(), t.minute()));
}

std::optional<models::Task> taskMoved(const models::Task& task, const QDateTime& due, bool allDay) {
  const auto zone = core::LocalZone::current();
  const QDate newDate = zone->toLocal(due).date();
  const qint64 newDue = allDay ? zone->toMs(newDate, QTime(0, 0)) : msOf(due);
  // A switch between timed and all-day counts as a move even when the instant is the same.
  if (task.dueAt && task.dueAllDay == allDay) {
    const qint64 oldDue = msOf(*task.dueAt);
    // An all-day task stays put on its own date, whatever instant of it is
    // stored.
    if (allDay ? zone->dateOf(oldDue) == newDate : oldDue == newDue) return std::nullopt;
  }
  models::Task::Patch patch{.dueAt = models::valueOf(utc(newDue)), .dueAllDay = allDay};
  if (task.remindAt && task.dueAt) {
    const qint64 oldDue = msOf(*task.dueAt);
    const qint64 remind = msOf(*task.remindAt);
    // Between two timed dues the reminder keeps its exact lead: due 14:00 with a reminder at
    // 13:30, moved to 16:00, reminds at 15:30.
    qint64 moved = remind + (newDue - oldDue);
    // When the kind changes, leads are measured from 09:00 of the all-day date. A reminder at
    // 08:00 leads by one hour, so a drop at 15:00 turns it into 14:00; moved back to all-day, it
    // is 08:00 again.
    if (task.dueAllDay && allDay) {
      // Whole days at the same local time.
      const QDateTime local = zone->fromMs(remind);
      const auto days = zone->dateOf(oldDue).daysTo(newDate);
      moved = zone->toMs(local.date().addDays(days), local.time());
    } else if (task.dueAllDay) {
      // The lead before the all-day base of 09:00 stays before the new time.
      moved = newDue - (zone->toMs(zone->dateOf(oldDue), QTime(9, 0)) - remind);
    } else if (allDay) {
      // The other way round on the same base: the lead before the old time
      // stays before 09:00 of the new day, not before its midnight.
      moved = zone->toMs(newDate, QTime(9, 0)) - (oldDue - remind);
    }
    patch.remindAt = models::valueOf(utc(moved));
  }
  return task.copyWith(patch);
}

std::optional<models::Task> taskDueCleared(const models::Task& task) {
  if (!task.dueAt) return std::nullopt;
  // The all-day flag is reset together with the date, so it does not stay behind without a due.
  return task.copyWith({.dueAt = models::nullValue<QDateTime>(), .dueAllDay = false});
}

NewEventIds newEventIds() {
  return {QUuid::createUuid().toString(QUuid::WithoutBraces),
          QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral("@daybern")};
}

std::vector<models::CalendarEvent> OccurrenceMove::saves(RepeatMoveChoice choice) const {
  // The copy goes first: if saving the series then fails, the occurrence shows twice, while in the
  // other order it would be lost. For a single event the choice has no effect.
  if (repeating && choice == RepeatMoveChoice::one) return {copy, series};
  return {moved};
}

// Prepares both answers before the question is asked: moved is the whole event or series shifted,
// while copy and series, filled only for a repeating event, split off this one occurrence.
std::optional<OccurrenceMove> occurrenceMoved(const models::EventOccurrence& occurrence,
                                              const QDateTime& newStart, bool toTimed,
                                              const NewEventIds& ids) {
  if (!occurrence.event) return std::nullopt;
  const models::CalendarEvent& event = *occurrence.event;
  const auto zone = core::LocalZone::current();
  const bool becomesTimed = toTimed && event.allDay;
  const qint64 from = msOf(occurrence.start);
  const qint64 to = msOf(newStart);
  // An all-day occurrence dropped at the very instant it starts still has to become timed, so
  // equal starts alone do not end the move.
  if (!becomesTimed && from == to) return std::nullopt;
  // Counted between local dates, not in 24-hour spans: from 22:00 to 01:00 the next night is one
  // day.
  const int days = static_cast<int>(zone->dateOf(from).daysTo(zone->dateOf(to)));

  const SingleShift single{becomesTimed, to, days, to - from};
  OccurrenceMove move;
  move.repeating = event.isRecurring();
  move.moved = event;
  if (!move.repeating) {
    single.apply(move.moved);
    return move;
  }
  const QTime newTime = zone->toLocal(newStart).time();
  // From Friday 10:00 to Monday 10:00 over a one-hour spring change, the wall clock advances 72
  // hours while 71 pass. The series moves by the 72, a single event by the 71.
  SeriesShift{becomesTimed, newTime, days, zone->localMs(to) - zone->localMs(from), zone}.apply(
      move.moved);

  // The occurrence leaves the series and lives on as an event of its own,
  // in the same project with the same people: a new record, without the
  // series' rule, exclusions and stamps.
  const QDateTime excluded =
      event.allDay ? QDateTime(zone->dateOf(from), QTime(0, 0), Qt::UTC) : utc(from);
  models::CalendarEvent& copy = move.copy;
  copy = event;
  copy.id = ids.id;
  copy.uid = ids.uid;
  copy.rrule.reset();
  copy.exdates.clear();
  copy.recurrenceId.reset();
  copy.deletedAt.reset();
  copy.createdAt.reset();
  // The old start, not the new one. For an all-day event it is the local date written as UTC
  // midnight: an occurrence starting at local midnight of 5 May in UTC+3 is 4 May 21:00 UTC, but
  // is excluded as 5 May 00:00 UTC.
  copy.startsAt = excluded;
  copy.endsAt = event.allDay ? utc(msOf(excluded) + (msOf(event.endsAt) - msOf(event.startsAt)))
                             : utc(msOf(occurrence.end));
  // Has to follow the assignments above, since it shifts the copy from the occurrence's old times;
  // before them it would shift the series' first dates.
  single.apply(copy);

  std::vector<QDateTime> exdates = event.exdates;
  exdates.push_back(excluded);
  // Built from the untouched event, not from moved, so the rest of the series stays where it was.
  move.series = event.copyWith({.exdates = std::move(exdates)});
  return move;
}

bool startCalendarDrag(QWidget* source, platform::ProviderContainer& container,
                       const DragStart& start) {
  const qreal ratio = source->devicePixelRatioF();
  // The pixmap is sized in device pixels: 100 by 40 at a ratio of 1.5 gives 150 by 60, while
  // painting goes on in logical units.
  QPixmap tile(QSize(int(start.size.width() * ratio), int(start.size.height() * ratio)));
  tile.setDevicePixelRatio(ratio);
  tile.fill(Qt::transparent);
  {
    // The block ends the painter before the tile is used as a picture.
    QPainter painter(&tile);
    if (start.picture) start.picture(painter);
  }
  const QPixmap image = start.framed ? calendarDragImage(source, tile, start.size) : tile;
  return startCalendarDrag(source, container, start.item, image, start.hotSpot);
}

bool startCalendarDrag(QWidget* source, platform::ProviderContainer& container,
                       const CalendarDragItem& item, const QPixmap& image, QPoint hotSpot) {
  // The drag runs a loop of its own, and the drop may rebuild the view that
  // holds source.
  const QPointer<QWidget> self(source);
  // As a child of source, the drag is deleted along with it. That is why it is touched after the
  // run only if self is still set.
  auto* drag = new QDrag(source);
  drag->setMimeData(new CalendarItemMimeData(item, hotSpot));
  drag->setPixmap(image);
  drag->setHotSpot(hotSpot);
  const CalendarDragRunner run = container.read(calendarDragRunnerProvider);
  run(*drag);
  if (!self) return false;
  drag->deleteLater();
  return true;
}

QCoro::Task<std::optional<RepeatMoveChoice>> askRepeatMove(QWidget* context) {
  return askRepeatScope(QPointer<QWidget>(context), l10n::tr("Перенести повторяющееся событие"),
                        {"repeatMoveDialog", "moveOneButton", "moveAllButton"});
}

QCoro::Task<std::optional<RepeatMoveChoice>> askRepeatScope(QPointer<QWidget> context,
                                                            QString title, RepeatScopeNames names) {
  // Checked before the box is created, which so far has no parent to delete it.
  if (!context) co_return std::nullopt;
  auto* box = new widgets::DialogBox(title);
  box->setObjectName(QString::fromLatin1(names.dialog));
  const struct {
    QString text;
    const char* name;
    std::optional<RepeatMoveChoice> answer;
  } choices[] = {
      {l10n::tr("Только это событие"), names.one, RepeatMoveChoice::one},
      {l10n::tr("Все повторения"), names.all, RepeatMoveChoice::all},
      {l10n::tr("Отмена"), "cancelButton", std::nullopt},
  };
  QPushButton* first = nullptr;
  for (const auto& choice : choices) {
    QPushButton* button = box->addButton(choice.text, widgets::ButtonVariant::text);
    button->setObjectName(QString::fromLatin1(choice.name));
    if (!first) first = button;
    // Copied out of the loop variable, so the click handler holds its own answer. The cancel
    // button has none and dismisses the box.
    const std::optional<RepeatMoveChoice> answer = choice.answer;
    QObject::connect(button, &QPushButton::clicked, box, [box, answer] {
      if (answer) {
        widgets::closeWith(box, *answer);
      } else {
        widgets::dismiss(box);
      }
    });
  }
  box->setFocusProxy(first);
  widgets::ModalOptions modal;
  modal.owner = context;
  QCoro::Task<std::optional<RepeatMoveChoice>> answer =
      widgets::ModalLayer::of(context)->openAs<RepeatMoveChoice>(box, modal);
  co_return co_await std::move(answer);
}

// Holds the question as a replaceable function; moveOccurrence reads it from the container instead
// of calling askRepeatMove directly.
const platform::Provider<RepeatMoveQuestion> repeatMoveQuestionProvider =
    platform::provider<RepeatMoveQuestion>(
        QStringLiteral("repeatMoveQuestionProvider"), [](platform::Ref&) -> RepeatMoveQuestion {
          return [](QWidget* context) { return askRepeatMove(context); };
        });

// The item is taken by value, as the drop's own data may be gone before the saves finish. An item
// with neither task nor occurrence does nothing.
QCoro::Task<void> moveToDay(QWidget* context, platform::ProviderContainer& container,
                            CalendarDragItem item, QDate day, bool allDay) {
  if (item.task) {
    const TaskDrop drop = taskDropOnDay(*item.task, day, allDay);
    QCoro::Task<void> move = moveTask(context, container, *item.task, drop.due, drop.allDay);
    co_await std::move(move);
  } else if (item.occurrence) {
    // A timed event keeps its time of day, also on an all-day area.
    QCoro::Task<void> move = moveOccurrence(context, container, *item.occurrence,
                                            occurrenceStartOnDay(*item.occurrence, day), false);
    co_await std::move(move);
  }
}

QCoro::Task<void> moveToTime(QWidget* context, platform::ProviderContainer& container,
                             CalendarDragItem item, QDateTime time) {
  if (item.task) {
    QCoro::Task<void> move = moveTask(context, container, *item.task, time, false);
    co_await std::move(move);
  } else if (item.occurrence) {
    // Passing true turns an all-day event into a timed one of an hour; an already timed event
    // keeps its length.
    QCoro::Task<void> move = moveOccurrence(context, container, *item.occurrence, time, true);
    co_await std::move(move);
  }
}

QCoro::Task<void> moveTask(QWidget* context, platform::ProviderContainer& container,
                           models::Task task, QDateTime due, bool allDay) {
  std::optional<models::Task> moved = taskMoved(task, due, allDay);
  if (!moved) co_return;
  QCoro::Task<void> save = runTaskSave(context, container, std::move(*moved));
  co_await std::move(save);
}

QCoro::Task<void> moveOccurrence(QWidget* context, platform::ProviderContainer& container,
                                 models::EventOccurrence occurrence, QDateTime newStart,
                                 bool toTimed) {
  // The question can stay open for long, so the widget is tracked here rather than trusted to
  // exist after the wait.
  const QPointer<QWidget> target(context);
  std::optional<OccurrenceMove> move =
      occurrenceMoved(occurrence, newStart, toTimed, newEventIds());
  if (!move) co_return;
  // Stays as it is for a single event, where saves returns the moved record whatever the choice.
  RepeatMoveChoice choice = RepeatMoveChoice::all;
  if (move->repeating) {
    const RepeatMoveQuestion ask = container.read(repeatMoveQuestionProvider);
    QCoro::Task<std::optional<RepeatMoveChoice>> question = ask(context);
    const std::optional<RepeatMoveChoice> answer = co_await std::move(question);
    // No answer, or the drop target went away meanwhile (and with it the
    // scope it read): nothing moves.
    if (!answer || !target) co_return;
    choice = *answer;
  }
  QCoro::Task<void> save = runEventSaves(target, container, move->saves(choice));
  co_await std::move(save);
}

// A task without a due date ends here with no save.
QCoro::Task<void> clearTaskDue(QWidget* context, platform::ProviderContainer& container,
                               models::Task task) {
  std::optional<models::Task> cleared = taskDueCleared(task);
  if (!cleared) co_return;
  QCoro::Task<void> save = runTaskSave(context, container, std::move(*cleared));
  co_await std::move(save);
}

}  // namespace features::calendar
