#pragma once
// The sync control of the signed-in user's repository: the status banner's
// value, the messages a pass has for the user, a pass on demand and the end
// of the repository's life. One pass serves the tables of every facet; the
// demo repository has nothing to send.
//
// Modes and failures as in data/repository_contract.h; AppRepository is the
// sum of every facet.

#include "data/repository_contract.h"
#include "data/sync_error.h"
#include "data/sync_status.h"
#include "platform/stream.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <optional>
#include <vector>

namespace data {

class SyncControl {
 public:
  virtual ~SyncControl() = default;

  virtual platform::Stream<SyncStatus> watchSyncStatus() = 0;  // local; current first
  // local; what a pass has to tell the user, no replay: each rejected
  // queued change, and each project someone else took the user out of (the
  // screen makes the words)
  virtual platform::Stream<SyncError> watchSyncErrors() = 0;
  // A sync pass (pull, then the outbox); failures are absorbed, never throws.
  virtual QCoro::Task<void> refreshNow() = 0;
  // local: stops snapshot writing, empties the outbox, deletes both files.
  virtual QCoro::Task<void> forgetLocalData() = 0;
  // local: saves a pending snapshot, stops timers and listeners, closes streams.
  virtual void dispose() = 0;
};

}  // namespace data
