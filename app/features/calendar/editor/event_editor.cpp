/*
 * Builds and runs the form in which one calendar event is created, changed, deleted or turned into
 * a task, and provides the functions and providers that open it. The edits live in e_, start_,
 * end_ and rrule_, while the title, place and description stay in their own fields. Handlers
 * change that state and call refresh(), which carries it to the widgets; built() goes the other
 * way and assembles a record from state and fields. Saving merges that record through edit_ before
 * it is written, whereas deleting works from event_, the event as it was opened. Rights are asked
 * again at the start of each action, since projects, members and calendars can change while the
 * sheet is open.
 */
#include "features/calendar/editor/event_editor.h"

#include "core/dates.h"
#include "core/item_conversion.h"
#include "core/local_zone.h"
#include "data/calendar_repository.h"
#include "data/tasks_repository.h"
#include "features/calendar/calendar_drag.h"
#include "features/common/edit_notice.h"
#include "features/common/people_picker.h"
#include "features/common/place_field.h"
#include "features/tasks/item_kind_switch.h"
#include "features/tasks/task_editor.h"
#include "l10n/l10n.h"
#include "models/json.h"
#include "platform/async.h"
#include "platform/provider_binding.h"
#include "state/calendar_view_state.h"
#include "state/derived_providers.h"
#include "state/repository_providers.h"
#include "state/root_providers.h"
#include "state/session_providers.h"
#include "state/settings_providers.h"
#include "state/table_providers.h"
#include "widgets/bar_layout.h"
#include "widgets/check_state.h"
#include "widgets/color_picker.h"
#include "widgets/content_scroll_area.h"
#include "widgets/dialog_box.h"
#include "widgets/icon_row.h"
#include "widgets/icons.h"
#include "widgets/item_color.h"
#include "widgets/message_host.h"
#include "widgets/metrics.h"
#include "widgets/modal_layer.h"
#include "widgets/repeat_field.h"
#include "widgets/safe_text.h"
#include "widgets/switch_box.h"
#include "widgets/text_limits.h"
#include "widgets/theme.h"
#include "widgets/ui_helpers.h"
#include "widgets/wrap_button.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <QUuid>
#include <QVBoxLayout>

#include <algorithm>

