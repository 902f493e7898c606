// Construction over the engine, the sync control and the watch operations;
// the synchronisation request for outside calendars. The other operations
// live in one file per area.

#include "data/api_repository.h"

namespace data {

// The callback captures this and goes through syncNow(), which uses engine_ itself, so it may run
// only once the engine is fully constructed and while the repository lives. It names no account,
// so the request body stays {}. Its caller does not wait for the outcome, because the task is
// handed to spawn.
ApiRepository::ApiRepository(ApiClient& client, QString userId, Environment environment)
    : client_(client), engine_(client, std::move(userId), std::move(environment), [this] {
        // The service pushes the change to the outside calendar; a failure
        // leaves the event saved on the service and is not the user's concern.
        platform::spawn(syncNow(), QStringLiteral("Синхронизация"));
      }) {}

// Calls nothing on the client: client_ is a reference, so the shared client stays alive for its
// other users while engine_ is destroyed as a member.
ApiRepository::~ApiRepository() = default;

platform::Stream<SyncStatus> ApiRepository::watchSyncStatus() { return engine_.watchSyncStatus(); }

platform::Stream<SyncError> ApiRepository::watchSyncErrors() { return engine_.watchSyncErrors(); }

QCoro::Task<void> ApiRepository::refreshNow() { return engine_.refresh(); }

QCoro::Task<void> ApiRepository::forgetLocalData() { return engine_.forgetLocalData(); }

void ApiRepository::dispose() { engine_.dispose(); }

// ---- watch operations ----------------------------------------------------------

platform::Stream<TableRows<models::Profile>> ApiRepository::watchProfiles() {
  // The row type selects the feed, so the type given to of<>() has to match the one in the
  // returned TableRows. The watch methods below follow the same pattern.
  return engine_.feeds().of<models::Profile>().stream();
}
platform::Stream<TableRows<models::Task>> ApiRepository::watchTasks() {
  return engine_.feeds().of<models::Task>().stream();
}
platform::Stream<TableRows<models::TaskAttachment>> ApiRepository::watchTaskAttachments() {
  return engine_.feeds().of<models::TaskAttachment>().stream();
}
platform::Stream<TableRows<models::Note>> ApiRepository::watchNotes() {
  return engine_.feeds().of<models::Note>().stream();
}
std::optional<models::Note> ApiRepository::storedNote(const QString& noteId) const {
  // The row is copied out into a new optional, so the caller does not hold on to whatever the
  // table handed back; an unknown id gives nullopt.
  const auto stored = engine_.tables().notes.get(noteId);
  return stored ? std::optional<models::Note>(*stored) : std::nullopt;
}
platform::Stream<TableRows<models::NoteAttachment>> ApiRepository::watchAttachments() {
  return engine_.feeds().of<models::NoteAttachment>().stream();
}
platform::Stream<TableRows<models::Project>> ApiRepository::watchProjects() {
  return engine_.feeds().of<models::Project>().stream();
}
platform::Stream<TableRows<models::ProjectMember>> ApiRepository::watchMembers() {
  return engine_.feeds().of<models::ProjectMember>().stream();
}
platform::Stream<TableRows<models::ProjectInvite>> ApiRepository::watchInvites() {
  return engine_.feeds().of<models::ProjectInvite>().stream();
}
platform::Stream<TableRows<models::ChatMessage>> ApiRepository::watchChatMessages() {
  return engine_.feeds().of<models::ChatMessage>().stream();
}
platform::Stream<TableRows<models::ChatAttachment>> ApiRepository::watchChatAttachments() {
  return engine_.feeds().of<models::ChatAttachment>().stream();
}
platform::Stream<TableRows<models::CalendarInfo>> ApiRepository::watchCalendars() {
  return engine_.feeds().of<models::CalendarInfo>().stream();
}
platform::Stream<TableRows<models::CalendarEvent>> ApiRepository::watchEvents() {
  return engine_.feeds().of<models::CalendarEvent>().stream();
}
std::optional<models::CalendarEvent> ApiRepository::storedEvent(const QString& eventId) const {
  const auto stored = engine_.tables().events.get(eventId);
  return stored ? std::optional<models::CalendarEvent>(*stored) : std::nullopt;
}
platform::Stream<TableRows<models::CalendarAccount>> ApiRepository::watchAccounts() {
  return engine_.feeds().of<models::CalendarAccount>().stream();
}
// Comes from the engine directly rather than from feeds(), as the stream carries one
// RemoteSettings value and not the rows of a table.
platform::Stream<RemoteSettings> ApiRepository::watchSettings() { return engine_.watchSettings(); }

// ---- outside calendars ---------------------------------------------------------

QCoro::Task<void> ApiRepository::syncNow(std::optional<QString> accountId) {
  // The id is moved into the job, whose own copy lasts across its waits.
  return engine_.jobs().call("repository.sync_now", syncNowJob(std::move(accountId)));
}

platform::Work<void> ApiRepository::syncNowJob(std::optional<QString> accountId) {
  Json body = Json::object();
  // For the id "a1" the body is {"account_id":"a1"}; without an id the key is left out altogether.
  // An empty but present id is still sent, as "".
  if (accountId) body["account_id"] = accountId->toStdString();
  // A local of the coroutine, so it spans both waits below and is also released when either of
  // them throws.
  SyncEngine::Running running(engine_);
  QCoro::Task<Json> request = client_.post(QStringLiteral("/caldav/sync"), std::move(body));
  // The JSON answer is dropped. If the request throws, the pass below is skipped and the exception
  // leaves the job.
  co_await std::move(request);
  // Has to follow the answer: a pass begun earlier could read the tables before the service had
  // been asked to synchronise.
  QCoro::Task<void> pass = engine_.refresh();
  co_await std::move(pass);
}

}  // namespace data
