#pragma once
// The calendars screen: the outside accounts the service synchronises, the
// ways to connect one, and the user's own calendars. It keeps no data: every
// change goes to the repository and comes back through the providers.

#include "models/calendar.h"
#include "platform/providers.h"
#include "widgets/dialog_box.h"

#include <QCoro/QCoroTask>
#include <QFrame>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace features {

class CalendarSettingsScreen : public QWidget {
  Q_OBJECT

 public:
  explicit CalendarSettingsScreen(platform::ProviderContainer& container,
                                  QWidget* parent = nullptr);

  static constexpr std::int64_t kNewCalendarColor = 0xFF1E88E5;

 private:
  void rebuild();
  QCoro::Task<void> editLocal(std::optional<models::CalendarInfo> calendar);

  platform::ProviderContainer& container_;
  QVBoxLayout* column_;
  QWidget* body_ = nullptr;
};

namespace calendar_detail {

// One calendar: a visibility check box in its colour, its name, and an edit
// button when onEdit is given.
class CalendarRow : public QWidget {
  Q_OBJECT

 public:
  CalendarRow(platform::ProviderContainer& container, models::CalendarInfo calendar,
              std::function<void()> onEdit, QWidget* parent = nullptr);

 private:
  QCoro::Task<void> storeVisibility(bool visible);

  platform::ProviderContainer& container_;
  models::CalendarInfo calendar_;
  QCheckBox* check_;
};

class AccountCard : public QFrame {
  Q_OBJECT

 public:
  AccountCard(platform::ProviderContainer& container, models::CalendarAccount account,
              std::vector<models::CalendarInfo> calendars, QWidget* parent = nullptr);

  bool syncing() const { return syncing_; }

 private:
  QCoro::Task<void> changeAccount(models::CalendarAccount::Patch patch);
  QCoro::Task<void> syncNow();
  QCoro::Task<void> changePassword();
  QCoro::Task<void> signInAgain();
  QCoro::Task<void> disconnectAccount();
  void showSyncing();

  platform::ProviderContainer& container_;
  models::CalendarAccount account_;
  QComboBox* interval_;
  QCheckBox* twoWay_ = nullptr;
  QPushButton* sync_;
  bool syncing_ = false;
};

// The dialog of one own calendar; answers true when it saved or deleted.
class LocalCalendarDialog : public widgets::DialogBox {
  Q_OBJECT

 public:
  LocalCalendarDialog(platform::ProviderContainer& container, models::CalendarInfo calendar,
                      bool isNew, QWidget* parent = nullptr);

  std::int64_t color() const { return color_; }

 private:
  QCoro::Task<void> save();
  QCoro::Task<void> remove();

  platform::ProviderContainer& container_;
  models::CalendarInfo calendar_;
  QLineEdit* name_;
  std::int64_t color_;
};

}  // namespace calendar_detail

}  // namespace features