namespace features::calendar {

namespace {

constexpr qint64 kMsPerHour = 3'600'000;
constexpr int kIconSize = 20;

QString newUuid() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

// All-day events are stored as UTC midnight of their calendar date, so the date reads the same in
// any zone: 5 March becomes 5 March 00:00 UTC, not the local midnight, which could fall on 4 March
// in UTC.
QDateTime utcMidnight(QDate date) { return QDateTime(date, QTime(0, 0), Qt::UTC); }

// Hands out a shared pointer, so an action that captured it keeps the repository alive while its
// write is still waiting.
std::shared_ptr<data::CalendarRepository> repositoryOf(platform::ProviderContainer& container) {
  return container.read(state::calendarRepositoryProvider);
}

// A small filled circle as a list entry's icon, drawn like ColorDot.
QIcon dotIcon(std::int64_t color, int diameter) {
  // Twice the pixels with a pixel ratio of 2, so painting still uses logical units: a diameter of
  // 10 gives a 20 by 20 pixmap whose circle is drawn in 0..10. The ratio has to be set before the
  // painter opens, and the fill is needed because a new pixmap's contents are undefined.
  QPixmap pixmap(diameter * 2, diameter * 2);
  pixmap.setDevicePixelRatio(2);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(widgets::itemColor(color));
  painter.drawEllipse(QRectF(0, 0, diameter, diameter));
  // Ended by hand, because the pixmap is copied into the icon while the painter object is still in
  // scope.
  painter.end();
  // The calendar cannot change for a stored event, but its colour still
  // says which one it is: a disabled box shows the dot as it is.
  QIcon icon;
  icon.addPixmap(pixmap, QIcon::Normal);
  icon.addPixmap(pixmap, QIcon::Disabled);
  return icon;
}

QLabel* iconLabel(const QString& name, const QWidget* context) {
  auto* label = new QLabel;
  // Size, colour and pixel ratio are read once from context; the finished pixmap does not follow a
  // later change of theme or scale.
  const int side = widgets::Metrics::of(context).px(kIconSize);
  label->setPixmap(widgets::iconPixmap(
      name, widgets::roleColor(widgets::Theme::scheme(context).onSurfaceVariant), side,
      context->devicePixelRatioF()));
  label->setFixedSize(side, side);
  return label;
}

// An icon, then the control, in one row.
QWidget* iconRow(const QString& icon, QWidget* control, const QWidget* context) {
  return new widgets::IconRow(iconLabel(icon, context), control);
}

// The parameters are taken by value on purpose: a coroutine keeps copies of them in its frame, so
// the repository and the event last until the write ends, whatever happens to the caller's
// variables meanwhile. saveNow() and convertNow() follow the same rule.
QCoro::Task<void> deleteNow(std::shared_ptr<data::CalendarRepository> repository,
                            models::CalendarEvent event, bool soft) {
  co_await repository->deleteEvent(std::move(event), soft);
}

QCoro::Task<void> saveNow(std::shared_ptr<data::CalendarRepository> repository,
                          models::CalendarEvent event) {
  co_await repository->saveEvent(std::move(event));
}

// The task first: when it is refused the event stays.
QCoro::Task<void> convertNow(std::shared_ptr<data::TasksRepository> tasks,
                             std::shared_ptr<data::CalendarRepository> repository,
                             models::Task task, models::CalendarEvent event, bool soft) {
  QCoro::Task<void> save = tasks->saveTask(std::move(task));
  co_await std::move(save);
  // A QCoro::Task starts running as soon as it is created, so this call must stay below the
  // co_await of the save. With both tasks created first, the deletion would be under way before
  // the save's result is known. An exception from the save leaves the function above this line.
  QCoro::Task<void> remove = repository->deleteEvent(std::move(event), soft);
  co_await std::move(remove);
}

}  // namespace

// The position in this array is also the position in the reminder box: buildForm() adds the
// entries in this order and the box's handler looks the minutes up by index. The entry without
// minutes must stay first, because refresh() falls back to index 0 when nothing matches. Minutes
// count back from the start, so a week is 7 * 24 * 60 = 10080. The labels are source strings,
// translated where they are shown.
const std::array<ReminderChoice, 9>& reminderChoices() {
  static const std::array<ReminderChoice, 9> choices = {{
      {std::nullopt, "Без напоминания"},
      {0, "В момент начала"},
      {5, "За 5 минут"},
      {15, "За 15 минут"},
      {30, "За 30 минут"},
      {60, "За 1 час"},
      {120, "За 2 часа"},
      {1440, "За 1 день"},
      {10080, "За неделю"},
  }};
  return choices;
}

// Prepares an event without storing it. createdAt is not set here, and its absence is what makes
// the editor treat the event as new. The calendar is the preferred one if it is writable, else the
// writable one marked as default, else the first writable one. With none, calendarId stays empty
// and save() asks the user to choose.
models::CalendarEvent newEvent(platform::ProviderContainer& container, QDateTime start, bool allDay,
                               std::optional<QString> projectId) {
  const auto& calendars = container.read(state::calendarsProvider).valueOrEmpty();
  std::vector<models::CalendarInfo> writable;
  for (const auto& calendar : calendars) {
    if (calendar && !calendar->isReadonly) writable.push_back(*calendar);
  }
  const std::optional<QString> preferred = container.read(state::defaultEventCalendarProvider);
  // Points into writable, so that vector must not grow or be reordered from here until the id has
  // been copied.
  const models::CalendarInfo* chosen = nullptr;
  if (preferred) {
    for (const auto& c : writable) {
      if (c.id == *preferred) {
        chosen = &c;
        break;
      }
    }
  }
  if (!chosen) {
    for (const auto& c : writable) {
      if (c.isDefault) {
        chosen = &c;
        break;
      }
    }
  }
  if (!chosen && !writable.empty()) chosen = &writable.front();

  models::CalendarEvent event;
  event.id = newUuid();
  event.uid = newUuid() + QStringLiteral("@daybern");
  event.calendarId = chosen ? chosen->id : QString();
  event.ownerId = repositoryOf(container)->userId();
  event.allDay = allDay;
  if (allDay) {
    // The day is the local date of start, while the end is the midnight after it and is not part
    // of the event: for 5 March the record runs from 5 March 00:00 UTC to 6 March 00:00 UTC.
    const QDate date = core::LocalZone::current()->toLocal(start).date();
    event.startsAt = utcMidnight(date);
    event.endsAt = utcMidnight(date.addDays(1));
  } else {
    event.startsAt = start.toUTC();
    // The hour is added to the UTC time, so it is a real hour even when the local clock changes in
    // between.
    event.endsAt = event.startsAt.addMSecs(kMsPerHour);
    event.reminderMinutes = 15;
  }
  // A project named by the caller wins over the scope the calendar is showing; with neither, the
  // event is personal and gets no participants here.
  event.projectId = projectId ? projectId : container.read(state::calendarScopeProvider);
  if (event.projectId) event.participants = QStringList{event.ownerId};
  return event;
}

// Finishes when the sheet closes. What the sheet returns is dropped, because the editor stores its
// changes itself; a caller cannot tell from here whether anything was saved. Without a context
// nothing opens.
QCoro::Task<void> openEventEditor(QWidget* context, platform::ProviderContainer& container,
                                  models::CalendarEvent event,
                                  std::optional<models::EventOccurrence> occurrence) {
  if (!context) co_return;
  auto* editor = new EventEditor(container, std::move(event), std::move(occurrence));
  QCoro::Task<std::optional<std::any>> shown =
      widgets::showEditor(context, editor, EventEditor::kEditorWidth);
  co_await std::move(shown);
}

// pickTime() takes the date wheel from the container instead of calling the dialog itself, so it
// depends on nothing but this signature. withTime is false for all-day events, which choose a date
// alone.
const platform::Provider<EventWheel> eventWheelProvider = platform::provider<EventWheel>(
    QStringLiteral("eventWheelProvider"), [](platform::Ref&) -> EventWheel {
      return [](QWidget* parent, QDateTime initial, QString title, bool withTime) {
        return widgets::showDateTimeWheel(parent, std::move(initial), std::move(title), false,
                                          withTime);
      };
    });

// The way from toTask() to the task editor, read from the container like the wheel above. edit is
// passed through unchanged.
const platform::Provider<TaskEditorOpener> taskEditorOpenerProvider =
    platform::provider<TaskEditorOpener>(
        QStringLiteral("taskEditorOpenerProvider"), [](platform::Ref&) -> TaskEditorOpener {
          return [](QWidget* context, platform::ProviderContainer& container, models::Task task,
                    bool edit) {
            return tasks::openTaskEditor(context, container, std::move(task), edit);
          };
        });

}  // namespace features::calendar

namespace features::tasks {

// Gives the task side its two entries into events: preparing one and opening the sheet on it. Both
// leave the remaining arguments at their defaults, so no occurrence is handed over here.
const platform::Provider<EventSheet> eventSheetProvider = platform::provider<EventSheet>(
    QStringLiteral("eventSheetProvider"), [](platform::Ref&) -> EventSheet {
      return {
          .newEvent =
              [](platform::ProviderContainer& container, QDateTime start) {
                return calendar::newEvent(container, std::move(start));
              },
          .open =
              [](QWidget* context, platform::ProviderContainer& container,
                 models::CalendarEvent event) {
                return calendar::openEventEditor(context, container, std::move(event));
              },
      };
    });

}  // namespace features::tasks

