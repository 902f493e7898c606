#pragma once
// The project shown inside the projects section (its id), or nothing for the
// project list. It starts over as nothing whenever the signed-in user
// changes, so a project of the previous user is never opened for the next.

#include "platform/providers.h"

#include <QString>

#include <optional>

namespace state {

class OpenProjectNotifier final : public platform::Notifier<std::optional<QString>> {
 public:
  std::optional<QString> build(platform::Ref& ref) override;
  void set(std::optional<QString> projectId) { setState(std::move(projectId)); }
};

extern const platform::NotifierProvider<OpenProjectNotifier> openProjectProvider;

}  // namespace state
