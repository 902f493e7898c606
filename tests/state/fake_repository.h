#pragma once
// A repository for the shared-state tests: tables are value streams the test
// fills; the settings calls keep a server copy, answer after a latency in
// virtual time and publish the server's whole map on watchSettings before
// the call returns, as the server repository does.

#include "data/app_repository.h"
#include "platform/clock.h"

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <utility>
#include <vector>

namespace state::testing {

class FakeRepository final : public data::AppRepository {
 public:
  FakeRepository(QString userId, platform::TimerFactory& timers);
  ~FakeRepository() override;

  template <typename T>
  using Table = platform::ValueStreamController<data::TableRows<T>>;
  // The row of that id as the table stands.
  template <typename T>
  static std::optional<T> stored(const Table<T>& table, const QString& id) {
    if (const auto& rows = table.value()) {
      for (const auto& row : *rows) {
        if (row->id == id) return *row;
      }
    }
    return std::nullopt;
  }

  Table<models::Profile> profiles;
  Table<models::Project> projects;
  Table<models::ProjectMember> members;
  Table<models::Task> tasks;
  Table<models::TaskAttachment> taskAttachments;
  Table<models::Note> notes;
  Table<models::NoteAttachment> noteAttachments;
  Table<models::CalendarInfo> calendars;
  Table<models::CalendarAccount> accounts;
  Table<models::CalendarEvent> events;
  Table<models::ChatMessage> chatMessages;
  Table<models::ChatAttachment> chatAttachments;
  Table<models::ProjectInvite> invites;
  platform::ValueStreamController<data::SyncStatus> syncStatus{data::SyncStatus{}};
  platform::EventStreamController<data::SyncError> syncErrors;
  platform::ValueStreamController<data::RemoteSettings> settings;

  // The settings requests, in order, and how they end.
  std::vector<nlohmann::ordered_json> patches;
  qint64 patchLatencyMs = 200;
  // The task saves, in order; each ends after taskLatencyMs of virtual time.
  std::vector<models::Task> savedTasks;
  qint64 taskLatencyMs = 300;
  bool failPatches = false;
  int disposeCount = 0;
  models::AliceStatus aliceStatus;
  // When set, the status request fails with it.
  std::optional<QString> aliceFailure;
  // Unlinking the assistant: each call takes 50 ms, then fails with
  // unlinkFailure when set.
  int unlinkCount = 0;
  std::optional<QString> unlinkFailure;
  // Spoken commands: each request (text, kind, time zone) in order; after
  // voiceLatencyMs the answer is voiceDraft, or a failure with voiceFailure.
  struct VoiceRequest {
    QString text;
    models::VoiceKind prefer;
    std::optional<QString> timeZone;
  };
  std::vector<VoiceRequest> voiceRequests;
  models::VoiceDraft voiceDraft;
  std::optional<QString> voiceFailure;
  qint64 voiceLatencyMs = 100;
  // The server's background pictures by slot, the uploads (slot, version) and
  // downloads (slot) asked for; offline, both fail as a lost connection.
  std::map<QString, data::SettingImage> serverImages;
  std::vector<std::pair<QString, QString>> imageUploads;
  std::vector<QString> imageDownloads;
  bool imagesOffline = false;
  // Place lookups: every query in order; each answers after its latency in
  // virtual time (the next entry of placeLatenciesMs, else placeLatencyMs).
  std::vector<QString> placeQueries;
  std::vector<std::pair<double, double>> reverseQueries;
  std::vector<models::PlaceSuggestion> placeAnswer;
  std::optional<QString> reverseAnswer;
  bool failPlaces = false;
  qint64 placeLatencyMs = 100;
  std::vector<qint64> placeLatenciesMs;

  // The nickname calls: each availability question and save, in order; a
  // taken nickname is not available, and saving it fails as the server
  // refuses it. Each call takes nicknameLatencyMs.
  std::vector<QString> nicknameQuestions;
  std::vector<std::optional<QString>> savedNicknames;
  std::set<QString> takenNicknames;
  qint64 nicknameLatencyMs = 100;
  bool nicknamesOffline = false;