namespace features::calendar {

// ---- EventEditor ------------------------------------------------------------

EventEditor::EventEditor(platform::ProviderContainer& container, models::CalendarEvent event,
                         std::optional<models::EventOccurrence> occurrence, QWidget* parent)
    : QWidget(parent),
      container_(container),
      event_(std::move(event)),
      occurrence_(std::move(occurrence)),
      new_(!event_.createdAt),
      userId_(repositoryOf(container)->userId()),
      e_(event_) {
  // e_ begins as a copy of event_ and takes the edits; event_ is left as opened, because remove()
  // and toTask() delete that record and not a half-edited one.
  setObjectName(QStringLiteral("eventEditor"));
  const auto zone = core::LocalZone::current();
  // The series' own times, whatever occurrence was tapped.
  if (event_.allDay) {
    // Turns the stored exclusive end into the last day the user sees: 5 March 00:00 UTC to 7 March
    // 00:00 UTC becomes 5 and 6 March. The date has to be read in UTC, since in a zone behind UTC
    // the same instant is still the day before. built() adds the day back.
    start_ = zone->startOfDay(event_.startsAt.toUTC().date());
    end_ = zone->startOfDay(event_.endsAt.toUTC().date().addDays(-1));
    // An all-day record whose end equals its start would otherwise end a day before it begins.
    // Stored as 5 March to 5 March it is shown as the single day 5 March, and built() then writes
    // 6 March as its end.
    if (end_ < start_) end_ = start_;
  } else {
    start_ = zone->toLocal(event_.startsAt);
    end_ = zone->toLocal(event_.endsAt);
  }
  // An empty rule counts as no rule, so rrule_ is either absent or has text. The repeat callback
  // keeps to the same rule.
  if (event_.rrule && !event_.rrule->isEmpty()) rrule_ = event_.rrule;
  participantsProject_ = e_.projectId;

  // The form comes before the bindings, because their callbacks fill boxes and call refresh(),
  // which uses nearly all the widgets.
  buildForm();
  platform::bind(this, container_, state::calendarsProvider, [this](const auto&) {
    fillCalendars();
    refresh();
  });
  platform::bind(this, container_, state::projectsProvider, [this](const auto&) {
    fillProjects();
    refresh();
  });
  // fillProjects() and isReadOnly() both ask canEditProjectProvider, so a change of members runs
  // them again; the sheet can turn read-only, or editable, while it is open.
  platform::bind(this, container_, state::membersProvider, [this](const auto&) {
    fillProjects();
    refresh();
  });
  // The layer focuses the proxy when the sheet opens.
  if (new_) setFocusProxy(titleField_);
  // The session starts from built() and not from event_, so trimmed texts and a corrected end are
  // already in its starting point and do not look like edits of the user. This must follow
  // buildForm(), since built() reads the text fields. The callback holds the container rather than
  // the editor.
  edit_.emplace(built(), [&container = container_](const QString& id) {
    return repositoryOf(container)->storedEvent(id);
  });
}

EventEditor::~EventEditor() = default;

QSize EventEditor::sizeHint() const {
  // As tall as the fields; the dialog caps it at its share of the window.
  const int width = widgets::Metrics::of(this).px(kEditorWidth);
  // The content widget is asked directly, because the scroll area around it need not report the
  // full height of the fields.
  return {width, bar_->sizeHint().height() + content_->sizeHint().height()};
}

// userId_ is read once in the constructor and nothing in the form changes ownerId, so the answer
// stays the same as long as the sheet is open.
bool EventEditor::isForeign() const { return e_.ownerId != userId_; }

// Two separate tests. Another user's event depends on the project: without one it is read-only,
// with one the project's edit right decides, and the calendar is not looked at. The user's own
// event depends on its calendar alone. The result is worked out anew on each call, so the handlers
// see a right that was lost after the widgets were last refreshed.
bool EventEditor::isReadOnly() const {
  if (isForeign()) {
    // Another user's personal event belongs to its author alone, as the
    // calendar's drop targets already treat it.
    if (!e_.projectId) return true;
    return !container_.read(state::canEditProjectProvider(e_.projectId));
  }
  const auto calendar = container_.read(state::calendarsByIdProvider).value(e_.calendarId);
  // An own event whose calendar is not in the map counts as editable; an empty calendarId is
  // stopped later by save().
  return calendar && calendar->isReadonly;
}

// Folds two cases into one: the provider has no value yet, or it has one and nobody is signed in.
// Both give nullopt.
std::optional<QString> EventEditor::signedInUser() const {
  const auto& user = container_.read(state::userIdProvider).value();
  return user ? *user : std::nullopt;
}

// The result is handed to deleteEvent() as its soft argument: true when the calendar is tied to an
// account, false when it has none or is not in the map.
bool EventEditor::remoteDelete(const models::CalendarEvent& event) const {
  const auto calendar = container_.read(state::calendarsByIdProvider).value(event.calendarId);
  return calendar && calendar->accountId.has_value();
}

// The record as the form stands now, without changing the editor. For all-day events it reverses
// the constructor's conversion: a last day of 6 March is written as an end of 7 March 00:00 UTC.
// Usable only after buildForm().
models::CalendarEvent EventEditor::built() const {
  models::CalendarEvent::Patch patch;
  if (e_.allDay) {
    patch.startsAt = utcMidnight(start_.date());
    patch.endsAt = utcMidnight(end_.date().addDays(1));
  } else {
    patch.startsAt = start_.toUTC();
    patch.endsAt = end_.toUTC();
  }
  // Trimmed with the same function as the check in save(), so a title that passes there cannot
  // turn out empty here.
  patch.title = models::trimText(titleField_->text());
  patch.location = location_->text().trimmed();
  patch.description = description_->toPlainText().trimmed();
  // Removing the repeat needs an explicit null. A field left out of the patch keeps e_'s value,
  // and e_ still carries the rule the event was opened with.
  patch.rrule = rrule_ ? models::valueOf(*rrule_) : models::nullValue<QString>();
  return e_.copyWith(patch);
}

// Creates the widgets once, from top to bottom as they appear, and leaves the changing parts such
// as texts, visibility and enabled state to refresh(). Pointers are kept for what refresh(),
// built() or sizeHint() need later.
void EventEditor::buildForm() {
  const widgets::Metrics m = widgets::Metrics::of(this);
  const core::ColorScheme& scheme = widgets::Theme::scheme(this);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);

