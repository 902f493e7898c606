// Construction, the watch operations, the operations with nothing to do in
// demo mode, the profile, settings and pictures, and the local stand-ins of
// the service's voice, place, export and assistant features.

#include "data/memory_repository.h"

#include "core/markdown/markdown.h"
#include "data/demo_seed.h"
#include "l10n/l10n.h"
#include "platform/system_clock.h"

#include <QRegularExpression>
#include <QUuid>

#include <algorithm>
#include <limits>
#include <utility>

namespace data {

namespace {

// An abbreviated function template: each table in the constructor is handed its own instantiation,
// such as keyById<models::Task>, as the function that derives a row's key. A row type keyed this
// way needs a QString id that is unique within its table.
QString keyById(const auto& row) { return row.id; }

}  // namespace

// A null clock falls back to the system clock, so the rest of the class can use clock_ without
// checking it. Members have no id of their own, so their key joins both ids, as in "p1/u2". That
// makes a second put for the same pair replace the first, and inviteByPhone builds the same string
// for its lookup.
MemoryRepository::MemoryRepository(std::shared_ptr<const platform::Clock> clock)
    : clock_(clock ? std::move(clock) : std::make_shared<platform::SystemClock>()),
      guard_(std::make_unique<QObject>()),
      profiles_(keyById<models::Profile>),
      tasks_(keyById<models::Task>),
      notes_(keyById<models::Note>),
      noteAttachments_(keyById<models::NoteAttachment>),
      taskAttachments_(keyById<models::TaskAttachment>),
      projects_(keyById<models::Project>),
      members_(
          [](const models::ProjectMember& m) -> QString { return m.projectId + u'/' + m.userId; }),
      calendars_(keyById<models::CalendarInfo>),
      events_(keyById<models::CalendarEvent>),
      accounts_(keyById<models::CalendarAccount>),
      chatMessages_(keyById<models::ChatMessage>),
      chatAttachments_(keyById<models::ChatAttachment>) {
  // Note cards, titles and search read plainBody: every repository that hands
  // out notes makes sure it renders Markdown, whatever else the program links.
  core::installPlainTextRenderer();
  // The seed takes its time from the injected clock, so a fixed clock gives fixed dates. The seed
  // must include the profile of demoUserId, because ownProfile dereferences the lookup without a
  // check.
  DemoSeed seed = demoSeed(now(), [this] { return newId(); });
  for (auto& row : seed.profiles) profiles_.put(std::move(row));
  for (auto& row : seed.calendars) calendars_.put(std::move(row));
  for (auto& row : seed.events) events_.put(std::move(row));
  for (auto& row : seed.projects) projects_.put(std::move(row));
  for (auto& row : seed.members) members_.put(std::move(row));
  for (auto& row : seed.chatMessages) chatMessages_.put(std::move(row));
  for (auto& row : seed.tasks) tasks_.put(std::move(row));
  for (auto& row : seed.notes) notes_.put(std::move(row));
}

MemoryRepository::~MemoryRepository() = default;

// Timestamps written by the save and chat operations come through here, which keeps them in local
// time and under control of the injected clock.
QDateTime MemoryRepository::now() const { return clock_->now().toLocalTime(); }

QString MemoryRepository::newId() const {
  return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// The reference points into the profile table. Callers build a changed copy from it and put that
// back, rather than holding on to it across a replacement.
const models::Profile& MemoryRepository::ownProfile() const {
  // Put at construction and only ever replaced.
  return *profiles_.find(demoUserId);
}

// Builds a self-contained link from the stored bytes, since there is no server to fetch a file
// from. The two bytes "Hi" with type text/plain become "data:text/plain;base64,SGk=". An id
// without stored bytes gives a link with an empty payload, not an error.
QUrl MemoryRepository::dataUrl(const QString& attachmentId,
                               const std::optional<QString>& mimeType) const {
  const QByteArray bytes = attachmentBytes_.value(attachmentId);
  const QString type = mimeType.value_or(QStringLiteral("application/octet-stream"));
  return QUrl(QStringLiteral("data:") + type + QStringLiteral(";base64,") +
              QString::fromLatin1(bytes.toBase64()));
}

// ---- synchronisation and life ----

platform::Stream<SyncStatus> MemoryRepository::watchSyncStatus() {
  // Reports a fixed state once. The stream is tied to guard_, so a value still queued when the
  // repository is destroyed is not delivered.
  return detail::singleValueStream(guard_.get(), SyncStatus{true, 0});
}

platform::Stream<SyncError> MemoryRepository::watchSyncErrors() {
  return {};  // nothing is ever rejected; listening ends at once
}

QCoro::Task<void> MemoryRepository::refreshNow() { co_return; }

QCoro::Task<void> MemoryRepository::forgetLocalData() { co_return; }

void MemoryRepository::dispose() {}

QString MemoryRepository::userId() const { return demoUserId; }

// ---- watch operations ----

platform::Stream<TableRows<models::Profile>> MemoryRepository::watchProfiles() {
  return profiles_.watch();
}
platform::Stream<TableRows<models::Task>> MemoryRepository::watchTasks() { return tasks_.watch(); }
platform::Stream<TableRows<models::TaskAttachment>> MemoryRepository::watchTaskAttachments() {
  return taskAttachments_.watch();
}
platform::Stream<TableRows<models::Note>> MemoryRepository::watchNotes() { return notes_.watch(); }
// Returns a copy, so the caller keeps a valid note even if the table later replaces or removes the
// row. An unknown id gives nullopt.
std::optional<models::Note> MemoryRepository::storedNote(const QString& noteId) const {
  const models::Note* stored = notes_.find(noteId);
  return stored ? std::optional<models::Note>(*stored) : std::nullopt;
}
platform::Stream<TableRows<models::NoteAttachment>> MemoryRepository::watchAttachments() {
  return noteAttachments_.watch();
}
platform::Stream<TableRows<models::Project>> MemoryRepository::watchProjects() {
  return projects_.watch();
}
platform::Stream<TableRows<models::ProjectMember>> MemoryRepository::watchMembers() {
  return members_.watch();
}
platform::Stream<TableRows<models::ChatMessage>> MemoryRepository::watchChatMessages() {
  return chatMessages_.watch();
}
platform::Stream<TableRows<models::ChatAttachment>> MemoryRepository::watchChatAttachments() {
  return chatAttachments_.watch();
}
platform::Stream<TableRows<models::CalendarInfo>> MemoryRepository::watchCalendars() {
  return calendars_.watch();
}
platform::Stream<TableRows<models::CalendarEvent>> MemoryRepository::watchEvents() {
  return events_.watch();
}
std::optional<models::CalendarEvent> MemoryRepository::storedEvent(const QString& eventId) const {
  const models::CalendarEvent* stored = events_.find(eventId);
  return stored ? std::optional<models::CalendarEvent>(*stored) : std::nullopt;
}
platform::Stream<TableRows<models::CalendarAccount>> MemoryRepository::watchAccounts() {
  return accounts_.watch();
}

// ---- profile ----

QCoro::Task<void> MemoryRepository::updateDisplayName(QString displayName) {
  profiles_.put(ownProfile().copyWith({.displayName = models::trimText(displayName)}));
  co_return;
}

// Runs at once, unlike the coroutine setters around it. Only plus signs are removed:
// "+79990000000" is kept as "79990000000", while spaces or brackets would stay. inviteByPhone
// normalizes both sides before comparing, so the missing plus does not matter there.
void MemoryRepository::setOwnPhone(const QString& phone) {
  models::Profile own = ownProfile();
  // Stored as the service stores numbers: the digits alone.
  QString digits = phone;
  digits.remove(QLatin1Char('+'));
  // An unchanged number returns here, before the put, so profile watchers are not notified for
  // nothing.
  if (own.phone == digits) return;
  own.phone = digits;
  profiles_.put(std::move(own));
}

// An absent or blank nickname leaves next empty, which clears the stored one. Anything else must
// pass the format rules and then the availability check. Both failures throw before the put, so
// the profile keeps its old nickname.
QCoro::Task<void> MemoryRepository::updateNickname(std::optional<QString> nickname) {
  std::optional<QString> next;
  if (nickname && !models::trimText(*nickname).isEmpty()) {
    next = models::normalizeNickname(*nickname);
    if (!next) throw AppException(models::nicknameRules());
    if (!co_await isNicknameAvailable(*next)) {
      throw AppException(l10n::tr("Такой ник уже занят"));
    }
  }
  // The Value wrapper marks the field as given, so an empty optional inside it reaches copyWith as
  // "clear the nickname" and not as "leave it alone".
  profiles_.put(ownProfile().copyWith({.nickname = models::Value<std::optional<QString>>{next}}));
}

QCoro::Task<bool> MemoryRepository::isNicknameAvailable(QString nickname) {
  // Only a real nickname can be taken: an invalid one must not match the
  // profiles that have none.
  const std::optional<QString> wanted = models::normalizeNickname(nickname);
  // True here means only that nobody holds it. The format is judged by updateNickname, which
  // normalizes before asking.
  if (!wanted) co_return true;
  for (const auto& profile : profiles_.rows()) {
    // The user's own profile is skipped, so saving the current nickname again is not refused as
    // taken.
    if (profile->id != demoUserId && profile->nickname && *profile->nickname == *wanted) {
      co_return false;
    }
  }
  co_return true;
}

// ---- settings and pictures ----

platform::Stream<RemoteSettings> MemoryRepository::watchSettings() {
  // A new listener starts from the current settings. Before the first patch these are an empty
  // optional, which differs from an empty object.
  return settingsBroadcast_.watch(RemoteSettings{settings_});
}

// Merges top-level keys only: a nested object in the patch replaces the stored one whole. A null
// value deletes its key, so {"a":1,"b":2} patched with {"a":null,"c":3} becomes {"b":2,"c":3}. A
// patch that is not an object changes no key, but the result is still stored and published.
QCoro::Task<void> MemoryRepository::patchSettings(nlohmann::ordered_json changes) {
  nlohmann::ordered_json merged = settings_.value_or(nlohmann::ordered_json::object());
  if (changes.is_object()) {
    for (auto& [key, value] : changes.items()) merged[key] = value;
  }
  // ordered_json keeps its entries in a vector, so erase invalidates iterators. The loop therefore
  // continues from the iterator erase returns and reads end() afresh on each pass.
  for (auto it = merged.begin(); it != merged.end();) {
    it = it->is_null() ? merged.erase(it) : std::next(it);
  }
  settings_ = std::move(merged);
  settingsBroadcast_.publish(RemoteSettings{settings_});
  co_return;
}

QCoro::Task<void> MemoryRepository::putSettingImage(QString slot, QString version,
                                                    QByteArray bytes) {
  // One picture is kept per slot, and a new one replaces both the version and the bytes.
  settingImages_[slot] = SettingImage{std::move(version), std::move(bytes)};
  co_return;
}

QCoro::Task<std::optional<SettingImage>> MemoryRepository::getSettingImage(QString slot) {
  const auto it = settingImages_.find(slot);
  if (it == settingImages_.end()) co_return std::nullopt;
  co_return it->second;
}

// ---- other services ----

QCoro::Task<models::VoiceDraft> MemoryRepository::parseVoice(QString text, models::VoiceKind prefer,
                                                             std::optional<QString> /*timeZone*/) {
  // No dates or other details are extracted: the trimmed text becomes both title and body, and the
  // preferred kind is taken as it is.
  models::VoiceDraft draft;
  draft.kind = prefer;
  draft.title = models::trimText(text);
  draft.text = draft.title;
  co_return draft;
}

// Built once, on first use, and shared by both place lookups. Every entry needs its coordinates,
// because placeAt dereferences them unchecked.
const std::vector<models::PlaceSuggestion>& MemoryRepository::demoPlaces() {
  static const std::vector<models::PlaceSuggestion> places = {
      {QStringLiteral("г Москва, ул Тверская, д 1"), 55.7575, 37.6136},
      {QStringLiteral("г Москва, ул Тверская, д 7"), 55.7614, 37.6092},
      {QStringLiteral("г Москва, ул Тверская-Ямская 1-я, д 2"), 55.7716, 37.5953},
      {QStringLiteral("г Москва, Красная пл, д 1"), 55.7553, 37.6185},
      {QStringLiteral("г Москва, ул Арбат, д 10"), 55.7514, 37.5965},
      {QStringLiteral("г Москва, Кутузовский пр-кт, д 2/1 стр 1"), 55.7503, 37.5655},
  };
  return places;
}

QCoro::Task<std::optional<QString>> MemoryRepository::placeAt(double latitude, double longitude) {
  const models::PlaceSuggestion* best = nullptr;
  double bestDistance = std::numeric_limits<double>::infinity();
  for (const auto& place : demoPlaces()) {
    const double dLat = *place.lat - latitude;
    const double dLon = *place.lon - longitude;
    // Degrees of longitude are shorter at Moscow's latitude.
    const double d = dLat * dLat + 0.32 * dLon * dLon;
    if (d < bestDistance) {
      bestDistance = d;
      best = &place;
    }
  }
  // The limit is in squared degrees of latitude, so the radius is 0.003°, roughly 330 metres. The
  // point 55.7580, 37.6140 lies about 3.0e-7 from the first address and matches it. A point
  // farther from every address gives nullopt.
  if (best && bestDistance < 9e-6) co_return best->value;
  co_return std::nullopt;
}

// Every word of the query must occur somewhere in the address, in any order and ignoring case.
// "Тверская 1" finds house 1 and also "Тверская-Ямская 1-я", because words match as plain
// substrings. Fewer than three characters after trimming give an empty list.
QCoro::Task<std::vector<models::PlaceSuggestion>> MemoryRepository::suggestPlaces(QString query) {
  std::vector<models::PlaceSuggestion> found;
  if (models::trimText(query).size() < 3) co_return found;
  static const QRegularExpression spaces(QStringLiteral("\\s+"),
                                         QRegularExpression::UseUnicodePropertiesOption);
  // Commas become spaces so that "Москва,Арбат" splits into two words. Otherwise a word with a
  // comma attached could miss an address that is punctuated differently.
  const QStringList words = query.toLower().replace(u',', u' ').split(spaces, Qt::SkipEmptyParts);
  for (const auto& place : demoPlaces()) {
    const QString address = place.value.toLower();
    const bool all = std::all_of(words.begin(), words.end(),
                                 [&](const QString& w) { return address.contains(w); });
    if (all) found.push_back(place);
  }
  co_return found;
}

QCoro::Task<QUrl> MemoryRepository::exportUrl() {
  throw AppException(
      l10n::tr("В демо-режиме экспорт недоступен: данные хранятся только на этом устройстве"));
  // Never reached, but it makes the function a coroutine. The exception is then kept in the task
  // and rethrown to whoever awaits it, instead of leaving the call itself.
  co_return QUrl();
}

QCoro::Task<models::AliceStatus> MemoryRepository::getAliceStatus() {
  models::AliceStatus status;
  status.available = false;
  status.denial = models::AliceDenial::testers;
  co_return status;
}

QCoro::Task<void> MemoryRepository::unlinkAlice() { co_return; }

}  // namespace data