  // The account calls: names sent, local data forgotten (failing with
  // forgetFailure when set; onForget runs first), the export's address.
  std::vector<QString> displayNames;
  int forgetCount = 0;
  std::optional<QString> forgetFailure;
  std::function<void()> onForget;
  QUrl exportAddress;
  int exportCount = 0;

  // Answers attachmentUrl when set, in place of the answer below.
  std::function<QCoro::Task<QUrl>(models::NoteAttachment)> attachmentUrls;

  // Note attachment addresses: the ids asked for, in order; each call answers
  // after attachmentUrlLatencyMs with attachmentUrlAnswer (by default
  // "https://files.test/<id>"), or fails with attachmentUrlError when set.
  std::vector<QString> attachmentUrlCalls;
  std::optional<QUrl> attachmentUrlAnswer;
  std::exception_ptr attachmentUrlError;
  qint64 attachmentUrlLatencyMs = 50;

  // Invitations: each answer (invite id, accept) in order; the answered
  // invitation leaves `invites` before the call returns, and the answer is
  // inviteProjects[id] (nothing when absent). Fails with answerFailure when
  // set, keeping the invitation. Codes sent to joinByCode, in order; the
  // answer is joinedProject, or a failure with joinFailure when set.
  std::vector<std::pair<QString, bool>> inviteAnswers;
  std::map<QString, QString> inviteProjects;
  std::optional<QString> answerFailure;
  std::vector<QString> joinedCodes;
  QString joinedProject = QStringLiteral("joined");
  std::optional<QString> joinFailure;

  // Publishes the server's copy as a sync would.
  void publishSettings(std::optional<nlohmann::ordered_json> data);

  // ---- AppRepository ----
  platform::Stream<data::SyncStatus> watchSyncStatus() override { return syncStatus.stream(); }
  platform::Stream<data::SyncError> watchSyncErrors() override { return syncErrors.stream(); }
  QCoro::Task<void> refreshNow() override;
  QCoro::Task<void> forgetLocalData() override;
  void dispose() override;
  QString userId() const override { return userId_; }

  platform::Stream<data::TableRows<models::Profile>> watchProfiles() override {
    return profiles.stream();
  }
  QCoro::Task<void> updateDisplayName(QString) override;
  QCoro::Task<void> updateNickname(std::optional<QString>) override;
  QCoro::Task<bool> isNicknameAvailable(QString) override;

  platform::Stream<data::TableRows<models::Task>> watchTasks() override { return tasks.stream(); }
  QCoro::Task<void> saveTask(models::Task) override;
  std::optional<models::Task> storedTask(const QString& taskId) const override;
  void checkTaskSave(const models::Task& task) const override;
  QCoro::Task<void> deleteTask(QString) override;
  QCoro::Task<void> restoreTask(QString) override;
  QCoro::Task<void> deleteTaskForever(QString) override;
  QCoro::Task<data::Rows<models::Task>> fetchDeletedTasks() override;
  platform::Stream<data::TableRows<models::TaskAttachment>> watchTaskAttachments() override {
    return taskAttachments.stream();
  }
  QCoro::Task<void> addTaskAttachment(QString, QString, QByteArray,
                                      std::optional<QString>) override;
  QCoro::Task<void> deleteTaskAttachment(models::TaskAttachment) override;
  QCoro::Task<QUrl> taskAttachmentUrl(models::TaskAttachment) override;

  platform::Stream<data::TableRows<models::Note>> watchNotes() override { return notes.stream(); }
  std::optional<models::Note> storedNote(const QString& noteId) const override {
    return stored(notes, noteId);
  }
  QCoro::Task<void> saveNote(models::Note) override;
  QCoro::Task<void> deleteNote(QString) override;
  platform::Stream<data::TableRows<models::NoteAttachment>> watchAttachments() override {
    return noteAttachments.stream();
  }
  QCoro::Task<models::NoteAttachment> addAttachment(QString, QString, QByteArray,
                                                    std::optional<QString>) override;
  QCoro::Task<void> deleteAttachment(models::NoteAttachment) override;
  QCoro::Task<QUrl> attachmentUrl(models::NoteAttachment) override;

