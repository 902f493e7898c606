#pragma once
// The one data interface of the signed-in user. Every screen and shared
// provider reaches shared data through it; the server implementation and the
// in-memory demo implementation provide every operation.
//
// Each operation has a mode:
// - local: answered from the in-memory tables; works offline. A table stream
//   first yields the current rows (once the table has been loaded), then
//   every change.
// - queued: applied to the local table at once and queued in the outbox;
//   works offline; when the server is reachable the call waits up to 8
//   seconds for the change to be sent and fails only if the server rejects
//   it meanwhile (a later rejection arrives on watchSyncErrors).
// - online: direct requests; without a connection the call fails at once with
//   NetworkException, otherwise with AppException carrying the server's
//   message and status.
// Every task reports failure with AppException or NetworkException only.
//
// Order of use: operations may be called right after creation (queued ones
// and every sync wait until local data is restored); at sign-out
// forgetLocalData() runs before the login is cleared; after dispose() no
// operation may be called and every stream is closed.

#include "data/app_exception.h"
#include "data/remote_settings.h"
#include "data/sync_status.h"
#include "models/calendar.h"
#include "models/chat.h"
#include "models/note.h"
#include "models/profile.h"
#include "models/project.h"
#include "models/task.h"
#include "models/voice.h"
#include "platform/stream.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>
#include <nlohmann/json.hpp>

#include <array>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace data {

// A table's rows, shared between lists, maps by id and views.
template <typename T>
using Rows = std::vector<std::shared_ptr<const T>>;

// A background picture kept on the server: its version and bytes.
struct SettingImage {
  QString version;
  QByteArray bytes;
};

enum class Mode { local, queued, online };

// Every operation of the interface with its mode, for implementations and
// their tests to walk.
struct OperationMode {
  std::string_view name;
  Mode mode;
};

class AppRepository {
 public:
  virtual ~AppRepository() = default;

  // ---- synchronisation and life ----
  virtual platform::Stream<SyncStatus> watchSyncStatus() = 0;  // local; current first
  // local; what a pass has to tell the user, no replay: "Изменение не
  // сохранено: {error}" per rejected queued change, "Вас удалили из проекта
  // «{name}»" when someone else took the user out of a project
  virtual platform::Stream<QString> watchSyncErrors() = 0;
  // A sync pass (pull, then the outbox); failures are absorbed, never throws.
  virtual QCoro::Task<void> refreshNow() = 0;
  // local: stops snapshot writing, empties the outbox, deletes both files.
  virtual QCoro::Task<void> forgetLocalData() = 0;
  // local: saves a pending snapshot, stops timers and listeners, closes streams.
  virtual void dispose() = 0;
  virtual QString userId() const = 0;  // local

  // ---- profiles ----
  virtual platform::Stream<Rows<models::Profile>> watchProfiles() = 0;            // local
  virtual QCoro::Task<void> updateDisplayName(QString displayName) = 0;           // online
  virtual QCoro::Task<void> updateNickname(std::optional<QString> nickname) = 0;  // online
  virtual QCoro::Task<bool> isNicknameAvailable(QString nickname) = 0;            // online

  // ---- tasks ----
  virtual platform::Stream<Rows<models::Task>> watchTasks() = 0;  // local
  virtual QCoro::Task<void> saveTask(models::Task task) = 0;      // queued
  // queued: moves the task to the archive (sets its deletion time)
  virtual QCoro::Task<void> deleteTask(QString taskId) = 0;
  virtual QCoro::Task<void> restoreTask(QString taskId) = 0;                          // queued
  virtual QCoro::Task<void> deleteTaskForever(QString taskId) = 0;                    // online
  virtual QCoro::Task<Rows<models::Task>> fetchDeletedTasks() = 0;                    // online
  virtual platform::Stream<Rows<models::TaskAttachment>> watchTaskAttachments() = 0;  // local
  virtual QCoro::Task<void> addTaskAttachment(QString taskId, QString fileName, QByteArray bytes,
                                              std::optional<QString> mimeType) = 0;       // online
  virtual QCoro::Task<void> deleteTaskAttachment(models::TaskAttachment attachment) = 0;  // online
  // online: a short-lived download address
  virtual QCoro::Task<QUrl> taskAttachmentUrl(models::TaskAttachment attachment) = 0;

