#include "state/repository_providers.h"

#include "state/rolling_tasks.h"
#include "state/root_providers.h"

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
// The one road of a task save: the roll of a repeating task sits here, over
// whichever repository the user has.
const platform::Provider<std::shared_ptr<data::TasksRepository>> tasksRepositoryProvider =
    platform::provider<std::shared_ptr<data::TasksRepository>>(
        QStringLiteral("tasksRepositoryProvider"),
        [](platform::Ref& ref) -> std::shared_ptr<data::TasksRepository> {
          return std::make_shared<RollingTasks>(ref.watch(repositoryProvider),
                                                ref.watch(clockProvider));
        });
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
