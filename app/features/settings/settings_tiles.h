#pragma once
// The preference rows of the settings screen: each shows its value from a
// provider and writes through the settings map or a calendar notifier at
// once; nothing here has a save button.

#include "services/notification_sound.h"
#include "services/reminders.h"
#include "widgets/dialog_box.h"
#include "widgets/jobs.h"

#include <QCoro/QCoroTask>

#include <QWidget>

#include <functional>
#include <optional>

class QToolButton;

namespace platform {
class ProviderContainer;
}

namespace features {
class ListRow;
class SegmentedChoice;
}  // namespace features

namespace features::detail {

// "Язык": Russian or English; writes "app.language".
class LanguageTile : public QWidget {
  Q_OBJECT
 public:
  explicit LanguageTile(platform::ProviderContainer& container, QWidget* parent = nullptr);
  SegmentedChoice* choice() const { return choice_; }

 private:
  SegmentedChoice* choice_;
};

// The calendar's mode at start, or the last used one.
class CalendarDefaultModeTile : public QWidget {
  Q_OBJECT
 public:
  explicit CalendarDefaultModeTile(platform::ProviderContainer& container,
                                   QWidget* parent = nullptr);
  ListRow* row() const { return row_; }
  QToolButton* menuButton() const { return menu_; }

 private:
  void refresh();
  platform::ProviderContainer& container_;
  ListRow* row_;
  QToolButton* menu_;
};

// The calendar that new events (or tasks) go to.
class DefaultCalendarTile : public QWidget {
  Q_OBJECT
 public:
  DefaultCalendarTile(platform::ProviderContainer& container, bool forTasks,
                      QWidget* parent = nullptr);
  ListRow* row() const { return row_; }
  QToolButton* menuButton() const { return menu_; }

 private:
  void refresh();
  platform::ProviderContainer& container_;
  bool forTasks_;
  ListRow* row_;
  QToolButton* menu_;
};

// "Включить уведомления": the push service, then the desktop's permission.
class NotificationsTile : public QWidget {
  Q_OBJECT
 public:
  explicit NotificationsTile(platform::ProviderContainer& container, QWidget* parent = nullptr);
  ListRow* row() const { return row_; }

 private:
  ListRow* row_;
  widgets::Jobs jobs_{this};
};

// The event-start switch and the two sounds.
class NotificationSoundsSection : public QWidget {
  Q_OBJECT
 public:
  explicit NotificationSoundsSection(platform::ProviderContainer& container,
                                     QWidget* parent = nullptr);
  ListRow* eventStartRow() const { return eventStart_; }
  ListRow* eventSoundRow() const { return eventSound_; }
  ListRow* taskSoundRow() const { return taskSound_; }

 private:
  widgets::Job pick(services::ReminderKind kind);
  platform::ProviderContainer& container_;
  ListRow* eventStart_;
  ListRow* eventSound_;
  ListRow* taskSound_;
  widgets::Jobs jobs_{this};
};

// The choice of one sound, each but silence with a preview; answers the
// sound on "Готово", nothing on "Отмена".
class SoundDialog : public widgets::DialogBox {
  Q_OBJECT
 public:
  using Preview = std::function<void(services::NotificationSound)>;
  SoundDialog(const QString& title, services::NotificationSound current, Preview preview,
              QWidget* parent = nullptr);
  services::NotificationSound value() const { return value_; }

 private:
  services::NotificationSound value_;
};

// Shows the dialog over context and waits for its answer.
QCoro::Task<std::optional<services::NotificationSound>> showSoundDialog(
    QWidget* context, QString title, services::NotificationSound current,
    SoundDialog::Preview preview);

}  // namespace features::detail