  // The bar: close, title, delete, save; where the title does not fit beside
  // the buttons, it goes under them.
  auto* bar = new QWidget;
  bar_ = bar;
  bar->setObjectName(QStringLiteral("editorBar"));
  auto* barRow = new widgets::BarLayout(bar);
  barRow->setContentsMargins(8, 8, 12, 8);
  barRow->setSpacing(m.px(4));
  barRow->setTitleIndent(8);
  auto* close = new QToolButton;
  close->setObjectName(QStringLiteral("closeButton"));
  close->setIcon(widgets::icon(QStringLiteral("close"), widgets::roleColor(scheme.onSurface)));
  close->setToolTip(l10n::tr("Закрыть"));
  close->setAutoRaise(true);
  connect(close, &QToolButton::clicked, this, [this] { widgets::dismiss(this); });
  title_ = widgets::plainLabel(QString());
  title_->setObjectName(QStringLiteral("editorTitle"));
  widgets::setTextRole(title_, widgets::TextRole::titleLarge);
  delete_ = new QToolButton;
  delete_->setObjectName(QStringLiteral("deleteButton"));
  delete_->setIcon(widgets::icon(QStringLiteral("delete"), widgets::roleColor(scheme.onSurface)));
  delete_->setToolTip(l10n::tr("Удалить"));
  delete_->setAccessibleName(l10n::tr("Удалить"));
  delete_->setAutoRaise(true);
  connect(delete_, &QToolButton::clicked, this,
          [this] { jobs_.run(QStringLiteral("calendar.editor.delete"), remove()); });
  save_ = new QPushButton(l10n::tr("Сохранить"));
  save_->setObjectName(QStringLiteral("saveButton"));
  widgets::setVariant(save_, widgets::ButtonVariant::filled);
  connect(save_, &QPushButton::clicked, this,
          [this] { jobs_.run(QStringLiteral("calendar.editor.save"), save()); });
  barRow->addLeading(close);
  barRow->setTitle(title_);
  barRow->addTrailing(delete_);
  barRow->addTrailing(save_);
  outer->addWidget(bar);

  auto* scroll = new widgets::ContentScrollArea;
  // The content takes the viewport's width and there is no sideways scrolling, so long texts have
  // to wrap or be cut to fit.
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* content = new QWidget;
  content_ = content;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(m.px(16), m.px(4), m.px(16), m.px(16));
  column->setSpacing(m.px(12));
  scroll->setWidget(content);
  outer->addWidget(scroll, 1);
  widgets::trackScrolledUnder(bar, scroll);

  // The read-only notice.
  notice_ = new QFrame;
  notice_->setObjectName(QStringLiteral("readOnlyNotice"));
  widgets::setStyleProperty(notice_, "surface", QStringLiteral("card"));
  auto* noticeRow = new QHBoxLayout(notice_);
  noticeRow->setContentsMargins(m.px(12), m.px(12), m.px(12), m.px(12));
  noticeRow->setSpacing(m.px(12));
  noticeRow->addWidget(iconLabel(QStringLiteral("lock"), this), 0, Qt::AlignTop);
  auto* noticeTexts = new QVBoxLayout;
  noticeTitle_ = widgets::plainLabel(QString());
  noticeTitle_->setObjectName(QStringLiteral("noticeTitle"));
  widgets::setTextRole(noticeTitle_, widgets::TextRole::titleSmall);
  noticeText_ = widgets::plainLabel(QString());
  noticeText_->setObjectName(QStringLiteral("noticeText"));
  noticeText_->setWordWrap(true);
  widgets::setStyleProperty(noticeText_, "muted", true);
  noticeTexts->addWidget(noticeTitle_);
  noticeTexts->addWidget(noticeText_);
  noticeRow->addLayout(noticeTexts, 1);
  column->addWidget(notice_);

  // Using the switch starts toTask() and changes nothing by itself; a stored event stays until the
  // user has confirmed and the task is saved.
  kind_ = new tasks::ItemKindSwitch(
      true, [this] { jobs_.run(QStringLiteral("calendar.editor.to_task"), toTask()); });
  column->addWidget(kind_);

  // The title, place and description are filled from event_ here and afterwards hold their own
  // text. refresh() does not write them, so an update from a provider cannot overwrite what is
  // being typed; built() collects them.
  titleField_ = new QLineEdit(event_.title);
  titleField_->setObjectName(QStringLiteral("titleField"));
  widgets::limitLength(titleField_, widgets::text_limits::title);
  titleField_->setPlaceholderText(l10n::tr("Название"));
  titleField_->setAccessibleName(l10n::tr("Название"));
  titleField_->setFrame(false);
  widgets::setTextRole(titleField_, widgets::TextRole::titleLarge);
  // Enter moves on to the next field instead of saving.
  connect(titleField_, &QLineEdit::returnPressed, this, [this] { focusNextChild(); });
  column->addWidget(titleField_);

  project_ = new QComboBox;
  // Drop-downs are named by what they choose, not by the choice shown.
  project_->setAccessibleName(l10n::tr("Проект"));
  project_->setObjectName(QStringLiteral("projectBox"));
  // The box is sized for twelve characters and an icon, whatever it contains, so a long project
  // name cannot widen the form.
  project_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  project_->setMinimumContentsLength(12);
  // activated comes from a choice by the user and not from setCurrentIndex(), so filling the box
  // or refreshing it does not end up in chooseProject().
  connect(project_, &QComboBox::activated, this, [this](int index) { chooseProject(index); });
  projectRow_ = iconRow(QStringLiteral("folder_shared"), project_, this);
  column->addWidget(projectRow_);

  // An empty layout holds the place in the column, so that rebuildParticipants() can swap the
  // picker without knowing its position.
  participantsBox_ = new QVBoxLayout;
  participantsBox_->setContentsMargins(0, 0, 0, 0);
  column->addLayout(participantsBox_);

