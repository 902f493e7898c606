/*
 * Stands in for the server: calls note their arguments, wait on the injected timers, and then
 * answer or throw as the test's public fields direct. Table contents reach the app through the
 * value streams, and patchSettings and answerInvite publish their result there before they finish.
 * Because a test may destroy the repository while a call is waiting, several calls hold a weak
 * reference to life_ and check it before touching members again. Others copy their answer before
 * the wait and need nothing from the object afterwards. Operations these tests do not need throw
 * at once.
 */
#include "fake_repository.h"

#include "data/app_exception.h"
#include "platform/async.h"

#include <stdexcept>

namespace state::testing {

namespace {

// Being [[noreturn]] lets callers that return a Task have no return statement. Those callers
// contain no co_await or co_return, so they are ordinary functions, and the exception leaves the
// call itself rather than a later co_await.
[[noreturn]] void notUsed() { throw std::logic_error("not used by the shared-state tests"); }

}  // namespace

// Only a pointer to the timer factory is kept, so the factory must outlive the repository.
FakeRepository::FakeRepository(QString userId, platform::TimerFactory& timers)
    : userId_(std::move(userId)), timers_(&timers) {}

FakeRepository::~FakeRepository() = default;

// Passing nullopt publishes settings without data; a later patchSettings then starts from an empty
// object.
void FakeRepository::publishSettings(std::optional<nlohmann::ordered_json> data) {
  settings.add(data::RemoteSettings{std::move(data)});
}

// The counter lets a test tell how often the repository was disposed of. life_ is left alone here:
// it expires when the object is destroyed, not when the streams close.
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
  // Recorded before the wait and before the failure check, so a request that ends in an error
  // still shows up in patches.
  patches.push_back(changes);
  // The weak pointer lives in the coroutine's own frame, so it can still be examined after the
  // repository is gone. Reading failPatches or settings without this check would touch a destroyed
  // object.
  const std::weak_ptr<char> life = life_;
  co_await platform::sleepFor(*timers_, patchLatencyMs);
  if (life.expired()) co_return;
  if (failPatches) throw data::NetworkException(QStringLiteral("offline"));
  nlohmann::ordered_json server = nlohmann::ordered_json::object();
  // The merge starts from the copy published when the wait ends, not when the call began, so
  // patches that overlap build on each other instead of losing keys.
  if (settings.value() && settings.value()->data) server = *settings.value()->data;
  // A null removes its key and any other value replaces the old one whole, nested objects
  // included. For example, {"a":1,"b":2} patched with {"a":null,"b":3} becomes {"b":3}.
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

QCoro::Task<bool> FakeRepository::isNicknameAvailable(QString nickname) {
  nicknameQuestions.push_back(nickname);
  const std::weak_ptr<char> life = life_;
  co_await platform::sleepFor(*timers_, nicknameLatencyMs);
  // A call that outlives the repository reports "not available" without an error, while being
  // offline throws. Both flags and names are read after the wait, so a test can change them while
  // the question is pending.
  if (life.expired()) co_return false;
  if (nicknamesOffline) throw data::NetworkException(QStringLiteral("offline"));
  co_return !takenNicknames.contains(nickname);
}

QCoro::Task<void> FakeRepository::updateNickname(std::optional<QString> nickname) {
  savedNicknames.push_back(nickname);
  const std::weak_ptr<char> life = life_;
  co_await platform::sleepFor(*timers_, nicknameLatencyMs);
  if (life.expired()) co_return;
  if (nicknamesOffline) throw data::NetworkException(QStringLiteral("Нет соединения"));
  // Being offline is checked first and hides a taken name. A null nickname skips this test and so
  // cannot be refused as taken. Success changes neither takenNicknames nor the profiles table.
  if (nickname && takenNicknames.contains(*nickname)) {
    throw data::AppException(QStringLiteral("Такой ник уже занят"));
  }
}

QCoro::Task<models::AliceStatus> FakeRepository::getAliceStatus() {
  // The answer and the failure are copied before the wait, so the call replies as things stood
  // when it was asked, and no member is read after resuming.
  const models::AliceStatus status = aliceStatus;
  const std::optional<QString> failure = aliceFailure;
  co_await platform::sleepFor(*timers_, 50);
  if (failure) throw data::AppException(*failure);
  co_return status;
}

QCoro::Task<void> FakeRepository::refreshNow() { notUsed(); }
QCoro::Task<void> FakeRepository::forgetLocalData() {
  ++forgetCount;
  // The callback runs before the wait, with forgetCount already raised, so it can look at the
  // state from which the forgetting starts.
  if (onForget) onForget();
  co_await platform::sleepFor(*timers_, 10);
  if (forgetFailure) throw data::AppException(*forgetFailure);
}
QCoro::Task<void> FakeRepository::updateDisplayName(QString displayName) {
  displayNames.push_back(displayName);
  co_await platform::sleepFor(*timers_, 50);
}
QCoro::Task<void> FakeRepository::saveTask(models::Task task) {
  // The task is only recorded; the tasks table is not updated. storedTask keeps returning the
  // earlier row until the test publishes a new one.
  savedTasks.push_back(std::move(task));
  co_await platform::sleepFor(*timers_, taskLatencyMs);
}
std::optional<models::Task> FakeRepository::storedTask(const QString& taskId) const {
  return stored(tasks, taskId);
}
// Accepts whatever task it is given, so a save is not refused at this step.
void FakeRepository::checkTaskSave(const models::Task&) const {}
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
QCoro::Task<QUrl> FakeRepository::attachmentUrl(models::NoteAttachment attachment) {
  // A scripted answer takes over completely: the id is not added to attachmentUrlCalls, and the
  // latency and error fields below do not apply.
  if (attachmentUrls) {
    auto scripted = attachmentUrls(std::move(attachment));
    co_return co_await std::move(scripted);
  }
  attachmentUrlCalls.push_back(attachment.id);
  // Address and error are fixed before the wait, so calls that overlap can be given different
  // outcomes by changing the fields between them. With no answer set, id "a1" gives the default
  // base followed by "a1".
  const QUrl answer =
      attachmentUrlAnswer.value_or(QUrl(QStringLiteral("https://files.test/") + attachment.id));
  const std::exception_ptr error = attachmentUrlError;
  platform::TimerFactory* timers = timers_;
  co_await platform::sleepFor(*timers, attachmentUrlLatencyMs);
  if (error) std::rethrow_exception(error);
  co_return answer;
}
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
QCoro::Task<QString> FakeRepository::joinByCode(QString code) {
  // The code is recorded even when joining then fails. There is no wait here, so the call finishes
  // without virtual time having to advance.
  joinedCodes.push_back(code);
  if (joinFailure) throw data::AppException(*joinFailure);
  co_return joinedProject;
}

QCoro::Task<std::optional<QString>> FakeRepository::answerInvite(QString inviteId, bool accept) {
  inviteAnswers.emplace_back(inviteId, accept);
  // Throwing before the table is touched is what keeps the invitation in place after a failure.
  if (answerFailure) throw data::AppException(*answerFailure);
  // The rows are copied, filtered and published as a new table; if none was published yet, the
  // copy starts empty. An unknown id removes nothing, but the table is still published again.
  data::Rows<models::ProjectInvite> left =
      invites.value().value_or(data::Rows<models::ProjectInvite>{});
  std::erase_if(left, [&](const auto& invite) { return invite->id == inviteId; });
  invites.add(std::move(left));
  // The result depends on the id alone. A declined invitation also returns its project if the test
  // listed one.
  auto found = inviteProjects.find(inviteId);
  if (found == inviteProjects.end()) co_return std::nullopt;
  co_return found->second;
}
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
  // The picture is stored only after the wait and the offline check, so a failed upload leaves the
  // slot's previous version in place.
  serverImages[slot] = data::SettingImage{version, bytes};
}
QCoro::Task<std::optional<data::SettingImage>> FakeRepository::getSettingImage(QString slot) {
  imageDownloads.push_back(slot);
  const std::weak_ptr<char> life = life_;
  co_await platform::sleepFor(*timers_, patchLatencyMs);
  if (life.expired()) co_return std::nullopt;
  if (imagesOffline) throw data::NetworkException(QStringLiteral("offline"));
  // The slot is looked up after the wait, so a download sees an upload that finished in the
  // meantime. A slot with no picture gives nullopt rather than an error.
  const auto it = serverImages.find(slot);
  if (it == serverImages.end()) co_return std::nullopt;
  co_return it->second;
}
QCoro::Task<models::VoiceDraft> FakeRepository::parseVoice(QString text, models::VoiceKind prefer,
                                                           std::optional<QString> timeZone) {
  voiceRequests.push_back({text, prefer, timeZone});
  // Draft and failure are taken at the time of the request, so changing them while it is pending
  // affects later requests only.
  const models::VoiceDraft draft = voiceDraft;
  const std::optional<QString> failure = voiceFailure;
  co_await platform::sleepFor(*timers_, voiceLatencyMs);
  if (failure) throw data::AppException(*failure);
  co_return draft;
}
// placeAt and suggestPlaces draw from the same queue. With {300, 50} queued, the first lookup
// takes 300 ms and the second 50, so the later one can answer first; after that placeLatencyMs
// applies again.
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
  // The life check must come first: || stops there, so failPlaces is not read from a destroyed
  // object. Either case ends as a lost connection.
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
    // Matching ignores case and accepts the query anywhere in the value, so "len" finds "Lenina
    // 5". An empty query matches every place.
    if (place.value.contains(query, Qt::CaseInsensitive)) found.push_back(place);
  }
  co_return found;
}
QCoro::Task<QUrl> FakeRepository::exportUrl() {
  ++exportCount;
  // Copied before the wait, so an address changed while the call is pending does not alter its
  // answer.
  const QUrl address = exportAddress;
  co_await platform::sleepFor(*timers_, 50);
  co_return address;
}
QCoro::Task<void> FakeRepository::unlinkAlice() {
  ++unlinkCount;
  // The outcome is settled when the call is made; clearing unlinkFailure during the wait does not
  // rescue it.
  const std::optional<QString> failure = unlinkFailure;
  co_await platform::sleepFor(*timers_, 50);
  if (failure) throw data::AppException(*failure);
}

}  // namespace state::testing
