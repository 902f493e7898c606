#pragma once
// One stream provider per table of the signed-in user's repository. Each
// starts over (loading, without rows) whenever the repository changes or
// goes, so another user's rows are never shown; within one repository a
// stream error keeps the last rows.

#include "data/app_repository.h"
#include "data/remote_settings.h"
#include "data/sync_status.h"
#include "models/calendar.h"
#include "models/chat.h"
#include "models/note.h"
#include "models/profile.h"
#include "models/project.h"
#include "models/task.h"
#include "platform/providers.h"

#include <QString>

namespace state {

template <typename T>
using TableProvider = platform::StreamProvider<data::TableRows<T>>;

extern const TableProvider<models::Profile> profilesProvider;
extern const TableProvider<models::Project> projectsProvider;
extern const TableProvider<models::ProjectMember> membersProvider;  // all projects
extern const TableProvider<models::Task> tasksProvider;             // live tasks only
extern const TableProvider<models::TaskAttachment> taskAttachmentsProvider;
extern const TableProvider<models::Note> notesProvider;
extern const TableProvider<models::NoteAttachment> attachmentsProvider;
extern const TableProvider<models::CalendarInfo> calendarsProvider;
extern const TableProvider<models::CalendarAccount> accountsProvider;
extern const TableProvider<models::CalendarEvent> eventsProvider;      // deleted ones included
extern const TableProvider<models::ChatMessage> chatMessagesProvider;  // all projects
extern const TableProvider<models::ChatAttachment> chatAttachmentsProvider;
extern const TableProvider<models::ProjectInvite> invitesProvider;
extern const platform::StreamProvider<data::SyncStatus> syncStatusProvider;
// One message per rejected change; nothing is replayed.
extern const platform::StreamProvider<data::SyncError> syncErrorsProvider;
// The server's copy of the settings from every answer that carries one,
// also when it equals the last.
extern const platform::StreamProvider<data::RemoteSettings> remoteSettingsProvider;

}  // namespace state