  calendar_ = new QComboBox;
  calendar_->setAccessibleName(l10n::tr("Календарь"));
  calendar_->setObjectName(QStringLiteral("calendarBox"));
  calendar_->setPlaceholderText(l10n::tr("Календарь"));
  calendar_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  calendar_->setMinimumContentsLength(12);
  connect(calendar_, &QComboBox::activated, this, [this](int index) {
    // refresh() disables the box in these cases as well; the test here covers rights that changed
    // since then. A stored event stays in its calendar.
    if (isReadOnly() || !new_) return;
    e_ = e_.copyWith({.calendarId = calendar_->itemData(index).toString()});
    refresh();
  });
  calendarRow_ = iconRow(QStringLiteral("calendar_today"), calendar_, this);
  column->addWidget(calendarRow_);

  allDay_ = new widgets::SwitchBox(l10n::tr("Весь день"));
  allDay_->setObjectName(QStringLiteral("allDaySwitch"));
  widgets::actOnCheck(
      allDay_, [this](bool on) { setAllDay(on); }, [this] { return e_.allDay; });
  column->addWidget(iconRow(QStringLiteral("wb_sunny"), allDay_, this));

  const auto tile = [&](const char* name, bool start) {
    // Starts without text: refresh() writes the label and the date. start is captured by value
    // below, since the handler outlives this lambda's call.
    auto* button = new widgets::WrapButton;
    button->setObjectName(QString::fromLatin1(name));
    widgets::setVariant(button, widgets::ButtonVariant::text);
    button->setStyleSheet(QStringLiteral("text-align: left;"));
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    connect(button, &QPushButton::clicked, this,
            [this, start] { jobs_.run(QStringLiteral("calendar.editor.time"), pickTime(start)); });
    return button;
  };
  startTile_ = tile("startTile", true);
  endTile_ = tile("endTile", false);
  column->addWidget(iconRow(QStringLiteral("schedule"), startTile_, this));
  column->addWidget(iconRow(QStringLiteral("schedule"), endTile_, this));

  std::optional<QString> repeatHint;
  // The editor changes the series as a whole, whichever occurrence was tapped, so a stored series
  // carries this warning. A new one has no repetitions yet that could be affected.
  if (event_.isRecurring() && !new_)
    repeatHint = l10n::tr("Изменения применятся ко всем повторениям");
  repeat_ = new widgets::RepeatField(
      rrule_, start_,
      [this](std::optional<QString> rule) {
        if (isReadOnly()) return;
        // Keeps rrule_ either absent or non-empty, as the constructor does.
        rrule_ = rule && !rule->isEmpty() ? rule : std::nullopt;
        refresh();
      },
      repeatHint);
  repeat_->setObjectName(QStringLiteral("repeatField"));
  // Remembers the start the field was built with; otherwise the refresh() at the end of this
  // function would set the same rule again.
  repeatAnchor_ = start_;
  column->addWidget(repeat_);

  reminder_ = new QComboBox;
  reminder_->setAccessibleName(l10n::tr("Напоминание"));
  reminder_->setObjectName(QStringLiteral("reminderBox"));
  for (const ReminderChoice& choice : reminderChoices()) {
    reminder_->addItem(l10n::tr(choice.label));
  }
  connect(reminder_, &QComboBox::activated, this, [this](int index) {
    // The index is checked because it goes straight into the array of choices.
    if (isReadOnly() || index < 0 || index >= int(reminderChoices().size())) return;
    const auto minutes = reminderChoices()[std::size_t(index)].minutes;
    // Choosing no reminder has to be written as an explicit null, since an absent patch field
    // would keep the old minutes.
    e_ = e_.copyWith(
        {.reminderMinutes = minutes ? models::valueOf(*minutes) : models::nullValue<int64_t>()});
    refresh();
  });
  column->addWidget(iconRow(QStringLiteral("notifications"), reminder_, this));

  location_ = new QLineEdit(event_.location);
  location_->setObjectName(QStringLiteral("locationField"));
  widgets::limitLength(location_, widgets::text_limits::address);
  location_->setAccessibleName(l10n::tr("Место"));
  column->addWidget(new features::common::PlaceField(container_, location_, true));

  auto* descriptionLabel = widgets::plainLabel(l10n::tr("Описание"));
  widgets::setStyleProperty(descriptionLabel, "muted", true);
  description_ = new QPlainTextEdit(event_.description);
  description_->setObjectName(QStringLiteral("descriptionField"));
  description_->setAccessibleName(l10n::tr("Описание"));
  // Tab goes on to the next field (Ctrl+Tab would type none either way).
  description_->setTabChangesFocus(true);
  description_->setFrameShape(QFrame::StyledPanel);
  const int line = QFontMetrics(description_->font()).lineSpacing();
  // Between three and ten lines of text plus a fixed allowance: with a line of 20 pixels and an
  // allowance of 16 that is 76 to 216 pixels. Longer text scrolls inside the field.
  description_->setMinimumHeight(3 * line + m.px(16));
  description_->setMaximumHeight(10 * line + m.px(16));
  descriptionLabel->setBuddy(description_);
  column->addWidget(descriptionLabel);
  column->addWidget(description_);
  column->addStretch(1);

  // The lists are filled before refresh(), which can select only calendars already in the box.
  fillProjects();
  fillCalendars();
  rebuildParticipants();
  refresh();
}

// Lists the projects the user may edit and also the event's own project when they may not, so that
// its name can still be shown. Runs again when projects or members change and after a choice.
void EventEditor::fillProjects() {
  struct Entry {
    QString id;
    QString name;
    std::int64_t color;
  };
  std::vector<Entry> entries;
  for (const auto& project : container_.read(state::projectsProvider).valueOrEmpty()) {
    if (!project) continue;
    const bool editable = container_.read(state::canEditProjectProvider(project->id));
    if (editable || e_.projectId == project->id) {
      entries.push_back({project->id, project->name, project->color});
    }
  }
  std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
    return a.name.toLower() < b.name.toLower();
  });
  // clear() and the first addItem() move the current index; with signals blocked nobody sees these
  // passing states.
  const QSignalBlocker block(project_);
  project_->clear();
  project_->addItem(l10n::tr("Личное событие"), QString());
  const int dot = widgets::Metrics::of(this).px(10);
  for (const Entry& entry : entries)
    project_->addItem(dotIcon(entry.color, dot), entry.name, entry.id);
  int selected = 0;
  if (e_.projectId) {
    // Entry 0 is the personal event and findData() gives -1 for a missing project, so only an
    // index above 0 is a match. When the project has not been loaded the box rests on entry 0, but
    // e_ keeps its projectId, and the list is filled again when projects arrive.
    const int at = project_->findData(*e_.projectId);
    if (at > 0) selected = at;
  }
  project_->setCurrentIndex(selected);
  // Any editable project, or the event's own, makes the choice worth showing.
  projectRow_->setVisible(project_->count() > 1 || e_.projectId.has_value());
}

