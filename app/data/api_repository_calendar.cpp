// Own calendars and the outside accounts the service synchronises for the
// user. Events go through the engine's queue; calendars
// and accounts change only online, and the writes that make the service
// create rows wait for a sync pass that brings them.

#include "data/api_repository.h"
#include "data/api_repository_ops.h"
#include "l10n/l10n.h"
#include "models/json.h"

#include <QDebug>

namespace data {

namespace {

// The id goes through pathSegment, but the table name is appended as it stands, so table must be a
// literal that already fits a path. The ids reach this helper raw.
QString rowPath(const char* table, const QString& id) {
  return QStringLiteral("/rows/") + QLatin1String(table) + QLatin1Char('/') + pathSegment(id);
}

}  // namespace

// The queued writes hand back the engine's task rather than awaiting it: the
// arguments then live in the write's own frame, never as temporaries across a
// suspension.

QCoro::Task<void> ApiRepository::saveEvent(models::CalendarEvent event) {
  // Read before save() is called, so that the closure below holds the event as it stood before
  // this edit, not the new version.
  const auto previous = engine_.tables().events.get(event.id);
  // Captures previous by value, because the engine takes ownership of the function and may call it
  // after this frame is gone. An event the table doesn't hold yet yields a null Json.
  std::function<Json()> cached = [previous] { return previous ? previous->toJson() : Json(); };
  return engine_.save(QStringLiteral("events"), event.id, event.toJson(), std::move(cached));
}

QCoro::Task<void> ApiRepository::deleteEvent(models::CalendarEvent event, bool soft) {
  // A soft deletion is an ordinary update that only sets deleted_at, so the row itself remains.
  // Otherwise a Delete is queued with an empty object, since the id says all there is to say.
  if (soft) {
    Json data = {{"deleted_at", models::tsToJson(engine_.clock().now())}};
    return engine_.mutate(QStringLiteral("events"), event.id, OpKind::Update, std::move(data));
  }
  return engine_.mutate(QStringLiteral("events"), event.id, OpKind::Delete, Json::object());
}

QCoro::Task<void> ApiRepository::saveCalendar(models::CalendarInfo calendar) {
  // The job takes its argument by value, so the calendar moves into the job's own frame and
  // doesn't depend on the caller's copy once this function returns.
  return engine_.jobs().call("repository.save_calendar", saveCalendarJob(std::move(calendar)));
}

platform::Work<void> ApiRepository::saveCalendarJob(models::CalendarInfo calendar) {
  // These fields are common to both requests below; the id is added only when the row has to be
  // created.
  Json fields = {{"name", calendar.name.toStdString()},
                 {"color", calendar.color},
                 {"is_visible", calendar.isVisible}};
  Json row;
  // The local table decides between changing and creating: a known id is patched at its own path,
  // an unknown one is posted to the collection with the id chosen on this side.
  if (engine_.tables().calendars.contains(calendar.id)) {
    // Keeping the task in a named local ends the path's temporary at this semicolon, before the
    // co_await on the next line can suspend. The other requests are split in the same way.
    QCoro::Task<Json> request = client_.patch(rowPath("calendars", calendar.id), std::move(fields));
    row = co_await std::move(request);
  } else {
    Json body = {{"id", calendar.id.toStdString()}};
    for (auto& [key, value] : fields.items()) body[key] = value;
    QCoro::Task<Json> request = client_.post(QStringLiteral("/rows/calendars"), std::move(body));
    row = co_await std::move(request);
  }
  // The engine may have been disposed of while the request was under way, and its tables must not
  // be touched after that. The write on the server stands either way.
  if (engine_.disposed()) co_return;
  // Stores the row the server answered with rather than the argument, so whatever the server
  // filled in or changed is what the table shows.
  engine_.tables().calendars.putJson(ops::rowsOf(row));
}

QCoro::Task<void> ApiRepository::deleteCalendar(QString calendarId) {
  return engine_.jobs().call("repository.delete_calendar",
                             deleteCalendarJob(std::move(calendarId)));
}

platform::Work<void> ApiRepository::deleteCalendarJob(QString calendarId) {
  // A refused or failed request throws at the await below, before any table is changed, so the
  // calendar stays visible until the server has agreed.
  QCoro::Task<Json> request = client_.del(rowPath("calendars", calendarId));
  co_await std::move(request);
  if (engine_.disposed()) co_return;
  // applyDeletion hands back the tables to be published. The loop starts only after it has
  // returned, so listeners never run in the middle of the removal.
  for (TableCacheBase* table : engine_.applyDeletion(QStringLiteral("calendars"), calendarId))
    table->publish();
}

QCoro::Task<void> ApiRepository::connectCalDav(models::CalendarProvider provider,
                                               std::optional<QString> serverUrl, QString username,
                                               QString password, bool twoWay,
                                               int syncIntervalMinutes,
                                               std::optional<QString> timeZone) {
  return engine_.jobs().call(
      "repository.connect_cal_dav",
      connectCalDavJob(std::move(provider), std::move(serverUrl), std::move(username),
                       std::move(password), twoWay, syncIntervalMinutes, std::move(timeZone)));
}

platform::Work<void> ApiRepository::connectCalDavJob(models::CalendarProvider provider,
                                                     std::optional<QString> serverUrl,
                                                     QString username, QString password,
                                                     bool twoWay, int syncIntervalMinutes,
                                                     std::optional<QString> timeZone) {
  Json body = Json::object();
  body["provider"] = models::nameOf(provider).toStdString();
  body["username"] = username.toStdString();
  body["password"] = password.toStdString();
  // An empty address counts as none and the key is left out, so the service sees the same request
  // for both. The time zone below is sent whenever it is present.
  if (serverUrl && !serverUrl->isEmpty()) body["server_url"] = serverUrl->toStdString();
  body["sync_interval_minutes"] = syncIntervalMinutes;
  body["two_way"] = twoWay;
  if (timeZone) body["timezone"] = timeZone->toStdString();
  QCoro::Task<Json> request = client_.post(QStringLiteral("/caldav/accounts"), std::move(body));
  co_await std::move(request);
  // Must follow the answered request: a pass started earlier could finish before the service has
  // created the account, and would then bring nothing new.
  QCoro::Task<void> pass = engine_.refresh();
  co_await std::move(pass);
}

QCoro::Task<void> ApiRepository::connectIcs(QString name, int syncIntervalMinutes,
                                            std::optional<QString> timeZone, QString url) {
  return engine_.jobs().call(
      "repository.connect_ics",
      connectIcsJob(std::move(name), syncIntervalMinutes, std::move(timeZone), std::move(url)));
}

platform::Work<void> ApiRepository::connectIcsJob(QString name, int syncIntervalMinutes,
                                                  std::optional<QString> timeZone, QString url) {
  Json body = Json::object();
  body["url"] = url.toStdString();
  // An empty name is left out rather than sent as an empty string.
  if (!name.isEmpty()) body["name"] = name.toStdString();
  body["sync_interval_minutes"] = syncIntervalMinutes;
  if (timeZone) body["timezone"] = timeZone->toStdString();
  QCoro::Task<Json> request = client_.post(QStringLiteral("/calendar/ics"), std::move(body));
  co_await std::move(request);
  QCoro::Task<void> pass = engine_.refresh();
  co_await std::move(pass);
}

QCoro::Task<bool> ApiRepository::googleOAuthAvailable() {
  QCoro::Task<Json> request = client_.get(QStringLiteral("/calendar/providers"));
  const Json reply = co_await std::move(request);
  // Only a JSON true counts. A missing key, a reply that isn't an object, or a value such as 1 or
  // "true" all give false.
  co_return reply.is_object() && reply.value("google_oauth", Json(false)) == Json(true);
}

QCoro::Task<QUrl> ApiRepository::googleConnectUrl(int syncIntervalMinutes,
                                                  std::optional<QString> timeZone, bool twoWay) {
  // The interval, direction and time zone travel with the request for the address, because the
  // caller gets back nothing but that address. No table is touched here, so no disposed check is
  // needed.
  Json body = Json::object();
  body["sync_interval_minutes"] = syncIntervalMinutes;
  body["two_way"] = twoWay;
  if (timeZone) body["timezone"] = timeZone->toStdString();
  QCoro::Task<Json> request = client_.post(QStringLiteral("/google/connect"), std::move(body));
  const Json reply = co_await std::move(request);
  co_return ops::addressOf(client_, reply);
}

QCoro::Task<void> ApiRepository::updateAccount(models::CalendarAccount account) {
  return engine_.jobs().call("repository.update_account", updateAccountJob(std::move(account)));
}

platform::Work<void> ApiRepository::updateAccountJob(models::CalendarAccount account) {
  // Only the interval and the direction are sent; a change to another field of the account passed
  // in has no effect.
  Json body = {{"sync_interval_minutes", account.syncIntervalMinutes}, {"two_way", account.twoWay}};
  QCoro::Task<Json> request =
      client_.patch(rowPath("calendar_accounts", account.id), std::move(body));
  const Json row = co_await std::move(request);
  if (engine_.disposed()) co_return;
  // Stored before synchronising, so the new settings are in the table even when the pass below
  // fails.
  engine_.tables().accounts.putJson(ops::rowsOf(row));
  // The change is saved; a failed synchronisation of it is not the call's.
  try {
    // Awaited inside the try block, so a failure during the synchronisation, not just one at its
    // start, is caught and logged while the job still ends normally.
    QCoro::Task<void> syncing = syncNow(account.id);
    co_await std::move(syncing);
  } catch (const std::exception& error) {
    qWarning().noquote() << QStringLiteral("Синхронизация: ") +
                                l10n::russian(QString::fromUtf8(error.what()));
  }
}

QCoro::Task<void> ApiRepository::updateAccountPassword(QString accountId, QString password) {
  return engine_.jobs().call("repository.update_account_password",
                             updateAccountPasswordJob(std::move(accountId), std::move(password)));
}

platform::Work<void> ApiRepository::updateAccountPasswordJob(QString accountId, QString password) {
  // The password goes to the service only; nothing here keeps it.
  QCoro::Task<Json> request = client_.post(
      QStringLiteral("/caldav/accounts/") + pathSegment(accountId) + QStringLiteral("/password"),
      Json{{"password", password.toStdString()}});
  co_await std::move(request);
  // The password's answer is not read; the pass brings whatever state the account's rows have
  // after the change.
  QCoro::Task<void> pass = engine_.refresh();
  co_await std::move(pass);
}

QCoro::Task<void> ApiRepository::deleteAccount(QString accountId) {
  return engine_.jobs().call("repository.delete_account", deleteAccountJob(std::move(accountId)));
}

platform::Work<void> ApiRepository::deleteAccountJob(QString accountId) {
  QCoro::Task<Json> request = client_.del(rowPath("calendar_accounts", accountId));
  co_await std::move(request);
  if (engine_.disposed()) co_return;
  engine_.tables().accounts.remove(accountId);
  // Filled by the calendar filter below and read by the event filter after it, so calendars have
  // to be removed first. If the account owns calendars c1 and c2, the set becomes {c1, c2} and an
  // event in c3 stays.
  QSet<QString> calendars;
  engine_.tables().calendars.removeWhere(
      [&](const models::CalendarInfo& calendar) {
        // Returning false keeps the calendar. The id of a removed one is noted here, because its
        // row can't be looked up afterwards.
        if (calendar.accountId != accountId) return false;
        calendars.insert(calendar.id);
        return true;
      },
      false);
  engine_.tables().events.removeWhere(
      [&](const models::CalendarEvent& event) { return calendars.contains(event.calendarId); },
      false);
  // Publishing waits until all three tables have been cleaned, so that a listener to one of them
  // doesn't find events or calendars of the removed account in another.
  engine_.tables().calendars.publish();
  engine_.tables().events.publish();
  engine_.tables().accounts.publish();
}

}  // namespace data