  // ---- notes ----
  virtual platform::Stream<Rows<models::Note>> watchNotes() = 0;                  // local
  virtual QCoro::Task<void> saveNote(models::Note note) = 0;                      // queued
  virtual QCoro::Task<void> deleteNote(QString noteId) = 0;                       // queued
  virtual platform::Stream<Rows<models::NoteAttachment>> watchAttachments() = 0;  // local
  virtual QCoro::Task<models::NoteAttachment> addAttachment(
      QString noteId, QString fileName, QByteArray bytes,
      std::optional<QString> mimeType) = 0;                                           // online
  virtual QCoro::Task<void> deleteAttachment(models::NoteAttachment attachment) = 0;  // online
  virtual QCoro::Task<QUrl> attachmentUrl(models::NoteAttachment attachment) = 0;     // online

  // ---- projects, members and invitations ----
  virtual platform::Stream<Rows<models::Project>> watchProjects() = 0;       // local
  virtual platform::Stream<Rows<models::ProjectMember>> watchMembers() = 0;  // local, all projects
  virtual QCoro::Task<void> saveProject(models::Project project) = 0;        // online
  virtual QCoro::Task<void> deleteProject(QString projectId) = 0;            // online
  virtual QCoro::Task<void> saveBoardColumns(
      QString projectId,
      std::vector<models::BoardColumn> columns) = 0;  // online
  virtual QCoro::Task<void> setMemberRole(QString projectId, QString userId,
                                          models::ProjectRole role) = 0;          // online
  virtual QCoro::Task<void> removeMember(QString projectId, QString userId) = 0;  // online
  // online: the server's result text ("member", "invited", ...)
  virtual QCoro::Task<QString> inviteByPhone(QString projectId, QString phone,
                                             models::ProjectRole role) = 0;
  virtual QCoro::Task<QString> createInviteCode(QString projectId,
                                                models::ProjectRole role) = 0;  // online
  // online: the joined project's id
  virtual QCoro::Task<QString> joinByCode(QString code) = 0;
  virtual platform::Stream<Rows<models::ProjectInvite>> watchInvites() = 0;  // local
  // online: the project's id, or nothing
  virtual QCoro::Task<std::optional<QString>> answerInvite(QString inviteId, bool accept) = 0;

  // ---- project chat ----
  virtual platform::Stream<Rows<models::ChatMessage>> watchChatMessages() = 0;        // local
  virtual platform::Stream<Rows<models::ChatAttachment>> watchChatAttachments() = 0;  // local
  virtual QCoro::Task<void> sendChatMessage(QString projectId, QString text,
                                            std::vector<models::OutgoingFile> files) = 0;  // online
  virtual QCoro::Task<void> editChatMessage(QString messageId, QString text) = 0;          // online
  virtual QCoro::Task<void> deleteChatMessage(QString messageId) = 0;                      // online
  // online: whether still older messages exist
  virtual QCoro::Task<bool> loadOlderChatMessages(QString projectId) = 0;
  virtual QCoro::Task<QUrl> chatAttachmentUrl(models::ChatAttachment attachment) = 0;  // online

  // ---- calendars, events and outside accounts ----
  virtual platform::Stream<Rows<models::CalendarInfo>> watchCalendars() = 0;  // local
  virtual QCoro::Task<void> saveCalendar(models::CalendarInfo calendar) = 0;  // online
  virtual QCoro::Task<void> deleteCalendar(QString calendarId) = 0;           // online
  virtual platform::Stream<Rows<models::CalendarEvent>> watchEvents() = 0;    // local
  virtual QCoro::Task<void> saveEvent(models::CalendarEvent event) = 0;       // queued
  // queued: soft sets the deletion time, otherwise the event is deleted
  virtual QCoro::Task<void> deleteEvent(models::CalendarEvent event, bool soft) = 0;
  virtual platform::Stream<Rows<models::CalendarAccount>> watchAccounts() = 0;  // local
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

  // ---- settings and pictures ----
  // local: a new listener gets the last value first
  virtual platform::Stream<RemoteSettings> watchSettings() = 0;
  // online: keys to values, a null value removes the key
  virtual QCoro::Task<void> patchSettings(nlohmann::ordered_json changes) = 0;
  virtual QCoro::Task<void> putSettingImage(QString slot, QString version,
                                            QByteArray bytes) = 0;  // online
  // online: nothing when the server has no picture in the slot
  virtual QCoro::Task<std::optional<SettingImage>> getSettingImage(QString slot) = 0;

