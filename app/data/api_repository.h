/*
 * Puts the data of one user behind the AppRepository interface. Reading is mostly by subscription:
 * the watch methods return streams, and the stored methods look up one row at once. Writes and
 * one-off queries return a task to await. Where an operation touches the engine after a wait, the
 * public method has a private twin ending in Job that holds the steps, as syncNow and syncNowJob
 * do: the job sends its request through the client, then works on the engine. The client must be
 * alive before construction and until after destruction.
 */
#pragma once
// The repository of one signed-in user, backed by the service's REST API.
//
// It is the sum of the facets over one SyncEngine (data/sync_engine.h), which
// holds the tables, the offline snapshot, the outbox and the sync passes and
// promises what they do. The operations here are the domain's: the queued
// writes of tasks, notes and events hand their rows to the engine, every
// other write is a request to the service whose answer goes into the
// engine's tables. One file per area (api_repository_<area>.cpp).

#include "data/api_client.h"
#include "data/app_repository.h"
#include "data/sync_engine.h"

#include <QString>

#include <optional>
#include <vector>

namespace data {

// Keeps no rows, flags or user id of its own; such questions are passed to engine_. The user is
// fixed at construction and nothing here changes it, so another user needs another repository.
class ApiRepository final : public AppRepository {
 public:
  // These four are aliases of the engine's values, so that users of the repository need not name
  // SyncEngine. Change a value there and it changes here too.
  static constexpr qint64 kPollMs = SyncEngine::kPollMs;
  static constexpr qint64 kRefreshSoonMs = SyncEngine::kRefreshSoonMs;
  static constexpr qint64 kWriteWaitMs = SyncEngine::kWriteWaitMs;
  static constexpr qint64 kCalendarPushMs = SyncEngine::kCalendarPushMs;

  using Environment = SyncEngine::Environment;

  // Restores the user's local data, then starts the first sync pass and the
  // poll. The client is shared and must outlive the repository.
  ApiRepository(ApiClient& client, QString userId, Environment environment);
  ~ApiRepository() override;

  // The constructor gives the engine a callback that captures this, so a copy's callback would
  // still point at the original. Deleting the copy operations also keeps the compiler from
  // supplying moves, which would have the same problem.
  ApiRepository(const ApiRepository&) = delete;
  ApiRepository& operator=(const ApiRepository&) = delete;

  // ---- synchronisation and life ----
  platform::Stream<SyncStatus> watchSyncStatus() override;
  platform::Stream<SyncError> watchSyncErrors() override;
  // Runs an engine refresh only. syncNow() first asks the service to synchronise the outside
  // calendars and then does the same refresh, so use this one when the service's present data is
  // enough.
  QCoro::Task<void> refreshNow() override;
  QCoro::Task<void> forgetLocalData() override;
  void dispose() override;
  QString userId() const override { return engine_.userId(); }

  // Whether a sync pass or a send started by a write is under way.
  bool busy() const { return engine_.busy(); }
  // Answered by the engine, to which dispose() also forwards, so the two cannot drift apart.
  bool disposed() const { return engine_.disposed(); }
  // Returns a reference: copy the value if it is needed across a wait or after the repository is
  // gone. It may be empty.
  const std::optional<QString>& cursor() const { return engine_.cursor(); }
  // Applies one GET /sync answer (its body as received) to the tables, as a
  // pull does after the request (benchmarks and tests drive it directly).
  void applySyncAnswer(const QByteArray& body) { engine_.applySyncAnswer(body); }
  // For an answer that is already decoded. JSON text must go to the overload above as a
  // QByteArray: turned into a Json value, text becomes one JSON string and is not parsed.
  void applySyncAnswer(const Json& answer) { engine_.applySyncAnswer(answer); }

  // ---- profiles ----
  platform::Stream<TableRows<models::Profile>> watchProfiles() override;
  QCoro::Task<void> updateDisplayName(QString displayName) override;
  QCoro::Task<void> updateNickname(std::optional<QString> nickname) override;
  QCoro::Task<bool> isNicknameAvailable(QString nickname) override;

  // ---- tasks ----
  platform::Stream<TableRows<models::Task>> watchTasks() override;
  // Like the other methods that return a task, this takes its argument by value, because a
  // coroutine may resume after the caller's variables are gone. The synchronous storedTask and
  // checkTaskSave can take references.
  QCoro::Task<void> saveTask(models::Task task) override;
  std::optional<models::Task> storedTask(const QString& taskId) const override;
  // Const and without a result, so a refusal can reach the caller only as an exception.
  void checkTaskSave(const models::Task& task) const override;
  QCoro::Task<void> deleteTask(QString taskId) override;
  QCoro::Task<void> restoreTask(QString taskId) override;
  QCoro::Task<void> deleteTaskForever(QString taskId) override;
  // Answers once with a list, not a stream, so a caller that wants to see later changes has to ask
  // again.
  QCoro::Task<Rows<models::Task>> fetchDeletedTasks() override;
  platform::Stream<TableRows<models::TaskAttachment>> watchTaskAttachments() override;
  QCoro::Task<void> addTaskAttachment(QString taskId, QString fileName, QByteArray bytes,
                                      std::optional<QString> mimeType) override;
  QCoro::Task<void> deleteTaskAttachment(models::TaskAttachment attachment) override;
  QCoro::Task<QUrl> taskAttachmentUrl(models::TaskAttachment attachment) override;

