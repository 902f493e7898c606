#pragma once
// A spoken command: the listening sheet hears one sentence, the service
// turns it into a draft, and the draft opens unsaved in the editor of its
// kind. Nothing is stored until the user saves there.

#include "models/voice.h"
#include "platform/providers.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QWidget>

#include <optional>

namespace features::voice {

// Listens (hints: project names, then the writable calendars' names), asks
// the service for the draft with the device's time zone and opens it; a
// failure is one floating message. Ends quietly when context goes away.
QCoro::Task<void> runVoiceCommand(QWidget* context, platform::ProviderContainer& container,
                                  models::VoiceKind kind, std::optional<QString> projectId);

// kind unknown: the service's message (or our own) and nothing opens;
// otherwise the warnings, joined by ". ", then the editor of the kind, until
// it closes.
QCoro::Task<void> openVoiceDraft(QWidget* context, platform::ProviderContainer& container,
                                 models::VoiceDraft draft, std::optional<QString> projectId);

}  // namespace features::voice
