#include "fake_repository.h"

#include "platform/async.h"

#include <stdexcept>

namespace state::testing {

namespace {

[[noreturn]] void notUsed() { throw std::logic_error("not used by the shared-state tests"); }

}  // namespace

FakeRepository::FakeRepository(QString userId, platform::TimerFactory& timers)
    : userId_(std::move(userId)), timers_(&timers) {}

FakeRepository::~FakeRepository() = default;

void FakeRepository::publishSettings(std::optional<nlohmann::ordered_json> data) {
  settings.add(data::RemoteSettings{std::move(data)});
}

void FakeRepository::dispose() {
  ++disposeCount;
  profiles.close();
  projects.close();
  members.close();
  tasks.close();
  taskAttachments.close();
  notes.close();
  noteAttachments.close();
  calendars.close();
  accounts.close();
  events.close();
  chatMessages.close();
  chatAttachments.close();
  invites.close();
  syncStatus.close();
  syncErrors.close();
  settings.close();
}

QCoro::Task<void> FakeRepository::patchSettings(nlohmann::ordered_json changes) {
  patches.push_back(changes);
  const std::weak_ptr<char> life = life_;
  co_await platform::sleepFor(*timers_, patchLatencyMs);
  if (life.expired()) co_return;
  if (failPatches) throw data::NetworkException(QStringLiteral("offline"));
  nlohmann::ordered_json server = nlohmann::ordered_json::object();
  if (settings.value() && settings.value()->data) server = *settings.value()->data;
  for (const auto& [key, value] : changes.items()) {
    if (value.is_null()) {
      server.erase(key);
    } else {
      server[key] = value;
    }
  }
  // The reply reaches the stream before the call returns.
  publishSettings(server);
}

QCoro::Task<models::AliceStatus> FakeRepository::getAliceStatus() {
  const models::AliceStatus status = aliceStatus;
  co_await platform::sleepFor(*timers_, 50);
  co_return status;
}

QCoro::Task<void> FakeRepository::refreshNow() { notUsed(); }
QCoro::Task<void> FakeRepository::forgetLocalData() { notUsed(); }
QCoro::Task<void> FakeRepository::updateDisplayName(QString) { notUsed(); }
QCoro::Task<void> FakeRepository::updateNickname(std::optional<QString>) { notUsed(); }
QCoro::Task<bool> FakeRepository::isNicknameAvailable(QString) { notUsed(); }
QCoro::Task<void> FakeRepository::saveTask(models::Task task) {
  savedTasks.push_back(std::move(task));
  co_await platform::sleepFor(*timers_, taskLatencyMs);
}
QCoro::Task<void> FakeRepository::deleteTask(QString) { notUsed(); }
QCoro::Task<void> FakeRepository::restoreTask(QString) { notUsed(); }
QCoro::Task<void> FakeRepository::deleteTaskForever(QString) { notUsed(); }
QCoro::Task<data::Rows<models::Task>> FakeRepository::fetchDeletedTasks() { notUsed(); }
QCoro::Task<void> FakeRepository::addTaskAttachment(QString, QString, QByteArray,
                                                    std::optional<QString>) {
  notUsed();
}
QCoro::Task<void> FakeRepository::deleteTaskAttachment(models::TaskAttachment) { notUsed(); }
QCoro::Task<QUrl> FakeRepository::taskAttachmentUrl(models::TaskAttachment) { notUsed(); }
QCoro::Task<void> FakeRepository::saveNote(models::Note) { notUsed(); }
QCoro::Task<void> FakeRepository::deleteNote(QString) { notUsed(); }
QCoro::Task<models::NoteAttachment> FakeRepository::addAttachment(QString, QString, QByteArray,
                                                                  std::optional<QString>) {
  notUsed();
}
QCoro::Task<void> FakeRepository::deleteAttachment(models::NoteAttachment) { notUsed(); }
QCoro::Task<QUrl> FakeRepository::attachmentUrl(models::NoteAttachment) { notUsed(); }
QCoro::Task<void> FakeRepository::saveProject(models::Project) { notUsed(); }
QCoro::Task<void> FakeRepository::deleteProject(QString) { notUsed(); }
QCoro::Task<void> FakeRepository::saveBoardColumns(QString, std::vector<models::BoardColumn>) {
  notUsed();
}
QCoro::Task<void> FakeRepository::setMemberRole(QString, QString, models::ProjectRole) {
  notUsed();
}
QCoro::Task<void> FakeRepository::removeMember(QString, QString) { notUsed(); }
QCoro::Task<QString> FakeRepository::inviteByPhone(QString, QString, models::ProjectRole) {
  notUsed();
}
QCoro::Task<QString> FakeRepository::createInviteCode(QString, models::ProjectRole) { notUsed(); }
QCoro::Task<QString> FakeRepository::joinByCode(QString) { notUsed(); }
QCoro::Task<std::optional<QString>> FakeRepository::answerInvite(QString, bool) { notUsed(); }
QCoro::Task<void> FakeRepository::sendChatMessage(QString, QString,
                                                  std::vector<models::OutgoingFile>) {
  notUsed();
}
QCoro::Task<void> FakeRepository::editChatMessage(QString, QString) { notUsed(); }
QCoro::Task<void> FakeRepository::deleteChatMessage(QString) { notUsed(); }
QCoro::Task<bool> FakeRepository::loadOlderChatMessages(QString) { notUsed(); }
QCoro::Task<QUrl> FakeRepository::chatAttachmentUrl(models::ChatAttachment) { notUsed(); }
QCoro::Task<void> FakeRepository::saveCalendar(models::CalendarInfo) { notUsed(); }
QCoro::Task<void> FakeRepository::deleteCalendar(QString) { notUsed(); }
QCoro::Task<void> FakeRepository::saveEvent(models::CalendarEvent) { notUsed(); }
QCoro::Task<void> FakeRepository::deleteEvent(models::CalendarEvent, bool) { notUsed(); }
QCoro::Task<void> FakeRepository::connectCalDav(models::CalendarProvider, std::optional<QString>,
                                                QString, QString, bool, int,
                                                std::optional<QString>) {
  notUsed();
}
QCoro::Task<void> FakeRepository::connectIcs(QString, int, std::optional<QString>, QString) {
  notUsed();
}
QCoro::Task<bool> FakeRepository::googleOAuthAvailable() { notUsed(); }
QCoro::Task<QUrl> FakeRepository::googleConnectUrl(int, std::optional<QString>, bool) { notUsed(); }
QCoro::Task<void> FakeRepository::updateAccount(models::CalendarAccount) { notUsed(); }
QCoro::Task<void> FakeRepository::updateAccountPassword(QString, QString) { notUsed(); }
QCoro::Task<void> FakeRepository::deleteAccount(QString) { notUsed(); }
QCoro::Task<void> FakeRepository::syncNow(std::optional<QString>) { notUsed(); }
QCoro::Task<void> FakeRepository::putSettingImage(QString slot, QString version, QByteArray bytes) {
  imageUploads.emplace_back(slot, version);
  const std::weak_ptr<char> life = life_;
  co_await platform::sleepFor(*timers_, patchLatencyMs);
  if (life.expired()) co_return;
  if (imagesOffline) throw data::NetworkException(QStringLiteral("offline"));
  serverImages[slot] = data::SettingImage{version, bytes};
}
QCoro::Task<std::optional<data::SettingImage>> FakeRepository::getSettingImage(QString slot) {
  imageDownloads.push_back(slot);
  const std::weak_ptr<char> life = life_;
  co_await platform::sleepFor(*timers_, patchLatencyMs);
  if (life.expired()) co_return std::nullopt;
  if (imagesOffline) throw data::NetworkException(QStringLiteral("offline"));
  const auto it = serverImages.find(slot);
  if (it == serverImages.end()) co_return std::nullopt;
  co_return it->second;
}
QCoro::Task<models::VoiceDraft> FakeRepository::parseVoice(QString, models::VoiceKind,
                                                           std::optional<QString>) {
  notUsed();
}
qint64 FakeRepository::nextPlaceLatency() {
  if (placeLatenciesMs.empty()) return placeLatencyMs;
  const qint64 ms = placeLatenciesMs.front();
  placeLatenciesMs.erase(placeLatenciesMs.begin());
  return ms;
}

QCoro::Task<std::optional<QString>> FakeRepository::placeAt(double latitude, double longitude) {
  reverseQueries.emplace_back(latitude, longitude);
  const std::weak_ptr<char> life = life_;
  co_await platform::sleepFor(*timers_, nextPlaceLatency());
  if (life.expired() || failPlaces) throw data::NetworkException(QStringLiteral("offline"));
  co_return reverseAnswer;
}

QCoro::Task<std::vector<models::PlaceSuggestion>> FakeRepository::suggestPlaces(QString query) {
  placeQueries.push_back(query);
  const std::weak_ptr<char> life = life_;
  co_await platform::sleepFor(*timers_, nextPlaceLatency());
  if (life.expired() || failPlaces) throw data::NetworkException(QStringLiteral("offline"));
  // Answers as the query stood when it was asked: the address it names, if any.
  std::vector<models::PlaceSuggestion> found;
  for (const models::PlaceSuggestion& place : placeAnswer) {
    if (place.value.contains(query, Qt::CaseInsensitive)) found.push_back(place);
  }
  co_return found;
}
QCoro::Task<QUrl> FakeRepository::exportUrl() { notUsed(); }
QCoro::Task<void> FakeRepository::unlinkAlice() { notUsed(); }

}  // namespace state::testing
