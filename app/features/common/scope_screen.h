#pragma once
// What a section screen over a choice of scope has alike (the notes', the
// tasks'): the bar with its title, the scope chips (all, personal, one per
// project), the body of the chosen scope, and the button for a new item with
// the voice button above it, both shown only where the user may add one. A
// project that is gone takes its scope along. The screen gives its body and
// what the button does.

#include "features/common/scope_chips.h"
#include "models/voice.h"
#include "platform/providers.h"
#include "widgets/jobs.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QHBoxLayout;
class QPushButton;

namespace features::common {

class VoiceFab;

class ScopeScreen : public QWidget {
  Q_OBJECT

 public:
  // The button for a new item.
  struct AddButton {
    QString name;  // its object name
    QString text;
    QString icon;  // the icon font's name
    QString tip;   // its tooltip and accessible name
  };
  // The voice button above it: its object name and what it dictates.
  struct VoiceButton {
    QString name;
    models::VoiceKind kind = models::VoiceKind::unknown;
  };
  struct Parts {
    QString objectName;
    QString title;  // shown as given
    AddButton add;
    VoiceButton voice;
    // What follows the title in the bar, made with the screen as its parent's
    // context; none by default.
    std::function<QWidget*(QWidget* screen)> barEnd = nullptr;
  };

  ScopeScreen(platform::ProviderContainer& container, Parts parts, QWidget* parent = nullptr);

  // Nothing: "Все"; the empty text: "Личные"; else a project id.
  const std::optional<QString>& scope() const { return scope_; }
  void setScope(std::optional<QString> scope);
  // The chips in order: "Все", "Личные", then one per project.
  const std::vector<QPushButton*>& chips() const { return chips_.buttons; }
  // The voice button above the new item's (hidden while the build's voice
  // switch is off).
  VoiceFab* voiceFab() const { return voiceFab_; }

 protected:
  // The project of the scope, if it is one.
  std::optional<QString> projectId() const;
  bool personalOnly() const { return scope_ && scope_->isEmpty(); }
  bool allScopes() const { return !scope_; }
  platform::ProviderContainer& container() const { return container_; }
  QPushButton* addButton() const { return fab_; }
  QWidget* barEnd() const { return barEnd_; }

  // Builds the first body; the screen calls it once at the end of its own
  // constructor.
  void start();
  // Puts the new body of the scope in place (the previous one is gone).
  void showBody(QWidget* body);
  // Makes the body of the current scope and shows it.
  virtual void rebuildBody() = 0;
  // The button for a new item was pressed.
  virtual void addNew() = 0;

  void resizeEvent(QResizeEvent* event) override;

  widgets::Jobs jobs_{this};

 private:
  void rebuildChips();
  void refreshButton();
  void placeButton();

  platform::ProviderContainer& container_;
  std::optional<QString> scope_;
  ScopeChips chips_;
  QHBoxLayout* chipRow_;
  QWidget* barEnd_ = nullptr;
  QWidget* body_;
  QPushButton* fab_;
  VoiceFab* voiceFab_;
  QWidget* fabColumn_;
  bool started_ = false;
};

}  // namespace features::common