void EventEditor::fillCalendars() {
  const QSignalBlocker block(calendar_);
  calendar_->clear();
  const int dot = widgets::Metrics::of(this).px(10);
  for (const auto& calendar : container_.read(state::calendarsProvider).valueOrEmpty()) {
    // Read-only calendars cannot take events and are left out, except the event's own, which has
    // to stay visible as the selected entry.
    if (!calendar || (calendar->isReadonly && calendar->id != e_.calendarId)) continue;
    calendar_->addItem(dotIcon(calendar->color, dot), calendar->name, calendar->id);
  }
  // Index -1 selects nothing and lets the placeholder show; an id that is not in the list leads to
  // the same.
  calendar_->setCurrentIndex(e_.calendarId.isEmpty() ? -1 : calendar_->findData(e_.calendarId));
}

// Replaces the picker, because a picker is made for one project and is given that project's id
// when it is constructed. A personal event has none, so participants_ may be null afterwards and
// has to be tested before use.
void EventEditor::rebuildParticipants() {
  if (participants_) {
    participantsBox_->removeWidget(participants_);
    // Deleted later and not at once, so that a call still running inside the old picker can return
    // first.
    participants_->deleteLater();
    participants_ = nullptr;
  }
  // Recorded before the early return too; otherwise refresh() would see a difference and come here
  // on each call for a personal event.
  participantsProject_ = e_.projectId;
  if (!e_.projectId) return;
  participants_ = new features::common::PeoplePicker(
      container_, *e_.projectId, e_.participants,
      [this](QStringList selected) {
        if (isReadOnly()) return;
        // e_ takes the new selection before refresh() compares the two, so the picker is not set
        // again from its own callback.
        e_ = e_.copyWith({.participants = std::move(selected)});
        refresh();
      },
      {.icon = QStringLiteral("group"),
       .title = l10n::tr("Участники"),
       .hint = l10n::tr("Событие появится в календаре отмеченных"),
       .enabled = !isReadOnly(),
       .single = false});
  participants_->setObjectName(QStringLiteral("participants"));
  participantsBox_->addWidget(participants_);
}

// Someone who may edit another user's project event still cannot move it to a different project,
// hence the second test.
void EventEditor::chooseProject(int index) {
  if (isReadOnly() || isForeign()) return;
  const QString id = project_->itemData(index).toString();
  std::optional<QString> project;
  if (!id.isEmpty()) project = id;
  // Participants are not carried over. Moving an event with three people from one project to
  // another leaves just the signed-in user, and making it personal leaves nobody.
  QStringList people;
  if (project) {
    if (const auto user = signedInUser()) people << *user;
  }
  e_ = e_.copyWith({.projectId = project ? models::valueOf(*project) : models::nullValue<QString>(),
                    .participants = people});
  // The list depends on e_.projectId as well: a project listed merely because the event was in it
  // drops out once the event has left. refresh() then notices the new project and rebuilds the
  // picker.
  fillProjects();
  refresh();
}

// Keeps the dates and replaces the times. An event on 5 March from 14:30 to 15:30 loses its times
// when switched to all day, and switching back gives 9:00 to 10:00. A span of 5 to 7 March becomes
// 5 March 9:00 to 7 March 10:00, so the end stays after the start. The early return protects the
// times when the state is already the one asked for.
void EventEditor::setAllDay(bool on) {
  if (isReadOnly() || on == e_.allDay) return;
  const auto zone = core::LocalZone::current();
  if (on) {
    start_ = zone->startOfDay(start_.date());
    end_ = zone->startOfDay(end_.date());
  } else {
    start_ = widgets::validLocalTime(start_.date(), QTime(9, 0));
    end_ = widgets::validLocalTime(end_.date(), QTime(10, 0));
  }
  e_ = e_.copyWith({.allDay = on});
  refresh();
}

