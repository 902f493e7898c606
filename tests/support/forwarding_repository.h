/*
 * Each member function makes one call of the same name on the object held in inner_ and gives back
 * what that call returns; no other state is kept here. Arguments taken by value are handed on,
 * mostly with std::move, while streams and tasks come back as the inner object made them. None of
 * the functions is a coroutine, so the inner call is entered at once, within the caller's own
 * call. An override in a derived class is seen only by callers that hold the derived object: when
 * the inner object calls its own methods, those calls stay inside it and pass the override by.
 */
#pragma once
// A repository that hands every call to another one: test repositories derive
// from it and override only the calls they record, script or refuse.

#include "data/app_repository.h"

#include <memory>
#include <utility>

namespace testing_support {

using data::RemoteSettings;
using data::Rows;
using data::SettingImage;
using data::SyncStatus;
using data::TableRows;

class ForwardingRepository : public data::AppRepository {
 public:
  // The pointer is dereferenced without a check in every method, so it must not be null. The
  // wrapper shares ownership, so a test may keep its own pointer to the same object and look at
  // its state directly.
  explicit ForwardingRepository(std::shared_ptr<data::AppRepository> inner)
      : inner_(std::move(inner)) {}

  // The subscriber deals with the inner object's stream itself. A derived class that wants to
  // script events has to return a stream of its own here, as there is no buffer in this class to
  // push into.
  platform::Stream<SyncStatus> watchSyncStatus() override { return inner_->watchSyncStatus(); }
  platform::Stream<data::SyncError> watchSyncErrors() override { return inner_->watchSyncErrors(); }
  // Without co_await or co_return this is a plain function that passes the inner task through: no
  // second coroutine frame arises, and an exception held by the task reaches the awaiting caller
  // unchanged.
  QCoro::Task<void> refreshNow() override { return inner_->refreshNow(); }
  QCoro::Task<void> forgetLocalData() override { return inner_->forgetLocalData(); }
  // Disposal goes through to the shared inner object, so whoever else holds it has a disposed
  // repository too. The pointer itself is kept, and later calls are still forwarded.
  void dispose() override { return inner_->dispose(); }
  // A const method may still call the inner object freely, as a const shared_ptr gives access to a
  // non-const target.
  QString userId() const override { return inner_->userId(); }
  platform::Stream<TableRows<models::Profile>> watchProfiles() override {
    return inner_->watchProfiles();
  }
  // Taken by value and moved on, the string belongs to the inner call and does not hang on a
  // caller's temporary that may be gone before the task ends.
  QCoro::Task<void> updateDisplayName(QString displayName) override {
    return inner_->updateDisplayName(std::move(displayName));
  }
  // The optional is passed whole: no value and an empty string stay two different arguments for
  // the inner call.
  QCoro::Task<void> updateNickname(std::optional<QString> nickname) override {
    return inner_->updateNickname(std::move(nickname));
  }
  QCoro::Task<bool> isNicknameAvailable(QString nickname) override {
    return inner_->isNicknameAvailable(std::move(nickname));
  }
  platform::Stream<TableRows<models::Task>> watchTasks() override { return inner_->watchTasks(); }
  // An override that refuses or delays a save leaves the inner object untouched, so storedTask and
  // watchTasks go on showing what was there before unless they are overridden as well.
  QCoro::Task<void> saveTask(models::Task task) override {
    return inner_->saveTask(std::move(task));
  }
  // Answers at once from the inner object, with no task to await; the reference is only lent for
  // the length of the call.
  std::optional<models::Task> storedTask(const QString& taskId) const override {
    return inner_->storedTask(taskId);
  }
  // There is no result to return, and an exception from the inner check leaves through here
  // unchanged. Overriding saveTask does not alter this check, nor the other way round.
  void checkTaskSave(const models::Task& task) const override { inner_->checkTaskSave(task); }
  QCoro::Task<void> deleteTask(QString taskId) override {
    return inner_->deleteTask(std::move(taskId));
  }
  QCoro::Task<void> restoreTask(QString taskId) override {
    return inner_->restoreTask(std::move(taskId));
  }
  QCoro::Task<void> deleteTaskForever(QString taskId) override {
    return inner_->deleteTaskForever(std::move(taskId));
  }
  QCoro::Task<Rows<models::Task>> fetchDeletedTasks() override {
    return inner_->fetchDeletedTasks();
  }
  platform::Stream<TableRows<models::TaskAttachment>> watchTaskAttachments() override {
    return inner_->watchTaskAttachments();
  }
  // Each argument is moved exactly once, so the order in which the compiler evaluates them does
  // not matter. An override that records a value must copy it before forwarding, since a
  // moved-from string or array no longer holds it reliably.
  QCoro::Task<void> addTaskAttachment(QString taskId, QString fileName, QByteArray bytes,
                                      std::optional<QString> mimeType) override {
    return inner_->addTaskAttachment(std::move(taskId), std::move(fileName), std::move(bytes),
                                     std::move(mimeType));
  }
  QCoro::Task<void> deleteTaskAttachment(models::TaskAttachment attachment) override {
    return inner_->deleteTaskAttachment(std::move(attachment));
  }
  QCoro::Task<QUrl> taskAttachmentUrl(models::TaskAttachment attachment) override {
    return inner_->taskAttachmentUrl(std::move(attachment));
  }
  platform::Stream<TableRows<models::Note>> watchNotes() override { return inner_->watchNotes(); }
  std::optional<models::Note> storedNote(const QString& noteId) const override {
    return inner_->storedNote(noteId);
  }
  QCoro::Task<void> saveNote(models::Note note) override {
    return inner_->saveNote(std::move(note));
  }
  QCoro::Task<void> deleteNote(QString noteId) override {
    return inner_->deleteNote(std::move(noteId));
  }
  platform::Stream<TableRows<models::NoteAttachment>> watchAttachments() override {
    return inner_->watchAttachments();
  }
  // Unlike addTaskAttachment, this task carries a result. An override that only wants to record
  // the call still has to pass the inner task's attachment on to its caller.
  QCoro::Task<models::NoteAttachment> addAttachment(QString noteId, QString fileName,
                                                    QByteArray bytes,
                                                    std::optional<QString> mimeType) override {
    return inner_->addAttachment(std::move(noteId), std::move(fileName), std::move(bytes),
                                 std::move(mimeType));
  }
  QCoro::Task<void> deleteAttachment(models::NoteAttachment attachment) override {
    return inner_->deleteAttachment(std::move(attachment));
  }
  QCoro::Task<QUrl> attachmentUrl(models::NoteAttachment attachment) override {
    return inner_->attachmentUrl(std::move(attachment));
  }
  platform::Stream<TableRows<models::Project>> watchProjects() override {
    return inner_->watchProjects();
  }
  platform::Stream<TableRows<models::ProjectMember>> watchMembers() override {
    return inner_->watchMembers();
  }
  QCoro::Task<void> saveProject(models::Project project) override {
    return inner_->saveProject(std::move(project));
  }
  QCoro::Task<void> deleteProject(QString projectId) override {
    return inner_->deleteProject(std::move(projectId));
  }
  QCoro::Task<void> saveBoardColumns(QString projectId,
                                     std::vector<models::BoardColumn> columns) override {
    return inner_->saveBoardColumns(std::move(projectId), std::move(columns));
  }
  // The project and the user are both plain strings, so swapping them would compile without a
  // word; the order must follow the base class.
  QCoro::Task<void> setMemberRole(QString projectId, QString userId,
                                  models::ProjectRole role) override {
    return inner_->setMemberRole(std::move(projectId), std::move(userId), role);
  }
  QCoro::Task<void> removeMember(QString projectId, QString userId) override {
    return inner_->removeMember(std::move(projectId), std::move(userId));
  }
  // The string result is handed back as it is, and a scripted override must supply one of its own
  // or fail the task.
  QCoro::Task<QString> inviteByPhone(QString projectId, QString phone,
                                     models::ProjectRole role) override {
    return inner_->inviteByPhone(std::move(projectId), std::move(phone), role);
  }
  QCoro::Task<QString> createInviteCode(QString projectId, models::ProjectRole role) override {
    return inner_->createInviteCode(std::move(projectId), role);
  }
  QCoro::Task<QString> joinByCode(QString code) override {
    return inner_->joinByCode(std::move(code));
  }
  platform::Stream<TableRows<models::ProjectInvite>> watchInvites() override {
    return inner_->watchInvites();
  }
  // Moving a bool is just a copy. The same holds for the other flags, numbers and doubles below,
  // so std::move costs and changes nothing there.
  QCoro::Task<std::optional<QString>> answerInvite(QString inviteId, bool accept) override {
    return inner_->answerInvite(std::move(inviteId), std::move(accept));
  }
  platform::Stream<TableRows<models::ChatMessage>> watchChatMessages() override {
    return inner_->watchChatMessages();
  }
  platform::Stream<TableRows<models::ChatAttachment>> watchChatAttachments() override {
    return inner_->watchChatAttachments();
  }
  // Moving the vector hands over its storage, so the files' contents are not copied on the way.
  QCoro::Task<void> sendChatMessage(QString projectId, QString text,
                                    std::vector<models::OutgoingFile> files) override {
    return inner_->sendChatMessage(std::move(projectId), std::move(text), std::move(files));
  }
  QCoro::Task<void> editChatMessage(QString messageId, QString text) override {
    return inner_->editChatMessage(std::move(messageId), std::move(text));
  }
  QCoro::Task<void> deleteChatMessage(QString messageId) override {
    return inner_->deleteChatMessage(std::move(messageId));
  }
  QCoro::Task<bool> loadOlderChatMessages(QString projectId) override {
    return inner_->loadOlderChatMessages(std::move(projectId));
  }
  QCoro::Task<QUrl> chatAttachmentUrl(models::ChatAttachment attachment) override {
    return inner_->chatAttachmentUrl(std::move(attachment));
  }
  platform::Stream<TableRows<models::CalendarInfo>> watchCalendars() override {
    return inner_->watchCalendars();
  }
  QCoro::Task<void> saveCalendar(models::CalendarInfo calendar) override {
    return inner_->saveCalendar(std::move(calendar));
  }
  QCoro::Task<void> deleteCalendar(QString calendarId) override {
    return inner_->deleteCalendar(std::move(calendarId));
  }
  platform::Stream<TableRows<models::CalendarEvent>> watchEvents() override {
    return inner_->watchEvents();
  }
  std::optional<models::CalendarEvent> storedEvent(const QString& eventId) const override {
    return inner_->storedEvent(eventId);
  }
  QCoro::Task<void> saveEvent(models::CalendarEvent event) override {
    return inner_->saveEvent(std::move(event));
  }
  // The flag goes through untouched, so an override that cares how an event is deleted has to look
  // at it before forwarding.
  QCoro::Task<void> deleteEvent(models::CalendarEvent event, bool soft) override {
    return inner_->deleteEvent(std::move(event), std::move(soft));
  }
  platform::Stream<TableRows<models::CalendarAccount>> watchAccounts() override {
    return inner_->watchAccounts();
  }
  // The order of the seven arguments matters more than the compiler can tell: username and
  // password are both strings, and twoWay and syncIntervalMinutes convert into each other
  // silently, so a swap of either pair would build and connect with wrong values.
  QCoro::Task<void> connectCalDav(models::CalendarProvider provider,
                                  std::optional<QString> serverUrl, QString username,
                                  QString password, bool twoWay, int syncIntervalMinutes,
                                  std::optional<QString> timeZone) override {
    return inner_->connectCalDav(std::move(provider), std::move(serverUrl), std::move(username),
                                 std::move(password), std::move(twoWay),
                                 std::move(syncIntervalMinutes), std::move(timeZone));
  }
  // Here the time zone stands before the address, and name and url share one type, so this order
  // cannot be copied from connectCalDav.
  QCoro::Task<void> connectIcs(QString name, int syncIntervalMinutes,
                               std::optional<QString> timeZone, QString url) override {
    return inner_->connectIcs(std::move(name), std::move(syncIntervalMinutes), std::move(timeZone),
                              std::move(url));
  }
  QCoro::Task<bool> googleOAuthAvailable() override { return inner_->googleOAuthAvailable(); }
  // The interval comes first and twoWay last, the reverse of their order in connectCalDav.
  QCoro::Task<QUrl> googleConnectUrl(int syncIntervalMinutes, std::optional<QString> timeZone,
                                     bool twoWay) override {
    return inner_->googleConnectUrl(std::move(syncIntervalMinutes), std::move(timeZone),
                                    std::move(twoWay));
  }
  QCoro::Task<void> updateAccount(models::CalendarAccount account) override {
    return inner_->updateAccount(std::move(account));
  }
  QCoro::Task<void> updateAccountPassword(QString accountId, QString password) override {
    return inner_->updateAccountPassword(std::move(accountId), std::move(password));
  }
  QCoro::Task<void> deleteAccount(QString accountId) override {
    return inner_->deleteAccount(std::move(accountId));
  }
  // An absent account is passed on as absent; what that selects is for the inner repository to
  // decide.
  QCoro::Task<void> syncNow(std::optional<QString> accountId) override {
    return inner_->syncNow(std::move(accountId));
  }
  platform::Stream<RemoteSettings> watchSettings() override { return inner_->watchSettings(); }
  // An ordered_json object keeps its keys in insertion order, and moving it preserves that order
  // for the inner call.
  QCoro::Task<void> patchSettings(nlohmann::ordered_json changes) override {
    return inner_->patchSettings(std::move(changes));
  }
  // Slot and version are both strings, so their order is held only by matching the base class.
  QCoro::Task<void> putSettingImage(QString slot, QString version, QByteArray bytes) override {
    return inner_->putSettingImage(std::move(slot), std::move(version), std::move(bytes));
  }
  QCoro::Task<std::optional<SettingImage>> getSettingImage(QString slot) override {
    return inner_->getSettingImage(std::move(slot));
  }
  QCoro::Task<models::VoiceDraft> parseVoice(QString text, models::VoiceKind prefer,
                                             std::optional<QString> timeZone) override {
    return inner_->parseVoice(std::move(text), std::move(prefer), std::move(timeZone));
  }
  // Two doubles in a row: latitude first, longitude second, and a swap would compile.
  QCoro::Task<std::optional<QString>> placeAt(double latitude, double longitude) override {
    return inner_->placeAt(std::move(latitude), std::move(longitude));
  }
  QCoro::Task<std::vector<models::PlaceSuggestion>> suggestPlaces(QString query) override {
    return inner_->suggestPlaces(std::move(query));
  }
  QCoro::Task<QUrl> exportUrl() override { return inner_->exportUrl(); }
  QCoro::Task<models::AliceStatus> getAliceStatus() override { return inner_->getAliceStatus(); }
  QCoro::Task<void> unlinkAlice() override { return inner_->unlinkAlice(); }

 protected:
  // Protected, so that an override can do its own work and then call the same method on the inner
  // object. Shared ownership keeps that object alive at least as long as the wrapper.
  std::shared_ptr<data::AppRepository> inner_;
};

}  // namespace testing_support
