#pragma once
// What the sync banner shows: whether the server answers, how many queued
// changes it has not accepted yet and, while the queue or the snapshot
// cannot be written, why. A plain value; equal when all fields are.

#include <QHashFunctions>
#include <QString>

namespace data {

struct SyncStatus {
  SyncStatus() = default;
  SyncStatus(bool isOnline, int pendingCount, QString diskErrorText = {})
      : online(isOnline), pending(pendingCount), diskError(std::move(diskErrorText)) {}

  bool online = true;
  int pending = 0;
  // Empty while the local files take every write; otherwise the reason the
  // last write failed (the changes then live in memory only).
  QString diskError;

  friend bool operator==(const SyncStatus&, const SyncStatus&) = default;
};

inline size_t qHash(const SyncStatus& status, size_t seed = 0) noexcept {
  return qHashMulti(seed, status.online, status.pending, status.diskError);
}

}  // namespace data

template <>
struct std::hash<data::SyncStatus> {
  size_t operator()(const data::SyncStatus& status) const noexcept { return data::qHash(status); }
};
