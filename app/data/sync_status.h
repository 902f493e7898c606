#pragma once
// What the sync banner shows: whether the server answers, how many queued
// changes it has not accepted yet, while the queue or the snapshot cannot be
// written why and which of them, and while the server's changes do not come
// through why. A plain value; equal when all fields are.

#include "core/error_reason.h"

#include <QHashFunctions>
#include <QString>

#include <optional>

namespace data {

struct SyncStatus {
  // What the disk still owes while diskError is set.
  enum class Owed {
    changes,   // the queue of unsent changes (the offline copy may be owed too)
    snapshot,  // only the offline copy of the tables: the changes are on disk
  };

  SyncStatus() = default;
  SyncStatus(bool isOnline, int pendingCount, QString diskErrorText = {},
             std::optional<core::ErrorReason> failureReason = std::nullopt,
             Owed owedWrite = Owed::changes)
      : online(isOnline),
        pending(pendingCount),
        diskError(std::move(diskErrorText)),
        failure(std::move(failureReason)),
        owed(owedWrite) {}

  bool online = true;
  int pending = 0;
  // Empty while the local files take every write; otherwise why the last
  // write of what is owed failed.
  QString diskError;
  // None while the last sync pass brought the server's changes; otherwise
  // why it did not (a call that timed out, an answer that cannot be read).
  std::optional<core::ErrorReason> failure;
  Owed owed = Owed::changes;

  friend bool operator==(const SyncStatus&, const SyncStatus&) = default;
};

inline size_t qHash(const SyncStatus& status, size_t seed = 0) noexcept {
  seed = qHashMulti(seed, status.online, status.pending, status.diskError,
                    static_cast<int>(status.owed));
  return status.failure ? core::qHash(*status.failure, seed) : seed;
}

}  // namespace data

template <>
struct std::hash<data::SyncStatus> {
  size_t operator()(const data::SyncStatus& status) const noexcept { return data::qHash(status); }
};
