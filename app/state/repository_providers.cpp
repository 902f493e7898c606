#include "state/repository_providers.h"

namespace state {

namespace {

// The repository of the user seen as one facet. The facet provider follows
// repositoryProvider, so a change of user reaches every facet's watchers;
// disposing stays with repositoryProvider, which made the object.
template <typename Facet>
platform::Provider<std::shared_ptr<Facet>> facetOf(const char* name) {
  return platform::provider<std::shared_ptr<Facet>>(
      QString::fromLatin1(name),
      [](platform::Ref& ref) -> std::shared_ptr<Facet> { return ref.watch(repositoryProvider); });
}

}  // namespace

const platform::Provider<std::shared_ptr<data::SyncControl>> syncControlProvider =
    facetOf<data::SyncControl>("syncControlProvider");
const platform::Provider<std::shared_ptr<data::TasksRepository>> tasksRepositoryProvider =
    facetOf<data::TasksRepository>("tasksRepositoryProvider");
const platform::Provider<std::shared_ptr<data::NotesRepository>> notesRepositoryProvider =
    facetOf<data::NotesRepository>("notesRepositoryProvider");
const platform::Provider<std::shared_ptr<data::ProjectsRepository>> projectsRepositoryProvider =
    facetOf<data::ProjectsRepository>("projectsRepositoryProvider");
const platform::Provider<std::shared_ptr<data::ChatRepository>> chatRepositoryProvider =
    facetOf<data::ChatRepository>("chatRepositoryProvider");
const platform::Provider<std::shared_ptr<data::CalendarRepository>> calendarRepositoryProvider =
    facetOf<data::CalendarRepository>("calendarRepositoryProvider");
const platform::Provider<std::shared_ptr<data::AccountRepository>> accountRepositoryProvider =
    facetOf<data::AccountRepository>("accountRepositoryProvider");

}  // namespace state
