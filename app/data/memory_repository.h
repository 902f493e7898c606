#pragma once
// The repository of demo mode: every table in memory, seeded at construction
// with data dated relative to today, and nothing read from or written to disk
// or the network. The rules the server applies (subtasks before their parent,
// confirmation by the author, subtasks in their parent's project, the chat
// notice of an assignment, subtree archive and restore, attachment limits,
// mentions) are applied here on the device. The demo user is "demo-user".
// Table streams yield the current rows, then every change, on later turns of
// the event loop. dispose() does nothing: the one instance of a run keeps its
// data across a sign-out.

#include "data/app_repository.h"
#include "data/memory_repository_table.h"
#include "models/file_limits.h"

#include "platform/clock.h"

#include <QHash>
#include <QSet>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>

namespace data {

class MemoryRepository final : public AppRepository {
 public:
  // Limits of a single attached file and of files per task.
  static constexpr qsizetype maxFileBytes = models::kMaxFileBytes;
  static constexpr int maxTaskAttachments = 20;

  // `clock` gives "now" (taken as local time) and today's date for the seed;
  // by default the system clock.
  explicit MemoryRepository(std::shared_ptr<const platform::Clock> clock = nullptr);
  ~MemoryRepository() override;

  // ---- synchronisation and life ----
  platform::Stream<SyncStatus> watchSyncStatus() override;
  platform::Stream<SyncError> watchSyncErrors() override;
  QCoro::Task<void> refreshNow() override;
  QCoro::Task<void> forgetLocalData() override;
  void dispose() override;
  QString userId() const override;

  // ---- profiles ----
  platform::Stream<TableRows<models::Profile>> watchProfiles() override;
  QCoro::Task<void> updateDisplayName(QString displayName) override;
  // The demo user's number, as the sign-in gave it ("+" and digits).
  void setOwnPhone(const QString& phone);
  QCoro::Task<void> updateNickname(std::optional<QString> nickname) override;
  QCoro::Task<bool> isNicknameAvailable(QString nickname) override;

  // ---- tasks ----
  platform::Stream<TableRows<models::Task>> watchTasks() override;
  QCoro::Task<void> saveTask(models::Task task) override;
  std::optional<models::Task> storedTask(const QString& taskId) const override;
  void checkTaskSave(const models::Task& task) const override;
  QCoro::Task<void> deleteTask(QString taskId) override;
  QCoro::Task<void> restoreTask(QString taskId) override;
  QCoro::Task<void> deleteTaskForever(QString taskId) override;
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
  QCoro::Task<void> setMemberRole(QString projectId, QString userId,
                                  models::ProjectRole role) override;
  QCoro::Task<void> removeMember(QString projectId, QString userId) override;
  QCoro::Task<QString> inviteByPhone(QString projectId, QString phone,
                                     models::ProjectRole role) override;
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
  QCoro::Task<bool> loadOlderChatMessages(QString projectId) override;
  QCoro::Task<QUrl> chatAttachmentUrl(models::ChatAttachment attachment) override;

  // ---- calendars, events and outside accounts ----
  platform::Stream<TableRows<models::CalendarInfo>> watchCalendars() override;
  QCoro::Task<void> saveCalendar(models::CalendarInfo calendar) override;
  QCoro::Task<void> deleteCalendar(QString calendarId) override;
  platform::Stream<TableRows<models::CalendarEvent>> watchEvents() override;
  std::optional<models::CalendarEvent> storedEvent(const QString& eventId) const override;
  QCoro::Task<void> saveEvent(models::CalendarEvent event) override;
  QCoro::Task<void> deleteEvent(models::CalendarEvent event, bool soft) override;
  platform::Stream<TableRows<models::CalendarAccount>> watchAccounts() override;
  QCoro::Task<void> connectCalDav(models::CalendarProvider provider,
                                  std::optional<QString> serverUrl, QString username,
                                  QString password, bool twoWay, int syncIntervalMinutes,
                                  std::optional<QString> timeZone) override;
  QCoro::Task<void> connectIcs(QString name, int syncIntervalMinutes,
                               std::optional<QString> timeZone, QString url) override;
  QCoro::Task<bool> googleOAuthAvailable() override;
  QCoro::Task<QUrl> googleConnectUrl(int syncIntervalMinutes, std::optional<QString> timeZone,
                                     bool twoWay) override;
  QCoro::Task<void> updateAccount(models::CalendarAccount account) override;
  QCoro::Task<void> updateAccountPassword(QString accountId, QString password) override;
  QCoro::Task<void> deleteAccount(QString accountId) override;
  QCoro::Task<void> syncNow(std::optional<QString> accountId = std::nullopt) override;

  // ---- settings and pictures ----
  platform::Stream<RemoteSettings> watchSettings() override;
  QCoro::Task<void> patchSettings(nlohmann::ordered_json changes) override;
  QCoro::Task<void> putSettingImage(QString slot, QString version, QByteArray bytes) override;
  QCoro::Task<std::optional<SettingImage>> getSettingImage(QString slot) override;

  // ---- other services ----
  QCoro::Task<models::VoiceDraft> parseVoice(QString text, models::VoiceKind prefer,
                                             std::optional<QString> timeZone) override;
  QCoro::Task<std::optional<QString>> placeAt(double latitude, double longitude) override;
  QCoro::Task<std::vector<models::PlaceSuggestion>> suggestPlaces(QString query) override;
  QCoro::Task<QUrl> exportUrl() override;
  QCoro::Task<models::AliceStatus> getAliceStatus() override;
  QCoro::Task<void> unlinkAlice() override;

  // The fixed addresses the demo's place search knows, in search order.
  static const std::vector<models::PlaceSuggestion>& demoPlaces();

 private:
  QDateTime now() const;
  QString newId() const;
  // The profile ids among the project's members whose nickname is mentioned.
  QStringList mentionsIn(const QString& projectId, const QString& text) const;
  void postAssignmentNotice(const models::Task& task);
  QUrl dataUrl(const QString& attachmentId, const std::optional<QString>& mimeType) const;
  const models::Profile& ownProfile() const;

  std::shared_ptr<const platform::Clock> clock_;
  std::unique_ptr<QObject> guard_;  // queued one-off streams die with the repository

  detail::Table<models::Profile> profiles_;
  detail::Table<models::Task> tasks_;  // live tasks only
  detail::Table<models::Note> notes_;
  detail::Table<models::NoteAttachment> noteAttachments_;
  detail::Table<models::TaskAttachment> taskAttachments_;
  detail::Broadcast<RemoteSettings> settingsBroadcast_;
  std::optional<nlohmann::ordered_json> settings_;  // absent until the first patch
  std::map<QString, SettingImage> settingImages_;
  QHash<QString, QByteArray> attachmentBytes_;  // task, note and chat files by attachment id
  detail::Table<models::Project> projects_;
  detail::Table<models::ProjectMember> members_;  // one membership per project and user
  detail::Table<models::CalendarInfo> calendars_;
  detail::Table<models::CalendarEvent> events_;
  detail::Table<models::CalendarAccount> accounts_;
  detail::Table<models::ChatMessage> chatMessages_;
  detail::Table<models::ChatAttachment> chatAttachments_;
  Rows<models::Task> archive_;  // deleted tasks, each with its deletion time; no stream
};

}  // namespace data
