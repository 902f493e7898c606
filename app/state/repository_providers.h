#pragma once
// The facets of the signed-in user's repository, one provider each, all
// resolved from repositoryProvider: the same object (the tasks facet wraps
// it), so a screen that takes
// only the facet it uses still follows the user, and a test replaces one
// facet by overriding its provider. Each fails with NotSignedInError without
// a user. Take a facet at the moment of use; do not keep it. The tasks facet
// is the repository behind the roll of repeating tasks (state/rolling_tasks.h):
// save tasks through it, never through repositoryProvider.

#include "data/account_repository.h"
#include "data/calendar_repository.h"
#include "data/chat_repository.h"
#include "data/notes_repository.h"
#include "data/projects_repository.h"
#include "data/sync_control.h"
#include "data/tasks_repository.h"
#include "platform/providers.h"
#include "state/session_providers.h"

#include <memory>

namespace state {

extern const platform::Provider<std::shared_ptr<data::SyncControl>> syncControlProvider;
extern const platform::Provider<std::shared_ptr<data::TasksRepository>> tasksRepositoryProvider;
extern const platform::Provider<std::shared_ptr<data::NotesRepository>> notesRepositoryProvider;
extern const platform::Provider<std::shared_ptr<data::ProjectsRepository>>
    projectsRepositoryProvider;
extern const platform::Provider<std::shared_ptr<data::ChatRepository>> chatRepositoryProvider;
extern const platform::Provider<std::shared_ptr<data::CalendarRepository>>
    calendarRepositoryProvider;
extern const platform::Provider<std::shared_ptr<data::AccountRepository>> accountRepositoryProvider;

}  // namespace state
