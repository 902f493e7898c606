#include "state/table_providers.h"

#include "state/repository_providers.h"

namespace state {

namespace {

// A provider of one repository stream. The container rebuilds a stream
// provider from loading whenever what it watches changes, and a repository
// change is always a change (a new object), so no rows cross users.
// Each table watches only the facet that owns it.
template <typename Facet, typename T>
platform::StreamProvider<T> repositoryStream(
    const char* name, const platform::Provider<std::shared_ptr<Facet>>* facet,
    platform::Stream<T> (Facet::*watch)(), platform::ProviderOptions options = {}) {
  return platform::streamProvider<T>(
      QString::fromLatin1(name),
      [facet, watch](platform::Ref& ref) {
        const std::shared_ptr<Facet>& repository = ref.watch(*facet);
        return ((*repository).*watch)();
      },
      std::move(options));
}

}  // namespace

const TableProvider<models::Profile> profilesProvider = repositoryStream(
    "profilesProvider", &accountRepositoryProvider, &data::AccountRepository::watchProfiles);
const TableProvider<models::Project> projectsProvider = repositoryStream(
    "projectsProvider", &projectsRepositoryProvider, &data::ProjectsRepository::watchProjects);
const TableProvider<models::ProjectMember> membersProvider = repositoryStream(
    "membersProvider", &projectsRepositoryProvider, &data::ProjectsRepository::watchMembers);
const TableProvider<models::Task> tasksProvider =
    repositoryStream("tasksProvider", &tasksRepositoryProvider, &data::TasksRepository::watchTasks);
const TableProvider<models::TaskAttachment> taskAttachmentsProvider =
    repositoryStream("taskAttachmentsProvider", &tasksRepositoryProvider,
                     &data::TasksRepository::watchTaskAttachments);
const TableProvider<models::Note> notesProvider =
    repositoryStream("notesProvider", &notesRepositoryProvider, &data::NotesRepository::watchNotes);
const TableProvider<models::NoteAttachment> attachmentsProvider = repositoryStream(
    "attachmentsProvider", &notesRepositoryProvider, &data::NotesRepository::watchAttachments);
const TableProvider<models::CalendarInfo> calendarsProvider = repositoryStream(
    "calendarsProvider", &calendarRepositoryProvider, &data::CalendarRepository::watchCalendars);
const TableProvider<models::CalendarAccount> accountsProvider = repositoryStream(
    "accountsProvider", &calendarRepositoryProvider, &data::CalendarRepository::watchAccounts);
const TableProvider<models::CalendarEvent> eventsProvider = repositoryStream(
    "eventsProvider", &calendarRepositoryProvider, &data::CalendarRepository::watchEvents);
const TableProvider<models::ChatMessage> chatMessagesProvider = repositoryStream(
    "chatMessagesProvider", &chatRepositoryProvider, &data::ChatRepository::watchChatMessages);
const TableProvider<models::ChatAttachment> chatAttachmentsProvider =
    repositoryStream("chatAttachmentsProvider", &chatRepositoryProvider,
                     &data::ChatRepository::watchChatAttachments);
const TableProvider<models::ProjectInvite> invitesProvider = repositoryStream(
    "invitesProvider", &projectsRepositoryProvider, &data::ProjectsRepository::watchInvites);
const platform::StreamProvider<data::SyncStatus> syncStatusProvider = repositoryStream(
    "syncStatusProvider", &syncControlProvider, &data::SyncControl::watchSyncStatus);
// Each rejection is its own event: a second change dropped for the same
// reason must reach the user as well.
const platform::StreamProvider<data::SyncError> syncErrorsProvider =
    repositoryStream("syncErrorsProvider", &syncControlProvider,
                     &data::SyncControl::watchSyncErrors, {.alwaysNotify = true});
// Every server copy counts, an unchanged one too: merging it is what sends
// the keys a failed flush left unsent.
const platform::StreamProvider<data::RemoteSettings> remoteSettingsProvider =
    repositoryStream("remoteSettingsProvider", &accountRepositoryProvider,
                     &data::AccountRepository::watchSettings, {.alwaysNotify = true});

}  // namespace state