  // ---- notes ----
  platform::Stream<TableRows<models::Note>> watchNotes() override;
  std::optional<models::Note> storedNote(const QString& noteId) const override;
  QCoro::Task<void> saveNote(models::Note note) override;
  QCoro::Task<void> deleteNote(QString noteId) override;
  platform::Stream<TableRows<models::NoteAttachment>> watchAttachments() override;
  // Unlike addTaskAttachment, this answers with the attachment, so the caller need not pick the
  // new one out of watchAttachments().
  QCoro::Task<models::NoteAttachment> addAttachment(QString noteId, QString fileName,
                                                    QByteArray bytes,
                                                    std::optional<QString> mimeType) override;
  QCoro::Task<void> deleteAttachment(models::NoteAttachment attachment) override;
  QCoro::Task<QUrl> attachmentUrl(models::NoteAttachment attachment) override;

  // ---- projects, members and invitations ----
  platform::Stream<TableRows<models::Project>> watchProjects() override;
  platform::Stream<TableRows<models::ProjectMember>> watchMembers() override;
  QCoro::Task<void> saveProject(models::Project project) override;
  QCoro::Task<void> deleteProject(QString projectId) override;
  QCoro::Task<void> saveBoardColumns(QString projectId,
                                     std::vector<models::BoardColumn> columns) override;
  // The project id comes first and the user id second. Both are QString, so swapped arguments
  // compile without a warning; the same holds for removeMember.
  QCoro::Task<void> setMemberRole(QString projectId, QString userId,
                                  models::ProjectRole role) override;
  QCoro::Task<void> removeMember(QString projectId, QString userId) override;
  QCoro::Task<QString> inviteByPhone(QString projectId, QString phone,
                                     models::ProjectRole role) override;
  // Has no job below, unlike inviteByPhone and joinByCode. Should it come to touch the engine
  // after its request, it needs one by the rule stated there.
  QCoro::Task<QString> createInviteCode(QString projectId, models::ProjectRole role) override;
  QCoro::Task<QString> joinByCode(QString code) override;
  platform::Stream<TableRows<models::ProjectInvite>> watchInvites() override;
  QCoro::Task<std::optional<QString>> answerInvite(QString inviteId, bool accept) override;

  // ---- project chat ----
  platform::Stream<TableRows<models::ChatMessage>> watchChatMessages() override;
  platform::Stream<TableRows<models::ChatAttachment>> watchChatAttachments() override;
  QCoro::Task<void> sendChatMessage(QString projectId, QString text,
                                    std::vector<models::OutgoingFile> files) override;
  QCoro::Task<void> editChatMessage(QString messageId, QString text) override;
  QCoro::Task<void> deleteChatMessage(QString messageId) override;
  // Only a flag is returned, not the messages; the rows themselves are read through
  // watchChatMessages().
  QCoro::Task<bool> loadOlderChatMessages(QString projectId) override;
  QCoro::Task<QUrl> chatAttachmentUrl(models::ChatAttachment attachment) override;

  // ---- calendars, events and outside accounts ----
  platform::Stream<TableRows<models::CalendarInfo>> watchCalendars() override;
  QCoro::Task<void> saveCalendar(models::CalendarInfo calendar) override;
  QCoro::Task<void> deleteCalendar(QString calendarId) override;
  platform::Stream<TableRows<models::CalendarEvent>> watchEvents() override;
  std::optional<models::CalendarEvent> storedEvent(const QString& eventId) const override;
  QCoro::Task<void> saveEvent(models::CalendarEvent event) override;
  // Takes the whole event, where deleteTask and deleteNote take an id. soft has no default here,
  // so each call through this class has to choose.
  QCoro::Task<void> deleteEvent(models::CalendarEvent event, bool soft) override;
  platform::Stream<TableRows<models::CalendarAccount>> watchAccounts() override;
  QCoro::Task<void> connectCalDav(models::CalendarProvider provider,
                                  std::optional<QString> serverUrl, QString username,
                                  QString password, bool twoWay, int syncIntervalMinutes,
                                  std::optional<QString> timeZone) override;
  // The order differs from connectCalDav: the address is the last argument and required, whereas
  // there it is second and optional. name and url are both QString, so mixing them up compiles.
  QCoro::Task<void> connectIcs(QString name, int syncIntervalMinutes,
                               std::optional<QString> timeZone, QString url) override;
  QCoro::Task<bool> googleOAuthAvailable() override;
  QCoro::Task<QUrl> googleConnectUrl(int syncIntervalMinutes, std::optional<QString> timeZone,
                                     bool twoWay) override;
  QCoro::Task<void> updateAccount(models::CalendarAccount account) override;
  QCoro::Task<void> updateAccountPassword(QString accountId, QString password) override;
  QCoro::Task<void> deleteAccount(QString accountId) override;
  // Without an id the request names no account. Default arguments follow the static type of the
  // call, so a call through AppRepository uses the default declared there and not this one; keep
  // the two equal.
  QCoro::Task<void> syncNow(std::optional<QString> accountId = std::nullopt) override;

