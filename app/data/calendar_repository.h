#pragma once
// Calendars, events and the outside calendar accounts they are synchronised
// with.
//
// Modes and failures as in data/repository_contract.h; AppRepository is the
// sum of every facet.

#include "data/repository_contract.h"
#include "models/calendar.h"
#include "platform/stream.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <optional>
#include <vector>

namespace data {

class CalendarRepository {
 public:
  virtual ~CalendarRepository() = default;

  // local: the id of the user the repository belongs to (the same for every
  // facet of one repository)
  virtual QString userId() const = 0;

  virtual platform::Stream<TableRows<models::CalendarInfo>> watchCalendars() = 0;  // local
  virtual QCoro::Task<void> saveCalendar(models::CalendarInfo calendar) = 0;       // online
  virtual QCoro::Task<void> deleteCalendar(QString calendarId) = 0;                // online
  virtual platform::Stream<TableRows<models::CalendarEvent>> watchEvents() = 0;    // local
  virtual QCoro::Task<void> saveEvent(models::CalendarEvent event) = 0;            // queued
  // local: the event of that id as the table holds it at this moment, if any
  virtual std::optional<models::CalendarEvent> storedEvent(const QString& eventId) const = 0;
  // queued: soft sets the deletion time, otherwise the event is deleted
  virtual QCoro::Task<void> deleteEvent(models::CalendarEvent event, bool soft) = 0;
  virtual platform::Stream<TableRows<models::CalendarAccount>> watchAccounts() = 0;  // local
  virtual QCoro::Task<void> connectCalDav(models::CalendarProvider provider,
                                          std::optional<QString> serverUrl, QString username,
                                          QString password, bool twoWay, int syncIntervalMinutes,
                                          std::optional<QString> timeZone) = 0;  // online
  virtual QCoro::Task<void> connectIcs(QString name, int syncIntervalMinutes,
                                       std::optional<QString> timeZone, QString url) = 0;  // online
  virtual QCoro::Task<bool> googleOAuthAvailable() = 0;                                    // online
  // online: the address to open in the browser
  virtual QCoro::Task<QUrl> googleConnectUrl(int syncIntervalMinutes,
                                             std::optional<QString> timeZone, bool twoWay) = 0;
  virtual QCoro::Task<void> updateAccount(models::CalendarAccount account) = 0;  // online
  virtual QCoro::Task<void> updateAccountPassword(QString accountId,
                                                  QString password) = 0;  // online
  virtual QCoro::Task<void> deleteAccount(QString accountId) = 0;         // online
  // online: one account, or every account when none is named
  virtual QCoro::Task<void> syncNow(std::optional<QString> accountId = std::nullopt) = 0;
};

}  // namespace data
