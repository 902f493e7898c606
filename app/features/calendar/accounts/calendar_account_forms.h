#pragma once
// The forms that register an outside calendar account with the service, and
// the pieces they share with the account cards of the calendars screen. The
// client never talks to an outside calendar: each form only hands the
// account to the service and then sees it arrive through the tables.

#include "data/calendar_repository.h"
#include "models/calendar.h"
#include "platform/clock.h"
#include "platform/providers.h"
#include "widgets/jobs.h"

#include <QAbstractButton>
#include <QCoro/QCoroTask>
#include <QSet>
#include <QString>
#include <QUrl>
#include <QWidget>

#include <memory>
#include <optional>
#include <span>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace features {

struct IntervalPreset {
  int minutes;
  const char* label;  // a Russian source text, shown through l10n::tr
};
// In display order, 5 minutes to once a day.
std::span<const IntervalPreset> intervalPresets();

// The hint under a two-way switch that is on.
QString twoWayHint(models::CalendarProvider provider);

// The IANA name of the local zone the reminders use; nothing while it is
// "UTC" (also its value before start-up set it) or when it cannot be read.
std::optional<QString> deviceTimezone(platform::ProviderContainer& container);

// Opens address in the external browser; false when the opener refused.
bool openExternalUrl(platform::ProviderContainer& container, const QUrl& address);

// Fixed help pages and the server every Yandex account starts with.
inline constexpr char kYandexCalDavServer[] = "https://caldav.yandex.ru";
inline constexpr char kYandexAppPasswordsPage[] = "https://id.yandex.ru/security/app-passwords";
inline constexpr char kAppleAccountPage[] = "https://account.apple.com/account/manage";
inline constexpr char kGoogleCalendarSettingsPage[] =
    "https://calendar.google.com/calendar/r/settings";

// A round badge in the provider's colour with a white mark.
class ProviderIcon : public QWidget {
  Q_OBJECT

 public:
  ProviderIcon(models::CalendarProvider provider, double size, QWidget* parent = nullptr);
  QSize sizeHint() const override;
  models::CalendarProvider provider() const { return provider_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  models::CalendarProvider provider_;
  double size_;
};

// An entry that opens a form: the provider's badge, a title, a subtitle and
// a chevron. It is as tall as its texts need at its width (they wrap at word
// boundaries), never shorter than the badge with its margins.
class ProviderTileButton : public QAbstractButton {
  Q_OBJECT

 public:
  ProviderTileButton(models::CalendarProvider provider, const QString& title,
                     const QString& subtitle, QWidget* parent = nullptr);

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QLabel* subtitleLabel() const { return subtitle_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  QLabel* subtitle_;
};

// A wrapped plain label of the account forms and cards; a small one is muted.
QLabel* accountTextLabel(const QString& text, bool small = false);

// The repository the forms and cards hand accounts to.
std::shared_ptr<data::CalendarRepository> accountsRepository(
    platform::ProviderContainer& container);

// The dropdown of interval presets; reports the minutes of a pick.
QComboBox* makeIntervalBox(int minutes, std::function<void(int)> onPick, QWidget* parent);

// A CalDAV account of Yandex or Apple (any provider but Apple is Yandex).
class ConnectCalDavForm : public QWidget {
  Q_OBJECT

 public:
  ConnectCalDavForm(platform::ProviderContainer& container, models::CalendarProvider provider,
                    QWidget* parent = nullptr);
  ~ConnectCalDavForm() override;

 private:
  widgets::Job connectAccount();
  void setBusy(bool busy);

  platform::ProviderContainer& container_;
  models::CalendarProvider provider_;
  QLineEdit* login_;
  QLineEdit* password_;
  QLineEdit* server_ = nullptr;
  QPushButton* submit_;
  int interval_ = 30;
  bool twoWay_ = true;
  widgets::Jobs jobs_{this};
};

// A read-only iCalendar feed, or the secret iCal link of a Google calendar.
class ConnectIcsForm : public QWidget {
  Q_OBJECT

 public:
  ConnectIcsForm(platform::ProviderContainer& container, bool google, QWidget* parent = nullptr);

 private:
  widgets::Job connectFeed();
  void setBusy(bool busy);

  platform::ProviderContainer& container_;
  bool google_;
  QLineEdit* url_;
  QLineEdit* name_;
  QPushButton* submit_;
  int interval_ = 60;
  widgets::Jobs jobs_{this};
};

// A Google account: the service prepares a sign-in page, the browser shows
// it, and the form waits for the new account to arrive.
class ConnectGoogleForm : public QWidget {
  Q_OBJECT

 public:
  static constexpr qint64 kPollMs = 4000;
  static constexpr int kMaxTicks = 45;  // the check runs at most kMaxTicks + 1 times

  explicit ConnectGoogleForm(platform::ProviderContainer& container, QWidget* parent = nullptr);
  ~ConnectGoogleForm() override;

  bool waiting() const { return waiting_; }
  int ticks() const { return ticks_; }
  bool polling() const;

 private:
  widgets::Job askOAuth();
  widgets::Job signIn();
  widgets::Job check(bool silent);
  widgets::Job openSecretLink();
  QSet<QString> googleAccountIds() const;
  bool hasNewAccount() const;
  void connected();
  void setBusy(bool busy);
  void showBodyPage(int index);

  platform::ProviderContainer& container_;
  // The waiting line, the sign-in page and the card; one shows at a time.
  QWidget* body_;
  QPushButton* submit_ = nullptr;
  QWidget* waitingBox_ = nullptr;
  int interval_ = 30;
  bool twoWay_ = true;
  bool waiting_ = false;
  QSet<QString> before_;
  std::unique_ptr<platform::Timer> timer_;
  int ticks_ = 0;
  widgets::Jobs jobs_{this};
};

}  // namespace features
