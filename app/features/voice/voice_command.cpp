/*
 * Runs one spoken command from listening to the open editor, and publishes that run as a provider
 * value for features::common. runVoiceCommand gathers hints, awaits the recognised text, has the
 * account repository parse it into a draft and passes the draft to openVoiceDraft, which picks the
 * editor by the draft's kind. Control returns to the event loop at each co_await, so the widget
 * may be gone afterwards and is checked before it is used again. The container is held by address
 * across these waits and must outlive the whole run.
 */
#include "features/voice/voice_command.h"

#include "features/calendar/editor/event_editor.h"
#include "features/common/voice_fab.h"
#include "features/common/voice_sheet.h"
#include "features/notes/note_editor.h"
#include "features/tasks/task_editor.h"
#include "features/voice/voice_drafts.h"
#include "l10n/l10n.h"
#include "state/repository_providers.h"
#include "state/table_providers.h"
#include "state/voice_providers.h"
#include "widgets/ui_helpers.h"

#include <QPointer>

#include <exception>

namespace features::voice {

namespace {

// A note draft opens in the note editor as an unsaved note.
QCoro::Task<void> openNoteDraft(QWidget* context, platform::ProviderContainer& container,
                                models::VoiceDraft draft, std::optional<QString> projectId) {
  // The project is resolved twice by the same rule: once so that newNote makes its blank for that
  // project, once inside noteFromDraft, which sets the field itself. The draft is a by-value
  // parameter, so it lives in this coroutine's frame while the editor is open.
  models::Note note =
      noteFromDraft(draft, projectId, notes::newNote(container, draftProjectId(draft, projectId)));
  QCoro::Task<void> editing = notes::openNoteEditor(context, container, std::move(note));
  co_await std::move(editing);
}

// Project names go in before calendar names. Read-only calendars are left out because
// applyEventDraft would not accept one as the event's calendar anyway. Null entries are skipped,
// and empty tables simply give an empty list.
QStringList commandHints(platform::ProviderContainer& container) {
  QStringList hints;
  for (const auto& project : container.read(state::projectsProvider).valueOrEmpty()) {
    if (project) hints << project->name;
  }
  for (const auto& calendar : container.read(state::calendarsProvider).valueOrEmpty()) {
    if (calendar && !calendar->isReadonly) hints << calendar->name;
  }
  return hints;
}

}  // namespace

QCoro::Task<void> runVoiceCommand(QWidget* context, platform::ProviderContainer& container,
                                  models::VoiceKind kind, std::optional<QString> projectId) {
  // The QPointer turns null when the widget is destroyed, which the raw context pointer would not
  // show after a wait.
  QPointer<QWidget> guard(context);
  platform::ProviderContainer* scope = &container;
  QStringList hints = commandHints(*scope);
  QString title = l10n::tr("Скажите, что добавить");
  // Only the event kind gets the calendar example; every other kind, note included, gets the task
  // one.
  std::optional<QString> example =
      kind == models::VoiceKind::event
          ? l10n::tr(
                "Например: «Добавь в рабочий календарь встречу в Сколково завтра с 14 до "
                "16:30»")
          : l10n::tr(
                "Например: «Добавь задачу в проект Семейный: список покупок на дачу, срок "
                "сегодня в 19:00»");
  QCoro::Task<std::optional<QString>> listening =
      common::listenSpeech(context, std::move(title), false, std::move(example), std::move(hints));
  const std::optional<QString> text = co_await std::move(listening);
  // No text means there is nothing to parse, so the run ends without a message. An empty but
  // present text would still go on to the service.
  if (!text || !guard) co_return;

  models::VoiceDraft draft;
  // The block covers reading the providers as well as the request, so a failure in either becomes
  // a message. openVoiceDraft is called after it, so an exception from an editor goes to whoever
  // awaits this task.
  try {
    std::shared_ptr<data::AccountRepository> repository =
        scope->read(state::accountRepositoryProvider);
    std::optional<QString> zone = scope->read(state::deviceTimeZoneProvider)->ianaName();
    // An empty zone name is sent as no zone at all, so parseVoice sees a single form of "unknown".
    if (zone && zone->isEmpty()) zone.reset();
    QCoro::Task<models::VoiceDraft> parsing = repository->parseVoice(*text, kind, zone);
    draft = co_await std::move(parsing);
  } catch (...) {
    if (guard) widgets::showMessage(guard, widgets::errorText(std::current_exception()));
    co_return;
  }
  if (!guard) co_return;
  QCoro::Task<void> opening = openVoiceDraft(guard, *scope, std::move(draft), projectId);
  co_await std::move(opening);
}

QCoro::Task<void> openVoiceDraft(QWidget* context, platform::ProviderContainer& container,
                                 models::VoiceDraft draft, std::optional<QString> projectId) {
  // The draft's own kind decides here, not the kind the user asked for: a command started for a
  // task may open the event editor. A message of spaces only counts as none and gives the fallback
  // text.
  if (draft.kind == models::VoiceKind::unknown) {
    const bool hasMessage = draft.message && !draft.message->trimmed().isEmpty();
    widgets::showMessage(
        context,
        hasMessage ? *draft.message : l10n::tr("Не понял, что добавить. Попробуйте сказать иначе"));
    co_return;
  }
  // Shown before the switch, because the awaits below last until the editor closes and the
  // warnings would otherwise appear only then.
  if (!draft.warnings.isEmpty()) {
    widgets::showMessage(context, draft.warnings.join(QStringLiteral(". ")));
  }
  switch (draft.kind) {
    case models::VoiceKind::task: {
      models::Task task = taskFromDraft(container, draft, projectId);
      QCoro::Task<void> editing = tasks::openTaskEditor(context, container, std::move(task), true);
      co_await std::move(editing);
      break;
    }
    case models::VoiceKind::event: {
      models::CalendarEvent event = eventFromDraft(container, draft, projectId);
      QCoro::Task<void> editing = calendar::openEventEditor(context, container, std::move(event));
      co_await std::move(editing);
      break;
    }
    case models::VoiceKind::note: {
      // The draft may be moved away here because nothing reads it afterwards; the task and event
      // branches only lend it to their converters.
      QCoro::Task<void> editing = openNoteDraft(context, container, std::move(draft), projectId);
      co_await std::move(editing);
      break;
    }
    case models::VoiceKind::unknown:
      break;
  }
}

}  // namespace features::voice

namespace features::common {

// Callers obtain the command through this provider and so need not name features::voice. The
// stored function captures nothing: context and container arrive with each call.
const platform::Provider<VoiceCommand> voiceCommandProvider = platform::provider<VoiceCommand>(
    QStringLiteral("voiceCommandProvider"), [](platform::Ref&) -> VoiceCommand {
      return [](QWidget* context, platform::ProviderContainer& container, models::VoiceKind kind,
                std::optional<QString> projectId) {
        return voice::runVoiceCommand(context, container, kind, std::move(projectId));
      };
    });

}  // namespace features::common
