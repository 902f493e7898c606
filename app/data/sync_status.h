#pragma once
// What the sync banner shows: whether the server answers, how many queued
// changes it has not accepted yet, while the queue or the snapshot cannot be
// written why, and while the server's changes do not come through why. A
// plain value; equal when all fields are.

#include <QHashFunctions>
#include <QString>

namespace data {

struct SyncStatus {
  SyncStatus() = default;
  SyncStatus(bool isOnline, int pendingCount, QString diskErrorText = {}, QString failureText = {})
      : online(isOnline),
        pending(pendingCount),
        diskError(std::move(diskErrorText)),
        failure(std::move(failureText)) {}

  bool online = true;
  int pending = 0;
  // Empty while the local files take every write; otherwise the reason the
  // last write failed (the changes then live in memory only).
  QString diskError;
  // Empty while the last sync pass brought the server's changes; otherwise
  // why it did not (a call that timed out, an answer that cannot be read).
  QString failure;

  friend bool operator==(const SyncStatus&, const SyncStatus&) = default;
};

inline size_t qHash(const SyncStatus& status, size_t seed = 0) noexcept {
  return qHashMulti(seed, status.online, status.pending, status.diskError, status.failure);
}

}  // namespace data

template <>
struct std::hash<data::SyncStatus> {
  size_t operator()(const data::SyncStatus& status) const noexcept { return data::qHash(status); }
};
