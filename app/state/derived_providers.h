#pragma once
// Values derived from the tables: maps by id, the user's own profile and
// role, project permissions, the events the personal calendar shows, a
// project's events and chat. A table without rows yet counts as empty, so
// each of these has a value at once.

#include "data/app_repository.h"
#include "models/calendar.h"
#include "models/chat.h"
#include "models/profile.h"
#include "models/project.h"
#include "platform/providers.h"

#include <QHash>
#include <QString>

#include <memory>
#include <optional>

namespace state {

template <typename T>
using ById = QHash<QString, std::shared_ptr<const T>>;

// Later rows with the same id replace earlier ones.
extern const platform::Provider<ById<models::Profile>> profilesByIdProvider;
// Null until the user's profile is known.
extern const platform::Provider<std::shared_ptr<const models::Profile>> myProfileProvider;
extern const platform::Provider<ById<models::Project>> projectsByIdProvider;
extern const platform::Provider<ById<models::CalendarInfo>> calendarsByIdProvider;

// The signed-in user's role in the project; nothing for a non-member (also
// while members have not arrived).
extern const platform::Family<QString, std::optional<models::ProjectRole>> myRoleProvider;
// True for nothing (a personal item); else owner, admin or editor.
extern const platform::Family<std::optional<QString>, bool> canEditProjectProvider;
// Owner or admin.
extern const platform::Family<QString, bool> canManageProjectProvider;

// Not deleted; the user's own events unless their calendar is listed and
// hidden; others' events only where the user takes part. Stream order.
extern const platform::Provider<data::Rows<models::CalendarEvent>> visibleEventsProvider;
// The project's events that are not deleted, whoever owns them; stream order.
extern const platform::Family<QString, data::Rows<models::CalendarEvent>> projectEventsProvider;
// The project's messages (deleted and pending ones included), newest first.
extern const platform::Family<QString, data::Rows<models::ChatMessage>> projectChatProvider;
// Attachments by message id, each list in stream order.
extern const platform::Provider<QHash<QString, data::Rows<models::ChatAttachment>>>
    chatFilesByMessageProvider;

}  // namespace state
