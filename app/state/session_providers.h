#pragma once
// Who is signed in, and the repository of that user. The repository is made
// by the factory when the user id appears and disposed when the user id
// changes or goes, before the next one serves; every table provider follows.

#include "data/app_repository.h"
#include "platform/providers.h"

#include <QString>

#include <memory>
#include <optional>
#include <stdexcept>

namespace state {

// Reading the repository while nobody is signed in.
class NotSignedInError : public std::runtime_error {
 public:
  NotSignedInError();
};

// The sign-in service's current user id first, then each change; data of
// nothing while signed out.
extern const platform::StreamProvider<std::optional<QString>> userIdProvider;

// The signed-in user's id once known (nothing while loading or signed out).
std::optional<QString> currentUserId(platform::Ref& ref);

// The repository of the signed-in user; fails with NotSignedInError without
// one. Take it at the moment of use; do not keep it.
extern const platform::Provider<std::shared_ptr<data::AppRepository>> repositoryProvider;

}  // namespace state
