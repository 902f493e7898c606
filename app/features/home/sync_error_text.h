#pragma once
// The words for what a sync pass tells the user (a change the server
// refused, a removal from a project), made as the sync banner shows it, in
// the interface language of that moment.

#include "data/sync_error.h"

#include <QString>

namespace features {

QString syncErrorText(const data::SyncError& error);

}  // namespace features