  platform::Stream<data::TableRows<models::Project>> watchProjects() override {
    return projects.stream();
  }
  platform::Stream<data::TableRows<models::ProjectMember>> watchMembers() override {
    return members.stream();
  }
  QCoro::Task<void> saveProject(models::Project) override;
  QCoro::Task<void> deleteProject(QString) override;
  QCoro::Task<void> saveBoardColumns(QString, std::vector<models::BoardColumn>) override;
  QCoro::Task<void> setMemberRole(QString, QString, models::ProjectRole) override;
  QCoro::Task<void> removeMember(QString, QString) override;
  QCoro::Task<QString> inviteByPhone(QString, QString, models::ProjectRole) override;
  QCoro::Task<QString> createInviteCode(QString, models::ProjectRole) override;
  QCoro::Task<QString> joinByCode(QString) override;
  platform::Stream<data::TableRows<models::ProjectInvite>> watchInvites() override {
    return invites.stream();
  }
  QCoro::Task<std::optional<QString>> answerInvite(QString, bool) override;

  platform::Stream<data::TableRows<models::ChatMessage>> watchChatMessages() override {
    return chatMessages.stream();
  }
  platform::Stream<data::TableRows<models::ChatAttachment>> watchChatAttachments() override {
    return chatAttachments.stream();
  }
  QCoro::Task<void> sendChatMessage(QString, QString, std::vector<models::OutgoingFile>) override;
  QCoro::Task<void> editChatMessage(QString, QString) override;
  QCoro::Task<void> deleteChatMessage(QString) override;
  QCoro::Task<bool> loadOlderChatMessages(QString) override;
  QCoro::Task<QUrl> chatAttachmentUrl(models::ChatAttachment) override;

  platform::Stream<data::TableRows<models::CalendarInfo>> watchCalendars() override {
    return calendars.stream();
  }
  QCoro::Task<void> saveCalendar(models::CalendarInfo) override;
  QCoro::Task<void> deleteCalendar(QString) override;
  platform::Stream<data::TableRows<models::CalendarEvent>> watchEvents() override {
    return events.stream();
  }
  std::optional<models::CalendarEvent> storedEvent(const QString& eventId) const override {
    return stored(events, eventId);
  }
  QCoro::Task<void> saveEvent(models::CalendarEvent) override;
  QCoro::Task<void> deleteEvent(models::CalendarEvent, bool) override;
  platform::Stream<data::TableRows<models::CalendarAccount>> watchAccounts() override {
    return accounts.stream();
  }
  QCoro::Task<void> connectCalDav(models::CalendarProvider, std::optional<QString>, QString,
                                  QString, bool, int, std::optional<QString>) override;
  QCoro::Task<void> connectIcs(QString, int, std::optional<QString>, QString) override;
  QCoro::Task<bool> googleOAuthAvailable() override;
  QCoro::Task<QUrl> googleConnectUrl(int, std::optional<QString>, bool) override;
  QCoro::Task<void> updateAccount(models::CalendarAccount) override;
  QCoro::Task<void> updateAccountPassword(QString, QString) override;
  QCoro::Task<void> deleteAccount(QString) override;
  QCoro::Task<void> syncNow(std::optional<QString>) override;

  platform::Stream<data::RemoteSettings> watchSettings() override { return settings.stream(); }
  QCoro::Task<void> patchSettings(nlohmann::ordered_json changes) override;
  QCoro::Task<void> putSettingImage(QString, QString, QByteArray) override;
  QCoro::Task<std::optional<data::SettingImage>> getSettingImage(QString) override;

  QCoro::Task<models::VoiceDraft> parseVoice(QString, models::VoiceKind,
                                             std::optional<QString>) override;
  QCoro::Task<std::optional<QString>> placeAt(double, double) override;
  QCoro::Task<std::vector<models::PlaceSuggestion>> suggestPlaces(QString) override;
  QCoro::Task<QUrl> exportUrl() override;
  QCoro::Task<models::AliceStatus> getAliceStatus() override;
  QCoro::Task<void> unlinkAlice() override;

 private:
  qint64 nextPlaceLatency();
  QString userId_;
  platform::TimerFactory* timers_;
  std::shared_ptr<char> life_ = std::make_shared<char>();
};

}  // namespace state::testing