  // ---- settings and pictures ----
  platform::Stream<RemoteSettings> watchSettings() override;
  // The same type as Json in api_client.h. It keeps keys in the order they were inserted.
  QCoro::Task<void> patchSettings(nlohmann::ordered_json changes) override;
  QCoro::Task<void> putSettingImage(QString slot, QString version, QByteArray bytes) override;
  QCoro::Task<std::optional<SettingImage>> getSettingImage(QString slot) override;

  // ---- other services ----
  QCoro::Task<models::VoiceDraft> parseVoice(QString text, models::VoiceKind prefer,
                                             std::optional<QString> timeZone) override;
  // Latitude comes first. Swapped arguments can go unnoticed, as both are doubles and often both
  // in range: (10, 20) and (20, 10) are two valid places.
  QCoro::Task<std::optional<QString>> placeAt(double latitude, double longitude) override;
  QCoro::Task<std::vector<models::PlaceSuggestion>> suggestPlaces(QString query) override;
  QCoro::Task<QUrl> exportUrl() override;
  QCoro::Task<models::AliceStatus> getAliceStatus() override;
  QCoro::Task<void> unlinkAlice() override;

 private:
  // The bodies of the operations that touch the engine after a wait: jobs of
  // the engine, so that none goes on once the engine is gone.
  platform::Work<void> saveCalendarJob(models::CalendarInfo calendar);
  // A job repeats the parameters of the public method it is named after, so a change to one
  // signature has to be made in both. Parameters are held by value, since they must last across
  // the waits.
  platform::Work<void> deleteCalendarJob(QString calendarId);
  platform::Work<void> connectCalDavJob(models::CalendarProvider provider,
                                        std::optional<QString> serverUrl, QString username,
                                        QString password, bool twoWay, int syncIntervalMinutes,
                                        std::optional<QString> timeZone);
  platform::Work<void> connectIcsJob(QString name, int syncIntervalMinutes,
                                     std::optional<QString> timeZone, QString url);
  platform::Work<void> updateAccountJob(models::CalendarAccount account);
  platform::Work<void> updateAccountPasswordJob(QString accountId, QString password);
  platform::Work<void> deleteAccountJob(QString accountId);
  platform::Work<void> saveProjectJob(models::Project project);
  platform::Work<void> deleteProjectJob(QString projectId);
  platform::Work<void> saveBoardColumnsJob(QString projectId,
                                           std::vector<models::BoardColumn> columns);
  platform::Work<void> setMemberRoleJob(QString projectId, QString userId,
                                        models::ProjectRole role);
  platform::Work<void> removeMemberJob(QString projectId, QString userId);
  // The result type is that of the public method's task: QString here and in joinByCodeJob, an
  // optional one in answerInviteJob.
  platform::Work<QString> inviteByPhoneJob(QString projectId, QString phone,
                                           models::ProjectRole role);
  platform::Work<QString> joinByCodeJob(QString code);
  platform::Work<std::optional<QString>> answerInviteJob(QString inviteId, bool accept);
  // No default here, as syncNow always passes its own argument on. It posts the request first and
  // refreshes the engine after the answer.
  platform::Work<void> syncNowJob(std::optional<QString> accountId);
  platform::Work<models::NoteAttachment> addAttachmentJob(QString noteId, QString fileName,
                                                          QByteArray bytes,
                                                          std::optional<QString> mimeType);
  platform::Work<void> deleteAttachmentJob(models::NoteAttachment attachment);
  platform::Work<void> patchSettingsJob(nlohmann::ordered_json changes);
  platform::Work<void> updateDisplayNameJob(QString displayName);
  platform::Work<void> updateNicknameJob(std::optional<QString> nickname);
  platform::Work<void> sendChatMessageJob(QString projectId, QString text,
                                          std::vector<models::OutgoingFile> files);
  platform::Work<void> editChatMessageJob(QString messageId, QString text);
  platform::Work<void> deleteChatMessageJob(QString messageId);
  platform::Work<bool> loadOlderChatMessagesJob(QString projectId);
  platform::Work<void> deleteTaskForeverJob(QString taskId);
  // Takes nothing, so all it works with after a wait is reached through the repository's members;
  // that is why it must not outlive the engine.
  platform::Work<Rows<models::Task>> fetchDeletedTasksJob();
  platform::Work<void> addTaskAttachmentJob(QString taskId, QString fileName, QByteArray bytes,
                                            std::optional<QString> mimeType);
  platform::Work<void> deleteTaskAttachmentJob(models::TaskAttachment attachment);

  // Declared before engine_, so it is bound first. The engine's callback reaches this reference
  // through syncNow(), so keep the order of the two members.
  ApiClient& client_;
  // The engine holds all the state the jobs touch and goes with the
  // repository.
  SyncEngine engine_;
};

}  // namespace data
