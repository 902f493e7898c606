#pragma once
// The frame of every calendar: the calendar section of the home shell and,
// inside a project, ProjectCalendar. A bar with the focused month (a tap
// picks a date), today, the mode control and, outside projects, the
// calendars and synchronisation button with a mark when an account's last
// sync failed; the body of the current mode (month view, time grid of the
// day count, feed); the new-event button where the user may add events.
// All its state lives in the calendar's view-state providers of the
// container it is given (a project calendar's own scope).

#include "platform/providers.h"
#include "widgets/jobs.h"

#include <QAbstractButton>
#include <QDate>
#include <QDateTime>
#include <QWidget>

#include <vector>

class QHBoxLayout;
class QMenu;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace features::common {
class VoiceFab;
}

namespace features::calendar {

class CalendarScreen final : public QWidget {
  Q_OBJECT

 public:
  static constexpr double kProjectBarHeight = 48;
  static constexpr double kBarHeight = 56;
  static constexpr double kLabelsMinWidth = 1200;  // segment labels as text from here

  CalendarScreen(platform::ProviderContainer& container, bool inProject, QWidget* parent = nullptr);

  bool inProject() const { return inProject_; }

  // The day-count choice: one day from elsewhere than a one-day grid
  // focuses today; then the count, then the days mode.
  void setDays(int days);

  // Where a new event starts: the next whole hour of today when today is
  // focused (past 23:00 the next day's midnight), else 09:00 of the focused
  // day. Local time.
  static QDateTime newEventStart(QDate focused, const QDateTime& now);

  // Parts, for the tests and the shell.
  QWidget* bar() const { return bar_; }
  QAbstractButton* titleButton() const { return title_; }
  QToolButton* todayButton() const { return today_; }
  QToolButton* modeMenuButton() const { return modeMenuButton_; }  // compact windows, else null
  QMenu* modeMenu() const { return modeMenu_; }
  const std::vector<QToolButton*>& modeSegments() const { return segments_; }  // wider windows
  QToolButton* dayCountButton() const { return dayCount_; }  // wider windows, days mode
  QMenu* dayCountMenu() const { return dayCountMenu_; }
  // The seven round counts of the compact menu's days entry.
  const std::vector<QAbstractButton*>& dayCountChoices() const { return dayChoices_; }
  QToolButton* syncButton() const { return sync_; }  // null inside a project
  bool syncBadgeShown() const;
  QPushButton* newEventButton() const { return fab_; }
  // The bar's new-event button, shown in place of the floating one where
  // that would cover the month's last row.
  QToolButton* barNewEventButton() const { return barNewEvent_; }
  // The voice button above it (hidden while the build's voice switch is off).
  common::VoiceFab* voiceFab() const { return voiceFab_; }
  // The current mode's view.
  QWidget* body() const { return view_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void buildBar();
  void rebuildModeControl();
  void refreshTitle();
  void refreshBody();
  void refreshModeState();
  void refreshBadge();
  void refreshButton();
  void addFloatingButtons();
  void placeFloatingButtons();
  void pickDate();
  void createEvent();
  void openSettings();
  int modeControlKind() const;  // 0 compact menu, 1 icon segments, 2 labelled segments

  platform::ProviderContainer& container_;
  const bool inProject_;
  QWidget* bar_ = nullptr;
  QHBoxLayout* barRow_ = nullptr;
  QAbstractButton* title_ = nullptr;
  QToolButton* today_ = nullptr;
  QToolButton* barNewEvent_ = nullptr;
  QWidget* modeBox_ = nullptr;
  QHBoxLayout* modeRow_ = nullptr;
  QToolButton* modeMenuButton_ = nullptr;
  QMenu* modeMenu_ = nullptr;
  std::vector<QToolButton*> segments_;
  QToolButton* dayCount_ = nullptr;
  QMenu* dayCountMenu_ = nullptr;
  std::vector<QAbstractButton*> dayChoices_;
  QToolButton* sync_ = nullptr;
  QWidget* badge_ = nullptr;
  QVBoxLayout* bodyLayout_ = nullptr;
  QWidget* view_ = nullptr;
  QString viewKey_;
  QWidget* floating_ = nullptr;
  QPushButton* fab_ = nullptr;
  common::VoiceFab* voiceFab_ = nullptr;
  int modeKind_ = -1;
  widgets::Jobs jobs_{this};
};

}  // namespace features::calendar
