#include "state/table_providers.h"

#include "state/session_providers.h"

namespace state {

namespace {

// A provider of one repository stream. The container rebuilds a stream
// provider from loading whenever what it watches changes, and a repository
// change is always a change (a new object), so no rows cross users.
template <typename Facet, typename T>
platform::StreamProvider<T> repositoryStream(const char* name,
                                             platform::Stream<T> (Facet::*watch)(),
                                             platform::ProviderOptions options = {}) {
  return platform::streamProvider<T>(
      QString::fromLatin1(name),
      [watch](platform::Ref& ref) {
        const std::shared_ptr<data::AppRepository>& repository = ref.watch(repositoryProvider);
        return ((*repository).*watch)();
      },
      std::move(options));
}

}  // namespace

using data::AppRepository;

const TableProvider<models::Profile> profilesProvider =
    repositoryStream("profilesProvider", &AppRepository::watchProfiles);
const TableProvider<models::Project> projectsProvider =
    repositoryStream("projectsProvider", &AppRepository::watchProjects);
const TableProvider<models::ProjectMember> membersProvider =
    repositoryStream("membersProvider", &AppRepository::watchMembers);
const TableProvider<models::Task> tasksProvider =
    repositoryStream("tasksProvider", &AppRepository::watchTasks);
const TableProvider<models::TaskAttachment> taskAttachmentsProvider =
    repositoryStream("taskAttachmentsProvider", &AppRepository::watchTaskAttachments);
const TableProvider<models::Note> notesProvider =
    repositoryStream("notesProvider", &AppRepository::watchNotes);
const TableProvider<models::NoteAttachment> attachmentsProvider =
    repositoryStream("attachmentsProvider", &AppRepository::watchAttachments);
const TableProvider<models::CalendarInfo> calendarsProvider =
    repositoryStream("calendarsProvider", &AppRepository::watchCalendars);
const TableProvider<models::CalendarAccount> accountsProvider =
    repositoryStream("accountsProvider", &AppRepository::watchAccounts);
const TableProvider<models::CalendarEvent> eventsProvider =
    repositoryStream("eventsProvider", &AppRepository::watchEvents);
const TableProvider<models::ChatMessage> chatMessagesProvider =
    repositoryStream("chatMessagesProvider", &AppRepository::watchChatMessages);
const TableProvider<models::ChatAttachment> chatAttachmentsProvider =
    repositoryStream("chatAttachmentsProvider", &AppRepository::watchChatAttachments);
const TableProvider<models::ProjectInvite> invitesProvider =
    repositoryStream("invitesProvider", &AppRepository::watchInvites);
const platform::StreamProvider<data::SyncStatus> syncStatusProvider =
    repositoryStream("syncStatusProvider", &AppRepository::watchSyncStatus);
// Each rejection is its own event: a second change dropped for the same
// reason must reach the user as well.
const platform::StreamProvider<QString> syncErrorsProvider =
    repositoryStream("syncErrorsProvider", &AppRepository::watchSyncErrors, {.alwaysNotify = true});
// Every server copy counts, an unchanged one too: merging it is what sends
// the keys a failed flush left unsent.
const platform::StreamProvider<data::RemoteSettings> remoteSettingsProvider = repositoryStream(
    "remoteSettingsProvider", &AppRepository::watchSettings, {.alwaysNotify = true});

}  // namespace state
