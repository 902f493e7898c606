#pragma once
// The one sheet that creates, shows and edits a calendar event, and
// newEvent, the one place where a new unsaved event gets its defaults. The
// sheet works on a working copy that one "Сохранить" stores; it also deletes
// the event (the whole series, or one occurrence) and turns a non-repeating
// event into a task. Every place that shows or creates an event opens it
// through openEventEditor.
//
// All-day events are stored from the UTC midnight of their first date to the
// UTC midnight after their last date; the sheet shows the last date itself.

#include "data/edit_session.h"
#include "models/calendar.h"
#include "models/task.h"
#include "platform/providers.h"
#include "widgets/date_time_wheel.h"
#include "widgets/jobs.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QCheckBox;
class QToolButton;
class QVBoxLayout;

namespace widgets {
class RepeatField;
}  // namespace widgets

namespace features::common {
class PeoplePicker;
}

namespace features::tasks {
class ItemKindSwitch;
}

namespace features::calendar {

// The reminder choices of an event in the order the sheet lists them:
// nothing ("Без напоминания") first, then the presets with a value.
struct ReminderChoice {
  std::optional<std::int64_t> minutes;
  const char* label;  // the Russian source text
};
const std::array<ReminderChoice, 9>& reminderChoices();

// A new unsaved event of the signed-in user in the container's scope: the
// first writable calendar named by "events.calendar", else the first
// writable default one, else the first writable one, else none (an empty
// calendar id). All-day: the UTC midnight of start's local date for one day,
// no reminder; timed: start (local) for one hour with a 15-minute reminder.
// The project is projectId, else the calendar scope's; with a project the
// user alone takes part. No creation time, so it counts as new.
models::CalendarEvent newEvent(platform::ProviderContainer& container, QDateTime start,
                               bool allDay = false,
                               std::optional<QString> projectId = std::nullopt);

// Shows the sheet (at most kEditorWidth wide) and returns when it is closed.
// The calendar views pass the tapped occurrence; new events come without one.
QCoro::Task<void> openEventEditor(QWidget* context, platform::ProviderContainer& container,
                                  models::CalendarEvent event,
                                  std::optional<models::EventOccurrence> occurrence = std::nullopt);

// The date-time wheel the sheet asks (tests answer it themselves).
using EventWheel = std::function<QCoro::Task<std::optional<widgets::WheelPick>>(
    QWidget* parent, QDateTime initial, QString title, bool withTime)>;
extern const platform::Provider<EventWheel> eventWheelProvider;

// How the sheet opens the task editor after a conversion (tests look at
// what it would open).
using TaskEditorOpener = std::function<QCoro::Task<void>(
    QWidget* context, platform::ProviderContainer& container, models::Task task, bool edit)>;
extern const platform::Provider<TaskEditorOpener> taskEditorOpenerProvider;

class EventEditor final : public QWidget {
  Q_OBJECT

 public:
  static constexpr double kEditorWidth = 620;

  EventEditor(platform::ProviderContainer& container, models::CalendarEvent event,
              std::optional<models::EventOccurrence> occurrence = std::nullopt,
              QWidget* parent = nullptr);
  ~EventEditor() override;

  // What the sheet shows and would store.
  const models::CalendarEvent& working() const { return e_; }
  const QDateTime& start() const { return start_; }  // local
  const QDateTime& end() const { return end_; }      // local; an all-day event's last day
  const std::optional<QString>& rrule() const { return rrule_; }
  bool isNew() const { return new_; }
  bool isForeign() const;
  bool isReadOnly() const;
  bool isSaving() const { return saving_; }
  // The record a save stores.
  models::CalendarEvent built() const;

  QSize sizeHint() const override;

  // Parts by object name: "editorTitle", "saveButton", "deleteButton",
  // "closeButton", "readOnlyNotice", "noticeTitle", "noticeText",
  // "itemKindSwitch", "titleField", "projectBox", "participants",
  // "calendarBox", "allDaySwitch", "startTile", "endTile", "repeatField",
  // "reminderBox", "locationField", "descriptionField".

 private:
  void buildForm();
  void refresh();
  void fillProjects();
  void fillCalendars();
  void rebuildParticipants();
  void chooseProject(int index);
  void setAllDay(bool on);
  std::optional<QString> signedInUser() const;
  bool remoteDelete(const models::CalendarEvent& event) const;

  widgets::Job save();
  widgets::Job remove();
  widgets::Job toTask();
  widgets::Job pickTime(bool start);

  platform::ProviderContainer& container_;
  const models::CalendarEvent event_;
  // The opened event as the form first builds it: a save sends only what
  // differs from it, over the event as the table holds it then.
  std::optional<data::EditSession<models::CalendarEvent>> edit_;
  const std::optional<models::EventOccurrence> occurrence_;
  const bool new_;
  const QString userId_;  // the repository's user
  models::CalendarEvent e_;
  QDateTime start_;
  QDateTime end_;
  std::optional<QString> rrule_;
  bool saving_ = false;
  std::optional<QString> participantsProject_;  // the project the picker shows
  QDateTime repeatAnchor_;                      // the start the repeat field shows

  QWidget* bar_ = nullptr;
  QWidget* content_ = nullptr;
  QLabel* title_ = nullptr;
  QToolButton* delete_ = nullptr;
  QPushButton* save_ = nullptr;
  QWidget* notice_ = nullptr;
  QLabel* noticeTitle_ = nullptr;
  QLabel* noticeText_ = nullptr;
  tasks::ItemKindSwitch* kind_ = nullptr;
  QLineEdit* titleField_ = nullptr;
  QWidget* projectRow_ = nullptr;
  QComboBox* project_ = nullptr;
  QVBoxLayout* participantsBox_ = nullptr;
  features::common::PeoplePicker* participants_ = nullptr;
  QWidget* calendarRow_ = nullptr;
  QComboBox* calendar_ = nullptr;
  QCheckBox* allDay_ = nullptr;
  QPushButton* startTile_ = nullptr;
  QPushButton* endTile_ = nullptr;
  widgets::RepeatField* repeat_ = nullptr;
  QComboBox* reminder_ = nullptr;
  QLineEdit* location_ = nullptr;
  QPlainTextEdit* description_ = nullptr;
  widgets::Jobs jobs_{this};
};

}  // namespace features::calendar
