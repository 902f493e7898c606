/*
 * Turns the raw tables into the views that screens need, recomputing a view when a table or the
 * user it watches changes. Lookups by id are built first, and other views stand on them: the own
 * profile reads the profile map, and the visible events consult the calendar map. Permissions go
 * through one role lookup, so editing and managing cannot disagree about who is a member. Lists
 * are collected into new containers, which leaves the table rows as they are.
 */
#include "state/derived_providers.h"

#include "state/session_providers.h"
#include "state/table_providers.h"

#include <algorithm>

namespace state {

namespace {

using platform::Ref;

// The map holds the same shared rows as the table, so no model is copied. Space for all rows is
// reserved up front to avoid rehashing while it fills.
template <typename T>
ById<T> byId(const data::TableRows<T>& rows) {
  ById<T> map;
  map.reserve(static_cast<qsizetype>(rows.size()));
  for (const auto& row : rows) map.insert(row->id, row);
  return map;
}

// The table is a global of another file, not yet made while these are: keep
// its address and look at it only when building.
template <typename T>
platform::Provider<ById<T>> byIdProvider(const char* name, const TableProvider<T>* table) {
  return platform::provider<ById<T>>(QString::fromLatin1(name), [table](Ref& ref) {
    return byId(ref.watch(*table).valueOrEmpty());
  });
}

}  // namespace

const platform::Provider<ById<models::Profile>> profilesByIdProvider =
    byIdProvider("profilesByIdProvider", &profilesProvider);

const platform::Provider<std::shared_ptr<const models::Profile>> myProfileProvider =
    platform::provider<std::shared_ptr<const models::Profile>>(
        QStringLiteral("myProfileProvider"), [](Ref& ref) {
          const std::optional<QString> userId = currentUserId(ref);
          const auto& profiles = ref.watch(profilesByIdProvider);
          // QHash::value gives a null pointer for an id it does not hold, so a signed-in user
          // whose row is absent gets the same null as nobody signed in.
          return userId ? profiles.value(*userId) : std::shared_ptr<const models::Profile>();
        });

const platform::Provider<ById<models::Project>> projectsByIdProvider =
    byIdProvider("projectsByIdProvider", &projectsProvider);

const platform::Provider<ById<models::CalendarInfo>> calendarsByIdProvider =
    byIdProvider("calendarsByIdProvider", &calendarsProvider);

const platform::Family<QString, std::optional<models::ProjectRole>> myRoleProvider =
    platform::family<QString, std::optional<models::ProjectRole>>(
        QStringLiteral("myRoleProvider"),
        [](Ref& ref, const QString& projectId) -> std::optional<models::ProjectRole> {
          const std::optional<QString> userId = currentUserId(ref);
          // Returning before the members are watched means that, while signed out, changes of the
          // member table do not concern this provider.
          if (!userId) return std::nullopt;
          // A linear search over the members of all projects; the first row that matches both
          // project and user decides the role.
          for (const auto& member : ref.watch(membersProvider).valueOrEmpty()) {
            if (member->projectId == projectId && member->userId == *userId) return member->role;
          }
          return std::nullopt;
        });

const platform::Family<std::optional<QString>, bool> canEditProjectProvider =
    platform::family<std::optional<QString>, bool>(
        QStringLiteral("canEditProjectProvider"),
        [](Ref& ref, const std::optional<QString>& projectId) {
          if (!projectId) return true;
          const auto role = ref.watch(myRoleProvider(*projectId));
          // An empty role compares unequal to every value, so a non-member falls through to false
          // without a separate test.
          return role == models::ProjectRole::owner || role == models::ProjectRole::admin ||
                 role == models::ProjectRole::editor;
        });

const platform::Family<QString, bool> canManageProjectProvider = platform::family<QString, bool>(
    QStringLiteral("canManageProjectProvider"), [](Ref& ref, const QString& projectId) {
      const auto role = ref.watch(myRoleProvider(projectId));
      // Narrower than the edit right: an editor passes canEditProjectProvider but fails here.
      return role == models::ProjectRole::owner || role == models::ProjectRole::admin;
    });

const platform::Provider<data::Rows<models::CalendarEvent>> visibleEventsProvider =
    platform::provider<data::Rows<models::CalendarEvent>>(
        QStringLiteral("visibleEventsProvider"), [](Ref& ref) {
          const auto& events = ref.watch(eventsProvider).valueOrEmpty();
          const auto& calendars = ref.watch(calendarsByIdProvider);
          // Without a user the id is empty, and both branches below test for that, so the result
          // is then an empty list.
          const QString userId = currentUserId(ref).value_or(QString());
          data::Rows<models::CalendarEvent> visible;
          for (const auto& event : events) {
            if (event->deletedAt) continue;
            // Ownership is tested before participation, so an owner who is also listed as a
            // participant still loses the event when its calendar is hidden.
            if (!userId.isEmpty() && event->ownerId == userId) {
              const auto calendar = calendars.value(event->calendarId);
              // Only a calendar that is found and hidden removes the event. One that is absent
              // from the map, for instance because calendars have not arrived, leaves it shown.
              if (calendar && !calendar->isVisible) continue;
              visible.push_back(event);
            } else if (!userId.isEmpty() && event->participants.contains(userId)) {
              visible.push_back(event);
            }
          }
          return visible;
        });

const platform::Family<QString, data::Rows<models::CalendarEvent>> projectEventsProvider =
    platform::family<QString, data::Rows<models::CalendarEvent>>(
        QStringLiteral("projectEventsProvider"), [](Ref& ref, const QString& projectId) {
          data::Rows<models::CalendarEvent> out;
          for (const auto& event : ref.watch(eventsProvider).valueOrEmpty()) {
            // Calendar visibility plays no part here: an event hidden in its owner's personal
            // calendar still appears in the project.
            if (!event->deletedAt && event->projectId == projectId) out.push_back(event);
          }
          return out;
        });

const platform::Family<QString, data::Rows<models::ChatMessage>> projectChatProvider =
    platform::family<QString, data::Rows<models::ChatMessage>>(
        QStringLiteral("projectChatProvider"), [](Ref& ref, const QString& projectId) {
          data::Rows<models::ChatMessage> out;
          for (const auto& message : ref.watch(chatMessagesProvider).valueOrEmpty()) {
            if (message->projectId == projectId) out.push_back(message);
          }
          // The unread count stops at the first message its mark covers, so it would miss messages
          // if this order changed. The stable sort keeps messages with equal times in table order,
          // and the comparison must stay strict, as std::stable_sort requires.
          std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) {
            return a->createdAt > b->createdAt;
          });
          return out;
        });

const platform::Provider<QHash<QString, data::Rows<models::ChatAttachment>>>
    chatFilesByMessageProvider =
        platform::provider<QHash<QString, data::Rows<models::ChatAttachment>>>(
            QStringLiteral("chatFilesByMessageProvider"), [](Ref& ref) {
              QHash<QString, data::Rows<models::ChatAttachment>> out;
              for (const auto& file : ref.watch(chatAttachmentsProvider).valueOrEmpty()) {
                // The first file of a message creates its list. A message without files has no
                // entry at all, so look it up with value or contains.
                out[file->messageId].push_back(file);
              }
              return out;
            });

}  // namespace state
