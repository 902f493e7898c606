#pragma once
// The one data interface of the signed-in user, as the sum of its facets.
// Every screen and shared provider reaches shared data through it, or
// through the one facet it uses (state/repository_providers.h hands out
// each, all from the same repository object); the server implementation and
// the in-memory demo implementation provide every operation.
//
// The facets, one header each:
// - SyncControl: the sync status and errors, a pass on demand, the end of life;
// - TasksRepository: tasks, the archive, task attachments;
// - NotesRepository: notes and their attachments;
// - ProjectsRepository: projects, boards, members and invitations;
// - ChatRepository: the projects' chat;
// - CalendarRepository: calendars, events and outside accounts;
// - AccountRepository: profiles, the settings map and pictures, and the
//   per-user services (voice, places, export, the assistant link).
// Every facet but SyncControl answers userId() too; this sum answers it once.
// The modes of the operations (local, queued, online) and how they fail are
// in data/repository_contract.h.
//
// Order of use: operations may be called right after creation (queued ones
// and every sync wait until local data is restored); at sign-out
// forgetLocalData() runs before the login is cleared; after dispose() no
// operation may be called and every stream is closed.

#include "data/account_repository.h"
#include "data/calendar_repository.h"
#include "data/chat_repository.h"
#include "data/notes_repository.h"
#include "data/projects_repository.h"
#include "data/repository_contract.h"
#include "data/sync_control.h"
#include "data/tasks_repository.h"

#include <array>

namespace data {

class AppRepository : public SyncControl,
                      public TasksRepository,
                      public NotesRepository,
                      public ProjectsRepository,
                      public ChatRepository,
                      public CalendarRepository,
                      public AccountRepository {
 public:
  ~AppRepository() override = default;

  // local: one user id answers for every facet; read by the screens that
  // create rows owned by the user and by leaving a project
  QString userId() const override = 0;
};

inline constexpr std::array operationModes = {
    OperationMode{"watchSyncStatus", Mode::local},
    OperationMode{"watchSyncErrors", Mode::local},
    OperationMode{"refreshNow", Mode::online},
    OperationMode{"forgetLocalData", Mode::local},
    OperationMode{"dispose", Mode::local},
    OperationMode{"userId", Mode::local},
    OperationMode{"watchProfiles", Mode::local},
    OperationMode{"updateDisplayName", Mode::online},
    OperationMode{"updateNickname", Mode::online},
    OperationMode{"isNicknameAvailable", Mode::online},
    OperationMode{"watchTasks", Mode::local},
    OperationMode{"saveTask", Mode::queued},
    OperationMode{"storedTask", Mode::local},
    OperationMode{"checkTaskSave", Mode::local},
    OperationMode{"deleteTask", Mode::queued},
    OperationMode{"restoreTask", Mode::queued},
    OperationMode{"deleteTaskForever", Mode::online},
    OperationMode{"fetchDeletedTasks", Mode::online},
    OperationMode{"watchTaskAttachments", Mode::local},
    OperationMode{"addTaskAttachment", Mode::online},
    OperationMode{"deleteTaskAttachment", Mode::online},
    OperationMode{"taskAttachmentUrl", Mode::online},
    OperationMode{"watchNotes", Mode::local},
    OperationMode{"storedNote", Mode::local},
    OperationMode{"saveNote", Mode::queued},
    OperationMode{"deleteNote", Mode::queued},
    OperationMode{"watchAttachments", Mode::local},
    OperationMode{"addAttachment", Mode::online},
    OperationMode{"deleteAttachment", Mode::online},
    OperationMode{"attachmentUrl", Mode::online},
    OperationMode{"watchProjects", Mode::local},
    OperationMode{"watchMembers", Mode::local},
    OperationMode{"saveProject", Mode::online},
    OperationMode{"deleteProject", Mode::online},
    OperationMode{"saveBoardColumns", Mode::online},
    OperationMode{"setMemberRole", Mode::online},
    OperationMode{"removeMember", Mode::online},
    OperationMode{"inviteByPhone", Mode::online},
    OperationMode{"createInviteCode", Mode::online},
    OperationMode{"joinByCode", Mode::online},
    OperationMode{"watchInvites", Mode::local},
    OperationMode{"answerInvite", Mode::online},
    OperationMode{"watchChatMessages", Mode::local},
    OperationMode{"watchChatAttachments", Mode::local},
    OperationMode{"sendChatMessage", Mode::online},
    OperationMode{"editChatMessage", Mode::online},
    OperationMode{"deleteChatMessage", Mode::online},
    OperationMode{"loadOlderChatMessages", Mode::online},
    OperationMode{"chatAttachmentUrl", Mode::online},
    OperationMode{"watchCalendars", Mode::local},
    OperationMode{"saveCalendar", Mode::online},
    OperationMode{"deleteCalendar", Mode::online},
    OperationMode{"watchEvents", Mode::local},
    OperationMode{"storedEvent", Mode::local},
    OperationMode{"saveEvent", Mode::queued},
    OperationMode{"deleteEvent", Mode::queued},
    OperationMode{"watchAccounts", Mode::local},
    OperationMode{"connectCalDav", Mode::online},
    OperationMode{"connectIcs", Mode::online},
    OperationMode{"googleOAuthAvailable", Mode::online},
    OperationMode{"googleConnectUrl", Mode::online},
    OperationMode{"updateAccount", Mode::online},
    OperationMode{"updateAccountPassword", Mode::online},
    OperationMode{"deleteAccount", Mode::online},
    OperationMode{"syncNow", Mode::online},
    OperationMode{"watchSettings", Mode::local},
    OperationMode{"patchSettings", Mode::online},
    OperationMode{"putSettingImage", Mode::online},
    OperationMode{"getSettingImage", Mode::online},
    OperationMode{"parseVoice", Mode::online},
    OperationMode{"placeAt", Mode::online},
    OperationMode{"suggestPlaces", Mode::online},
    OperationMode{"exportUrl", Mode::online},
    OperationMode{"getAliceStatus", Mode::online},
    OperationMode{"unlinkAlice", Mode::online},
};

}  // namespace data