// Carries the state to the widgets in one direction and must be called after each change of e_,
// start_, end_, rrule_ or saving_. It can run at any time after buildForm(), also in the middle of
// typing, so it leaves the contents of the text fields alone.
void EventEditor::refresh() {
  const bool readOnly = isReadOnly();
  const bool foreign = isForeign();
  const auto clock = container_.read(state::clockProvider);

  widgets::setPlainText(title_, new_       ? l10n::tr("Новое событие")
                                : readOnly ? l10n::tr("Событие")
                                           : l10n::tr("Изменить событие"));
  // Shown to whoever may edit the event; for another user's project event remove() asks for a
  // higher role and may still refuse.
  delete_->setVisible(!new_ && !readOnly);
  save_->setVisible(!readOnly);
  save_->setEnabled(!saving_);

  notice_->setVisible(readOnly);
  // The three texts follow the branches of isReadOnly(): another user's personal event, another
  // user's project event without the edit right, and an own event in a read-only calendar.
  if (readOnly) {
    if (foreign && !e_.projectId) {
      noticeTitle_->setText(l10n::tr("Событие другого пользователя"));
      noticeText_->setText(l10n::tr("Изменять его может только автор"));
    } else if (foreign) {
      noticeTitle_->setText(l10n::tr("Событие проекта"));
      noticeText_->setText(l10n::tr("Изменять его могут участники проекта, кроме наблюдателей"));
    } else {
      noticeTitle_->setText(l10n::tr("Календарь только для чтения"));
      noticeText_->setText(l10n::tr(
          "Включите двустороннюю синхронизацию в настройках календаря, чтобы изменять события"));
    }
  }
  kind_->setVisible(!readOnly);
  titleField_->setEnabled(!readOnly);

  project_->setEnabled(!readOnly && !foreign);
  // Comes before the lines that use participants_, because the call may replace the picker or
  // leave none.
  if (participantsProject_ != e_.projectId) rebuildParticipants();
  if (participants_) {
    // Set only when different, so a refresh caused by the picker does not write the same selection
    // back into it.
    if (participants_->selected() != e_.participants) participants_->setSelected(e_.participants);
    participants_->setEnabled(!readOnly);
  }

  calendarRow_->setVisible(!foreign);
  calendar_->setEnabled(new_ && !readOnly);
  {
    const QSignalBlocker block(calendar_);
    calendar_->setCurrentIndex(e_.calendarId.isEmpty() ? -1 : calendar_->findData(e_.calendarId));
  }

  widgets::setShownChecked(allDay_, e_.allDay);
  allDay_->setEnabled(!readOnly);
  widgets::setButtonText(
      startTile_,
      l10n::tr("Начало: {date}", {{"date", core::fmtDateTime(start_, *clock, e_.allDay)}}));
  widgets::setButtonText(
      endTile_, l10n::tr("Конец: {date}", {{"date", core::fmtDateTime(end_, *clock, e_.allDay)}}));
  startTile_->setEnabled(!readOnly);
  endTile_->setEnabled(!readOnly);

  // Rebuilt only on a change: every field change passes through here.
  if (repeat_->rule() != rrule_ || repeatAnchor_ != start_) {
    // The field is given the start along with the rule, so a moved start sets it again even when
    // the rule is unchanged.
    repeatAnchor_ = start_;
    repeat_->setRule(rrule_, start_);
  }
  repeat_->setEnabled(!readOnly);

  int reminder = 0;  // a value that is no preset shows as none, and is kept
  for (std::size_t i = 0; i < reminderChoices().size(); ++i) {
    if (reminderChoices()[i].minutes == e_.reminderMinutes) reminder = int(i);
  }
  {
    const QSignalBlocker block(reminder_);
    reminder_->setCurrentIndex(reminder);
  }
  reminder_->setEnabled(!readOnly);
  location_->setEnabled(!readOnly);
  description_->setReadOnly(readOnly);
  description_->setEnabled(!readOnly);
}

// Asks for a date, or a date and time, and applies it. A new start takes the end along and keeps
// the length; a new end must not lie before the start. The state is untouched until the wheel has
// returned.
widgets::Job EventEditor::pickTime(bool start) {
  if (isReadOnly()) co_return;
  // Copied before the wait, so the answer is read in the same mode the wheel was opened in.
  const bool allDay = e_.allDay;
  const EventWheel wheel = container_.read(eventWheelProvider);
  QCoro::Task<std::optional<widgets::WheelPick>> asked = wheel(
      this, start ? start_ : end_, allDay ? l10n::tr("Дата") : l10n::tr("Дата и время"), !allDay);
  const std::optional<widgets::WheelPick> pick = co_await std::move(asked);
  // Nothing changes when the wheel gives no pick, nor when the pick carries no value.
  if (!pick || !pick->value) co_return;
  const auto zone = core::LocalZone::current();
  QDateTime value = zone->toLocal(*pick->value);
  if (allDay) value = zone->startOfDay(value.date());
  if (start) {
    if (allDay) {
      // Whole days: an exact span would lose or gain an hour across a clock
      // change and land the last day a date off.
      const qint64 days = start_.date().daysTo(end_.date());
      end_ = zone->startOfDay(value.date().addDays(days));
    } else {
      // The length is kept in milliseconds: 14:00 to 15:30 moved to 16:00 ends at 17:30. It has to
      // be computed before start_ is overwritten below.
      end_ = zone->fromMs(value.toMSecsSinceEpoch() + start_.msecsTo(end_));
    }
    start_ = value;
  } else {
    // An equal time is accepted, which for all-day events means a single day. A refused value
    // leaves the old end in place.
    if (value < start_) {
      widgets::showMessage(this, l10n::tr("Окончание не может быть раньше начала"));
      co_return;
    }
    end_ = value;
  }
  refresh();
}

// Checks the form, merges it with what is stored by now, writes the result and closes the sheet.
// On a failure the sheet stays open with the edits in it, so the user can try again.
widgets::Job EventEditor::save() {
  if (saving_ || isReadOnly()) co_return;
  if (e_.calendarId.isEmpty()) {
    widgets::showMessage(this, l10n::tr("Выберите календарь"));
    co_return;
  }
  if (models::trimText(titleField_->text()).isEmpty()) {
    widgets::showMessage(this, l10n::tr("Введите название события"));
    co_return;
  }
  // Set after the checks, so their early returns have nothing to reset. From here until the write
  // ends a second call returns at once, and refresh() disables the button.
  saving_ = true;
  refresh();
  auto repository = repositoryOf(container_);
  models::CalendarEvent record = built();
  // Another device may have changed the event since the sheet opened.
  data::EditSession<models::CalendarEvent>::Merged merged = edit_->merge(record);
  // From here on the merged record counts and not the form's own; the names in overridden are kept
  // aside for the notice after the write.
  record = std::move(merged.record);
  const std::vector<std::string> overridden = std::move(merged.overridden);
  // Looked up before the wait and held weakly, since the host may be destroyed while the write
  // runs.
  QPointer<widgets::MessageHost> host = widgets::MessageHost::of(this);
  QCoro::Task<bool> action =
      widgets::runAction(this, [repository, record] { return saveNow(repository, record); });
  const bool ok = co_await std::move(action);
  saving_ = false;
  refresh();
  // Said only after a successful write, because a failed one has replaced nothing.
  if (ok && !overridden.empty() && host) host->showMessage(overriddenNotice(overridden));
  if (ok) widgets::dismiss(this);
}

