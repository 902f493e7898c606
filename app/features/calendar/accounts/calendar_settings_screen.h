#pragma once
// The calendars screen: the outside accounts the service synchronises, the
// ways to connect one, and the user's own calendars. It keeps no data: every
// change goes to the repository and comes back through the providers.

#include "models/calendar.h"
#include "platform/providers.h"
#include "widgets/color_picker.h"
#include "widgets/dialog_box.h"
#include "widgets/jobs.h"

#include <QCoro/QCoroTask>
#include <QFrame>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace features {

namespace calendar_detail {
class AccountCard;
class CalendarRow;
}  // namespace calendar_detail

class CalendarSettingsScreen : public QWidget {
  Q_OBJECT

 public:
  explicit CalendarSettingsScreen(platform::ProviderContainer& container,
                                  QWidget* parent = nullptr);

  static constexpr std::int64_t kNewCalendarColor = 0xFF1E88E5;

 private:
  // Brings the cards and rows up to the providers' rows in place, keyed by
  // id: a card keeps its running sync and an open menu or drop-down.
  void refresh();
  widgets::Job editLocal(std::optional<models::CalendarInfo> calendar);

  platform::ProviderContainer& container_;
  QWidget* accountsHeader_;
  QVBoxLayout* accountsList_;
  QVBoxLayout* ownList_;
  std::map<QString, QPointer<calendar_detail::AccountCard>> cards_;
  std::map<QString, QPointer<calendar_detail::CalendarRow>> ownRows_;
  widgets::Jobs jobs_{this};
};

namespace calendar_detail {

// One calendar: a visibility check box in its colour, its name, and an edit
// button when onEdit is given (called with the calendar as shown).
class CalendarRow : public QWidget {
  Q_OBJECT

 public:
  using Edit = std::function<void(const models::CalendarInfo&)>;
  CalendarRow(platform::ProviderContainer& container, models::CalendarInfo calendar, Edit onEdit,
              QWidget* parent = nullptr);

  const models::CalendarInfo& calendar() const { return calendar_; }
  // Shows the calendar as now stored (same id).
  void setCalendar(models::CalendarInfo calendar);

 private:
  widgets::Job storeVisibility(bool visible);

  platform::ProviderContainer& container_;
  models::CalendarInfo calendar_;
  QCheckBox* check_;
  widgets::ColorDot* dot_;
  QLabel* name_;
  QLabel* readOnly_;
  widgets::Jobs jobs_{this};
};

// Keeps the rows of a layout in the order of ids, making the missing ones,
// updating the others in place and dropping those whose id is gone.
void syncCalendarRows(QVBoxLayout* layout, std::map<QString, QPointer<CalendarRow>>& rows,
                      const std::vector<models::CalendarInfo>& calendars,
                      const std::function<CalendarRow*(const models::CalendarInfo&)>& make);

class AccountCard : public QFrame {
  Q_OBJECT

 public:
  AccountCard(platform::ProviderContainer& container, models::CalendarAccount account,
              std::vector<models::CalendarInfo> calendars, QWidget* parent = nullptr);

  bool syncing() const { return syncing_; }
  const models::CalendarAccount& account() const { return account_; }
  // Shows the account as now stored (same id and kind).
  void setAccount(models::CalendarAccount account, std::vector<models::CalendarInfo> calendars);

 private:
  widgets::Job changeAccount(models::CalendarAccount::Patch patch);
  widgets::Job syncNow();
  widgets::Job changePassword();
  QCoro::Task<void> signInAgain();
  widgets::Job disconnectAccount();
  void showSyncing();

  void showAccount();

  platform::ProviderContainer& container_;
  models::CalendarAccount account_;
  QLabel* title_;
  QLabel* subtitle_;
  QComboBox* interval_;
  QCheckBox* twoWay_ = nullptr;
  QLabel* twoWayHint_ = nullptr;
  QVBoxLayout* calendarList_;
  std::map<QString, QPointer<CalendarRow>> rows_;
  QLabel* lastSync_;
  QPushButton* sync_;
  QLabel* error_;
  bool syncing_ = false;
  widgets::Jobs jobs_{this};
};

// The dialog of one own calendar; answers true when it saved or deleted.
class LocalCalendarDialog : public widgets::DialogBox {
  Q_OBJECT

 public:
  LocalCalendarDialog(platform::ProviderContainer& container, models::CalendarInfo calendar,
                      bool isNew, QWidget* parent = nullptr);

  std::int64_t color() const { return color_; }

 private:
  widgets::Job save();
  widgets::Job remove();

  platform::ProviderContainer& container_;
  models::CalendarInfo calendar_;
  QLineEdit* name_;
  std::int64_t color_;
};

}  // namespace calendar_detail

}  // namespace features
