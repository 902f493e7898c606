#pragma once
// The small voice button above a screen's main floating button, shown only
// while the build's voice switch is on; pressing it runs a voice command of
// the kind the screen prefers, in the screen's project. The command opens the
// editors of every kind, so it belongs to the voice feature, above the screens
// that hold the button: it defines voiceCommandProvider
// (features/voice/voice_command.cpp).

#include "models/voice.h"
#include "platform/providers.h"
#include "widgets/jobs.h"

#include <QString>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

class QPushButton;

namespace features::common {

// Listens for a command of kind and opens its draft in its editor.
using VoiceCommand =
    std::function<QCoro::Task<void>(QWidget* context, platform::ProviderContainer& container,
                                    models::VoiceKind kind, std::optional<QString> projectId)>;
extern const platform::Provider<VoiceCommand> voiceCommandProvider;

class VoiceFab final : public QWidget {
  Q_OBJECT

 public:
  // heroTag is the screen's own name for it ("tasks-voice-fab",
  // "notes-voice-fab", "calendar-voice-fab", "project-calendar-voice-fab"),
  // also its object name.
  VoiceFab(platform::ProviderContainer& container, QString heroTag, models::VoiceKind kind,
           std::optional<QString> projectId = std::nullopt, QWidget* parent = nullptr);

  void setProjectId(std::optional<QString> projectId) { projectId_ = std::move(projectId); }
  const std::optional<QString>& projectId() const { return projectId_; }
  QPushButton* button() const { return button_; }

 private:
  platform::ProviderContainer& container_;
  models::VoiceKind kind_;
  std::optional<QString> projectId_;
  QPushButton* button_;
  widgets::Jobs jobs_{this};
};

// The floating control of a screen with a voice button: a right-aligned
// column, as high as its content, of voice above fab (both owned). Null
// when the screen has no main button (voice is then deleted too). While the
// switch is off the voice part is hidden and takes no space.
QWidget* withVoiceFab(QWidget* fab, QWidget* voice);

}  // namespace features::common
