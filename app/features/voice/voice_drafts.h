#pragma once
// What a spoken command's draft becomes: an unsaved task, event or note for
// its editor. The rules are pure functions over a blank record (the one
// newTask, newEvent or newNote makes), the draft and the local zone; the
// container versions make the blank and fill it in.

#include "core/local_zone.h"
#include "models/calendar.h"
#include "models/note.h"
#include "models/task.h"
#include "models/voice.h"
#include "platform/providers.h"

#include <QDateTime>
#include <QString>

#include <optional>
#include <vector>

namespace features::voice {

// The draft's project, else the screen's.
std::optional<QString> draftProjectId(const models::VoiceDraft& draft,
                                      const std::optional<QString>& projectId);

// Over a blank new task: notes, due (an all-day due as it came, a timed one
// in local time), the reminder (remindMin before the due time, or before
// 09:00 local on an all-day due; none without a due) and the two levels.
models::Task applyTaskDraft(models::Task blank, const models::VoiceDraft& draft,
                            const core::LocalZone& zone);

// Where a draft event starts: the draft's start (an all-day one as the local
// midnight of its date, which is how newEvent takes a day), else the next
// whole local hour after now, timed.
struct DraftStart {
  QDateTime start;
  bool allDay = false;
};
DraftStart draftEventStart(const models::VoiceDraft& draft, const QDateTime& now,
                           const core::LocalZone& zone);

// Over the event newEvent made at draftEventStart: the title; the draft's
// calendar only when it is one of the writable calendars; the draft's end
// only when it comes after the start (else newEvent's end stays); the
// repetition and the reminder minutes when the draft has them.
models::CalendarEvent applyEventDraft(models::CalendarEvent blank, const models::VoiceDraft& draft,
                                      const std::vector<models::CalendarInfo>& calendars);

// Over a blank new note: the project (draftProjectId), title and body.
models::Note noteFromDraft(const models::VoiceDraft& draft, const std::optional<QString>& projectId,
                           models::Note blank = {});

// newTask / newEvent in the draft's project, then the rules above.
models::Task taskFromDraft(platform::ProviderContainer& container, const models::VoiceDraft& draft,
                           const std::optional<QString>& projectId);
models::CalendarEvent eventFromDraft(platform::ProviderContainer& container,
                                     const models::VoiceDraft& draft,
                                     const std::optional<QString>& projectId);

}  // namespace features::voice