// Deletes the event, or for a series, if the user chooses so, takes out the tapped occurrence
// alone. It works from event_, so unsaved edits in the form are not written along with it.
widgets::Job EventEditor::remove() {
  if (new_ || isReadOnly()) co_return;
  const models::CalendarEvent event = event_;
  if (isForeign()) {
    const std::optional<models::ProjectRole> role =
        event.projectId ? container_.read(state::myRoleProvider(*event.projectId)) : std::nullopt;
    // Stricter than the right to edit: another user's project event needs an owner or admin. A
    // missing role differs from both and is refused too.
    if (role != models::ProjectRole::owner && role != models::ProjectRole::admin) {
      widgets::showMessage(
          this,
          l10n::tr("Удалить событие проекта может автор, владелец или администратор проекта"));
      co_return;
    }
  }
  const bool remote = remoteDelete(event);
  auto repository = repositoryOf(container_);
  std::optional<models::CalendarEvent> excluding;  // "one": the series without the occurrence
  // Without a tapped occurrence there is nothing to single out, so a series then gets the plain
  // question and is deleted whole.
  if (!event.isRecurring() || !occurrence_) {
    QCoro::Task<bool> asked = widgets::confirm(this, l10n::tr("Удалить событие?"));
    const bool yes = co_await std::move(asked);
    if (!yes) co_return;
  } else {
    QCoro::Task<std::optional<RepeatMoveChoice>> asked =
        askRepeatScope(this, l10n::tr("Удалить повторяющееся событие"),
                       {"repeatDeleteDialog", "deleteOneButton", "deleteAllButton"});
    const std::optional<RepeatMoveChoice> answer = co_await std::move(asked);
    if (!answer) co_return;
    if (*answer == RepeatMoveChoice::one) {
      const QDateTime start = occurrence_->start;
      std::vector<QDateTime> exdates = event.exdates;
      // The excluded date takes the same form as the event's start. An all-day occurrence on 12
      // March is entered as 12 March 00:00 UTC, a timed one as its exact instant in UTC.
      exdates.push_back(event.allDay
                            ? utcMidnight(core::LocalZone::current()->toLocal(start).date())
                            : start.toUTC());
      excluding = event.copyWith({.exdates = std::move(exdates)});
    }
  }
  // Leaving out one occurrence is a save of the series with a longer exclusion list; everything
  // else is a real delete. The lambdas hold copies, so they do not depend on the editor.
  QCoro::Task<bool> action =
      excluding
          ? widgets::runAction(
                this, [repository, record = *excluding] { return saveNow(repository, record); })
          : widgets::runAction(
                this, [repository, event, remote] { return deleteNow(repository, event, remote); });
  const bool ok = co_await std::move(action);
  if (ok) widgets::dismiss(this);
}

// Turns the event into a task in one of two ways. A new event has nothing stored, so its task just
// opens in the task editor. A stored one needs a title and a confirmation; then the task is saved,
// the event deleted and the task opened.
widgets::Job EventEditor::toTask() {
  if (isReadOnly()) co_return;
  if (event_.isRecurring()) {
    widgets::showMessage(this, l10n::tr("Повторяющееся событие нельзя превратить в задачу"));
    co_return;
  }
  platform::ProviderContainer& container = container_;
  // Taken from the form, so edits that were not saved go into the task.
  const models::CalendarEvent record = built();
  const auto clock = container.read(state::clockProvider);
  models::Task task = core::taskFromEvent(record, userId_, clock->now(), newUuid());
  // The project is set on the task, and the participants become its watchers, only where the user
  // may edit that project.
  if (record.projectId && container.read(state::canEditProjectProvider(record.projectId))) {
    task = task.copyWith({.projectId = models::valueOf(*record.projectId)});
    task = task.copyWith({.watchers = record.participants});
  }
  const TaskEditorOpener open = container.read(taskEditorOpenerProvider);
  // The task editor opens where the sheet was, after the sheet has gone.
  const QPointer<QWidget> host = window();
  // No confirmation and no check of the title here: nothing has been written, and the user can
  // still fill in the title in the task editor.
  if (new_) {
    widgets::dismiss(this);
    if (host)
      jobs_.run(QStringLiteral("calendar.editor.task"),
                open(host, container, std::move(task), true));
    co_return;
  }
  // On this path the task is written straight away, so the title has to be there first.
  if (record.title.isEmpty()) {
    widgets::showMessage(this, l10n::tr("Введите название"));
    co_return;
  }
  const bool remote = remoteDelete(event_);
  const auto zone = core::LocalZone::current();
  // The timed branch dereferences dueAt and so relies on taskFromEvent() having set it for a task
  // that is not all-day.
  const QString date = task.dueAllDay
                           ? core::fmtDateTime(start_, *clock, true)
                           : core::fmtDateTime(zone->toLocal(*task.dueAt), *clock, false);
  widgets::ConfirmOptions options;
  options.message =
      l10n::tr("Событие исчезнет из календаря, вместо него появится задача со сроком {date}.",
               {{"date", date.toLower()}});
  options.action = l10n::tr("Превратить");
  options.destructive = false;
  QCoro::Task<bool> asked =
      widgets::confirm(this, l10n::tr("Превратить в задачу?"), std::move(options));
  const bool yes = co_await std::move(asked);
  if (!yes) co_return;
  auto repository = repositoryOf(container);
  auto tasks = container.read(state::tasksRepositoryProvider);
  // The event to delete is the one that was opened, while the task was made from the edited
  // record.
  const models::CalendarEvent event = event_;
  QCoro::Task<bool> action = widgets::runAction(this, [tasks, repository, task, event, remote] {
    return convertNow(tasks, repository, task, event, remote);
  });
  const bool ok = co_await std::move(action);
  // After a failure the sheet stays open and no task editor appears.
  if (!ok) co_return;
  // Stored now: the task editor treats it as an existing task.
  task = task.copyWith({.createdAt = zone->toLocal(clock->now())});
  // The sheet is dismissed before the task editor opens, and the host window is tested again
  // because it may have gone during the waits above.
  widgets::dismiss(this);
  if (host)
    jobs_.run(QStringLiteral("calendar.editor.task"), open(host, container, std::move(task), true));
}

}  // namespace features::calendar