  // ---- other services ----
  virtual QCoro::Task<models::VoiceDraft> parseVoice(
      QString text, models::VoiceKind prefer,
      std::optional<QString> timeZone) = 0;  // online
  // online: the place label, or nothing
  virtual QCoro::Task<std::optional<QString>> placeAt(double latitude, double longitude) = 0;
  virtual QCoro::Task<std::vector<models::PlaceSuggestion>> suggestPlaces(
      QString query) = 0;                                         // online
  virtual QCoro::Task<QUrl> exportUrl() = 0;                      // online
  virtual QCoro::Task<models::AliceStatus> getAliceStatus() = 0;  // online
  virtual QCoro::Task<void> unlinkAlice() = 0;                    // online
};

inline constexpr std::array operationModes = {
    OperationMode{"watchSyncStatus", Mode::local},
    OperationMode{"watchSyncErrors", Mode::local},
    OperationMode{"refreshNow", Mode::online},
    OperationMode{"forgetLocalData", Mode::local},
    OperationMode{"dispose", Mode::local},
    OperationMode{"userId", Mode::local},
    OperationMode{"watchProfiles", Mode::local},
    OperationMode{"updateDisplayName", Mode::online},
    OperationMode{"updateNickname", Mode::online},
    OperationMode{"isNicknameAvailable", Mode::online},
    OperationMode{"watchTasks", Mode::local},
    OperationMode{"saveTask", Mode::queued},
    OperationMode{"deleteTask", Mode::queued},
    OperationMode{"restoreTask", Mode::queued},
    OperationMode{"deleteTaskForever", Mode::online},
    OperationMode{"fetchDeletedTasks", Mode::online},
    OperationMode{"watchTaskAttachments", Mode::local},
    OperationMode{"addTaskAttachment", Mode::online},
    OperationMode{"deleteTaskAttachment", Mode::online},
    OperationMode{"taskAttachmentUrl", Mode::online},
    OperationMode{"watchNotes", Mode::local},
    OperationMode{"saveNote", Mode::queued},
    OperationMode{"deleteNote", Mode::queued},
    OperationMode{"watchAttachments", Mode::local},
    OperationMode{"addAttachment", Mode::online},
    OperationMode{"deleteAttachment", Mode::online},
    OperationMode{"attachmentUrl", Mode::online},
    OperationMode{"watchProjects", Mode::local},
    OperationMode{"watchMembers", Mode::local},
    OperationMode{"saveProject", Mode::online},
    OperationMode{"deleteProject", Mode::online},
    OperationMode{"saveBoardColumns", Mode::online},
    OperationMode{"setMemberRole", Mode::online},
    OperationMode{"removeMember", Mode::online},
    OperationMode{"inviteByPhone", Mode::online},
    OperationMode{"createInviteCode", Mode::online},
    OperationMode{"joinByCode", Mode::online},
    OperationMode{"watchInvites", Mode::local},
    OperationMode{"answerInvite", Mode::online},
    OperationMode{"watchChatMessages", Mode::local},
    OperationMode{"watchChatAttachments", Mode::local},
    OperationMode{"sendChatMessage", Mode::online},
    OperationMode{"editChatMessage", Mode::online},
    OperationMode{"deleteChatMessage", Mode::online},
    OperationMode{"loadOlderChatMessages", Mode::online},
    OperationMode{"chatAttachmentUrl", Mode::online},
    OperationMode{"watchCalendars", Mode::local},
    OperationMode{"saveCalendar", Mode::online},
    OperationMode{"deleteCalendar", Mode::online},
    OperationMode{"watchEvents", Mode::local},
    OperationMode{"saveEvent", Mode::queued},
    OperationMode{"deleteEvent", Mode::queued},
    OperationMode{"watchAccounts", Mode::local},
    OperationMode{"connectCalDav", Mode::online},
    OperationMode{"connectIcs", Mode::online},
    OperationMode{"googleOAuthAvailable", Mode::online},
    OperationMode{"googleConnectUrl", Mode::online},
    OperationMode{"updateAccount", Mode::online},
    OperationMode{"updateAccountPassword", Mode::online},
    OperationMode{"deleteAccount", Mode::online},
    OperationMode{"syncNow", Mode::online},
    OperationMode{"watchSettings", Mode::local},
    OperationMode{"patchSettings", Mode::online},
    OperationMode{"putSettingImage", Mode::online},
    OperationMode{"getSettingImage", Mode::online},
    OperationMode{"parseVoice", Mode::online},
    OperationMode{"placeAt", Mode::online},
    OperationMode{"suggestPlaces", Mode::online},
    OperationMode{"exportUrl", Mode::online},
    OperationMode{"getAliceStatus", Mode::online},
    OperationMode{"unlinkAlice", Mode::online},
};

}  // namespace data
